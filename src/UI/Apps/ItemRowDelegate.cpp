/*
 * Paints an item row and handles its clicks and tool tips without a widget per row. Painting,
 * clicking and tool tips all ask layout() for the same rectangles, so what is drawn and what
 * reacts stay in step; a part that moves has to move there. The delegate keeps no state of its
 * own: the content comes from the model's entry and the ticks from the view's selection. A click
 * therefore changes nothing here but is sent out as a signal for the owner to act on.
 */
#include "UI/Apps/ItemRowDelegate.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "UI/Apps/ItemRowModel.h"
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

constexpr double padding = Spacing::xs;
constexpr double tickSide = 16;
constexpr double infoSize = 11;
constexpr double revealSize = 12;

QFont titleFont()
{
    return Fonts::system(TextStyle::callout, QFont::Medium);
}
QFont subtitleFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont sizeFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::callout));
}
QFont chipFont()
{
    return Fonts::system(TextStyle::caption, QFont::DemiBold);
}

// Null for an invalid index or another kind of model, which callers must check. ItemRowModel
// declares no Q_OBJECT, so qobject_cast could not be used here. The pointer leads to the model's
// own entry, so use it within the call and don't keep it.
const ItemRowEntry* entryOf(const QModelIndex& index)
{
    const auto* model = dynamic_cast<const ItemRowModel*>(index.model());
    return model && index.isValid() ? &model->item(index) : nullptr;
}

QString sizeText(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

} // namespace

// Here the name match is the case singled out; whatever else the match is reads as exact, and
// paint() splits the colors the same way.
QString MatchChip::text(Leftover::Match match)
{
    return match == Leftover::Match::appName ? QStringLiteral("Name match") : QStringLiteral("Exact match");
}

// Leaves 7 pixels at each end of the text and 2 above and below. Whole-pixel sizes let layout()
// reserve exactly what paint() fills.
QSizeF MatchChip::size(Leftover::Match match)
{
    const QFontMetricsF m(chipFont());
    return QSizeF(std::ceil(m.horizontalAdvance(text(match)) + 14), std::ceil(m.height() + 4));
}

// Leaves its own pen and font set on the painter, so a caller has to set both again before drawing
// more text.
void MatchChip::paint(QPainter& p, const QRectF& rect, Leftover::Match match, const Appearance& a)
{
    const QColor c = (match == Leftover::Match::appName ? Palette::warning : Palette::normal).resolve(a);
    p.fillPath(Shapes::capsule(rect), withOpacity(c, 0.13));
    p.setPen(c);
    p.setFont(chipFont());
    p.drawText(rect, Qt::AlignCenter, text(match));
}

ItemRowDelegate::ItemRowDelegate(QObject* parent)
    : RowDelegate(parent)
{
}

// The same for every row: the title line is as high as the taller of title font and chip, even
// where a row has no chip. If the title line were 18, the gap 2, the subtitle 15 and the padding
// 8, the row would be 35 + 16 = 51 high. Keep the sum in line with layout(), which centers the
// same block.
int ItemRowDelegate::rowHeight()
{
    const double title = std::max(QFontMetricsF(titleFont()).height(), MatchChip::size(Leftover::Match::appName).height());
    const double text = title + Spacing::xxxs + QFontMetricsF(subtitleFont()).height();
    return static_cast<int>(std::ceil(std::max(text, tickSide) + 2 * padding));
}

// Works inwards from both ends: the box on the left, the glass and then the size on the right, and
// the texts in what remains. Without an entry the texts count as empty, and the chip and info
// rectangles stay null.
ItemRowDelegate::Layout ItemRowDelegate::layout(const QModelIndex& index, const QRect& itemRect)
{
    Layout l;
    const ItemRowEntry* entry = entryOf(index);
    l.row = QRectF(itemRect);
    const QRectF inner = l.row.adjusted(padding, padding, -padding, -padding);
    const double midY = inner.center().y();
    l.tick = QRectF(inner.left(), midY - tickSide / 2, tickSide, tickSide);

    const double revealSide = Symbol::boxSide(revealSize) + Spacing::xxs;
    l.reveal = QRectF(inner.right() - revealSide, midY - revealSide / 2, revealSide, revealSide);
    const QFontMetricsF sm(sizeFont());
    const double sizeWidth = std::ceil(sm.horizontalAdvance(entry ? sizeText(entry->size) : QString())) + 1;
    l.size = QRectF(l.reveal.left() - Spacing::m - sizeWidth, midY - sm.height() / 2, sizeWidth, sm.height());

    const double textLeft = l.tick.right() + Spacing::m;
    // The text column keeps at least 40 pixels, so its width never turns negative in a very narrow
    // row.
    const double textRight = std::max(textLeft + 40, l.size.left() - Spacing::s);
    const double titleH = std::max(QFontMetricsF(titleFont()).height(), MatchChip::size(Leftover::Match::appName).height());
    const double subH = QFontMetricsF(subtitleFont()).height();
    const double top = midY - (titleH + Spacing::xxxs + subH) / 2;
    l.subtitle = QRectF(textLeft, top + titleH + Spacing::xxxs, textRight - textLeft, subH);

    // The chip and the info symbol keep their width; the title gives way.
    double trailing = 0;
    const QSizeF chip = entry && entry->match ? MatchChip::size(*entry->match) : QSizeF();
    const double infoSide = Symbol::boxSide(infoSize);
    if (!chip.isEmpty())
        trailing += Spacing::xs + chip.width();
    if (entry && entry->info)
        trailing += Spacing::xs + infoSide;
    // The title takes its natural width or what the extras leave, whichever is less. In a column
    // of 300 with extras of 78, a title of 260 gets 222 and is elided, while one of 100 keeps 100
    // and the chip follows right behind it.
    const double titleWidth = std::max(
        0.0,
        std::min(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(entry ? entry->title : QString())),
                 textRight - textLeft - trailing));
    l.title = QRectF(textLeft, top, titleWidth, titleH);
    double x = l.title.right();
    if (!chip.isEmpty()) {
        l.chip = QRectF(x + Spacing::xs, top + (titleH - chip.height()) / 2, chip.width(), chip.height());
        x = l.chip.right();
    }
    if (entry && entry->info)
        l.info = QRectF(x + Spacing::xs, top + (titleH - infoSide) / 2, infoSide, infoSide);
    return l;
}

bool ItemRowDelegate::isTicked(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const ItemRowEntry* entry = entryOf(index);
    if (!entry)
        return false;
    // Locked rows are not selectable in the model, so the selection cannot answer for them.
    if (entry->isLocked)
        return true;
    // The ticks are reached through the widget in the option; without an item view there, an
    // unlocked row counts as unticked.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return view && view->selectionModel() && view->selectionModel()->isSelected(index);
}

QSize ItemRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(itemWidth(option), rowHeight());
}

void ItemRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ItemRowEntry* entry = entryOf(index);
    if (!entry)
        return;
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    const Layout l = layout(index, option.rect);
    const bool ticked = isTicked(option, index);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The divider is the top pixel line of the lower row, which is why the first row has none.
    if (index.row() > 0)
        p->fillRect(QRectF(l.row.left() + dividerIndent, l.row.top(), l.row.width() - dividerIndent, 1), SystemColor::separator(a));
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(FocusRing::color(a), FocusRing::thickness));
        p->setBrush(Qt::NoBrush);
        p->drawPath(Shapes::continuousRoundedRect(l.row.adjusted(1, 1, -1, -1), 8));
    }

    // The box, as the tick box component draws it; a locked one is faint.
    {
        // A save of its own, so that the faint opacity of a locked box does not reach the texts
        // drawn after it.
        p->save();
        const QRectF box = l.tick.adjusted(1, 1, -1, -1);
        if (entry->isLocked)
            p->setOpacity(0.5);
        if (ticked) {
            p->fillPath(Shapes::continuousRoundedRect(box, 4), Palette::accentText.resolve(a));
            Symbol::paint(*p, box.adjusted(2, 2, -2, -2), QStringLiteral("checkmark"), Palette::onAccent.resolve(a));
        } else {
            p->setPen(QPen(SystemColor::tertiary(a), 1.2));
            p->setBrush(Qt::NoBrush);
            p->drawPath(Shapes::continuousRoundedRect(box, 4));
        }
        p->restore();
    }

    p->setFont(titleFont());
    p->setPen(SystemColor::primary(a));
    // Elided in the middle, which keeps both the start and the end of a long name readable.
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(titleFont()).elidedText(entry->title, Qt::ElideMiddle, l.title.width()));
    if (entry->match)
        MatchChip::paint(*p, l.chip, *entry->match, a);
    if (entry->info)
        Symbol::paint(*p, l.info, QStringLiteral("info.circle"), SystemColor::tertiary(a));
    p->setFont(subtitleFont());
    p->setPen(SystemColor::secondary(a));
    p->drawText(l.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(subtitleFont()).elidedText(entry->subtitle, Qt::ElideMiddle, l.subtitle.width()));
    p->setFont(sizeFont());
    // Still uses the secondary color set for the subtitle; changing that pen changes the size text
    // too.
    p->drawText(l.size, Qt::AlignRight | Qt::AlignVCenter, sizeText(entry->size));
    Symbol::paint(*p, l.reveal.adjusted(Spacing::xxxs, Spacing::xxxs, -Spacing::xxxs, -Spacing::xxxs),
                  QStringLiteral("magnifyingglass"), SystemColor::secondary(a));
    p->restore();
}

// Returns true for the press as well as the release over the box, the glass or the info symbol,
// but emits only on release. The entry is not touched after a signal, as a slot may change the
// model.
bool ItemRowDelegate::clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const ItemRowEntry* entry = entryOf(index);
    if (!entry)
        return false;
    const Layout l = layout(index, option.rect);
    const QPointF at = click.at;
    // Three pixels of slack on each side make the 16-pixel box a 22-pixel target. A locked box
    // also returns true, but emits nothing.
    if (l.tick.adjusted(-3, -3, 3, 3).contains(at)) {
        if (click.release && !entry->isLocked)
            Q_EMIT toggleRequested(index);
        return true;
    }
    if (l.reveal.contains(at)) {
        if (click.release)
            Q_EMIT revealRequested(index);
        return true;
    }
    if (entry->info && l.info.contains(at)) {
        if (click.release)
            Q_EMIT infoRequested(index, click.globalPosition);
        return true;
    }
    return false;
}

// Starts with the path for the whole row and narrows both text and region when the pointer is over
// the glass or the info symbol.
std::optional<RowDelegate::ToolTip> ItemRowDelegate::toolTipAt(const QPointF& at, const QStyleOptionViewItem& option,
                                                               const QModelIndex& index) const
{
    const ItemRowEntry* entry = entryOf(index);
    if (!entry)
        return std::nullopt;
    const Layout l = layout(index, option.rect);
    const QString path = FileNames::visible(entry->url.toLocalFile());
    QString tip = path;
    QRectF region = l.row;
    if (l.reveal.contains(at)) {
        tip = QStringLiteral("Show in Folder: ") + path;
        region = l.reveal;
    } else if (entry->info && l.info.contains(at)) {
        tip = *entry->info;
        region = l.info;
    }
    return ToolTip {tip, region};
}

} // namespace sprylo
