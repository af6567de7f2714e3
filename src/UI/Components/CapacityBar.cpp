/*
 * Lays out and paints a segmented bar in two steps: layoutFor() turns byte counts into rectangles
 * for a given width, and paintEvent() fills them in the same order. Keeping the geometry apart
 * from the painter lets it be computed for any width without drawing.
 */
#include "UI/Components/CapacityBar.h"

#include "UI/DesignSystem/Shapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {
constexpr double kSpacing = 1.5;
constexpr double kOverhang = 6; // the marker is this much taller than the bar
constexpr double kMarkerWidth = 2;
} // namespace

CapacityBar::CapacityBar(QList<CapacitySegment> segments, uint64_t total, double height,
                         std::optional<double> markerFraction, QWidget* parent)
    : QWidget(parent), m_segments(std::move(segments)), m_total(total), m_height(height), m_marker(markerFraction)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(std::ceil(height + kOverhang)));
}

// Gaps are not taken from the segments but push the rest along. At width 200 and total 100,
// segments of 50 and 30 become 100 wide at 0 and 60 wide at 101.5; the filler starts at 163 and
// gets the remaining 37.
CapacityBar::Layout CapacityBar::layoutFor(double width) const
{
    Layout layout;
    const double top = kOverhang / 2;
    double x = 0;
    for (const CapacitySegment& segment : m_segments) {
        double w = 0;
        // A total of 0 would divide by zero; such segments keep width 0 but still get a rectangle,
        // since painting pairs both lists by index.
        if (m_total > 0)
            w = std::max(0.0, width * (static_cast<double>(segment.bytes) / static_cast<double>(m_total)));
        layout.segments.append(QRectF(x, top, w, m_height));
        x += w + kSpacing;
    }
    if (m_segments.isEmpty())
        x = 0;
    layout.filler = QRectF(x, top, std::max(0.0, width - x), m_height);
    if (m_marker) {
        // Centres the marker on its fraction: 0.25 of 200 gives a left edge of 49.
        const double offset = std::clamp(*m_marker, 0.0, 1.0) * width - kMarkerWidth / 2;
        layout.marker = QRectF(offset, 0, kMarkerWidth, m_height + kOverhang);
    }
    return layout;
}

QSize CapacityBar::sizeHint() const
{
    return QSize(200, static_cast<int>(std::ceil(m_height + kOverhang)));
}

void CapacityBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const Layout layout = layoutFor(width());
    p.save();
    // Rounds the ends and cuts off segments that the gaps pushed past the right edge. The clip is
    // lifted before the marker, which stands 3 above and below the bar.
    p.setClipPath(Shapes::continuousRoundedRect(QRectF(0, kOverhang / 2, width(), m_height), m_height * 0.5));
    for (int i = 0; i < m_segments.size(); ++i)
        p.fillRect(layout.segments[i], m_segments[i].color(a));
    p.fillRect(layout.filler, withOpacity(SystemColor::primary(a), 0.08));
    p.restore();
    if (layout.marker)
        p.fillRect(*layout.marker, withOpacity(SystemColor::primary(a), 0.7));
}

} // namespace sprylo
