/*
 * Draws a round gauge with a track, a value arc, a needle and, in the dial style, ticks and a
 * readout. A new fraction goes through settle, which either jumps to it or starts a spring that
 * stepSpring advances on a timer. A separate timer repaints while the tip glow plays. paintEvent
 * takes the displayed fraction, lets geometry turn it into positions and draws from back to front.
 * The spring state is shared between settle and stepSpring, so position, speed and clock must
 * change together.
 */
#include "UI/Components/Widgets/InstrumentGauge.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sprylo {

namespace {

constexpr double kSpringResponse = 0.9; // seconds
// Has to stay below 1: stepSpring takes the root of 1 minus its square and divides by the result.
// At 0.72 a spring started at rest overshoots by about 4 percent of its distance.
constexpr double kSpringDamping = 0.72;
constexpr double kPulseSeconds = 0.8;
constexpr double kPulseRise = 0.08;
constexpr int kFrameMs = 16;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

QPointF onCircle(QPointF centre, double radius, double degrees)
{
    // With y growing downwards, increasing degrees move clockwise on screen, as QPainter's rotate
    // does.
    return centre + QPointF(radius * std::cos(radians(degrees)), radius * std::sin(radians(degrees)));
}

// Ease-in-out cubic, the curve of the tip glow's cubic keyframes.
double cubic(double x)
{
    x = clamp01(x);
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
}

// The arc from one fraction to another, clockwise on screen.
QPainterPath arcPath(QPointF centre, double radius, double from, double to)
{
    QPainterPath path;
    if (radius <= 0)
        return path;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const double a0 = InstrumentGauge::angle(from);
    // An end before the start becomes an empty sweep instead of an arc drawn backwards.
    const double a1 = InstrumentGauge::angle(std::max(from, to));
    // Qt's angles run counter-clockwise: negate them.
    path.arcMoveTo(box, -a0);
    path.arcTo(box, -a0, -(a1 - a0));
    return path;
}

// A capsule lying along a direction, centred at a point.
void drawRadialCapsule(QPainter& p, QPointF centre, double degrees, double length, double width, const QColor& color)
{
    p.save();
    p.translate(centre);
    // After the rotation the local x axis points along the direction, so length runs along it and
    // width across it.
    p.rotate(degrees);
    p.fillPath(Shapes::capsule(QRectF(-length / 2, -width / 2, length, width)), color);
    p.restore();
}

} // namespace

InstrumentGauge::InstrumentGauge(double fraction, ColorRole color, const QString& value, const QString& caption,
                                 const QString& accessibilityValue, double lineWidth, bool animatesOwnMotion, bool pulse,
                                 Style style, QWidget* parent)
    : QWidget(parent)
    , m_fraction(fraction)
    , m_color(std::move(color))
    , m_value(value)
    , m_caption(caption)
    , m_accessibilityValue(accessibilityValue)
    , m_lineWidth(lineWidth)
    , m_animatesOwnMotion(animatesOwnMotion)
    , m_pulse(pulse)
    , m_style(style)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(caption);
    setAccessibleDescription(accessibilityValue);
    m_springTimer.setInterval(kFrameMs);
    connect(&m_springTimer, &QTimer::timeout, this, &InstrumentGauge::stepSpring);
    m_pulseTimer.setInterval(kFrameMs);
    connect(&m_pulseTimer, &QTimer::timeout, this, [this] {
        // The update still follows the stop, so one last frame is painted past the pulse's end and
        // clears the glow.
        if (m_pulseClock.elapsed() > kPulseSeconds * 1000)
            m_pulseTimer.stop();
        update();
    });
}

QSize InstrumentGauge::sizeHint() const
{
    return m_style == Style::dial ? QSize(168, 168) : QSize(40, 40);
}

bool InstrumentGauge::reduceMotion() const
{
    return Appearance::of(this).reduceMotion();
}

void InstrumentGauge::setFraction(double fraction)
{
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    // Before the first show the fraction is only stored; showEvent then settles to the latest one.
    if (m_appeared)
        settle(fraction);
    update();
}

void InstrumentGauge::setColor(ColorRole color)
{
    m_color = std::move(color);
    update();
}

void InstrumentGauge::setValue(const QString& value)
{
    m_value = value;
    update();
}

void InstrumentGauge::setAccessibilityValue(const QString& value)
{
    m_accessibilityValue = value;
    setAccessibleDescription(value);
}

// Any change of the flag, in either direction, plays the glow once from the start. The flag works
// as a trigger, not as an on/off state, and the value given to the constructor plays nothing.
void InstrumentGauge::setPulse(bool pulse)
{
    if (pulse == m_pulse)
        return;
    m_pulse = pulse;
    m_pulseClock.start();
    m_pulseTimer.start();
    update();
}

void InstrumentGauge::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        settle(m_fraction);
    }
}

double InstrumentGauge::displayedFraction() const
{
    // Without its own motion the gauge follows m_fraction directly, and m_displayed goes unused.
    return m_animatesOwnMotion ? m_displayed : clamp01(m_fraction);
}

void InstrumentGauge::settle(double to)
{
    if (!m_animatesOwnMotion)
        return;
    const double target = clamp01(to);
    if (reduceMotion()) {
        m_springTimer.stop();
        m_displayed = target;
        // Clears the leftover speed too, so a later spring does not start with it.
        m_springVelocity = 0;
        update();
        return;
    }
    // Readings arrive every second and mostly move the needle's tip by less
    // than a pixel: such a step is drawn at once, not sprung over a second
    // of frames nobody could see.
    const double tipTravel = std::abs(target - m_displayed) * 240.0 * std::numbers::pi / 180.0 * std::min(width(), height()) / 2.0;
    // On a 168 pixel gauge a change of 0.002 moves the tip about 0.7 pixels and is drawn at once,
    // while 0.003 moves it about 1.06 and springs. A running spring is always retargeted, however
    // small the step, because a jump would break its motion.
    if (!m_springTimer.isActive() && tipTravel < 1.0) {
        m_displayed = target;
        update();
        return;
    }
    // Start a new spring from where the needle is, keeping its speed.
    if (m_springTimer.isActive())
        stepSpring();
    m_springFrom = m_displayed;
    m_target = target;
    m_springClock.start();
    m_springTimer.start();
}

// Evaluates the closed solution of a damped spring at the time elapsed since the last step, so
// late or uneven frames do not distort the motion. Each frame then becomes the start of the next,
// with its position and speed carried over.
void InstrumentGauge::stepSpring()
{
    const double t = m_springClock.elapsed() / 1000.0;
    const double w0 = 2 * std::numbers::pi / kSpringResponse;
    const double wd = w0 * std::sqrt(1 - kSpringDamping * kSpringDamping);
    const double a = m_springFrom - m_target;
    // Chosen so that the speed at t = 0 equals m_springVelocity, which keeps the motion smooth
    // across frames and new targets.
    const double b = (m_springVelocity + kSpringDamping * w0 * a) / wd;
    const double decay = std::exp(-kSpringDamping * w0 * t);
    const double c = std::cos(wd * t), s = std::sin(wd * t);
    const double offset = decay * (a * c + b * s);
    const double velocity = decay * ((-kSpringDamping * w0) * (a * c + b * s) + (-a * wd * s + b * wd * c));
    m_displayed = m_target + offset;
    // Both tests are needed: a spring crossing its target has almost no offset but is still moving
    // fast.
    if (std::abs(offset) < 1e-4 && std::abs(velocity) < 1e-3) {
        m_displayed = m_target;
        m_springVelocity = 0;
        m_springTimer.stop();
    } else {
        // Kept so that a new target mid-flight starts from this speed.
        m_springFrom = m_displayed;
        m_springVelocity = velocity;
        m_springClock.restart();
    }
    update();
}

// A function of time alone. Opacity climbs linearly to 0.45 at 0.08 s, then eases away: at 0.44 s
// half the fall is done, leaving 0.225. The scale eases from 1 to 2.2 over the full 0.8 s, or
// stays at 1 with reduced motion.
InstrumentGauge::TipState InstrumentGauge::tipAt(double seconds, bool reduceMotion)
{
    TipState state;
    if (seconds < 0 || seconds > kPulseSeconds)
        return state;
    state.scale = reduceMotion ? 1.0 : 1.0 + 1.2 * cubic(seconds / kPulseSeconds);
    if (seconds <= kPulseRise)
        state.opacity = 0.45 * (seconds / kPulseRise);
    else
        state.opacity = 0.45 * (1 - cubic((seconds - kPulseRise) / (kPulseSeconds - kPulseRise)));
    return state;
}

InstrumentGauge::TipState InstrumentGauge::tipState() const
{
    // The clock first starts in setPulse, and an unstarted QElapsedTimer has no meaningful elapsed
    // time.
    if (!m_pulseClock.isValid())
        return TipState {};
    return tipAt(m_pulseClock.elapsed() / 1000.0, reduceMotion());
}

InstrumentGauge::Geometry InstrumentGauge::geometry(QSizeF space, double lineWidth, Style style, double t)
{
    Geometry g;
    g.side = std::min(space.width(), space.height());
    g.square = QRectF((space.width() - g.side) / 2, (space.height() - g.side) / 2, g.side, g.side);
    g.centre = g.square.center();
    // A side of 168 gives a radius of 78; at 12 or less it is 0, and arcPath returns an empty
    // path.
    g.radius = std::max(0.0, g.side * 0.5 - 6);
    g.needleAngle = angle(t);
    g.needleLength = style == Style::dial ? g.side * 0.205 : g.side * 0.3;
    g.needleWidth = style == Style::dial ? 2.5 : 2.0;
    g.hubDiameter = std::max(g.side * 0.06, 5.0);
    g.dotDiameter = std::max(g.side * 0.026, 2.0);
    // The floor of 0.01 keeps the gradient's span above zero, so its first two stops stay apart
    // for tiny values.
    g.gradientEndAngle = angle(std::max(t, 0.01));
    g.tipCentre = onCircle(g.centre, g.radius, angle(t));
    if (style == Style::dial) {
        // Eleven ticks, of which 0, 5 and 10 are major.
        for (int i = 0; i <= 10; ++i) {
            const bool major = i % 5 == 0;
            Tick tick;
            tick.angle = angle(i / 10.0);
            tick.major = major;
            tick.width = major ? 1.5 : 1.0;
            tick.length = g.side * (major ? 0.055 : 0.035);
            tick.centreDistance = g.radius - lineWidth - g.side * (major ? 0.045 : 0.035);
            g.ticks.append(tick);
        }
        g.valueFontSize = g.side * 0.2;
        g.captionFontSize = std::max(g.side * 0.075, 10.0);
        g.readoutTop = g.square.top() + g.side * 0.575;
    }
    return g;
}

void InstrumentGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const QColor color = m_color(a);
    const double t = displayedFraction();
    const Geometry g = geometry(size(), m_lineWidth, m_style, t);
    if (g.side <= 0)
        return;

    // 1. ticks
    for (const Tick& tick : g.ticks) {
        const QColor c = tick.major ? SystemColor::secondary(a) : SystemColor::tertiary(a);
        drawRadialCapsule(p, onCircle(g.centre, tick.centreDistance, tick.angle), tick.angle, tick.length, tick.width, c);
    }

    // 2. track, 3. value arc
    QPen track(SystemColor::quaternary(a), m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    track.setMiterLimit(10);
    p.strokePath(arcPath(g.centre, g.radius, 0, 1), track);
    if (t > 0) {
        // Qt's conical gradient runs counter-clockwise from its start angle:
        // start at the arc's end (full colour) and fade back to its beginning.
        QConicalGradient gradient(g.centre, -g.gradientEndAngle);
        // The share of the full turn that the arc covers. An arc of 120 degrees gives a span of
        // 0.333 and a gap middle of 0.667. The faded colour runs on past the arc's beginning to
        // cover its round cap, and the full colour returns halfway through the gap to cover the
        // cap at the end. The 0.0001 step makes that switch sharp where nothing is drawn.
        const double span = (g.gradientEndAngle - angle(0)) / 360.0;
        const double gapMiddle = span + (1 - span) / 2;
        gradient.setColorAt(0, color);
        gradient.setColorAt(span, withOpacity(color, 0.55));
        gradient.setColorAt(gapMiddle, withOpacity(color, 0.55));
        gradient.setColorAt(std::min(1.0, gapMiddle + 0.0001), color);
        gradient.setColorAt(1, color);
        QPen value(QBrush(gradient), m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        value.setMiterLimit(10);
        p.strokePath(arcPath(g.centre, g.radius, 0, t), value);
    }

    // 4. tip glow
    const TipState tip = tipState();
    if (tip.opacity > 0) {
        const double r = m_lineWidth / 2 * tip.scale + 2.5;
        QRadialGradient glow(g.tipCentre, r);
        glow.setColorAt(0, withOpacity(color, tip.opacity));
        // This stop sits at the edge of the scaled core, leaving a soft rim of 2.5. With a line
        // width of 10 and a scale of 1.6, r is 10.5 and the core ends at 8.
        glow.setColorAt(std::max(0.0, 1 - 2.5 / r), withOpacity(color, tip.opacity * 0.8));
        glow.setColorAt(1, withOpacity(color, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(g.tipCentre, r, r);
    }

    // 5. needle: its base at the centre, pointing outward, with a soft shadow
    const QPointF needleMiddle = onCircle(g.centre, g.needleLength / 2, g.needleAngle);
    // Two translucent capsules, the wider one first, overlap into a shadow that is darker in the
    // middle; the needle then covers most of it.
    drawRadialCapsule(p, needleMiddle + QPointF(0, 1), g.needleAngle, g.needleLength, g.needleWidth + 1, QColor(0, 0, 0, 25));
    drawRadialCapsule(p, needleMiddle + QPointF(0, 1), g.needleAngle, g.needleLength, g.needleWidth, QColor(0, 0, 0, 40));
    drawRadialCapsule(p, needleMiddle, g.needleAngle, g.needleLength, g.needleWidth, SystemColor::primary(a));
    p.setPen(Qt::NoPen);
    p.setBrush(SystemColor::primary(a));
    // Drawn after the needle so that the hub hides its base.
    p.drawEllipse(g.centre, g.hubDiameter / 2, g.hubDiameter / 2);
    p.setBrush(color);
    p.drawEllipse(g.centre, g.dotDiameter / 2, g.dotDiameter / 2);

    // 6. readout
    if (m_style == Style::dial) {
        // Digits of equal width keep the centred value from shifting sideways as it changes.
        const QFont valueFont = Fonts::withTabularDigits(Fonts::system(g.valueFontSize, QFont::DemiBold));
        const QFont captionFont = Fonts::system(g.captionFontSize, QFont::Medium);
        const QFontMetricsF vm(valueFont), cm(captionFont);
        p.setFont(valueFont);
        p.setPen(SystemColor::primary(a));
        const QRectF valueBox(g.square.left(), g.readoutTop, g.side, vm.height());
        p.drawText(valueBox, Qt::AlignHCenter | Qt::AlignTop, m_value);
        p.setFont(captionFont);
        p.setPen(SystemColor::secondary(a));
        // The box is three sides wide but centred on the square, so a caption wider than the gauge
        // stays centred.
        p.drawText(QRectF(g.square.left() - g.side, valueBox.bottom() + 1, 3 * g.side, cm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, m_caption);
    }
}

} // namespace sprylo
