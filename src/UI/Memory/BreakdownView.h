#pragma once

#include "Core/MemorySnapshot.h"
#include "UI/Components/Widgets/TextLabel.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace sprylo {

class MeterBar;

// How physical memory is divided at one snapshot: a thin stacked bar, a
// legend of four kinds with their sizes, the used total against the
// installed total, and the swap in use. It holds nothing but the snapshot.
class BreakdownView : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString name;
        uint64_t bytes = 0;
        ColorRole color;
        QString help;
    };

    explicit BreakdownView(const MemorySnapshot& snapshot, QWidget* parent = nullptr);
    void setSnapshot(const MemorySnapshot& snapshot);

    // The four kinds, always in this order.
    static QList<Segment> segments(const MemorySnapshot& snapshot);
    // The bar's pieces in a bar of the given width: one per segment (its share
    // of `total`, 0 when the total is 0), then the filler taking what is left;
    // 1 point between pieces. Pieces may run past the width: the bar clips them.
    static QList<QRectF> barPieces(const QList<uint64_t>& bytes, uint64_t total, double width, double height = barHeight);
    // The swap row turns orange above 80 % of the swap total.
    static bool isSwapHigh(const MemorySnapshot& snapshot);

    static constexpr double barHeight = 8;

    MeterBar* bar() const { return m_bar; }
    QList<TextLabel*> legendValues() const { return m_values; }
    QList<QWidget*> legendRows() const { return m_rows; }
    TextLabel* usedValue() const { return m_used; }
    TextLabel* swapValue() const { return m_swap; }
    QWidget* swapRow() const { return m_swapRow; }

private:
    MemorySnapshot m_snapshot;
    MeterBar* m_bar;
    QList<QWidget*> m_rows;
    QList<TextLabel*> m_values;
    TextLabel* m_used;
    TextLabel* m_swap;
    QWidget* m_swapRow;
};

} // namespace sprylo
