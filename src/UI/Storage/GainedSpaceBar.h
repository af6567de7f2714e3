#pragma once

#include <QRectF>
#include <QWidget>

#include <cstdint>

class QVariantAnimation;

namespace sprylo {

// The before-and-after capsule of free space once the Trash was emptied: the
// used part starts as wide as before, then shrinks to what is used now while
// the stretch that was freed lights up just after it.
class GainedSpaceBar : public QWidget {
    Q_OBJECT
public:
    GainedSpaceBar(uint64_t total, uint64_t freeBefore, uint64_t freeAfter, QWidget* parent = nullptr);

    struct Layout {
        QRectF used;
        QRectF gained;
        double gainedOpacity = 0;
    };
    // The parts in a bar of `size`, `grown` from 0 (before) to 1 (after).
    // Every part stays inside the track, whatever the readings: free space
    // that shrank, or free space above the total.
    static Layout layout(QSizeF size, uint64_t total, uint64_t freeBefore, uint64_t freeAfter, double grown);

    bool isGrown() const { return m_grown >= 1.0; }
    double grownProgress() const { return m_grown; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

private:
    uint64_t m_total;
    uint64_t m_freeBefore;
    uint64_t m_freeAfter;
    double m_grown = 0;
    bool m_started = false;
    QVariantAnimation* m_animation;
};

} // namespace sprylo
