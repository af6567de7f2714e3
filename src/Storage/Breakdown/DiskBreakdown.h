#pragma once

#include "Core/VolumeCapacity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sprylo {

// One measurement of what fills the startup disk: eleven kinds of content,
// each with its total and its biggest items, plus what the system keeps
// outside the user's folders. A plain value, copied freely between threads.
struct DiskBreakdown {
    // Declaration order is the display order of every breakdown, legend and list.
    enum class Kind { system, swap, apps, appData, yourFiles, iCloud, developer, projects, toolData, caches, other };

    struct Item {
        QUrl url;
        uint64_t bytes = 0; // allocated size
        bool operator==(const Item&) const = default;
    };

    struct Category {
        Kind kind = Kind::other;
        uint64_t bytes = 0;
        QList<Item> biggest;                // at most 6, none of 0 bytes, largest first
        QMap<QString, uint64_t> rootTotals; // measured root path → bytes found under it
        bool operator==(const Category&) const = default;
    };

    QDateTime measuredAt;
    VolumeCapacity volume;
    QList<Category> categories; // in kind order, none of 0 bytes
    uint64_t swapFileBytes = 0;
    uint64_t sleepImageBytes = 0;
    int64_t localSnapshotCount = 0;
    bool includesProtectedFolders = false;

    bool operator==(const DiskBreakdown&) const = default;

    static const QList<Kind>& allKinds();
    static QString name(Kind kind); // the stored and passed form: "appData", "toolData", …
    static std::optional<Kind> kindNamed(const QString& name);
    static QString title(Kind kind);
    static QString explanation(Kind kind);

    // The first category of the kind, or none.
    std::optional<Category> category(Kind kind) const;
    // What the per-user temporary folder holds: the caches root total keyed by
    // that folder's path as worked out now; 0 when there is none.
    uint64_t temporaryBytes() const;

    QJsonObject toJson() const;
    // Every key is required; a kind this version does not know makes the whole value unreadable.
    static std::optional<DiskBreakdown> fromJson(const QJsonObject& object);
};

size_t qHash(DiskBreakdown::Kind kind, size_t seed = 0);

class FileWriteQueue;

// "disk-breakdown.json" in the program's folder: the last breakdown saved,
// shown at once at the next start. A file that cannot be read is set aside
// at the next save, never destroyed.
namespace DiskBreakdownCache {

QString filePath();
// Writes atomically; failures are silent and leave the previous file whole.
void save(const DiskBreakdown& breakdown, const QString& path);
// Saves on `writes`' thread; without a queue, at once.
void saveIn(FileWriteQueue* writes, const DiskBreakdown& breakdown, const QString& path);
// Absent for a missing, unreadable or undecodable file.
std::optional<DiskBreakdown> load(const QString& path);

} // namespace DiskBreakdownCache
} // namespace sprylo
