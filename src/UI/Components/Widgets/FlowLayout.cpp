/*
 * Lays children out in rows from the left, starting a new row when the next child does not fit.
 * arrange alone decides the breaks; sizeThatFits measures its rows and place turns them into
 * rectangles, so the reported height matches the geometry for the same sizes and width. The
 * QLayout overrides feed these static functions with the visible items' size hints and deal with
 * the margins.
 */
#include "UI/Components/Widgets/FlowLayout.h"
#include "UI/DesignSystem/Spacing.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace sprylo {

FlowLayout::FlowLayout(QWidget* parent, double spacing)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
}

FlowLayout::~FlowLayout()
{
    // A layout owns its items, so they are deleted here; takeAt returns null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setFlowSpacing(double spacing)
{
    m_spacing = spacing;
    invalidate();
}

QList<FlowLayout::Row> FlowLayout::arrange(const QList<QSizeF>& sizes, double width, double spacing)
{
    QList<Row> rows {Row {}};
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        // The first item of a row is taken even when it is wider than the row, so no row is left
        // empty before it. With width 100, spacing 8 and items 40, 50 and 30, the first two make
        // 98, and the third would make 136, so it starts a second row.
        if (!rows.last().indices.isEmpty() && rows.last().width + spacing + size.width() > width)
            rows.append(Row {});
        Row& row = rows.last();
        row.width = row.indices.isEmpty() ? size.width() : row.width + spacing + size.width();
        row.height = std::max(row.height, size.height());
        row.indices.append(i);
    }
    return rows;
}

QSizeF FlowLayout::sizeThatFits(const QList<QSizeF>& sizes, std::optional<double> width, double spacing)
{
    // Without a width nothing wraps, and the result is as wide as the single row; with one, the
    // offered width itself is returned.
    const QList<Row> rows = arrange(sizes, width.value_or(std::numeric_limits<double>::infinity()), spacing);
    double widest = 0;
    double height = 0;
    for (const Row& row : rows) {
        widest = std::max(widest, row.width);
        height += row.height;
    }
    height += spacing * std::max<qsizetype>(rows.size() - 1, 0);
    return QSizeF(width.value_or(widest), height);
}

QList<QRectF> FlowLayout::place(const QList<QSizeF>& sizes, const QRectF& bounds, double spacing)
{
    QList<QRectF> rects(sizes.size());
    double y = bounds.top();
    for (const Row& row : arrange(sizes, bounds.width(), spacing)) {
        double x = bounds.left();
        for (int i : row.indices) {
            const QSizeF s = sizes[i];
            // Centres the item in its row: one 12 high in a row of 20 starts 4 lower.
            rects[i] = QRectF(QPointF(x, y + (row.height - s.height()) * 0.5), s);
            x += s.width() + spacing;
        }
        y += row.height + spacing;
    }
    return rects;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::spacing() const
{
    // Rounded only for callers of the integer interface, so 6.5 reads as 7; the arrangement uses
    // the exact value.
    return static_cast<int>(std::lround(m_spacing));
}

void FlowLayout::setSpacing(int spacing)
{
    setFlowSpacing(spacing);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

QList<QLayoutItem*> FlowLayout::visibleItems() const
{
    QList<QLayoutItem*> items;
    for (QLayoutItem* item : m_items) {
        // An item whose widget is hidden counts as empty, and takes up neither room nor spacing.
        if (!item->isEmpty())
            items.append(item);
    }
    return items;
}

QList<QSizeF> FlowLayout::idealSizes(const QList<QLayoutItem*>& items)
{
    QList<QSizeF> sizes;
    for (QLayoutItem* item : items)
        sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // The margins come off the width before wrapping and are added back to the height after it.
    const QSizeF size = sizeThatFits(idealSizes(visibleItems()), double(width - m.left() - m.right()), m_spacing);
    return static_cast<int>(std::ceil(size.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSizeF size = sizeThatFits(idealSizes(visibleItems()), std::nullopt, m_spacing);
    return QSize(static_cast<int>(std::ceil(size.width())) + m.left() + m.right(),
                 static_cast<int>(std::ceil(size.height())) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // Narrow enough to wrap down to the widest child.
    QSize size;
    // The height here covers only the tallest child; the height of the wrapped rows comes from
    // heightForWidth.
    for (QLayoutItem* item : visibleItems())
        size = size.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QLayoutItem*> items = visibleItems();
    const QRect inner = rect.marginsRemoved(contentsMargins());
    // Sizes and rectangles share the order of `items`, so one index serves both; hidden items keep
    // their old geometry.
    const QList<QRectF> rects = place(idealSizes(items), QRectF(inner), m_spacing);
    for (int i = 0; i < items.size(); ++i)
        items[i]->setGeometry(rects[i].toRect());
}

} // namespace sprylo
