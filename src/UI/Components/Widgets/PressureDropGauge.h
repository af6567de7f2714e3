#pragma once

#include "UI/DesignSystem/Appearance.h"

#include <QColor>
#include <QWidget>

namespace sprylo {

class InstrumentGauge;

// The memory-pressure dial of a fix result: its needle travels from the
// pressure before to the pressure after as `progress` goes from 0 to 1 (a
// spring may carry it past the end and back), the reading never leaves the
// travel, and the colour blends where the travel crosses a state boundary.
class PressureDropGauge : public QWidget {
    Q_OBJECT
public:
    PressureDropGauge(double before, double after, QWidget* parent = nullptr);

    void setProgress(double progress);
    void setPulse(bool pulse);
    double progress() const { return m_progress; }
    InstrumentGauge* gauge() const { return m_gauge; }

    // The percent written under the hub: the before value up to 0, the after
    // value from 1, in between the way between.
    static double reading(double before, double after, double progress);
    // Where the needle points, in percent: not clamped.
    static double needle(double before, double after, double progress);
    // The state colour of a reading, blended within 3 points of 60 and 80
    // where the travel crosses them.
    static QColor color(double value, double before, double after, Appearance appearance);
    // "31%"
    static QString percentText(double percent);

private:
    void apply();

    double m_before;
    double m_after;
    double m_progress = 0;
    InstrumentGauge* m_gauge;
};

} // namespace sprylo
