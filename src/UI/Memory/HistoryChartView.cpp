/*
 * Draws a list of pressure readings as a small filled curve and keeps a range label and a spoken
 * description in step with it. Setting a new history stores the readings and level, rewrites the
 * texts and schedules a repaint, in which the inner plot widget reads both back from the view. The
 * arithmetic sits in static functions: one turns readings into points with the newest at x = 0,
 * another makes the coordinate area those points are drawn in. With the right edge fixed at now,
 * the curve moves left as readings are appended.
 */
#include "UI/Memory/HistoryChartView.h"

#include "UI/Components/Widgets/ChartPlot.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

// Halves round away from zero, so 34.5 becomes "35"; the cast then drops the decimals for
// printing.
QString whole(double value)
{
    return QString::number(static_cast<long long>(std::round(value)));
}

// The plot: the halfway rule, the area and line of the readings, the newest dot.
class Plot : public QWidget {
public:
    // The chart is both the parent and the source of the data. No readings are copied here, so
    // each paint shows what the view holds at that moment.
    Plot(HistoryChartView* chart, int capacity, double height)
        : QWidget(chart)
        , m_chart(chart)
        , m_capacity(capacity)
    {
        setFixedHeight(static_cast<int>(std::lround(height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Memory pressure over the last 2 minutes"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        const QRectF r = rect();
        // The clip is set before anything is drawn, so the fill and the line are cut off at the
        // rounded corners too.
        p.setClipPath(Shapes::continuousRoundedRect(r, 6));
        const ChartPlot plot = HistoryChartView::plot(m_capacity, r);

        QPen rule(SystemColor::quaternary(a), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths: with a pen 1 wide this is 2 drawn, 3 left out. The
        // flat caps keep the dashes from growing into the gaps.
        rule.setDashPattern({2, 3});
        plot.paintHorizontalRule(p, 50, rule);

        // Fetched after the rule is painted, so a chart without readings still shows its halfway
        // line. The early return also guards samples.last() below.
        const QList<QPointF> samples = HistoryChartView::samples(m_chart->history());
        if (samples.isEmpty())
            return;
        const QColor color = PressureColors::of(m_chart->level()).resolve(a);
        // The gradient spans the whole plot rather than the curve's own height, so a given
        // percentage has the same tint whatever the readings are.
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, withOpacity(color, 0.32));
        fill.setColorAt(1, withOpacity(color, 0.02));
        plot.paintSeries(p, {samples}, 0, fill, QPen(color, 1.75, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        plot.paintDot(p, samples.last().x(), samples.last().y(), 28, color);
    }

private:
    HistoryChartView* m_chart;
    int m_capacity;
};

} // namespace

HistoryChartView::HistoryChartView(const QList<double>& history, PressureLevel level, double height, bool showsLabel,
                                   int capacity, QWidget* parent)
    : QWidget(parent)
    , m_history(history)
    , m_level(level)
    , m_capacity(capacity)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xs);
    if (showsLabel) {
        auto* row = new QHBoxLayout;
        row->setSpacing(Spacing::none);
        m_label = new SectionLabel(QStringLiteral("Memory pressure, last 2 minutes"), this);
        row->addWidget(m_label, 0, Qt::AlignBottom);
        row->addStretch(1);
        m_range = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::caption)), ColorRoles::secondary(),
                                this);
        row->addWidget(m_range, 0, Qt::AlignBottom);
        column->addLayout(row);
    }
    m_plot = new Plot(this, capacity, height);
    column->addWidget(m_plot);
    // Needs m_plot, which carries the description. m_range may still be null here, when no label
    // was asked for.
    refreshTexts();
}

void HistoryChartView::setHistory(const QList<double>& history, PressureLevel level)
{
    m_history = history;
    m_level = level;
    refreshTexts();
    m_plot->update();
}

void HistoryChartView::refreshTexts()
{
    m_plot->setAccessibleDescription(accessibilitySummary(m_history));
    if (m_range) {
        const auto text = rangeText(m_history);
        m_range->setText(text.value_or(QString()));
        m_range->setVisible(text.has_value());
    }
}

std::optional<QString> HistoryChartView::rangeText(const QList<double>& history)
{
    if (history.size() < 2)
        return std::nullopt;
    // Both iterators are dereferenced, which the size check above makes valid. Readings of 12.4,
    // 48 and 33.6 give "12–48%".
    const auto [low, high] = std::minmax_element(history.begin(), history.end());
    return whole(*low) + QChar(0x2013) + whole(*high) + QLatin1Char('%');
}

QString HistoryChartView::accessibilitySummary(const QList<double>& history)
{
    if (history.isEmpty())
        return QStringLiteral("No readings yet");
    const auto [low, high] = std::minmax_element(history.begin(), history.end());
    return QStringLiteral("Now ") + whole(history.last()) + QStringLiteral(" percent, ranging from ") + whole(*low)
        + QStringLiteral(" to ") + whole(*high) + QStringLiteral(" percent");
}

QList<QPointF> HistoryChartView::samples(const QList<double>& history)
{
    QList<QPointF> samples;
    samples.reserve(history.size());
    const qsizetype n = history.size();
    // Three readings land at x = -2, -1 and 0. The index is signed, so the subtraction can go
    // below zero.
    for (qsizetype i = 0; i < n; ++i)
        samples << QPointF(double(i - (n - 1)), std::clamp(history[i], 0.0, 100.0));
    return samples;
}

ChartPlot HistoryChartView::plot(int capacity, const QRectF& area)
{
    // The left edge is 1 - capacity because both ends hold a slot: 120 slots run from -119 to 0. A
    // capacity of zero or less is treated as 1.
    return ChartPlot(area, 1 - std::max(1, capacity), 0, 0, 100);
}

} // namespace sprylo
