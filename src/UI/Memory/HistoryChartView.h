#pragma once

#include "Core/PressureLevel.h"
#include "UI/Components/Widgets/ChartPlot.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace sprylo {

class SectionLabel;
class TextLabel;

// The last two minutes of memory pressure at a glance: a small filled curve in
// the level's colour over a dashed halfway rule, with a dot on the newest
// reading. No axes, no interaction.
class HistoryChartView : public QWidget {
    Q_OBJECT
public:
    HistoryChartView(const QList<double>& history, PressureLevel level, double height, bool showsLabel, int capacity,
                     QWidget* parent = nullptr);

    void setHistory(const QList<double>& history, PressureLevel level);
    const QList<double>& history() const { return m_history; }
    PressureLevel level() const { return m_level; }

    // "12–48%" from the smallest and largest reading; absent below two readings.
    static std::optional<QString> rangeText(const QList<double>& history);
    // "Now 34 percent, ranging from 12 to 48 percent", or "No readings yet".
    static QString accessibilitySummary(const QList<double>& history);
    // The readings as (seconds ago, percent) samples: the newest at 0, one a
    // second before it, values clamped to 0–100.
    static QList<QPointF> samples(const QList<double>& history);
    // The plot over `capacity` one-second slots ending now, 0–100 high.
    static ChartPlot plot(int capacity, const QRectF& area);

    QWidget* plot() const { return m_plot; }
    SectionLabel* label() const { return m_label; }
    TextLabel* rangeLabel() const { return m_range; }

private:
    void refreshTexts();

    QList<double> m_history;
    PressureLevel m_level;
    int m_capacity;
    QWidget* m_plot;
    SectionLabel* m_label = nullptr;
    TextLabel* m_range = nullptr;
};

} // namespace sprylo
