/*
 * Draws the rule and item rows of the cleanup lists and turns clicks on them into signals. The
 * geometry comes from layout(), worked out afresh from the model at each call: sizeHint() goes
 * through rowHeight() to measure a row, while paint(), clicked() and toolTipAt() place the same
 * parts in the row's real rectangle, so a control is hit where it was drawn. Ticks come from the
 * selection link, while holders, sizes and open state come from the model. Section rows get no
 * height, no drawing and no clicks here. A change to a font, text or gap must reach both the
 * measuring and the drawing.
 */
#include "UI/Storage/CleanupRowDelegate.h"

#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/RelativeDate.h"
#include "Platform/FileNames.h"
#include "Storage/Cleanup/CleanupCost.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/CleanupListModel.h"
#include "UI/Storage/SelectionBox.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StoragePaths.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

using Level = CleanupListModel::Level;

constexpr double summaryPadding = 9; // above and below a rule's line
constexpr double symbolFrame = 20;
constexpr double symbolSize = 14;
// Also the least height of a rule's line: with the padding, a closed rule is at least 9 + 20 + 9 =
// 38 high.
constexpr double chevronSide = 20;
constexpr double detailsLeading = 64; // opened details and items
constexpr double detailsTrailing = 32;
// Closes a rule's block: below the details when no items are listed, otherwise below the last
// item.
constexpr double detailsBottom = 10;
constexpr double revealSymbol = 12;
constexpr double hoverRadius = 7;
constexpr double itemRadius = 6;

// The fonts come from functions so that layout() measures with the very font paint() draws with.
// Setting a different font in only one of the two would clip or elide text.
QFont titleFont()
{
    return Fonts::system(TextStyle::body, QFont::Medium);
}
QFont lineFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont holderFont()
{
    return Fonts::system(TextStyle::footnote, QFont::Medium);
}
// Digits of equal width keep the right-aligned amounts lined up from row to row.
QFont totalFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold));
}
QFont explanationFont()
{
    return Fonts::system(TextStyle::callout);
}
QFont nameFont()
{
    return Fonts::system(TextStyle::callout);
}
QFont dateFont()
{
    return Fonts::system(TextStyle::caption);
}
QFont sizeFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::callout));
}
// Quit is painted, not a widget, so it borrows the mini button's font size here, its padding in
// quitSize() and its corner radius in paint().
QFont quitFont()
{
    return Fonts::system(PrimaryButton::metrics(PrimaryButton::ControlSize::mini).fontSize);
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

// Both measured and drawn, so the button always fits its own label.
QString quitText(const HoldingApp& app)
{
    return QStringLiteral("Quit ") + FileNames::visible(app.name);
}

// Rounded up because drawText() elides to the rectangle's width: a fraction too little could cut
// the label.
QSizeF quitSize(const HoldingApp& app)
{
    const auto m = PrimaryButton::metrics(PrimaryButton::ControlSize::mini);
    const QFontMetricsF fm(quitFont());
    return {std::ceil(fm.horizontalAdvance(quitText(app)) + 2 * m.horizontalPadding),
            std::ceil(fm.height() + 2 * m.verticalPadding)};
}

// The height is practically unbounded so that wrapping alone decides the result. The width is kept
// at 1 or more, since a narrow view can make the room between the details' margins zero or
// negative.
double wrappedHeight(const QString& text, const QFont& font, double width)
{
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height();
}

QColor safetyColor(CleanupRule::Safety safety, Appearance a)
{
    switch (safety) {
    case CleanupRule::Safety::rebuildsAutomatically: return SystemColor::purple(a);
    case CleanupRule::Safety::reviewFirst: return SystemColor::orange(a);
    case CleanupRule::Safety::refillsWithUse: return SystemColor::teal(a);
    }
    // Reached only by a value that none of the cases names.
    return SystemColor::secondary(a);
}

// Draws a single line, cut with an ellipsis to the rectangle's width. It leaves its font and pen
// set on the painter, so code that draws text directly afterwards must set its own.
void drawText(QPainter* p, const QRectF& r, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, Qt::TextElideMode elide = Qt::ElideRight)
{
    p->setFont(font);
    p->setPen(color);
    p->drawText(r, align, QFontMetricsF(font).elidedText(text, elide, r.width()));
}

void drawFocus(QPainter* p, const QRectF& r, double radius, Appearance a)
{
    p->save();
    p->setPen(QPen(FocusRing::color(a), FocusRing::thickness));
    p->setBrush(Qt::NoBrush);
    // The pen is centred on the path, so the inset makes room for its outer half, in full up to a
    // thickness of 2.
    p->drawPath(Shapes::continuousRoundedRect(r.adjusted(1, 1, -1, -1), radius));
    p->restore();
}

} // namespace

CleanupRowDelegate::CleanupRowDelegate(SelectionLink& link, const Clock& clock, QObject* parent)
    : RowDelegate(parent)
    , m_link(link)
    , m_clock(clock)
{
}

// Null for an invalid index or one of another model, such as a proxy. Callers then give the row no
// height, draw nothing and take no clicks.
const CleanupListModel* CleanupRowDelegate::modelOf(const QModelIndex& index) const
{
    return qobject_cast<const CleanupListModel*>(index.model());
}

// Places the parts of one row inside `rect`. Parts the row lacks stay null, and callers test for
// that: no Quit without a holder, no details while closed. Heights follow from the width and the
// contents, not from the height of `rect`, which is what lets rowHeight() ask before the row has
// one.
CleanupRowDelegate::Layout CleanupRowDelegate::layout(const QModelIndex& index, const QRect& rect) const
{
    Layout l;
    const CleanupListModel* model = modelOf(index);
    if (!model || !index.isValid())
        return l;
    const QRectF r(rect);
    if (model->level(index) == Level::rule) {
        const CleanupRule& rule = model->rule(index);
        const uint64_t bytes = model->bytes(index);
        const auto holder = model->holder(index);
        const auto cost = CleanupListModel::costLine(rule, bytes);
        double textHeight = lineHeight(titleFont());
        double second = 0;
        // A holder takes the place of the cost line, so its line must be tall enough for the Quit
        // button too. The holder is tested first here, again below where the line is placed, and
        // in paint(); the three must agree, or text is drawn into the wrong rectangle.
        if (holder)
            second = std::max(lineHeight(holderFont()), quitSize(*holder).height());
        else if (cost)
            second = lineHeight(lineFont());
        // Without a second line there is no gap either, and the title is centred alone.
        if (second > 0)
            textHeight += Spacing::xxs + second;
        const double h = std::max({SelectionBox::side, textHeight, lineHeight(totalFont()), chevronSide});
        const double top = r.top() + summaryPadding;
        const double mid = top + h / 2;
        l.box = QRectF(r.left(), mid - SelectionBox::side / 2, SelectionBox::side, SelectionBox::side);
        const double left = l.box.right() + Spacing::l;
        // Reaches into the padding above and below, so the hover shape stands clear of the text.
        // The tick box stays outside, to its left.
        l.summary = QRectF(left, top - Spacing::xxs, r.right() - left, h + 2 * Spacing::xxs);
        l.symbol = QRectF(left, mid - Symbol::boxSide(symbolSize) / 2, symbolFrame, Symbol::boxSide(symbolSize));
        // The line is filled from both ends: the chevron and then the total from the right, box
        // and symbol from the left. The title gets what remains.
        l.chevron = QRectF(r.right() - chevronSide - Spacing::xxs, mid - chevronSide / 2, chevronSide, chevronSide);
        const double totalWidth = std::ceil(QFontMetricsF(totalFont()).horizontalAdvance(ByteFormat::diskBytes(bytes)));
        l.total = QRectF(l.chevron.left() - Spacing::l - totalWidth, mid - lineHeight(totalFont()) / 2, totalWidth,
                         lineHeight(totalFont()));
        const double textLeft = l.symbol.right() + Spacing::l;
        // The floor keeps the width positive in a very narrow view, where the text may then run
        // under the total.
        const double textWidth = std::max(20.0, l.total.left() - Spacing::l - textLeft);
        const double textTop = mid - textHeight / 2;
        l.title = QRectF(textLeft, textTop, textWidth, lineHeight(titleFont()));
        if (holder) {
            const QSizeF q = quitSize(*holder);
            const double y = l.title.bottom() + Spacing::xxs;
            // A long name gives way to the button: with 300 of text width, a name 210 wide is cut
            // to 180, while one 90.4 wide gets 91 and is shown whole. The measured string must be
            // the one paint() draws.
            const double nameWidth = std::min(
                textWidth * 0.6,
                std::ceil(
                    QFontMetricsF(holderFont()).horizontalAdvance(FileNames::visible(holder->name) + QStringLiteral(" is open"))));
            l.line = QRectF(textLeft, y + (second - lineHeight(holderFont())) / 2, nameWidth, lineHeight(holderFont()));
            l.quit = QRectF(l.line.right() + Spacing::s, y + (second - q.height()) / 2, q.width(), q.height());
        } else if (cost) {
            l.line = QRectF(textLeft, l.title.bottom() + Spacing::xxs, textWidth, lineHeight(lineFont()));
        }
        double bottom = top + h + summaryPadding;
        if (model->isExpanded(index)) {
            // A row 600 wide leaves 600 - 64 - 32 = 504 for the text. Wrapping depends on this
            // width, so an open rule's height changes with the view's.
            const double width = r.width() - detailsLeading - detailsTrailing;
            const double eh = wrappedHeight(CleanupListModel::hoverText(rule, bytes), explanationFont(), width);
            l.details = QRectF(r.left() + detailsLeading, bottom, width, eh);
            // With items below, only a small gap is needed, as the last item brings the closing
            // space. rowHeight() repeats this sum and must change with it.
            bottom = l.details.bottom() + (model->rowCount(index) == 0 ? detailsBottom : Spacing::s);
        }
        // When an open rule has items, the line belongs below them, and the last item draws it.
        if (!model->isLastRule(index) && !model->isExpanded(index))
            l.divider = QRectF(r.left(), bottom - 1, r.width(), 1);
        return l;
    }
    if (model->level(index) == Level::item) {
        // The name, and under it where the item lies (and when it changed).
        const double content = std::max(lineHeight(nameFont()) + Spacing::hairline + lineHeight(dateFont()), SelectionBox::side);
        l.itemRow = QRectF(r.left() + detailsLeading, r.top(), r.width() - detailsLeading - detailsTrailing,
                           content + 2 * Spacing::xxs);
        const double mid = l.itemRow.center().y();
        const QRectF inner = l.itemRow.adjusted(Spacing::s, Spacing::xxs, -Spacing::s, -Spacing::xxs);
        l.box = QRectF(inner.left(), mid - SelectionBox::side / 2, SelectionBox::side, SelectionBox::side);
        const double sizeWidth = std::ceil(QFontMetricsF(sizeFont()).horizontalAdvance(ByteFormat::diskBytes(model->bytes(index))));
        l.size = QRectF(inner.right() - sizeWidth, mid - lineHeight(sizeFont()) / 2, sizeWidth, lineHeight(sizeFont()));
        const double revealSide = Symbol::boxSide(revealSymbol) + Spacing::xxs;
        // Room for the symbol is kept in every item row, though it is drawn only under the pointer
        // or focus, so the name doesn't shift or get cut anew on hover.
        l.reveal = QRectF(l.size.left() - Spacing::m - revealSide, mid - revealSide / 2, revealSide, revealSide);
        const double textLeft = l.box.right() + Spacing::m;
        const double textWidth = std::max(20.0, l.reveal.left() - Spacing::s - textLeft);
        const double textTop = mid - (lineHeight(nameFont()) + Spacing::hairline + lineHeight(dateFont())) / 2;
        l.name = QRectF(textLeft, textTop, textWidth, lineHeight(nameFont()));
        l.date = QRectF(textLeft, l.name.bottom() + Spacing::hairline, textWidth, lineHeight(dateFont()));
        const QModelIndex rule = index.parent();
        // Counts the rows listed now, so when the last item leaves, the one above it takes over
        // its divider and its taller row.
        const bool lastItem = index.row() == model->rowCount(rule) - 1;
        if (lastItem && !model->isLastRule(rule))
            l.divider = QRectF(r.left(), r.bottom(), r.width(), 1);
    }
    return l;
}

// The age is reckoned at each call, so it is as fresh as the last painting. An item without a date
// shows its place alone.
QString CleanupRowDelegate::secondLine(const ReclaimableItem& item) const
{
    QString line = CleanupListModel::placeLine(item);
    if (item.modificationDate)
        line += QStringLiteral(" · Modified ") + RelativeDate::string(*item.modificationDate, m_clock.now());
    return line;
}

int CleanupRowDelegate::rowHeight(const QModelIndex& index, int width) const
{
    const CleanupListModel* model = modelOf(index);
    if (!model || !index.isValid() || model->level(index) == Level::section)
        return 0;
    // The 1000 is arbitrary: only an item's divider depends on the rectangle's height, and it
    // isn't read here.
    const Layout l = layout(index, QRect(0, 0, width, 1000));
    if (model->level(index) == Level::rule) {
        double bottom = l.summary.bottom() - Spacing::xxs + summaryPadding; // the summary's hover shape reaches into the padding
        if (!l.details.isNull())
            bottom = l.details.bottom() + (model->rowCount(index) == 0 ? detailsBottom : Spacing::s);
        return int(std::ceil(bottom));
    }
    const bool lastItem = index.row() == model->rowCount(index.parent()) - 1;
    // Rounded up, since a row's height is whole pixels and rounding down would cut its lower edge.
    return int(std::ceil(l.itemRow.height() + (lastItem ? detailsBottom : Spacing::xxxs)));
}

QSize CleanupRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = viewWidth(option);
    return QSize(width, rowHeight(index, width));
}

void CleanupRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CleanupListModel* model = modelOf(index);
    if (!model || model->level(index) == Level::section)
        return;
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    const auto* view = qobject_cast<const RowTreeView*>(option.widget);
    const bool hovered = view && view->hoveredIndex() == index;
    // The current row keeps its ring only while the view itself has the keyboard focus.
    const bool focused = (option.state & QStyle::State_HasFocus) && view && view->hasFocus();
    const bool held = model->isHeld(index);
    const Layout l = layout(index, option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const auto status = trashStatus(index);
    if (model->level(index) == Level::rule) {
        const CleanupRule& rule = model->rule(index);
        const uint64_t bytes = model->bytes(index);
        if (hovered)
            p->fillPath(Shapes::continuousRoundedRect(l.summary, hoverRadius), withOpacity(SystemColor::primary(a), 0.05));
        SelectionBox::paint(*p, l.box, m_link.state(index), status, held, a, m_spinnerStep);
        // The symbol's rectangle is symbolFrame wide but only as tall as its box. Taking half the
        // difference off each side leaves a centred square: a box of 16 loses 2 left and right of
        // 20.
        Symbol::paint(*p, l.symbol.adjusted((symbolFrame - l.symbol.height()) / 2, 0, -(symbolFrame - l.symbol.height()) / 2, 0),
                      rule.symbolName, safetyColor(rule.safety, a));
        drawText(p, l.title, FileNames::visible(rule.title), titleFont(), SystemColor::primary(a));
        if (const auto holder = model->holder(index)) {
            drawText(p, l.line, FileNames::visible(holder->name) + QStringLiteral(" is open"), holderFont(),
                     Palette::warning.resolve(a));
            const double radius = PrimaryButton::metrics(PrimaryButton::ControlSize::mini).cornerRadius;
            // Half a pixel in, so the outline, one wide, stays within the button's rectangle.
            const QRectF q = l.quit.adjusted(0.5, 0.5, -0.5, -0.5);
            p->fillPath(Shapes::continuousRoundedRect(q, radius), Palette::surface.resolve(a));
            p->setPen(QPen(withOpacity(SystemColor::primary(a), 0.2), 1));
            p->setBrush(Qt::NoBrush);
            p->drawPath(Shapes::continuousRoundedRect(q, radius));
            drawText(p, l.quit, quitText(*holder), quitFont(), SystemColor::primary(a), Qt::AlignCenter);
        } else if (const auto cost = CleanupListModel::costLine(rule, bytes)) {
            drawText(p, l.line, *cost, lineFont(), SystemColor::secondary(a));
        }
        drawText(p, l.total, ByteFormat::diskBytes(bytes), totalFont(), SystemColor::primary(a), Qt::AlignRight | Qt::AlignVCenter);
        // The chevron points down while the rule is open.
        p->save();
        const QPointF centre = l.chevron.center();
        // Turning about the chevron's own centre keeps it in place; without the two moves it would
        // swing around the painter's origin. The inner save and restore keep the turn from the
        // text drawn next.
        p->translate(centre);
        if (model->isExpanded(index))
            p->rotate(90);
        p->translate(-centre);
        const double side = Symbol::boxSide(TextStyle::footnote);
        Symbol::paint(*p, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), QStringLiteral("chevron.right"),
                      SystemColor::secondary(a));
        p->restore();
        if (!l.details.isNull()) {
            p->setFont(explanationFont());
            p->setPen(SystemColor::secondary(a));
            // Drawn directly because it wraps over several lines. Font, width and wrapping match
            // wrappedHeight(), which set the height.
            p->drawText(l.details, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, CleanupListModel::hoverText(rule, bytes));
        }
        // The ring spans the row's full width, tick box included, but leaves out the opened
        // details.
        if (focused)
            drawFocus(p, QRectF(option.rect.left(), l.summary.top(), option.rect.width(), l.summary.height()), hoverRadius, a);
    } else {
        const ReclaimableItem& item = model->item(index);
        if (hovered)
            p->fillPath(Shapes::continuousRoundedRect(l.itemRow, itemRadius), withOpacity(SystemColor::primary(a), 0.05));
        SelectionBox::paint(*p, l.box, m_link.state(index), status, held, a, m_spinnerStep);
        // Cut in the middle, so both the start of a name and its extension stay readable.
        drawText(p, l.name, CleanupListModel::name(item), nameFont(), SystemColor::primary(a), Qt::AlignLeft | Qt::AlignVCenter,
                 Qt::ElideMiddle);
        drawText(p, l.date, secondLine(item), dateFont(), SystemColor::secondary(a), Qt::AlignLeft | Qt::AlignVCenter,
                 Qt::ElideMiddle);
        if (hovered || focused)
            Symbol::paint(*p, l.reveal.adjusted(Spacing::xxxs, Spacing::xxxs, -Spacing::xxxs, -Spacing::xxxs),
                          QStringLiteral("magnifyingglass"), SystemColor::secondary(a));
        drawText(p, l.size, ByteFormat::diskBytes(model->bytes(index)), sizeFont(), SystemColor::secondary(a),
                 Qt::AlignRight | Qt::AlignVCenter);
        if (focused)
            drawFocus(p, l.itemRow, itemRadius, a);
    }
    if (!l.divider.isNull())
        p->fillRect(l.divider, withOpacity(SystemColor::separator(a), 0.5));
    p->restore();
}

// Returns true wherever a control takes the click, pressed or released, but emits only on release.
// Elsewhere, such as on the opened details or an item's name, it returns false.
bool CleanupRowDelegate::clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const CleanupListModel* model = modelOf(index);
    if (!model || model->level(index) == Level::section)
        return false;
    const Layout l = layout(index, option.rect);
    const QPointF at = click.at;
    const bool release = click.release;
    // Tested first, with a margin that makes the small box easier to hit.
    if (l.box.adjusted(-Spacing::xxs, -Spacing::xxs, Spacing::xxs, Spacing::xxs).contains(at)) {
        const bool held = model->isHeld(index);
        // A box that takes no clicks now still claims them, so nothing else in the row reacts.
        if (release && SelectionBox::takesClicks(trashStatus(index), held))
            Q_EMIT tickRequested(index);
        return true;
    }
    if (model->level(index) == Level::rule) {
        // Quit lies inside the summary, so it must be tested before it, or pressing it would open
        // or close the rule.
        if (!l.quit.isNull() && l.quit.contains(at)) {
            if (release)
                Q_EMIT quitRequested(index);
            return true;
        }
        if (l.summary.contains(at)) {
            if (release)
                Q_EMIT expandRequested(index);
            return true;
        }
        return false;
    }
    if (l.reveal.contains(at)) {
        if (release)
            Q_EMIT revealRequested(index);
        return true;
    }
    return false;
}

std::optional<RowDelegate::ToolTip> CleanupRowDelegate::toolTipAt(const QPointF& at, const QStyleOptionViewItem& option,
                                                                  const QModelIndex& index) const
{
    const CleanupListModel* model = modelOf(index);
    if (!model || model->level(index) == Level::section)
        return std::nullopt;
    const Layout l = layout(index, option.rect);
    QString tip;
    QRectF region;
    if (model->level(index) == Level::rule) {
        // Over Quit the rule's text stays away, as the button is no part of what it explains.
        if (l.summary.contains(at) && !(l.quit.isValid() && l.quit.contains(at))) {
            tip = CleanupListModel::hoverText(model->rule(index), model->bytes(index));
            region = l.summary;
        }
    } else if (l.reveal.contains(at)) {
        tip = QStringLiteral("Show in Folder");
        region = l.reveal;
    } else if (l.itemRow.contains(at)) {
        // The row's second line may be cut, and it names only the folder unless the item has a
        // label; here the item's place is given whole.
        tip = StoragePaths::tilde(CleanupListModel::place(model->item(index)));
        region = l.itemRow;
    }
    // A point outside these regions yields an empty text and a null region, not nullopt, which is
    // kept for rows this delegate doesn't draw.
    return ToolTip {tip, region};
}

} // namespace sprylo
