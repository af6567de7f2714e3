#pragma once

#include <QObject>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

namespace sprylo {

class DisclosureChevron;

// Opens and closes the details of an expandable row: the details fade in or
// out while the chevron turns, in 0.15 s easing in and out, or at once when
// motion is reduced. The row keeps its own expanded state through this.
class Disclosure : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 150;

    // `details` is shown only while expanded; both widgets outlive this object's use.
    Disclosure(DisclosureChevron* chevron, QWidget* details, bool expanded, QObject* parent);

    bool isExpanded() const { return m_expanded; }
    // Flips the state, animated unless the row's appearance reduces motion.
    void toggle();
    void setExpanded(bool expanded, bool animated);

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    void apply(double progress);

    DisclosureChevron* m_chevron;
    QWidget* m_details;
    bool m_expanded;
    QGraphicsOpacityEffect* m_fade;
    QVariantAnimation* m_animation;
};

} // namespace sprylo
