#include "UI/Timeline/TimelineChart.h"

#include "Core/ByteFormat.h"
#include "Core/TimelineFormat.h"
#include "Storage/DiskSpaceRule.h"
#include "UI/Components/SectionLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sprylo {

namespace {

constexpr double plotHeight = 170;
constexpr double yMin = -12;
constexpr double yMax = 100;
constexpr double stripBottom = -12;
constexpr double stripTop = -6;

QString whole(double value) { return QString::number(static_cast<long long>(std::round(value))); }

QFont axisFont() { return Fonts::system(TextStyle::caption); }

class Plot : public QWidget {
public:
    explicit Plot(TimelineChart* chart) : QWidget(chart), m_chart(chart)
    {
        setFixedHeight(static_cast<int>(plotHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMouseTracking(true);
    }

    QRectF area() const
    {
        const QFontMetricsF m(axisFont());
        const double left = m.horizontalAdvance(QStringLiteral("100%")) + 6;
        const double top = std::ceil(m.height() / 2);
        const double bottom = std::ceil(m.height()) + 4;
        return QRectF(left, top, std::max(1.0, width() - left - 1), std::max(1.0, height() - top - bottom));
    }

    // The report, the range or the selection changed: draw the chart again.
    void invalidate()
    {
        m_layerIsCurrent = false;
        update();
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override { m_chart->hoverAt(event->position()); }
    void leaveEvent(QEvent*) override { m_chart->hoverAt(std::nullopt); }

    // The chart itself is kept as an image, so that following the pointer
    // only draws the rule and the dot over it.
    void paintEvent(QPaintEvent*) override
    {
        const Appearance a = Appearance::of(this);
        const qreal ratio = devicePixelRatioF();
        if (m_layer.size() != size() * ratio) {
            m_layer = QPixmap(size() * ratio);
            m_layer.setDevicePixelRatio(ratio);
            m_layerIsCurrent = false;
        }
        if (!m_layerIsCurrent || m_layerAppearance != a) {
            m_layer.fill(Qt::transparent);
            QPainter layer(&m_layer);
            paintChart(layer, a);
            m_layerAppearance = a;
            m_layerIsCurrent = true;
        }
        QPainter p(this);
        p.drawPixmap(0, 0, m_layer);
        if (const auto& hovered = m_chart->hovered()) {
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r = area();
            const double x = xOf(r, hovered->time);
            p.setPen(QPen(withOpacity(SystemColor::secondary(a), 0.6), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
            const double d = 6; // a point of symbol size 36 covers 36 square points
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::memory.resolve(a));
            p.drawEllipse(QPointF(x, yOf(r, hovered->pressurePercent)), d / 2, d / 2);
        }
    }

private:
    double xOf(const QRectF& r, const QDateTime& date) const
    {
        const DateInterval& range = m_chart->report().range;
        const double duration = std::max(1.0, range.duration());
        return r.left() + double(range.start.msecsTo(date)) / 1000.0 / duration * r.width();
    }
    static double yOf(const QRectF& r, double value) { return r.bottom() - (value - yMin) / (yMax - yMin) * r.height(); }

    // Every mark of one kind and colour goes into one path, filled or stroked
    // once: each fill has a fixed cost, whatever its size.
    void paintChart(QPainter& p, Appearance a) const
    {
        p.setRenderHint(QPainter::Antialiasing);
        const TimelineReport& report = m_chart->report();
        const QRectF r = area();

        // Axes: grid lines and labels.
        QPainterPath grid;
        p.setFont(axisFont());
        p.setPen(SystemColor::secondary(a));
        const QFontMetricsF m(axisFont());
        for (const double value : {0.0, 50.0, 100.0}) {
            const double y = yOf(r, value);
            grid.moveTo(r.left(), y);
            grid.lineTo(r.right(), y);
            p.drawText(QRectF(0, y - m.height() / 2, r.left() - 4, m.height()), Qt::AlignRight | Qt::AlignVCenter,
                       whole(value) + QLatin1Char('%'));
        }
        for (const QDateTime& date : TimelineChart::axisDates(report.range, m_chart->range())) {
            const double x = xOf(r, date);
            grid.moveTo(x, r.top());
            grid.lineTo(x, r.bottom());
            p.drawText(QPointF(x + 2, r.bottom() + 3 + m.ascent()), TimelineChart::axisLabel(date, m_chart->range()));
        }
        p.strokePath(grid, QPen(SystemColor::quaternary(a), 1));

        p.setClipRect(r);
        // Event bands, one path per colour.
        QHash<QRgb, QPainterPath> bands;
        for (const TimelineEvent& event : report.events) {
            const DateInterval band = TimelineChart::band(event, report.range);
            const double opacity = m_chart->selectedEventID() == event.id() ? 0.32 : 0.14;
            bands[withOpacity(TimelineChart::shade(event).resolve(a), opacity).rgba()].addRect(
                QRectF(QPointF(xOf(r, band.start), yOf(r, 100)), QPointF(xOf(r, band.end), yOf(r, 0))));
        }
        for (auto it = bands.cbegin(); it != bands.cend(); ++it)
            p.fillPath(it.value(), QColor::fromRgba(it.key()));

        // The pressure: one line and area per unbroken stretch, nothing across a gap.
        const QList<TimelinePoint>& points = report.points;
        const double floorY = yOf(r, 0);
        QPainterPath lines, areas;
        QList<QPointF> stretch;
        qsizetype i = 0;
        while (i < points.size()) {
            stretch.clear();
            qsizetype j = i;
            stretch << QPointF(xOf(r, points[i].time), yOf(r, points[i].pressurePercent));
            while (j + 1 < points.size() && points[j + 1].segment == points[i].segment) {
                ++j;
                stretch << QPointF(xOf(r, points[j].time), yOf(r, points[j].pressurePercent));
            }
            if (j > i) {
                const QPainterPath line = polyline(stretch);
                QPainterPath area = line;
                area.lineTo(stretch.last().x(), floorY);
                area.lineTo(stretch.first().x(), floorY);
                area.closeSubpath();
                areas.addPath(area);
                lines.addPath(line);
            }
            i = j + 1;
        }
        const QColor memory = Palette::memory.resolve(a);
        p.fillPath(areas, withOpacity(memory, 0.12));
        p.strokePath(lines, QPen(memory, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

        // The level strip under the plot.
        QPainterPath warning, critical;
        for (const TimelineChart::StripRun& run : TimelineChart::stripRuns(points)) {
            (run.level == PressureLevel::critical ? critical : warning)
                .addRect(QRectF(QPointF(xOf(r, run.start), yOf(r, stripTop)), QPointF(xOf(r, run.end), yOf(r, stripBottom))));
        }
        p.fillPath(warning, Palette::warning.resolve(a));
        p.fillPath(critical, Palette::critical.resolve(a));
    }

    // A line through the points with at most four of them in each pixel
    // column (the first, the lowest, the highest and the last), which draws
    // the same as all of them: a week holds ten times more points than the
    // plot has columns.
    static QPainterPath polyline(const QList<QPointF>& points)
    {
        QPainterPath path(points.first());
        qsizetype from = 0;
        while (from < points.size()) {
            const double column = std::floor(points[from].x());
            qsizetype to = from;
            qsizetype low = from, high = from;
            while (to + 1 < points.size() && std::floor(points[to + 1].x()) == column) {
                ++to;
                if (points[to].y() < points[low].y())
                    low = to;
                if (points[to].y() > points[high].y())
                    high = to;
            }
            QList<qsizetype> kept{from, std::min(low, high), std::max(low, high), to};
            qsizetype last = -1;
            for (const qsizetype k : kept) {
                if (k != last && k > 0)
                    path.lineTo(points[k]);
                last = k;
            }
            from = to + 1;
        }
        return path;
    }

    TimelineChart* m_chart;
    QPixmap m_layer;
    bool m_layerIsCurrent = false;
    Appearance m_layerAppearance;
};

class LegendSwatch : public QWidget {
public:
    LegendSwatch(ColorRole color, const QString& text, QWidget* parent) : QWidget(parent), m_color(std::move(color))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        row->setSpacing(Spacing::xxs);
        m_swatch = new QWidget(this);
        m_swatch->setFixedSize(10, 6);
        m_swatch->installEventFilter(this);
        QWidget* swatch = m_swatch;
        row->addWidget(swatch, 0, Qt::AlignVCenter);
        row->addWidget(new TextLabel(text, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_swatch && event->type() == QEvent::Paint) {
            QPainter p(m_swatch);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(Shapes::continuousRoundedRect(m_swatch->rect(), 2), m_color(Appearance::of(this)));
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    ColorRole m_color;
    QWidget* m_swatch = nullptr;
};

} // namespace

TimelineChart::TimelineChart(const TimelineReport& report, TimelineEngine::Range range,
                             const std::optional<QString>& selectedEventID, const Clock& clock, QWidget* parent)
    : Card(nullptr, 16, 14, parent), m_report(report), m_range(range), m_clock(clock), m_selected(selectedEventID)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::m);

    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::xs);
    header->addWidget(new SectionLabel(QStringLiteral("Memory pressure"), content), 0, Qt::AlignBottom);
    header->addStretch(1);
    m_readout = new QWidget(content);
    auto* readout = new QHBoxLayout(m_readout);
    readout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    readout->setSpacing(Spacing::xs);
    const QFont readoutFont = Fonts::withTabularDigits(Fonts::system(TextStyle::callout));
    m_readoutTime = new TextLabel(QString(), readoutFont, ColorRoles::secondary(), m_readout);
    readout->addWidget(m_readoutTime);
    readout->addWidget(new TextLabel(QStringLiteral("\u00B7"), readoutFont, ColorRoles::tertiary(), m_readout));
    m_readoutPercent = new TextLabel(QString(), readoutFont, ColorRoles::primary(), m_readout);
    readout->addWidget(m_readoutPercent);
    m_readoutAppDot = new TextLabel(QStringLiteral("\u00B7"), readoutFont, ColorRoles::tertiary(), m_readout);
    readout->addWidget(m_readoutAppDot);
    m_readoutApp = new TextLabel(QString(), readoutFont, ColorRoles::secondary(), m_readout);
    m_readoutApp->setElided(true);
    readout->addWidget(m_readoutApp);
    header->addWidget(m_readout, 0, Qt::AlignBottom);
    column->addLayout(header);

    m_plot = new Plot(this);
    column->addWidget(m_plot);

    m_legend = new QWidget(content);
    auto* legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    legend->setSpacing(Spacing::xl);
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::warning), QStringLiteral("Under pressure"), m_legend));
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::critical), QStringLiteral("Out of headroom"), m_legend));
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::warning, 0.3), QStringLiteral("Event"), m_legend));
    legend->addStretch(1);
    legend->addWidget(new TextLabel(QStringLiteral("Gaps are times the computer was asleep or Sprylo wasn\u2019t running."),
                                    Fonts::system(TextStyle::footnote), ColorRoles::secondary(), m_legend));
    column->addWidget(m_legend);

    setContent(content);
    setReport(report, range);
}

void TimelineChart::setReport(const TimelineReport& report, TimelineEngine::Range range)
{
    m_report = report;
    m_range = range;
    m_plot->setAccessibleName(QStringLiteral("Memory pressure over ") + rangeWords(range));
    m_plot->setAccessibleDescription(accessibilitySummary(report));
    refreshReadout();
    static_cast<Plot*>(m_plot)->invalidate();
}

void TimelineChart::setSelectedEventID(const std::optional<QString>& id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    static_cast<Plot*>(m_plot)->invalidate();
}

QRectF TimelineChart::plotArea() const
{
    return static_cast<Plot*>(m_plot)->area();
}

void TimelineChart::hoverAt(std::optional<QPointF> position)
{
    std::optional<TimelinePoint> found;
    if (position) {
        const QRectF area = plotArea();
        const double x = position->x() - area.left();
        const double duration = m_report.range.duration();
        if (area.width() > 0 && duration > 0) {
            const QDateTime at = m_report.range.start.addMSecs(qint64(std::llround(x / area.width() * duration * 1000.0)));
            found = nearestPoint(m_report.points, at, duration);
        }
    }
    if (found == m_hovered)
        return;
    m_hovered = found;
    refreshReadout();
    m_plot->update();
}

void TimelineChart::refreshReadout()
{
    m_readout->setVisible(m_hovered.has_value());
    if (!m_hovered)
        return;
    m_readoutTime->setText(TimelineFormat::time(m_hovered->time, m_clock.now()));
    m_readoutPercent->setText(whole(m_hovered->pressurePercent) + QLatin1Char('%'));
    m_readoutPercent->setColorRole(m_hovered->level == PressureLevel::normal ? ColorRoles::primary()
                                                                             : ColorRoles::of(PressureColors::of(m_hovered->level)));
    const bool hasApp = m_hovered->biggestApp.has_value();
    m_readoutAppDot->setVisible(hasApp);
    m_readoutApp->setVisible(hasApp);
    if (hasApp)
        m_readoutApp->setText(m_hovered->biggestApp->name + QLatin1Char(' ') + ByteFormat::bytes(m_hovered->biggestApp->bytes));
}

const PaletteColor& TimelineChart::shade(const TimelineEvent& event)
{
    switch (event.kind()) {
    case TimelineEvent::Kind::slowdown: return event.slowdown()->isSevere() ? Palette::critical : Palette::warning;
    case TimelineEvent::Kind::appGrowth: return Palette::warning;
    case TimelineEvent::Kind::diskFilling: {
        const VolumeCapacity& disk = event.diskFilling()->disk;
        if (DiskSpaceRule::isCritical(disk))
            return Palette::critical;
        return DiskSpaceRule::isLow(disk) ? Palette::warning : Palette::normal;
    }
    case TimelineEvent::Kind::spryloed: return Palette::normal;
    }
    return Palette::normal;
}

QList<TimelineChart::StripRun> TimelineChart::stripRuns(const QList<TimelinePoint>& points)
{
    QList<StripRun> runs;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const TimelinePoint& point = points[i];
        if (point.level == PressureLevel::normal)
            continue;
        const bool nextInSegment = i + 1 < points.size() && points[i + 1].segment == point.segment;
        const QDateTime end = nextInSegment ? points[i + 1].time : point.time.addSecs(60);
        if (!runs.isEmpty() && runs.last().level == point.level && runs.last().end == point.time)
            runs.last().end = end;
        else
            runs << StripRun {point.time, end, point.level};
    }
    return runs;
}

QList<QDateTime> TimelineChart::axisDates(const DateInterval& range, TimelineEngine::Range kind)
{
    QList<QDateTime> dates;
    if (!range.start.isValid() || !range.end.isValid())
        return dates;
    const double duration = range.duration();
    const QDateTime limit = range.end.addMSecs(-qint64(std::llround(duration / 30.0 * 1000.0)));
    const QDateTime start = range.start.toLocalTime();

    QDateTime date;
    if (kind == TimelineEngine::Range::day) {
        const QTime t = start.time();
        const QDateTime hour = start.addMSecs(-qint64((t.minute() * 60 + t.second()) * 1000 + t.msec()));
        date = hour.addSecs(3600);
        for (int guard = 0; guard < 24 && date.toLocalTime().time().hour() % 3 != 0; ++guard)
            date = date.addSecs(3600);
    } else {
        date = start.date().addDays(1).startOfDay();
    }
    // Each step moves strictly forward, whatever the clocks do meanwhile.
    while (date.isValid() && date < limit) {
        dates << date;
        const QDateTime next = kind == TimelineEngine::Range::day ? date.addSecs(3 * 3600)
                                                                  : date.toLocalTime().date().addDays(1).startOfDay();
        if (!next.isValid() || next <= date)
            break;
        date = next;
    }
    return dates;
}

QString TimelineChart::axisLabel(const QDateTime& date, TimelineEngine::Range kind)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    if (kind == TimelineEngine::Range::week)
        return locale.dayName(local.date().dayOfWeek(), QLocale::ShortFormat);
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const bool twelveHour = format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    return locale.toString(local.time(), twelveHour ? QStringLiteral("h AP") : QStringLiteral("H"));
}

DateInterval TimelineChart::band(const TimelineEvent& event, const DateInterval& range)
{
    const DateInterval interval = event.interval();
    const QDateTime widened = interval.start.addMSecs(qint64(std::llround(range.duration() / 300.0 * 1000.0)));
    return DateInterval(interval.start, std::max(interval.end, widened));
}

std::optional<TimelinePoint> TimelineChart::nearestPoint(const QList<TimelinePoint>& points, const QDateTime& at,
                                                         double rangeSeconds)
{
    if (points.isEmpty())
        return std::nullopt;
    // Points come in time order: look either side of where the date would go.
    const auto after = std::lower_bound(points.begin(), points.end(), at,
                                        [](const TimelinePoint& p, const QDateTime& d) { return p.time < d; });
    const TimelinePoint* best = nullptr;
    qint64 bestDistance = 0;
    const auto consider = [&](const TimelinePoint& p) {
        const qint64 distance = std::abs(p.time.msecsTo(at));
        if (!best || distance < bestDistance) {
            best = &p;
            bestDistance = distance;
        }
    };
    if (after != points.begin())
        consider(*(after - 1));
    if (after != points.end())
        consider(*after);
    if (!best || double(bestDistance) / 1000.0 >= rangeSeconds / 100.0)
        return std::nullopt;
    return *best;
}

QString TimelineChart::accessibilitySummary(const TimelineReport& report)
{
    if (report.points.isEmpty())
        return QStringLiteral("No readings");
    double low = report.points.first().pressurePercent, high = low;
    for (const TimelinePoint& p : report.points) {
        low = std::min(low, p.pressurePercent);
        high = std::max(high, p.pressurePercent);
    }
    return QStringLiteral("Ranging from ") + whole(low) + QStringLiteral(" to ") + whole(high) + QStringLiteral(" percent, with ")
        + QString::number(report.events.size()) + QStringLiteral(" events marked");
}

QString TimelineChart::rangeWords(TimelineEngine::Range range)
{
    return range == TimelineEngine::Range::day ? QStringLiteral("the last 24 hours") : QStringLiteral("the last 7 days");
}

} // namespace sprylo
