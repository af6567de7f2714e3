/*
 * Draws memory pressure over a day or a week as a card with a readout, the plot and a legend. A
 * new report or selection makes the plot paint its whole image again. Pointer moves go from the
 * plot to hoverAt, which looks up a nearby reading, fills the readout and has just the rule and
 * dot drawn over the kept image. The plot reads the report, range, selection and hovered reading
 * back from the chart, so the chart must store them before it asks for a repaint.
 */
#include "UI/Timeline/TimelineChart.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"
#include "Core/TimelineFormat.h"
#include "UI/Components/Widgets/ChartPlot.h"
#include "UI/Components/Widgets/SectionLabel.h"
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

namespace sprylo {

namespace {

constexpr double plotHeight = 170;
// The scale starts below zero to make room for the level strip, which fills -12 to -6 and leaves 6
// units free under the 0% line.
constexpr double yMin = -12;
constexpr double yMax = 100;
constexpr double stripBottom = -12;
constexpr double stripTop = -6;

// Rounds to the nearest whole number, halves away from zero: 67.5 gives "68".
QString whole(double value)
{
    return QString::number(static_cast<long long>(std::round(value)));
}

QFont axisFont()
{
    return Fonts::system(TextStyle::caption);
}

class Plot : public QWidget {
public:
    explicit Plot(TimelineChart* chart)
        : QWidget(chart)
        , m_chart(chart)
    {
        setFixedHeight(static_cast<int>(plotHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Without tracking, Qt sends move events only while a button is held, and the readout
        // would not follow the pointer.
        setMouseTracking(true);
    }

    // Built anew on each call from the widget's present size and the report's duration, so it
    // needs no update after a resize. Across it counts seconds from the start of the range.
    // Painting and hoverAt both go through it, which keeps the reading under the pointer in line
    // with what is drawn.
    ChartPlot plot() const
    {
        const double duration = m_chart->report().range.duration();
        return ChartPlot(ChartPlot::areaInside(QRectF(rect()), axisFont(), yTicks(), true), 0, duration, yMin, yMax);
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
        // The image is measured in device pixels: a 600 by 170 widget at a ratio of 2 needs 1200
        // by 340. A resize or a move to a screen with another ratio therefore shows up here as a
        // different size, and the image is made again.
        if (m_layer.size() != size() * ratio) {
            m_layer = QPixmap(size() * ratio);
            m_layer.setDevicePixelRatio(ratio);
            m_layerIsCurrent = false;
        }
        if (!m_layerIsCurrent || m_layerAppearance != a) {
            // A new QPixmap has undefined contents and a reused one still holds the last chart, so
            // it is cleared before painting.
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
            const ChartPlot chart = plot();
            const double x = secondsFromStart(hovered->time);
            chart.paintVerticalRule(
                p, x, QPen(withOpacity(SystemColor::secondary(a), 0.6), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            chart.paintDot(p, x, hovered->pressurePercent, 36, Palette::memory.resolve(a));
        }
    }

private:
    // The same ticks go into the area's measurements and into the painted axis, so the room kept
    // for labels fits them. The part of the scale below zero gets no tick.
    static QList<ChartPlot::Tick> yTicks()
    {
        QList<ChartPlot::Tick> ticks;
        for (const double value : {0.0, 50.0, 100.0})
            ticks << ChartPlot::Tick {value, whole(value) + QLatin1Char('%')};
        return ticks;
    }

    // Goes through milliseconds to keep fractions of a second. A date before the start of the
    // range gives a negative value.
    double secondsFromStart(const QDateTime& date) const { return double(m_chart->report().range.start.msecsTo(date)) / 1000.0; }

    void paintChart(QPainter& p, Appearance a) const
    {
        p.setRenderHint(QPainter::Antialiasing);
        const TimelineReport& report = m_chart->report();
        const ChartPlot chart = plot();

        QList<ChartPlot::Tick> xTicks;
        for (const QDateTime& date : TimelineChart::axisDates(report.range, m_chart->range()))
            xTicks << ChartPlot::Tick {secondsFromStart(date), TimelineChart::axisLabel(date, m_chart->range())};
        chart.paintAxes(p, yTicks(), xTicks, SystemColor::quaternary(a), SystemColor::secondary(a), axisFont());

        // Set after the axes, whose labels lie outside the plot area. From here on, whatever
        // reaches past the area is cut off, such as an event band that was widened beyond the end
        // of the range.
        p.setClipRect(chart.area());
        // Event bands, one path per colour.
        QHash<QRgb, QPainterPath> bands;
        for (const TimelineEvent& event : report.events) {
            const DateInterval band = TimelineChart::band(event, report.range);
            const double opacity = m_chart->selectedEventID() == event.id() ? 0.32 : 0.14;
            // The key holds the opacity as well as the shade, so the selected event at 0.32 gets a
            // path of its own beside events of the same shade at 0.14.
            bands[withOpacity(TimelineChart::shade(event).resolve(a), opacity).rgba()].addRect(
                chart.rectOf(secondsFromStart(band.start), secondsFromStart(band.end), 0, 100));
        }
        for (auto it = bands.cbegin(); it != bands.cend(); ++it)
            p.fillPath(it.value(), QColor::fromRgba(it.key()));

        // The pressure: one line and area per unbroken stretch, nothing across a gap.
        const QList<TimelinePoint>& points = report.points;
        QList<QList<QPointF>> stretches;
        for (qsizetype i = 0; i < points.size(); ++i) {
            // The first point opens a stretch in any case, so last() below never meets an empty
            // list. Segments 1, 1, 2 give two stretches, of two points and one.
            if (i == 0 || points[i].segment != points[i - 1].segment)
                stretches.append(QList<QPointF>());
            stretches.last() << QPointF(secondsFromStart(points[i].time), points[i].pressurePercent);
        }
        const QColor memory = Palette::memory.resolve(a);
        chart.paintSeries(p, stretches, 0, withOpacity(memory, 0.12),
                          QPen(memory, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

        // The level strip under the plot.
        QPainterPath warning, critical;
        // stripRuns leaves out normal readings, so a run that is not critical belongs to the
        // warning path.
        for (const TimelineChart::StripRun& run : TimelineChart::stripRuns(points)) {
            (run.level == PressureLevel::critical ? critical : warning)
                .addRect(chart.rectOf(secondsFromStart(run.start), secondsFromStart(run.end), stripBottom, stripTop));
        }
        p.fillPath(warning, Palette::warning.resolve(a));
        p.fillPath(critical, Palette::critical.resolve(a));
    }

    TimelineChart* m_chart;
    QPixmap m_layer;
    bool m_layerIsCurrent = false;
    Appearance m_layerAppearance;
};

class LegendSwatch : public QWidget {
public:
    LegendSwatch(ColorRole color, const QString& text, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        row->setSpacing(Spacing::xxs);
        m_swatch = new QWidget(this);
        m_swatch->setFixedSize(10, 6);
        // The coloured patch is a plain QWidget; this filter catches its paint events, so it needs
        // no class of its own.
        m_swatch->installEventFilter(this);
        QWidget* swatch = m_swatch;
        row->addWidget(swatch, 0, Qt::AlignVCenter);
        row->addWidget(new TextLabel(text, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this));
    }

protected:
    // Painting on the patch is allowed here because the filter runs while the patch's own paint
    // event is being delivered. Returning true ends that event. The colour is resolved at each
    // paint, so it follows the appearance.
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

// Builds the header, plot and legend inside one content widget and hands that to the card. The
// readout labels start empty; setReport at the end fills in the rest.
TimelineChart::TimelineChart(const TimelineReport& report, TimelineEngine::Range range,
                             const std::optional<QString>& selectedEventID, const Clock& clock, QWidget* parent)
    : Card(nullptr, 16, 14, parent)
    , m_report(report)
    , m_range(range)
    , m_clock(clock)
    , m_selected(selectedEventID)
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

    // Adding the plot to the column gives it the content widget as parent, so it reaches the chart
    // through its own pointer and not through parentWidget().
    m_plot = new Plot(this);
    column->addWidget(m_plot);

    m_legend = new QWidget(content);
    auto* legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    legend->setSpacing(Spacing::xl);
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::warning), QStringLiteral("Under pressure"), m_legend));
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::critical), QStringLiteral("Out of headroom"), m_legend));
    legend->addWidget(new LegendSwatch(ColorRoles::of(Palette::warning, 0.3), QStringLiteral("Event"), m_legend));
    // The note keeps to the right and wraps when the window is narrow.
    auto* gaps = new TextLabel(QStringLiteral("Gaps are times the computer was asleep or Sprylo wasn\u2019t running."),
                               Fonts::system(TextStyle::footnote), ColorRoles::secondary(), m_legend);
    gaps->setWrapping(true);
    gaps->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    legend->addWidget(gaps, 1);
    column->addWidget(m_legend);

    setContent(content);
    // Must come last, since it uses the plot and the readout labels made above. It also hides the
    // readout while no reading is hovered.
    setReport(report, range);
}

// Stores the report and range before invalidating, because the plot reads both from the chart when
// it paints. The cast holds because the constructor makes m_plot as a Plot.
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
    // An unchanged selection returns early and spares painting the whole image again. An id that
    // matches no event in the report simply highlights no band.
    if (id == m_selected)
        return;
    m_selected = id;
    static_cast<Plot*>(m_plot)->invalidate();
}

// In the plot widget's own coordinates, the same ones hoverAt takes.
QRectF TimelineChart::plotArea() const
{
    return static_cast<Plot*>(m_plot)->plot().area();
}

// Only the horizontal position counts. No position, a range without length or no reading close
// enough all end with nothing hovered, which hides the readout.
void TimelineChart::hoverAt(std::optional<QPointF> position)
{
    std::optional<TimelinePoint> found;
    if (position && m_report.range.duration() > 0) {
        const double seconds = static_cast<Plot*>(m_plot)->plot().xValueAt(position->x());
        found = nearestPoint(m_report.points, m_report.range.start.addMSecs(qint64(std::llround(seconds * 1000.0))),
                             m_report.range.duration());
    }
    // Many pointer moves land on the same reading; they stop here without touching the labels or
    // repainting.
    if (found == m_hovered)
        return;
    m_hovered = found;
    refreshReadout();
    // A plain update, not invalidate(): the kept image is still right and only the rule and dot
    // move.
    m_plot->update();
}

void TimelineChart::refreshReadout()
{
    m_readout->setVisible(m_hovered.has_value());
    if (!m_hovered)
        return;
    m_readoutTime->setText(TimelineFormat::time(m_hovered->time, m_clock.now()));
    m_readoutPercent->setText(whole(m_hovered->pressurePercent) + QLatin1Char('%'));
    m_readoutPercent->setColorRole(
        m_hovered->level == PressureLevel::normal ? ColorRoles::primary() : ColorRoles::of(PressureColors::of(m_hovered->level)));
    // The app is optional in a reading. Its separating dot is hidden along with it, so the readout
    // does not end in a stray dot.
    const bool hasApp = m_hovered->biggestApp.has_value();
    m_readoutAppDot->setVisible(hasApp);
    m_readoutApp->setVisible(hasApp);
    if (hasApp)
        m_readoutApp->setText(m_hovered->biggestApp->name + QLatin1Char(' ') + ByteFormat::bytes(m_hovered->biggestApp->bytes));
}

// Each kind's details are read only under that kind's own case. For a disk the critical test comes
// first, so low decides only between the warning and normal shades.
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

// Turns readings into spans of one level, skipping normal ones. With readings at 10:00 and 10:01
// of the same raised level and a normal one at 10:02, all in one segment, the first gives 10:00 to
// 10:01, the second extends it to 10:02 and the third adds nothing: one run.
QList<TimelineChart::StripRun> TimelineChart::stripRuns(const QList<TimelinePoint>& points)
{
    QList<StripRun> runs;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const TimelinePoint& point = points[i];
        if (point.level == PressureLevel::normal)
            continue;
        const bool nextInSegment = i + 1 < points.size() && points[i + 1].segment == point.segment;
        // A reading lasts until the next one in its segment. The last of a segment has no such end
        // and counts for 60 seconds, so even a single reading shows in the strip.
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
    // Ticks stop a thirtieth of the range before its end: 48 minutes for 24 hours, 5 hours 36
    // minutes for 7 days.
    const QDateTime limit = range.end.addMSecs(-qint64(std::llround(duration / 30.0 * 1000.0)));
    const QDateTime start = range.start.toLocalTime();

    QDateTime date;
    if (kind == TimelineEngine::Range::day) {
        const QTime t = start.time();
        // Goes back to the full hour, then on to the next one whose hour divides by three. A start
        // at 14:20:30 goes to 14:00, then 15:00, which already fits. A start at exactly 15:00
        // moves to 16:00 and ends at 18:00, so the start itself gets no tick.
        const QDateTime hour = start.addMSecs(-qint64((t.minute() * 60 + t.second()) * 1000 + t.msec()));
        date = hour.addSecs(3600);
        for (int guard = 0; guard < 24 && date.toLocalTime().time().hour() % 3 != 0; ++guard)
            date = date.addSecs(3600);
    } else {
        // The first tick of a week is the beginning of the day after the start, so a range
        // starting on a Monday afternoon is first marked at Tuesday.
        date = start.date().addDays(1).startOfDay();
    }
    // Each step moves strictly forward, whatever the clocks do meanwhile.
    while (date.isValid() && date < limit) {
        dates << date;
        // The week steps by calendar date and not by 24 hours, so a day made shorter or longer by
        // a clock change still ends at the start of the next.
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
    // An "a" in the locale's short time format, in either case, stands for its AM/PM marker. Three
    // in the afternoon is then "3 PM", otherwise "15".
    const bool twelveHour = format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    return locale.toString(local.time(), twelveHour ? QStringLiteral("h AP") : QStringLiteral("H"));
}

DateInterval TimelineChart::band(const TimelineEvent& event, const DateInterval& range)
{
    const DateInterval interval = event.interval();
    // A band is at least a 300th of the range wide, or 288 seconds in 24 hours, so that a brief
    // event stays visible. It grows to the right only; its start remains exact.
    const QDateTime widened = interval.start.addMSecs(qint64(std::llround(range.duration() / 300.0 * 1000.0)));
    return DateInterval(interval.start, std::max(interval.end, widened));
}

// Each time is given as seconds from the wanted moment, so the search is for the value nearest 0.
// The reach is a hundredth of the range, 864 seconds for 24 hours; beyond it there is no result.
// The index found in the times is also the index in the points.
std::optional<TimelinePoint> TimelineChart::nearestPoint(const QList<TimelinePoint>& points, const QDateTime& at,
                                                         double rangeSeconds)
{
    QList<double> times;
    times.reserve(points.size());
    for (const TimelinePoint& p : points)
        times << double(at.msecsTo(p.time)) / 1000.0;
    const auto found = ChartPlot::nearest(times, 0, rangeSeconds / 100.0);
    if (!found)
        return std::nullopt;
    return points.at(*found);
}

QString TimelineChart::accessibilitySummary(const TimelineReport& report)
{
    if (report.points.isEmpty())
        return QStringLiteral("No readings");
    // Both limits start from the first reading, which exists because an empty report has already
    // returned. Readings from 12.4 to 67.5 with 3 events read "Ranging from 12 to 68 percent, with
    // 3 events marked".
    double low = report.points.first().pressurePercent, high = low;
    for (const TimelinePoint& p : report.points) {
        low = std::min(low, p.pressurePercent);
        high = std::max(high, p.pressurePercent);
    }
    return QStringLiteral("Ranging from ") + whole(low) + QStringLiteral(" to ") + whole(high) + QStringLiteral(" percent, with ")
        + QString::number(report.events.size()) + QStringLiteral(" events marked");
}

// Worded to complete the plot's accessible name after "Memory pressure over ". Every range other
// than the day is worded as 7 days.
QString TimelineChart::rangeWords(TimelineEngine::Range range)
{
    return range == TimelineEngine::Range::day ? QStringLiteral("the last 24 hours") : QStringLiteral("the last 7 days");
}

} // namespace sprylo
