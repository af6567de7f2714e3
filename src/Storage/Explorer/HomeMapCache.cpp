/*
 * Keeps one home folder measurement as a JSON object and reads it back. Loading is all or nothing:
 * a missing key, a wrong type or a bad date ends it without a snapshot, so a caller never gets a
 * half-filled one. Saving writes the same four keys, and first runs load() on the file already
 * there to learn whether it has to be set aside.
 */
#include "Storage/Explorer/HomeMapCache.h"

#include "Core/JsonNumber.h"
#include "Core/JsonValues.h"
#include "Core/ProgramFile.h"
#include "Platform/PlatformPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sprylo::HomeMapCache {

QString filePath()
{
    return PlatformPaths::spryloDataDir() + QStringLiteral("/home-folder-map.json");
}

std::optional<HomeMapSnapshot> load(const QString& path)
{
    ProgramFile file(path);
    const auto document = file.loadJson();
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonObject o = document->object();
    const QJsonValue root = o.value(QStringLiteral("root"));
    const QJsonValue measuredAt = o.value(QStringLiteral("measuredAt"));
    const QJsonValue withheld = o.value(QStringLiteral("withheld"));
    const QJsonValue entries = o.value(QStringLiteral("entries"));
    if (!root.isString() || !measuredAt.isString() || !withheld.isArray() || !entries.isArray())
        return std::nullopt;
    HomeMapSnapshot snapshot;
    snapshot.root = root.toString();
    snapshot.measuredAt = QDateTime::fromString(measuredAt.toString(), Qt::ISODate);
    if (!snapshot.measuredAt.isValid())
        return std::nullopt;
    // The stored order is kept, since FolderExplorer compares this list with a sorted one of its
    // own.
    for (const QJsonValue& value : withheld.toArray()) {
        if (!value.isString())
            return std::nullopt;
        snapshot.withheld.append(value.toString());
    }
    for (const QJsonValue& value : entries.toArray()) {
        // toObject() gives an empty object for a value of another type, so the fields can be read
        // before the test below turns the value down.
        const QJsonObject entry = value.toObject();
        const QJsonValue entryPath = entry.value(QStringLiteral("path"));
        const QJsonValue isFolder = entry.value(QStringLiteral("isFolder"));
        const auto bytes = jsonUnsigned(entry.value(QStringLiteral("bytes")));
        // The byte count is tested for being there, not for being non-zero, so an entry of 0 bytes
        // loads.
        if (!value.isObject() || !entryPath.isString() || !isFolder.isBool() || !bytes)
            return std::nullopt;
        snapshot.entries.append({entryPath.toString(), isFolder.toBool(), *bytes});
    }
    return snapshot;
}

void save(const HomeMapSnapshot& snapshot, const QString& path)
{
    QJsonArray entries;
    for (const HomeMapSnapshot::Entry& entry : snapshot.entries)
        entries.append(QJsonObject {{QStringLiteral("path"), entry.path},
                                    {QStringLiteral("isFolder"), entry.isFolder},
                                    {QStringLiteral("bytes"), JsonNumber::fromUInt64(entry.bytes)}});
    const QJsonObject o {{QStringLiteral("root"), snapshot.root},
                         {QStringLiteral("measuredAt"), snapshot.measuredAt.toUTC().toString(Qt::ISODate)},
                         {QStringLiteral("withheld"), QJsonArray::fromStringList(snapshot.withheld)},
                         {QStringLiteral("entries"), entries}};
    // This must come before the write, which replaces the old content. A file that is valid JSON
    // but lacks a key also fails load() and is set aside.
    if (QFile::exists(path) && !load(path))
        ProgramFile::setAside(path);
    ProgramFile(path).saveJson(QJsonDocument(o));
}

} // namespace sprylo::HomeMapCache
