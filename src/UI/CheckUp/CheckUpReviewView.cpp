/*
 * Builds the page where the user picks what a check-up may do, and keeps its tick boxes in step
 * with the engine's selection. The page holds no selection of its own: a click computes a new
 * CheckUpSelection and hands it to the engine, whose selectionChanged signal runs refresh, which
 * redraws the ticks, the start button and the caption. While the groups are built, rows and cards
 * leave behind small read and write functions; these are wired to clicks once the groups exist. An
 * empty plan takes a shorter path with a "Done" button, and refresh then has nothing to do.
 */
#include "UI/CheckUp/CheckUpReviewView.h"

#include "CheckUp/CheckUpButtonTitle.h"
#include "Core/ByteFormat.h"
#include "Core/TimelineFormat.h"
#include "Diagnostics/LaunchAgentAudit.h"
#include "Platform/FileNames.h"
#include "UI/CheckUp/CheckUpHeader.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/HoverAffordance.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/SpryloNow/BusyAppsAlert.h"
#include "UI/SpryloNow/SpryloNowWidgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace sprylo {

namespace {

QString disk(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

// Swaps plain spaces for U+00A0, so that an amount and its unit, as in "1.2 GB", are not parted at
// a line break.
QString noBreak(QString text)
{
    text.replace(QLatin1Char(' '), QChar(0x00A0));
    return text;
}

// Walks items rather than selection, so ids ticked outside items do not count: items {1, 2, 3}
// against selection {2, 3, 9} gives 2.
template <class T> int countIn(const QSet<T>& items, const QSet<T>& selection)
{
    int n = 0;
    for (const T& item : items)
        if (selection.contains(item))
            ++n;
    return n;
}

QString readableName(const LaunchItem& item)
{
    return FileNames::visible(LaunchItemNames::describe(item.label, item.programPath).name);
}

// The label is cut with an ellipsis when the row is too narrow. It may be made without a parent,
// since CheckUpRow takes it over as its subtitle.
TextLabel* subtitleLabel(const QString& text, ColorRole color, QWidget* parent = nullptr)
{
    auto* label = new TextLabel(text, Fonts::system(TextStyle::footnote), std::move(color), parent);
    label->setElided(true);
    return label;
}

} // namespace

// ---- rows ----------------------------------------------------------------------

CheckUpRow::CheckUpRow(const QString& boxLabel, QWidget* icon, const QString& name, QWidget* subtitle,
                       const std::optional<QString>& size, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(Spacing::m, 7, Spacing::m, 7);
    h->setSpacing(Spacing::m);
    m_box = new GroupTickBox(boxLabel, this);
    // A row's box is a group of one: 0 of 1 is unticked, 1 of 1 ticked. It starts unticked until
    // refresh reads the selection.
    m_box->setState({0, 1});
    // A click is passed on as toggled, and the row stores no tick itself. The new state comes back
    // through setTicked after the selection has changed.
    connect(m_box, &QAbstractButton::clicked, this, &CheckUpRow::toggled);
    h->addWidget(m_box, 0, Qt::AlignVCenter);
    icon->setParent(this);
    // The icon gets no spoken name, because the box's label and the name beside it already say
    // what the row is about.
    icon->setAccessibleName(QString());
    h->addWidget(icon, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(Spacing::hairline);
    auto* nameLabel = new TextLabel(name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary(), this);
    // Cutting in the middle keeps both the start and the end of a long name readable.
    nameLabel->setElided(true, Qt::ElideMiddle);
    text->addWidget(nameLabel);
    subtitle->setParent(this);
    text->addWidget(subtitle);
    h->addLayout(text, 1);
    h->addSpacing(Spacing::s);
    // Updater rows pass no size, and then the right-hand column is left out.
    if (size)
        h->addWidget(new TextLabel(*size, Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                                   ColorRoles::primary(), this),
                     0, Qt::AlignVCenter);
    new HoverAffordance(this, 7);
}

void CheckUpRow::setTicked(bool ticked)
{
    m_box->setState({ticked ? 1 : 0, 1});
}

// Makes the whole row a click target with the same signal as its box. A press that is dragged off
// the row and released outside it does nothing.
void CheckUpRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT toggled();
}

// ---- group card ----------------------------------------------------------------

namespace {

// The disclosure chevron: points right while closed, down while open.
class Disclosure : public QAbstractButton {
public:
    explicit Disclosure(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(20, 20);
        m_symbol = new SymbolView(QStringLiteral("chevron.right"), 11, ColorRoles::secondary(), this);
        m_symbol->setFixedSize(20, 20);
        // The symbol covers the whole button, so without this it would be the widget under the
        // pointer instead of the button.
        m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpen(bool open) { m_symbol->setRotation(open ? 90 : 0); }

protected:
    // The child symbol does the drawing. The override must still be here, because QAbstractButton
    // leaves paintEvent pure virtual.
    void paintEvent(QPaintEvent*) override {}

private:
    SymbolView* m_symbol;
};

} // namespace

// Builds a header that stays visible and, below it, an area that opens and closes. Rows are added
// later through addRow, but count decides at once whether they scroll (6 rows stand at full
// height, 7 go into a scroll area) and is spoken by the disclosure button, so it must match the
// number of rows added.
CheckUpGroupCard::CheckUpGroupCard(const QString& title, const QString& info, const QString& total, int count, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_total(total)
    , m_count(count)
    , m_scrolls(count >= 7)
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);
    auto* header = new QWidget(inner);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(Spacing::m, Spacing::m, Spacing::m, Spacing::m);
    h->setSpacing(Spacing::l);
    m_box = new GroupTickBox(QStringLiteral("Tick all: ") + title, header);
    connect(m_box, &QAbstractButton::clicked, this, &CheckUpGroupCard::toggleAllRequested);
    h->addWidget(m_box, 0, Qt::AlignTop);
    // The title takes the room the row leaves and wraps rather than being cut.
    auto* heading = new InfoTitle(title, info, Fonts::system(TextStyle::headline, QFont::DemiBold), header);
    heading->setWrapping(true);
    h->addWidget(heading, 1, Qt::AlignTop);
    h->addSpacing(Spacing::s);
    h->addWidget(new TextLabel(total, Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                               ColorRoles::primary(), header),
                 0, Qt::AlignTop);
    auto* disclosure = new Disclosure(header);
    m_disclosure = disclosure;
    // Reads m_expanded at the time of the click, so the button stays right after a caller has used
    // setExpanded.
    connect(m_disclosure, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    h->addWidget(m_disclosure, 0, Qt::AlignTop);
    column->addWidget(header);

    // The divider and the rows share this one parent, so hiding it closes the group and leaves the
    // header alone on the card.
    m_area = new QWidget(inner);
    auto* areaColumn = new QVBoxLayout(m_area);
    areaColumn->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    areaColumn->setSpacing(Spacing::none);
    areaColumn->addWidget(new Divider(1.0, m_area));
    // Made without a parent: the scroll area or the column layout below takes it over, depending
    // on m_scrolls.
    m_rows = new QWidget;
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    rows->setSpacing(Spacing::none);
    if (m_scrolls) {
        auto* scroll = new QScrollArea(m_area);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->viewport()->setAutoFillBackground(false);
        m_rows->setAutoFillBackground(false);
        scroll->setWidget(m_rows);
        // The height is the same for 7 rows as for 70, so a long group cannot push the groups
        // after it far down the page.
        scroll->setFixedHeight(264);
        areaColumn->addWidget(scroll);
    } else {
        areaColumn->addWidget(m_rows);
    }
    column->addWidget(m_area);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(card(inner, 4, 14));
    // Has to come after m_area and m_disclosure are set, since it uses both. The caller opens the
    // card again once the rows are in, if it should start open.
    setExpanded(false);
}

// The caller says which row is last, because the card does not count them as they arrive. A
// divider follows the others, so three rows get two dividers and the card does not end in a line.
// The cast relies on the constructor having given m_rows a QVBoxLayout.
void CheckUpGroupCard::addRow(QWidget* row, bool last)
{
    auto* rows = static_cast<QVBoxLayout*>(m_rows->layout());
    rows->addWidget(row);
    if (!last)
        rows->addWidget(new Divider(40, 0, 1.0, m_rows));
}

// The one place that changes m_expanded, so the area, the chevron and the spoken name cannot drift
// apart.
void CheckUpGroupCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_area->setVisible(expanded);
    refreshDisclosure();
}

void CheckUpGroupCard::refreshDisclosure()
{
    // The member is held as a plain button because Disclosure is local to this source file; the
    // constructor puts nothing else in it.
    static_cast<Disclosure*>(m_disclosure)->setOpen(m_expanded);
    m_disclosure->setToolTip(m_expanded ? QStringLiteral("Hide the items") : QStringLiteral("Show the items"));
    // The spoken name carries the group's title, since several cards on the page have the same
    // chevron. A closed group of four reads as "Show the 4 items in" followed by the title.
    m_disclosure->setAccessibleName(m_expanded ? QStringLiteral("Hide the items in ") + m_title
                                               : QStringLiteral("Show the %1 items in ").arg(m_count) + m_title);
}

// ---- the review ----------------------------------------------------------------

CheckUpSelection CheckUpReviewView::tickable(const CheckUpPlan& plan)
{
    // This is what select-all ticks, and what "all" is measured against: the plan's caches, the
    // apps the plan suggests, and the updaters that bring no security fixes. Other rows can still
    // be ticked by hand, but they do not count towards "Deselect all".
    CheckUpSelection s;
    for (const CheckUpCache& c : plan.caches)
        s.cacheRules.insert(c.id());
    for (const SpryloPlan::Item& item : plan.apps)
        if (item.isSuggested)
            s.apps.insert(item.app.pid);
    for (const LaunchItem& item : plan.updaters)
        if (!LaunchAgentAudit::bringsSecurityFixes(item))
            s.updaters.insert(item.id);
    return s;
}

// The first case that fits wins, and caches come first: with ticked caches and ticked apps the
// sentence is about the Trash.
QString CheckUpReviewView::caption(const CheckUpEngine& engine)
{
    const CheckUpSelection& selection = engine.selection();
    if (engine.selectedCacheBytes() > 0) {
        // Adds up the ticked bytes of caches that download again. With 300 MB ticked in one that
        // is made again and 200 MB in one that downloads, the sentence names 200 MB. The index i
        // must mean the same cache in cacheFacts and in the engine.
        uint64_t downloads = 0;
        if (engine.plan())
            for (qsizetype i = 0; i < engine.plan()->cacheFacts.size(); ++i)
                if (engine.plan()->cacheFacts.at(i).kind == CleanupCost::Kind::downloadsAgain)
                    downloads += engine.tickedCacheBytes(i);
        if (downloads > 0)
            return QStringLiteral("Goes to the Trash first. Up to ") + disk(downloads) + QStringLiteral(" downloads again.");
        return QStringLiteral("Everything goes to the Trash first.");
    }
    if (!selection.isEmpty())
        return QStringLiteral("Apps quit normally and can ask to save.");
    return QStringLiteral("Tick what you’d like Sprylo to do.");
}

// The cost takes part in the title for caches alone; the groups of apps and updaters ignore it.
QString CheckUpReviewView::groupTitle(const GroupKind& kind)
{
    switch (kind.kind) {
    case GroupKind::Kind::caches:
        switch (kind.cost) {
        case CleanupCost::Kind::notNeeded: return QStringLiteral("Not needed anymore");
        case CleanupCost::Kind::madeAgain: return QStringLiteral("Made again on this computer");
        case CleanupCost::Kind::downloadsAgain: return QStringLiteral("Downloaded again when needed");
        }
        break;
    case GroupKind::Kind::apps: return QStringLiteral("Apps you haven’t used in hours");
    case GroupKind::Kind::updaters: return QStringLiteral("Updaters that start with your computer");
    }
    // The enumerators named above have returned by now, so this is reached for a value outside
    // them.
    return QString();
}

// The page is built before the signal is connected, so refresh is not called by the engine while
// widgets are still missing. From then on a change of selection from elsewhere redraws the page
// too.
CheckUpReviewView::CheckUpReviewView(CheckUpEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
{
    build();
    connect(&m_engine, &CheckUpEngine::selectionChanged, this, &CheckUpReviewView::refresh);
}

// m_groups and m_groupKinds run in parallel, so a position in one is valid in the other. The
// result is null when the plan had nothing of that kind, because no card was made for it.
CheckUpGroupCard* CheckUpReviewView::group(const GroupKind& kind) const
{
    const qsizetype at = m_groupKinds.indexOf(kind);
    return at < 0 ? nullptr : m_groups.at(at);
}

// build makes one of the two: the start button when the plan offers something, "Done" when it does
// not.
QAbstractButton* CheckUpReviewView::defaultButton() const
{
    return m_start ? m_start.data() : m_done.data();
}

// Clicks on ticks end up here. No widget is touched: the ticks on screen follow when the engine
// reports the change.
void CheckUpReviewView::setSelection(const CheckUpSelection& selection)
{
    m_engine.setSelection(selection);
}

// Called once, from the constructor. The order of the calls is the order on the page from top to
// bottom, with two steps in between that need the earlier ones done.
void CheckUpReviewView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xxl);
    addHeader(column);
    const std::optional<CheckUpPlan>& plan = m_engine.plan();
    if (!plan || plan->isEmpty()) {
        // Leaves m_start null, and refresh takes that as the sign that there are no ticks or
        // footer to update.
        addEmptyState(column);
        return;
    }
    addSelectAllRow(column);
    addCacheGroups(column, *plan);
    addAppsGroup(column, *plan);
    addUpdatersGroup(column, *plan);
    // Must follow the three group builders, because it connects what they have put in m_rowTicks
    // and m_groupTicks.
    connectTicks();
    addFooter(column);
    // Comes last: it writes to the select-all row, the cards and the footer, and fills in the
    // start button's title and the caption, which are created empty.
    refresh();
}

// The header, and each source that could not be read: said as such, never
// shown as nothing to do.
void CheckUpReviewView::addHeader(QVBoxLayout* column)
{
    const CheckUpScope scope = m_engine.scope();
    column->addWidget(new CheckUpHeader(
        scope, std::nullopt,
        scope == CheckUpScope::caches
            ? QStringLiteral("Each row says what clearing it costs. Everything goes to the Trash first, so you can put it back.")
            : QStringLiteral(
                "Only what’s safe is ticked. Disk space goes to the Trash first, apps quit normally, and nothing else changes."),
        this));
    for (const QString& unread : m_engine.unreadSources()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(Spacing::s);
        row->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle"), 12, ColorRoles::of(Palette::warning), this), 0,
                       Qt::AlignTop);
        auto* text = new TextLabel(unread, Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
        text->setWrapping(true);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
}

// Nothing to offer: the empty state and "Done".
void CheckUpReviewView::addEmptyState(QVBoxLayout* column)
{
    auto* empty = new EmptyStateView(
        QStringLiteral("checkmark.circle"), QStringLiteral("Nothing needs doing right now"),
        m_engine.scope() == CheckUpScope::caches
            ? QStringLiteral("No caches worth clearing are taking up space, or the apps that use them are open.")
            : QStringLiteral("No caches worth clearing, no large app sitting unused, and no updaters to turn off."),
        Palette::normal);
    column->addWidget(card(empty, 16, 14));
    m_done = largeButton(QStringLiteral("Done"));
    connect(m_done, &QAbstractButton::clicked, this, &CheckUpReviewView::closeRequested);
    column->addWidget(m_done);
}

// A click on the row works anywhere along it. The box reports its own clicks, while the two labels
// let the mouse through to the row, where eventFilter picks up the release.
void CheckUpReviewView::addSelectAllRow(QVBoxLayout* column)
{
    auto* selectAll = new QWidget(this);
    m_selectAllRow = selectAll;
    auto* sa = new QHBoxLayout(selectAll);
    sa->setContentsMargins(Spacing::xl, Spacing::none, Spacing::xl, Spacing::none);
    sa->setSpacing(Spacing::l);
    m_selectAll = new GroupTickBox(QStringLiteral("Select all"), selectAll);
    connect(m_selectAll, &QAbstractButton::clicked, this, &CheckUpReviewView::toggleAll);
    sa->addWidget(m_selectAll);
    m_selectAllLabel = new TextLabel(QStringLiteral("Select all"), Fonts::system(TextStyle::body, QFont::Medium),
                                     ColorRoles::primary(), selectAll);
    m_selectAllLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    sa->addWidget(m_selectAllLabel);
    m_hint = new TextLabel(QStringLiteral("Includes caches that download again"), Fonts::system(TextStyle::footnote),
                           ColorRoles::secondary(), selectAll);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    sa->addWidget(m_hint);
    sa->addStretch(1);
    new HoverAffordance(selectAll, 7);
    // The row is a plain QWidget without a clicked signal, so its mouse releases are watched from
    // here.
    selectAll->installEventFilter(this);
    column->addWidget(selectAll);
}

// The cache groups, by what clearing them costs. Their totals and counts
// come with the plan: nothing here walks a cache's items.
void CheckUpReviewView::addCacheGroups(QVBoxLayout* column, const CheckUpPlan& plan)
{
    for (const CleanupCost::Kind cost : CleanupCost::allKinds()) {
        // Positions in plan.caches, which also hold for plan.cacheFacts. If the first and third of
        // three caches share this cost, the list is {0, 2} and the total is the sum of their two
        // sizes.
        QList<qsizetype> indices;
        uint64_t total = 0;
        for (qsizetype i = 0; i < plan.caches.size(); ++i)
            if (plan.cacheFacts.at(i).kind == cost) {
                indices << i;
                total += plan.cacheFacts.at(i).bytes;
            }
        // A cost without caches gets no card, and group() then answers null for it.
        if (indices.isEmpty())
            continue;
        const GroupKind kind {GroupKind::Kind::caches, cost};
        auto* card = new CheckUpGroupCard(groupTitle(kind), CleanupCost::checkUpDetail(cost), disk(total), int(indices.size()),
                                          this);
        // Two counters: at is the place within this card and decides which row is last, while i is
        // the place in the plan and is what the tick functions need.
        for (qsizetype at = 0; at < indices.size(); ++at) {
            const qsizetype i = indices.at(at);
            const CheckUpCache& c = plan.caches.at(i);
            const uint64_t bytes = plan.cacheFacts.at(i).bytes;
            const CleanupCost costOf = CleanupCost::of(c.rule);
            QString subtitle;
            // The subtitle names a size only for ordinary downloads. Caches that cost no download
            // use the rule's short text, and device software says when it would be fetched
            // instead.
            if (costOf.kind != CleanupCost::Kind::downloadsAgain)
                subtitle = costOf.shortText;
            else if (costOf.download == CleanupCost::DownloadKind::deviceSoftware)
                subtitle = QStringLiteral("Downloads again to restore a device");
            else
                subtitle = QStringLiteral("Downloads up to ") + noBreak(disk(bytes)) + QStringLiteral(" again");
            auto* sub = subtitleLabel(subtitle, ColorRoles::secondary());
            // Screen readers get the full consequence, which the shortened line on screen does not
            // spell out.
            sub->setAccessibleName(costOf.consequence(bytes));
            const QString title = FileNames::visible(c.rule.title);
            auto* row = new CheckUpRow(QStringLiteral("Clear ") + title,
                                       new SymbolView(c.rule.symbolName.isEmpty() ? QStringLiteral("folder") : c.rule.symbolName,
                                                      14, ColorRoles::secondary()),
                                       title, sub, disk(bytes));
            row->setToolTip(costOf.consequence(bytes) + QStringLiteral("\n\n") + c.rule.explanation);
            m_rowTicks.append(cacheRowTick(row, i));
            card->addRow(row, at + 1 == indices.size());
        }
        m_groupTicks.append(cacheGroupTick(card, indices));
        // Cache groups start open whatever their length; from seven rows on, the card's fixed
        // scroll height keeps them in bounds.
        card->setExpanded(true);
        addGroup(column, card, kind);
    }
}

// The idle applications.
void CheckUpReviewView::addAppsGroup(QVBoxLayout* column, const CheckUpPlan& plan)
{
    if (plan.apps.isEmpty())
        return;
    // The total and t measure different things: the total adds up every app in the group, while t
    // holds the suggested ones that the group's box ticks. With three apps, one of them not
    // suggested, the header shows the memory of three and the box counts to two.
    uint64_t total = 0;
    QSet<int32_t> t;
    for (const SpryloPlan::Item& item : plan.apps) {
        total += item.app.bytes;
        if (item.isSuggested)
            t.insert(item.app.pid);
    }
    const GroupKind kind {GroupKind::Kind::apps, {}};
    auto* card = new CheckUpGroupCard(
        groupTitle(kind),
        QStringLiteral(
            "They quit normally and can ask to save your work. Apps that look busy, or may lose something by quitting, are never ticked for you."),
        QStringLiteral("up to ") + ByteFormat::bytes(total), int(plan.apps.size()), this);
    // Fetched once for the whole group and used for icons. Without an app source the hash stays
    // empty, and the rows fall back to a general symbol.
    const QHash<int32_t, RunningApp> running = m_engine.apps() ? m_engine.apps()->runningApplications()
                                                               : QHash<int32_t, RunningApp>();
    for (qsizetype i = 0; i < plan.apps.size(); ++i) {
        const SpryloPlan::Item& item = plan.apps.at(i);
        TextLabel* sub = nullptr;
        // One line has room for one reason, so the order is a ranking: being busy comes before the
        // two cautions, and those before the idle time. The warnings carry a tooltip with the
        // longer wording.
        if (item.busy) {
            sub = subtitleLabel(item.busy->shortDescription(), ColorRoles::of(Palette::warning));
            sub->setToolTip(item.busy->description());
        } else if (item.caution == SpryloPlan::Caution::mayLoseTabs) {
            sub = subtitleLabel(QStringLiteral("Tabs may not reopen"), ColorRoles::of(Palette::warning));
            sub->setToolTip(QStringLiteral("Its tabs may not reopen after it quits, so not ticked."));
        } else if (item.caution == SpryloPlan::Caution::mayBePlaying) {
            sub = subtitleLabel(QStringLiteral("May be in a call or playing"), ColorRoles::of(Palette::warning));
            sub->setToolTip(QStringLiteral("May be playing audio or in a call, so not ticked."));
        } else if (item.reason.kind == SpryloPlan::Reason::Kind::unused) {
            sub = subtitleLabel(QStringLiteral("Unused for ") + TimelineFormat::duration(item.reason.seconds),
                                ColorRoles::secondary());
        } else {
            sub = subtitleLabel(QStringLiteral("Idle in the background"), ColorRoles::secondary());
        }
        const RunningApp app = running.value(item.app.pid);
        // value() returns a default RunningApp for a process that is no longer listed, so
        // contains() decides whether there is an icon to use.
        auto* icon = new EntryIcon(running.contains(item.app.pid) ? app.icon : std::nullopt, 22);
        QWidget* shownIcon = icon;
        if (!icon->hasIcon()) {
            // The icon has no parent and is in no layout yet, so it has to be deleted by hand when
            // the symbol takes its place.
            delete icon;
            shownIcon = new SymbolView(QStringLiteral("app"), 18, ColorRoles::secondary());
        }
        // Image and symbol get the same box, so the names line up from row to row.
        shownIcon->setFixedSize(22, 22);
        auto* row = new CheckUpRow(QStringLiteral("Quit ") + item.app.name, shownIcon, item.app.name, sub,
                                   ByteFormat::bytes(item.app.bytes));
        // The row's own tick covers its app whether suggested or not, so the user can still tick
        // one that the group's box leaves out.
        m_rowTicks.append(rowTick(row, QSet<int32_t> {item.app.pid}, &CheckUpSelection::apps));
        card->addRow(row, i + 1 == plan.apps.size());
    }
    m_groupTicks.append(groupTick(card, t, &CheckUpSelection::apps));
    // Up to three apps are shown at once; a longer group starts closed and is opened with its
    // chevron.
    card->setExpanded(plan.apps.size() <= 3);
    addGroup(column, card, kind);
}

// The updaters.
void CheckUpReviewView::addUpdatersGroup(QVBoxLayout* column, const CheckUpPlan& plan)
{
    if (plan.updaters.isEmpty())
        return;
    // Updaters that bring security fixes are left out, so neither the group's box nor select-all
    // turns them off. Their rows can still be ticked one by one.
    QSet<QString> t;
    for (const LaunchItem& item : plan.updaters)
        if (!LaunchAgentAudit::bringsSecurityFixes(item))
            t.insert(item.id);
    const GroupKind kind {GroupKind::Kind::updaters, {}};
    // Updaters have no size to add up, so the header shows how many there are, and the same number
    // decides whether the card starts open.
    const int n = int(plan.updaters.size());
    auto* card = new CheckUpGroupCard(
        groupTitle(kind),
        QStringLiteral("Apps still update when you open them. You can turn these back on in Apps, under Starts with your computer."),
        n == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(n), n, this);
    for (qsizetype i = 0; i < plan.updaters.size(); ++i) {
        const LaunchItem& item = plan.updaters.at(i);
        TextLabel* sub = nullptr;
        if (LaunchAgentAudit::bringsSecurityFixes(item)) {
            sub = subtitleLabel(QStringLiteral("Security updates: best left on"), ColorRoles::of(Palette::warning));
            sub->setToolTip(QStringLiteral("Brings security fixes while its app is closed, so it’s best left on."));
        } else {
            sub = subtitleLabel(QStringLiteral("From ") + item.vendor, ColorRoles::secondary());
        }
        const QString name = readableName(item);
        auto* row = new CheckUpRow(QStringLiteral("Turn off ") + name,
                                   new SymbolView(QStringLiteral("arrow.triangle.2.circlepath"), 14, ColorRoles::secondary()),
                                   name, sub, std::nullopt);
        // The row shows a readable name; the tooltip gives the item's label, which tells apart two
        // updaters with similar names.
        row->setToolTip(FileNames::visible(item.label));
        m_rowTicks.append(rowTick(row, QSet<QString> {item.id}, &CheckUpSelection::updaters));
        card->addRow(row, i + 1 == plan.updaters.size());
    }
    m_groupTicks.append(groupTick(card, t, &CheckUpSelection::updaters));
    card->setExpanded(n <= 3);
    addGroup(column, card, kind);
}

// Both lists must grow together, since group() uses a position found in one to read the other.
void CheckUpReviewView::addGroup(QVBoxLayout* column, CheckUpGroupCard* card, const GroupKind& kind)
{
    m_groups << card;
    m_groupKinds << kind;
    column->addWidget(card);
}

// Makes the read and write functions of a row for one part of the selection. The member pointer
// chooses the part, so the same code serves apps, keyed by process id, and updaters, keyed by
// string id. The items are captured by copy, and the selection is read afresh on each call.
template <class T>
CheckUpReviewView::RowTick CheckUpReviewView::rowTick(CheckUpRow* row, const QSet<T>& items, QSet<T> CheckUpSelection::*part)
{
    return {row,
            [this, items, part] {
                const QSet<T>& selected = m_engine.selection().*part;
                return std::all_of(items.begin(), items.end(), [&selected](const T& item) { return selected.contains(item); });
            },
            [this, items, part](bool on) {
                // Works on a copy of the selection and hands back the whole, so the other parts
                // pass through unchanged.
                CheckUpSelection s = m_engine.selection();
                if (on)
                    s.*part |= items;
                else
                    s.*part -= items;
                setSelection(s);
            }};
}

// Counts and flips just the tickable ids, so ticks made by hand on other rows of the group
// survive. With tickable {11, 12} and selection {11, 40}, one of two is ticked, so a click gives
// {11, 12, 40}; the next click finds two of two and leaves {40}. If nothing is tickable, a click
// changes nothing.
template <class T>
CheckUpReviewView::GroupTick CheckUpReviewView::groupTick(CheckUpGroupCard* card, const QSet<T>& tickable,
                                                          QSet<T> CheckUpSelection::*part)
{
    return {card,
            [this, tickable, part] {
                return GroupTickState {countIn(tickable, m_engine.selection().*part), int(tickable.size())};
            },
            [this, tickable, part] {
                CheckUpSelection s = m_engine.selection();
                if (countIn(tickable, s.*part) == tickable.size())
                    s.*part -= tickable;
                else
                    s.*part |= tickable;
                setSelection(s);
            }};
}

namespace {

// Ticks or unticks whole caches. Unticking also takes out their items
// ticked one by one, which walks the items only when some are ticked so:
// the review itself ticks whole caches.
void tickCaches(CheckUpSelection& s, const CheckUpPlan& plan, const QList<qsizetype>& indices, bool on)
{
    for (const qsizetype i : indices) {
        const CheckUpCache& c = plan.caches.at(i);
        if (on) {
            // The rule's id alone stands for the whole cache, so its items need not be listed.
            s.cacheRules.insert(c.id());
            continue;
        }
        s.cacheRules.remove(c.id());
        if (!s.caches.isEmpty())
            for (const CheckUpCache::Item& item : c.items)
                s.caches.remove(item.url);
    }
}

} // namespace

// Counts items, not caches, so a big cache weighs more than a small one. If ten of ten items are
// ticked in one cache and none of five in another, the state is 10 of 15. Indices beyond the
// plan's facts are skipped.
GroupTickState CheckUpReviewView::cacheTicks(const CheckUpPlan& plan, const QList<qsizetype>& indices) const
{
    GroupTickState state;
    for (const qsizetype i : indices) {
        if (i >= plan.cacheFacts.size())
            continue;
        state.ticked += m_engine.tickedCacheItems(i);
        state.of += plan.cacheFacts.at(i).count;
    }
    return state;
}

QList<qsizetype> CheckUpReviewView::allCaches(const CheckUpPlan& plan)
{
    // Sized first and then filled with 0, 1, 2 and so on, so three caches give {0, 1, 2}.
    QList<qsizetype> indices(plan.caches.size());
    std::iota(indices.begin(), indices.end(), qsizetype(0));
    return indices;
}

// The ticks read the engine's plan, the one this view was made for.
CheckUpReviewView::RowTick CheckUpReviewView::cacheRowTick(CheckUpRow* row, qsizetype index)
{
    return {row,
            [this, index] {
                // The plan and the index are checked again on each call, because these functions
                // outlive the building of the page. A cache with 3 of 5 items ticked reads as
                // unticked, so a click on its row ticks the whole cache.
                const std::optional<CheckUpPlan>& plan = m_engine.plan();
                return plan && index < plan->cacheFacts.size()
                    && m_engine.tickedCacheItems(index) == plan->cacheFacts.at(index).count;
            },
            [this, index](bool on) {
                const std::optional<CheckUpPlan>& plan = m_engine.plan();
                if (!plan || index >= plan->caches.size())
                    return;
                CheckUpSelection s = m_engine.selection();
                tickCaches(s, *plan, {index}, on);
                setSelection(s);
            }};
}

CheckUpReviewView::GroupTick CheckUpReviewView::cacheGroupTick(CheckUpGroupCard* card, const QList<qsizetype>& indices)
{
    return {card, [this, indices] { return m_engine.plan() ? cacheTicks(*m_engine.plan(), indices) : GroupTickState {}; },
            [this, indices] {
                const std::optional<CheckUpPlan>& plan = m_engine.plan();
                if (!plan)
                    return;
                CheckUpSelection s = m_engine.selection();
                // The direction is settled from the state before the change: a fully ticked group
                // is cleared, a partly ticked or empty one is filled.
                tickCaches(s, *plan, indices, !cacheTicks(*plan, indices).isAll());
                setSelection(s);
            }};
}

// A row's click flips its tick; a group's box ticks or unticks its tickable rows.
void CheckUpReviewView::connectTicks()
{
    for (const RowTick& tick : std::as_const(m_rowTicks)) {
        // Copied out so that the connection holds the functions themselves and not a reference
        // into m_rowTicks. The state is read at the click, so a change made elsewhere in between
        // is taken into account.
        const auto read = tick.read;
        const auto write = tick.write;
        connect(tick.row, &CheckUpRow::toggled, this, [read, write] { write(!read()); });
    }
    for (const GroupTick& tick : std::as_const(m_groupTicks))
        connect(tick.card, &CheckUpGroupCard::toggleAllRequested, this, tick.toggle);
}

// The start button, the sentence under it and "Not now".
void CheckUpReviewView::addFooter(QVBoxLayout* column)
{
    auto* footer = new QVBoxLayout;
    footer->setSpacing(Spacing::s);
    // The title stays empty here because it depends on the selection; refresh sets it, and the
    // caption below too.
    m_start = largeButton(QString());
    connect(m_start, &QAbstractButton::clicked, this, &CheckUpReviewView::start);
    footer->addWidget(m_start);
    m_caption = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    m_caption->setWrapping(true);
    m_caption->setAlignment(Qt::AlignHCenter);
    footer->addWidget(m_caption);
    auto* notNow = new InkLinkButton(QStringLiteral("Not now"), this, 12);
    connect(notNow, &QAbstractButton::clicked, this, &CheckUpReviewView::closeRequested);
    m_notNow = notNow;
    footer->addWidget(notNow, 0, Qt::AlignHCenter);
    column->addLayout(footer);
}

QAbstractButton* CheckUpReviewView::largeButton(const QString& title)
{
    auto* button = new PrimaryButton(title, this, PrimaryButton::ControlSize::large);
    // The font is set before the size hint is read, so the minimum height fits the larger text: a
    // hint of 32 gives a button at least 38 high.
    button->setFont(Fonts::system(TextStyle::headline, QFont::DemiBold));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(button->sizeHint().height() + 6);
    return button;
}

// Acts on a left release inside the select-all row, the same rule as in CheckUpRow. The event is
// passed on to the base class afterwards rather than swallowed.
bool CheckUpReviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_selectAllRow && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_selectAllRow->rect().contains(mouse->position().toPoint()))
            toggleAll();
    }
    return QWidget::eventFilter(watched, event);
}

void CheckUpReviewView::toggleAll()
{
    if (!m_engine.plan())
        return;
    const CheckUpSelection t = tickable(*m_engine.plan());
    const CheckUpSelection& s = m_engine.selection();
    const GroupTickState caches = cacheTicks(*m_engine.plan(), allCaches(*m_engine.plan()));
    // Mixes units on purpose of one comparison: cache items plus apps plus updaters. Ten cache
    // items, two suggested apps and one updater make 13; at 13 ticked a click clears the
    // selection, at 12 it ticks the full set.
    const int total = caches.of + int(t.apps.size() + t.updaters.size());
    const int ticked = caches.ticked + countIn(t.apps, s.apps) + countIn(t.updaters, s.updaters);
    // Either way the whole selection is replaced: ticks made by hand outside
    // what select-all ticks go too.
    setSelection(total > 0 && ticked == total ? CheckUpSelection {} : t);
}

// Redraws everything that depends on the selection from the engine's current state, without
// remembering what was shown before, so it can be run at any time after build. On the empty page
// m_start is null and it returns at once.
void CheckUpReviewView::refresh()
{
    if (!m_start || !m_engine.plan())
        return;
    const CheckUpPlan& plan = *m_engine.plan();
    const CheckUpSelection& s = m_engine.selection();
    const CheckUpSelection t = tickable(plan);
    const GroupTickState caches = cacheTicks(plan, allCaches(plan));
    const int total = caches.of + int(t.apps.size() + t.updaters.size());
    const int ticked = caches.ticked + countIn(t.apps, s.apps) + countIn(t.updaters, s.updaters);
    // The test for a total above zero keeps 0 of 0 from reading as fully ticked.
    const bool all = total > 0 && ticked == total;
    m_selectAll->setState({ticked, total});
    const QString label = all ? QStringLiteral("Deselect all") : QStringLiteral("Select all");
    m_selectAll->setLabel(label);
    m_selectAllLabel->setText(label);
    // The hint is shown while a click would still tick caches that download again, and goes once
    // the label reads "Deselect all".
    m_hint->setVisible(!all && std::any_of(plan.cacheFacts.cbegin(), plan.cacheFacts.cend(), [](const CheckUpPlan::CacheFacts& f) {
        return f.kind == CleanupCost::Kind::downloadsAgain;
    }));
    for (const GroupTick& tick : std::as_const(m_groupTicks))
        tick.card->box()->setState(tick.state());
    for (const RowTick& tick : std::as_const(m_rowTicks))
        tick.row->setTicked(tick.read());
    m_start->setText(CheckUpButtonTitle::make(m_engine.selectedCacheBytes(), int(m_engine.selectedApps().size()),
                                              int(m_engine.selectedUpdaters().size())));
    // With nothing ticked there is nothing to run. start() tests for the same again, since it does
    // not rely on the button's state.
    m_start->setEnabled(!s.isEmpty());
    m_caption->setText(caption(m_engine));
}

void CheckUpReviewView::start()
{
    if (m_engine.selection().isEmpty())
        return;
    QList<SpryloPlan::Item> busy;
    for (const SpryloPlan::Item& item : m_engine.selectedApps())
        if (item.busy)
            busy << item;
    // Asked only when an application is busy: without one there is no question
    // (and, in a program without its user interface, no one to ask).
    if (!busy.isEmpty() && !BusyAppsAlert::quitAnyway(busy)) {
        // Declining unticks the busy apps and runs nothing. With three apps ticked and one busy,
        // the page is left with the other two ticked, and the user has to press start again.
        CheckUpSelection s = m_engine.selection();
        for (const SpryloPlan::Item& item : std::as_const(busy))
            s.apps.remove(item.app.pid);
        setSelection(s);
        return;
    }
    m_engine.run();
}

} // namespace sprylo
