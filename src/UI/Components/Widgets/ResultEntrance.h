#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace sprylo {

class CountingHeadline;
class PressureDropGauge;
class RevealBox;

// The opening of a result screen, shared by the one-click fix and the
// check-up: after a short pause the pressure dial (when the screen has one)
// swings from before to after and the headline counts up to its amount;
// the detail blocks then fade in one after another, each rising 8 points
// into place; when the headline counts an amount it lands 1.3 s in, with a
// small pop and a glow of the dial's tip. A still screen (not animated, or
// under reduce motion) shows the final state at once and never lands.
//
// The screen builds its widgets around it: the headline widget it makes,
// and each detail block wrapped by reveal(). It calls play() when it first
// comes on screen and cancelLanding() when it goes away.
class ResultEntrance : public QObject {
    Q_OBJECT
public:
    // The headline's text at a count progress from 0 to 1.
    using HeadlineAt = std::function<QString(double progress)>;

    // `view` owns the widgets made here and answers whether motion is
    // reduced; `gauge` may be null.
    ResultEntrance(QWidget* view, bool animated, HeadlineAt headlineAt, bool counts, PressureDropGauge* gauge);
    ~ResultEntrance() override;

    // The headline, drawn centred; read aloud as its final text.
    QWidget* headline() const;
    QString headlineText() const;
    // Wraps a detail block; blocks are revealed in the order wrapped.
    QWidget* reveal(QWidget* content);

    void play();
    void cancelLanding();

    bool detailsShown() const;
    bool hasLanded() const { return m_landed; }

    static constexpr int playDelayMs = 300;
    static constexpr int landAfterMs = 1300;

private:
    bool isStill() const;
    void setCounted(double progress);
    void land();

    QWidget* m_view;
    bool m_animated;
    HeadlineAt m_headlineAt;
    bool m_counts;
    PressureDropGauge* m_gauge;
    CountingHeadline* m_headline;
    QList<RevealBox*> m_blocks;
    bool m_played = false;
    bool m_landed = false;
    QTimer m_landing;
};

} // namespace sprylo
