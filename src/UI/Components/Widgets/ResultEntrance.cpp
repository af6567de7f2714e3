/*
 * Plays a result's entrance once: the needle swings, the headline counts up, the detail blocks
 * fade in one after another and, if m_counts is set, a pulse and a pop mark the landing. Hand each
 * block to reveal before calling play, which starts only the blocks it finds in the list. When the
 * entrance is still, play jumps to the end values and starts no landing. Progress runs from 0 to 1
 * throughout, and the finished handlers set exactly 1.
 */
#include "UI/Components/Widgets/ResultEntrance.h"

#include "UI/Components/Widgets/PressureDropGauge.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sprylo {

namespace {

// A spring from 0 to 1 at rest: position after t seconds, for a response
// (the undamped period) and a damping fraction.
double springAt(double t, double response, double damping)
{
    const double w0 = 2 * std::numbers::pi / response;
    // At a damping of 1, wd would be 0 and the sine term below would divide by it, so the
    // critically damped form is used, also for anything above 1.
    if (damping >= 1)
        return 1 - (1 + w0 * t) * std::exp(-w0 * t);
    const double wd = w0 * std::sqrt(1 - damping * damping);
    // Below a damping of 1 the spring passes its target: at 0.75 with a response of 1 s it peaks
    // near 1.028 after about 0.76 s.
    return 1 - std::exp(-damping * w0 * t) * (std::cos(wd * t) + damping * w0 / wd * std::sin(wd * t));
}

// The needle's spring (response 1 s, damping 0.75), settled after 1.6 s.
constexpr int needleMs = 1600;
qreal needleCurve(qreal p)
{
    // Qt passes the fraction of the duration, turned back into seconds here: 0.5 is 0.8 s into the
    // spring. At 1 the result is close to 1 but not equal to it.
    return springAt(p * needleMs / 1000.0, 1.0, 0.75);
}
// The blocks' spring (response 0.5 s, critically damped), settled after 0.7 s.
constexpr int revealMs = 700;
qreal revealCurve(qreal p)
{
    return springAt(p * revealMs / 1000.0, 0.5, 1.0);
}

// Qt takes a plain function pointer here, which cannot capture values, so each spring needs a
// function of its own.
QEasingCurve custom(QEasingCurve::EasingFunction f)
{
    QEasingCurve curve;
    curve.setCustomType(f);
    return curve;
}

QVariantAnimation* animation(QObject* parent, int durationMs, const QEasingCurve& curve)
{
    auto* a = new QVariantAnimation(parent);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(durationMs);
    a->setEasingCurve(curve);
    return a;
}

} // namespace

// The headline, drawn centred and scaled about its centre (the pop).
class CountingHeadline : public QWidget {
public:
    explicit CountingHeadline(QWidget* parent)
        : QWidget(parent)
    {
        // Digits of equal width keep the centred headline from jittering while it counts.
        setFont(Fonts::withTabularDigits(Fonts::system(TextStyle::title, QFont::DemiBold)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString text;
    double scale = 1;
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(text), int(fontMetrics().height() * 1.15)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Moves the centre to the origin for the scaling and back again; otherwise the text would
        // grow away from the top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setFont(font());
        p.setPen(SystemColor::primary(Appearance::of(this)));
        p.drawText(rect(), Qt::AlignCenter, text);
    }
};

// A detail block: hidden, it is transparent and sits 8 points lower; shown,
// it fades in and rises into place. The box keeps its height: the content
// moves within it.
class RevealBox : public QWidget {
public:
    RevealBox(QWidget* content, QWidget* parent)
        : QWidget(parent)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setSpacing(Spacing::none);
        m_layout->addWidget(content);
        setProgress(0);
    }

    bool isShown() const { return m_shown; }
    void setProgress(double p)
    {
        // The top and bottom margins add up to 8 at every step, which keeps the height constant: a
        // progress of 0.25 gives 6 above and 2 below.
        const int offset = int(std::lround(8 * (1 - std::clamp(p, 0.0, 1.0))));
        m_layout->setContentsMargins(0, offset, 0, 8 - offset);
        if (p >= 1) {
            // Removing the effect deletes it, so the pointer has to be cleared too; a later
            // progress below 1 would create a new one.
            setGraphicsEffect(nullptr);
            m_effect = nullptr;
            return;
        }
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(std::clamp(p, 0.0, 1.0));
    }
    void reveal(bool animated, int delayMs)
    {
        // Set when the reveal is asked for, not when it ends, so detailsShown can be true while
        // blocks are still fading in.
        m_shown = true;
        if (!animated) {
            setProgress(1);
            return;
        }
        auto* a = animation(this, revealMs, custom(revealCurve));
        connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
        connect(a, &QVariantAnimation::finished, this, [this] { setProgress(1); });
        // The animation is the timer's context object: if the box is destroyed during the delay,
        // the animation goes with it and the call is dropped.
        QTimer::singleShot(delayMs, a, [a] { a->start(QAbstractAnimation::DeleteWhenStopped); });
    }

private:
    QVBoxLayout* m_layout;
    QGraphicsOpacityEffect* m_effect = nullptr;
    bool m_shown = false;
};

ResultEntrance::ResultEntrance(QWidget* view, bool animated, HeadlineAt headlineAt, bool counts, PressureDropGauge* gauge)
    : QObject(view)
    , m_view(view)
    , m_animated(animated)
    , m_headlineAt(std::move(headlineAt))
    , m_counts(counts)
    , m_gauge(gauge)
    , m_headline(new CountingHeadline(view))
{
    // The accessible name is the final headline from the start, not the figures counted on the
    // way.
    m_headline->setAccessibleName(m_headlineAt(1));
    m_landing.setSingleShot(true);
    connect(&m_landing, &QTimer::timeout, this, &ResultEntrance::land);
    if (m_gauge)
        m_gauge->setProgress(0);
    setCounted(0);
}

ResultEntrance::~ResultEntrance() = default;

QWidget* ResultEntrance::headline() const
{
    return m_headline;
}

QString ResultEntrance::headlineText() const
{
    return m_headline->text;
}

// Wraps the content in a box that starts out transparent and returns the box, for the caller to
// place instead of the content. The order of these calls is the order in which play reveals the
// blocks.
QWidget* ResultEntrance::reveal(QWidget* content)
{
    auto* box = new RevealBox(content, m_view);
    m_blocks << box;
    return box;
}

bool ResultEntrance::detailsShown() const
{
    // Also true when there are no blocks.
    return std::all_of(m_blocks.begin(), m_blocks.end(), [](const RevealBox* box) { return box->isShown(); });
}

bool ResultEntrance::isStill() const
{
    return !m_animated || Appearance::of(m_view).reduceMotion();
}

void ResultEntrance::setCounted(double progress)
{
    m_headline->text = m_headlineAt(progress);
    // The width of the text can change with the count, so the layout is told as well as the
    // painter.
    m_headline->updateGeometry();
    m_headline->update();
}

void ResultEntrance::play()
{
    if (m_played)
        return;
    m_played = true;
    if (isStill()) {
        if (m_gauge)
            m_gauge->setProgress(1);
        setCounted(1);
        for (RevealBox* box : std::as_const(m_blocks))
            box->reveal(false, 0);
        return;
    }
    if (m_gauge) {
        auto* needle = animation(this, needleMs, custom(needleCurve));
        connect(needle, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { m_gauge->setProgress(v.toDouble()); });
        connect(needle, &QVariantAnimation::finished, this, [this] { m_gauge->setProgress(1); });
        QTimer::singleShot(playDelayMs, needle, [needle] { needle->start(QAbstractAnimation::DeleteWhenStopped); });
    }
    QEasingCurve countCurve(QEasingCurve::BezierSpline);
    countCurve.addCubicBezierSegment(QPointF(0.3, 0), QPointF(0.1, 1), QPointF(1, 1));
    auto* counter = animation(this, 1000, countCurve);
    connect(counter, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setCounted(v.toDouble()); });
    connect(counter, &QVariantAnimation::finished, this, [this] { setCounted(1); });
    QTimer::singleShot(playDelayMs, counter, [counter] { counter->start(QAbstractAnimation::DeleteWhenStopped); });

    for (int n = 0; n < m_blocks.size(); ++n)
        m_blocks[n]->reveal(true, 900 + 70 * n);
    if (m_counts)
        m_landing.start(landAfterMs);
}

void ResultEntrance::cancelLanding()
{
    // Stops a landing that is still due. One that has begun is not undone, and the other
    // animations run on.
    m_landing.stop();
}

void ResultEntrance::land()
{
    m_landed = true;
    if (m_gauge)
        m_gauge->setPulse(true);
    // The pop: up to 1.03 in 0.14 s, then back without a bounce.
    auto* pop = new QVariantAnimation(this);
    pop->setDuration(640);
    pop->setKeyValueAt(0, 1.0);
    pop->setKeyValueAt(0.22, 1.03);
    pop->setKeyValueAt(1, 1.0);
    pop->setEasingCurve(QEasingCurve::OutCubic);
    connect(pop, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Only paintEvent reads the scale, so the pop repaints the headline without a new layout.
        m_headline->scale = v.toDouble();
        m_headline->update();
    });
    pop->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace sprylo
