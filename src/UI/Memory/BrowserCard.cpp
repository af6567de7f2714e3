/*
 * Shows one browser's memory as a header, a bar split by role, a wrapping legend and a list of
 * hints. The constructor builds the fixed widgets and hands over to setState, which is also the
 * way in for later reports. setState stores the report first, because rebuildLegend and
 * rebuildInsights read it from m_report. Legend entries are recreated only when the roles differ,
 * hint rows on each call. Counting tabs is left to the owner: the button emits countTabsRequested,
 * and the outcome comes back as arguments of setState.
 */
#include "UI/Memory/BrowserCard.h"

#include "Core/ByteFormat.h"
#include "Platform/PhysicalMemory.h"
#include "Platform/RunningApps.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Components/Widgets/CapsuleLabel.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

// Used both for the role bar's style and in roleBarWidths, which deducts the gaps before sharing
// out the width. The two have to agree or the pieces won't fit the bar.
constexpr double roleGap = 2;
// Floor for a role's width in the bar, so a role with very little memory can still be seen.
constexpr double minimumSegment = 2;
// The small color square in front of a legend entry. It keeps the color as a role and resolves it
// while painting, so a repaint picks up the current appearance.
class Swatch : public QWidget {
public:
    Swatch(ColorRole color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setFixedSize(9, 9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::continuousRoundedRect(rect(), 2), m_color(Appearance::of(this)));
    }

private:
    ColorRole m_color;
};

// Adaptive columns at least 170 points wide, 10 apart; rows 6 apart.
class LegendGrid : public QWidget {
public:
    explicit LegendGrid(QWidget* parent)
        : QWidget(parent)
    {
        // The grid's height depends on how many columns fit, so the size policy says so as well as
        // hasHeightForWidth.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Takes over a new set of entries by making them children of the grid. The entries it held
    // before are not deleted here; rebuildLegend does that.
    void setEntries(const QList<QWidget*>& entries)
    {
        m_entries = entries;
        // Changing a widget's parent hides it, hence the explicit show.
        for (QWidget* e : entries)
            e->setParent(this), e->show();
        // Placed at once because a resize event comes only if the grid's size changes, and new
        // entries may well need the same size. updateGeometry then tells the parent layout that
        // the wanted height may be different.
        layoutEntries();
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int columns = columnCount(width);
        // Division rounded up: 5 entries in 2 columns make 3 rows, which is three row heights plus
        // two gaps of 6. With no entries the result is 0 rows, and the height is returned as 0 so
        // that the gap term can't go negative.
        const int rows = static_cast<int>((m_entries.size() + columns - 1) / columns);
        return rows == 0 ? 0 : rows * rowHeight() + (rows - 1) * 6;
    }
    QSize sizeHint() const override { return QSize(170, heightForWidth(170)); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { layoutEntries(); }

private:
    // Adding one gap to the width lets n columns need only n - 1 gaps. A width of 350 gives 360 /
    // 180 = 2 columns, 349 gives 1. The floor of 1 keeps narrow widths from causing a division by
    // zero in the callers.
    static int columnCount(int width) { return std::max(1, (width + 10) / (170 + 10)); }
    // The tallest entry sets the height for all rows, so the grid stays even.
    int rowHeight() const
    {
        int h = 0;
        for (QWidget* e : m_entries)
            h = std::max(h, e->sizeHint().height());
        return h;
    }
    void layoutEntries()
    {
        const int columns = columnCount(width());
        // The columns share what is left after the gaps: at width 360, two columns are 175 wide
        // and the second starts at 185. Entries fill row by row, so index 3 lands in the second
        // column of the second row.
        const double columnWidth = (width() - 10.0 * (columns - 1)) / columns;
        const int h = rowHeight();
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const int column = static_cast<int>(i % columns);
            const int row = static_cast<int>(i / columns);
            m_entries[i]->setGeometry(static_cast<int>(column * (columnWidth + 10)), row * (h + 6), static_cast<int>(columnWidth),
                                      h);
        }
    }
    QList<QWidget*> m_entries;
};

QFont smallFont(QFont::Weight weight = QFont::Normal)
{
    return Fonts::system(TextStyle::callout, weight);
}

} // namespace

// The report is stored up front, so setState finds equal roles on its first call and builds the
// legend only because no entries exist yet. An empty physicalMemory function falls back to the
// system's figure; passing one lets the caller fix the amount the hints are based on.
BrowserCard::BrowserCard(const BrowserReport& report, std::optional<int> tabCount, bool isCountingTabs, bool tabCountFailed,
                         IconLookup iconOf, std::function<uint64_t()> physicalMemory, QWidget* parent)
    : Card(nullptr, 16, 14, parent)
    , m_report(report)
    , m_iconOf(std::move(iconOf))
    , m_physicalMemory(physicalMemory ? std::move(physicalMemory) : std::function<uint64_t()>(PhysicalMemory::bytes))
{
    // Created without a parent; setContent hands it to the card once it is filled.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xl);

    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::l);
    m_icon = new AppIconView(std::nullopt, 32, content);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Spacing::xxxs);
    m_name = new TextLabel(QString(), Fonts::system(TextStyle::headline, QFont::DemiBold), ColorRoles::primary(), content);
    titles->addWidget(m_name);
    m_summary = new TextLabel(QString(), smallFont(), ColorRoles::secondary(), content);
    titles->addWidget(m_summary);
    header->addLayout(titles);
    header->addStretch(1);
    header->addSpacing(Spacing::s);
    m_tabPill = new CapsuleLabel(
        QString(), Fonts::withTabularDigits(smallFont(QFont::Medium)), ColorRoles::secondary(),
        [](Appearance a) { return SystemColor::tertiaryFill(a); }, 8, 3, content);
    header->addWidget(m_tabPill, 0, Qt::AlignVCenter);
    m_countButton = new StandardButton(QStringLiteral("Count Tabs"), StandardButton::ControlSize::small, content);
    connect(m_countButton, &QAbstractButton::clicked, this, &BrowserCard::countTabsRequested);
    header->addWidget(m_countButton, 0, Qt::AlignVCenter);
    m_total = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::title3, QFont::DemiBold)),
                            ColorRoles::primary(), content);
    header->addWidget(m_total, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Gets neither segments nor a total here. setState gives it the colors and a rule for the
    // widths.
    m_roleBar = new MeterBar(QList<MeterSegment>(), 0, MeterBar::Style {.barHeight = 10, .gap = roleGap}, content);
    column->addWidget(m_roleBar);

    m_legend = new LegendGrid(content);
    column->addWidget(m_legend);

    m_divider = new Divider(1.0, content);
    column->addWidget(m_divider);
    m_insights = new QWidget(content);
    auto* insights = new QVBoxLayout(m_insights);
    insights->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    insights->setSpacing(Spacing::m);
    column->addWidget(m_insights);

    setContent(content);
    // Runs after all widgets exist, since it writes to nearly every one of them.
    setState(report, tabCount, isCountingTabs, tabCountFailed);
}

// Brings the whole card in line with the given state, so callers pass the complete state each time
// and not just what changed.
void BrowserCard::setState(const BrowserReport& report, std::optional<int> tabCount, bool isCountingTabs, bool tabCountFailed)
{
    // Must be compared before m_report is overwritten below. The empty check covers the first
    // call, when m_report already equals the report.
    const bool rolesChanged = report.roles != m_report.roles || m_legendEntries.isEmpty();
    m_report = report;
    m_tabCount = tabCount;
    m_counting = isCountingTabs;
    m_failed = tabCountFailed;

    // The lookup may be an empty function, as systemIcons returns without a RunningApps; calling
    // that would throw. The icon view is hidden when it ends up with no icon.
    const std::optional<QString> iconName = m_iconOf ? m_iconOf(report.pid) : std::nullopt;
    m_icon->setIcon(iconName);
    m_icon->setVisible(m_icon->hasIcon());
    m_name->setText(report.browser.name);
    m_summary->setText(summary(report));
    m_total->setText(ByteFormat::bytes(report.totalBytes));

    if (tabCount) {
        m_tabPill->setText(QString::number(*tabCount) + (*tabCount == 1 ? QStringLiteral(" tab") : QStringLiteral(" tabs")));
    }
    // The pill and the button exclude each other: a known count shows the pill, even for 0 tabs,
    // and hides the button. Without a count the button appears only for browsers that can be
    // asked, and is disabled while a count is running.
    m_tabPill->setVisible(tabCount.has_value());
    m_countButton->setVisible(!tabCount && report.browser.canCountTabs);
    m_countButton->setEnabled(!isCountingTabs);
    m_countButton->setText(isCountingTabs ? QStringLiteral("Counting…") : QStringLiteral("Count Tabs"));
    m_countButton->setToolTip(tabCountFailed
                                  ? report.browser.name + QStringLiteral(" didn\u2019t answer.")
                                  : QStringLiteral("Asks ") + report.browser.name + QStringLiteral(" how many tabs are open."));

    // The segments carry only colors, with zero values and a zero total, because the widths come
    // from the rule set below.
    QList<MeterSegment> roles;
    for (const auto& usage : report.roles)
        roles << MeterSegment {QString(), 0, roleColor(usage.role)};
    m_roleBar->setSegments(roles, 0);
    // Captures the report by value, since the rule stays with the bar after this call and the
    // reference would no longer be valid.
    m_roleBar->setWidthRule([report](double width) { return roleBarWidths(report, width); });
    if (rolesChanged)
        rebuildLegend();
    else {
        // Reached only when the roles are equal and entries exist, so both lists have the same
        // length and order.
        for (qsizetype i = 0; i < m_legendEntries.size(); ++i)
            m_legendEntries[i]->setAccessibleName(legendAccessibleText(report.roles[i]));
    }
    rebuildInsights();
}

// Deletes the old entries and builds one per role, in the order of the bar's pieces. The grid
// keeps its own list of the entries, so setEntries has to follow the deletion before the grid is
// laid out again.
void BrowserCard::rebuildLegend()
{
    qDeleteAll(m_legendEntries);
    m_legendEntries.clear();
    for (const BrowserReport::RoleUsage& usage : std::as_const(m_report.roles)) {
        auto* entry = new QWidget;
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        row->setSpacing(Spacing::xs);
        row->addWidget(new Swatch(roleColor(usage.role), entry), 0, Qt::AlignVCenter);
        row->addWidget(new TextLabel(roleName(usage.role), smallFont(), ColorRoles::secondary(), entry));
        row->addWidget(
            new TextLabel(ByteFormat::bytes(usage.bytes), Fonts::withTabularDigits(smallFont()), ColorRoles::primary(), entry));
        row->addStretch(1);
        entry->setAccessibleName(legendAccessibleText(usage));
        m_legendEntries << entry;
    }
    static_cast<LegendGrid*>(m_legend)->setEntries(m_legendEntries);
}

void BrowserCard::rebuildInsights()
{
    // Asks for the physical memory anew on each rebuild, through the function chosen in the
    // constructor.
    const QList<BrowserInsight> hints = m_report.insights(m_physicalMemory());
    auto* column = static_cast<QVBoxLayout*>(m_insights->layout());
    // takeAt gives up ownership of the item, and deleting an item doesn't delete its widget, so
    // both are deleted here. The loop ends when the emptied layout returns null.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old labels were children of the rows just deleted, so these pointers must go too.
    m_insightTexts.clear();
    for (const BrowserInsight& hint : hints) {
        auto* row = new QWidget(m_insights);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        layout->setSpacing(Spacing::m);
        auto* symbol = new SymbolView(hint.symbol, 12, ColorRoles::of(hint.isSuggestion ? Palette::warning : Palette::normal), row);
        symbol->setFixedWidth(16);
        layout->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = new TextLabel(hint.text, Fonts::system(TextStyle::body), ColorRoles::primary(), row);
        text->setWrapping(true);
        layout->addWidget(text, 1);
        column->addWidget(row);
        m_insightTexts << text;
    }
    // Without hints the divider goes as well, so no line is left under the legend with nothing
    // below it.
    m_divider->setVisible(!hints.isEmpty());
    m_insights->setVisible(!hints.isEmpty());
}

QString BrowserCard::roleName(BrowserRole role)
{
    // No default case, so compilers that check enum switches can point out a role added later. The
    // return after the switch covers values outside the enum.
    switch (role) {
    case BrowserRole::pages: return QStringLiteral("Web pages");
    case BrowserRole::extensions: return QStringLiteral("Extensions");
    case BrowserRole::graphics: return QStringLiteral("Graphics");
    case BrowserRole::browser: return QStringLiteral("Browser");
    case BrowserRole::services: return QStringLiteral("Services");
    }
    return {};
}

// Used for the bar and for the legend's swatches, which is what ties an entry to its piece. The
// browser and its services share the secondary color and differ only in opacity, 0.7 against 0.35.
ColorRole BrowserCard::roleColor(BrowserRole role)
{
    switch (role) {
    case BrowserRole::pages: return ColorRoles::of(Palette::memory);
    case BrowserRole::extensions: return ColorRoles::of(Palette::reclaim);
    case BrowserRole::graphics: return [](Appearance a) { return SystemColor::teal(a); };
    case BrowserRole::browser: return [](Appearance a) { return withOpacity(SystemColor::secondary(a), 0.7); };
    case BrowserRole::services: return [](Appearance a) { return withOpacity(SystemColor::secondary(a), 0.35); };
    }
    return ColorRoles::secondary();
}

// Joins the parts that apply, such as "12 page processes · 2 profiles open". A report with no
// pages role and at most one open profile gives an empty string.
QString BrowserCard::summary(const BrowserReport& report)
{
    QStringList parts;
    for (const auto& usage : report.roles) {
        if (usage.role == BrowserRole::pages) {
            parts << QString::number(usage.processCount) + QStringLiteral(" page ")
                    + (usage.processCount == 1 ? QStringLiteral("process") : QStringLiteral("processes"));
            break;
        }
    }
    if (report.settings && report.settings->openProfiles.size() > 1)
        parts << QString::number(report.settings->openProfiles.size()) + QStringLiteral(" profiles open");
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Spoken text for a legend entry. It adds the process count, which the visible row leaves out.
QString BrowserCard::legendAccessibleText(const BrowserReport::RoleUsage& usage)
{
    return roleName(usage.role) + QStringLiteral(", ") + ByteFormat::bytes(usage.bytes) + QStringLiteral(" in ")
        + QString::number(usage.processCount)
        + (usage.processCount == 1 ? QStringLiteral(" process") : QStringLiteral(" processes"));
}

QList<double> BrowserCard::roleBarWidths(const BrowserReport& report, double width)
{
    QList<double> widths;
    const qsizetype n = report.roles.size();
    // Gaps come off first: a width of 100 with 3 roles leaves 96. Roles holding 70, 29 and 1 of
    // 100 bytes then get 67.2, 27.84 and 2, the last raised from 0.96 by the minimum. With no
    // roles, max keeps the gap count from becoming -1.
    const double room = width - roleGap * double(std::max<qsizetype>(0, n - 1));
    for (const auto& usage : report.roles) {
        // A zero total gives zero widths without the minimum, and avoids dividing by zero.
        if (report.totalBytes == 0)
            widths << 0;
        else
            widths << std::max(minimumSegment, double(usage.bytes) / double(report.totalBytes) * room);
    }
    return widths;
}

BrowserCard::IconLookup BrowserCard::systemIcons(RunningApps* runningApps)
{
    if (!runningApps)
        return {};
    // Holds the bare pointer, so runningApps has to outlive each card that uses this lookup. A pid
    // with no running application gives no icon.
    return [runningApps](int32_t pid) -> std::optional<QString> {
        const std::optional<RunningApp> app = runningApps->application(pid);
        return app ? app->icon : std::nullopt;
    };
}

} // namespace sprylo
