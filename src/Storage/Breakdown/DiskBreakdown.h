#pragma once

#include "Core/VolumeCapacity.h"
#include "Platform/FileIdentity.h"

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

    // One item a total counted (an entry of a root, or a hidden folder
    // measured whole) as the measurement found it: where (the path's bytes),
    // who (its identity), and how many of its bytes the total still holds.
    // What leaves the disk afterwards takes off only what is here, so an
    // item the total never held, or gave up already, takes nothing off.
    struct Counted {
        QByteArray path; // absolute, as the file system names it
        FileIdentity identity;
        uint64_t bytes = 0;
        bool operator==(const Counted&) const = default;
    };

    struct Category {
        Kind kind = Kind::other;
        uint64_t bytes = 0;
        QList<Item> biggest;                // at most 6, none of 0 bytes, largest first
        QMap<QString, uint64_t> rootTotals; // measured root path → bytes found under it
        // Per root, the items of more than 0 bytes found under it.
        QMap<QString, QList<Counted>> counted {};
        bool operator==(const Category&) const = default;
    };

    QDateTime measuredAt;
    VolumeCapacity volume;
    QList<Category> categories; // in kind order, none of 0 bytes
    uint64_t swapFileBytes = 0;
    uint64_t sleepImageBytes = 0;
    int64_t localSnapshotCount = 0;
    bool includesProtectedFolders = false;
    // Whether the categories keep the items they counted. A breakdown read
    // from an older file does not: nothing can be taken off it in place, and
    // it is measured again at the next chance.
    bool itemsCounted = false;
    // What left the disk from inside a counted item, with the bytes it took
    // off: put back and moved again, it takes nothing off a second time.
    QList<Counted> takenOff {};

    bool operator==(const DiskBreakdown&) const = default;

    static const QList<Kind>& allKinds();
    static QString name(Kind kind); // the stored and passed form: "appData", "toolData", …
    static std::optional<Kind> kindNamed(const QString& name);
    static QString title(Kind kind);
    static QString explanation(Kind kind);

    // The breakdown as a view draws it: without the items each total
    // counted and what was taken off them, which only the model keeps and
    // changes at every item a move takes away. A view's copy then shares
    // none of those lists, and the model's next change copies none of them.
    DiskBreakdown asShown() const;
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

// A counted item's parts are all moved by their bytes: the list of what was
// taken off, one entry for each item moved, grows without moving each one over.
Q_DECLARE_TYPEINFO(sprylo::DiskBreakdown::Counted, Q_RELOCATABLE_TYPE);
