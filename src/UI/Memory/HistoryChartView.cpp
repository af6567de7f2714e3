#include "UI/Memory/HistoryChartView.h"

#include "UI/Components/SectionLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

QString whole(double value) { return QString::number(static_cast<long long>(std::round(value))); }

// The plot: the halfway rule, the area and line of the readings, the newest dot.
class Plot : public QWidget {
public:
    Plot(HistoryChartView* chart, int capacity, double height) : QWidget(chart), m_chart(chart), m_capacity(capacity)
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
        p.setClipPath(Shapes::continuousRoundedRect(r, 6));

        const double halfY = r.bottom() - 0.5 * r.height();
        QPen rule(SystemColor::quaternary(a), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        rule.setDashPattern({2, 3});
        p.setPen(rule);
        p.drawLine(QPointF(r.left(), halfY), QPointF(r.right(), halfY));

        const QList<QPointF> points = HistoryChartView::plotPoints(m_chart->history(), m_capacity, r);
        if (points.isEmpty())
            return;
        const QColor color = PressureColors::of(m_chart->level()).resolve(a);

        QPainterPath line(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            line.lineTo(points[i]);
        QPainterPath area = line;
        area.lineTo(points.last().x(), r.bottom());
        area.lineTo(points.first().x(), r.bottom());
        area.closeSubpath();
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, withOpacity(color, 0.32));
        fill.setColorAt(1, withOpacity(color, 0.02));
        p.fillPath(area, fill);

        p.setPen(QPen(color, 1.75, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);

        // A point of symbol size 28 covers 28 square points.
        const double d = std::sqrt(28.0);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(points.last(), d / 2, d / 2);
    }

private:
    HistoryChartView* m_chart;
    int m_capacity;
};

} // namespace

HistoryChartView::HistoryChartView(const QList<double>& history, PressureLevel level, double height, bool showsLabel,
                                   int capacity, QWidget* parent)
    : QWidget(parent), m_history(history), m_level(level), m_capacity(capacity)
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
        m_range = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::caption)),
                                ColorRoles::secondary(), this);
        row->addWidget(m_range, 0, Qt::AlignBottom);
        column->addLayout(row);
    }
    m_plot = new Plot(this, capacity, height);
    column->addWidget(m_plot);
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

QList<QPointF> HistoryChartView::plotPoints(const QList<double>& history, int capacity, const QRectF& plot)
{
    QList<QPointF> points;
    const qsizetype n = history.size();
    const double span = std::max(1, capacity - 1);
    for (qsizetype i = 0; i < n; ++i) {
        const double secondsAgo = double(i - (n - 1));
        const double value = std::clamp(history[i], 0.0, 100.0);
        const double x = plot.left() + (secondsAgo + span) / span * plot.width();
        const double y = plot.bottom() - value / 100.0 * plot.height();
        points << QPointF(x, y);
    }
    return points;
}

} // namespace sprylo
