/*
 * Draws a group's row and turns a click on it into a request to toggle. paint() takes the group
 * and its detail line from the list model and the tick state from the view's selection model, then
 * places everything by layout(). rowHeight() and layout() measure the same fonts and paddings, so
 * a change to one has to be made in the other or the text no longer fits the row. The delegate
 * changes no tick itself: clicked() emits toggleRequested() and leaves the rest to the receiver.
 */
#include "UI/Apps/OrphanRowDelegate.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "UI/Apps/OrphanListModel.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

constexpr double hPadding = Spacing::s;
constexpr double vPadding = 7;
constexpr double tickSize = 15;

QFont identifierFont()
{
    return Fonts::monospaced(TextStyle::callout, QFont::Medium);
}
QFont nameFont()
{
    return Fonts::system(TextStyle::callout, QFont::Medium);
}
QFont detailFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont sizeFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::Medium));
}

// Gives null for an index of another model and for an item's row, so paint() can test both cases
// at once and draw nothing.
const OrphanListModel* modelOf(const QModelIndex& index)
{
    const auto* model = dynamic_cast<const OrphanListModel*>(index.model());
    return model && OrphanListModel::isGroup(index) ? model : nullptr;
}

} // namespace

OrphanRowDelegate::OrphanRowDelegate(QObject* parent)
    : RowDelegate(parent)
{
}

QString OrphanRowDelegate::tickSymbol(Qt::CheckState state)
{
    // There is no default branch, so a compiler can warn when a state is not handled; an unticked
    // box falls through to the plain square.
    switch (state) {
    case Qt::Checked: return QStringLiteral("checkmark.square.fill");
    case Qt::PartiallyChecked: return QStringLiteral("minus.square.fill");
    case Qt::Unchecked: break;
    }
    return QStringLiteral("square");
}

int OrphanRowDelegate::rowHeight()
{
    // The title is measured in the identifier's font even for groups shown by name, which gives
    // all rows one height. The tallest of text, box and size decides: 31.2 with a padding of 7
    // above and below makes 45.2, rounded up to 46.
    const double text = QFontMetricsF(identifierFont()).height() + Spacing::xxxs + QFontMetricsF(detailFont()).height();
    return static_cast<int>(
        std::ceil(std::max({text, Symbol::boxSide(tickSize), QFontMetricsF(sizeFont()).height()}) + 2 * vPadding));
}

OrphanRowDelegate::Layout OrphanRowDelegate::layout(const QRect& itemRect, const QString& sizeText)
{
    Layout l;
    l.row = QRectF(itemRect);
    const QRectF inner = l.row.adjusted(hPadding, vPadding, -hPadding, -vPadding);
    // Box, text block and size are each centred on this line, so they stay aligned whatever their
    // own heights are.
    const double midY = inner.center().y();
    const double tick = Symbol::boxSide(tickSize);
    l.tick = QRectF(inner.left(), midY - tick / 2, tick, tick);
    const QFontMetricsF sm(sizeFont());
    // Rounded up with one pixel to spare so the size is not clipped: a measured 52.3 gives a width
    // of 54.
    const double sizeWidth = std::ceil(sm.horizontalAdvance(sizeText)) + 1;
    l.size = QRectF(inner.right() - sizeWidth, midY - sm.height() / 2, sizeWidth, sm.height());
    const double textLeft = l.tick.right() + Spacing::l;
    // The text gets what is left between box and size, but at least 40, so a very narrow row never
    // yields a negative width.
    const double textWidth = std::max(40.0, l.size.left() - Spacing::l - textLeft);
    const double titleH = QFontMetricsF(identifierFont()).height();
    const double detailH = QFontMetricsF(detailFont()).height();
    // Title, gap and detail are centred as one block, and the detail line is then placed from the
    // same top.
    const double top = midY - (titleH + Spacing::xxxs + detailH) / 2;
    l.title = QRectF(textLeft, top, textWidth, titleH);
    l.detail = QRectF(textLeft, top + titleH + Spacing::xxxs, textWidth, detailH);
    return l;
}

QSize OrphanRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(itemWidth(option), rowHeight());
}

void OrphanRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const OrphanListModel* model = modelOf(index);
    if (!model)
        return;
    const OrphanGroup& group = model->group(index.row());
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    const QString size = ByteFormat::diskBytes(group.bytes());
    const Layout l = layout(option.rect, size);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The mixed state is known to OrphanSelectionModel alone. With another selection model, or no
    // view, the box is drawn unticked.
    const auto* ticks = view ? qobject_cast<const OrphanSelectionModel*>(view->selectionModel()) : nullptr;
    const Qt::CheckState state = ticks ? ticks->checkState(index) : Qt::Unchecked;
    const auto* list = qobject_cast<const RowListView*>(option.widget);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (index.row() > 0)
        p->fillRect(QRectF(l.row.left() + dividerIndent, l.row.top(), l.row.width() - dividerIndent, 1), SystemColor::separator(a));
    // Filled before the focus outline, the box and the texts, so the tint lies beneath them.
    if (list && list->hoveredIndex() == index)
        p->fillPath(Shapes::continuousRoundedRect(l.row, 8), withOpacity(SystemColor::primary(a), 0.04));
    // A pen strokes on both sides of its path, so the outline is drawn one pixel inside the row to
    // leave room for the outer half.
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(FocusRing::color(a), FocusRing::thickness));
        p->setBrush(Qt::NoBrush);
        p->drawPath(Shapes::continuousRoundedRect(l.row.adjusted(1, 1, -1, -1), 8));
    }
    Symbol::paint(*p, l.tick, tickSymbol(state),
                  state == Qt::Unchecked ? SystemColor::secondary(a) : Palette::accentText.resolve(a));

    // Data found by an application's own folder names is shown under its
    // name; data named after an identifier under that identifier.
    const QFont titleFont = group.name ? nameFont() : identifierFont();
    p->setFont(titleFont);
    p->setPen(SystemColor::primary(a));
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(titleFont).elidedText(FileNames::visible(group.name.value_or(group.identifier)), Qt::ElideMiddle,
                                                    l.title.width()));
    p->setFont(detailFont());
    p->setPen(SystemColor::secondary(a));
    p->drawText(l.detail, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(detailFont()).elidedText(model->detail(index.row()), Qt::ElideRight, l.detail.width()));
    p->setFont(sizeFont());
    p->setPen(SystemColor::primary(a));
    p->drawText(l.size, Qt::AlignRight | Qt::AlignVCenter, size);
    p->restore();
}

bool OrphanRowDelegate::clicked(const Click& click, const QStyleOptionViewItem&, const QModelIndex& index)
{
    // Acting on the release alone keeps one click from toggling twice; a press returns false and
    // is left unhandled.
    if (!click.release || !OrphanListModel::isGroup(index))
        return false;
    Q_EMIT toggleRequested(index);
    return true;
}

} // namespace sprylo
