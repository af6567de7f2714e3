/*
 * Draws the background-items list, in which vendor headings are followed by item rows that
 * together look like one card per vendor. Sizing, painting, clicks and tooltips for an item row
 * all take their rectangles from layout(), so what is drawn and what reacts to the pointer stay in
 * step. A row's height depends on its width, because the explanation wraps; sizeHint therefore
 * measures with the view's width before paint receives the final rectangle. What the trailing
 * control says, and whether it is a button or plain text, follows from
 * BackgroundItemsList::action. A click on the button is only reported, through actionTriggered; no
 * item is changed here.
 */
#include "UI/BackgroundItems/BackgroundItemDelegate.h"

#include "Platform/FileNames.h"
#include "UI/BackgroundItems/BackgroundItemsList.h"
#include "UI/BackgroundItems/BackgroundItemsModel.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

// Space between the card's edge and its rows: left and right on each row, but above only the
// group's first row and below only its last.
constexpr double cardPadding = Spacing::xxs;
constexpr double hPadding = Spacing::m;
constexpr double vPadding = Spacing::xs;
constexpr double gap = Spacing::m;
constexpr double dotSide = 6;
constexpr double groupSpacing = Spacing::l;
constexpr double headingSpacing = Spacing::xxs;
constexpr double lineSpacing = Spacing::hairline;

const QString updaterHelp = QStringLiteral("Checks for updates in the background. Turning it off does not stop you "
                                           "updating the app yourself.");

// The font helpers below serve both measuring and drawing. Using a different font in one of the
// two would clip text or leave gaps.
QFont vendorFont()
{
    return Fonts::system(TextStyle::callout, QFont::DemiBold);
}
QFont countFont()
{
    return Fonts::system(TextStyle::caption, QFont::Medium);
}
QFont nameFont()
{
    return Fonts::system(TextStyle::callout, QFont::Medium);
}
QFont explanationFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont stateFont()
{
    return Fonts::system(TextStyle::caption, QFont::DemiBold);
}
QFont detailFont()
{
    return Fonts::system(TextStyle::caption);
}
QFont buttonFont()
{
    return Fonts::system(TextStyle::footnote, QFont::Medium);
}
QFont badgeFont()
{
    QFont font = Fonts::system(TextStyle::caption2, QFont::DemiBold);
    // The extra spacing is part of the font, so horizontalAdvance counts it when layout() sizes
    // the badge.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

// Gives null for an invalid index and for a model that is not a BackgroundItemsModel itself, such
// as a proxy placed in between; callers must check. The pointer refers to the model's own entry,
// so use it at once and don't keep it.
const BackgroundItemsEntry* entryOf(const QModelIndex& index)
{
    const auto* model = dynamic_cast<const BackgroundItemsModel*>(index.model());
    return model && index.isValid() ? &model->item(index) : nullptr;
}

// Starts with a separator because it is drawn directly after the state label, on the same line.
QString detailText(const LaunchItem& item)
{
    return QStringLiteral(" · ") + BackgroundItemsList::scopeText(item.scope) + QStringLiteral(" · ")
        + FileNames::visible(item.label);
}

// The height of 1e6 leaves the width as the only limit, so the result is the full wrapped height.
// The wrap flag must match the one paint() uses for the explanation, or the text would outgrow its
// rectangle.
double wrappedHeight(const QString& text, const QFont& font, double width)
{
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height();
}

} // namespace

BackgroundItemDelegate::BackgroundItemDelegate(QObject* parent)
    : RowDelegate(parent)
{
}

QString BackgroundItemDelegate::actionText(const LaunchItem& item)
{
    switch (BackgroundItemsList::action(item)) {
    case BackgroundItemsList::Action::enable: return QStringLiteral("Enable");
    case BackgroundItemsList::Action::needsAdmin: return QStringLiteral("Needs admin");
    case BackgroundItemsList::Action::locked: return LaunchItem::lockText(item.lock);
    case BackgroundItemsList::Action::disable: return QStringLiteral("Disable");
    }
    // Reached only if the action matches none of the cases. Without a default label, compilers can
    // warn when a new action is not handled.
    return {};
}

QString BackgroundItemDelegate::actionToolTip(const LaunchItem& item)
{
    switch (BackgroundItemsList::action(item)) {
    case BackgroundItemsList::Action::enable: return QStringLiteral("Load it again and let it start at login");
    case BackgroundItemsList::Action::needsAdmin:
        return QStringLiteral("System helpers can\u2019t be changed without an administrator password.");
    case BackgroundItemsList::Action::locked: return LaunchItem::lockExplanation(item.lock);
    case BackgroundItemsList::Action::disable: return {};
    }
    return {};
}

// Decides three things together: the capsule shape in layout(), how paint() draws the control, and
// whether clicked() reacts. The other two actions appear as plain text.
bool BackgroundItemDelegate::actionIsButton(const LaunchItem& item)
{
    const auto action = BackgroundItemsList::action(item);
    return action == BackgroundItemsList::Action::enable || action == BackgroundItemsList::Action::disable;
}

// The result must equal what paint() takes off the heading's rectangle: groupSpacing above all but
// the first heading, and headingSpacing below each. The 2 added to the count's height is the
// badge's vertical padding, also repeated there.
int BackgroundItemDelegate::headingHeight(bool first)
{
    const double badge = QFontMetricsF(countFont()).height() + 2;
    const double line = std::max(QFontMetricsF(vendorFont()).height(), badge);
    return static_cast<int>(std::ceil((first ? 0 : groupSpacing) + line + headingSpacing));
}

BackgroundItemDelegate::Layout BackgroundItemDelegate::layout(const BackgroundItemsEntry& entry, const QRect& itemRect)
{
    Layout l;
    const LaunchItem& item = entry.item;
    l.card = QRectF(itemRect);
    // With a cardPadding of 4, a group's only row is inset by 4 on all sides, while a middle row
    // is inset left and right only and so meets its neighbours.
    l.row = l.card.adjusted(cardPadding, entry.firstInGroup ? cardPadding : 0, -cardPadding, entry.lastInGroup ? -cardPadding : 0);
    const QRectF inner = l.row.adjusted(hPadding, vPadding, -hPadding, -vPadding);
    const double midY = inner.center().y();

    // From the trailing edge: the control, then the badge.
    double right = inner.right();
    if (actionIsButton(item)) {
        const QFontMetricsF m(buttonFont());
        // The 22 is room for both ends of the capsule: a text 40.2 wide gives a button 63 wide,
        // with about 11 on each side.
        const double w = std::ceil(m.horizontalAdvance(actionText(item)) + 22);
        const double h = std::ceil(m.height() + 10);
        l.action = QRectF(right - w, midY - h / 2, w, h);
    } else {
        const QFontMetricsF m(detailFont());
        const double w = std::ceil(m.horizontalAdvance(actionText(item)));
        l.action = QRectF(right - w, midY - m.height() / 2, w, m.height());
    }
    right = l.action.left() - gap;
    // For other items the badge stays a null rectangle, which paint() and toolTipAt() test for,
    // and the text gets the space.
    if (item.purpose == LaunchItem::Purpose::updater) {
        const QFontMetricsF m(badgeFont());
        const double w = std::ceil(m.horizontalAdvance(QStringLiteral("UPDATER")) + 10);
        const double h = std::ceil(m.height() + 4);
        l.badge = QRectF(right - w, midY - h / 2, w, h);
        right = l.badge.left() - gap;
    }
    right -= Spacing::s; // the flexible space's least width

    l.dot = QRectF(inner.left(), midY - dotSide / 2, dotSide, dotSide);
    const double textLeft = l.dot.right() + gap;
    // The floor of 40 keeps the width positive in a very narrow list, where the controls could use
    // up all the room.
    const double textWidth = std::max(40.0, right - textLeft);
    double y = inner.top();
    const double nameH = QFontMetricsF(nameFont()).height();
    l.name = QRectF(textLeft, y, textWidth, nameH);
    y += nameH + lineSpacing;
    const auto description = LaunchItemNames::describe(item);
    // Without an explanation y does not move, so the state line follows directly below the name
    // and the row is shorter.
    if (description.explanation) {
        const double h = wrappedHeight(*description.explanation, explanationFont(), textWidth);
        l.explanation = QRectF(textLeft, y, textWidth, h);
        y += h + lineSpacing;
    }
    const double detailH = QFontMetricsF(detailFont()).height();
    // State and detail share one line, and the state is served first. With a textWidth of 300 and
    // a label 52.3 wide, the state gets 53 and the detail 247; a label wider than 300 leaves the
    // detail 0.
    const double stateW = std::min(textWidth, std::ceil(QFontMetricsF(stateFont()).horizontalAdvance(item.stateLabel())));
    l.state = QRectF(textLeft, y, stateW, detailH);
    l.detail = QRectF(textLeft + stateW, y, std::max(0.0, textWidth - stateW), detailH);
    return l;
}

int BackgroundItemDelegate::rowHeight(const BackgroundItemsEntry& entry, int width)
{
    // The height of 1000 is arbitrary: the text is stacked from the top, so its extent doesn't
    // depend on it, and of the vertically centred controls only the heights are used. The paddings
    // added below must mirror those layout() subtracts. With content 48 high and a button 26 high,
    // the inner height is 48.
    const Layout l = layout(entry, QRect(0, 0, width, 1000));
    const double content = l.detail.bottom() - l.name.top();
    const double controls = std::max(l.action.height(), l.badge.height());
    const double inner = std::max(content, controls);
    return static_cast<int>(
        std::ceil(inner + 2 * vPadding + (entry.firstInGroup ? cardPadding : 0) + (entry.lastInGroup ? cardPadding : 0)));
}

QSize BackgroundItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const BackgroundItemsEntry* entry = entryOf(index);
    const int width = viewWidth(option);
    if (!entry)
        return QSize(width, 0);
    // Row 0 is the only heading without space above it; paint() makes the same test.
    if (entry->kind == BackgroundItemsEntry::Kind::vendor)
        return QSize(width, headingHeight(index.row() == 0));
    return QSize(width, rowHeight(*entry, width));
}

void BackgroundItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const BackgroundItemsEntry* entry = entryOf(index);
    if (!entry)
        return;
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    // Each way out from here on needs a matching restore(), including the early return for
    // headings.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    if (entry->kind == BackgroundItemsEntry::Kind::vendor) {
        const QRectF r = QRectF(option.rect).adjusted(0, index.row() == 0 ? 0 : groupSpacing, 0, -headingSpacing);
        const QFontMetricsF vm(vendorFont());
        // Keeps 40 free for the count badge. In a heading 300 wide, a name measuring 120 gets 121
        // and the badge follows it closely; one measuring 400 is cut to 260 and elided.
        const double vendorW = std::min(r.width() - 40, vm.horizontalAdvance(entry->vendor) + 1);
        p->setFont(vendorFont());
        p->setPen(SystemColor::primary(a));
        p->drawText(QRectF(r.left(), r.top(), vendorW, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    vm.elidedText(entry->vendor, Qt::ElideRight, vendorW));
        const QString count = QString::number(entry->count);
        const QFontMetricsF cm(countFont());
        const QRectF badge(r.left() + vendorW + Spacing::xs, r.center().y() - (cm.height() + 2) / 2,
                           std::ceil(cm.horizontalAdvance(count) + 10), cm.height() + 2);
        p->fillPath(Shapes::capsule(badge), withOpacity(SystemColor::primary(a), 0.08));
        p->setFont(countFont());
        p->setPen(SystemColor::secondary(a));
        p->drawText(badge, Qt::AlignCenter, count);
        p->restore();
        return;
    }

    const LaunchItem& item = entry->item;
    const Layout l = layout(*entry, option.rect);

    // The row's share of its vendor's card: the first row carries the top
    // corners, the last the bottom ones.
    p->save();
    p->setClipRect(l.card);
    // Must exceed the corner radius of 14. On a side where the card continues, the surface is
    // drawn 40 past the clip, so its rounded corners fall outside and only straight edges show.
    const double reach = 40;
    const QRectF whole = l.card.adjusted(0, entry->firstInGroup ? 0 : -reach, 0, entry->lastInGroup ? 0 : reach);
    Card::paintSurface(*p, whole, 14, a);
    p->restore();
    if (!entry->lastInGroup)
        p->fillRect(QRectF(l.row.left(), l.card.bottom() - 1, l.row.width(), 1), withOpacity(SystemColor::separator(a), 0.3));
    // The ring is inset by 0.75, half its pen width, so the whole stroke stays inside the row.
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(SystemColor::blue(a), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawPath(Shapes::continuousRoundedRect(l.row.adjusted(0.75, 0.75, -0.75, -0.75), 10));
    }

    p->setPen(Qt::NoPen);
    p->setBrush(BackgroundItemsList::statusColor(item, a));
    p->drawEllipse(l.dot);

    const auto description = LaunchItemNames::describe(item);
    p->setFont(nameFont());
    p->setPen(SystemColor::primary(a));
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(nameFont()).elidedText(FileNames::visible(description.name), Qt::ElideMiddle, l.name.width()));
    if (description.explanation) {
        p->setFont(explanationFont());
        p->setPen(SystemColor::secondary(a));
        p->drawText(l.explanation, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *description.explanation);
    }
    p->setFont(stateFont());
    p->setPen(SystemColor::secondary(a));
    p->drawText(l.state, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(stateFont()).elidedText(item.stateLabel(), Qt::ElideRight, l.state.width()));
    // The pen is still the secondary colour set for the state label.
    p->setFont(detailFont());
    p->drawText(l.detail, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(detailFont()).elidedText(detailText(item), Qt::ElideMiddle, l.detail.width()));

    if (!l.badge.isNull()) {
        p->fillPath(Shapes::capsule(l.badge), withOpacity(SystemColor::blue(a), 0.12));
        p->setFont(badgeFont());
        p->setPen(SystemColor::blue(a));
        p->drawText(l.badge, Qt::AlignCenter, QStringLiteral("UPDATER"));
    }

    if (actionIsButton(item)) {
        const auto* list = qobject_cast<const RowListView*>(option.widget);
        // Compares rows, not positions, so the button darkens while the pointer is anywhere on its
        // row. Without a RowListView as the widget it keeps the normal shade.
        const bool hovered = list && list->hoveredIndex() == index;
        p->fillPath(Shapes::capsule(l.action), withOpacity(SystemColor::primary(a), hovered ? 0.10 : 0.06));
        p->setFont(buttonFont());
        p->setPen(Palette::accentText.resolve(a));
        p->drawText(l.action, Qt::AlignCenter, actionText(item));
    } else {
        p->setFont(detailFont());
        p->setPen(SystemColor::secondary(a));
        p->drawText(l.action, Qt::AlignRight | Qt::AlignVCenter, actionText(item));
    }
    p->restore();
}

// Returns true for press and release alike when the point is on the button, but emits only on
// release, so one click triggers the action once. Headings, plain-text controls and the rest of
// the row return false.
bool BackgroundItemDelegate::clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const BackgroundItemsEntry* entry = entryOf(index);
    if (!entry || entry->kind != BackgroundItemsEntry::Kind::item || !actionIsButton(entry->item))
        return false;
    if (!layout(*entry, option.rect).action.contains(click.at))
        return false;
    if (click.release)
        Q_EMIT actionTriggered(index);
    return true;
}

// Headings give no value. An item row gives one even where no part is hit, then with empty text
// and a null region; the "Disable" button has a region but no text.
std::optional<RowDelegate::ToolTip> BackgroundItemDelegate::toolTipAt(const QPointF& at, const QStyleOptionViewItem& option,
                                                                      const QModelIndex& index) const
{
    const BackgroundItemsEntry* entry = entryOf(index);
    if (!entry || entry->kind != BackgroundItemsEntry::Kind::item)
        return std::nullopt;
    const Layout l = layout(*entry, option.rect);
    QString tip;
    QRectF region;
    // The dot is only 6 across, so the area that reacts is widened to 12 by 12, while the reported
    // region stays the dot itself.
    if (l.dot.adjusted(-3, -3, 3, 3).contains(at)) {
        tip = entry->item.costDescription();
        region = l.dot;
    } else if (l.name.contains(at)) {
        // Shows the item's label, whereas the row draws the name from LaunchItemNames::describe,
        // possibly elided.
        tip = FileNames::visible(entry->item.label);
        region = l.name;
    } else if (!l.badge.isNull() && l.badge.contains(at)) {
        tip = updaterHelp;
        region = l.badge;
    } else if (l.action.contains(at)) {
        tip = actionToolTip(entry->item);
        region = l.action;
    }
    return ToolTip {tip, region};
}

} // namespace sprylo
