/*
 * Draws horizontal bars in three ways: one fill, a row of segments, or a used part giving way to a
 * freed one. Setters store their input and ask for a repaint; each paint then takes the rectangles
 * from layoutFor, the colours from drawing and the pixels from paint, so no geometry is kept
 * between paints. Fractions stay raw in the members and are clamped only when laid out. The gained
 * kind also moves m_grown from 0 to 1, set off by its first show event.
 */
#include "UI/Components/Widgets/MeterBar.h"

#include "UI/Components/Widgets/Card.h"

#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {
constexpr int kGrowDelayMs = 200;
constexpr int kGrowMs = 900;

// The test is negated because a comparison with NaN is false, which sends NaN to the zero branch
// with the negatives; 1.7 comes out as 1.
double clamped(double fraction)
{
    if (!(fraction > 0)) // also NaN
        return 0;
    return std::min(fraction, 1.0);
}
} // namespace

ColorRole MeterBar::faintTrack()
{
    // Hands back a function instead of a colour, so the shade is looked up for the current
    // appearance each time drawing runs.
    return [](Appearance a) { return SystemColor::quaternary(a); };
}

MeterBar::Style MeterBar::capacityStyle(double barHeight)
{
    // With barHeight 10 the ends get radius 5 and the widget is 16 tall: the bar takes y 3 to 13,
    // the marker all 16. No track is set, so the gaps between segments show what lies behind the
    // bar.
    return Style {.barHeight = barHeight,
                  .radius = barHeight / 2,
                  .gap = 1.5,
                  .filler = ColorRoles::primary(0.08),
                  .markerWidth = 2,
                  .markerOverhang = 3};
}

MeterBar* MeterBar::capacity(QList<MeterSegment> segments, double total, double barHeight, std::optional<double> markerFraction,
                             QWidget* parent)
{
    auto* bar = new MeterBar(std::move(segments), total, capacityStyle(barHeight), parent);
    bar->setMarker(markerFraction);
    return bar;
}

QPainterPath MeterBar::trackShape(const QRectF& track, double radius)
{
    return radius < 0 ? Shapes::capsule(track) : Shapes::continuousRoundedRect(track, radius);
}

void MeterBar::paint(QPainter& p, const Drawing& d)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = trackShape(d.track, d.radius);
    if (d.trackColor.isValid())
        p.fillPath(shape, d.trackColor);
    // The inner save confines the clip to the pieces. Its restore must come before the marker is
    // filled, or the parts of the marker above and below the track would be cut off.
    p.save();
    p.setClipPath(shape);
    for (const Piece& piece : d.pieces) {
        if (piece.rect.width() <= 0 || piece.color.alpha() == 0)
            continue;
        if (piece.capsule)
            p.fillPath(Shapes::capsule(piece.rect), piece.color);
        else
            p.fillRect(piece.rect, piece.color);
    }
    p.restore();
    if (d.marker)
        p.fillRect(*d.marker, d.markerColor);
    p.restore();
}

MeterBar::MeterBar(Variant variant, Style style, QWidget* parent)
    : QWidget(parent)
    , m_variant(variant)
    , m_style(std::move(style))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString()); // the text beside a bar carries its figures
    if (m_style.barHeight > 0) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Rounded up so that a fractional height is not cut: a bar of 5.5 with an overhang of 3
        // needs 11.5 and gets 12.
        setFixedHeight(static_cast<int>(std::ceil(m_style.barHeight + 2 * m_style.markerOverhang)));
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
}

MeterBar::MeterBar(double fraction, ColorRole fill, Style style, QWidget* parent)
    : MeterBar(Variant::level, std::move(style), parent)
{
    m_fraction = fraction;
    m_fill = std::move(fill);
}

MeterBar::MeterBar(QList<MeterSegment> segments, double total, Style style, QWidget* parent)
    : MeterBar(Variant::stacked, std::move(style), parent)
{
    m_segments = std::move(segments);
    m_total = total;
}

MeterBar* MeterBar::gained(uint64_t total, uint64_t freeBefore, uint64_t freeAfter, Style style, QWidget* parent)
{
    auto* bar = new MeterBar(Variant::gained, std::move(style), parent);
    bar->m_diskTotal = total;
    bar->m_freeBefore = freeBefore;
    bar->m_freeAfter = freeAfter;
    // Made only here, so m_animation is null for the other variants. The bar is its parent, and
    // showEvent starts it.
    bar->m_animation = new QVariantAnimation(bar);
    bar->m_animation->setDuration(kGrowMs);
    bar->m_animation->setEasingCurve(QEasingCurve::OutCubic);
    bar->m_animation->setStartValue(0.0);
    bar->m_animation->setEndValue(1.0);
    connect(bar->m_animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) {
        bar->m_grown = v.toDouble();
        bar->update();
    });
    return bar;
}

void MeterBar::setFraction(double fraction)
{
    // A bar that follows work under way on a card's plain middle is drawn alone.
    m_fraction = fraction;
    Card::takeOwnBackdrop(this);
    update();
}

void MeterBar::setFill(ColorRole fill)
{
    m_fill = std::move(fill);
    update();
}

double MeterBar::clampedFraction() const
{
    return clamped(m_fraction);
}

void MeterBar::setSegments(QList<MeterSegment> segments, double total)
{
    m_segments = std::move(segments);
    m_total = total;
    update();
}

void MeterBar::setWidthRule(std::function<QList<double>(double)> rule)
{
    // While a rule is set, it alone decides the widths and the amounts and total go unread; the
    // segments still supply the colours by index. An empty function brings back proportional
    // widths.
    m_widthRule = std::move(rule);
    update();
}

void MeterBar::setMarker(std::optional<double> fraction)
{
    m_marker = fraction;
    update();
}

QRectF MeterBar::trackRect(QSizeF size) const
{
    // A widget shorter than its two overhangs would give a negative height here, which the max
    // below turns into 0.
    const double height = m_style.barHeight > 0 ? m_style.barHeight : size.height() - 2 * m_style.markerOverhang;
    return QRectF(0, m_style.markerOverhang, size.width(), std::max(0.0, height));
}

MeterBar::Layout MeterBar::layoutFor(QSizeF size) const
{
    Layout layout;
    const QRectF track = trackRect(size);
    const double w = track.width();
    layout.track = track;
    switch (m_variant) {
    case Variant::level: {
        const double length = w * clampedFraction();
        layout.pieces << QRectF(track.left(), track.top(), length, track.height());
        break;
    }
    case Variant::stacked: {
        QList<double> widths;
        if (m_widthRule) {
            widths = m_widthRule(w);
        } else {
            // A total of 0 or less yields zero widths instead of a division by zero, and paint
            // skips pieces without width.
            for (const MeterSegment& segment : m_segments)
                widths << (m_total > 0 ? std::max(0.0, w * segment.amount / m_total) : 0.0);
        }
        // The gaps come on top of the widths. At w 200, gap 1.5 and total 100, amounts 50 and 25
        // give pieces at 0 to 100 and 101.5 to 151.5, and the filler runs from 153 to 200.
        // Segments that use up the total therefore end past the track, where the clip in paint
        // cuts them and the filler has width 0.
        double x = 0;
        for (double segment : widths) {
            layout.pieces << QRectF(x, track.top(), segment, track.height());
            x += segment + m_style.gap;
        }
        if (widths.isEmpty())
            x = 0;
        if (m_style.filler)
            layout.filler = QRectF(x, track.top(), std::max(0.0, w - x), track.height());
        break;
    }
    case Variant::gained: {
        const GainedLayout g = gainedLayout(track.size(), m_diskTotal, m_freeBefore, m_freeAfter, m_grown);
        layout.pieces << g.used.translated(0, track.top()) << g.gained.translated(0, track.top());
        break;
    }
    }
    if (m_marker) {
        // Centres the marker on its fraction: 0.5 of 200 with width 2 spans 99 to 101. At 0 or 1
        // half of it falls outside the widget and is not seen.
        const double offset = clamped(*m_marker) * w - m_style.markerWidth / 2;
        layout.marker = QRectF(offset, 0, m_style.markerWidth, track.height() + 2 * m_style.markerOverhang);
    }
    return layout;
}

QRectF MeterBar::filledRect() const
{
    const Layout layout = layoutFor(size());
    return layout.pieces.isEmpty() ? QRectF() : layout.pieces.first();
}

MeterBar::GainedLayout MeterBar::gainedLayout(QSizeF size, uint64_t total, uint64_t freeBefore, uint64_t freeAfter, double grown)
{
    const double w = size.width();
    // At least 1, so a disk total of 0 cannot divide by zero. The subtraction below is done in
    // doubles because free space above the total would wrap around in unsigned arithmetic; here it
    // goes negative and inTrack makes it 0.
    const double t = static_cast<double>(std::max<uint64_t>(total, 1));
    const double used = t - static_cast<double>(freeAfter);
    const double gained = freeAfter >= freeBefore ? static_cast<double>(freeAfter - freeBefore) : 0.0;
    grown = std::clamp(grown, 0.0, 1.0);
    auto inTrack = [w](double x) { return std::clamp(x, 0.0, w); };

    GainedLayout l;
    // With w 200, total 1000 and free space going from 200 to 500, the used part shrinks from 160
    // at grown 0 to 100 at grown 1. The gained part stays at 100 to 160 throughout and only its
    // opacity changes.
    l.used = QRectF(0, 0, inTrack(w * (used + (1.0 - grown) * gained) / t), size.height());
    const double gainedX = inTrack(w * used / t);
    l.gained = QRectF(gainedX, 0, std::clamp(w * gained / t, 0.0, w - gainedX), size.height());
    l.gainedOpacity = grown;
    return l;
}

MeterBar::Drawing MeterBar::drawing(Appearance a) const
{
    const Layout layout = layoutFor(size());
    Drawing d;
    d.track = layout.track;
    d.radius = m_style.radius;
    if (m_style.track)
        d.trackColor = m_style.track(a);
    switch (m_variant) {
    // layoutFor adds exactly one piece for a level bar, even at fraction 0, so first() has
    // something to return; the gained case likewise relies on its two.
    case Variant::level: d.pieces << Piece {layout.pieces.first(), m_fill ? m_fill(a) : SystemColor::secondary(a), true}; break;
    case Variant::stacked:
        for (int i = 0; i < layout.pieces.size(); ++i) {
            // Pieces and segments are matched by index. The bounds check is needed because a width
            // rule may return more widths than there are segments.
            const QColor color = i < m_segments.size() && m_segments[i].color ? m_segments[i].color(a) : QColor();
            d.pieces << Piece {layout.pieces[i], color, false};
        }
        if (layout.filler)
            d.pieces << Piece {*layout.filler, m_style.filler(a), false};
        break;
    case Variant::gained:
        d.pieces << Piece {layout.pieces[0], withOpacity(SystemColor::secondary(a), 0.55), true};
        d.pieces << Piece {layout.pieces[1], withOpacity(Palette::normal.resolve(a), m_grown), false};
        break;
    }
    d.marker = layout.marker;
    d.markerColor = m_style.marker ? m_style.marker(a) : withOpacity(SystemColor::primary(a), 0.7);
    return d;
}

QSize MeterBar::sizeHint() const
{
    const double height = m_style.barHeight > 0 ? m_style.barHeight + 2 * m_style.markerOverhang : 4;
    return QSize(200, static_cast<int>(std::ceil(height)));
}

void MeterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Appearance appearance = Appearance::of(this);
    // When this returns false, the bar paints nothing in this pass.
    if (!Card::paintOwnBackdrop(this, p, appearance))
        return;
    paint(p, drawing(appearance));
}

void MeterBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the bar reappears; m_started lets the growth run only for
    // the first.
    if (m_variant != Variant::gained || m_started)
        return;
    m_started = true;
    if (Appearance::of(this).reduceMotion()) {
        m_grown = 1.0;
        update();
        return;
    }
    // The bar is the timer's context object, so if it is destroyed during the delay the callback
    // is dropped and never touches a dead animation.
    QTimer::singleShot(kGrowDelayMs, this, [this] { m_animation->start(); });
}

} // namespace sprylo
