/*
 * Holds the fixed names and texts of the disk categories and converts a measured breakdown to JSON
 * and back. Reading is strict: a missing, mistyped or unknown part refuses the whole breakdown, so
 * a caller gets a complete one or nothing. The cache functions at the end load and save it as one
 * file, directly or through a write queue, and put a file they cannot read aside before replacing
 * it.
 */
#include "Storage/Breakdown/DiskBreakdown.h"

#include "Core/FileWriteQueue.h"
#include "Core/JsonNumber.h"
#include "Core/JsonValues.h"
#include "Core/ProgramFile.h"
#include "Platform/PlatformPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace sprylo {

// Also the list kindNamed searches. A new kind left out here would still be written by toJson, but
// the file could then not be read back.
const QList<DiskBreakdown::Kind>& DiskBreakdown::allKinds()
{
    static const QList<Kind> kinds {Kind::system,    Kind::swap,     Kind::apps,     Kind::appData, Kind::yourFiles, Kind::iCloud,
                                    Kind::developer, Kind::projects, Kind::toolData, Kind::caches,  Kind::other};
    return kinds;
}

// These names are what the saved file holds. Changing one makes files with the old name
// unreadable, and each name must differ from the others or kindNamed returns the first match.
QString DiskBreakdown::name(Kind kind)
{
    switch (kind) {
    case Kind::system: return QStringLiteral("system");
    case Kind::swap: return QStringLiteral("swap");
    case Kind::apps: return QStringLiteral("apps");
    case Kind::appData: return QStringLiteral("appData");
    case Kind::yourFiles: return QStringLiteral("yourFiles");
    case Kind::iCloud: return QStringLiteral("iCloud");
    case Kind::developer: return QStringLiteral("developer");
    case Kind::projects: return QStringLiteral("projects");
    case Kind::toolData: return QStringLiteral("toolData");
    case Kind::caches: return QStringLiteral("caches");
    case Kind::other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return {};
}

// Inverts name by trying each kind, so the two cannot drift apart. The comparison is exact:
// "appData" is found and "appdata" is not.
std::optional<DiskBreakdown::Kind> DiskBreakdown::kindNamed(const QString& text)
{
    for (Kind kind : allKinds()) {
        if (name(kind) == text)
            return kind;
    }
    return std::nullopt;
}

// Text for the user. It is not stored, so unlike name it can be reworded without affecting saved
// files.
QString DiskBreakdown::title(Kind kind)
{
    switch (kind) {
    case Kind::system: return QStringLiteral("System");
    case Kind::swap: return QStringLiteral("Swap");
    case Kind::apps: return QStringLiteral("Apps");
    case Kind::appData: return QStringLiteral("App data");
    case Kind::yourFiles: return QStringLiteral("Your files");
    case Kind::iCloud: return QStringLiteral("iCloud Drive");
    case Kind::developer: return QStringLiteral("Developer");
    case Kind::projects: return QStringLiteral("Projects");
    case Kind::toolData: return QStringLiteral("Tool data");
    case Kind::caches: return QStringLiteral("Caches");
    case Kind::other: return QStringLiteral("Everything else");
    }
    return {};
}

// Longer text for the user, also not stored. It mentions other places in the program, such as Apps
// and Clean up, and has to follow when those are renamed.
QString DiskBreakdown::explanation(Kind kind)
{
    switch (kind) {
    case Kind::system:
        return QStringLiteral(
            "The system itself and the software its package manager installed. Remove software with the package manager, never here.");
    case Kind::swap:
        return QStringLiteral(
            "A swap file the system keeps on the disk for when memory runs short. It keeps its size whether or not it is in use.");
    case Kind::apps:
        return QStringLiteral("Your installed apps. Apps shows what each one leaves behind and removes them completely.");
    case Kind::appData:
        return QStringLiteral(
            "What apps keep: settings, databases and downloaded content. Leftovers from apps you’ve removed are under Apps ▸ Left behind.");
    case Kind::yourFiles:
        return QStringLiteral(
            "Desktop, Documents, Downloads, Pictures and your other personal folders. Downloads is usually the easiest place to win space back.");
    case Kind::iCloud: return QStringLiteral("iCloud Drive files kept on this computer.");
    case Kind::developer:
        return QStringLiteral(
            "Toolchains, SDKs and version managers of developer tools (Rust, Go, Java, Android, Node, Python, JetBrains IDEs) and the packages they downloaded. Most can be downloaded again.");
    case Kind::projects:
        return QStringLiteral(
            "Your code folders, such as Developer and Projects. Old node_modules in projects you haven’t touched are under Review before removing.");
    case Kind::toolData:
        return QStringLiteral(
            "Where other command-line tools keep their data in hidden folders of your home, plus Homebrew and what was installed by hand. Caches worth clearing are listed under Clean up.");
    case Kind::caches:
        return QStringLiteral(
            "Files apps keep to be faster, plus your own temporary folder. They rebuild when needed; the ones worth clearing are listed under Clean up.");
    case Kind::other:
        return QStringLiteral(
            "System data Sprylo can’t look into, other users’ files, the Trash, and anything not in a category above.");
    }
    return {};
}

// Lets a kind be a key in QHash and QSet, which find this overload through the type's namespace.
size_t qHash(DiskBreakdown::Kind kind, size_t seed)
{
    // The leading colons are needed: inside this namespace the plain name finds the function above
    // and hides Qt's overload for int.
    return ::qHash(int(kind), seed);
}

// Returns a copy of the first category of that kind. Absent means the breakdown has no such
// category, which is different from one with 0 bytes.
std::optional<DiskBreakdown::Category> DiskBreakdown::category(Kind kind) const
{
    for (const Category& c : categories) {
        if (c.kind == kind)
            return c;
    }
    return std::nullopt;
}

// The part of the caches category that lies in the user's temporary folder. It is 0 without a
// caches category, without such a folder, or when that folder is not among the category's roots.
uint64_t DiskBreakdown::temporaryBytes() const
{
    const auto caches = category(Kind::caches);
    const QString root = PlatformPaths::perUserTempDir();
    if (!caches || root.isEmpty())
        return 0;
    // The path must equal the stored key character for character, so a trailing slash on one side
    // alone would give 0.
    return caches->rootTotals.value(root, 0);
}

// The keys here and in fromJson must stay the same; fromJson requires each of them, so a key
// dropped on this side makes every new file unreadable.
QJsonObject DiskBreakdown::toJson() const
{
    QJsonArray list;
    for (const Category& c : categories) {
        QJsonArray biggest;
        // Fully encoded, so a space is written as "%20" and the strict parsing on the way back
        // accepts it.
        for (const Item& item : c.biggest)
            biggest.append(QJsonObject {{QStringLiteral("url"), item.url.toString(QUrl::FullyEncoded)},
                                        {QStringLiteral("bytes"), JsonNumber::fromUInt64(item.bytes)}});
        QJsonObject roots;
        // Keyed by root path. The order of the roots is not kept, and nothing here depends on it.
        for (auto it = c.rootTotals.cbegin(); it != c.rootTotals.cend(); ++it)
            roots.insert(it.key(), JsonNumber::fromUInt64(it.value()));
        list.append(QJsonObject {{QStringLiteral("kind"), name(c.kind)},
                                 {QStringLiteral("bytes"), JsonNumber::fromUInt64(c.bytes)},
                                 {QStringLiteral("biggest"), biggest},
                                 {QStringLiteral("rootTotals"), roots}});
    }
    QJsonObject volumeObject {{QStringLiteral("totalBytes"), JsonNumber::fromUInt64(volume.totalBytes)},
                              {QStringLiteral("availableBytes"), JsonNumber::fromUInt64(volume.availableBytes)}};
    return {{QStringLiteral("measuredAt"), JsonNumber::fromDate(measuredAt)},
            {QStringLiteral("volume"), volumeObject},
            {QStringLiteral("categories"), list},
            {QStringLiteral("swapFileBytes"), JsonNumber::fromUInt64(swapFileBytes)},
            {QStringLiteral("sleepImageBytes"), JsonNumber::fromUInt64(sleepImageBytes)},
            {QStringLiteral("localSnapshotCount"), QJsonValue(qint64(localSnapshotCount))},
            {QStringLiteral("includesProtectedFolders"), includesProtectedFolders}};
}

namespace {

// Reads one category, whole or not at all. One bad item or root refuses the category, and fromJson
// then refuses the breakdown, so its lists and totals are never silently short.
std::optional<DiskBreakdown::Category> categoryFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue kindValue = o.value(QStringLiteral("kind"));
    // A name kindNamed does not know leaves kind absent, so a file with an unknown category is
    // refused instead of losing that category.
    const auto kind = kindValue.isString() ? DiskBreakdown::kindNamed(kindValue.toString()) : std::nullopt;
    const auto bytes = jsonUnsigned(o.value(QStringLiteral("bytes")));
    const QJsonValue biggest = o.value(QStringLiteral("biggest"));
    const QJsonValue roots = o.value(QStringLiteral("rootTotals"));
    if (!kind || !bytes || !biggest.isArray() || !roots.isObject())
        return std::nullopt;
    DiskBreakdown::Category category {*kind, *bytes, {}, {}};
    for (const QJsonValue& itemValue : biggest.toArray()) {
        // toObject gives an empty object when the value is something else, so the fields can be
        // read first and the type checked together with them below.
        const QJsonObject item = itemValue.toObject();
        const QJsonValue url = item.value(QStringLiteral("url"));
        const auto itemBytes = jsonUnsigned(item.value(QStringLiteral("bytes")));
        if (!itemValue.isObject() || !url.isString() || !itemBytes)
            return std::nullopt;
        // Strict mode makes a badly encoded address invalid instead of letting QUrl repair it into
        // a different one.
        const QUrl parsed(url.toString(), QUrl::StrictMode);
        if (!parsed.isValid())
            return std::nullopt;
        category.biggest.append({parsed, *itemBytes});
    }
    const QJsonObject rootObject = roots.toObject();
    for (auto it = rootObject.begin(); it != rootObject.end(); ++it) {
        const auto rootBytes = jsonUnsigned(it.value());
        if (!rootBytes)
            return std::nullopt;
        category.rootTotals.insert(it.key(), *rootBytes);
    }
    return category;
}

} // namespace

// Reads all fields first and checks them together, then fills in the breakdown, so no half-filled
// object leaves this function.
std::optional<DiskBreakdown> DiskBreakdown::fromJson(const QJsonObject& o)
{
    const auto measuredAt = JsonNumber::toDate(o.value(QStringLiteral("measuredAt")));
    // The type is checked first because toObject would hand VolumeCapacity an empty object for a
    // number or a string.
    const auto volume = o.value(QStringLiteral("volume")).isObject()
        ? VolumeCapacity::fromJson(o.value(QStringLiteral("volume")).toObject())
        : std::nullopt;
    const QJsonValue categories = o.value(QStringLiteral("categories"));
    const auto swap = jsonUnsigned(o.value(QStringLiteral("swapFileBytes")));
    const auto sleep = jsonUnsigned(o.value(QStringLiteral("sleepImageBytes")));
    const auto snapshots = JsonNumber::toInt64(o.value(QStringLiteral("localSnapshotCount")));
    const QJsonValue protectedFolders = o.value(QStringLiteral("includesProtectedFolders"));
    // The tests on the sizes and the count ask whether a value was read, not whether it is above
    // zero: a swap size of 0 is accepted and a missing one is not.
    if (!measuredAt || !volume || !categories.isArray() || !swap || !sleep || !snapshots || !protectedFolders.isBool())
        return std::nullopt;
    DiskBreakdown breakdown;
    breakdown.measuredAt = *measuredAt;
    breakdown.volume = *volume;
    // An empty array is accepted and gives a breakdown without categories. The order in the file
    // is kept.
    for (const QJsonValue& value : categories.toArray()) {
        auto category = categoryFromJson(value);
        if (!category)
            return std::nullopt;
        breakdown.categories.append(*category);
    }
    breakdown.swapFileBytes = *swap;
    breakdown.sleepImageBytes = *sleep;
    breakdown.localSnapshotCount = *snapshots;
    breakdown.includesProtectedFolders = protectedFolders.toBool();
    return breakdown;
}

namespace DiskBreakdownCache {

QString filePath()
{
    return PlatformPaths::spryloDataDir() + QStringLiteral("/disk-breakdown.json");
}

// A missing file, damaged JSON and JSON of another shape all give the same absent result; save
// tells the first apart by checking that the file exists.
std::optional<DiskBreakdown> load(const QString& path)
{
    ProgramFile file(path);
    const auto document = file.loadJson();
    if (!document || !document->isObject())
        return std::nullopt;
    return DiskBreakdown::fromJson(document->object());
}

// Reads the existing file back before each write to learn whether it can still be understood.
void save(const DiskBreakdown& breakdown, const QString& path)
{
    // What the last start could not read is kept aside rather than overwritten.
    if (QFile::exists(path) && !load(path))
        ProgramFile::setAside(path);
    // Has to come after the check above: once the new content is written, the old file can no
    // longer be set aside.
    ProgramFile(path).saveJson(QJsonDocument(breakdown.toJson()));
}

// Without a queue the file is written before this returns, on the caller's thread.
void saveIn(FileWriteQueue* writes, const DiskBreakdown& breakdown, const QString& path)
{
    if (!writes) {
        save(breakdown, path);
        return;
    }
    // The breakdown and the path are copied into the job, so the caller may change or destroy its
    // own before the job runs. The check of the old file is part of the job too, and so sees the
    // file as it is at the time of writing.
    writes->write(path, [breakdown, path] { save(breakdown, path); });
}

} // namespace DiskBreakdownCache
} // namespace sprylo
