/*
 * Holds the ledger in memory and writes the whole file again after a recorded change. Loading
 * splits the stored list into readable entries and raw values with their positions, and saving
 * merges the two back in order. Most recordings go through append, which adds, signals and saves;
 * recordSlowdowns can also lengthen entries and saves once per call. The shared import is copied
 * when the shared ledger is built, so it has to be set before the first call of shared().
 */
#include "Impact/ImpactLog.h"

#include "Core/JsonNumber.h"
#include "Core/ProgramFile.h"
#include "Platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace sprylo {

namespace {

// Built on first use, so it can be set without depending on the order in which static objects are
// initialised.
ImpactLog::Import& sharedImport()
{
    static ImpactLog::Import import;
    return import;
}

} // namespace

ImpactLog::ImpactLog(std::optional<QString> filePath, Import importWhenNew, const QDateTime& now, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    Q_UNUSED(now);
    if (m_filePath) {
        m_file = std::make_shared<ProgramFile>(*m_filePath);
        if (const auto document = m_file->loadJson()) {
            const QJsonObject top = document->object();
            const QJsonValue list = top.value(QStringLiteral("entries"));
            // Any whole-number version is accepted; its value is not used.
            if (document->isObject() && JsonNumber::toInt64(top.value(QStringLiteral("version"))) && list.isArray()) {
                for (const QJsonValue& value : list.toArray()) {
                    if (auto entry = ImpactEntry::fromJson(value))
                        m_entries.append(*entry);
                    else
                        m_unreadable.append({m_entries.size(), value});
                }
                // A ledger that loads, even an empty one, skips the import; otherwise the imported
                // entries would be booked again at every start.
                return;
            }
            // JSON of the wrong shape counts as unreadable too, so the old file is set aside
            // before it is written over.
            m_file->markUnreadable();
        }
    }
    if (importWhenNew)
        m_entries = importWhenNew();
}

ImpactLog::~ImpactLog() = default;

ImpactLog& ImpactLog::shared()
{
    // Built on the first call, which needs the application object for its arguments. It is never
    // deleted, so no destructor waits for its writes at exit; waitForWrites has to be called for
    // that.
    static ImpactLog* log = [] {
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.contains(QStringLiteral("--render-preview")))
            return new ImpactLog(std::nullopt, nullptr, QDateTime::currentDateTimeUtc());
        return new ImpactLog(defaultFilePath(), sharedImport(), QDateTime::currentDateTimeUtc());
    }();
    return *log;
}

void ImpactLog::setSharedImport(Import import)
{
    sharedImport() = std::move(import);
}

QString ImpactLog::defaultFilePath()
{
    return PlatformPaths::spryloDataDir() + QStringLiteral("/impact.json");
}

void ImpactLog::recordMovedToTrash(uint64_t bytes, std::optional<ImpactEntry::Source> source, const QDateTime& date)
{
    if (bytes != 0)
        append({date, ImpactEntry::Kind::movedToTrash, source, bytes, 0, std::nullopt});
}

void ImpactLog::recordDiskFreed(uint64_t bytes, const QDateTime& date)
{
    if (bytes != 0)
        append({date, ImpactEntry::Kind::diskFreed, std::nullopt, bytes, 0, std::nullopt});
}

void ImpactLog::recordMemoryGivenBack(uint64_t bytes, std::optional<ImpactEntry::Source> source, const QDateTime& date)
{
    if (bytes != 0)
        append({date, ImpactEntry::Kind::memoryGivenBack, source, bytes, 0, std::nullopt});
}

void ImpactLog::recordAppUninstalled(const QDateTime& date)
{
    append({date, ImpactEntry::Kind::appUninstalled, ImpactEntry::Source::uninstall, 0, 1, std::nullopt});
}

// A negative number is booked as well: turning two items on again adds -2, which the totals set
// against the items turned off.
void ImpactLog::recordStartupItems(int64_t turnedOff, std::optional<ImpactEntry::Source> source, const QDateTime& date)
{
    if (turnedOff != 0)
        append({date, ImpactEntry::Kind::startupItemsTurnedOff, source, 0, turnedOff, std::nullopt});
}

void ImpactLog::recordSlowdowns(const QList<DateInterval>& intervals, const QDateTime& now)
{
    const QDateTime cutoff = now.addMSecs(-qint64(slowdownMemorySeconds * 1000.0));
    bool changed = false;
    for (const DateInterval& interval : intervals) {
        // Entries that ended before the cutoff are no longer matched below, so an equally old
        // interval would be added again each time it is reported.
        if (interval.end < cutoff)
            continue;
        // Entries added earlier in this loop are searched too, so overlapping intervals of a
        // single call end up in one entry.
        auto match = std::find_if(m_entries.begin(), m_entries.end(), [&](const ImpactEntry& entry) {
            if (entry.kind != ImpactEntry::Kind::slowdownExplained || !entry.end || *entry.end < cutoff)
                return false;
            // A damaged entry may end before it starts; it is then compared as a single moment at
            // its start.
            return DateInterval(entry.date, std::max(entry.date, *entry.end)).intersects(interval);
        });
        if (match == m_entries.end()) {
            m_entries.append({interval.start, ImpactEntry::Kind::slowdownExplained, std::nullopt, 0, 1, interval.end});
        } else if (interval.end > *match->end) {
            // Only the end moves: 10:00 to 10:05 met by 10:03 to 10:09 becomes 10:00 to 10:09. An
            // interval that begins earlier does not change the start.
            match->end = interval.end;
        } else {
            // The entry already reaches as far, so reporting the same slowdown again neither
            // signals nor writes.
            continue;
        }
        changed = true;
        Q_EMIT entriesChanged();
    }
    if (changed)
        save();
}

ImpactTotals ImpactLog::totals(const QDateTime& since) const
{
    QList<ImpactEntry> recent;
    for (const ImpactEntry& entry : m_entries) {
        if (entry.date >= since)
            recent.append(entry);
    }
    return ImpactTotals(recent);
}

void ImpactLog::append(const ImpactEntry& entry)
{
    m_entries.append(entry);
    Q_EMIT entriesChanged();
    save();
}

void ImpactLog::waitForWrites()
{
    m_writes.waitForWrites();
}

void ImpactLog::save()
{
    if (!m_file)
        return;
    // The lists are shared, not copied; the file is made from them on the
    // ledger's writing thread.
    m_writes.write(m_file->path(), [file = m_file, entries = m_entries, unreadable = m_unreadable] {
        QJsonArray list;
        auto next = unreadable.cbegin();
        // Runs one step past the last entry, so that unreadable values from the end of the file
        // are written too: with two entries, a value kept with 2 is added at i = 2.
        for (qsizetype i = 0; i <= entries.size(); ++i) {
            // Neighbouring unreadable values share one position and keep their order.
            for (; next != unreadable.cend() && next->first == i; ++next)
                list.append(next->second);
            if (i < entries.size())
                list.append(entries.at(i).toJson());
        }
        const QJsonObject top {{QStringLiteral("version"), 1}, {QStringLiteral("entries"), list}};
        // A failure keeps the change in memory; the next change writes everything again.
        file->saveJson(QJsonDocument(top));
    });
}

} // namespace sprylo
