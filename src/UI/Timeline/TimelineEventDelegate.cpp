/*
 * Turns one row of events into a card on screen and answers the pointer over it. layout() is the
 * centre: from a group, the current time and the row's rectangle it works out where each part
 * sits. sizeHint(), paint(), clicked() and toolTipAt() call it afresh instead of storing
 * rectangles. What is drawn, what can be clicked and how tall the row is therefore agree, provided
 * they pass the same group, time, width and first-row flag. Wording comes from TimelineEventModel,
 * and clicks leave as signals without changing the model here.
 */
#include "UI/Timeline/TimelineEventDelegate.h"

#include "Core/TimelineFormat.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Timeline/TimelineChart.h"
#include "UI/Timeline/TimelineEventModel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

constexpr double rowGap = Spacing::m;
constexpr double cardPadding = Spacing::xl;
constexpr double cardRadius = 14;
constexpr double borderRadius = 12;
constexpr double columnGap = Spacing::xl;
constexpr double timeWidth = 70;
constexpr double iconSide = 30;
constexpr double iconSymbolSize = 15;
constexpr double textSpacing = Spacing::xs;
constexpr double chipPadX = 7;
constexpr double chipPadY = Spacing::xxxs;
constexpr double flowSpacing = Spacing::xs;
// The text column never gets narrower than this. In a very narrow list it then reaches past the
// card's padding.
constexpr double leastTextWidth = 60;

// layout() takes the button's padding from here and paint() its corner radius, so the hand-drawn
// button follows PrimaryButton's small size.
const PrimaryButton::Metrics buttonMetrics = PrimaryButton::metrics(PrimaryButton::ControlSize::small);

// layout() measures with this font and the ones below, and paint() draws with them. A different
// font on one side would let wrapped lines run out of their rectangles.
QFont timeFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold));
}
QFont dayFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont titleFont()
{
    return Fonts::system(TextStyle::headline, QFont::DemiBold);
}
QFont explanationFont()
{
    return Fonts::system(TextStyle::body);
}
QFont adviceFont()
{
    return Fonts::system(TextStyle::callout);
}
QFont chipFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::footnote, QFont::Medium));
}
QFont buttonFont()
{
    return Fonts::system(buttonMetrics.fontSize);
}
QFont alsoFont()
{
    return Fonts::system(TextStyle::footnote);
}

const TimelineEventModel* modelOf(const QModelIndex& index)
{
    // A dynamic cast, since the model class has no Q_OBJECT for qobject_cast to use. Another kind
    // of model, such as a proxy, gives null, and the callers then leave early.
    return index.isValid() ? dynamic_cast<const TimelineEventModel*>(index.model()) : nullptr;
}

double wrappedHeight(const QString& text, const QFont& font, double width)
{
    // The height of a million leaves only the width to limit the text. The width is held to at
    // least 1, so the rectangle never turns empty or negative.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height();
}

QSizeF chipSize(const QString& text)
{
    const QFontMetricsF m(chipFont());
    // Rounded up to whole pixels, so the padding never loses a fraction to the text. A text 40.3
    // wide gives 40.3 + 14 = 54.3, hence a chip 55 wide.
    return QSizeF(std::ceil(m.horizontalAdvance(text) + 2 * chipPadX), std::ceil(m.height() + 2 * chipPadY));
}

// The list's width: rows wrap their texts to it.
void paintChip(QPainter& p, const QRectF& r, const QString& text, const QColor& fill, const QColor& textColor)
{
    p.fillPath(Shapes::capsule(r), fill);
    p.setFont(chipFont());
    p.setPen(textColor);
    const QRectF inner = r.adjusted(chipPadX, 0, -chipPadX, 0);
    // A chip that layout() cut short ends in an ellipsis. The extra pixel keeps a rounding
    // difference from eliding a text that just fits.
    p.drawText(inner, Qt::AlignCenter, QFontMetricsF(chipFont()).elidedText(text, Qt::ElideRight, inner.width() + 1));
}

} // namespace

TimelineEventDelegate::TimelineEventDelegate(QObject* parent)
    : RowDelegate(parent)
{
}

// Places the parts from top to bottom, with y holding the bottom of the last one placed in the
// text column. Only the left, top and width of the rectangle matter: the height is a result, which
// is why sizeHint() can pass zero. Parts that the event lacks keep an empty rectangle or list, and
// paint() and the hit tests rely on that.
TimelineEventDelegate::Layout TimelineEventDelegate::layout(const TimelineEventGroup& group, const QDateTime& now,
                                                            const QRect& itemRect, bool first)
{
    Layout l;
    const TimelineEvent& lead = group.lead;
    // The gap is part of the row's rectangle but not of its card, so a click in it selects
    // nothing.
    const QRectF outer = QRectF(itemRect).adjusted(0, first ? 0 : rowGap, 0, 0);
    const QRectF inner = outer.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);

    // The time column, trailing-aligned, a point lower than the rest.
    const double timeH = QFontMetricsF(timeFont()).height();
    l.time = QRectF(inner.left(), inner.top() + Spacing::hairline, timeWidth, timeH);
    l.day = QRectF(inner.left(), l.time.bottom() + Spacing::xxxs, timeWidth, QFontMetricsF(dayFont()).height());
    l.icon = QRectF(l.time.right() + columnGap, inner.top(), iconSide, iconSide);

    const double left = l.icon.right() + columnGap;
    const double right = std::max(left + leastTextWidth, inner.right());
    const double width = right - left;
    double y = inner.top();
    l.title = QRectF(left, y, width, wrappedHeight(TimelineEventModel::title(group), titleFont(), width));
    y = l.title.bottom();
    if (const QString explanation = lead.explanation(); !explanation.isEmpty()) {
        l.explanation = QRectF(left, y + textSpacing, width, wrappedHeight(explanation, explanationFont(), width));
        y = l.explanation.bottom();
    }
    if (const auto advice = lead.advice()) {
        l.advice = QRectF(left, y + textSpacing, width, wrappedHeight(*advice, adviceFont(), width));
        y = l.advice.bottom();
    }

    // The facts, then the destination button at the trailing edge.
    const QStringList facts = lead.facts();
    // Chips share one font and padding, so the first one's height stands for all.
    double rowHeight = facts.isEmpty() ? 0 : chipSize(facts.first()).height();
    double chipsRight = right;
    if (const auto place = TimelineEventModel::destination(lead)) {
        const QFontMetricsF m(buttonFont());
        const QSizeF button(std::ceil(m.horizontalAdvance(place->first) + 2 * buttonMetrics.horizontalPadding),
                            std::ceil(m.height() + 2 * buttonMetrics.verticalPadding));
        rowHeight = std::max(rowHeight, button.height());
        // The top of 0 is a placeholder until the row's middle is known below. The chips have to
        // end a gap before the button.
        l.destination = QRectF(QPointF(right - button.width(), 0), button);
        chipsRight = l.destination.left() - Spacing::xs;
    }
    if (rowHeight > 0) {
        const double rowTop = y + textSpacing;
        const double mid = rowTop + rowHeight / 2;
        // Button and chips share one middle line. In a row 24 high, a chip 18 high starts 3 below
        // the row's top.
        l.destination.moveTop(mid - l.destination.height() / 2);
        double x = left;
        for (const QString& fact : facts) {
            const QSizeF size = chipSize(fact);
            // A chip that does not fit is cut; none starts without room for a few letters.
            const double w = std::min(size.width(), chipsRight - x);
            // With 7 of padding on both sides the limit is 26. If 20 remain, the loop stops; if 50
            // remain for a chip of 80, it becomes 50 wide and its text is elided. Facts are
            // dropped only from the end, so rectangle i still belongs to fact i.
            if (w < 2 * chipPadX + 12)
                break;
            l.facts << QRectF(x, mid - size.height() / 2, w, size.height());
            x += w + Spacing::xs;
        }
        y = rowTop + rowHeight;
    }

    // The earlier times, flowing onto more lines as they need.
    if (!group.repeats.isEmpty()) {
        // Listed in reading order: the word "Also", at most five chips, then the count of the
        // rest. The rectangles come out in the same order, which lets the first and the last be
        // taken off again below.
        QList<QSizeF> sizes;
        const QFontMetricsF also(alsoFont());
        sizes << QSizeF(std::ceil(also.horizontalAdvance(QStringLiteral("Also"))), std::ceil(also.height()));
        for (qsizetype i = 0; i < group.repeats.size() && i < TimelineEventModel::shownRepeats; ++i)
            sizes << chipSize(TimelineEventModel::repeatLabel(group.repeats[i], now));
        const QString more = TimelineEventModel::moreText(group);
        if (!more.isEmpty())
            sizes << QSizeF(std::ceil(also.horizontalAdvance(more)), std::ceil(also.height()));

        QList<QRectF> placed;
        double x = left, lineTop = y + textSpacing, lineHeight = 0;
        qsizetype lineStart = 0;
        // Centres the items of a finished line, since its height is known only once all of them
        // are placed. Beside a chip 18 high, a text 14 high moves down by 2. It reads lineTop and
        // lineHeight by reference, so it has to run before they move on to the next line.
        const auto closeLine = [&] {
            for (qsizetype k = lineStart; k < placed.size(); ++k)
                placed[k].moveTop(lineTop + (lineHeight - placed[k].height()) / 2);
        };
        for (const QSizeF& size : std::as_const(sizes)) {
            // The first item of a line is placed even when it is too wide, which avoids an empty
            // line above it.
            if (x > left && x + size.width() > right) {
                closeLine();
                lineTop += lineHeight + flowSpacing;
                x = left;
                lineHeight = 0;
                lineStart = placed.size();
            }
            // An item wider than the column is cut to it, but x then advances by the full width,
            // so an item after it goes to a new line.
            placed << QRectF(QPointF(x, lineTop), QSizeF(std::min(size.width(), width), size.height()));
            lineHeight = std::max(lineHeight, size.height());
            x += size.width() + flowSpacing;
        }
        // The loop closes a line only when another one starts, so the last is still open here.
        closeLine();
        l.also = placed.takeFirst();
        if (!more.isEmpty())
            l.more = placed.takeLast();
        l.repeats = placed;
        y = lineTop + lineHeight;
    }

    // The lowest of the three columns decides, so a short text cannot end the card above the icon
    // or the day. With the text ending at 40, the icon at 46 and the day at 38, the padding starts
    // at 46.
    const double bottom = std::max({y, l.icon.bottom(), l.day.bottom()}) + cardPadding;
    l.card = QRectF(outer.left(), outer.top(), outer.width(), bottom - outer.top());
    return l;
}

// Lays the row out at the origin, so the card's bottom edge is the whole row height, gap included.
// It is rounded up, as a row a fraction too low would clip the card.
QSize TimelineEventDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TimelineEventModel* model = modelOf(index);
    const int width = viewWidth(option);
    if (!model)
        return QSize(width, 0);
    const Layout l = layout(model->item(index), model->now(), QRect(0, 0, width, 0), index.row() == 0);
    return QSize(width, static_cast<int>(std::ceil(l.card.bottom())));
}

// Draws from back to front: surface, hover tint, highlight border, focus ring, then the contents.
// The width of option.rect has to be the one sizeHint() measured with, or the texts wrap
// differently and the card no longer fits its row.
void TimelineEventDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TimelineEventModel* model = modelOf(index);
    if (!model)
        return;
    const TimelineEventGroup& group = model->item(index);
    const TimelineEvent& lead = group.lead;
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    const Layout l = layout(group, model->now(), option.rect, index.row() == 0);
    const QColor shade = TimelineChart::shade(lead).resolve(a);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    Card::paintSurface(*p, l.card, cardRadius, a);
    // The hovered row is known only to a RowListView. With another widget, or none, the tint is
    // left out.
    const auto* list = qobject_cast<const RowListView*>(option.widget);
    if (list && list->hoveredIndex() == index)
        p->fillPath(Shapes::continuousRoundedRect(l.card, borderRadius), withOpacity(SystemColor::primary(a), 0.05));
    if (TimelineEventModel::isSelected(group, model->selectedEventID())) {
        p->setPen(QPen(withOpacity(shade, 0.7), 1.5));
        p->setBrush(Qt::NoBrush);
        // Inset by half the pen's 1.5, so the stroke covers 0 to 1.5 from the card's edge.
        p->drawPath(Shapes::continuousRoundedRect(l.card.adjusted(0.75, 0.75, -0.75, -0.75), borderRadius));
    }
    // The keyboard's row: a ring inside the highlight's border, so both show.
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(SystemColor::blue(a), 2));
        p->setBrush(Qt::NoBrush);
        // At an inset of 3, a pen of 2 covers 2 to 4 from the edge, which leaves half a pixel
        // between it and the highlight.
        p->drawPath(Shapes::continuousRoundedRect(l.card.adjusted(3, 3, -3, -3), borderRadius - 2));
    }

    p->setPen(SystemColor::primary(a));
    p->setFont(timeFont());
    p->drawText(l.time, Qt::AlignRight | Qt::AlignVCenter, TimelineEventModel::startTime(lead));
    p->setPen(SystemColor::secondary(a));
    p->setFont(dayFont());
    p->drawText(l.day, Qt::AlignRight | Qt::AlignVCenter, TimelineFormat::day(lead.start(), model->now()));

    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(shade, 0.14));
    p->drawEllipse(l.icon);
    const double side = Symbol::boxSide(iconSymbolSize);
    Symbol::paint(*p, QRectF(l.icon.center().x() - side / 2, l.icon.center().y() - side / 2, side, side),
                  TimelineEventModel::symbol(lead), shade);

    // Word wrap as in wrappedHeight(), so that lines break where they were measured.
    const int wrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    p->setPen(SystemColor::primary(a));
    p->setFont(titleFont());
    p->drawText(l.title, wrap, TimelineEventModel::title(group));
    if (!l.explanation.isNull()) {
        p->setFont(explanationFont());
        p->drawText(l.explanation, wrap, lead.explanation());
    }
    if (!l.advice.isNull()) {
        p->setPen(SystemColor::secondary(a));
        p->setFont(adviceFont());
        p->drawText(l.advice, wrap, lead.advice().value_or(QString()));
    }

    const QStringList facts = lead.facts();
    // Facts beyond the last rectangle found no room in layout() and are not drawn.
    for (qsizetype i = 0; i < l.facts.size() && i < facts.size(); ++i)
        paintChip(*p, l.facts[i], facts[i], SystemColor::tertiaryFill(a), SystemColor::secondary(a));

    if (const auto place = TimelineEventModel::destination(lead)) {
        // Inset by half the pen's width, which keeps the outline within the rectangle that
        // clicked() tests.
        const QRectF r = l.destination.adjusted(0.5, 0.5, -0.5, -0.5);
        p->fillPath(Shapes::continuousRoundedRect(r, buttonMetrics.cornerRadius), Palette::surface.resolve(a));
        p->setPen(QPen(a.isHighContrast() ? SystemColor::secondary(a) : withOpacity(SystemColor::primary(a), 0.2), 1));
        p->setBrush(Qt::NoBrush);
        p->drawPath(Shapes::continuousRoundedRect(r, buttonMetrics.cornerRadius));
        p->setPen(SystemColor::primary(a));
        p->setFont(buttonFont());
        p->drawText(l.destination, Qt::AlignCenter, place->first);
    }

    if (!group.repeats.isEmpty()) {
        p->setPen(SystemColor::secondary(a));
        p->setFont(alsoFont());
        p->drawText(l.also, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Also"));
        for (qsizetype i = 0; i < l.repeats.size() && i < group.repeats.size(); ++i) {
            const TimelineEvent& repeat = group.repeats[i];
            // Without a highlight the comparison is false for every id. The chip is tinted in its
            // own event's shade, while the row has its border too, since isSelected() counts
            // repeats.
            const bool selected = model->selectedEventID() == repeat.id();
            paintChip(*p, l.repeats[i], TimelineEventModel::repeatLabel(repeat, model->now()),
                      selected ? withOpacity(TimelineChart::shade(repeat).resolve(a), 0.2) : SystemColor::tertiaryFill(a),
                      SystemColor::primary(a));
        }
        if (!l.more.isNull()) {
            p->setPen(SystemColor::secondary(a));
            p->setFont(alsoFont());
            p->drawText(l.more, Qt::AlignLeft | Qt::AlignVCenter, TimelineEventModel::moreText(group));
        }
    }
    p->restore();
}

// Tests the small targets before the card that contains them, otherwise the card would take their
// clicks. For the button and the chips the press also returns true, but the signal waits for the
// release.
bool TimelineEventDelegate::clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const TimelineEventModel* model = modelOf(index);
    if (!model)
        return false;
    const TimelineEventGroup& group = model->item(index);
    const Layout l = layout(group, model->now(), option.rect, index.row() == 0);
    const QPointF at = click.at;
    const bool release = click.release;
    const auto destination = TimelineEventModel::destination(group.lead);
    if (destination && l.destination.contains(at)) {
        if (release)
            Q_EMIT openRequested(destination->second);
        return true;
    }
    for (qsizetype i = 0; i < l.repeats.size() && i < group.repeats.size(); ++i)
        if (l.repeats[i].contains(at)) {
            if (release)
                Q_EMIT selectRequested(group.repeats[i].id());
            return true;
        }
    // The rest of the card: the press makes it the keyboard's row too.
    if (release && l.card.contains(at)) {
        // Sends the row's own id, so a click outside the chips highlights the lead and not an
        // earlier time.
        Q_EMIT selectRequested(group.id());
        return true;
    }
    return false;
}

// Gives no value only for a foreign model. Away from the chips and the count it returns an empty
// text with an empty region; otherwise the region is the rectangle that the tip belongs to.
std::optional<RowDelegate::ToolTip> TimelineEventDelegate::toolTipAt(const QPointF& at, const QStyleOptionViewItem& option,
                                                                     const QModelIndex& index) const
{
    const TimelineEventModel* model = modelOf(index);
    if (!model)
        return std::nullopt;
    const Layout l = layout(model->item(index), model->now(), option.rect, index.row() == 0);
    QString tip;
    QRectF region;
    for (const QRectF& chip : l.repeats)
        if (chip.contains(at)) {
            tip = QStringLiteral("Highlight on the chart");
            region = chip;
        }
    if (!l.more.isNull() && l.more.contains(at)) {
        tip = QStringLiteral("Every time is marked on the chart above.");
        region = l.more;
    }
    return ToolTip {tip, region};
}

} // namespace sprylo
