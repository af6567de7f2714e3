/*
 * Runs the tray icon, its menu and the popup. Readings enter through updateButton(), which picks
 * the appearance and tooltip, and setTray() decides whether the tray needs a new icon. Clicks go
 * through togglePopover() to a popup that is built once, then hidden and shown again. Whatever
 * hides it ends in popoverDidClose(), which starts the clock that keeps the closing click from
 * opening it again.
 */
#include "MenuBar/StatusItemController.h"

#include "Core/ByteFormat.h"
#include "MenuBar/StatusPopover.h"
#include "Platform/TrayHostHints.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Popover/LivePopoverView.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

// A click on the icon that closed the popup (the popup sees the press
// outside it first) must not open it again at once.
constexpr qint64 reopenGuardMs = 300;

} // namespace

StatusItemController::StatusItemController(Settings& settings, MakeContent makeContent, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_makeContent(std::move(makeContent))
    , m_tray(new QSystemTrayIcon(this))
    , m_menu(new QMenu)
{
    m_tray->setToolTip(QString::fromUtf8(readingToolTip));
    // A left click toggles the popup; a right click opens the menu, which the
    // tray shows by itself.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as a right click or a double click, are left alone.
        if (reason == QSystemTrayIcon::Trigger)
            togglePopover();
    });
    connect(m_menu->addAction(QStringLiteral("Open Sprylo")), &QAction::triggered, this,
            [this] { Q_EMIT openRequested(AppDestination::home); });
    connect(m_menu->addAction(QStringLiteral("Settings…")), &QAction::triggered, this,
            [this] { Q_EMIT openRequested(AppDestination::settings); });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Quit Sprylo")), &QAction::triggered, this, &StatusItemController::quitRequested);
    // The tray does not take ownership of the menu, so the destructor deletes it.
    m_tray->setContextMenu(m_menu);
    m_panelIsDark = TrayHostHints::panelIsDark();
    m_desktop = DesktopAppearance::read();
    connect(&DesktopAppearance::monitor(), &DesktopAppearance::changed, this, [this] {
        m_panelIsDark = TrayHostHints::panelIsDark();
        m_desktop = DesktopAppearance::read();
        // Repeats the last readings in the new appearance instead of waiting for a snapshot. The
        // tooltip goes back as it was, since its words do not depend on colour.
        if (m_trayState)
            setTray(m_trayState->level, m_lastPercent, m_lastReadout,
                    trayAppearance(m_panelIsDark, m_desktop, Appearance::current()), m_tray->toolTip());
    });
    // Gives the tray an icon before it is shown; the panel and desktop values read above must be
    // in place by now.
    updateButton(std::nullopt, MenuBarReadout::none);
    m_tray->show();
}

// Neither the popup nor the menu has a parent, so both are deleted here; the popup may still be
// null. The tray icon is a child of this object and goes with it.
StatusItemController::~StatusItemController()
{
    delete m_popover;
    delete m_menu;
}

bool StatusItemController::isTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString StatusItemController::toolTip(const MemorySnapshot& snapshot)
{
    return QStringLiteral("Memory pressure: ") + label(snapshot.pressureLevel) + QLatin1Char('\n') + QStringLiteral("Used: ")
        + ByteFormat::bytes(snapshot.usedBytes()) + QStringLiteral(" of ") + ByteFormat::bytes(snapshot.totalBytes)
        + QLatin1Char('\n') + QStringLiteral("Swap: ") + ByteFormat::bytes(snapshot.swapUsedBytes);
}

QString StatusItemController::toolTip(const MemorySnapshot& snapshot, MenuBarReadout readout)
{
    const std::optional<double> value = MenuBarReadouts::value(readout, snapshot);
    if (!value)
        return toolTip(snapshot);
    return GaugeIconRenderer::readoutText(*value) + QLatin1Char(' ') + MenuBarReadouts::label(readout).toLower()
        + QLatin1Char('\n') + toolTip(snapshot);
}

// Only light or dark is decided by the panel or the desktop; contrast always comes from the
// program. A dark panel with a light high-contrast program gives darkHighContrast. A colorScheme
// other than 1 or 2 states no preference and leaves the program's choice.
Appearance StatusItemController::trayAppearance(std::optional<bool> panelIsDark, const DesktopAppearanceValues& desktop,
                                                Appearance program)
{
    bool dark = program.isDark();
    if (panelIsDark)
        dark = *panelIsDark;
    else if (desktop.colorScheme == 1)
        dark = true;
    else if (desktop.colorScheme == 2)
        dark = false;
    const bool high = program.isHighContrast();
    using Scheme = Appearance::Scheme;
    return Appearance(dark ? (high ? Scheme::darkHighContrast : Scheme::dark) : (high ? Scheme::lightHighContrast : Scheme::light));
}

void StatusItemController::updateButton(const std::optional<MemorySnapshot>& snapshot, MenuBarReadout readout)
{
    const Appearance appearance = trayAppearance(m_panelIsDark, m_desktop, Appearance::current());
    if (!snapshot) {
        setTray(PressureLevel::normal, std::nullopt, std::nullopt, appearance, QString::fromUtf8(readingToolTip));
    } else {
        // A tray icon is square: the chosen figure is drawn inside the gauge.
        setTray(snapshot->pressureLevel, snapshot->pressurePercent, MenuBarReadouts::value(readout, *snapshot), appearance,
                toolTip(*snapshot, readout));
    }
}

void StatusItemController::setTray(PressureLevel level, std::optional<double> percent, std::optional<double> readout,
                                   Appearance appearance, const QString& toolTip)
{
    // The sampler reports every second. Redrawing the icon costs more than the
    // reading, and a tray host repaints whatever it is handed: only a change
    // that shows (a pixel of fill at the largest size, another figure, another
    // level or appearance) draws a new one.
    const TrayState state {level, int(std::lround(GaugeIconRenderer::fillFraction(percent) * 64)),
                           readout ? int(std::lround(*readout)) : -1, appearance};
    // Kept exact, and even when the icon does not change, so that a redraw for a new appearance
    // starts from the latest reading.
    m_lastPercent = percent;
    m_lastReadout = readout;
    if (state != m_trayState) {
        m_trayState = state;
        const auto recent = std::find_if(m_recentIcons.begin(), m_recentIcons.end(),
                                         [&](const std::pair<TrayState, QIcon>& kept) { return kept.first == state; });
        // A known state moves to the front and a new one is put there, so the list stays in order
        // of use and the seventeenth icon pushes out the one unused for longest.
        if (recent != m_recentIcons.end()) {
            m_recentIcons.move(recent - m_recentIcons.begin(), 0);
        } else {
            m_recentIcons.prepend({state, GaugeIconRenderer::trayIcon(level, percent, readout, appearance)});
            if (m_recentIcons.size() > recentIconCount)
                m_recentIcons.removeLast();
            ++m_iconsMade;
        }
        // Both branches above leave the wanted icon first.
        m_tray->setIcon(m_recentIcons.first().second);
        ++m_iconUpdates;
    }
    // Compared apart from the icon, because the byte counts in the text can change while the icon
    // looks the same.
    if (m_tray->toolTip() != toolTip)
        m_tray->setToolTip(toolTip);
}

bool StatusItemController::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void StatusItemController::togglePopover()
{
    if (isPopoverShown()) {
        closePopover();
        return;
    }
    // The timer is invalid until the first close, so the first click always passes. After that, a
    // click 120 ms after a close is dropped and one after 300 ms opens the popup.
    if (m_sinceClose.isValid() && m_sinceClose.elapsed() < reopenGuardMs)
        return;
    showPopover();
}

// Leaves m_popover null when there is no maker or it returns nothing; showPopover() then tries
// again at its next call.
void StatusItemController::makePopover()
{
    LivePopoverView* content = m_makeContent ? m_makeContent() : nullptr;
    if (!content)
        return;
    m_popover = new StatusPopover(content);
    // closed() comes from the popup's hide event, so Escape and a click outside are noticed as
    // well as closePopover().
    connect(m_popover, &StatusPopover::closed, this, &StatusItemController::popoverDidClose);
    // Every action closes the popup first, so the window it opens comes forward over nothing.
    connect(content, &LivePopoverView::openRequested, this, [this](AppDestination destination) {
        closePopover();
        Q_EMIT openRequested(destination);
    });
    connect(content, &LivePopoverView::spryloNowRequested, this, [this] {
        closePopover();
        Q_EMIT spryloNowRequested();
    });
    connect(content, &LivePopoverView::clearSafelyRequested, this, [this] {
        closePopover();
        Q_EMIT checkUpRequested(CheckUpScope::caches);
    });
    connect(content, &LivePopoverView::quitRequested, this, &StatusItemController::quitRequested);
}

void StatusItemController::showPopover()
{
    if (!m_popover)
        makePopover();
    // Asked a second time because makePopover() can end without a popup.
    if (!m_popover)
        return;
    // Sent before showAt() measures the content, so listeners can still change what it shows.
    Q_EMIT popoverAboutToOpen();
    const QPoint cursor = QCursor::pos();
    // The pointer, not the icon, picks the screen, as the icon's place may be unknown. The fixed
    // rectangle below serves only when there is no screen at all.
    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    m_popover->showAt(m_tray->geometry(), cursor, available);
}

// Hiding runs popoverDidClose() before this returns, so popoverClosed goes out ahead of the
// request that a popup action sends next.
void StatusItemController::closePopover()
{
    if (isPopoverShown())
        m_popover->hide();
}

void StatusItemController::popoverDidClose()
{
    m_sinceClose.start();
    // Written only while the flag is set, so an ordinary close does not touch the settings.
    if (m_settings.value(SettingKey::gaugeTipPending, false).toBool())
        m_settings.setValue(SettingKey::gaugeTipPending, false);
    Q_EMIT popoverClosed();
}

} // namespace sprylo
