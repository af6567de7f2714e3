/*
 * Keeps memory readings per application name in a map and mirrors the whole map to a JSON file.
 * The constructor fills the map from the file; record() then adds readings, drops old ones and
 * rewrites the file, all under one lock. prune() and persist() take no lock themselves and rely on
 * record() holding it.
 */
#include "Diagnostics/FootprintHistoryStore.h"

#include "Core/JsonValues.h"
#include "Core/Log.h"
#include "Core/ReferenceDate.h"
#include "Platform/PlatformPaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

namespace sprylo {

namespace {

// All or nothing: one malformed application or sample rejects the whole document, and the
// constructor then marks the file unreadable instead of going on with part of it.
std::optional<QHash<QString, AppFootprintHistory>> decode(const QJsonDocument& document)
{
    if (!document.isObject())
        return std::nullopt;
    QHash<QString, AppFootprintHistory> histories;
    const QJsonObject top = document.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject member = it.value().toObject();
        const QJsonValue name = member.value(QLatin1String("name"));
        const QJsonValue samples = member.value(QLatin1String("samples"));
        if (!name.isString() || !samples.isArray())
            return std::nullopt;
        AppFootprintHistory history {name.toString(), {}};
        for (const QJsonValue& value : samples.toArray()) {
            const QJsonObject sample = value.toObject();
            const QJsonValue time = sample.value(QLatin1String("time"));
            const auto bytes = jsonUnsigned(sample.value(QLatin1String("bytes")));
            // toObject() gives an empty object for anything else, so reading the fields before
            // this check does no harm.
            if (!value.isObject() || !time.isDouble() || !bytes)
                return std::nullopt;
            // A pid that is missing, 0 or too large for int32_t is dropped, but the reading itself
            // is kept.
            std::optional<int32_t> pid;
            if (const auto number = jsonUnsigned(sample.value(QLatin1String("pid"))); number && *number > 0 && *number <= INT32_MAX)
                pid = int32_t(*number);
            // The start time only tells apart processes that share a pid, so it is not read
            // without one.
            history.samples.append({ReferenceDate::fromSeconds(time.toDouble()), *bytes, pid,
                                    pid ? jsonUnsigned(sample.value(QLatin1String("startTicks"))) : std::nullopt});
        }
        histories.insert(it.key(), std::move(history));
    }
    return histories;
}

QJsonDocument encode(const QHash<QString, AppFootprintHistory>& histories)
{
    QJsonObject top;
    for (auto it = histories.cbegin(); it != histories.cend(); ++it) {
        QJsonArray samples;
        for (const FootprintSample& sample : it->samples) {
            // QJsonValue has no unsigned 64-bit form, hence the cast to qint64.
            QJsonObject encoded {{QStringLiteral("time"), ReferenceDate::seconds(sample.time)},
                                 {QStringLiteral("bytes"), qint64(sample.bytes)}};
            if (sample.pid)
                encoded.insert(QStringLiteral("pid"), *sample.pid);
            if (sample.pid && sample.startTicks)
                encoded.insert(QStringLiteral("startTicks"), qint64(*sample.startTicks));
            samples.append(encoded);
        }
        top.insert(it.key(), QJsonObject {{QStringLiteral("name"), it->name}, {QStringLiteral("samples"), samples}});
    }
    return QJsonDocument(top);
}

} // namespace

FootprintHistoryStore::FootprintHistoryStore()
    : m_file(QStringLiteral("footprint-history.json"))
{
    PlatformPaths::ensureSpryloDataDir();
    if (auto document = m_file.loadJson()) {
        // A document of the wrong shape leaves the map empty, just as no document does.
        if (auto histories = decode(*document))
            m_histories = std::move(*histories);
        else
            m_file.markUnreadable();
    }
}

void FootprintHistoryStore::record(const QList<ProcessGroup>& groups, const QDateTime& now)
{
    QMutexLocker lock(&m_mutex);
    // After a recording at 12:00:00 a call at 12:04:59 does nothing and one at 12:05:00 records.
    // The first call in a run goes through, whatever times the loaded file holds.
    if (m_lastRecorded && m_lastRecorded->msecsTo(now) < recordingIntervalSeconds * 1000)
        return;
    // Set before the file is written, so a failed save is not tried again until the next interval.
    m_lastRecorded = now;
    for (const ProcessGroup& group : groups) {
        // An application that shrinks below the limit gets no new reading, but its earlier ones
        // stay until they are a day old.
        if (group.footprintBytes < minimumBytes)
            continue;
        auto it = m_histories.find(group.name);
        if (it == m_histories.end())
            it = m_histories.insert(group.name, AppFootprintHistory {group.name, {}});
        // A group without a positive id has no process to name, so its reading is stored without
        // pid and start time.
        if (group.id > 0)
            it->samples.append({now, group.footprintBytes, group.id, group.startTicks});
        else
            it->samples.append({now, group.footprintBytes});
    }
    // Runs after the new readings are added and before saving, so the file never receives expired
    // ones.
    prune(now.addSecs(-keptSeconds));
    persist();
}

QList<AppFootprintHistory> FootprintHistoryStore::allHistories() const
{
    QMutexLocker lock(&m_mutex);
    return m_histories.values();
}

void FootprintHistoryStore::prune(const QDateTime& cutoff)
{
    // erase() returns the next entry, so the iterator advances by hand only when the entry stays.
    // A reading exactly at the cutoff is kept.
    for (auto it = m_histories.begin(); it != m_histories.end();) {
        it->samples.removeIf([&cutoff](const FootprintSample& sample) { return sample.time < cutoff; });
        if (it->samples.isEmpty())
            it = m_histories.erase(it);
        else
            ++it;
    }
}

void FootprintHistoryStore::persist()
{
    // A failure is only logged: the readings stay in memory, and the next recording writes the
    // whole map again.
    if (!m_file.saveJson(encode(m_histories)))
        qCCritical(log::footprintHistory()).noquote() << "Could not save footprint history:"
                                                      << "could not write" << m_file.path();
}

} // namespace sprylo
