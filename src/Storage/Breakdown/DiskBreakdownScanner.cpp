#include "Storage/Breakdown/DiskBreakdownScanner.h"

#include "Core/PathContainment.h"
#include "Platform/FileNames.h"
#include "Platform/PackageSizes.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Trash.h"
#include "Storage/Cleanup/StaleProjects.h"
#include "Storage/Walk/ChromeUpdateCopies.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/FolderListing.h"
#include "Storage/Walk/PrivacyProtectedFolders.h"
#include "Storage/Walk/TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo::DiskBreakdownScanner {

namespace {

using Kind = DiskBreakdown::Kind;

constexpr int biggestCount = 6;

QString join(const QString& folder, const QString& name)
{
    return FolderListing::join(folder, name);
}

std::optional<uint64_t> nativeDeviceOf(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 ? std::optional<uint64_t>(uint64_t(st.st_dev)) : std::nullopt;
}

std::optional<uint64_t> deviceOf(const QString& path, bool followLinks = false)
{
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(path);
    const int rc = followLinks ? ::stat(encoded.constData(), &st) : ::lstat(encoded.constData(), &st);
    return rc == 0 ? std::optional<uint64_t>(uint64_t(st.st_dev)) : std::nullopt;
}

// The user's own folders: where the desktop puts them for the current user,
// else their usual names. A folder that is the home folder itself is none.
QStringList personalFolders(const QString& home)
{
    const QString h = QDir::cleanPath(home);
    QStringList folders;
    const QList<QPair<QStandardPaths::StandardLocation, QString>> places {
        {QStandardPaths::DesktopLocation, QStringLiteral("Desktop")},
        {QStandardPaths::DocumentsLocation, QStringLiteral("Documents")},
        {QStandardPaths::DownloadLocation, QStringLiteral("Downloads")},
        {QStandardPaths::PicturesLocation, QStringLiteral("Pictures")},
        {QStandardPaths::MoviesLocation, QStringLiteral("Videos")},
        {QStandardPaths::MusicLocation, QStringLiteral("Music")}};
    for (const auto& [location, name] : places) {
        QString path = PlatformPaths::isCurrentHome(h) ? QStandardPaths::writableLocation(location) : QString();
        if (path.isEmpty())
            path = join(h, name);
        path = QDir::cleanPath(path);
        if (PathContainment::isStrictlyInside(path, h) && !folders.contains(path))
            folders << path;
    }
    return folders;
}

struct Entry {
    QByteArray native;
    FileIdentity identity;
};

// A folder's entries, by the bytes of their names, each with its identity
// as listed; an entry gone meanwhile is left out.
QList<Entry> entries(const QByteArray& folder)
{
    QList<Entry> found;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return found;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (const auto identity = FileIdentity::read(fd, name, AT_SYMLINK_NOFOLLOW))
            found.append({folder == "/" ? QByteArray("/") + name : folder + '/' + name, *identity});
    }
    ::closedir(dir);
    return found;
}

// Folders no item of any kind counts: the Trash.
QStringList neverCounted(const QString& home)
{
    QStringList folders {Trash::homeTrash()};
    if (!PlatformPaths::isCurrentHome(home))
        folders << join(home, QStringLiteral(".local/share/Trash"));
    return folders;
}

// A hidden folder of the home folder is one item, never split into its
// contents; so is a Flatpak installation, whose deployed apps are hard links
// into its own store: walked whole, each such file counts once, with the
// installation.
bool isWholeItem(Kind kind, const QString& root, const QString& home)
{
    const QFileInfo info(root);
    if (kind == Kind::apps)
        return info.fileName() == QLatin1String("flatpak");
    return kind == Kind::toolData && info.fileName().startsWith(QLatin1Char('.'))
        && QDir::cleanPath(info.path()) == QDir::cleanPath(home);
}

// A root that holds the home folder passes over it, for the home's own
// folders are counted by their kinds: the per-user temporary folder
// (libpam-tmpdir's /tmp/user/UID) holds a home that was made in it, as a
// guest's or a test's may be. The home as the walk from that root meets it;
// empty when the root holds no home.
QString homeBelow(const QString& root, const QString& home)
{
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realHome = QFileInfo(home).canonicalFilePath();
    if (realRoot.isEmpty() || realHome.isEmpty() || !PathContainment::isStrictlyInside(realHome, realRoot))
        return {};
    return join(QDir::cleanPath(root), realHome.mid(realRoot.endsWith(QLatin1Char('/')) ? realRoot.size() : realRoot.size() + 1));
}

// A root that is the home folder itself holds nothing of its own: everything
// in it is counted by the kinds, or by none.
bool isHome(const QString& root, const QString& home)
{
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    return !realRoot.isEmpty() && realRoot == QFileInfo(home).canonicalFilePath();
}

struct ItemRef {
    int entry = 0;
    int root = 0;
    QString path; // as shown
    QByteArray native;
    FileIdentity identity;
    bool holdsCopies = false;
};

// Measures the plan's entries at once; `done` gets each category as soon as its walks end.
QList<DiskBreakdown::Category> measurePlan(const Plan& plan, const QStringList& withheld, const QString& home,
                                           const std::function<void(const DiskBreakdown::Category&)>& done)
{
    const auto homeDevice = deviceOf(home, true);
    // No root is counted inside another: a walk passes over every other root
    // (a folder measured whole is a root and an item at once, and is walked
    // as its own root all the same).
    QStringList skipped = neverCounted(home) + withheld;
    QStringList wholeItems;
    for (const PlanEntry& entry : plan) {
        for (const QString& root : entry.roots) {
            (isWholeItem(entry.kind, root, home) ? wholeItems : skipped) << root;
            if (const QString below = homeBelow(root, home); !below.isEmpty())
                skipped << below;
        }
    }
    // A folder measured whole is passed over by every other walk, and is
    // itself an item unless something else claims it (another kind's root).
    const QSet<QString> claimed = FileTreeWalker::pathForms(skipped);
    skipped << wholeItems;

    // The browser's update copies count once per version: their folder is not
    // walked, and the item holding it gets their reclaimable bytes instead.
    const QString copies = ChromeUpdateCopies::folder();
    uint64_t copiesBytes = 0;
    QSet<QString> copiesForms;
    if (!copies.isEmpty() && QFileInfo(copies).isDir()) {
        copiesForms = FileTreeWalker::pathForms({copies});
        skipped << copies;
        for (uint64_t bytes : ChromeUpdateCopies::reclaimableBytes(FolderListing::paths(copies, FolderListing::Hidden::included)))
            copiesBytes += bytes;
    }
    const QSet<QString> skipping = FileTreeWalker::pathForms(skipped);

    QList<ItemRef> items;
    QList<TreeWalk::Root> roots;
    // A root split into its entries holds its own blocks too, as du counts them.
    QList<QList<uint64_t>> rootOwnBytes(plan.size());
    for (int e = 0; e < plan.size(); ++e) {
        const PlanEntry& entry = plan.at(e);
        rootOwnBytes[e].fill(0, entry.roots.size());
        for (int r = 0; r < entry.roots.size(); ++r) {
            const QString root = entry.roots.at(r);
            const QByteArray nativeRoot = entry.nativeRoot(r);
            if (!homeDevice || nativeDeviceOf(nativeRoot) != homeDevice || isHome(root, home))
                continue; // on another file system than the startup volume, missing, or the home itself
            QList<Entry> children;
            const bool whole = isWholeItem(entry.kind, root, home);
            if (!whole) {
                children = entries(nativeRoot);
                struct stat st {};
                if (::lstat(nativeRoot.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_blocks > 0)
                    rootOwnBytes[e][r] = uint64_t(st.st_blocks) * 512u;
            } else if (const auto identity = FileIdentity::read(AT_FDCWD, nativeRoot.constData(), AT_SYMLINK_NOFOLLOW))
                children = {{nativeRoot, *identity}};
            for (const Entry& found : std::as_const(children)) {
                const QString child = QFile::decodeName(found.native);
                if (PrivacyProtectedFolders::contains(child, withheld) || (whole ? claimed : skipping).contains(child))
                    continue; // another kind's root, or a folder no kind counts
                bool holdsCopies = false;
                for (const QString& form : FileTreeWalker::pathForms({child}))
                    holdsCopies = holdsCopies || std::any_of(copiesForms.cbegin(), copiesForms.cend(), [&form](const QString& c) {
                                      return PathContainment::isInsideOrSame(c, form);
                                  });
                items.append({e, r, child, found.native, found.identity, holdsCopies});
                // Walked by its bytes, and only while it is the item listed.
                roots.append({child, e, 0, *homeDevice, found.native, found.identity});
            }
        }
    }

    auto itemBytes = std::make_unique<std::atomic<uint64_t>[]>(size_t(std::max<qsizetype>(1, items.size())));
    for (qsizetype i = 0; i < items.size(); ++i)
        itemBytes[size_t(i)] = 0;
    QList<DiskBreakdown::Category> categories(plan.size());
    QMutex slots;

    const auto build = [&](int e) {
        const PlanEntry& entry = plan.at(e);
        DiskBreakdown::Category category {entry.kind, 0, {}, {}};
        for (qsizetype r = 0; r < entry.roots.size(); ++r) {
            const uint64_t own = rootOwnBytes.at(e).value(r);
            category.rootTotals[QDir::cleanPath(entry.roots.at(r))] += own;
            category.bytes += own;
        }
        QList<DiskBreakdown::Item> found;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].entry != e)
                continue;
            const uint64_t bytes = itemBytes[size_t(i)].load() + (items[i].holdsCopies ? copiesBytes : 0);
            const QString root = QDir::cleanPath(entry.roots.at(items[i].root));
            found.append({FileNames::url(items[i].native), bytes});
            category.rootTotals[root] += bytes;
            category.bytes += bytes;
        }
        found.removeIf([](const DiskBreakdown::Item& item) { return item.bytes == 0; });
        std::stable_sort(found.begin(), found.end(),
                         [](const DiskBreakdown::Item& a, const DiskBreakdown::Item& b) { return a.bytes > b.bytes; });
        category.biggest = found.mid(0, biggestCount);
        {
            QMutexLocker locker(&slots);
            categories[e] = category;
        }
        if (done)
            done(category);
    };

    // One walk over every kind: a file with names in two items of one kind
    // counts once, for the kind; one with names in two kinds counts in
    // neither, and so in what the disk holds beside them.
    TreeWalk::Options walk;
    walk.skipping = skipping;
    walk.groupCount = int(plan.size());
    walk.rootDone = [&](int root, uint64_t bytes, int64_t) { itemBytes[size_t(root)].store(bytes); };
    walk.groupDone = [&](int group) {
        if (group < plan.size())
            build(group);
    };
    const TreeWalk::Result walked = TreeWalk::run(roots, walk);
    for (qsizetype e = 0; e < categories.size(); ++e)
        categories[e].bytes += walked.groupSharedBytes.value(e);
    return categories;
}

} // namespace

QByteArray PlanEntry::nativeRoot(qsizetype i) const
{
    const QByteArray native = nativeRoots.value(i);
    return native.isEmpty() ? QFile::encodeName(roots.value(i)) : native;
}

QStringList hiddenFolders(const QString& home)
{
    QStringList folders;
    for (const QByteArray& path : hiddenFolderPaths(home))
        folders << QFile::decodeName(path);
    return folders;
}

QList<QByteArray> hiddenFolderPaths(const QString& home)
{
    QList<QByteArray> folders;
    const QSet<QString> otherRoots {QDir::cleanPath(PlatformPaths::configFolder(home)),
                                    QDir::cleanPath(PlatformPaths::cacheFolder(home)),
                                    QDir::cleanPath(PlatformPaths::dataFolder(home))};
    DIR* dir = ::opendir(QFile::encodeName(home).constData());
    if (!dir)
        return folders;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] != '.' || name[1] == 0 || (name[1] == '.' && name[2] == 0))
            continue;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const QByteArray path = QFile::encodeName(QDir::cleanPath(home)) + '/' + name;
        if (qstrcmp(name, ".Trash") == 0 || otherRoots.contains(QDir::cleanPath(QFile::decodeName(path))))
            continue;
        folders << path;
    }
    ::closedir(dir);
    return folders;
}

Plan plan(const QString& home, bool hasFullAccess, const QString& systemRoot)
{
    const QString data = PlatformPaths::dataFolder(home);
    const auto system = [&systemRoot](const char* path) {
        return QDir::cleanPath(systemRoot + QLatin1Char('/') + QLatin1String(path));
    };
    Plan result;
    // Flatpak's installations (each with its store, whose files its
    // deployed apps share), snaps, and the AppImages the user keeps.
    result.append({Kind::apps,
                   {system("var/lib/flatpak"), system("var/lib/snapd/snaps"), join(data, QStringLiteral("flatpak")),
                    join(home, QStringLiteral("Applications"))}});
    QStringList appData {PlatformPaths::configFolder(home), data};
    if (hasFullAccess)
        appData << join(home, QStringLiteral(".var/app"));
    result.append({Kind::appData, appData});
    // Developer tools' toolchains, SDKs, version managers and package stores;
    // counted here and nowhere else.
    const QStringList developer {join(home, QStringLiteral(".rustup")),     join(home, QStringLiteral(".cargo")),
                                 join(home, QStringLiteral("go")),          join(home, QStringLiteral(".gradle")),
                                 join(home, QStringLiteral(".m2")),         join(home, QStringLiteral(".android")),
                                 join(home, QStringLiteral("Android/Sdk")), join(home, QStringLiteral(".nvm")),
                                 join(home, QStringLiteral(".pyenv")),      join(data, QStringLiteral("JetBrains")),
                                 join(home, QStringLiteral(".local/opt"))};
    result.append({Kind::developer, developer});
    result.append({Kind::projects, StaleProjects::existingProjectFolders(home)});
    // Homebrew's Linux prefix, what was installed by hand, and the home
    // folder's other hidden folders.
    PlanEntry tools {Kind::toolData, {system("home/linuxbrew/.linuxbrew"), system("usr/local")}};
    tools.nativeRoots = {QByteArray(), QByteArray()};
    for (const QByteArray& folder : hiddenFolderPaths(home)) {
        const QString shown = QFile::decodeName(folder);
        if (developer.contains(shown))
            continue;
        tools.roots << shown;
        tools.nativeRoots << folder;
    }
    result.append(tools);
    QStringList caches {PlatformPaths::cacheFolder(home)};
    if (PlatformPaths::isCurrentHome(home) && !PlatformPaths::perUserTempDir().isEmpty())
        caches << PlatformPaths::perUserTempDir();
    result.append({Kind::caches, caches});
    if (hasFullAccess)
        result.append({Kind::yourFiles, personalFolders(home)});
    return result;
}

DiskBreakdown::Category measure(Kind kind, const QStringList& roots, const QStringList& withheld, const QString& home)
{
    return measurePlan({{kind, roots}}, withheld, home, {}).value(0);
}

SystemUsage systemUsage(const QString& home, const Sources& sources)
{
    SystemUsage usage;
    const auto homeDevice = deviceOf(home, true);
    if (!homeDevice)
        return usage;
    if (deviceOf(sources.systemFolder, true) == homeDevice) {
        const auto installed = sources.installedBytes ? sources.installedBytes() : PackageSizes::installedBytes();
        usage.systemBytes = installed.value_or(0);
    }
    for (const SwapFiles::SwapFile& file : sources.swapFiles ? sources.swapFiles() : SwapFiles::read()) {
        struct stat st {};
        if (::lstat(QFile::encodeName(file.path).constData(), &st) != 0 || uint64_t(st.st_dev) != *homeDevice)
            continue;
        usage.vmBytes += st.st_blocks > 0 ? uint64_t(st.st_blocks) * 512u : file.sizeBytes;
    }
    return usage;
}

DiskBreakdown scan(const QString& home, const VolumeCapacity& volume, bool hasFullAccess, const QDateTime& now,
                   const std::function<void(const DiskBreakdown::Category&)>& onCategory, const Sources& sources)
{
    const Plan entries = plan(home, hasFullAccess, sources.systemRoot);
    const QStringList withheld = hasFullAccess ? QStringList {} : PrivacyProtectedFolders::all(home);
    QList<DiskBreakdown::Category> categories = measurePlan(entries, withheld, home, onCategory);

    const SystemUsage usage = systemUsage(home, sources);
    categories.append({Kind::system, usage.systemBytes, {}, {}});
    categories.append({Kind::swap, usage.vmBytes, {}, {}});
    uint64_t sum = 0;
    for (const DiskBreakdown::Category& c : categories)
        sum += c.bytes;
    const uint64_t used = volume.totalBytes > volume.availableBytes ? volume.totalBytes - volume.availableBytes : 0;
    categories.append({Kind::other, used >= sum ? used - sum : 0, {}, {}});
    categories.removeIf([](const DiskBreakdown::Category& c) { return c.bytes == 0; });
    std::stable_sort(categories.begin(), categories.end(), [](const DiskBreakdown::Category& a, const DiskBreakdown::Category& b) {
        return DiskBreakdown::allKinds().indexOf(a.kind) < DiskBreakdown::allKinds().indexOf(b.kind);
    });

    DiskBreakdown breakdown;
    breakdown.measuredAt = now;
    breakdown.volume = volume;
    breakdown.categories = categories;
    breakdown.swapFileBytes = usage.vmBytes;
    breakdown.sleepImageBytes = 0; // Linux keeps no sleep image apart from swap
    breakdown.localSnapshotCount = 0;
    breakdown.includesProtectedFolders = hasFullAccess;
    return breakdown;
}

QString displayName(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString temporary = PlatformPaths::perUserTempDir();
    const QFileInfo info(clean);
    if (!temporary.isEmpty() && QDir::cleanPath(info.path()) == QDir::cleanPath(temporary)) {
        if (info.fileName() == QLatin1String("T"))
            return QStringLiteral("Temporary files");
        if (info.fileName() == QLatin1String("C"))
            return QStringLiteral("System caches for your account");
        if (info.fileName() == QLatin1String("X"))
            return QStringLiteral("App update and signing copies");
    }
    return info.fileName();
}

} // namespace sprylo::DiskBreakdownScanner
