#include "UI/Settings/SettingsView.h"

#include "Core/Bundle.h"
#include "Impact/ImpactLog.h"
#include "Impact/ImpactTotals.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/FileManager.h"
#include "Services/AppUpdater.h"
#include "Services/FullDiskAccess.h"
#include "Services/LoginItem.h"
#include "Services/MenuBarReadout.h"
#include "Services/Preferences.h"
#include "Services/SupportReporter.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/DropDown.h"
#include "UI/Components/Widgets/FoldedText.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/ImpactStrip.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/PageScrollArea.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/AlertPresenter.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Settings/NetworkDisclosure.h"
#include "UI/Settings/NotificationOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace sprylo {

namespace {

constexpr double bodySize = TextStyle::body;
constexpr int rowSpacing = 12;
using Size = StandardButton::ControlSize;

QCheckBox* toggle(const QString& title, bool on)
{
    auto* box = new QCheckBox(title);
    box->setFont(Fonts::system(bodySize));
    box->setChecked(on);
    return box;
}

QWidget* row(std::initializer_list<QWidget*> widgets, int stretchAfter = -1, int spacing = 8)
{
    auto* r = new QWidget;
    auto* layout = new QHBoxLayout(r);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(spacing);
    int i = 0;
    for (QWidget* w : widgets) {
        layout->addWidget(w, 0, Qt::AlignVCenter);
        if (i++ == stretchAfter)
            layout->addStretch(1);
    }
    return r;
}

QWidget* rows(std::initializer_list<QWidget*> widgets)
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(rowSpacing);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    return body;
}

const QString impactExplanation = QStringLiteral(
    "Moved to the Trash still takes up space until the Trash is emptied. Freed is what your disk gained, measured, "
    "when Sprylo emptied it. Memory is measured after apps quit. A slowdown counts once, when Sprylo first explains "
    "it on the timeline.");

} // namespace

SettingsView::SettingsView(Preferences& preferences, AppUpdater& updater, ImpactLog& impact, const QString& logFilePath,
                           Sources sources, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_updater(updater)
    , m_impact(impact)
    , m_logFilePath(logFilePath)
    , m_sources(std::move(sources))
{
    Sources& s = m_sources;
    if (!s.opensAtLogin)
        s.opensAtLogin = [] { return LoginItem::isEnabled(); };
    if (!s.setOpensAtLogin)
        s.setOpensAtLogin = [](bool on) { return LoginItem::setEnabled(on); };
    if (!s.homeAccess)
        s.homeAccess = [] { return FullDiskAccess::isGranted(); };
    if (!s.grantHomeAccess)
        s.grantHomeAccess = [] { FullDiskAccessExplanation::copyGrantCommand(); };
    if (!s.reveal)
        s.reveal = [](const QString& path) { FileManager::reveal(path); };
    if (s.version.isEmpty())
        s.version = Bundle::shortVersion();
    m_hasAccess = s.homeAccess();

    setObjectName(QStringLiteral("settings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* scroll = new PageScrollArea(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    // However wide the window, the column keeps to a readable width at the leading edge.
    m_column = new QWidget;
    m_column->setMaximumWidth(maximumColumnWidth);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::section);
    scroll->pageColumn()->addWidget(m_column);
    scroll->pageColumn()->addStretch(1);

    column->addWidget(new SectionHeader(QStringLiteral("Settings"), QStringLiteral("Sprylo keeps everything on this computer.")));

    buildImpactGroup();
    buildTrayIconGroup();
    buildUpdatesGroup();
    buildAlertsGroup();
    buildPermissionsGroup();
    buildHelpGroup();
    buildNetworkGroup();
    buildMemoryCleanerGroup();

    updateImpact();
    updateUpdater();
    updateAccess();
}

void SettingsView::buildImpactGroup()
{
    // What Sprylo has done so far; only once there is something to say.
    m_strip = new ImpactStrip(QString(), false);
    m_impactGroup = addGroup(QStringLiteral("Sprylo so far"), impactExplanation, rows({m_strip}));
    connect(&m_impact, &ImpactLog::entriesChanged, this, &SettingsView::updateImpact);
}

void SettingsView::buildTrayIconGroup()
{
    // The tray icon: the figure it shows, and opening at login.
    m_readout = new DropDown;
    m_readout->setAccessibleName(QStringLiteral("Show in the tray icon"));
    m_readout->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const MenuBarReadout readout : MenuBarReadouts::all())
        m_readout->addItem(MenuBarReadouts::label(readout), MenuBarReadouts::stringValue(readout));
    const auto showReadout = [this] {
        const QSignalBlocker quiet(m_readout);
        m_readout->setCurrentIndex(m_readout->findData(MenuBarReadouts::stringValue(m_preferences.menuBarReadout())));
    };
    showReadout();
    connect(m_readout, &QComboBox::activated, this, [this](int index) {
        if (const auto readout = MenuBarReadouts::fromString(m_readout->itemData(index).toString()))
            m_preferences.setMenuBarReadout(*readout);
    });
    connect(&m_preferences, &Preferences::menuBarReadoutChanged, this, showReadout);
    m_openAtLogin = toggle(QStringLiteral("Open Sprylo at login"), m_sources.opensAtLogin());
    // The box ends on what the desktop's autostart entry says after the change.
    connect(m_openAtLogin, &QCheckBox::toggled, this, [this](bool on) {
        const bool now = m_sources.setOpensAtLogin(on);
        if (now != on) {
            const QSignalBlocker quiet(m_openAtLogin);
            m_openAtLogin->setChecked(now);
        }
    });
    addGroup(QStringLiteral("Tray icon"), QString(),
             rows({row({new TextLabel(QStringLiteral("Show in the tray icon"), Fonts::system(bodySize), ColorRoles::primary()),
                        m_readout},
                       1),
                   m_openAtLogin}));
}

void SettingsView::buildUpdatesGroup()
{
    // Sprylo's own updates: check only, with the version it is.
    m_automaticChecks = toggle(QStringLiteral("Check for updates automatically"), m_updater.automaticallyChecks());
    connect(m_automaticChecks, &QCheckBox::toggled, &m_updater, &AppUpdater::setAutomaticallyChecks);
    m_version = new TextLabel(QStringLiteral("Version ") + m_sources.version, Fonts::system(TextStyle::footnote),
                              ColorRoles::secondary());
    auto* checkNow = new StandardButton(QStringLiteral("Check now"), Size::small);
    m_checkNow = checkNow;
    connect(checkNow, &QAbstractButton::clicked, &m_updater, [this] {
        window()->activateWindow();
        m_updater.checkForUpdates();
    });
    connect(&m_updater, &AppUpdater::changed, this, &SettingsView::updateUpdater);
    addGroup(QStringLiteral("Updates"), QString(), rows({row({m_automaticChecks, m_version, checkNow}, 0)}));
}

void SettingsView::buildAlertsGroup()
{
    // Alerts, and the pressure log the timeline is drawn from.
    m_notifications = new NotificationOptions(m_preferences, *m_sources.notifications);
    m_pressureLog = toggle(QStringLiteral("Keep a log of memory pressure"), m_preferences.logPressureHistory());
    connect(m_pressureLog, &QCheckBox::toggled, &m_preferences, &Preferences::setLogPressureHistory);
    auto* showLog = new StandardButton(QStringLiteral("Show log in Folder"), Size::small);
    m_showLog = showLog;
    connect(showLog, &QAbstractButton::clicked, this, [this] { m_sources.reveal(m_logFilePath); });
    const auto followLog = [this] {
        const QSignalBlocker quiet(m_pressureLog);
        m_pressureLog->setChecked(m_preferences.logPressureHistory());
        m_showLog->setVisible(m_preferences.logPressureHistory());
    };
    followLog();
    connect(&m_preferences, &Preferences::logPressureHistoryChanged, this, followLog);
    addGroup(QStringLiteral("Alerts and history"), QString(), rows({m_notifications, row({m_pressureLog, showLog}, 0)}));
}

void SettingsView::buildPermissionsGroup()
{
    // Whether the whole home folder can be read: only a sandbox without it keeps Sprylo out.
    m_accessSymbol = new SymbolView(QStringLiteral("lock.shield"), 20, ColorRoles::secondary());
    m_accessSymbol->setAccessibleName(QString());
    auto* accessTexts = new QWidget;
    auto* accessColumn = new QVBoxLayout(accessTexts);
    accessColumn->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    accessColumn->setSpacing(Spacing::xxxs);
    accessColumn->addWidget(
        new TextLabel(QStringLiteral("Home folder access"), Fonts::system(bodySize, QFont::Medium), ColorRoles::primary()));
    m_accessStatus = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary());
    accessColumn->addWidget(m_accessStatus);
    // No desktop has a settings page for a sandbox's folders: the way to
    // grant them is the command, copied for the user to run.
    auto* grant = new StandardButton(FullDiskAccessExplanation::grantButtonTitle(), Size::small);
    grant->setToolTip(FullDiskAccessExplanation::grantCommand());
    m_grantAccess = grant;
    connect(grant, &QAbstractButton::clicked, this, [this] { m_sources.grantHomeAccess(); });
    addGroup(QStringLiteral("Permissions"), QString(), rows({row({m_accessSymbol, accessTexts, grant}, 1, 10)}));
    // Read again whenever Sprylo becomes the active application.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        m_hasAccess = m_sources.homeAccess();
        updateAccess();
    });
}

void SettingsView::buildHelpGroup()
{
    // The support report.
    auto* send = new StandardButton(QStringLiteral("Send a report"), Size::small);
    m_sendReport = send;
    connect(send, &QAbstractButton::clicked, this, [this] {
        if (m_sources.sendReport)
            m_sources.sendReport();
    });
    auto* helpText = new TextLabel(QStringLiteral("Something wrong? Send what Sprylo measured and did."),
                                   Fonts::system(TextStyle::callout), ColorRoles::secondary());
    helpText->setWrapping(true);
    auto* help = new QWidget;
    auto* helpRow = new QHBoxLayout(help);
    helpRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    helpRow->setSpacing(Spacing::s);
    helpRow->addWidget(helpText, 1, Qt::AlignVCenter);
    helpRow->addWidget(send, 0, Qt::AlignVCenter);
    addGroup(QStringLiteral("Help"), QString(), rows({help}));
}

void SettingsView::buildNetworkGroup()
{
    // Every connection Sprylo makes, folded.
    m_network = new NetworkDisclosure(m_preferences, m_updater.feedUrl());
    addGroup(QStringLiteral("Privacy and network"), QString(), rows({m_network}));
}

void SettingsView::buildMemoryCleanerGroup()
{
    // Why there is no memory cleaner.
    addGroup(QStringLiteral("Why there is no “Clean Memory” button"), QString(),
             rows({new FoldedText(
                 QStringLiteral("Memory cleaners allocate a huge block of memory to force the system to throw away its "
                                "file cache. The “free” number rises for a minute, then you pay for it in disk reads as "
                                "everything is loaded again.\n\n"
                                "The system keeps RAM full on purpose; empty RAM does no work. What predicts a slow "
                                "computer is memory pressure and swap traffic. The only things that genuinely help are "
                                "closing what holds memory, removing what runs in the background, and keeping enough "
                                "disk free for the system to work. That is what Sprylo helps you do."),
                 QStringLiteral("Memory cleaners make a number look better while slowing your computer down."))}));
}

QWidget* SettingsView::addGroup(const QString& title, const QString& info, QWidget* body)
{
    auto* group = new QWidget;
    group->setObjectName(title);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(Spacing::m);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(Spacing::xxs);
    heading->addWidget(new SectionLabel(title), 0, Qt::AlignVCenter);
    if (!info.isEmpty())
        heading->addWidget(new InfoButton(info, title, 11), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    layout->addLayout(heading);
    body->setFont(Fonts::system(bodySize));
    layout->addWidget(card(body, 16, 14));
    static_cast<QVBoxLayout*>(m_column->layout())->addWidget(group);
    m_groups.append({title, group});
    return group;
}

void SettingsView::sendSupportReport(SupportReporter& reporter)
{
    if (const auto notice = reporter.compose()) {
        AlertPresenter::current().run(
            Alert {notice->message, notice->informative, Alert::Style::informational, {QStringLiteral("OK")}});
    }
}

QWidget* SettingsView::group(const QString& title) const
{
    for (const auto& [name, widget] : m_groups)
        if (name == title)
            return widget;
    return nullptr;
}

QStringList SettingsView::groupTitles() const
{
    QStringList titles;
    for (const auto& [name, widget] : m_groups)
        if (!widget->isHidden())
            titles << name;
    return titles;
}

void SettingsView::updateImpact()
{
    // Over everything the ledger holds; nothing to say while every total is zero.
    const std::optional<QString> text = ImpactTotals(m_impact.entries()).strip();
    m_impactGroup->setHidden(!text);
    m_strip->setText(text.value_or(QString()));
}

void SettingsView::updateUpdater()
{
    {
        const QSignalBlocker quiet(m_automaticChecks);
        m_automaticChecks->setChecked(m_updater.automaticallyChecks());
    }
    m_checkNow->setEnabled(m_updater.canCheckForUpdates());
    m_checkNow->setToolTip(m_updater.feedUrl() ? QString()
                                               : QStringLiteral("Sprylo is updated by the package it came from: no "
                                                                "update feed is set."));
}

void SettingsView::updateAccess()
{
    m_accessSymbol->setName(m_hasAccess ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("lock.shield"));
    m_accessSymbol->setColorRole(m_hasAccess ? ColorRole([](Appearance a) { return SystemColor::green(a); })
                                             : ColorRole([](Appearance a) { return SystemColor::orange(a); }));
    m_accessStatus->setText(m_hasAccess ? QStringLiteral("Granted")
                                        : QStringLiteral("Not granted, so Storage totals are incomplete"));
    // Granted outside a sandbox there is nothing to open or change.
    m_grantAccess->setVisible(!m_hasAccess);
}

} // namespace sprylo
