#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <cstdint>

namespace sprylo {

// A small chart of free space over the days: a line over a soft area, the
// last value marked with a dot.
class FreeSpaceSparkline : public QWidget {
    Q_OBJECT
public:
    FreeSpaceSparkline(QList<uint64_t> points, ColorRole tint, QWidget* parent = nullptr);

    // Where each value sits in a chart of the size (y grows downwards): the
    // range fills the middle eight tenths of the height, the last value sits
    // at the right edge.
    static QList<QPointF> positions(const QList<uint64_t>& points, const QSizeF& size);
    // Space around the chart, so the dot on its edge is drawn whole.
    static constexpr double margin = 4;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<uint64_t> m_points;
    ColorRole m_tint;
};

} // namespace sprylo
