/*
 * Drives one dial from two fixed pressures and a progress value. setProgress stores the progress,
 * then apply hands the needle, colour and text to the gauge. Colour and text follow the clamped
 * reading, while the needle may overshoot.
 */
#include "UI/Components/Widgets/PressureDropGauge.h"

#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

QColor blend(const QColor& a, const QColor& b, double t)
{
    const float f = float(t);
    auto mix = [f](float x, float y) { return x + (y - x) * f; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

} // namespace

PressureDropGauge::PressureDropGauge(double before, double after, QWidget* parent)
    : QWidget(parent)
    , m_before(before)
    , m_after(after)
{
    // chopped(1) takes off the % sign, so going from 72 to 31 is described as "31 percent, down
    // from 72".
    m_gauge = new InstrumentGauge(0, ColorRoles::of(Palette::normal), QString(), QStringLiteral("Memory pressure"),
                                  percentText(after).chopped(1) + QStringLiteral(" percent, down from ")
                                      + percentText(before).chopped(1),
                                  11, false, false, InstrumentGauge::Style::dial, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->addWidget(m_gauge);
    setFixedSize(150, 150);
    apply();
}

double PressureDropGauge::reading(double before, double after, double progress)
{
    if (progress <= 0)
        return before;
    if (progress >= 1)
        return after;
    return before + progress * (after - before);
}

double PressureDropGauge::needle(double before, double after, double progress)
{
    // Past 1 the needle overshoots: from 72 to 31, a progress of 1.05 gives 28.95. Exactly 1
    // returns `after` itself, free of rounding error.
    return progress == 1 ? after : before + progress * (after - before);
}

QColor PressureDropGauge::color(double v, double before, double after, Appearance appearance)
{
    const double lo = std::min(before, after);
    const double hi = std::max(before, after);
    // Half the width of the blend around 60. It shrinks when an end of the travel lies near 60, so
    // that both ends keep a pure state colour, and it is zero or less when the travel does not
    // cross 60. From 72 to 58 it is min(3, 2, 12) = 2, and a reading of 61 is (61 - 58) / 4 = 0.75
    // of the way to the warning colour.
    const double w60 = std::min({3.0, 60 - lo, hi - 60});
    if (w60 > 0 && std::abs(v - 60) < w60)
        return blend(Palette::normal.resolve(appearance), Palette::warning.resolve(appearance), (v - (60 - w60)) / (2 * w60));
    const double w80 = std::min({3.0, 80 - lo, hi - 80});
    if (w80 > 0 && std::abs(v - 80) < w80)
        return blend(Palette::warning.resolve(appearance), Palette::critical.resolve(appearance), (v - (80 - w80)) / (2 * w80));
    if (v >= 80)
        return Palette::critical.resolve(appearance);
    if (v >= 60)
        return Palette::warning.resolve(appearance);
    return Palette::normal.resolve(appearance);
}

QString PressureDropGauge::percentText(double percent)
{
    return QString::number(std::lround(percent)) + QLatin1Char('%');
}

void PressureDropGauge::setProgress(double progress)
{
    m_progress = progress;
    apply();
}

void PressureDropGauge::setPulse(bool pulse)
{
    m_gauge->setPulse(pulse);
}

void PressureDropGauge::apply()
{
    const double shown = reading(m_before, m_after, m_progress);
    m_gauge->setFraction(needle(m_before, m_after, m_progress) / 100.0);
    // The numbers are captured by value and the appearance is passed in, so the colour can be
    // worked out again without this widget.
    m_gauge->setColor([shown, before = m_before, after = m_after](Appearance a) { return color(shown, before, after, a); });
    m_gauge->setValue(percentText(shown));
}

} // namespace sprylo
