#include "UI/Timeline/TimelineChart.h"

#include "Core/ByteFormat.h"
#include "Storage/DiskSpaceRule.h"
#include "Timeline/TimelineFormat.h"
#include "UI/Components/SectionLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/Shapes.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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

QFont axisFont() { return Fonts::system(10); }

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

protected:
    void mouseMoveEvent(QMouseEvent* event) override { m_chart->hoverAt(event->position()); }
    void leaveEvent(QEvent*) override { m_chart->hoverAt(std::nullopt); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        const TimelineReport& report = m_chart->report();
        const QRectF r = area();
        const QDateTime start = report.range.start;
        const double duration = std::max(1.0, report.range.duration());
        const auto xOf = [&](const QDateTime& date) {
            return r.left() + double(start.msecsTo(date)) / 1000.0 / duration * r.width();
        };
        const auto yOf = [&](double value) { return r.bottom() - (value - yMin) / (yMax - yMin) * r.height(); };

        // Axes: grid lines and labels.
        const QColor grid = SystemColor::quaternary(a);
        p.setFont(axisFont());
        const QFontMetricsF m(axisFont());
        for (const double value : {0.0, 50.0, 100.0}) {
            const double y = yOf(value);
            p.setPen(QPen(grid, 1));
            p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            p.setPen(SystemColor::secondary(a));
            p.drawText(QRectF(0, y - m.height() / 2, r.left() - 4, m.height()), Qt::AlignRight | Qt::AlignVCenter,
                       whole(value) + QLatin1Char('%'));
        }
        for (const QDateTime& date : TimelineChart::axisDates(report.range, m_chart->range())) {
            const double x = xOf(date);
            p.setPen(QPen(grid, 1));
            p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
            p.setPen(SystemColor::secondary(a));
            p.drawText(QPointF(x + 2, r.bottom() + 3 + m.ascent()), TimelineChart::axisLabel(date, m_chart->range()));
        }

        p.save();
        p.setClipRect(r);
        // Event bands.
        for (const TimelineEvent& event : report.events) {
            const DateInterval band = TimelineChart::band(event, report.range);
            const double opacity = m_chart->selectedEventID() == event.id() ? 0.32 : 0.14;
            p.fillRect(QRectF(QPointF(xOf(band.start), yOf(100)), QPointF(xOf(band.end), yOf(0))),
                       withOpacity(TimelineChart::shade(event).resolve(a), opacity));
        }

        // The pressure, one line and area per unbroken stretch.
        const QColor memory = Palette::memory.resolve(a);
        const QList<TimelinePoint>& points = report.points;
        const double floorY = yOf(0);
        qsizetype i = 0;
        while (i < points.size()) {
            qsizetype j = i;
            QPainterPath line(QPointF(xOf(points[i].time), yOf(points[i].pressurePercent)));
            while (j + 1 < points.size() && points[j + 1].segment == points[i].segment) {
                ++j;
                line.lineTo(xOf(points[j].time), yOf(points[j].pressurePercent));
            }
            if (j > i) {
                QPainterPath fill = line;
                fill.lineTo(xOf(points[j].time), floorY);
                fill.lineTo(xOf(points[i].time), floorY);
                fill.closeSubpath();
                p.fillPath(fill, withOpacity(memory, 0.12));
                p.setPen(QPen(memory, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPath(line);
            }
            i = j + 1;
        }

        // The level strip under the plot.
        for (const TimelineChart::StripRun& run : TimelineChart::stripRuns(points)) {
            p.fillRect(QRectF(QPointF(xOf(run.start), yOf(stripTop)), QPointF(xOf(run.end), yOf(stripBottom))),
                       PressureColors::of(run.level).resolve(a));
        }
        p.restore();

        if (const auto& hovered = m_chart->hovered()) {
            const double x = xOf(hovered->time);
            p.setPen(QPen(withOpacity(SystemColor::secondary(a), 0.6), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
            const double d = 6; // a point of symbol size 36 covers 36 square points
            p.setPen(Qt::NoPen);
            p.setBrush(memory);
            p.drawEllipse(QPointF(x, yOf(hovered->pressurePercent)), d / 2, d / 2);
        }
    }

private:
    TimelineChart* m_chart;
};

class LegendSwatch : public QWidget {
public:
    LegendSwatch(ColorRole color, const QString& text, QWidget* parent) : QWidget(parent), m_color(std::move(color))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        m_swatch = new QWidget(this);
        m_swatch->setFixedSize(10, 6);
        m_swatch->installEventFilter(this);
        QWidget* swatch = m_swatch;
        row->addWidget(swatch, 0, Qt::AlignVCenter);
        row->addWidget(new TextLabel(text, Fonts::system(10.5), ColorRoles::secondary(), this));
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
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SectionLabel(QStringLiteral("Memory pressure"), content), 0, Qt::AlignBottom);
    header->addStretch(1);
    m_readout = new QWidget(content);
    auto* readout = new QHBoxLayout(m_readout);
    readout->setContentsMargins(0, 0, 0, 0);
    readout->setSpacing(6);
    const QFont readoutFont = Fonts::withTabularDigits(Fonts::system(11.5));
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
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(14);
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::warning), QStringLiteral("Under pressure"), m_legend));
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::critical), QStringLiteral("Out of headroom"), m_legend));
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::warning, 0.3), QStringLiteral("Event"), m_legend));
    legend->addStretch(1);
    legend->addWidget(new TextLabel(QStringLiteral("Gaps are times the computer was asleep or Sprylo wasn\u2019t running."),
                                    Fonts::system(10.5), ColorRoles::secondary(), m_legend));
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
    m_plot->update();
}

void TimelineChart::setSelectedEventID(const std::optional<QString>& id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    m_plot->update();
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
