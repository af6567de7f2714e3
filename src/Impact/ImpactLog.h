#pragma once

#include "Core/DateInterval.h"
#include "Core/FileWriteQueue.h"
#include "Impact/ImpactEntry.h"
#include "Impact/ImpactTotals.h"

#include <QJsonValue>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class ProgramFile;

// The ledger of what the program did for the user, kept in "impact.json" and
// never pruned. Main thread only; views observe `entries`. The file is
// written on a thread of the ledger's own, so a recording never waits for
// the disk.
//
// Entries this version cannot read (for example a kind written by a newer
// version) are kept as they are and written back in their places, so saving
// never drops part of the user's history. A file that cannot be read at all
// is set aside before the first write over it.
class ImpactLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<sprylo::ImpactEntry> entries READ entries NOTIFY entriesChanged)

public:
    static constexpr double slowdownMemorySeconds = 691200.0; // 8 days

    // What a ledger starts with when there is no readable one yet: the
    // program hands in what it did before it kept a ledger.
    using Import = std::function<QList<ImpactEntry>()>;

    // Without a file the ledger lives in memory only. When there is no
    // readable ledger yet, the entries of `importWhenNew` are booked (nothing
    // is written until the next recording).
    ImpactLog(std::optional<QString> filePath, Import importWhenNew, const QDateTime& now = {}, QObject* parent = nullptr);
    ~ImpactLog() override;

    // The process's ledger: in memory only while rendering previews.
    static ImpactLog& shared();
    // What the process's ledger imports when it is new; the program sets it
    // before the ledger's first use.
    static void setSharedImport(Import import);
    static QString defaultFilePath(); // "impact.json" in the program's folder

    const QList<ImpactEntry>& entries() const { return m_entries; }
    std::optional<QString> filePath() const { return m_filePath; }

    void recordMovedToTrash(uint64_t bytes, std::optional<ImpactEntry::Source> source, const QDateTime& date);
    void recordDiskFreed(uint64_t bytes, const QDateTime& date);
    void recordMemoryGivenBack(uint64_t bytes, std::optional<ImpactEntry::Source> source, const QDateTime& date);
    void recordAppUninstalled(const QDateTime& date);
    void recordStartupItems(int64_t turnedOff, std::optional<ImpactEntry::Source> source, const QDateTime& date);
    // Counts each slowdown once: an interval that meets a recent slowdown
    // entry extends it; any other adds a new entry.
    void recordSlowdowns(const QList<DateInterval>& intervals, const QDateTime& now);

    // Totals of the entries dated at or after `since` (a slowdown by its start).
    ImpactTotals totals(const QDateTime& since) const;

    // Blocks until the file holds every recording made so far (the program
    // calls it before it ends).
    void waitForWrites();

Q_SIGNALS:
    void entriesChanged();

private:
    void append(const ImpactEntry& entry);
    void save();

    std::optional<QString> m_filePath;
    std::shared_ptr<ProgramFile> m_file; // after loading, touched by the writes alone
    QList<ImpactEntry> m_entries;
    // Entries that could not be read, each with the number of readable
    // entries that came before it in the file.
    QList<std::pair<qsizetype, QJsonValue>> m_unreadable;
    FileWriteQueue m_writes {QStringLiteral("com.meridelkasto.sprylo.impact-log")}; // last: waited for before the rest goes
};

} // namespace sprylo
