#pragma once

#include "UI/Components/TextLabel.h"

#include <QWidget>

namespace sprylo {

// The thin bar of how full something is: a faint capsule track with a
// coloured capsule growing from the leading edge. It has no height of its
// own; its user gives it one.
class CapacityMeter : public QWidget {
    Q_OBJECT
public:
    CapacityMeter(double used, ColorRole color, QWidget* parent = nullptr);

    void setUsed(double used);
    void setColor(ColorRole color);
    double used() const { return m_used; }
    // The used share as drawn: 0 at or below 0, 1 above 1.
    double clampedFraction() const;
    // The filled part for the meter's current size.
    QRectF filledRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_used;
    ColorRole m_color;
};

} // namespace sprylo
