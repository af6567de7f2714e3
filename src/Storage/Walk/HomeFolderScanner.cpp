#include "Storage/Walk/HomeFolderScanner.h"

#include "Core/PathContainment.h"
#include "Platform/FileNames.h"
#include "Platform/HomeAccess.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RecentlyUsed.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/PrivacyProtectedFolders.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo::HomeFolderScanner {

namespace {

constexpr uint32_t excludedFromList = 1;
constexpr uint32_t insideHidden = 2;
constexpr uint32_t insideTrash = 4;

struct DirectoryEntry {
    QByteArray native; // the path's bytes, as the file system names it
    QString path;      // the same, decoded to be shown
    QString name;
    bool isDirectory = false;
    uint64_t allocatedBytes = 0;
    QDateTime modificationDate;
    FileIdentity identity;
    uint64_t links = 1;
    uint64_t length = 0;
};

// A folder's entries with their status; links and unreadable entries are left
// out. A folder that exists but cannot be listed is counted in `unlistable`.
// Names are kept as the bytes they are: one that is no UTF-8 is walked by
// those bytes, and decoded only to be shown.
QList<DirectoryEntry> directoryEntries(const QByteArray& folder, int64_t& unlistable)
{
    QList<DirectoryEntry> entries;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        if (errno != ENOENT)
            ++unlistable;
        return entries;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st {};
        const std::optional<FileIdentity> identity = FileIdentity::read(fd, name, AT_SYMLINK_NOFOLLOW, &st);
        if (!identity || S_ISLNK(st.st_mode))
            continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            continue;
        const QByteArray native = folder + '/' + name;
        entries.append({native, QFile::decodeName(native), QFile::decodeName(name), S_ISDIR(st.st_mode),
                        S_ISREG(st.st_mode) && st.st_blocks > 0 ? uint64_t(st.st_blocks) * 512u : 0,
                        QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::UTC), *identity, uint64_t(st.st_nlink),
                        S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0});
    }
    ::closedir(dir);
    return entries;
}

struct Unit {
    QByteArray root;   // the path's bytes
    QByteArray folder; // the top-level folder's name, as bytes: names that decode alike stay apart
    bool excluded = false;
};

struct Listed {
    int unit = -1; // -1: directly in the home folder
    QString path;
    uint64_t bytes = 0;
    QDateTime modified;
    QByteArray native {};                    // the path's bytes, where the walk found it
    std::optional<FileIdentity> identity {}; // the file the walk measured
    uint64_t links = 1;
    uint64_t length = 0; // what it is held against the chosen size by
};

int existingFolders(const QStringList& paths)
{
    int count = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.exists() && info.isDir())
            ++count;
    }
    return count;
}

bool startsWithDot(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

} // namespace

const QSet<QString>& skippedLibraryFolders()
{
    static const QSet<QString> names {QStringLiteral("Containers"), QStringLiteral("Group Containers")};
    return names;
}

const QSet<QString>& packageExtensions()
{
    static const QSet<QString> extensions {
        "app",       "photoslibrary", "photolibrary", "musiclibrary", "tvlibrary",   "fcpbundle", "logicx",
        "band",      "imovielibrary", "aplibrary",    "xcarchive",    "bundle",      "framework", "pages",
        "numbers",   "key",           "rtfd",         "sparsebundle", "vmwarevm",    "pvm",       "utm",
        "lrlibrary", "lrdata",        "dtbase2",      "cocatalog",    "cosessiondb", "fcpcache",  "dvdmedia"};
    return extensions;
}

bool isPackage(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return false; // no extension (a leading dot names a hidden item, not an extension)
    return packageExtensions().contains(name.mid(dot + 1).toLower());
}

QStringList effectiveWithheld(const QString& home, const std::optional<QStringList>& withheld,
                              const std::function<bool()>& hasFullAccess)
{
    if (withheld)
        return *withheld;
    const bool granted = hasFullAccess ? hasFullAccess() : HomeAccess::isGranted();
    return granted ? QStringList {} : PrivacyProtectedFolders::all(home);
}

HomeScanResult scan(const QString& homePath, uint64_t minimumFileBytes, const Options& options)
{
    const QString home = QDir::cleanPath(homePath);
    const QStringList withheld = effectiveWithheld(home, options.withheld, options.hasFullAccess);
    const QSet<QString> withheldPaths = FileTreeWalker::pathForms(withheld);

    // Planning: the home folder's own entries, and Library's children as units of their own.
    // A file with several names counts once in the whole scan: the walks
    // below are told which ones were counted here.
    const QByteArray nativeHome = QFile::encodeName(home);
    const QByteArray library = QByteArrayLiteral("Library");
    QList<Unit> units;
    QHash<QByteArray, uint64_t> totals;
    QList<Listed> listed;
    int64_t fileCount = 0;
    uint64_t homeFileBytes = 0; // the files directly in the home folder
    int64_t unlistable = 0;
    QSet<FileIdentity> countedFiles; // of those with several names
    const auto countsOnce = [&countedFiles](const DirectoryEntry& entry) {
        if (entry.links <= 1)
            return true;
        const qsizetype before = countedFiles.size();
        countedFiles.insert(entry.identity);
        return countedFiles.size() > before;
    };
    QList<DirectoryEntry> libraryFiles; // counted after the home folder's own, which may be listed
    for (const DirectoryEntry& entry : directoryEntries(nativeHome, unlistable)) {
        if (PrivacyProtectedFolders::contains(entry.path, withheld))
            continue;
        const QByteArray name = entry.native.mid(nativeHome.size() + 1);
        if (entry.isDirectory && name == library) {
            for (const DirectoryEntry& child : directoryEntries(entry.native, unlistable)) {
                if (!child.isDirectory)
                    libraryFiles.append(child);
                else if (!skippedLibraryFolders().contains(child.name) && !PrivacyProtectedFolders::contains(child.path, withheld))
                    units.append({child.native, library, true});
            }
        } else if (entry.isDirectory) {
            units.append({entry.native, name, entry.name.startsWith(QLatin1Char('.')) || isPackage(entry.name)});
        } else {
            // Every name is listed; the file counts at its first.
            if (countsOnce(entry)) {
                ++fileCount;
                homeFileBytes += entry.allocatedBytes;
            }
            if (!entry.name.startsWith(QLatin1Char('.')) && entry.length >= minimumFileBytes)
                listed.append({-1, entry.path, entry.allocatedBytes, entry.modificationDate, entry.native, entry.identity,
                               entry.links, entry.length});
        }
    }
    for (const DirectoryEntry& file : std::as_const(libraryFiles)) {
        if (countsOnce(file)) {
            totals[library] += file.allocatedBytes;
            ++fileCount;
        }
    }

    struct stat homeStat {};
    const uint64_t device = ::stat(QFile::encodeName(home).constData(), &homeStat) == 0 ? uint64_t(homeStat.st_dev) : 0;
    // Every folder counts once in the whole scan: a bind mount of the home
    // folder (or of any folder in it) inside it is not counted again. The
    // home folder and Library are listed above, so they are counted already.
    TreeWalk::Options walk;
    walk.eachFolderOnce = true;
    walk.eachFileOnce = true;
    walk.filesCountedElsewhere = countedFiles.values();
    for (const QString& listed : {home, home + QStringLiteral("/Library")}) {
        if (const std::optional<FileIdentity> identity = FileIdentity::of(listed))
            walk.countedElsewhere.append(*identity);
    }
    QList<TreeWalk::Root> roots;
    for (const Unit& unit : units)
        roots.append({QFile::decodeName(unit.root), 0, unit.excluded ? excludedFromList : 0u, device, unit.root});

    QMutex listedLock;
    std::atomic<int64_t> tallyFiles {0};
    std::atomic<uint64_t> tallyBytes {0};
    walk.skipping = withheldPaths;
    walk.isCancelled = options.isCancelled;
    walk.keepFolderTotals = options.tree != nullptr;
    // The home Trash lies in the data folder (~/.local/share/Trash): it is a
    // folder of its own here, as the desktop shows it, and the folder that
    // holds it counts without what it holds.
    const QString trash = QDir::cleanPath(PlatformPaths::dataFolder(home) + QStringLiteral("/Trash"));
    const bool trashApart = PathContainment::isStrictlyInside(trash, home) && trash.lastIndexOf(QLatin1Char('/')) > home.size();
    const std::string trashPath = trashApart ? QFile::encodeName(trash).toStdString() : std::string();
    std::atomic<uint64_t> trashBytes {0};
    std::atomic<int64_t> trashFiles {0};
    std::atomic<int> trashUnit {-1};
    walk.folder = [&trashPath, &trashUnit](const TreeWalk::Folder& folder) {
        uint32_t flags = folder.flags;
        if (!trashPath.empty() && folder.path == trashPath) {
            trashUnit.store(folder.root, std::memory_order_relaxed);
            flags |= insideTrash | insideHidden;
        }
        if (folder.level == 0 || (flags & insideHidden))
            return TreeWalk::Decision {true, flags};
        const bool hides = startsWithDot(folder.name)
            || isPackage(QString::fromUtf8(folder.name.data(), qsizetype(folder.name.size())));
        return TreeWalk::Decision {true, hides ? flags | insideHidden : flags};
    };
    walk.file = [&](const TreeWalk::File& file) {
        if ((file.flags & insideTrash) && file.counted) {
            trashBytes.fetch_add(file.allocatedBytes, std::memory_order_relaxed);
            trashFiles.fetch_add(1, std::memory_order_relaxed);
        }
        if (file.size < minimumFileBytes || (file.flags & (excludedFromList | insideHidden)) || startsWithDot(file.name))
            return;
        std::string path = file.folder;
        path += '/';
        path += file.name;
        QByteArray native = QByteArray::fromStdString(path);
        Listed found {file.root,           QFile::decodeName(native),
                      file.allocatedBytes, QDateTime::fromSecsSinceEpoch(file.modifiedSeconds, Qt::UTC),
                      std::move(native),   file.identity,
                      file.links,          file.size};
        QMutexLocker locker(&listedLock);
        listed.append(std::move(found));
    };
    walk.folderDone = [&](int, uint64_t bytes, int64_t files) {
        if (files == 0)
            return;
        const int64_t before = tallyFiles.fetch_add(files, std::memory_order_relaxed);
        const uint64_t totalBytes = tallyBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        if (options.progress && (before + files) / progressBatch != before / progressBatch)
            options.progress(Progress {before + files, totalBytes});
    };
    const TreeWalk::Result walked = TreeWalk::run(roots, walk);
    if (options.progress && tallyFiles.load() % progressBatch != 0)
        options.progress(Progress {tallyFiles.load(), tallyBytes.load()});
    if (options.tree && !walked.cancelled)
        options.tree->record(walked.folders, withheldPaths.values());

    for (qsizetype i = 0; i < units.size(); ++i) {
        totals[units[i].folder] += walked.rootBytes.value(i);
        fileCount += walked.rootFiles.value(i);
    }
    if (const int unit = trashUnit.load(); unit >= 0 && trashBytes.load() > 0) {
        const QByteArray holder = units.at(unit).folder;
        const uint64_t bytes = std::min(trashBytes.load(), totals.value(holder));
        totals[holder] -= bytes;
        totals[QFile::encodeName(trash.mid(home.size() + 1))] += bytes;
    }

    // The largest files by length; equal sizes keep the home folder's own
    // files first, then plan order.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.length != b.length)
            return a.length > b.length;
        if (a.unit != b.unit)
            return a.unit < b.unit;
        return a.path < b.path;
    });
    const int64_t qualified = listed.size();
    if (listed.size() > largestListed)
        listed.resize(largestListed);
    const QHash<QString, QDateTime> lastUsed = listed.isEmpty() ? QHash<QString, QDateTime> {}
        : options.lastUsed                                      ? options.lastUsed()
                                                                : RecentlyUsed::read();

    HomeScanResult result;
    result.minimumFileBytes = minimumFileBytes;
    result.qualifiedFileCount = qualified;
    for (const Listed& file : listed) {
        // Each file is taken as the walk found it, so that what the user
        // picks from the list is that very file; one replaced since is left out.
        const QByteArray native = file.native.isEmpty() ? QFile::encodeName(file.path) : file.native;
        const std::optional<ListedItem> found = file.identity ? ListedItem::at(native, *file.identity) : ListedItem::at(native);
        if (!found)
            continue;
        LargeFile large {FileNames::url(native), file.bytes, file.modified, std::nullopt, *found, file.links, file.length};
        const auto used = lastUsed.constFind(file.path);
        if (used != lastUsed.constEnd())
            large.lastOpenedDate = *used;
        result.largeFiles.append(large);
    }
    QList<QByteArray> names = totals.keys();
    std::sort(names.begin(), names.end()); // a steady order for folders of equal size
    for (const QByteArray& name : std::as_const(names)) {
        if (totals.value(name) > 0)
            result.folders.append({FileNames::url(nativeHome + '/' + name), totals.value(name)});
    }
    std::stable_sort(result.folders.begin(), result.folders.end(),
                     [](const FolderUsage& a, const FolderUsage& b) { return a.bytes > b.bytes; });
    result.home = home;
    result.homeFileBytes = homeFileBytes;
    if (trashApart) {
        result.trash = FileNames::url(nativeHome + '/' + QFile::encodeName(trash.mid(home.size() + 1)));
        result.trashFileCount = trashFiles.load();
    }
    result.scannedBytes = homeFileBytes;
    for (const FolderUsage& folder : result.folders)
        result.scannedBytes += folder.bytes;
    result.scannedFileCount = fileCount;
    result.unreadableFolderCount = existingFolders(withheld);
    result.unmeasuredFolderCount = walked.unmeasuredFolders + unlistable;
    return result;
}

} // namespace sprylo::HomeFolderScanner
