/*
 * Turns a timeline report into plain rectangles and paints them. drawing() does the geometry from
 * a report and a size alone, without touching a widget, and paintEvent() calls it again at each
 * paint with the current size. Colours stay as palette pointers until then, so a resize or a
 * change of appearance has no stored drawing to invalidate.
 */
#include "UI/Overview/PressureStrip.h"

#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/Shapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

// The report's points fall in buckets of 1/720 of its range.
constexpr double buckets = 720;

} // namespace

PressureStrip::Drawing PressureStrip::drawing(const TimelineReport& report, QSizeF size)
{
    Drawing d;
    const double duration = report.range.duration();
    // Written as a negated test so that a NaN duration also ends here; a zero one would be divided
    // by in x().
    if (!(duration > 0))
        return d;
    const double w = size.width();
    const double h = size.height();
    // Milliseconds become seconds to match the duration: 6 hours into a 24-hour range on a
    // 720-point strip is 21600 / 86400 * 720 = 180.
    const auto x = [&](const QDateTime& t) { return double(report.range.start.msecsTo(t)) / 1000.0 / duration * w; };

    for (const Slowdown& slowdown : report.slowdowns()) {
        // Clipped to the range, or a slowdown that began earlier would start at a negative x.
        const QDateTime left = std::max(slowdown.interval.start, report.range.start);
        const QDateTime right = std::min(slowdown.interval.end, report.range.end);
        // A slowdown too short to see is still 3 points wide.
        d.spans << Shape {QRectF(x(left), 0, std::max(x(right) - x(left), 3.0), h),
                          slowdown.isSevere() ? &Palette::critical : &Palette::warning, 0.16};
    }

    // The 0.9 leaves a gap between neighbours: 1440 points wide gives 1.8 per bar, while 360 gives
    // 0.45, raised to 1.
    const double barWidth = std::max(w / buckets * 0.9, 1.0);
    for (const TimelinePoint& point : report.points) {
        // Negative values also become 0 and values over 100 are capped, so a bar stays inside the
        // strip: at height 34, 50 percent is 17 high.
        const double f = point.pressurePercent >= 0 ? std::min(point.pressurePercent, 100.0) / 100.0 : 0; // NaN: 0
        const double barHeight = std::max(f * h, 2.0); // an idle point still shows a stub
        d.bars << Shape {QRectF(x(point.time), h - barHeight, barWidth, barHeight), &PressureColors::of(point.level), 0.85};
    }

    d.baseline = Shape {QRectF(0, h - 1, w, 1), nullptr, 0.12};
    return d;
}

PressureStrip::PressureStrip(const TimelineReport& report, QWidget* parent)
    : QWidget(parent)
    , m_report(report)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(34);
}

void PressureStrip::setReport(const TimelineReport& report)
{
    m_report = report;
    update();
}

void PressureStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const Appearance appearance = Appearance::of(this);
    const Drawing d = drawing(m_report, size());
    const auto colour = [&](const Shape& s) {
        return withOpacity(s.color ? s.color->resolve(appearance) : SystemColor::primary(appearance), s.opacity);
    };
    // Painting order is the layering: spans first, so the bars stay readable over them.
    for (const Shape& span : d.spans)
        p.fillPath(Shapes::continuousRoundedRect(span.rect, spanRadius), colour(span));
    for (const Shape& bar : d.bars)
        p.fillRect(bar.rect, colour(bar));
    if (d.baseline)
        p.fillRect(d.baseline->rect, colour(*d.baseline));
}

} // namespace sprylo
