// Cost of painting the week's pressure chart: a report with a point a minute
// for seven days (in stretches broken by nightly gaps), two slowdowns a day
// and a growth a day, painted into an image the size of the History tab's
// chart. A full paint draws everything (a new report or selection); a hover
// paint draws the rule and dot over the kept chart (the pointer moving).
// Beside it: the same with the 720 points a built report holds, and the day.
#include "UI/DesignSystem/Fonts.h"
#include "UI/Timeline/TimelineChart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace sprylo;

namespace {

constexpr uint64_t GiB = 1073741824;

TimelineReport weekReport(const QDateTime& end, int minutesPerPoint)
{
    TimelineReport report;
    report.range = DateInterval(end.addDays(-7), end);
    int segment = 0;
    bool wasAsleep = false;
    for (int m = 0; m < 7 * 1440; m += minutesPerPoint) {
        const int ofDay = m % 1440;
        const bool asleep = ofDay >= 120 && ofDay < 360; // two to six at night: the computer sleeps
        if (asleep) {
            wasAsleep = true;
            continue;
        }
        if (wasAsleep)
            ++segment, wasAsleep = false;
        const bool slow = (ofDay >= 600 && ofDay < 620) || (ofDay >= 960 && ofDay < 980);
        const double percent = slow ? 88 + (m % 7) : 35 + 10 * std::sin(m / 90.0);
        const PressureLevel level = slow ? (ofDay % 20 < 5 ? PressureLevel::warning : PressureLevel::critical)
                                         : PressureLevel::normal;
        report.points << TimelinePoint {report.range.start.addSecs(qint64(m) * 60), percent, level,
                                        PressureLogEntry::App {QStringLiteral("Google Chrome"), 3 * GiB}, segment};
    }
    for (int day = 0; day < 7; ++day) {
        for (const int at : {600, 960}) {
            const QDateTime start = report.range.start.addSecs(qint64(day * 1440 + at) * 60);
            report.events.prepend(TimelineEvent(Slowdown {DateInterval(start, 1200), PressureLevel::critical, 95, GiB, {}}));
        }
        report.events.prepend(TimelineEvent(AppGrowth {
            QStringLiteral("Slack"), DateInterval(report.range.start.addSecs(qint64(day * 1440 + 700) * 60), 1800), GiB, 3 * GiB}));
    }
    report.watchedDuration = 7 * 1200 * 60;
    return report;
}

struct Timing {
    double median; // wall time, ms
    double worst;
    double cpu; // processor time of all threads per paint, ms
};

double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Full paints select another event before each paint; hover paints move the pointer.
Timing paint(TimelineChart& chart, int rounds, bool full)
{
    QImage image(chart.plot()->size(), QImage::Format_ARGB32_Premultiplied);
    const QList<TimelineEvent>& events = chart.report().events;
    const QRectF area = chart.plotArea();
    std::vector<double> times;
    double cpuStart = 0;
    for (int i = 0; i < rounds + 5; ++i) {
        if (i == 5)
            cpuStart = processCpuMs();
        image.fill(Qt::white);
        if (full)
            chart.setSelectedEventID(events.at(i % events.size()).id());
        else
            chart.hoverAt(QPointF(area.left() + area.width() * (i % 50) / 50.0, area.center().y()));
        QElapsedTimer timer;
        timer.start();
        chart.plot()->render(&image);
        if (i >= 5) // the first paints warm the caches
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double cpu = (processCpuMs() - cpuStart) / rounds;
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), cpu};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
    const QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
    constexpr int rounds = 60;

    const TimelineReport minutes = weekReport(now, 1);
    const TimelineReport buckets = weekReport(now, 14); // what a built week report holds: 720 buckets
    // The day: the last day's minutes and events of the same week.
    TimelineReport day = weekReport(now, 1);
    day.range = DateInterval(now.addDays(-1), now);
    day.points.removeIf([&](const TimelinePoint& p) { return !day.range.contains(p.time); });
    day.events.removeIf([&](const TimelineEvent& e) { return !day.range.intersects(e.interval()); });

    const struct {
        const char* name;
        const TimelineReport* report;
        TimelineEngine::Range range;
    } cases[] = {{"week, a point a minute", &minutes, TimelineEngine::Range::week},
                 {"week, 720 buckets", &buckets, TimelineEngine::Range::week},
                 {"day, a point a minute", &day, TimelineEngine::Range::day}};

    std::printf("chart painted at 900 x 170 points, %d rounds (wall median, wall worst, processor per paint)\n", rounds);
    for (const auto& c : cases) {
        TimelineChart chart(*c.report, c.range, c.report->events.first().id(), Clock::system());
        chart.resize(932, 260);
        chart.show();
        app.processEvents();
        for (const bool full : {true, false}) {
            const Timing t = paint(chart, rounds, full);
            std::printf("%-24s %-6s %6lld points %3lld events  %7.2f ms  %7.2f ms  %7.2f ms\n", c.name, full ? "full" : "hover",
                        qlonglong(c.report->points.size()), qlonglong(c.report->events.size()), t.median, t.worst, t.cpu);
        }
    }
    std::printf("one frame at 60 Hz: 16.7 ms\n");
    return 0;
}
