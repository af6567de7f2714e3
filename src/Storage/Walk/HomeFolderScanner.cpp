#include "Storage/Walk/HomeFolderScanner.h"

#include "Core/PathContainment.h"
#include "Platform/FileNames.h"
#include "Platform/HomeAccess.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RecentlyUsed.h"
#include "Platform/Trash.h"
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

struct Listed {
    int unit = -1; // the walk's root it was found below (or is)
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
    QSet<QString> skipping = FileTreeWalker::pathForms(withheld);
    const QByteArray nativeHome = QFile::encodeName(home);
    const QByteArray library = QByteArrayLiteral("Library");

    // The home Trash lies in the data folder (~/.local/share/Trash): it is a
    // root of its own here, as the desktop shows it, and the folders that
    // hold it are measured without it.
    const QString trash = QDir::cleanPath(PlatformPaths::dataFolder(home) + QStringLiteral("/Trash"));
    const bool trashApart = PathContainment::isStrictlyInside(trash, home) && trash.lastIndexOf(QLatin1Char('/')) > home.size();
    const QByteArray nativeTrash = QFile::encodeName(trash);
    if (trashApart)
        skipping.insert(trash);

    // Every entry of the home folder is a root of one walk, so that a file
    // with names in two of them counts once, for the home folder itself.
    struct stat homeStat {};
    const bool homeRead = ::stat(nativeHome.constData(), &homeStat) == 0;
    const uint64_t device = homeRead ? uint64_t(homeStat.st_dev) : 0;
    int64_t unlistable = 0;
    QList<TreeWalk::Root> roots;
    QList<QByteArray> rootNames; // each root's name in the home folder, as bytes
    QList<bool> rootIsFolder;
    for (const DirectoryEntry& entry : directoryEntries(nativeHome, unlistable)) {
        if (PrivacyProtectedFolders::contains(entry.path, withheld) || (trashApart && entry.native == nativeTrash))
            continue;
        const QByteArray name = entry.native.mid(nativeHome.size() + 1);
        const bool unlisted = entry.isDirectory
            && (name == library || entry.name.startsWith(QLatin1Char('.')) || isPackage(entry.name));
        roots.append({entry.path, 0, unlisted ? excludedFromList : 0u, device, entry.native, entry.identity});
        rootNames.append(name);
        rootIsFolder.append(entry.isDirectory);
    }
    qsizetype trashRoot = -1;
    if (trashApart) {
        struct stat st {};
        if (const auto identity = FileIdentity::read(AT_FDCWD, nativeTrash.constData(), AT_SYMLINK_NOFOLLOW, &st);
            identity && S_ISDIR(st.st_mode) && uint64_t(st.st_dev) == device) {
            trashRoot = roots.size();
            roots.append({trash, 0, insideTrash | insideHidden, device, nativeTrash, *identity});
            rootNames.append(nativeTrash.mid(nativeHome.size() + 1));
            rootIsFolder.append(true);
        }
    }

    // Every folder counts once in the whole scan: a bind mount of the home
    // folder (or of any folder in it) inside it is not counted again.
    TreeWalk::Options walk;
    walk.eachFolderOnce = true;
    if (const std::optional<FileIdentity> identity = FileIdentity::of(home))
        walk.countedElsewhere.append(*identity);
    walk.skipping = skipping;
    walk.isCancelled = options.isCancelled;
    walk.keepFolderTotals = options.tree != nullptr;

    QMutex listedLock;
    QList<Listed> listed;
    std::atomic<int64_t> tallyFiles {0};
    std::atomic<uint64_t> tallyBytes {0};
    walk.folder = [&rootNames, &library](const TreeWalk::Folder& folder) {
        const uint32_t flags = folder.flags;
        if (folder.level == 0 || (flags & insideHidden))
            return TreeWalk::Decision {true, flags};
        // Inside Library, two folders are neither walked nor counted.
        if (folder.level == 1 && rootNames.value(folder.root) == library
            && skippedLibraryFolders().contains(QString::fromUtf8(folder.name.data(), qsizetype(folder.name.size()))))
            return TreeWalk::Decision {false, flags};
        const bool hides = startsWithDot(folder.name)
            || isPackage(QString::fromUtf8(folder.name.data(), qsizetype(folder.name.size())));
        return TreeWalk::Decision {true, hides ? flags | insideHidden : flags};
    };
    walk.file = [&](const TreeWalk::File& file) {
        // What a file occupies is what makes it large: a sparse image of
        // great length that occupies little is not.
        if (file.allocatedBytes < minimumFileBytes || (file.flags & (excludedFromList | insideHidden)) || startsWithDot(file.name))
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

    // The home folder's own blocks and the files whose names lie in two of
    // its entries count for the home folder alone.
    const uint64_t homeBlocks = homeRead && homeStat.st_blocks > 0 ? uint64_t(homeStat.st_blocks) * 512u : 0;
    const uint64_t homeShared = walked.groupSharedBytes.value(0) + walked.sharedAcrossGroupsBytes;
    if (options.tree && !walked.cancelled) {
        TreeWalk::FolderTotals totals = walked.folders;
        // The home folder itself, as the walk of its entries measured it.
        TreeWalk::FolderTotals::Entry whole {-1,
                                             home,
                                             walked.totalBytes() + homeBlocks,
                                             walked.totalFiles(),
                                             true,
                                             FileIdentity::of(home).value_or(FileIdentity {})};
        totals.append(std::move(whole));
        options.tree->record(totals, FileTreeWalker::pathForms(withheld).values());
    }

    // The largest by what they occupy; equal sizes keep the home folder's
    // own files first, then the order of the roots.
    std::sort(listed.begin(), listed.end(), [&rootIsFolder](const Listed& a, const Listed& b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        const bool aFolder = rootIsFolder.value(a.unit), bFolder = rootIsFolder.value(b.unit);
        if (aFolder != bFolder)
            return !aFolder;
        if (a.unit != b.unit)
            return a.unit < b.unit;
        return a.native < b.native;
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
        const std::optional<ListedItem> found = file.identity ? ListedItem::at(file.native, *file.identity)
                                                              : ListedItem::at(file.native);
        if (!found)
            continue;
        LargeFile large {FileNames::url(file.native), file.bytes, file.modified, std::nullopt, *found, file.links, file.length};
        const auto used = lastUsed.constFind(file.path);
        if (used != lastUsed.constEnd())
            large.lastOpenedDate = *used;
        result.largeFiles.append(large);
    }
    uint64_t homeFileBytes = 0;
    // The Trash's row is what emptying it frees: its own folders, which
    // stay, count for the home folder alone.
    const uint64_t trashKept = trashRoot >= 0 ? std::min(walked.rootBytes.value(trashRoot), Trash::ownFolderBytes(nativeTrash)) : 0;
    for (qsizetype r = 0; r < roots.size(); ++r) {
        if (!rootIsFolder.at(r)) {
            homeFileBytes += walked.rootBytes.value(r);
            continue;
        }
        const uint64_t bytes = walked.rootBytes.value(r) - (r == trashRoot ? trashKept : 0);
        if (bytes > 0)
            result.folders.append({FileNames::url(nativeHome + '/' + rootNames.at(r)), bytes});
    }
    // Largest first; a steady order for folders of equal size.
    std::stable_sort(result.folders.begin(), result.folders.end(), [](const FolderUsage& a, const FolderUsage& b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return a.url.path(QUrl::FullyEncoded) < b.url.path(QUrl::FullyEncoded);
    });
    result.home = home;
    result.homeFileBytes = homeFileBytes;
    result.sharedBytes = homeShared;
    result.ownBytes = homeBlocks + trashKept;
    if (trashApart) {
        result.trash = FileNames::url(nativeTrash);
        result.trashFileCount = trashRoot >= 0 ? walked.rootFiles.value(trashRoot) : 0;
    }
    result.scannedBytes = walked.totalBytes() + homeBlocks;
    result.scannedFileCount = walked.totalFiles();
    result.unreadableFolderCount = existingFolders(withheld);
    result.unmeasuredFolderCount = walked.unmeasuredFolders + unlistable;
    return result;
}

} // namespace sprylo::HomeFolderScanner
