/*
 * Lays out, paints and hit-tests the rows of installed applications in two styles, one with the
 * version and data size, the other with a meter. Painting and clicking both take their rectangles
 * from the same static layout function, so the button reacts exactly where it is drawn. The fonts
 * and paddings come from shared helpers, which the row height uses too, so a change to one of them
 * reaches the measuring and the drawing together. Nothing about a row is kept between calls except
 * the icon cache.
 */
#include "UI/Apps/AppRowDelegate.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "UI/Apps/AppListModel.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

constexpr double hPadding = Spacing::s;
constexpr double meterWidth = 90;
constexpr double meterHeight = 4;
constexpr double storageSizeWidth = 72;

double vPadding(AppRowDelegate::Style style)
{
    return style == AppRowDelegate::Style::apps ? 7 : Spacing::xs;
}
double iconSide(AppRowDelegate::Style style)
{
    return style == AppRowDelegate::Style::apps ? 34 : 30;
}

QFont nameFont()
{
    return Fonts::system(TextStyle::body, QFont::Medium);
}
QFont smallFont()
{
    return Fonts::system(TextStyle::footnote);
}
QFont totalFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::Medium));
}
QFont dataFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::footnote));
}
QFont buttonFont()
{
    return Fonts::system(PrimaryButton::metrics(PrimaryButton::ControlSize::small).fontSize);
}

// Gives null unless the index belongs directly to an AppListModel: behind a proxy model the cast
// fails, and rows would neither paint nor take clicks. The model declares no Q_OBJECT, hence
// dynamic_cast. The pointer is meant for use within one call, not for keeping.
const AppListEntry* entryOf(const QModelIndex& index)
{
    const auto* model = dynamic_cast<const AppListModel*>(index.model());
    return model && index.isValid() ? &model->item(index) : nullptr;
}

QString uninstallText()
{
    return QStringLiteral("Uninstall");
}

} // namespace

// Measures with the same font and metrics that paint uses, rounded up to whole pixels so the text
// isn't squeezed: a width of 61.2 with its padding becomes 62.
QSizeF UninstallButton::size(const QString& text)
{
    const PrimaryButton::Metrics m = PrimaryButton::metrics(PrimaryButton::ControlSize::small);
    const QFontMetricsF fm(buttonFont());
    return QSizeF(std::ceil(fm.horizontalAdvance(text) + 2 * m.horizontalPadding), std::ceil(fm.height() + 2 * m.verticalPadding));
}

void UninstallButton::paint(QPainter& p, const QRectF& rect, const QString& text, bool hovered, const Appearance& a)
{
    const double radius = PrimaryButton::metrics(PrimaryButton::ControlSize::small).cornerRadius;
    // The outline is stroked 1 wide, centred on its path, so half a pixel of inset keeps it inside
    // the rectangle and on whole pixels.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // The hover wash is nearly transparent and goes over this opaque fill; without the fill, the
    // row's own hover colour would show through the button.
    p.fillPath(Shapes::continuousRoundedRect(r, radius), Palette::surface.resolve(a));
    if (hovered)
        p.fillPath(Shapes::continuousRoundedRect(r, radius), withOpacity(SystemColor::primary(a), 0.05));
    // High contrast swaps the faint outline for the full secondary colour.
    p.setPen(QPen(a.isHighContrast() ? SystemColor::secondary(a) : withOpacity(SystemColor::primary(a), 0.2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shapes::continuousRoundedRect(r, radius));
    p.setFont(buttonFont());
    p.setPen(SystemColor::primary(a));
    p.drawText(rect, Qt::AlignCenter, text);
}

AppRowDelegate::AppRowDelegate(Style style, QObject* parent)
    : RowDelegate(parent)
    , m_style(style)
{
}

double AppRowDelegate::dividerIndent(Style style)
{
    return style == Style::apps ? 58 : 50;
}

// One height serves all rows of a style, whatever their entry holds. The tallest of icon, two text
// lines and button decides: if the 34 icon wins in the apps style, the row is 34 + 2 * 7 = 48.
// Larger system fonts let the text win instead.
int AppRowDelegate::rowHeight(Style style)
{
    const double name = QFontMetricsF(nameFont()).height();
    const double small = QFontMetricsF(smallFont()).height();
    const double text = name + Spacing::xxxs + small;
    const double button = UninstallButton::size(uninstallText()).height();
    return static_cast<int>(std::ceil(std::max({iconSide(style), text, button}) + 2 * vPadding(style)));
}

// Works inwards from both ends: the icon sits at the left edge, the button and sizes at the right,
// and the name and last-opened lines take what remains. Rectangles a style or entry doesn't use
// stay null, and paint tests version and data for that. An index without an entry still gets a
// layout, with empty size texts.
AppRowDelegate::Layout AppRowDelegate::layout(Style style, const QModelIndex& index, const QRect& itemRect)
{
    Layout l;
    const AppListEntry* entry = entryOf(index);
    l.row = QRectF(itemRect);
    const QRectF inner = l.row.adjusted(hPadding, vPadding(style), -hPadding, -vPadding(style));
    const double midY = inner.center().y();
    const double side = iconSide(style);
    l.icon = QRectF(inner.left(), midY - side / 2, side, side);

    // From the trailing edge: the button, the sizes (and the meter).
    const QSizeF button = UninstallButton::size(uninstallText());
    l.uninstall = QRectF(inner.right() - button.width(), midY - button.height() / 2, button.width(), button.height());
    // From here `right` is the trailing edge still free; each piece placed moves it further left,
    // so the order of these steps is the order on screen.
    double right = l.uninstall.left() - Spacing::l;
    const double totalH = QFontMetricsF(totalFont()).height();
    const double smallH = QFontMetricsF(smallFont()).height();
    // The storage style uses fixed widths, so totals and meters line up in columns down the list.
    if (style == Style::storage) {
        l.total = QRectF(right - storageSizeWidth, midY - totalH / 2, storageSizeWidth, totalH);
        right = l.total.left() - Spacing::l;
        l.meter = QRectF(right - meterWidth, midY - meterHeight / 2, meterWidth, meterHeight);
        right = l.meter.left() - Spacing::l;
    } else {
        const bool hasData = entry && entry->leftoverBytes != 0;
        const QString total = entry ? ByteFormat::diskBytes(entry->totalBytes()) : QString();
        const QString data = hasData ? ByteFormat::diskBytes(entry->leftoverBytes) + QStringLiteral(" of data") : QString();
        // Both lines share the wider text's width so that they end at the same edge: 48.3 and 80.6
        // give 81 for both.
        const double width = std::ceil(
            std::max(QFontMetricsF(totalFont()).horizontalAdvance(total), QFontMetricsF(dataFont()).horizontalAdvance(data)));
        // With leftover data the two lines are centred as one block, which lifts the total above
        // the row's middle; without it the total is centred alone.
        const double height = totalH + (hasData ? Spacing::xxxs + smallH : 0);
        l.total = QRectF(right - width, midY - height / 2, width, totalH);
        if (hasData)
            l.data = QRectF(right - width, l.total.bottom() + Spacing::xxxs, width, smallH);
        right = l.total.left() - Spacing::l;
    }
    right -= Spacing::l; // the flexible space's least width

    const double textLeft = l.icon.right() + Spacing::l;
    // In a very narrow row the text keeps 40 and may run under the sizes rather than get a
    // negative width.
    const double textWidth = std::max(40.0, right - textLeft);
    const double nameH = QFontMetricsF(nameFont()).height();
    const double top = midY - (nameH + Spacing::xxxs + smallH) / 2;
    double nameWidth = textWidth;
    if (style == Style::apps && entry && entry->app.version) {
        // The version keeps what it needs up to half the line; the name is shortened first.
        const double versionWidth = std::min(textWidth / 2,
                                             std::ceil(QFontMetricsF(smallFont()).horizontalAdvance(*entry->app.version)));
        // With 200 of room, a version needing 60 gets 60, and one needing 140 is cut to 100; the
        // name gets the rest less the gap. A short name takes only its own width, so the version
        // follows right after it.
        nameWidth = std::min(std::ceil(QFontMetricsF(nameFont()).horizontalAdvance(FileNames::visible(entry->app.name))),
                             textWidth - versionWidth - Spacing::xs);
        l.version = QRectF(textLeft + nameWidth + Spacing::xs, top, versionWidth, nameH);
    }
    l.name = QRectF(textLeft, top, std::max(0.0, nameWidth), nameH);
    l.lastOpened = QRectF(textLeft, top + nameH + Spacing::xxxs, textWidth, smallH);
    return l;
}

QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(itemWidth(option), rowHeight(m_style));
}

// Paints back to front: divider, hover wash, focus ring, icon, texts, meter, sizes, button. The
// return for a missing entry comes before the painter is saved, so each save is matched by a
// restore and the view's painter is handed back unchanged.
void AppRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppListEntry* entry = entryOf(index);
    if (!entry)
        return;
    const Appearance a = option.widget ? Appearance::of(option.widget) : Appearance();
    const Layout l = layout(m_style, index, option.rect);
    const auto* list = qobject_cast<const RowListView*>(option.widget);
    // The hovered row is known only to a RowListView; in another kind of view no row looks
    // hovered.
    const bool hovered = list && list->hoveredIndex() == index;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    // The divider lies on the top edge of the row beneath it, so the first row has none and no
    // line trails the last.
    if (index.row() > 0)
        p->fillRect(QRectF(l.row.left() + dividerIndent(m_style), l.row.top(), l.row.width() - dividerIndent(m_style), 1),
                    SystemColor::separator(a));
    if (hovered)
        p->fillPath(Shapes::continuousRoundedRect(l.row, 8), withOpacity(SystemColor::primary(a), 0.04));
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(FocusRing::color(a), FocusRing::thickness));
        p->setBrush(Qt::NoBrush);
        p->drawPath(Shapes::continuousRoundedRect(l.row.adjusted(1, 1, -1, -1), 8));
    }

    // The tile stands in both for an entry that names no icon and for one whose icon can't be
    // found.
    if (const QIcon appIcon = m_icons.icon(entry->app.icon); !appIcon.isNull()) {
        appIcon.paint(p, l.icon.toRect(), Qt::AlignCenter);
    } else {
        p->fillPath(Shapes::continuousRoundedRect(l.icon, l.icon.width() * 0.22), SystemColor::tertiaryFill(a));
        const double side = Symbol::boxSide(l.icon.width() * 0.45);
        Symbol::paint(*p, QRectF(l.icon.center().x() - side / 2, l.icon.center().y() - side / 2, side, side),
                      QStringLiteral("terminal.fill"), SystemColor::secondary(a));
    }

    p->setFont(nameFont());
    p->setPen(SystemColor::primary(a));
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(nameFont()).elidedText(FileNames::visible(entry->app.name), Qt::ElideRight, l.name.width()));
    p->setFont(smallFont());
    if (!l.version.isNull()) {
        p->setPen(SystemColor::secondary(a));
        p->drawText(l.version, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(smallFont()).elidedText(*entry->app.version, Qt::ElideRight, l.version.width()));
    }
    // Only the storage style warns about an unused app; the apps style keeps the quiet colour even
    // when isUnused is set.
    p->setPen(m_style == Style::storage && entry->isUnused ? Palette::warning.resolve(a) : SystemColor::secondary(a));
    p->drawText(l.lastOpened, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(smallFont()).elidedText(entry->lastOpened, Qt::ElideRight, l.lastOpened.width()));

    if (m_style == Style::storage) {
        MeterBar::Drawing meter;
        meter.track = l.meter;
        meter.trackColor = MeterBar::faintTrack()(a);
        // A share above 1 would draw past the track: 1.2 of 90 is 108. Clamped, it fills 90, while
        // 0.5 fills 45.
        const double share = std::clamp(entry->share, 0.0, 1.0);
        meter.pieces << MeterBar::Piece {QRectF(l.meter.left(), l.meter.top(), l.meter.width() * share, l.meter.height()),
                                         withOpacity(Palette::memory.resolve(a), 0.75), true};
        MeterBar::paint(*p, meter);
    }
    p->setFont(totalFont());
    p->setPen(SystemColor::primary(a));
    p->drawText(l.total, Qt::AlignRight | Qt::AlignVCenter, ByteFormat::diskBytes(entry->totalBytes()));
    if (!l.data.isNull()) {
        p->setFont(dataFont());
        p->setPen(SystemColor::secondary(a));
        p->drawText(l.data, Qt::AlignRight | Qt::AlignVCenter,
                    ByteFormat::diskBytes(entry->leftoverBytes) + QStringLiteral(" of data"));
    }
    // `hovered` is the row's state, so the button lights up wherever on the row the pointer is.
    UninstallButton::paint(*p, l.uninstall, uninstallText(), hovered, a);
    p->restore();
}

// Recomputes the layout from the same style, index and rectangle as paint, so the two must stay in
// step. A press on the button returns true without doing more; the signal goes out on release.
// Elsewhere on the row it returns false.
bool AppRowDelegate::clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!entryOf(index) || !layout(m_style, index, option.rect).uninstall.contains(click.at))
        return false;
    if (click.release)
        Q_EMIT uninstallRequested(index);
    return true;
}

} // namespace sprylo
