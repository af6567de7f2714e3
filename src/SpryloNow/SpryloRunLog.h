#pragma once

#include "Impact/ImpactEntry.h"
#include "SpryloNow/SpryloRun.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace sprylo {

// The last 30 days of one-click fix runs, newest first, in "sprylo-runs.json".
// Every read and write of the file is serialised through the log's own lock,
// so a record is one whole read-modify-write; both calls block the caller.
class SpryloRunLog {
public:
    static constexpr double keepSeconds = 2592000.0; // 30 days

    // With a path, that file is used as it is. Without one, the program's
    // folder is created and the file is "sprylo-runs.json" in it.
    explicit SpryloRunLog(std::optional<QString> filePath = std::nullopt);

    // The one log of the process, made on first use.
    static SpryloRunLog& shared();

    QString filePath() const { return m_path; }

    // Puts the run first and drops runs more than 30 days older than it.
    // A write failure loses the run silently.
    void record(const SpryloRun& run);

    // The runs dated at or after `since` (an invalid date: every run), newest
    // first. A missing or damaged file gives none.
    QList<SpryloRun> runs(const QDateTime& since) const;

    // Every run that gave memory back, as the ledger books it, newest first:
    // what a new ledger imports.
    QList<ImpactEntry> givenBackEntries() const;

private:
    QString m_path;
    mutable QMutex m_mutex;
};

} // namespace sprylo
