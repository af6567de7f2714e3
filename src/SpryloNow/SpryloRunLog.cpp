/*
 * Keeps the run log as one JSON array that is rewritten whole on each record. Reading goes through
 * load, which takes the file entirely or not at all; record and runs both turn its absent result
 * into an empty list. Both hold the mutex across their file work, and givenBackEntries takes it
 * only through runs.
 */
#include "SpryloNow/SpryloRunLog.h"

#include "Core/ProgramFile.h"
#include "Platform/PlatformPaths.h"

#include <QJsonArray>
#include <QMutexLocker>

namespace sprylo {

namespace {

// The runs of the file; absent when the file is missing, unreadable or not
// an array of complete runs (the file's state then says which).
std::optional<QList<SpryloRun>> load(ProgramFile& file)
{
    const auto document = file.loadJson();
    if (!document)
        return std::nullopt;
    if (!document->isArray()) {
        file.markUnreadable();
        return std::nullopt;
    }
    QList<SpryloRun> runs;
    for (const QJsonValue& value : document->array()) {
        auto run = SpryloRun::fromJson(value);
        // One bad run refuses the whole array, so callers never get a partial list.
        if (!run) {
            file.markUnreadable();
            return std::nullopt;
        }
        runs.append(std::move(*run));
    }
    return runs;
}

} // namespace

SpryloRunLog::SpryloRunLog(std::optional<QString> filePath)
{
    if (filePath) {
        m_path = *filePath;
        return;
    }
    PlatformPaths::ensureSpryloDataDir();
    m_path = PlatformPaths::spryloDataDir() + QStringLiteral("/sprylo-runs.json");
}

SpryloRunLog& SpryloRunLog::shared()
{
    // Never deleted, so the log stays usable while other static objects are destroyed at exit.
    static SpryloRunLog* log = new SpryloRunLog();
    return *log;
}

void SpryloRunLog::record(const SpryloRun& run)
{
    QMutexLocker lock(&m_mutex);
    ProgramFile file(m_path);
    const QList<SpryloRun> logged = load(file).value_or(QList<SpryloRun>());
    // The limit counts back from the new run, not from the clock: a run dated 30 June keeps those
    // from 31 May on.
    const QDateTime cutoff = run.date.addMSecs(-qint64(keepSeconds * 1000.0));
    QJsonArray array {run.toJson()};
    for (const SpryloRun& old : logged) {
        if (old.date >= cutoff)
            array.append(old.toJson());
    }
    // A damaged file is set aside before the first write over it.
    file.saveJson(QJsonDocument(array));
}

QList<SpryloRun> SpryloRunLog::runs(const QDateTime& since) const
{
    QMutexLocker lock(&m_mutex);
    ProgramFile file(m_path);
    QList<SpryloRun> result = load(file).value_or(QList<SpryloRun>());
    if (since.isValid())
        result.removeIf([&](const SpryloRun& run) { return run.date < since; });
    return result;
}

QList<ImpactEntry> SpryloRunLog::givenBackEntries() const
{
    QList<ImpactEntry> entries;
    // runs locks the mutex itself and QMutex is not recursive, so locking here as well would
    // deadlock.
    for (const SpryloRun& run : runs(QDateTime())) {
        if (const uint64_t given = run.memoryGivenBack())
            entries.append({run.date, ImpactEntry::Kind::memoryGivenBack, ImpactEntry::Source::spryloNow, given, 0, std::nullopt});
    }
    return entries;
}

} // namespace sprylo
