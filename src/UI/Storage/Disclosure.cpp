/*
 * Opens and closes a details widget, fading it while a chevron turns. Both follow one progress
 * value, 0 for closed and 1 for open, which apply() hands on from the animation or from a direct
 * change. m_expanded holds the goal and changes at once, before the fade has run.
 */
#include "UI/Storage/Disclosure.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/DisclosureChevron.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace sprylo {

Disclosure::Disclosure(DisclosureChevron* chevron, QWidget* details, bool expanded, QObject* parent)
    : QObject(parent)
    , m_chevron(chevron)
    , m_details(details)
    , m_expanded(expanded)
    , m_fade(new QGraphicsOpacityEffect(details))
    , m_animation(new QVariantAnimation(this))
{
    // The effect is on only during a fade; at rest the details paint without it.
    m_fade->setEnabled(false);
    details->setGraphicsEffect(m_fade);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        apply(m_expanded ? 1.0 : 0.0);
        m_fade->setEnabled(false);
        m_details->setVisible(m_expanded);
    });
    apply(expanded ? 1.0 : 0.0);
    details->setVisible(expanded);
}

void Disclosure::toggle()
{
    setExpanded(!m_expanded, !Appearance::of(m_details).reduceMotion());
}

void Disclosure::setExpanded(bool expanded, bool animated)
{
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    m_animation->stop();
    if (m_chevron)
        m_chevron->setExpanded(expanded);
    if (!animated) {
        m_fade->setEnabled(false);
        apply(expanded ? 1.0 : 0.0);
        m_details->setVisible(expanded);
    } else {
        m_fade->setEnabled(true);
        // Shown from the start even when closing, or no fade would be seen; the finished handler
        // hides it.
        m_details->setVisible(true);
        m_animation->setStartValue(expanded ? 0.0 : 1.0);
        m_animation->setEndValue(expanded ? 1.0 : 0.0);
        apply(expanded ? 0.0 : 1.0);
        m_animation->start();
    }
    // Emitted as the change begins, not when the fade ends.
    if (changed)
        Q_EMIT expandedChanged(expanded);
}

void Disclosure::apply(double progress)
{
    // Halfway, at 0.5, the chevron stands at 45 degrees.
    if (m_chevron)
        m_chevron->setRotation(90.0 * progress);
    m_fade->setOpacity(progress);
}

} // namespace sprylo
