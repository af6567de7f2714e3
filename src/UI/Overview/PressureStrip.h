#pragma once

#include "Timeline/TimelineReport.h"
#include "UI/DesignSystem/Palette.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace sprylo {

// A report's memory pressure as one thin strip: a bar per point rising from
// the bottom edge in its level's colour, the slowdowns as tinted spans
// behind the bars, and a hairline baseline over them; time runs left to
// right over the report's range. No text, no accessibility element of its
// own: its user names it.
class PressureStrip : public QWidget {
    Q_OBJECT
public:
    struct Shape {
        QRectF rect;
        const PaletteColor* color = nullptr; // null: the primary text colour
        double opacity = 1;
    };
    // Everything the strip draws at a size, bottom layer first.
    struct Drawing {
        QList<Shape> spans; // rounded, radius 3
        QList<Shape> bars;  // square corners
        std::optional<Shape> baseline;
    };
    static constexpr double spanRadius = 3;
    static Drawing drawing(const TimelineReport& report, QSizeF size);

    explicit PressureStrip(const TimelineReport& report, QWidget* parent = nullptr);
    void setReport(const TimelineReport& report);
    const TimelineReport& report() const { return m_report; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TimelineReport m_report;
};

} // namespace sprylo
