/*
 * Shows how a disk's used share shrinks and the freed stretch appears, driven by one progress
 * value from 0 to 1. The first show event starts the animation after a short delay, each step
 * stores the progress and asks for a repaint, and painting turns it into rectangles through
 * layout(). With reduced motion the bar goes straight to its final state.
 */
#include "UI/Storage/GainedSpaceBar.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace sprylo {

namespace {
constexpr int kDelayMs = 200;
constexpr int kGrowMs = 900;
} // namespace

GainedSpaceBar::GainedSpaceBar(uint64_t total, uint64_t freeBefore, uint64_t freeAfter, QWidget* parent)
    : QWidget(parent)
    , m_total(total)
    , m_freeBefore(freeBefore)
    , m_freeAfter(freeAfter)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString()); // the text beside it carries the figures
    m_animation->setDuration(kGrowMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_grown = v.toDouble();
        update();
    });
}

// With width 200, total 100, free space 20 before and 50 after, used is 50 and gained is 30. The
// used part is 160 wide at progress 0, 130 at 0.5 and 100 at 1; the gained part sits at x 100 with
// width 60 throughout and changes only in opacity.
GainedSpaceBar::Layout GainedSpaceBar::layout(QSizeF size, uint64_t total, uint64_t freeBefore, uint64_t freeAfter,
                                              double grown)
{
    const double w = size.width();
    // A total of 0 counts as 1, which keeps the divisions below defined.
    const double t = static_cast<double>(std::max<uint64_t>(total, 1));
    const double used = t - static_cast<double>(freeAfter);
    // The comparison comes before the unsigned subtraction, which would wrap to a huge number if
    // free space had shrunk.
    const double gained = freeAfter >= freeBefore ? static_cast<double>(freeAfter - freeBefore) : 0.0;
    grown = std::clamp(grown, 0.0, 1.0);
    auto inTrack = [w](double x) { return std::clamp(x, 0.0, w); };

    Layout l;
    l.used = QRectF(0, 0, inTrack(w * (used + (1.0 - grown) * gained) / t), size.height());
    const double gainedX = inTrack(w * used / t);
    // gainedX is already within the track, so the upper bound here cannot fall below 0, as
    // std::clamp requires.
    l.gained = QRectF(gainedX, 0, std::clamp(w * gained / t, 0.0, w - gainedX), size.height());
    l.gainedOpacity = grown;
    return l;
}

void GainedSpaceBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; the flag makes the growth play once per
    // bar.
    if (m_started)
        return;
    m_started = true;
    if (Appearance::of(this).reduceMotion()) {
        m_grown = 1.0;
        update();
        return;
    }
    // Passing this as the context drops the pending call if the bar is destroyed during the delay.
    QTimer::singleShot(kDelayMs, this, [this] { m_animation->start(); });
}

void GainedSpaceBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const QRectF track(rect());
    // The gained part is filled as a plain rectangle, so this clip is what rounds it at the ends
    // of the track.
    p.setClipPath(Shapes::capsule(track));
    p.fillPath(Shapes::capsule(track), SystemColor::quaternary(a));
    const Layout l = layout(track.size(), m_total, m_freeBefore, m_freeAfter, m_grown);
    if (l.used.width() > 0)
        p.fillPath(Shapes::capsule(l.used), withOpacity(SystemColor::secondary(a), 0.55));
    if (l.gained.width() > 0 && l.gainedOpacity > 0)
        p.fillRect(l.gained, withOpacity(Palette::normal.resolve(a), l.gainedOpacity));
}

} // namespace sprylo
