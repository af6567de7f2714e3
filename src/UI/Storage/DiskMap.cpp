/*
 * Draws how a disk's space is divided as a segmented bar, with a legend below and a floating box
 * that explains what the pointer is on. The map holds the breakdown and the hovered and selected
 * kinds; the bar reads them as it paints and sends pointer positions back. Painting and hit
 * testing both build on segmentWidth and must step along the bar alike. Clicks on the bar or a
 * legend row go through request, which applies the selection before signalling it. The box moves
 * to the window to float freely, so the map must hide and delete it itself.
 */
#include "UI/Storage/DiskMap.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"
#include "Platform/FileNames.h"
#include "Storage/Breakdown/DiskBreakdownScanner.h"
#include "UI/Components/Widgets/ColorDot.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PointingHandCursor.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DiskKindColor.h"
#include "UI/Storage/RowButton.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprylo {

namespace {

constexpr double trackRadius = 5;
constexpr double markerWidth = 2;
// How far the needed-free line reaches beyond the track, above and below.
constexpr double markerOverhang = 2;
constexpr double tooltipGap = 8;
// The shadow spreads 10 points and is shifted down by 4, so it reaches exactly 14 below the box. A
// larger spread or shift needs a larger margin, or the widget's edge cuts it off.
constexpr double shadowMargin = 14; // room around the tooltip box for its shadow
constexpr int fadeMs = 150;
constexpr double legendColumnWidth = 250;
constexpr double legendSpacing = 40;

QString diskSize(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

// The floating box over the legend: the window background in a rounded
// rectangle with a hairline border and a soft shadow below it.
class TooltipBox : public QWidget {
public:
    TooltipBox()
    {
        // The box lies over other widgets of the window and must not take the pointer from them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* column = new QVBoxLayout(this);
        // The contents start 24 points in: 14 for the shadow, then 10 of padding inside the
        // painted box.
        column->setContentsMargins(int(shadowMargin + 10), int(shadowMargin + 10), int(shadowMargin + 10), int(shadowMargin + 10));
        column->setSpacing(Spacing::xxs);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        const QRectF box = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
        // A shadow 4 points down, fading out over about 10 points.
        for (int i = 10; i >= 1; --i) {
            // Ten shapes overlap, so the shade builds up towards the box. The widest adds an alpha
            // of 0.022 × 1/11 = 0.002, the narrowest 0.022 × 10/11 = 0.02. The corner radius grows
            // with the spread to keep the curves parallel.
            const double spread = i;
            p.fillPath(Shapes::continuousRoundedRect(box.translated(0, 4).adjusted(-spread, -spread, spread, spread), 9 + spread),
                       QColor::fromRgbF(0, 0, 0, 0.22 / 10.0 * (1.0 - spread / 11.0)));
        }
        const QPainterPath shape = Shapes::continuousRoundedRect(box, 9);
        p.fillPath(shape, Palette::page.resolve(a));
        // The clip hides the outer half of the 2-point stroke, which leaves a 1-point line inside
        // the edge.
        p.setClipPath(shape);
        p.strokePath(shape, QPen(SystemColor::separator(a), 2));
    }
};

} // namespace

// The bar itself: track, segments and the needed-free line; it follows the pointer.
class DiskMap::Bar : public QWidget {
public:
    // The bar keeps no data of its own. It is a child of the map, so the pointer to the map holds
    // as long as the bar does.
    explicit Bar(DiskMap* map)
        : QWidget(map)
        , m_map(map)
    {
        setFixedHeight(int(barHeight + 2 * markerOverhang));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Without tracking, move events would come only while a mouse button is held, and hovering
        // would show nothing.
        setMouseTracking(true);
        setAccessibleName(QString()); // the legend rows speak for the categories
        new PointingHandCursor(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        const DiskBreakdown& b = m_map->m_breakdown;
        const double w = width();
        MeterBar::Drawing d;
        d.track = QRectF(0, markerOverhang, w, barHeight);
        d.radius = trackRadius;
        d.trackColor = withOpacity(SystemColor::primary(a), 0.08);
        double x = 0;
        for (const DiskBreakdown::Category& category : b.categories) {
            const double segment = segmentWidth(category.bytes, b.volume.totalBytes, w);
            const double opacity = emphasis(category.kind, m_map->m_hovered, m_map->m_selected);
            d.pieces << MeterBar::Piece {QRectF(x, d.track.top(), segment, d.track.height()),
                                         withOpacity(diskKindColor(category.kind)(a), opacity)};
            // The 1-point gap between segments; kindAt adds the same step, so a change here must
            // be made there too.
            x += segment + 1;
        }
        d.marker = QRectF(markerOffset(b.volume.totalBytes, w), 0, markerWidth, barHeight + 2 * markerOverhang);
        d.markerColor = withOpacity(SystemColor::primary(a), 0.75);
        MeterBar::paint(p, d);
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip) {
            // Only the needed-free line has a tooltip of its own.
            auto* help = static_cast<QHelpEvent*>(e);
            const double marker = markerOffset(m_map->m_breakdown.volume.totalBytes, width());
            // The line is only 2 points wide, so 2 more on each side count as a hit: a line at 359
            // answers from 357 to 363.
            if (help->pos().x() >= marker - 2 && help->pos().x() <= marker + markerWidth + 2)
                QToolTip::showText(help->globalPos(), markerHelp(), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(e);
    }

    void mouseMoveEvent(QMouseEvent* e) override { m_map->hoverBar(e->position().x()); }
    void leaveEvent(QEvent*) override { m_map->leaveBar(); }
    // The base class ignores a press and lets it go on to the parent, which would then receive the
    // release instead of the bar.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A press that is dragged off the bar before the release does not count as a click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_map->clickBar(e->position().x());
    }

private:
    QString markerHelp() const
    {
        return QStringLiteral("Keep %1 free so the system and your apps can write")
            .arg(diskSize(DiskSpaceRule::neededFreeBytes(m_map->m_breakdown.volume.totalBytes)));
    }

    DiskMap* m_map;
};

// The width leaves out the 1-point gap that follows each segment: a quarter of the disk on a
// 400-point bar gives 100 - 1 = 99. Tiny categories are raised to 2 points so they stay visible,
// which means many of them together can take slightly more than their true share.
double DiskMap::segmentWidth(uint64_t bytes, uint64_t total, double width)
{
    if (total == 0)
        return 0;
    return std::max(double(bytes) / double(total) * width - 1, 2.0);
}

// Walks the segments as the bar paints them and returns the first whose end, gap included, reaches
// x. With shares of 50% and 25% on 400 points the ends are 200 and 300: x = 200 is still the first
// kind, 250 the second, and 350 lies past them all and gives nullopt, which the callers treat as
// free space.
std::optional<DiskMap::Kind> DiskMap::kindAt(double x, double width, const QList<DiskBreakdown::Category>& categories,
                                             uint64_t total)
{
    double sum = 0;
    for (const DiskBreakdown::Category& category : categories) {
        sum += total > 0 ? segmentWidth(category.bytes, total, width) + 1 : 1;
        if (x <= sum)
            return category.kind;
    }
    return std::nullopt;
}

// The left edge of the needed-free line, measured so that the free space it asks for lies to its
// right. One point, half the line's width, is taken off to centre it: if a tenth of the disk were
// needed on a 400-point bar, the line would start at 359 and be centred on 360.
double DiskMap::markerOffset(uint64_t total, double width)
{
    // Without a total there is no share to work out, so the line goes to the far end and the
    // division is avoided.
    if (total == 0)
        return width - 1;
    const double needed = double(DiskSpaceRule::neededFreeBytes(total));
    return (1 - needed / double(total)) * width - 1;
}

double DiskMap::tooltipX(double width, double hoverX)
{
    // Centres the box on the pointer but keeps it within the bar's two ends. On a bar narrower
    // than the box the upper limit becomes 0, so the box starts at the bar's left edge.
    return std::min(std::max(width - tooltipWidth, 0.0), std::max(hoverX - tooltipWidth / 2, 0.0));
}

QString DiskMap::percent(uint64_t bytes, uint64_t total)
{
    if (total == 0)
        return QStringLiteral("0%");
    const double p = double(bytes) / double(total) * 100;
    // This is tested before rounding, so 0.7 reads "under 1%" and not "1%"; so does an exact zero.
    // From 1 up the value is rounded to the nearest whole number, 12.5 to "13%".
    if (p < 1)
        return QStringLiteral("under 1%");
    return QStringLiteral("%1%").arg(std::llround(p));
}

// Largest first, but other goes last however large it is. The sort is stable, so kinds of equal
// size keep the breakdown's order. The bar doesn't use this: it draws the categories in the order
// they come.
QList<DiskBreakdown::Category> DiskMap::legendOrder(const QList<DiskBreakdown::Category>& categories)
{
    QList<DiskBreakdown::Category> sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DiskBreakdown::Category& a, const DiskBreakdown::Category& b) {
        const bool aOther = a.kind == Kind::other;
        const bool bOther = b.kind == Kind::other;
        if (aOther != bOther)
            return bOther;
        return a.bytes > b.bytes;
    });
    return sorted;
}

double DiskMap::emphasis(Kind kind, std::optional<Kind> hovered, std::optional<Kind> selected)
{
    // Hovering takes precedence over the selection. Over free space nothing is hovered, so the
    // selected kind, if there is one, stays the bright one.
    const std::optional<Kind> focus = hovered ? hovered : selected;
    if (!focus || *focus == kind)
        return 1;
    return 0.35;
}

DiskMap::DiskMap(const DiskBreakdown& breakdown, QWidget* parent)
    : QWidget(parent)
    , m_breakdown(breakdown)
    , m_bar(new Bar(this))
    , m_tooltip(new TooltipBox)
    , m_tooltipFade(new QGraphicsOpacityEffect(m_tooltip))
    , m_tooltipAnimation(new QPropertyAnimation(m_tooltipFade, "opacity", this))
    , m_legend(new QWidget)
    , m_grid(new QGridLayout)
    , m_showAll(new InkLinkButton(QString(), nullptr, 11.5))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    // The bar widget ends 2 points below the track, so 10 points of spacing show as a gap of 12.
    column->setSpacing(int(12 - markerOverhang));
    column->addWidget(m_bar);
    auto* legend = new QVBoxLayout(m_legend);
    legend->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    legend->setSpacing(Spacing::xs);
    m_grid->setHorizontalSpacing(int(legendSpacing));
    m_grid->setVerticalSpacing(Spacing::xs);
    // Two columns of at most 250 points each, from the leading edge.
    auto* grid = new QWidget;
    grid->setLayout(m_grid);
    grid->setMaximumWidth(int(2 * legendColumnWidth + legendSpacing));
    m_grid->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    legend->addWidget(grid);
    legend->addWidget(m_showAll, 0, Qt::AlignLeft);
    connect(m_showAll, &QAbstractButton::clicked, this, &DiskMap::toggleShowAll);
    column->addWidget(m_legend);

    // The box floats over whatever follows the map, so it belongs to the window.
    m_tooltip->setParent(this);
    m_tooltip->setGraphicsEffect(m_tooltipFade);
    m_tooltip->hide();
    m_tooltipAnimation->setDuration(fadeMs);
    // The fade is an effect only while it runs.
    m_tooltipFade->setEnabled(false);
    // Both fades end here, and the hover flag tells them apart: after a fade-out the box is
    // hidden, after a fade-in it stays. A fade stopped halfway does not emit finished, so a
    // reversal does not trigger this early.
    connect(m_tooltipAnimation, &QPropertyAnimation::finished, this, [this] {
        m_tooltipFade->setEnabled(false);
        if (!m_isHoveringBar)
            m_tooltip->hide();
    });
    // Once moved to the window, the box is no longer deleted with the map. The QPointer covers the
    // case where the box went first, as a child of the map or of the window.
    connect(this, &QObject::destroyed, m_tooltip, [tip = QPointer<QWidget>(m_tooltip)] { delete tip.data(); });
    rebuildLegend();
}

void DiskMap::setBreakdown(const DiskBreakdown& breakdown)
{
    if (breakdown == m_breakdown)
        return;
    m_breakdown = breakdown;
    rebuildLegend();
    if (m_isHoveringBar)
        hoverBar(m_hoverX);
    m_bar->update();
}

// Changes only what is drawn and emits nothing, so the owner can set the selection without hearing
// it back.
void DiskMap::setSelected(std::optional<Kind> selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    rebuildLegend();
    m_bar->update();
}

// For the user's own choices. The map is updated first, so a listener finds it in its new state
// and may call setSelected with the same kind, which then returns at once.
void DiskMap::request(std::optional<Kind> kind)
{
    setSelected(kind);
    Q_EMIT selectionRequested(kind);
}

void DiskMap::hoverBar(double x)
{
    const std::optional<Kind> kind = kindAt(x, m_bar->width(), m_breakdown.categories, m_breakdown.volume.totalBytes);
    // The flag matters when the pointer enters over free space: the kind is nullopt and so is
    // m_hovered, yet the box still has to be filled.
    const bool changed = kind != m_hovered || !m_isHoveringBar;
    m_hovered = kind;
    m_hoverX = x;
    const bool appearing = !m_isHoveringBar;
    m_isHoveringBar = true;
    if (changed)
        rebuildTooltip();
    // Placing comes after rebuilding, because the box's height follows from its contents.
    placeTooltip();
    if (appearing) {
        m_tooltip->show();
        m_tooltip->raise();
        // The state has to be read before stop(), after which it no longer says running. If the
        // box was fading out at 0.6, the new fade starts from 0.6, without a jump back to 0.
        const bool wasFading = m_tooltipAnimation->state() == QAbstractAnimation::Running;
        m_tooltipAnimation->stop();
        if (Appearance::of(this).reduceMotion()) {
            m_tooltipFade->setEnabled(false);
        } else {
            m_tooltipAnimation->setStartValue(wasFading ? m_tooltipFade->opacity() : 0.0);
            m_tooltipAnimation->setEndValue(1.0);
            m_tooltipFade->setOpacity(wasFading ? m_tooltipFade->opacity() : 0.0);
            m_tooltipFade->setEnabled(true);
            m_tooltipAnimation->start();
        }
    }
    m_bar->update();
}

void DiskMap::leaveBar()
{
    if (!m_isHoveringBar)
        return;
    // Clearing both at once returns the bar to the selection's emphasis while the box may still be
    // fading.
    m_hovered.reset();
    m_isHoveringBar = false;
    const bool wasFading = m_tooltipAnimation->state() == QAbstractAnimation::Running;
    m_tooltipAnimation->stop();
    if (Appearance::of(this).reduceMotion()) {
        m_tooltip->hide();
    } else {
        // A fade-in cut short continues downwards from where it was; a box fully shown starts from
        // 1. The finished handler hides it at the end.
        const double from = wasFading ? m_tooltipFade->opacity() : 1.0;
        m_tooltipFade->setOpacity(from);
        m_tooltipFade->setEnabled(true);
        m_tooltipAnimation->setStartValue(from);
        m_tooltipAnimation->setEndValue(0.0);
        m_tooltipAnimation->start();
    }
    m_bar->update();
}

void DiskMap::clickBar(double x)
{
    const std::optional<Kind> kind = kindAt(x, m_bar->width(), m_breakdown.categories, m_breakdown.volume.totalBytes);
    // Clicking free space or the kind already selected clears the selection; any other kind
    // becomes the selected one.
    request(!kind || kind == m_selected ? std::nullopt : kind);
}

void DiskMap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_isHoveringBar)
        placeTooltip();
}

void DiskMap::hideEvent(QHideEvent* event)
{
    // The box lives in the window: it must not stay behind when the map goes.
    QWidget::hideEvent(event);
    // With the flag cleared, the next pointer move counts as a new appearance and shows the box
    // again.
    m_isHoveringBar = false;
    m_hovered.reset();
    m_tooltip->hide();
}

QWidget* DiskMap::bar() const
{
    return m_bar;
}

// Tells whether the pointer is on the bar, so it turns false as soon as a fade-out starts, while
// the box can still be seen.
bool DiskMap::isShowingTooltip() const
{
    return m_isHoveringBar;
}

void DiskMap::placeTooltip()
{
    // The window is looked up on each placement, so the box follows a map that was moved into
    // another one. setParent hides a widget, which is why hoverBar shows the box only after
    // placing it.
    QWidget* host = window();
    if (m_tooltip->parentWidget() != host)
        m_tooltip->setParent(host);
    // The width is fixed before adjustSize so that the height is worked out for text wrapped at
    // that width.
    m_tooltip->setFixedWidth(int(tooltipWidth + 2 * shadowMargin));
    m_tooltip->adjustSize();
    const QPoint barOrigin = m_bar->mapTo(host, QPoint(0, int(markerOverhang)));
    const double x = tooltipX(m_bar->width(), m_hoverX);
    // The margin is subtracted to place the painted box, not the widget: for x = 100 the widget
    // starts at 86 and the box at 100. Vertically the box begins 8 points below the track.
    m_tooltip->move(barOrigin + QPoint(int(std::lround(x - shadowMargin)), int(barHeight + tooltipGap - shadowMargin)));
}

void DiskMap::rebuildTooltip()
{
    auto* column = static_cast<QVBoxLayout*>(m_tooltip->layout());
    // Taking an item out of a layout leaves its widget alive as a child of the box, so both are
    // deleted here. The headline is a nested layout and has to be emptied first; only one level of
    // nesting is handled.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    const auto wrapping = [](const QString& text, double pt, ColorRole color) {
        auto* label = new TextLabel(text, Fonts::system(pt), std::move(color));
        label->setWrapping(true);
        return label;
    };
    const auto headline = [column](QWidget* leading, const QString& title, const QString& value) {
        auto* line = new QHBoxLayout;
        line->setSpacing(Spacing::xs);
        if (leading)
            line->addWidget(leading, 0, Qt::AlignVCenter);
        line->addWidget(new TextLabel(title, Fonts::system(TextStyle::body, QFont::DemiBold), ColorRoles::primary()), 0,
                        Qt::AlignVCenter);
        line->addStretch(1);
        line->addSpacing(Spacing::xs);
        line->addWidget(new TextLabel(value, Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                                      ColorRoles::primary()),
                        0, Qt::AlignVCenter);
        column->addLayout(line);
    };

    // Free space is described when nothing is hovered, and also when the breakdown has no entry
    // for the hovered kind.
    const std::optional<DiskBreakdown::Category> category = m_hovered ? m_breakdown.category(*m_hovered) : std::nullopt;
    if (category) {
        headline(new ColorDot(diskKindColor(category->kind), 8), DiskBreakdown::title(category->kind), diskSize(category->bytes));
        column->addWidget(new TextLabel(percent(category->bytes, m_breakdown.volume.totalBytes) + QStringLiteral(" of the disk"),
                                        Fonts::system(TextStyle::footnote), ColorRoles::secondary()));
        column->addWidget(wrapping(DiskBreakdown::explanation(category->kind), TextStyle::callout, ColorRoles::primary()));
        if (!category->biggest.isEmpty()) {
            const DiskBreakdown::Item& first = category->biggest.first();
            auto* biggest = new TextLabel(
                QStringLiteral("Biggest: %1, %2")
                    .arg(FileNames::visible(DiskBreakdownScanner::displayName(first.url.toLocalFile())), diskSize(first.bytes)),
                Fonts::system(TextStyle::footnote), ColorRoles::secondary());
            biggest->setElided(true);
            column->addWidget(biggest);
        }
        column->addWidget(
            new TextLabel(QStringLiteral("Click to look inside"), Fonts::system(TextStyle::footnote), ColorRoles::secondary()));
    } else {
        headline(nullptr, QStringLiteral("Free"), diskSize(m_breakdown.volume.availableBytes));
        column->addWidget(wrapping(QStringLiteral("Keep about %1 free: below it, updates and saves can fail. The line on the bar marks "
                                                  "where free space should begin.")
                                       .arg(diskSize(DiskSpaceRule::neededFreeBytes(m_breakdown.volume.totalBytes))),
                                   11.5, ColorRoles::primary()));
    }
}

void DiskMap::rebuildLegend()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    const QList<DiskBreakdown::Category> ordered = legendOrder(m_breakdown.categories);
    // The list is shortened only when that hides at least one row. If collapsedRows were 6, six
    // categories would all show without a button, while seven would show six rows and "Show all
    // 7".
    const qsizetype shown = m_showsAll || ordered.size() < collapsedRows + 1 ? ordered.size() : collapsedRows;
    for (qsizetype i = 0; i < shown; ++i) {
        const DiskBreakdown::Category& category = ordered[i];
        const bool selected = m_selected == category.kind;
        auto* row = new RowButton(0);
        row->setMaximumWidth(int(legendColumnWidth));
        row->setMinimumWidth(10);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        line->setSpacing(Spacing::s);
        line->addWidget(new ColorDot(diskKindColor(category.kind), 8), 0, Qt::AlignVCenter);
        const QFont font = Fonts::system(TextStyle::callout, selected ? QFont::DemiBold : QFont::Normal);
        auto* title = new TextLabel(DiskBreakdown::title(category.kind), font,
                                    selected ? ColorRoles::primary() : ColorRoles::secondary());
        title->setElided(true);
        line->addWidget(title, 1, Qt::AlignVCenter);
        line->addSpacing(Spacing::s);
        line->addWidget(new TextLabel(diskSize(category.bytes), Fonts::withTabularDigits(font), ColorRoles::primary()), 0,
                        Qt::AlignVCenter);
        row->setAccessibleName(DiskBreakdown::title(category.kind) + QStringLiteral(", ") + diskSize(category.bytes));
        row->setAccessibleDescription(QStringLiteral("Shows what’s inside"));
        // Copied because the handler runs long after the sorted list is gone. As on the bar,
        // choosing the selected kind again clears it.
        const Kind kind = category.kind;
        connect(row, &QAbstractButton::clicked, this,
                [this, kind] { request(m_selected == kind ? std::nullopt : std::optional(kind)); });
        // Fills the grid from left to right, then down: the fourth row, i = 3, goes to grid row 1,
        // column 1.
        m_grid->addWidget(row, int(i / 2), int(i % 2));
        m_rows << row;
    }
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    m_showAll->setVisible(ordered.size() >= collapsedRows + 1);
    m_showAll->setText(m_showsAll ? QStringLiteral("Show fewer") : QStringLiteral("Show all %1").arg(ordered.size()));
    m_showAll->updateGeometry();
}

void DiskMap::toggleShowAll()
{
    // The legend re-lays out at once; the rows are few enough that it reads as one step.
    m_showsAll = !m_showsAll;
    rebuildLegend();
}

} // namespace sprylo
