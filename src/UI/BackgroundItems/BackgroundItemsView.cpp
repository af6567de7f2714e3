/*
 * Builds the scrolling page around the background items and keeps it in step with the diagnostics
 * engine. The engine holds all the state: its signals lead to refresh, which picks the list, a
 * progress line or an empty card, and to refreshBanner, which shows the last remedy's outcome.
 * User actions go the other way, as calls on the engine, and their results come back through those
 * signals; the login items card is instead told to read again. The column's order matters, because
 * the banner and the content are inserted by position.
 */
#include "UI/BackgroundItems/BackgroundItemsView.h"

#include "Diagnostics/DiagnosticsEngine.h"
#include "UI/BackgroundItems/BackgroundItemsList.h"
#include "UI/BackgroundItems/LoginItemsCard.h"
#include "UI/Components/Questions/DiagnosticsQuestions.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/ColorDot.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/HoverButton.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/PointingHandCursor.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

namespace {

// "Rescan" with its symbol, or a spinner while a scan runs. It stays
// enabled meanwhile, so the keyboard that pressed it stays on it: a press
// then does nothing.
class RescanButton : public HoverButton {
public:
    explicit RescanButton(QWidget* parent)
        : HoverButton(parent)
    {
        setText(QStringLiteral("Rescan"));
        setFont(Fonts::system(TextStyle::callout, QFont::Medium));
        new PointingHandCursor(this);
        m_spinner = new ActivitySpinner(13, this);
        m_spinner->hide();
    }
    void setBusy(bool busy)
    {
        // The spinner's visibility is the busy state itself: paintEvent reads it, and no separate
        // flag is kept. The accessible name changes too, because the visible text is not painted
        // meanwhile.
        m_spinner->setVisible(busy);
        setAccessibleName(busy ? QStringLiteral("Scanning") : text());
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        // The width is the 12 pixel symbol, a gap of 5, the text and 22 for both sides: text 44
        // wide gives 83. The size ignores the busy state, so the header does not shift when a scan
        // starts.
        return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()) + 12 + 5 + 22)),
                     static_cast<int>(std::ceil(m.height() + 10)));
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QSize s = m_spinner->sizeHint();
        m_spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        // Being pressed wins over being hovered. The capsule is painted even when busy, so only
        // the symbol and text give way to the spinner.
        p.fillPath(Shapes::capsule(rect()), withOpacity(SystemColor::primary(a), isDown() ? 0.13 : isHovering() ? 0.10 : 0.06));
        if (m_spinner->isVisible())
            return;
        const QColor ink = Palette::accentText.resolve(a);
        const QFontMetricsF m(font());
        const double textWidth = m.horizontalAdvance(text());
        // Centres symbol, gap and text as one block. In a button 100 wide with text 45 wide the
        // block is 62, so the symbol starts at 19 and the text at 36. The 17 below is the same 12
        // + 5 and must change with it.
        const double x = (width() - (12 + 5 + textWidth)) / 2;
        Symbol::paint(p, QRectF(x, (height() - 12) / 2.0, 12, 12), QStringLiteral("arrow.clockwise"), ink);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRectF(x + 17, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    ActivitySpinner* m_spinner;
};

// Adds a dot and its label to the row and returns the label, so a caller can change its text
// later. The colour is passed as a function of the appearance, so the caller does not have to
// settle on light or dark.
TextLabel* legendEntry(QHBoxLayout* row, QWidget* parent, std::function<QColor(Appearance)> color, const QString& text)
{
    auto* entry = new QHBoxLayout;
    entry->setSpacing(Spacing::xxs);
    entry->addWidget(new ColorDot(std::move(color), 7, parent), 0, Qt::AlignVCenter);
    auto* label = new TextLabel(text, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), parent);
    entry->addWidget(label, 0, Qt::AlignVCenter);
    row->addLayout(entry);
    return label;
}

} // namespace

// The engine is held by reference and must outlive the view. Everything refresh and refreshBanner
// touch, namely the button, column and legend, has to exist before the two calls at the end.
BackgroundItemsView::BackgroundItemsView(DiagnosticsEngine& diagnostics, QWidget* parent)
    : QWidget(parent)
    , m_diagnostics(diagnostics)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("backgroundItemsPage"));
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    m_column->setSpacing(Spacing::section);

    auto* rescan = new RescanButton(page);
    // Kept as a plain button because RescanButton is local here. refresh casts it back, so it must
    // never point to another kind of button.
    m_rescan = rescan;
    connect(m_rescan, &QAbstractButton::clicked, this, [this] {
        // The button stays enabled during a scan, so this test is what makes a second press do
        // nothing.
        if (m_diagnostics.isScanning())
            return;
        m_diagnostics.scan();
        m_loginItems->read(); // the login items are part of what starts with the computer
    });
    m_column->addWidget(new SectionHeader(QStringLiteral("Apps"),
                                          QStringLiteral("What opens at login, and helpers apps run on a schedule. Most sit "
                                                         "idle, so turning one off saves login time and background work "
                                                         "more than memory."),
                                          m_rescan, page));

    m_loginItems = new LoginItemsCard(m_diagnostics);
    m_column->addWidget(new Card(m_loginItems, 0, 14));
    // The engine's callbacks may run after the card has been destroyed; the guarded pointer is
    // null by then and the read is skipped. The callback's bool is not used: the card reads again
    // whatever the result, so it shows what is really set.
    const QPointer<LoginItemsCard> card(m_loginItems);
    connect(m_loginItems, &LoginItemsCard::turnOffRequested, this, [this, card](const AutostartEntry& entry) {
        m_diagnostics.turnOffLoginItem(entry, [card](bool) {
            if (card)
                card->read();
        });
    });
    connect(m_loginItems, &LoginItemsCard::turnOnRequested, this, [this, card](const AutostartEntry& entry) {
        m_diagnostics.turnOnLoginItem(entry, [card](bool) {
            if (card)
                card->read();
        });
    });

    m_legend = new QWidget(page);
    auto* legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    legend->setSpacing(Spacing::xxl);
    // The one legend text that changes: it starts empty and refresh fills in the count.
    m_runningLegend = legendEntry(
        legend, m_legend, [](Appearance a) { return SystemColor::green(a); }, QString());
    // These colours repeat the ones in BackgroundItemsList::statusColor; change both together or
    // the legend no longer explains the dots.
    legendEntry(
        legend, m_legend, [](Appearance a) { return SystemColor::yellow(a); }, QStringLiteral("Waiting for its schedule"));
    legendEntry(
        legend, m_legend, [](Appearance a) { return SystemColor::tertiary(a); }, QStringLiteral("Not loaded"));
    legendEntry(
        legend, m_legend, [](Appearance a) { return SystemColor::red(a); }, QStringLiteral("Disabled"));
    legend->addStretch(1);
    m_column->addWidget(m_legend);
    // Takes the spare height and keeps the page at the top. Content is inserted right after the
    // legend, so this stretch stays last.
    m_column->addStretch(1);

    scroll->setWidget(page);
    // The window's page colour shows through.
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // refresh chooses by the items, the scanning state and the last scan together, so a change to
    // any of the three has to run it.
    connect(&m_diagnostics, &DiagnosticsEngine::launchItemsChanged, this, &BackgroundItemsView::refresh);
    connect(&m_diagnostics, &DiagnosticsEngine::scanningChanged, this, &BackgroundItemsView::refresh);
    connect(&m_diagnostics, &DiagnosticsEngine::lastScanChanged, this, &BackgroundItemsView::refresh);
    connect(&m_diagnostics, &DiagnosticsEngine::lastRemedyOutcomeChanged, this, &BackgroundItemsView::refreshBanner);
    refreshBanner();
    refresh();
}

int BackgroundItemsView::runningCount(const DiagnosticsEngine& diagnostics)
{
    const QList<LaunchItem>& items = diagnostics.launchItems();
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [](const LaunchItem& item) { return item.processIdentifier.has_value(); }));
}

void BackgroundItemsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first opening scans; after that only the Rescan button does.
    if (!m_diagnostics.lastScan())
        m_diagnostics.scan();
}

void BackgroundItemsView::refreshBanner()
{
    const auto& outcome = m_diagnostics.lastRemedyOutcome();
    if (m_banner)
        m_banner->discard();
    // Cleared before the early return, so a later call does not discard the same banner twice.
    m_banner = nullptr;
    if (!outcome)
        return;
    m_banner = new OutcomeBanner(outcome->message, outcome->isSuccess);
    // Dismissing only clears the engine's outcome. The banner itself is taken down by
    // refreshBanner, which runs on lastRemedyOutcomeChanged.
    connect(m_banner, &OutcomeBanner::dismissed, this, [this] { m_diagnostics.setLastRemedyOutcome(std::nullopt); });
    // Position 2 follows the section header at 0 and the login items card at 1, and pushes the
    // legend from 2 to 3.
    m_column->insertWidget(2, m_banner); // below the login items card
}

void BackgroundItemsView::refresh()
{
    static_cast<RescanButton*>(m_rescan)->setBusy(m_diagnostics.isScanning());
    const QList<LaunchItem>& items = m_diagnostics.launchItems();
    m_legend->setVisible(!items.isEmpty());
    // Without systemd's answer nothing is known to run: no count stands for it.
    m_runningLegend->setText(
        QStringLiteral("Running · ")
        + (m_diagnostics.serviceManagerAnswered() ? QString::number(runningCount(m_diagnostics)) : QStringLiteral("not known")));

    // Looked up each time because a banner moves the legend: content goes to 3 without one and to
    // 4 with one. The old content sits after the legend, so deleting it below does not change this
    // position.
    const int contentIndex = m_column->indexOf(m_legend) + 1;
    if (!items.isEmpty()) {
        // An existing list is updated in place. Building a new one for each scan would reset the
        // updaters switch.
        if (m_list) {
            m_list->setItems(items); // the switch stays where the user left it
            return;
        }
        // m_content is the same widget as whichever of m_list, m_progress and m_empty is set.
        // Deleting it also takes it out of the column, and the other pointers must be cleared or a
        // later refresh would use a dead widget.
        delete m_content;
        m_progress = m_empty = nullptr;
        m_list = new BackgroundItemsList(items);
        // Disabling goes through DiagnosticsQuestions, while enabling goes straight to the engine.
        connect(m_list, &BackgroundItemsList::disableRequested, this,
                [this](const LaunchItem& item) { DiagnosticsQuestions::disable(m_diagnostics, item); });
        connect(m_list, &BackgroundItemsList::enableRequested, this,
                [this](const LaunchItem& item) { m_diagnostics.reEnable(item); });
        m_content = m_list;
    } else if (m_diagnostics.isScanning() || !m_diagnostics.lastScan()) {
        // Having no items proves nothing while a scan runs or before one has finished, so progress
        // is shown instead of the empty card. If it is already there it stays as it is.
        if (m_progress)
            return;
        delete m_content;
        m_list = nullptr;
        m_empty = nullptr;
        m_progress = new QWidget;
        m_progress->setMinimumHeight(200);
        auto* line = new QHBoxLayout(m_progress);
        line->addStretch(1);
        line->addWidget(new ActivitySpinner(16, m_progress), 0, Qt::AlignVCenter);
        line->addWidget(new TextLabel(QStringLiteral("Reading launch items\u2026"), Fonts::system(TextStyle::callout),
                                      ColorRoles::secondary(), m_progress),
                        0, Qt::AlignVCenter);
        line->addStretch(1);
        m_content = m_progress;
    } else {
        // "None" only when systemd was asked and answered.
        const bool answered = m_diagnostics.serviceManagerAnswered();
        // The empty card has two wordings, and the property remembers which one it was built with.
        // The card is kept only while systemd's answer is the same; when that flips, it is
        // replaced.
        if (m_empty && m_empty->property("answered").toBool() == answered)
            return;
        delete m_content;
        m_list = nullptr;
        m_progress = nullptr;
        auto* empty = answered
            ? new EmptyStateView(QStringLiteral("checkmark.seal.fill"),
                                 QStringLiteral("No background services you or your applications added"),
                                 QStringLiteral("Nothing besides the system’s own services is set to run in the "
                                                "background."),
                                 [](Appearance a) { return SystemColor::green(a); })
            : new EmptyStateView(QStringLiteral("exclamationmark.triangle.fill"),
                                 QStringLiteral("Couldn’t ask systemd about background services"),
                                 QStringLiteral("Your user’s service manager didn’t answer, so Sprylo can’t tell what "
                                                "runs in the background. Log out and back in if this lasts, then "
                                                "press Rescan."),
                                 [](Appearance a) { return SystemColor::orange(a); });
        m_empty = new Card(empty, 16, 14);
        m_empty->setProperty("answered", answered);
        m_content = m_empty;
    }
    // Reached only with newly built content, as the branches that keep theirs have returned. The
    // widgets were made without a parent, and inserting them gives them one.
    m_column->insertWidget(contentIndex, m_content);
}

} // namespace sprylo
