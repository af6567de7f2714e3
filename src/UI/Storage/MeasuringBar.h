#pragma once

#include "Storage/Controllers/StorageEngine.h"

#include <QWidget>

#include <cstdint>

namespace sprylo {

class TextLabel;

// The disk breakdown filling in while it is measured: a bar in which each
// category shows up as soon as its size is known, a line that names what is
// still being calculated, and the sizes found so far.
class MeasuringBar : public QWidget {
    Q_OBJECT
public:
    MeasuringBar(const BreakdownController::Progress& progress, uint64_t total, QWidget* parent = nullptr);

    void setProgress(const BreakdownController::Progress& progress, uint64_t total);

    // "Calculating Apps and 4 more · 2 of 7", or "Adding up the system and swap…" once nothing is pending.
    static QString status(const BreakdownController::Progress& progress);
    // The measured categories' titles and sizes, "  ·  " between them; empty when none.
    static QString sizes(const BreakdownController::Progress& progress);
    // The segments' widths in a bar of `width`, in measured order: W × bytes ÷ total less
    // the 1-point gap, at least 2 so a tiny category still shows; all 0 when the total is 0.
    static QList<double> segmentWidths(const BreakdownController::Progress& progress, uint64_t total, double width);

    TextLabel* statusLabel() const { return m_status; }
    TextLabel* sizesLabel() const { return m_sizes; }
    QWidget* bar() const { return m_bar; }

private:
    BreakdownController::Progress m_progress;
    uint64_t m_total;
    QWidget* m_bar;
    QWidget* m_progressBar;
    TextLabel* m_status;
    TextLabel* m_sizes;
};

} // namespace sprylo
