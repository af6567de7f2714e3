/*
 * Draws the rows of two lists, the large files and the exact copies, and answers for clicks and
 * tooltips on them. The index's model decides which kind of row is built. layout() places the
 * parts, and paint, clicked and toolTipAt all read those same rectangles, so what is drawn is also
 * what is hit. A part that a row lacks keeps a null rectangle. Ticks are read from the selection
 * link; the delegate changes none itself but emits tickRequested and revealRequested.
 */
#include "UI/Storage/FileRowDelegate.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/FriendlyFolder.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DuplicatesModel.h"
#include "UI/Storage/FileIconView.h"
#include "UI/Storage/LargeFilesModel.h"
#include "UI/Storage/SelectionBox.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StoragePaths.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

constexpr double largeIcon = 22;
constexpr double copyIcon = 18;
// The two right-hand columns of a large file's row have fixed widths, so dates and sizes line up
// from row to row whatever their text.
constexpr double lastUsedWidth = 150;
constexpr double sizeWidth = 72;
// Sets an extra's tick box in from the left edge, where the kept copy's icon starts, so the extras
// read as belonging to it.
constexpr double extraInset = 26;
constexpr double revealSymbol = 12;
constexpr double rowRadius = 6;

// These fonts serve both to measure in layout() and to draw in paint(). The two must use the same
// one for a part, or its text is cut or misplaced.
QFont largeNameFont()
{
    return Fonts::system(TextStyle::callout, QFont::Medium);
}
QFont folderFont()
{
    return Fonts::system(TextStyle::caption);
}
QFont lastUsedFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont largeSizeFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::callout, QFont::DemiBold));
}
QFont keptNameFont()
{
    return Fonts::system(TextStyle::callout, QFont::Medium);
}
QFont extraNameFont()
{
    return Fonts::system(TextStyle::footnote, QFont::Medium);
}
QFont copyDetailFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont copySizeFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::footnote));
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}
double advance(const QFont& font, const QString& text)
{
    // Rounded up so that a rectangle of this width is not a fraction narrower than its text, which
    // drawText would then elide: 41.2 gives 42.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}
double revealSide()
{
    return Symbol::boxSide(revealSymbol) + Spacing::xxs;
}

void drawText(QPainter* p, const QRectF& r, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, Qt::TextElideMode elide = Qt::ElideRight)
{
    // A narrow list can leave a part no width at all; it is then left out rather than drawn as a
    // lone ellipsis.
    if (r.width() <= 0)
        return;
    p->setFont(font);
    p->setPen(color);
    p->drawText(r, align, QFontMetricsF(font).elidedText(text, elide, r.width()));
}

const LargeFilesModel* largeModel(const QModelIndex& index)
{
    // Null for an index of another model and for an invalid index, which has no model. A proxy
    // model in between would not be recognised either.
    return dynamic_cast<const LargeFilesModel*>(index.model());
}
const DuplicatesModel* copiesModel(const QModelIndex& index)
{
    // A dynamic_cast because DuplicatesModel declares no Q_OBJECT, which qobject_cast needs.
    return dynamic_cast<const DuplicatesModel*>(index.model());
}

} // namespace

FileRowDelegate::FileRowDelegate(Kind kind, SelectionLink& link, QObject* parent)
    : RowDelegate(parent)
    , m_kind(kind)
    , m_link(link)
{
}

QIcon FileRowDelegate::iconFor(const QString& path) const
{
    // Painting asks for the icon again and again, and finding it can read the file, so the answer
    // is kept by path. A null icon is kept too, so a type without a theme icon is not looked up
    // each time.
    auto it = m_icons.constFind(path);
    if (it == m_icons.constEnd())
        it = m_icons.insert(path, FileIconView::themeIcon(path));
    return *it;
}

FileRowDelegate::Layout FileRowDelegate::layout(const QModelIndex& index, const QRect& rect) const
{
    // An index of neither model returns this as it is, with nothing placed.
    Layout l;
    const QRectF r(rect);
    if (const LargeFilesModel* model = largeModel(index)) {
        const LargeFile& file = model->item(index);
        // The strip taken off the bottom is the gap to the next row. It and the 5 above and below
        // the content are what rowHeight adds for a large file, so the two must change together.
        l.row = QRectF(r.left(), r.top(), r.width(), r.height() - Spacing::xxxs);
        const QRectF inner = l.row.adjusted(Spacing::s, 5, -Spacing::s, -5);
        const double mid = inner.center().y();
        l.box = QRectF(inner.left(), mid - SelectionBox::side / 2, SelectionBox::side, SelectionBox::side);
        l.icon = QRectF(l.box.right() + Spacing::m, mid - largeIcon / 2, largeIcon, largeIcon);
        // From here the parts are placed from the right edge inwards: size, last use, reveal
        // symbol. With the inner edge at 500, the size runs from 428 to 500. The name and folder
        // get what is left.
        l.size = QRectF(inner.right() - sizeWidth, mid - lineHeight(largeSizeFont()) / 2, sizeWidth, lineHeight(largeSizeFont()));
        l.lastUsed = QRectF(l.size.left() - Spacing::m - lastUsedWidth, mid - lineHeight(lastUsedFont()) / 2, lastUsedWidth,
                            lineHeight(lastUsedFont()));
        // The symbol's place is reserved even while it is not drawn, so the name does not shift
        // when the pointer enters the row.
        l.reveal = QRectF(l.lastUsed.left() - Spacing::m - revealSide(), mid - revealSide() / 2, revealSide(), revealSide());
        const double textLeft = l.icon.right() + Spacing::m;
        // However narrow the list, the text keeps a width of 20; it then runs towards the reveal
        // symbol instead of getting a negative width.
        const double textWidth = std::max(20.0, l.reveal.left() - Spacing::l - textLeft);
        const double textHeight = lineHeight(largeNameFont()) + Spacing::hairline + lineHeight(folderFont());
        l.name = QRectF(textLeft, mid - textHeight / 2, textWidth, lineHeight(largeNameFont()));
        l.detail = QRectF(textLeft, l.name.bottom() + Spacing::hairline, textWidth, lineHeight(folderFont()));
        (void)file;
        return l;
    }
    const DuplicatesModel* model = copiesModel(index);
    if (!model)
        return l;
    const DuplicateRow& row = model->item(index);
    // Only a group's first row starts lower. It has a larger gap above it when another group comes
    // before, which the row number tells: row 0 gets the small inset alone.
    const double top = r.top() + (row.firstInGroup ? (index.row() > 0 ? Spacing::s : 0) + Spacing::xxs : 0);
    const QFont nameFont = row.isKept ? keptNameFont() : extraNameFont();
    // The row is as tall as its tallest part, whatever the height of the rectangle given;
    // rowHeight relies on this.
    const double content = std::max({copyIcon, SelectionBox::side, lineHeight(nameFont), revealSide()});
    l.row = QRectF(r.left(), top, r.width(), content);
    const double mid = l.row.center().y();
    l.reveal = QRectF(l.row.right() - revealSide(), mid - revealSide() / 2, revealSide(), revealSide());
    // From here left and right are the edges of the space still free. Each part placed moves one
    // of them inwards, and the name and folder share what remains.
    double right = l.reveal.left() - Spacing::s;
    double left = l.row.left();
    const QString path = row.file.url.toLocalFile();
    if (row.isKept) {
        l.icon = QRectF(left, mid - copyIcon / 2, copyIcon, copyIcon);
        left = l.icon.right() + Spacing::s;
        const double w = advance(copySizeFont(), DuplicatesModel::sizeText(row));
        l.size = QRectF(right - w, mid - lineHeight(copySizeFont()) / 2, w, lineHeight(copySizeFont()));
        right = l.size.left() - Spacing::s;
        // Why it is kept, where it is not the copy used last, is said whole
        // beside its size; the name and its folder give way.
        if (const QString kept = DuplicatesModel::keptText(row); !kept.isEmpty()) {
            const double k = advance(copyDetailFont(), kept);
            l.note = QRectF(right - k, mid - lineHeight(copyDetailFont()) / 2, k, lineHeight(copyDetailFont()));
            right = l.note.left() - Spacing::s;
        }
    } else {
        left += extraInset;
        l.box = QRectF(left, mid - SelectionBox::side / 2, SelectionBox::side, SelectionBox::side);
        left = l.box.right() + Spacing::s;
        // What an extra frees, where it is less than its file, is said
        // whole on the right; the name and its folder give way.
        if (const QString frees = DuplicatesModel::freesText(row); !frees.isEmpty()) {
            const double w = advance(copyDetailFont(), frees);
            l.size = QRectF(right - w, mid - lineHeight(copyDetailFont()) / 2, w, lineHeight(copyDetailFont()));
            right = l.size.left() - Spacing::s;
        }
    }
    const double available = std::max(0.0, right - left);
    // The name takes its own width but at most 55% of the free space, so the folder stays
    // readable. Of 200 free, a name 140 wide is cut to 110, and one 60 wide keeps its 60.
    const double nameWidth = std::min(advance(nameFont, FileNames::visible(QFileInfo(path).fileName())), available * 0.55);
    l.name = QRectF(left, mid - lineHeight(nameFont) / 2, nameWidth, lineHeight(nameFont));
    // The folder starts right after the name, not in a column, and ends at the free edge. With no
    // room left its width is 0 and drawText skips it.
    l.detail = QRectF(l.name.right() + Spacing::s, mid - lineHeight(copyDetailFont()) / 2,
                      std::max(0.0, right - l.name.right() - Spacing::s), lineHeight(copyDetailFont()));
    return l;
}

int FileRowDelegate::rowHeight(const QModelIndex& index) const
{
    if (largeModel(index)) {
        // Worked out without layout(), which centres a large file's parts in a rectangle whose
        // height must be known already.
        const double content = std::max(
            {largeIcon, SelectionBox::side, lineHeight(largeNameFont()) + Spacing::hairline + lineHeight(folderFont())});
        return int(std::ceil(content + 2 * 5 + Spacing::xxxs));
    }
    const DuplicatesModel* model = copiesModel(index);
    if (!model)
        return 0;
    const DuplicateRow& row = model->item(index);
    // Any rectangle with its top at 0 will do: the height of a copy's row does not depend on the
    // 400 or the 100, and with that top the row's bottom is the height needed.
    const Layout l = layout(index, QRect(0, 0, 400, 100));
    const double below = row.lastInGroup ? Spacing::xxs : Spacing::xxxs;
    return int(std::ceil(l.row.bottom() + below));
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(itemWidth(option), rowHeight(index));
}

void FileRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    const auto* view = qobject_cast<const RowListView*>(option.widget);
    const bool hovered = view && view->hoveredIndex() == index;
    // State_HasFocus marks the current row; the view is asked as well, so the ring shows only
    // while the list itself has the focus. Without a RowListView there is neither hover nor focus.
    const bool focused = (option.state & QStyle::State_HasFocus) && view && view->hasFocus();
    const Layout l = layout(index, option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    auto paintIcon = [&](const QString& path) {
        const QIcon icon = iconFor(path);
        if (!icon.isNull())
            icon.paint(p, l.icon.toAlignedRect(), Qt::AlignCenter);
        else
            Symbol::paint(*p, l.icon, QStringLiteral("doc.plaintext"), SystemColor::secondary(a));
    };
    auto paintReveal = [&] {
        Symbol::paint(*p, l.reveal.adjusted(Spacing::xxxs, Spacing::xxxs, -Spacing::xxxs, -Spacing::xxxs),
                      QStringLiteral("magnifyingglass"), SystemColor::secondary(a));
    };

    if (const LargeFilesModel* model = largeModel(index)) {
        const LargeFile& file = model->item(index);
        const QString path = file.url.toLocalFile();
        // Painted first, as the box, icon and text go over it.
        if (hovered)
            p->fillPath(Shapes::continuousRoundedRect(l.row, rowRadius), withOpacity(SystemColor::primary(a), 0.05));
        SelectionBox::paint(*p, l.box, m_link.state(index), trashStatus(index), false, a, m_spinnerStep);
        paintIcon(path);
        // The middle is cut so that both the start of the name and its extension stay in view.
        drawText(p, l.name, LargeFilesModel::name(file), largeNameFont(), SystemColor::primary(a),
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
        // Cut on the left, so the innermost folder, which tells most about the place, survives.
        drawText(p, l.detail, StoragePaths::tilde(QFileInfo(path).absolutePath()), folderFont(), SystemColor::secondary(a),
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideLeft);
        if (hovered || focused)
            paintReveal();
        // The text is relative to the present, which comes from the model's clock and not from the
        // system directly.
        drawText(p, l.lastUsed, LargeFilesModel::lastUsedText(file, model->clock().now()), lastUsedFont(),
                 SystemColor::secondary(a), Qt::AlignRight | Qt::AlignVCenter);
        drawText(p, l.size, ByteFormat::diskBytes(file.bytes), largeSizeFont(), SystemColor::primary(a),
                 Qt::AlignRight | Qt::AlignVCenter);
    } else if (const DuplicatesModel* copies = copiesModel(index)) {
        const DuplicateRow& row = copies->item(index);
        const QString path = row.file.url.toLocalFile();
        const QString name = FileNames::visible(QFileInfo(path).fileName());
        if (row.isKept) {
            paintIcon(path);
            drawText(p, l.name, name, keptNameFont(), SystemColor::primary(a), Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
            drawText(p, l.detail, QStringLiteral("Keep · in ") + friendlyFolder(path), copyDetailFont(),
                     SystemColor::secondary(a), Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
            drawText(p, l.size, DuplicatesModel::sizeText(row), copySizeFont(), SystemColor::secondary(a),
                     Qt::AlignRight | Qt::AlignVCenter);
            // layout() placed a note only where there is a reason to tell, so a null rectangle
            // means the copy is simply the one used last.
            if (!l.note.isNull())
                drawText(p, l.note, DuplicatesModel::keptText(row), copyDetailFont(), SystemColor::secondary(a),
                         Qt::AlignRight | Qt::AlignVCenter);
        } else {
            SelectionBox::paint(*p, l.box, m_link.state(index), trashStatus(index), false, a, m_spinnerStep);
            drawText(p, l.name, name, extraNameFont(), SystemColor::primary(a), Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
            drawText(p, l.detail, QStringLiteral("in ") + friendlyFolder(path), copyDetailFont(), SystemColor::secondary(a),
                     Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
            // Null for an extra that frees its whole file, as freesText is empty then and the row
            // shows no figure.
            if (!l.size.isNull())
                drawText(p, l.size, DuplicatesModel::freesText(row), copyDetailFont(), SystemColor::secondary(a),
                         Qt::AlignRight | Qt::AlignVCenter);
        }
        // On copies the symbol is painted at all times, not just under the pointer or the focus as
        // on large files.
        paintReveal();
    }
    if (focused) {
        p->setPen(QPen(FocusRing::color(a), FocusRing::thickness));
        p->setBrush(Qt::NoBrush);
        // The ring goes slightly outside the row but is held 1 inside the item's rectangle, so its
        // stroke is not cut off at the edge or drawn over a neighbour.
        p->drawPath(
            Shapes::continuousRoundedRect(l.row.adjusted(-Spacing::xxxs, -Spacing::hairline, Spacing::xxxs, Spacing::hairline)
                                              .intersected(QRectF(option.rect).adjusted(1, 1, -1, -1)),
                                          rowRadius));
    }
    p->restore();
}

bool FileRowDelegate::clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const Layout l = layout(index, option.rect);
    const bool release = click.release;
    const QPointF at = click.at;
    // The box takes clicks a little beyond its edge. The null test has to come first: a kept copy
    // has no box, and its null rectangle, once widened, would become a small square at the list's
    // top left corner that catches clicks there.
    if (!l.box.isNull() && l.box.adjusted(-Spacing::xxs, -Spacing::xxs, Spacing::xxs, Spacing::xxs).contains(at)) {
        // The press is claimed too, but only the release acts. A box that takes no clicks now
        // still returns true, so the point counts as handled.
        if (release && SelectionBox::takesClicks(trashStatus(index), false))
            Q_EMIT tickRequested(index);
        return true;
    }
    if (l.reveal.contains(at)) {
        if (release)
            Q_EMIT revealRequested(index);
        return true;
    }
    return false;
}

std::optional<RowDelegate::ToolTip> FileRowDelegate::toolTipAt(const QPointF& at, const QStyleOptionViewItem& option,
                                                               const QModelIndex& index) const
{
    const Layout l = layout(index, option.rect);
    QString tip;
    QRectF region;
    QString path;
    if (const LargeFilesModel* model = largeModel(index))
        path = model->item(index).url.toLocalFile();
    else if (const DuplicatesModel* copies = copiesModel(index))
        path = copies->item(index).file.url.toLocalFile();
    // Tested before the row, since on a copy's row the symbol lies inside it and the row's own tip
    // would otherwise hide this one.
    if (l.reveal.contains(at)) {
        tip = m_kind == Kind::largeFile ? QStringLiteral("Show in Folder")
                                        : QStringLiteral("Show in Folder: ") + FileNames::visible(path);
        region = l.reveal;
    } else if (const LargeFilesModel* model = largeModel(index); model && l.lastUsed.contains(at)) {
        tip = LargeFilesModel::lastUsedToolTip(model->item(index));
        region = l.lastUsed;
    } else if (m_kind == Kind::duplicates && l.row.contains(at)) {
        tip = index.data(Qt::ToolTipRole).toString(); // where it is, and why it frees nothing or is kept
        region = l.row;
    }
    // Over any other spot this is still a ToolTip, with no text and a null region, and not an
    // empty optional.
    return ToolTip {tip, region};
}

} // namespace sprylo
