/*
 * Lays out, paints and hit-tests the rows of a folder listing. Painting, clicks and tooltips each
 * take their geometry from layout() for the same item rectangle, so a button answers exactly where
 * it is drawn. What a row shows is read from FolderEntryModel::row() at the time of each call.
 * Clicks work in two steps: the press stores its row in m_pressed, and the release on that same
 * row emits one of the signals.
 */
#include "UI/Storage/FolderEntryDelegate.h"

#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/FileIconView.h"
#include "UI/Storage/FolderEntryModel.h"
#include "UI/Storage/FolderKindStyle.h"

#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

constexpr double hPadding = Spacing::m;
constexpr double vPadding = Spacing::xs;
constexpr double gap = Spacing::m;
constexpr double iconSide = 18;
constexpr double meterWidth = 80;
constexpr double meterHeight = 4;
constexpr double sizeWidth = 80;
constexpr double buttonSide = 20;
constexpr double chevronWidth = 10;
constexpr double cornerRadius = 7;

// layout() measures the title with this font and paint() draws with it, so both must pass the same
// enterable flag or the title is elided at the wrong width.
QFont titleFont(bool enterable)
{
    return Fonts::system(TextStyle::body, enterable ? QFont::Medium : QFont::Normal);
}
QFont detailFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont sizeFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::callout));
}
QFont noteFont()
{
    return Fonts::system(TextStyle::callout);
}

// An index of another model, a proxy included, gives null. Painting, clicks and tooltips then do
// nothing, and layout() falls back to an empty row.
const FolderEntryModel* modelOf(const QModelIndex& index)
{
    return index.isValid() ? dynamic_cast<const FolderEntryModel*>(index.model()) : nullptr;
}

// Takes the right edge because the parts at the row's end are placed from right to left, each from
// the left edge of the one before.
QRectF centredBox(double right, double midY, double width, double height)
{
    return QRectF(right - width, midY - height / 2, width, height);
}

} // namespace

FolderEntryDelegate::FolderEntryDelegate(QObject* parent)
    : RowDelegate(parent)
{
}

// The height depends on fonts and constants but on no entry, so all rows are equally high and
// sizeHint() can ignore its index. The tallest of the icon (18), the text and the buttons (20)
// decides, which makes 20 the least height before padding. The hairline comes on top for the
// divider that layout() leaves out of the background.
int FolderEntryDelegate::rowHeight()
{
    const double text = std::max(QFontMetricsF(titleFont(true)).height(), QFontMetricsF(sizeFont()).height());
    return int(std::ceil(std::max({iconSide, text, buttonSide}) + 2 * vPadding)) + Spacing::hairline;
}

int FolderEntryDelegate::spinnerRightInset()
{
    // Walks in from the right edge as layout() does: padding, chevron and gap lead to the
    // accessory's right edge, and (20 - 14) / 2 = 3 more centres the spinner in the button's
    // square. A change to the order or gaps in layout() must be made here too.
    return int(hPadding + chevronWidth + gap + (buttonSide - 14) / 2);
}

FolderEntryDelegate::Layout FolderEntryDelegate::layout(const QRect& itemRect, const QModelIndex& index)
{
    Layout l;
    // The strip left free at the bottom is where paint() draws the divider.
    l.background = QRectF(itemRect.x(), itemRect.y(), itemRect.width(), itemRect.height() - Spacing::hairline);
    const QRectF inner = l.background.adjusted(hPadding, vPadding, -hPadding, -vPadding);
    const double midY = inner.center().y();
    l.icon = QRectF(inner.left(), midY - iconSide / 2, iconSide, iconSide);
    l.chevron = centredBox(inner.right(), midY, chevronWidth, inner.height());
    l.accessory = centredBox(l.chevron.left() - gap, midY, buttonSide, buttonSide);
    l.reveal = centredBox(l.accessory.left() - gap, midY, buttonSide, buttonSide);

    const FolderEntryModel* model = modelOf(index);
    const FolderEntryModel::Row row = model ? model->row(index.row()) : FolderEntryModel::Row {};
    // The withheld note is as wide as its text instead of the fixed size column, and there is no
    // meter. The meter still gets a position, with zero width at the note's left edge, because the
    // room for the title is measured from it below.
    if (row.isWithheld) {
        const double width = QFontMetricsF(noteFont()).horizontalAdvance(row.sizeText) + 1;
        l.size = QRectF(l.reveal.left() - gap - width, inner.top(), width, inner.height());
        l.meter = QRectF(l.size.left(), midY, 0, 0);
    } else {
        l.size = QRectF(l.reveal.left() - gap - sizeWidth, inner.top(), sizeWidth, inner.height());
        l.meter = QRectF(l.size.left() - gap - meterWidth, midY - meterHeight / 2, meterWidth, meterHeight);
    }

    const double textLeft = l.icon.right() + gap;
    // In a narrow row the meter can stand left of the text's start. With textLeft at 100 and the
    // meter's left edge less the gap at 90, textRight becomes 100 and the title's width 0 instead
    // of -10.
    const double textRight = std::max(textLeft, l.meter.left() - gap);
    // The title takes the room it needs first and the detail gets the rest. The extra unit keeps a
    // title that fits from being elided by rounding.
    const double titleWidth = std::min(QFontMetricsF(titleFont(row.isEnterable)).horizontalAdvance(row.title) + 1,
                                       textRight - textLeft);
    l.title = QRectF(textLeft, inner.top(), titleWidth, inner.height());
    if (row.detail) {
        // A title that fills the room leaves the detail a width of 0, and paint() then skips it.
        const double left = l.title.right() + gap;
        l.detail = QRectF(left, inner.top(), std::max(0.0, textRight - left), inner.height());
    }
    return l;
}

// Looks the icon up once per path and keeps it, also when it is null, so a failed lookup is not
// repeated while the table lasts. A null icon makes paint() draw a symbol instead. The shared key
// "/" cannot clash with a file, since that path is a folder.
QIcon FolderEntryDelegate::icon(const QString& path, bool isFolder) const
{
    // Every folder has the folder's icon: its type is the listing's, not
    // a look at a path that may name nothing (a name that is not UTF-8).
    const QString key = isFolder ? QStringLiteral("/") : path;
    auto it = m_icons.constFind(key);
    if (it == m_icons.cend()) {
        // At 2001 icons the whole table is emptied before the new one goes in. The iterator is set
        // again by the insert, so none from before the clearing is used.
        if (m_icons.size() > 2000)
            m_icons.clear(); // a long scroll through a huge folder keeps no more than a few screens of icons
        it = m_icons.insert(key, isFolder ? FileIconView::folderIcon() : FileIconView::themeIcon(path));
    }
    return *it;
}

QSize FolderEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(itemWidth(option), rowHeight());
}

// Draws from back to front: the hover wash, the focus ring and the divider first, then the
// contents over them. The painter is shared with the view's other rows, so its state is saved and
// restored around the work.
void FolderEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FolderEntryModel* model = modelOf(index);
    if (!model)
        return;
    const FolderEntryModel::Row row = model->row(index.row());
    const QString path = QDir::cleanPath(index.data(FolderEntryModel::ItemRole).toUrl().toLocalFile());
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    const Layout l = layout(option.rect, index);
    // Only a RowListView knows its hovered row; in any other widget no row counts as hovered.
    const auto* list = qobject_cast<const RowListView*>(option.widget);
    const bool hovered = list && list->hoveredIndex() == index;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (hovered && row.isEnterable)
        p->fillPath(Shapes::continuousRoundedRect(l.background, cornerRadius), withOpacity(SystemColor::primary(a), 0.05));
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(FocusRing::color(a), 1.5));
        p->setBrush(Qt::NoBrush);
        // The inset is half the pen's width of 1.5, which keeps the whole stroke inside the
        // background.
        p->drawPath(Shapes::continuousRoundedRect(l.background.adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius));
    }
    // The divider spans the full item, without the side padding the contents have.
    p->fillRect(QRectF(option.rect.left(), l.background.bottom(), option.rect.width(), Spacing::hairline),
                SystemColor::separator(a));

    // The icon the desktop shows for the entry's type, or a plain symbol.
    if (const QIcon themed = icon(path, row.isFolder); !themed.isNull())
        themed.paint(p, l.icon.toRect(), Qt::AlignCenter);
    else
        Symbol::paint(*p, l.icon, row.isFolder ? QStringLiteral("folder") : QStringLiteral("doc.plaintext"),
                      SystemColor::secondary(a));

    p->setFont(titleFont(row.isEnterable));
    p->setPen(SystemColor::primary(a));
    // Eliding in the middle keeps both the start of a name and its ending, such as a file's
    // extension.
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(p->font()).elidedText(row.title, Qt::ElideMiddle, l.title.width()));
    if (row.detail && l.detail.width() > 0) {
        p->setFont(detailFont());
        p->setPen(SystemColor::secondary(a));
        p->drawText(l.detail, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(p->font()).elidedText(*row.detail, Qt::ElideRight, l.detail.width()));
    }

    if (row.isWithheld) {
        p->setFont(noteFont());
        p->setPen(SystemColor::secondary(a));
        p->drawText(l.size, Qt::AlignRight | Qt::AlignVCenter, row.sizeText);
    } else {
        // Entries without a kind share one tint.
        const QColor tint = row.kind ? FolderKindStyle::color(row.kind)(a) : Palette::memory.resolve(a);
        MeterBar::Drawing meter;
        meter.track = l.meter;
        meter.trackColor = MeterBar::faintTrack()(a);
        // A share outside 0 to 1 is held to the track. A share of 0.5 fills 40 of the 80 points;
        // 0.01 would fill 0.8 but is widened to the meter's height of 4 below, so a small entry
        // still shows. A share of 0 draws no piece.
        const double filled = std::clamp(row.share, 0.0, 1.0) * l.meter.width();
        if (filled > 0)
            meter.pieces << MeterBar::Piece {
                QRectF(l.meter.left(), l.meter.top(), std::max(filled, l.meter.height()), l.meter.height()),
                withOpacity(tint, 0.7), true};
        MeterBar::paint(*p, meter);
        p->setFont(sizeFont());
        p->setPen(SystemColor::secondary(a));
        p->drawText(l.size, Qt::AlignRight | Qt::AlignVCenter, row.sizeText);
    }

    // The symbol is drawn 14 wide inside the 20 wide button, while clicks and tooltips use the
    // whole button. Withheld entries have this button too.
    Symbol::paint(*p, l.reveal.adjusted(3, 3, -3, -3), QStringLiteral("magnifyingglass"), SystemColor::secondary(a));
    switch (row.accessory) {
    case FolderEntryModel::Accessory::lock:
        Symbol::paint(*p, l.accessory.adjusted(3, 3, -3, -3), QStringLiteral("lock"), SystemColor::secondary(a));
        break;
    case FolderEntryModel::Accessory::trash:
        Symbol::paint(*p, l.accessory.adjusted(3, 3, -3, -3), QStringLiteral("trash"), SystemColor::secondary(a));
        break;
    case FolderEntryModel::Accessory::trashDisabled:
        Symbol::paint(*p, l.accessory.adjusted(3, 3, -3, -3), QStringLiteral("trash"), SystemColor::quaternary(a));
        break;
    case FolderEntryModel::Accessory::moving: // the page sets a spinner over the row
    case FolderEntryModel::Accessory::none: break;
    }
    // A file's chevron is not drawn but keeps its room, so the columns stay aligned.
    if (row.isEnterable) {
        // The symbol's height follows the footnote text and is centred, because the chevron's
        // rectangle is as high as the row's inside.
        const double side = Symbol::boxSide(TextStyle::footnote);
        Symbol::paint(*p, QRectF(l.chevron.left(), l.chevron.center().y() - side / 2, l.chevron.width(), side),
                      QStringLiteral("chevron.right"), SystemColor::tertiary(a));
    }
    p->restore();
}

// The press returns false and every release on a FolderEntryModel row returns true, even where it
// sets nothing off.
bool FolderEntryDelegate::clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const FolderEntryModel* model = modelOf(index);
    if (!model)
        return false;
    if (!click.release) {
        // The persistent index follows its row when the listing is reordered, and turns invalid
        // when the row is removed or the model is reset. A release after that matches no row.
        m_pressed = index;
        return false; // the view makes the row its current one
    }
    // A release opens or presses only where its press began: the listing a
    // click opened never takes that click's release for its own.
    const bool sameRow = m_pressed.isValid() && m_pressed == index;
    // Cleared only after the comparison above and before any signal, so one press answers at most
    // one release, also when a slot replaces the listing.
    m_pressed = QPersistentModelIndex();
    if (!sameRow)
        return true;
    const Layout l = layout(option.rect, index);
    const QPointF at = click.at;
    const FolderEntryModel::Row row = model->row(index.row());
    // The buttons lie inside the background, so they must be tested before it or a click on them
    // would open the folder.
    if (l.reveal.contains(at)) {
        Q_EMIT revealRequested(index);
    } else if (l.accessory.contains(at) && row.accessory != FolderEntryModel::Accessory::none) {
        if (row.accessory == FolderEntryModel::Accessory::lock)
            Q_EMIT lockRequested(index, l.accessory.toAlignedRect());
        else if (row.accessory == FolderEntryModel::Accessory::trash)
            Q_EMIT trashRequested(index);
    } else if (row.isEnterable && l.background.contains(at)) {
        Q_EMIT openRequested(index);
    }
    return true;
}

// Gives nullopt just for an index of another model. Away from the buttons it returns an empty text
// with an empty area, and over an accessory without a tip an empty text with that button's area.
std::optional<RowDelegate::ToolTip> FolderEntryDelegate::toolTipAt(const QPointF& at, const QStyleOptionViewItem& option,
                                                                   const QModelIndex& index) const
{
    const FolderEntryModel* model = modelOf(index);
    if (!model)
        return std::nullopt;
    const Layout l = layout(option.rect, index);
    const FolderEntryModel::Row row = model->row(index.row());
    QString tip;
    QRectF area;
    if (l.reveal.contains(at)) {
        tip = QStringLiteral("Show in Folder");
        area = l.reveal;
    } else if (l.accessory.contains(at)) {
        area = l.accessory;
        if (row.accessory == FolderEntryModel::Accessory::lock)
            tip = row.lockReason.value_or(QString());
        else if (row.accessory == FolderEntryModel::Accessory::trash || row.accessory == FolderEntryModel::Accessory::trashDisabled)
            tip = QStringLiteral("Move to Trash");
    }
    return ToolTip {tip, area};
}

} // namespace sprylo
