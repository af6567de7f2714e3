/*
 * Builds the memory page once, then keeps it in step with the memory sampler and the browser
 * engine. The constructor creates the sections, connects the signals and runs each refresh once,
 * so the page is filled before the first signal arrives. Snapshot and history changes lead to one
 * update of the header, load card and section visibility, which ends by deciding what depends on
 * pressure: the fix card, the quit button and the process notes. Show and hide events start and
 * stop the following of browsers, and the flag they share also limits when a new plan is asked
 * for.
 */
#include "UI/Memory/MemoryView.h"

#include "Browsers/BrowserEngine.h"
#include "Core/ByteFormat.h"
#include "Memory/MemorySampler.h"
#include "UI/Components/Rows/FindingList.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/RefreshWhenShown.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/StatusPill.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Memory/BreakdownView.h"
#include "UI/Memory/BrowserCard.h"
#include "UI/Memory/HistoryChartView.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

namespace {

const QString headerInfo = QStringLiteral("Read from the same counters as System Monitor, so you can check any figure there.");
const QString gaugeHelp = QStringLiteral("100 minus MemAvailable as a share of MemTotal: the kernel\u2019s own estimate "
                                         "of the memory it can hand out without swapping.");
const QString longTermText = QStringLiteral(
    "Sprylo keeps a day of per-app memory history and flags apps whose use climbs steadily for hours without "
    "falling back, the signature of a leak. Nothing to report right now.");

// Installs the layout on the owner, which must not have one yet, since a Qt widget accepts a
// single layout. The owner then owns it.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(spacing);
    return layout;
}

ColorRole levelColor(PressureLevel level)
{
    return ColorRoles::of(PressureColors::of(level));
}

// A label over a value, as the load card's bottom row shows them.
TextLabel* addMetric(QHBoxLayout* row, QWidget* owner, const QString& label)
{
    // The caption is fixed from here on, so only the value label is handed back for later updates.
    auto* metric = new QWidget(owner);
    auto* layout = column(metric, 2);
    layout->addWidget(new TextLabel(label, Fonts::system(TextStyle::caption), ColorRoles::secondary(), metric));
    auto* value = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                                ColorRoles::primary(), metric);
    layout->addWidget(value);
    row->addWidget(metric);
    return value;
}

} // namespace

// The sampler and the browser engine are held by reference and must outlive the page; the
// destructor may still call the engine. The icon lookup is kept because browser cards are created
// later, in refreshBrowsers().
MemoryView::MemoryView(MemorySampler& sampler, BrowserEngine& browsers, ProcessListView::Sources processSources,
                       BrowserCard::IconLookup browserIcons, QWidget* parent)
    : PageScrollArea(parent)
    , m_sampler(sampler)
    , m_browsers(browsers)
    , m_browserIcons(std::move(browserIcons))
{
    QWidget* content = PageScrollArea::content();
    m_column = pageColumn();

    // 1. The header.
    auto* accessory = new QWidget(content);
    m_accessory = new QHBoxLayout(accessory);
    m_accessory->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_accessory->setSpacing(Spacing::l);
    m_quitApps = new StandardButton(QStringLiteral("Quit apps"), StandardButton::ControlSize::regular, accessory);
    m_quitApps->setToolTip(QStringLiteral("Choose apps to quit and see the memory that comes back."));
    connect(m_quitApps, &QAbstractButton::clicked, this, &MemoryView::spryloNowRequested);
    m_accessory->addWidget(m_quitApps);
    m_header = new SectionHeader(QStringLiteral("Memory"), headerInfo, accessory, content);
    m_column->addWidget(m_header);

    // 2. Until the first snapshot.
    m_reading = new QWidget(content);
    m_reading->setMinimumHeight(200);
    auto* readingColumn = column(m_reading, 8);
    readingColumn->addStretch(1);
    auto* busy = new QProgressBar(m_reading);
    // An empty range turns the bar into a busy indicator, as there is no progress to measure.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(160);
    readingColumn->addWidget(busy, 0, Qt::AlignHCenter);
    auto* readingText = new TextLabel(QStringLiteral("Reading memory statistics…"), Fonts::system(TextStyle::callout),
                                      ColorRoles::secondary(), m_reading);
    readingColumn->addWidget(readingText, 0, Qt::AlignHCenter);
    readingColumn->addStretch(1);
    m_reading->setAccessibleName(readingText->text());
    m_column->addWidget(m_reading);

    // 3. The load row.
    m_loadRow = new QWidget(content);
    auto* loadRow = new QHBoxLayout(m_loadRow);
    loadRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    loadRow->setSpacing(Spacing::xl);
    // buildLoadCard() also sets the gauge, chart and metric members that snapshotChanged() writes
    // to, so it has to run before the first refresh.
    m_loadCard = card(buildLoadCard(), 16, 14);
    loadRow->addWidget(m_loadCard, 1, Qt::AlignTop);
    m_breakdown = new BreakdownView(MemorySnapshot {});
    m_breakdownCard = card(m_breakdown, 16, 14);
    // The fixed width makes this card's share of the row a known figure, which fitLoadRow() adds
    // to the load card's minimum.
    m_breakdownCard->setFixedWidth(300);
    loadRow->addWidget(m_breakdownCard, 0, Qt::AlignTop);
    m_column->addWidget(m_loadRow);

    // 4. The one-click fix card's place.
    m_spryloNowSlot = new QWidget(content);
    column(m_spryloNowSlot, 0);
    m_column->addWidget(m_spryloNowSlot);

    // 5. The process list.
    m_processes = new ProcessListView({}, MemorySampler::processSampleLimit, 4, QStringLiteral("Using the most memory"), true, 0,
                                      {}, std::move(processSources));
    m_processCard = card(m_processes, 16, 14);
    m_column->addWidget(m_processCard);

    // 6. The browsers.
    m_browserSection = new QWidget(content);
    m_browserColumn = column(m_browserSection, 12);
    m_browserColumn->addWidget(new SectionLabel(QStringLiteral("Inside your browser"), m_browserSection));
    m_column->addWidget(m_browserSection);

    // 7. The long-term checks.
    m_longTerm = new QWidget(content);
    m_longTermColumn = column(m_longTerm, 12);
    m_longTermColumn->addWidget(new SectionLabel(QStringLiteral("Long-term checks"), m_longTerm));
    auto* explanation = new TextLabel(longTermText, Fonts::system(TextStyle::callout), ColorRoles::secondary());
    explanation->setWrapping(true);
    m_longTermExplanation = card(explanation, 16, 14);
    m_longTermColumn->addWidget(m_longTermExplanation);
    m_column->addWidget(m_longTerm);

    // Takes up the spare height, so short content stays at the top instead of being spread over
    // the page.
    m_column->addStretch(1);

    // Both signals feed the same request because snapshotChanged() reads the snapshot and the
    // history together.
    auto* eachSecond = new RefreshWhenShown(this, [this] { snapshotChanged(); });
    connect(&m_sampler, &MemorySampler::snapshotChanged, eachSecond, &RefreshWhenShown::request);
    connect(&m_sampler, &MemorySampler::historyChanged, eachSecond, &RefreshWhenShown::request);
    // The process list and the browsers are connected directly, so their widgets are also updated
    // while the page is hidden.
    connect(&m_sampler, &MemorySampler::topProcessesChanged, this, &MemoryView::refreshProcesses);
    connect(&m_browsers, &BrowserEngine::reportsChanged, this, &MemoryView::refreshBrowsers);
    connect(&m_browsers, &BrowserEngine::tabCountsChanged, this, &MemoryView::refreshBrowsers);

    // Every widget must exist by now: through refreshPressureState(), even this first call can
    // reach the process list.
    snapshotChanged();
    refreshProcesses();
    refreshBrowsers();
    refreshLongTerm();
}

void MemoryView::resizeEvent(QResizeEvent* event)
{
    // The row's direction is settled first, so the base class handles the new size with the
    // arrangement that fits it.
    fitLoadRow();
    PageScrollArea::resizeEvent(event);
}

// Puts the two cards side by side when they fit and stacks them when they don't. If the load card
// needs 380, the gap is 20 and the breakdown takes 300, a row needs 700. A viewport 720 wide with
// margins of 24 on each side leaves 672, so the cards are stacked.
void MemoryView::fitLoadRow()
{
    // The constructor installs a QHBoxLayout here. It has to be handled as its base class
    // QBoxLayout, whose direction can be changed afterwards.
    auto* row = static_cast<QBoxLayout*>(m_loadRow->layout());
    const QMargins margins = pageColumn()->contentsMargins();
    const int available = viewport()->width() - margins.left() - margins.right();
    const int sideBySide = m_loadCard->minimumSizeHint().width() + row->spacing() + m_breakdownCard->width();
    const QBoxLayout::Direction direction = available >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Setting a direction invalidates the layout, so it is done only when the direction really
    // changes, not on each resize.
    if (row->direction() != direction)
        row->setDirection(direction);
}

// hideEvent() clears m_shown when it stops the following, so a page that was hidden first does not
// stop it a second time here.
MemoryView::~MemoryView()
{
    // Taken down while on screen (another section was chosen): the browsers' loop ends with the page.
    if (m_shown)
        m_browsers.stopFollowing();
}

// Returns the content without a parent; the constructor passes it on to card(). The texts start
// out empty or at normal level and are filled in by snapshotChanged().
QWidget* MemoryView::buildLoadCard()
{
    auto* load = new QWidget;
    auto* layout = column(load, 14);

    auto* top = new QHBoxLayout;
    top->setSpacing(Spacing::xxl);
    m_gauge = new InstrumentGauge(0, levelColor(PressureLevel::normal), QString(), QStringLiteral("Memory pressure"), QString(),
                                  11, true, false, InstrumentGauge::Style::dial, load);
    m_gauge->setFixedSize(140, 140);
    m_gauge->setToolTip(gaugeHelp);
    top->addWidget(m_gauge, 0, Qt::AlignVCenter);

    auto* statusBox = new QWidget(load);
    auto* status = column(statusBox, 4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(Spacing::xs);
    m_statusSymbol = new SymbolView(QString(), TextStyle::subtitle, levelColor(PressureLevel::normal), statusBox);
    titleRow->addWidget(m_statusSymbol, 0, Qt::AlignVCenter);
    m_statusTitle = new TextLabel(QString(), Fonts::system(TextStyle::subtitle, QFont::DemiBold),
                                  levelColor(PressureLevel::normal), statusBox);
    titleRow->addWidget(m_statusTitle, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    status->addLayout(titleRow);
    m_statusDescription = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary(), statusBox);
    m_statusDescription->setWrapping(true);
    status->addWidget(m_statusDescription);
    top->addWidget(statusBox, 1, Qt::AlignVCenter);
    layout->addLayout(top);

    // The capacity is the sampler's own history length, so the time axis and the stored readings
    // rest on one figure.
    m_chart = new HistoryChartView({}, PressureLevel::normal, 110, true, MemorySampler::historyLength, load);
    layout->addWidget(m_chart);

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(Spacing::xxl);
    m_swapUsed = addMetric(metrics, load, QStringLiteral("Swap used"));
    m_swapTraffic = addMetric(metrics, load, QStringLiteral("Swap traffic"));
    m_compressed = addMetric(metrics, load, QStringLiteral("Compressed"));
    metrics->addStretch(1);
    layout->addLayout(metrics);
    return load;
}

// The page owns the card: the previous one is deleted, and the new one becomes a child of the slot
// through its layout. Null empties the slot. The pressure state is refreshed at the end because
// both the slot and the quit button depend on whether a card exists.
void MemoryView::setSpryloNowCard(QWidget* card)
{
    if (m_spryloNowCard)
        delete m_spryloNowCard;
    m_spryloNowCard = card;
    if (card)
        m_spryloNowSlot->layout()->addWidget(card);
    refreshPressureState();
}

// Notes are stored even when there is no pressure. refreshProcesses() holds them back until
// m_notesShown is set, so they can appear later without being supplied again.
void MemoryView::setProcessNotes(const QHash<int32_t, ProcessNote>& notes)
{
    m_notes = notes;
    refreshProcesses();
}

// Keeps just the two categories this page lists, in their given order. Findings of other
// categories are dropped, so a list made up of those alone brings the explanation back.
void MemoryView::setFindings(const QList<FindingListEntry>& findings)
{
    QList<FindingListEntry> growth;
    for (const FindingListEntry& f : findings)
        if (f.category == FindingListEntry::Category::memoryLeak || f.category == FindingListEntry::Category::rosetta)
            growth << f;
    m_growthFindings = growth;
    refreshLongTerm();
}

// Warning and critical both count as pressure. Before the first snapshot the answer is no, so
// nothing is offered on the strength of missing data.
bool MemoryView::isUnderPressure() const
{
    const auto& snapshot = m_sampler.snapshot();
    return snapshot && snapshot->pressureLevel != PressureLevel::normal;
}

void MemoryView::snapshotChanged()
{
    const std::optional<MemorySnapshot>& snapshot = m_sampler.snapshot();
    // The placeholder and the sections trade places: without a snapshot only the placeholder and
    // the header are left.
    m_reading->setVisible(!snapshot);
    for (QWidget* w : {m_loadRow, static_cast<QWidget*>(m_processCard), m_longTerm})
        w->setVisible(snapshot.has_value());
    // The same two conditions as at the end of refreshBrowsers(). Either the snapshot or the cards
    // may arrive first, so both places have to check both.
    m_browserSection->setVisible(snapshot.has_value() && !m_browserCards.isEmpty());
    if (snapshot) {
        const PressureLevel level = snapshot->pressureLevel;
        // The pill gets its text and colour when it is built, so a change of level replaces it,
        // while further snapshots at the same level leave it alone. Index 0 puts it in front of
        // the quit button.
        if (!m_pill || m_pillLevel != level) {
            delete m_pill;
            m_pill = new StatusPill(QStringLiteral("Pressure ") + label(level), PressureColors::of(level));
            m_accessory->insertWidget(0, m_pill, 0, Qt::AlignVCenter);
            m_pillLevel = level;
        }
        const Status s = status(level);
        // The gauge takes a fraction: 42 percent becomes 0.42.
        m_gauge->setFraction(snapshot->pressurePercent / 100.0);
        m_gauge->setColor(levelColor(level));
        m_gauge->setValue(gaugeValue(snapshot->pressurePercent));
        m_gauge->setAccessibilityValue(gaugeAccessibilityValue(*snapshot));
        m_statusSymbol->setName(s.symbol);
        m_statusSymbol->setColorRole(levelColor(level));
        m_statusTitle->setText(s.title);
        m_statusTitle->setColorRole(levelColor(level));
        m_statusDescription->setText(s.description);
        m_chart->setHistory(m_sampler.history(), level);

        // One page size serves both the text and the colour below, so the two switch at the same
        // rate.
        const double pageBytes = MemoryActivity::pageBytes();
        m_swapUsed->setText(ByteFormat::bytes(snapshot->swapUsedBytes));
        m_swapTraffic->setText(swapTraffic(m_sampler.activity(), pageBytes));
        // The role is a function of the appearance, so the orange is resolved for the light or
        // dark look when it is needed rather than fixed here.
        m_swapTraffic->setColorRole(isSwapTrafficHigh(m_sampler.activity(), pageBytes)
                                        ? ColorRole([](Appearance a) { return SystemColor::orange(a); })
                                        : ColorRoles::primary());
        m_compressed->setText(ByteFormat::bytes(snapshot->compressedBytes));
        m_breakdown->setSnapshot(*snapshot);
    } else if (m_pill) {
        delete m_pill;
        m_pillLevel.reset();
    }
    // Runs with or without a snapshot, so losing the snapshot also takes down the fix card and the
    // notes.
    refreshPressureState();
}

// Settles everything that depends on whether there is pressure. Called after each snapshot update
// and whenever the fix card is replaced, since the slot is shown only when there is both pressure
// and a card.
void MemoryView::refreshPressureState()
{
    const bool pressured = isUnderPressure();
    const bool showsCard = pressured && m_spryloNowCard;
    m_spryloNowSlot->setVisible(showsCard);
    // Without a fix card to take its place, the button stays.
    m_quitApps->setVisible(!showsCard);
    // A plan is asked for on the step from no pressure to pressure, and only while the page is
    // shown. Warning turning critical is no such step, because both count as pressure.
    if (m_shown && pressured != m_wasUnderPressure && pressured)
        Q_EMIT spryloNowPlanWanted();
    // Left alone while the page is hidden; showEvent() sets it afresh from the current snapshot.
    if (m_shown)
        m_wasUnderPressure = pressured;
    // The flag is changed before the refresh because refreshProcesses() reads it to decide whether
    // to pass the notes on. Comparing first avoids refilling the list on each snapshot.
    if (pressured != m_notesShown) {
        m_notesShown = pressured;
        refreshProcesses();
    }
}

void MemoryView::refreshProcesses()
{
    m_processes->setGroups(m_sampler.topProcesses());
    m_processes->setSampled(m_sampler.hasSampledProcesses());
    // Without pressure an empty set is passed, which clears the notes shown before, while m_notes
    // keeps its content.
    m_processes->setNotes(m_notesShown ? m_notes : QHash<int32_t, ProcessNote>());
}

void MemoryView::refreshBrowsers()
{
    QList<BrowserReport> shown;
    // The limit is inclusive: a browser using exactly browserCardBytes still gets a card.
    for (const BrowserReport& report : m_browsers.reports())
        if (report.totalBytes >= browserCardBytes)
            shown << report;

    // A card per large browser, a handful at most: the cards are reused in
    // place, each taking the report at its position.
    while (m_browserCards.size() > shown.size())
        delete m_browserCards.takeLast();
    // With two cards and three reports, positions 0 and 1 update their cards and position 2
    // creates one. Surplus cards are already gone, so cards and reports match one to one
    // afterwards.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const BrowserReport& report = shown.at(i);
        const QString id = report.browser.bundleID;
        // An absent count is kept apart from a count of 0: the first means there is no figure for
        // this browser, the second is a result.
        const std::optional<int> tabs = m_browsers.tabCounts().contains(id) ? std::optional(m_browsers.tabCounts().value(id))
                                                                            : std::nullopt;
        const bool counting = m_browsers.countingTabs().contains(id);
        const bool failed = m_browsers.tabCountFailures().contains(id);
        if (i < m_browserCards.size()) {
            m_browserCards.at(i)->setState(report, tabs, counting, failed);
            continue;
        }
        auto* c = new BrowserCard(report, tabs, counting, failed, m_browserIcons);
        // The browser is read from the card at the time of the request. Cards are reused by
        // position, so a report captured here could belong to a different browser by then.
        connect(c, &BrowserCard::countTabsRequested, this, [this, c] { m_browsers.countTabs(c->report().browser); });
        m_browserColumn->addWidget(c);
        m_browserCards << c;
    }
    const QList<BrowserCard*>& cards = m_browserCards;
    m_browserSection->setVisible(!cards.isEmpty() && m_sampler.snapshot().has_value());
}

// Shows either the findings or the explanation, never both. The list is created with the first
// findings and afterwards only hidden or refilled, so its two signals are connected just once.
void MemoryView::refreshLongTerm()
{
    if (m_growthFindings.isEmpty()) {
        if (m_findingList)
            m_findingList->hide();
        m_longTermExplanation->show();
        return;
    }
    if (!m_findingList) {
        m_findingList = new FindingList(m_growthFindings, m_longTerm);
        connect(m_findingList, &FindingList::remedyRequested, this, &MemoryView::remedyRequested);
        connect(m_findingList, &FindingList::turnOffRequested, this, &MemoryView::turnOffRequested);
        m_longTermColumn->addWidget(m_findingList);
    } else {
        m_findingList->setFindings(m_growthFindings);
    }
    m_findingList->show();
    m_longTermExplanation->hide();
}

void MemoryView::showEvent(QShowEvent* event)
{
    PageScrollArea::showEvent(event);
    // Restoring a minimised window sends another show event, although hideEvent() did not count
    // the page as hidden. The browsers are then already being followed, so nothing is started
    // again.
    if (m_shown)
        return;
    m_shown = true;
    m_browsers.refresh();
    m_browsers.follow();
    // The level is taken as the new starting point, so pressure that began while the page was
    // hidden is handled right here: a page opened under pressure asks for a plan without waiting
    // for the next change.
    m_wasUnderPressure = isUnderPressure();
    if (m_wasUnderPressure)
        Q_EMIT spryloNowPlanWanted();
}

// Undoes showEvent(): clearing m_shown lets the next show start the following again, and keeps
// refreshPressureState() from asking for plans in the meantime.
void MemoryView::hideEvent(QHideEvent* event)
{
    PageScrollArea::hideEvent(event);
    if (event->spontaneous())
        return; // the window was minimised: the page is still the one shown
    m_shown = false;
    m_browsers.stopFollowing();
}

MemoryView::Status MemoryView::status(PressureLevel level)
{
    switch (level) {
    case PressureLevel::normal:
        return {QStringLiteral("Running smoothly"), QStringLiteral("checkmark.circle.fill"),
                QStringLiteral("The system has room to work.")};
    case PressureLevel::warning:
        return {QStringLiteral("Under pressure"), QStringLiteral("exclamationmark.triangle.fill"),
                QStringLiteral("The system is working to keep up. You may notice slowdowns.")};
    case PressureLevel::critical:
        return {QStringLiteral("Out of headroom"), QStringLiteral("xmark.octagon.fill"),
                QStringLiteral("The system may start closing apps. Quit something large.")};
    }
    // Reached only by a value outside the cases above; the title, symbol and description are then
    // empty.
    return {};
}

QString MemoryView::gaugeValue(double pressurePercent)
{
    return QString::number(static_cast<long long>(std::round(pressurePercent))) + QLatin1Char('%');
}

// Joins the rounded figure with the status title in lower case: 61.6 at warning level reads "62
// percent, under pressure".
QString MemoryView::gaugeAccessibilityValue(const MemorySnapshot& snapshot)
{
    return QString::number(static_cast<long long>(std::round(snapshot.pressurePercent))) + QStringLiteral(" percent, ")
        + status(snapshot.pressureLevel).title.toLower();
}

// Below the limit a word replaces the figure, so small rates are not shown as numbers. Sharing the
// test with the label's colour means "Quiet" is never orange.
QString MemoryView::swapTraffic(const MemoryActivity& activity, double pageBytes)
{
    if (!isSwapTrafficHigh(activity, pageBytes))
        return QStringLiteral("Quiet");
    return ByteFormat::throughput(activity.swapBytesPerSecond(pageBytes));
}

// The page size turns the activity into bytes per second for the comparison. A rate exactly at the
// limit counts as high.
bool MemoryView::isSwapTrafficHigh(const MemoryActivity& activity, double pageBytes)
{
    return activity.swapBytesPerSecond(pageBytes) >= MemoryActivity::swappingBytesPerSecond;
}

} // namespace sprylo
