#pragma once

#include "UI/Components/TextLabel.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace sprylo {

// One coloured share of a capacity bar.
struct CapacitySegment {
    QString id; // unique within one bar
    uint64_t bytes = 0;
    ColorRole color;
};

// The proportional bar of what fills a disk: segments in order, a faint filler
// for the rest, and an optional marker at a fraction of the width.
class CapacityBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultHeight = 10;

    CapacityBar(QList<CapacitySegment> segments, uint64_t total, double height = defaultHeight,
                std::optional<double> markerFraction = std::nullopt, QWidget* parent = nullptr);

    // The drawn rectangles for a bar width (the bar itself is height + 6 tall).
    struct Layout {
        QList<QRectF> segments; // one per segment, in order
        QRectF filler;          // empty when the segments take the whole width
        std::optional<QRectF> marker;
    };
    Layout layoutFor(double width) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<CapacitySegment> m_segments;
    uint64_t m_total;
    double m_height;
    std::optional<double> m_marker;
};

} // namespace sprylo
