/*
 * Paints a process row and handles the pointer on it without a widget for each row. layout() is
 * the one source of geometry: painting, clicks, tooltips and the view's quitButtonRect() all go
 * through it, so what is drawn and what reacts stay in the same place. Data comes straight from
 * ProcessListModel's rows, and the texts and the right to quit from ProcessListView. The delegate
 * quits nothing itself; it emits quitRequested and leaves the question to the receiver.
 */
#include "UI/Memory/ProcessRowDelegate.h"

#include "Core/ByteFormat.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Memory/ProcessListModel.h"
#include "UI/Memory/ProcessListView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

constexpr double hPadding = Spacing::s;
constexpr double vPadding = Spacing::xxs;
constexpr double columnGap = Spacing::m;
constexpr double iconSide = 22;
constexpr double meterWidth = 36;
constexpr double meterHeight = 4;
constexpr double sizeWidth = 62;

QFont nameFont()
{
    return Fonts::system(TextStyle::callout);
}
QFont subtitleFont()
{
    return Fonts::system(TextStyle::caption);
}
QFont sizeFont()
{
    // Digits of equal width keep the right-aligned sizes in line from row to row and still when a
    // value changes.
    return Fonts::withTabularDigits(Fonts::system(TextStyle::callout, QFont::Medium));
}

// ProcessListModel has no Q_OBJECT, so the cast is a dynamic_cast. Another model, such as a proxy
// in between, gives null and the row is left unpainted. The pointer leads into the model's own
// rows and must not be kept past a change of them.
const ProcessListRow* rowOf(const QModelIndex& index)
{
    const auto* rows = dynamic_cast<const ProcessListModel*>(index.model());
    return rows && index.isValid() ? &rows->item(index) : nullptr;
}

bool showsHelperCount(const QModelIndex& index)
{
    const auto* rows = dynamic_cast<const ProcessListModel*>(index.model());
    return rows && rows->showsHelperCount();
}

} // namespace

ProcessRowDelegate::ProcessRowDelegate(double rowSpacing, QObject* parent)
    : RowDelegate(parent)
    , m_rowSpacing(rowSpacing)
{
}

// Room for two lines of text is counted even when a row has only a name. All rows thus get the
// same height, which the list's uniform item sizes depend on. Rounding up keeps the fonts'
// fractional heights from being cut.
int ProcessRowDelegate::rowHeight()
{
    const double text = QFontMetricsF(nameFont()).height() + Spacing::hairline + QFontMetricsF(subtitleFont()).height();
    return static_cast<int>(std::ceil(std::max(iconSide, text) + 2 * vPadding));
}

ProcessRowDelegate::Layout ProcessRowDelegate::layout(const QRect& itemRect, double rowSpacing)
{
    Layout l;
    // The spacing is part of the item but lies below the background, so it stays unpainted as the
    // gap to the next row. The columns are then placed from both ends: the icon from the left; the
    // quit button, size and meter from the right; the text gets what is left between.
    l.background = QRectF(itemRect.x(), itemRect.y(), itemRect.width(), itemRect.height() - rowSpacing);
    const QRectF inner = l.background.adjusted(hPadding, vPadding, -hPadding, -vPadding);
    const double midY = inner.center().y();
    l.icon = QRectF(inner.left(), midY - iconSide / 2, iconSide, iconSide);
    const double quitSide = Symbol::boxSide(14);
    l.quit = QRectF(inner.right() - quitSide, midY - quitSide / 2, quitSide, quitSide);
    l.size = QRectF(l.quit.left() - columnGap - sizeWidth, inner.top(), sizeWidth, inner.height());
    l.meter = QRectF(l.size.left() - columnGap - meterWidth, midY - meterHeight / 2, meterWidth, meterHeight);
    const double textLeft = l.icon.right() + columnGap;
    // The text keeps a width of at least 40 in a narrow row: starting at 60, it ends at 100 even
    // if the meter begins at 80.
    const double textRight = std::max(textLeft + 40, l.meter.left() - Spacing::s);
    const double nameH = QFontMetricsF(nameFont()).height();
    const double subH = QFontMetricsF(subtitleFont()).height();
    const double top = midY - (nameH + Spacing::hairline + subH) / 2;
    l.name = QRectF(textLeft, top, textRight - textLeft, nameH);
    l.subtitle = QRectF(textLeft, top + nameH + Spacing::hairline, textRight - textLeft, subH);
    return l;
}

QColor ProcessRowDelegate::quitColor(bool highlighted, bool refused, Appearance appearance)
{
    if (highlighted && !refused)
        return Palette::critical.resolve(appearance);
    // Transparent means no button: paint() skips the symbol when the alpha is 0.
    return Qt::transparent;
}

bool ProcessRowDelegate::isHighlighted(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The cast gives null for a missing widget or another kind of view, and then only the focus
    // decides.
    if (const auto* list = qobject_cast<const RowListView*>(option.widget); list && list->hoveredIndex() == index)
        return true;
    return option.state & QStyle::State_HasFocus;
}

QSize ProcessRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(itemWidth(option, 300), rowHeight() + static_cast<int>(std::lround(m_rowSpacing)));
}

void ProcessRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ProcessListRow* row = rowOf(index);
    if (!row)
        return;
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    const Layout l = layout(option.rect, m_rowSpacing);
    const bool noQuit = !ProcessListView::canQuit(row->group);
    const bool highlighted = isHighlighted(option, index);

    // The painter is shared with the other rows, so its font, pen and hints must be put back by
    // the restore at the end. A return added between the two would leak them into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (highlighted)
        p->fillPath(Shapes::continuousRoundedRect(l.background, 7), SystemColor::tertiaryFill(a));
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(SystemColor::blue(a), 1.5));
        // The inset is half the pen's width of 1.5, which keeps the whole focus ring inside the
        // background.
        p->setBrush(Qt::NoBrush);
        p->drawPath(Shapes::continuousRoundedRect(l.background.adjusted(0.75, 0.75, -0.75, -0.75), 7));
    }

    // The icon, or the terminal tile without one.
    if (const QIcon appIcon = m_icons.icon(row->group.icon); !appIcon.isNull()) {
        appIcon.paint(p, l.icon.toRect(), Qt::AlignCenter);
    } else {
        p->fillPath(Shapes::continuousRoundedRect(l.icon, 5), SystemColor::tertiaryFill(a));
        const double side = Symbol::boxSide(10);
        Symbol::paint(*p, QRectF(l.icon.center().x() - side / 2, l.icon.center().y() - side / 2, side, side),
                      QStringLiteral("terminal.fill"), SystemColor::secondary(a));
    }

    // The name over its note or subtitle; alone, it sits on the row's middle.
    QString second;
    QColor secondColor = SystemColor::secondary(a);
    // A note hides the subtitle, and only a note can turn the line to the warning colour.
    if (row->note) {
        second = row->note->text;
        if (row->note->isWarning)
            secondColor = Palette::warning.resolve(a);
    } else if (const auto subtitle = ProcessListView::subtitle(row->group, showsHelperCount(index))) {
        second = *subtitle;
    }
    QRectF nameRect = l.name;
    // In a background 40 high, a name 16 high starts 12 below the top instead of leaving an empty
    // line under it.
    if (second.isEmpty())
        nameRect.moveTop(l.background.center().y() - nameRect.height() / 2);
    p->setFont(nameFont());
    p->setPen(SystemColor::primary(a));
    // Cutting in the middle keeps the start and the end of a long name readable.
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(nameFont()).elidedText(row->group.name, Qt::ElideMiddle, nameRect.width()));
    if (!second.isEmpty()) {
        p->setFont(subtitleFont());
        p->setPen(secondColor);
        p->drawText(l.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(subtitleFont()).elidedText(second, Qt::ElideRight, l.subtitle.width()));
    }

    // The meter against the first row.
    MeterBar::Drawing meter;
    meter.track = l.meter;
    meter.trackColor = MeterBar::faintTrack()(a);
    meter.pieces << MeterBar::Piece {
        QRectF(l.meter.left(), l.meter.top(), ProcessListView::meterBarWidth(row->share, l.meter.width()), l.meter.height()),
        Palette::memory.resolve(a), true};
    MeterBar::paint(*p, meter);

    p->setFont(sizeFont());
    p->setPen(SystemColor::primary(a));
    p->drawText(l.size, Qt::AlignRight | Qt::AlignVCenter, ByteFormat::bytes(row->group.footprintBytes));

    const QColor quit = quitColor(highlighted, noQuit, a);
    if (quit.alpha() > 0)
        Symbol::paint(*p, l.quit, QStringLiteral("xmark.circle.fill"), quit);
    p->restore();
}

bool ProcessRowDelegate::clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const ProcessListRow* row = rowOf(index);
    if (!row || !layout(option.rect, m_rowSpacing).quit.contains(click.at))
        return false;
    // The button's area answers true for press and release alike, also on rows that can't be quit.
    // The signal is sent on release alone, so one click asks once.
    if (click.release && ProcessListView::canQuit(row->group))
        Q_EMIT quitRequested(row->group);
    return true;
}

std::optional<RowDelegate::ToolTip> ProcessRowDelegate::toolTipAt(const QPointF& at, const QStyleOptionViewItem& option,
                                                                  const QModelIndex& index) const
{
    const ProcessListRow* row = rowOf(index);
    if (!row)
        return std::nullopt;
    const Layout l = layout(option.rect, m_rowSpacing);
    QString tip;
    // The most specific place wins. On the button the tip says whose the row is or names the quit.
    // On a subtitle it gives the full text, which may be cut short in the row, and drops the "Part
    // of the system" lead. A note has no tip of its own, so there and elsewhere the model's
    // tooltip is used, which may be empty.
    if (l.quit.contains(at)) {
        tip = ProcessListView::notTheUsers(row->group).value_or(QStringLiteral("Quit ") + row->group.name);
    } else if (l.subtitle.contains(at) && !row->note) {
        if (const auto subtitle = ProcessListView::subtitle(row->group, showsHelperCount(index)))
            tip = ProcessListView::systemExplanation(row->group).value_or(*subtitle);
    }
    if (tip.isEmpty())
        tip = index.data(Qt::ToolTipRole).toString();
    return ToolTip {tip, QRectF(l.background.toRect())};
}

} // namespace sprylo
