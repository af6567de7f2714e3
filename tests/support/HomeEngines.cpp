#include "HomeEngines.h"

#include "DiagnosticsSources.h"
#include "TestSettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace sprylo::test {

MemorySnapshot memoryAt(PressureLevel level, double percent)
{
    MemorySnapshot s;
    s.timestamp = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    s.totalBytes = 16ULL << 30;
    s.appMemoryBytes = 8ULL << 30;
    s.wiredBytes = 2ULL << 30;
    s.compressedBytes = 1ULL << 30;
    s.swapTotalBytes = 4ULL << 30;
    s.swapUsedBytes = 1536ULL << 20;
    s.pressureLevel = level;
    s.pressurePercent = percent;
    return s;
}

Finding findingOf(const QString& title, Finding::Severity severity)
{
    Finding f;
    f.id = title;
    f.title = title;
    f.severity = severity;
    return f;
}

Slowdown slowdownAt(const QDateTime& start, double seconds, PressureLevel peak, uint64_t swapWrittenBytes,
                    const std::optional<QString>& culprit, uint64_t culpritBytes)
{
    Slowdown s;
    s.interval = DateInterval(start, seconds);
    s.peakLevel = peak;
    s.peakPercent = peak == PressureLevel::critical ? 95 : 80;
    s.swapWrittenBytes = swapWrittenBytes;
    if (culprit)
        s.culprit = Slowdown::Culprit {*culprit, culpritBytes, std::nullopt};
    return s;
}

TimelineReport reportOf(const QDateTime& end, double rangeSeconds, double watchedSeconds, const QList<Slowdown>& slowdowns)
{
    TimelineReport report;
    report.range = DateInterval(end.addMSecs(-qint64(rangeSeconds * 1000)), end);
    report.watchedDuration = watchedSeconds;
    for (const Slowdown& s : slowdowns)
        report.events << TimelineEvent(s);
    return report;
}

Services HomeEngines::services()
{
    Services s;
    s.clock = &clock;
    s.settings = settings.get();
    s.runLog = &runLog;
    s.impactLog = &impact;
    return s;
}

HomeEngines::HomeEngines(const QString& homePath)
    : home(homePath)
    , settings(iniSettings(homePath + QStringLiteral("/home-engines.ini")))
    , sampler(Services {.clock = &clock},
              {[] { return std::optional<MemorySnapshot>(); }, [](int) { return QList<ProcessGroup>(); }})
    , storageFixture(homePath)
    , storage([this]() -> StorageEngine& {
        storageFixture.volume.reset();
        storageFixture.sources.startupVolume = [this] { return volume; };
        storageFixture.services.clock = &clock;
        return storageFixture.make();
    }())
    , logFile(homePath + QStringLiteral("/pressure-log.jsonl"))
    , runLog(homePath + QStringLiteral("/sprylo-runs.json"))
    , timeline(services(), {logFile})
{
    DiagnosticsEngine::Sources sources = diagnosticsSources(nullptr, {});
    sources.volume = [this] { return volume; };
    sources.autostart = AutostartEntries({homePath + QStringLiteral("/.config/autostart"), {}, {}, {}});
    diagnostics = std::make_unique<DiagnosticsEngine>(services(), sources, DiagnosticsEngine::Options());
    navigator.setPresentWindow([this] { ++presented; });
}

void HomeEngines::show(const std::optional<MemorySnapshot>& snapshot, const QList<ProcessGroup>& top, const QList<double>& history)
{
    sampler.showForPreview(snapshot, top, history);
}

void HomeEngines::setVolume(const std::optional<VolumeCapacity>& value)
{
    volume = value;
    storage.setVolume(value);
}

void HomeEngines::writeLog(const QByteArray& lines)
{
    QFile file(logFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines);
    file.close();
    QSignalSpy published(&timeline, &TimelineEngine::reportChanged);
    timeline.refresh();
    QVERIFY(published.wait(10'000));
}

void HomeEngines::scanDiagnostics()
{
    bool done = false;
    diagnostics->scan([&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10'000);
}

} // namespace sprylo::test
