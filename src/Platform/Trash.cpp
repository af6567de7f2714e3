#include "Platform/Trash.h"

#include "Platform/FileNames.h"
#include "Platform/FolderHandle.h"
#include "Platform/MountTable.h"
#include "Platform/PlatformPaths.h"
#include "Platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <mutex>
#include <shared_mutex>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

namespace {

using Failure = Trash::Failure;

Failure failureFor(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return Failure::Vanished;
    case ENOSPC:
    case EDQUOT: return Failure::NoSpace;
    case EROFS: return Failure::ReadOnly;
    case EACCES:
    case EPERM: return Failure::NotPermitted;
    case EXDEV: return Failure::NoTrashHere;
    default: return Failure::Other;
    }
}

Trash::MoveResult failed(Failure failure, int error = 0)
{
    Trash::MoveResult r;
    r.failure = failure;
    r.error = error;
    return r;
}

QByteArray parentOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Makes a folder with mode 0700 when it is missing, then checks that what
// is there is a real folder. `mustOwn` also asks that this user owns it.
Failure ensureFolder(const QByteArray& path, bool mustOwn)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return failureFor(errno);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return failureFor(errno);
    if (S_ISLNK(st.st_mode))
        return Failure::TrashIsLink;
    if (!S_ISDIR(st.st_mode) || (mustOwn && st.st_uid != ::getuid()))
        return Failure::NoTrashHere;
    return Failure::None;
}

Failure ensureTrashFolders(const QByteArray& trash, bool mustOwn)
{
    for (const QByteArray& folder : {trash, trash + "/files", trash + "/info"}) {
        const Failure f = ensureFolder(folder, mustOwn);
        if (f != Failure::None)
            return f;
    }
    return Failure::None;
}

// The mount point of the file system that holds `folder` (an existing,
// resolved folder on device `device`).
QByteArray topDirectory(QByteArray folder, dev_t device)
{
    while (folder != "/") {
        const QByteArray up = parentOf(folder);
        struct stat st {};
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        folder = up;
    }
    return folder;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Picks the Trash for an item on another file system than the home Trash:
// an administrator's $topdir/.Trash (sticky, not a link) holding a folder
// per user, else $topdir/.Trash-$uid.
Failure volumeTrash(const QByteArray& topdir, QByteArray* trash)
{
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    const QByteArray shared = joined(topdir, ".Trash");
    struct stat st {};
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uid;
        if (ensureTrashFolders(mine, true) == Failure::None) {
            *trash = mine;
            return Failure::None;
        }
    }
    const QByteArray own = joined(topdir, ".Trash-" + uid);
    const Failure f = ensureTrashFolders(own, true);
    if (f == Failure::None)
        *trash = own;
    return f == Failure::NotPermitted ? Failure::NoTrashHere : f;
}

QByteArray infoContents(const QByteArray& recordedPath, const QDateTime& date)
{
    return "[Trash Info]\nPath=" + Trash::encodedPath(recordedPath)
        + "\nDeletionDate=" + date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Renames without ever replacing an entry that is already there.
int renameNoReplace(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to)
{
    if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: check, then rename.
    struct stat st {};
    if (::fstatat(toFolder, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromFolder, from.constData(), toFolder, to.constData()) == 0 ? 0 : errno;
}

// The name for the n-th attempt: the item's own name, then "name.2", "name.3",
// … and, once many items of that name are in the Trash, "name.<random>", so
// that a free name is always found quickly. Shortened so that
// "name.trashinfo" fits in a file name.
QByteArray candidateName(const QByteArray& name, int attempt)
{
    constexpr int counted = 100;
    QByteArray suffix;
    if (attempt > counted)
        suffix = '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    else if (attempt > 1)
        suffix = '.' + QByteArray::number(attempt);
    const int room = NAME_MAX - int(qstrlen(".trashinfo")) - int(suffix.size());
    return (name.size() > room ? name.left(room) : name) + suffix;
}

// Far beyond any real collision: random names hardly ever meet.
constexpr int maxNameAttempts = 100 + 10'000;

// Records being written are named ".sprylo-<process>_<random>.writing":
// never "*.trashinfo", so no Trash reader takes one for a record.
constexpr char stagedPrefix[] = ".sprylo-";
constexpr char stagedSuffix[] = ".writing";

bool isStagedName(const QByteArray& name)
{
    return name.startsWith(stagedPrefix) && name.endsWith(stagedSuffix);
}

// Puts the written record in place under `info`, never replacing one: a
// hard link beside its staged name, or, on file systems without hard links
// (FAT), a rename that refuses to replace. 0 or the errno.
int placeRecord(int infoFd, const QByteArray& staged, const QByteArray& info, bool* renamed)
{
    *renamed = false;
    if (::linkat(infoFd, staged.constData(), infoFd, info.constData(), 0) == 0)
        return 0;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    *renamed = true;
    return renameNoReplace(infoFd, staged, infoFd, info);
}

// Takes a placed record back, so the next name can be tried.
void withdrawRecord(int infoFd, const QByteArray& staged, const QByteArray& info, bool renamed)
{
    if (!renamed || renameNoReplace(infoFd, info, infoFd, staged) != 0)
        ::unlinkat(infoFd, info.constData(), 0);
}

// Moves hold this shared, the clearing of stopped moves alone: a record
// this process is still writing or has just put in place is never taken
// for one a stopped move left.
std::shared_mutex& recordsLock()
{
    static std::shared_mutex lock;
    return lock;
}

QByteArray readSmallFile(const char* path)
{
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return {};
    char buffer[1024];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n).trimmed() : QByteArray();
}

// A process's start time in clock ticks since boot (field 22 of its stat),
// or empty.
QByteArray startTimeOf(pid_t pid)
{
    const QByteArray stat = readSmallFile(("/proc/" + QByteArray::number(pid) + "/stat").constData());
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray(); // fields from the state on: the start time is the 20th
}

QByteArray pidNamespace()
{
    char link[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    QByteArray ns = n > 0 ? QByteArray(link, n) : QByteArray();
    ns.replace("pid:[", "").replace("]", "");
    return ns;
}

// The process that stages a record, as the staged name spells it: the
// machine, its boot, the process's pid namespace, its pid and its start
// time, so that no other process, before or after or on another machine
// sharing the Trash (a home folder over NFS), is taken for it. Empty when
// the system cannot tell.
QByteArray stagingProcess()
{
    static std::mutex lock;
    static pid_t known = 0;
    static QByteArray owner;
    const std::lock_guard guard(lock);
    if (known != ::getpid()) { // the first call, or a forked child
        known = ::getpid();
        const QByteArray machine = readSmallFile("/etc/machine-id");
        const QByteArray boot = readSmallFile("/proc/sys/kernel/random/boot_id");
        const QByteArray ns = pidNamespace();
        const QByteArray start = startTimeOf(known);
        const bool plain = [&machine] {
            for (const char c : machine) {
                if (!std::isxdigit(static_cast<unsigned char>(c)))
                    return false;
            }
            return true;
        }();
        owner = machine.isEmpty() || !plain || boot.isEmpty() || ns.isEmpty() || start.isEmpty()
            ? QByteArray()
            : machine + '_' + boot + '_' + ns + '_' + QByteArray::number(known) + '_' + start;
    }
    return owner;
}

// Whether the process that staged a record under `owner` is known to be
// gone. One of an earlier boot of this machine is; one of another machine
// or another pid namespace cannot be told and counts as running; this
// process counts as gone (its caller holds the records lock, so none of its
// moves is under way).
bool ownerIsGone(const QByteArray& owner)
{
    const QList<QByteArray> parts = owner.split('_');
    const QByteArray self = stagingProcess();
    if (parts.size() != 5 || self.isEmpty())
        return false;
    if (owner == self)
        return true;
    const QList<QByteArray> mine = self.split('_');
    if (parts.at(0) != mine.at(0))
        return false; // another machine's
    if (parts.at(1) != mine.at(1))
        return true; // written before this machine last started
    if (parts.at(2) != mine.at(2))
        return false;
    bool ok = false;
    const pid_t pid = pid_t(parts.at(3).toInt(&ok));
    if (!ok || pid <= 0)
        return false;
    struct stat st {};
    if (::stat(("/proc/" + QByteArray::number(pid)).constData(), &st) != 0)
        return errno == ENOENT;
    const QByteArray start = startTimeOf(pid);
    return !start.isEmpty() && start != parts.at(4); // the pid now belongs to another process
}

// Creates an empty record of a free staged name in info/, for writing. The
// name carries the process that stages it, so that what a move leaves when
// its process is killed is known for Sprylo's, and the move for stopped.
UniqueFd createStaged(int infoFd, QByteArray* name)
{
    const QByteArray owner = stagingProcess();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        *name = stagedPrefix + (owner.isEmpty() ? random : owner + '_' + random) + stagedSuffix;
        UniqueFd fd(::openat(infoFd, name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return {};
}

// A folder of the Trash, opened without following a link.
// Opens a folder that must not be a symbolic link. The kernel answers a
// link opened as a folder with ENOTDIR, as it does a file; a link is told by
// ELOOP here, so the user learns the Trash is a link and not that it is gone.
UniqueFd openFolderNoLink(int parent, const char* name)
{
    UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd || errno != ENOTDIR)
        return fd;
    struct stat st {};
    errno = ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return {};
}

UniqueFd openTrashFolder(int parent, const char* name)
{
    return openFolderNoLink(parent, name);
}

} // namespace

QByteArray Trash::encodedPath(const QByteArray& path)
{
    return path.toPercentEncoding("/");
}

uint64_t Trash::ownFolderBytes(const QByteArray& trash)
{
    uint64_t bytes = 0;
    for (const QByteArray& folder : {trash, trash + "/files", trash + "/info"}) {
        struct stat st {};
        if (::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_blocks > 0)
            bytes += uint64_t(st.st_blocks) * 512u;
    }
    return bytes;
}

QString Trash::homeTrash()
{
    return PlatformPaths::homeTrash();
}

bool Trash::ensureHomeTrash()
{
    QDir().mkpath(PlatformPaths::dataHome());
    return ensureTrashFolders(QFile::encodeName(homeTrash()), false) == Failure::None;
}

Trash::Batch::Batch(const QString& mountTable)
    : m_mounts(mountTable)
{
}

Trash::MoveResult Trash::moveFromFolder(const FolderHandle& folder, const ListedItem& item, const QDateTime& deletionDate)
{
    Batch batch;
    return moveFromFolder(folder, item, batch, deletionDate);
}

namespace {

// The Trash for items of device `device` in `folderPath`, made where
// missing: the home Trash serves the file system of the data folder; other
// file systems use their own Trash, recording paths relative to their top.
Failure findTarget(const QByteArray& folderPath, dev_t device, QByteArray* trash, QByteArray* top)
{
    const QString dataHome = PlatformPaths::dataHome();
    QDir().mkpath(dataHome);
    struct stat data {};
    if (::stat(QFile::encodeName(dataHome).constData(), &data) != 0)
        return failureFor(errno);
    if (device == data.st_dev) {
        *trash = QFile::encodeName(PlatformPaths::homeTrash());
        top->clear();
        return ensureTrashFolders(*trash, false);
    }
    *top = topDirectory(folderPath, device);
    return volumeTrash(*top, trash);
}

} // namespace

Trash::MoveResult Trash::moveFromFolder(const FolderHandle& folder, const ListedItem& listed, Batch& batch,
                                        const QDateTime& deletionDate)
{
    const std::shared_lock moving(recordsLock());
    const QByteArray& name = listed.name;
    const QByteArray& folderPath = listed.folder;
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
        return failed(Failure::Other, EINVAL);
    if (folder.identity() != listed.folderIdentity || folder.currentPath() != folderPath)
        return failed(Failure::FolderMoved);
    struct stat item {};
    const std::optional<FileIdentity> there = FileIdentity::read(folder.descriptor(), name.constData(), AT_SYMLINK_NOFOLLOW, &item);
    if (!there)
        return failed(failureFor(errno), errno);
    if (*there != listed.identity)
        return failed(Failure::Changed);
    // A mount moves along with the folder that holds it, and emptying the
    // Trash would then reach into it: an item with a file system (or a bind
    // mount) mounted on it or anywhere inside it stays where it is.
    if (const QList<QByteArray> mounts = MountTable::mountPointsWithin(joined(folderPath, name), batch.mountPoints());
        !mounts.isEmpty()) {
        MoveResult r = failed(Failure::HoldsMount);
        r.mountPoint = mounts.first();
        r.mountedOnItem = r.mountPoint == joined(folderPath, name);
        return r;
    }
    if (folder.identity().device != uint64_t(item.st_dev))
        return failed(Failure::NoTrashHere); // the top of a file system cannot move into a Trash

    // The Trash of the item's file system, found and made once per run (and
    // again once a mount changed), but opened by its path for every item.
    const QString dataHome = PlatformPaths::dataHome();
    if (batch.m_dataHome != dataHome || batch.m_targetsRead != batch.mountTableReads()) {
        batch.m_targets.clear();
        batch.m_dataHome = dataHome;
        batch.m_targetsRead = batch.mountTableReads();
    }
    UniqueFd infoFd;
    UniqueFd filesFd;
    Batch::Target target;
    for (int attempt = 0;; ++attempt) {
        const auto known = batch.m_targets.constFind(item.st_dev);
        if (known != batch.m_targets.constEnd()) {
            target = *known;
        } else {
            ++batch.m_made;
            const Failure f = findTarget(folderPath, item.st_dev, &target.trash, &target.top);
            if (f != Failure::None)
                return failed(f, errno);
            batch.m_targets.insert(item.st_dev, target);
        }
        UniqueFd trashFd = openFolderNoLink(AT_FDCWD, target.trash.constData());
        if (trashFd) {
            infoFd = openTrashFolder(trashFd.get(), "info");
            if (infoFd)
                filesFd = openTrashFolder(trashFd.get(), "files");
        }
        if (infoFd && filesFd)
            break;
        const int error = errno;
        // Moved or removed since it was made: made again, once.
        batch.m_targets.remove(item.st_dev);
        if (error != ENOENT || attempt > 0)
            return failed(error == ELOOP ? Failure::TrashIsLink : failureFor(error), error);
        infoFd.reset();
        filesFd.reset();
    }
    const QByteArray& trash = target.trash;
    QByteArray recordedPath = joined(folderPath, name);
    if (!target.top.isEmpty() && target.top != "/")
        recordedPath = recordedPath.mid(target.top.size() + 1);

    const QByteArray contents = infoContents(recordedPath, deletionDate);
    // The record is written whole under a name of Sprylo's own that no
    // Trash reader lists, and only then linked in under its real name: an
    // info file is never seen half written, whenever the process stops.
    QByteArray staged;
    UniqueFd stagedFd = createStaged(infoFd.get(), &staged);
    if (!stagedFd) {
        const int error = errno;
        return failed(failureFor(error), error);
    }
    const auto unstage = [&infoFd, &staged] { ::unlinkat(infoFd.get(), staged.constData(), 0); };
    const bool written = writeAll(stagedFd.get(), contents);
    const int writeError = errno;
    if (!stagedFd.close() || !written) {
        const int error = written ? errno : writeError;
        unstage();
        return failed(failureFor(error), error);
    }
    MoveResult result = failed(Failure::Other, EEXIST);
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const QByteArray trashedName = candidateName(name, attempt);
        const QByteArray info = trashedName + ".trashinfo";
        bool renamed = false;
        if (const int error = placeRecord(infoFd.get(), staged, info, &renamed)) {
            if (error == EEXIST)
                continue;
            result = failed(failureFor(error), error);
            break;
        }
        // The info file names the folder as it lay; if it moved since, the
        // record would be false: nothing moves. Nor does anything but the
        // item listed, and an item gone meanwhile is said to be gone.
        const bool stillThere = folder.currentPath() == folderPath;
        if (!stillThere || !listed.isIn(folder)) {
            withdrawRecord(infoFd.get(), staged, info, renamed);
            const bool gone = stillThere && !FileIdentity::read(folder.descriptor(), name.constData(), AT_SYMLINK_NOFOLLOW)
                && (errno == ENOENT || errno == ENOTDIR);
            result = gone ? failed(Failure::Vanished, ENOENT) : failed(stillThere ? Failure::Changed : Failure::FolderMoved);
            break;
        }
        const int error = renameNoReplace(folder.descriptor(), name, filesFd.get(), trashedName);
        if (error == 0) {
            // What arrived must be the item listed, from the folder still
            // where the record says: an item swapped in, or a folder moved,
            // in the moment between the checks and the rename goes back.
            const bool same = FileIdentity::ofEntry(filesFd.get(), trashedName) == listed.identity;
            const bool inPlace = folder.currentPath() == folderPath;
            if (!same || !inPlace) {
                result = failed(inPlace ? Failure::Changed : Failure::FolderMoved);
                if (renameNoReplace(filesFd.get(), trashedName, folder.descriptor(), name) == 0) {
                    withdrawRecord(infoFd.get(), staged, info, renamed);
                } else {
                    // Its record stays, so it can be put back from the Trash.
                    result.leftInTrash = true;
                    result.trashDir = trash;
                    result.trashedName = trashedName;
                }
                break;
            }
            result = MoveResult {};
            result.trashDir = trash;
            result.trashedName = trashedName;
            break;
        }
        withdrawRecord(infoFd.get(), staged, info, renamed);
        if (error != EEXIST && error != ENOTEMPTY) {
            result = failed(failureFor(error), error);
            break;
        }
    }
    unstage();
    return result;
}

QString Trash::mountReason(const QByteArray& mountPoint, bool mountedOnItem)
{
    const QString where = FileNames::visible(PlatformPaths::abbreviatingHome(QFile::decodeName(mountPoint)));
    if (mountedOnItem)
        return QStringLiteral("another drive is mounted on it at %1; unmount it first").arg(where);
    return QStringLiteral("it has another drive mounted inside it at %1; unmount it first").arg(where);
}

QString Trash::message(const MoveResult& result)
{
    switch (result.failure) {
    case Failure::None: return {};
    case Failure::Vanished: return QStringLiteral("It’s no longer there.");
    case Failure::NoTrashHere: return QStringLiteral("Its drive has no Trash that Sprylo can use.");
    case Failure::TrashIsLink: return QStringLiteral("The Trash folder is a link to somewhere else, so Sprylo won’t use it.");
    case Failure::NoSpace: return QStringLiteral("Its drive is full, so the Trash can’t record it.");
    case Failure::ReadOnly: return QStringLiteral("Its drive is read-only, so nothing on it can be moved to the Trash.");
    case Failure::FolderMoved:
        if (result.leftInTrash)
            return QStringLiteral("The folder it’s in changed while Sprylo was moving it, and what moved couldn’t be put "
                                  "back: it’s in the Trash, where you can put it back.");
        return QStringLiteral("The folder it’s in changed after Sprylo listed it, so it was left where it is.");
    case Failure::Changed:
        if (result.leftInTrash)
            return QStringLiteral("It changed while Sprylo was moving it, and what moved couldn’t be put back: it’s in "
                                  "the Trash, where you can put it back.");
        return QStringLiteral("It changed after Sprylo listed it, so it was left where it is.");
    case Failure::NotPermitted: return QStringLiteral("Sprylo isn’t allowed to move it.");
    case Failure::HoldsMount: {
        const QString reason = mountReason(result.mountPoint, result.mountedOnItem);
        return reason.left(1).toUpper() + reason.mid(1) + QLatin1Char('.');
    }
    case Failure::Other: break;
    }
    return QStringLiteral("It couldn’t be moved to the Trash (%1).").arg(QString::fromLocal8Bit(std::strerror(result.error)));
}

namespace {

// Hands each entry's name of an open folder to `each` as it is read ("."
// and ".." left out): a Trash of many items is never listed whole first.
template <typename Each> void eachEntryOf(int folderFd, const Each& each)
{
    // Close-on-exec from the start: a child started on another thread
    // meanwhile must not inherit it.
    UniqueFd listFd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    DIR* dir = listFd ? ::fdopendir(listFd.get()) : nullptr;
    if (dir == nullptr)
        return;
    listFd.release(); // the stream owns it now
    // A duplicate shares its folder's place in the listing: start at the
    // top, whatever listed the folder before.
    ::rewinddir(dir);
    while (dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            each(const_cast<const char*>(d->d_name));
    }
    ::closedir(dir);
}

QList<QByteArray> entriesOf(int folderFd)
{
    QList<QByteArray> names;
    eachEntryOf(folderFd, [&names](const char* name) { names.append(QByteArray(name)); });
    return names;
}

} // namespace

namespace {

// A real folder (never a link) owned by this user.
bool isOwnFolder(const QByteArray& path, struct stat* st)
{
    return ::lstat(path.constData(), st) == 0 && S_ISDIR(st->st_mode) && st->st_uid == ::getuid();
}

// The original name of a Trash item, as its record gives it (the last name
// of its Path), or its name in files/ when the record says nothing.
QString recordedName(int infoFd, const QByteArray& itemName)
{
    QByteArray text;
    if (const UniqueFd fd(::openat(infoFd, (itemName + ".trashinfo").constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)); fd) {
        char buffer[8192];
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0)
            text = QByteArray(buffer, n);
    }
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("Path=")) {
            const QByteArray path = QByteArray::fromPercentEncoding(line.mid(5));
            const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
            if (!name.isEmpty())
                return QFile::decodeName(name);
        }
    }
    return QFile::decodeName(itemName);
}

// The top folders of the mounted file systems other than the one of the
// home Trash, each once; none when the table cannot be read.
std::optional<QList<QByteArray>> otherTops(const QString& mountInfo)
{
    const std::optional<QList<QByteArray>> mountPoints = MountTable::mountPoints(mountInfo);
    if (!mountPoints)
        return std::nullopt;
    struct stat home {};
    const bool knowsHome = ::stat(QFile::encodeName(PlatformPaths::dataHome()).constData(), &home) == 0;
    QList<QByteArray> tops;
    for (const QByteArray& top : *mountPoints) {
        struct stat st {};
        if (::stat(top.constData(), &st) != 0 || (knowsHome && st.st_dev == home.st_dev) || tops.contains(top))
            continue;
        tops << top;
    }
    return tops;
}

// The administrator's shared Trash of a file system: sticky, not a link,
// one folder per user.
bool isSharedTrash(const QByteArray& shared)
{
    struct stat st {};
    return ::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

} // namespace

QStringList Trash::otherTrashes(const QString& mountInfo)
{
    QStringList trashes;
    const std::optional<QList<QByteArray>> tops = otherTops(mountInfo);
    if (!tops)
        return trashes;
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    QSet<FileIdentity> seen;
    const auto add = [&](const QByteArray& trash) {
        const std::optional<FileIdentity> identity = FileIdentity::read(AT_FDCWD, trash.constData(), AT_SYMLINK_NOFOLLOW);
        if (!identity || seen.contains(*identity))
            return;
        seen.insert(*identity);
        trashes << QFile::decodeName(trash);
    };
    for (const QByteArray& top : *tops) {
        if (const QByteArray shared = joined(top, ".Trash"); isSharedTrash(shared)) {
            const QByteArray mine = shared + '/' + uid;
            struct stat mineSt {};
            if (isOwnFolder(mine, &mineSt))
                add(mine);
        }
        const QByteArray own = joined(top, ".Trash-" + uid);
        struct stat ownSt {};
        if (isOwnFolder(own, &ownSt))
            add(own);
    }
    return trashes;
}

QList<Trash::Place> Trash::otherTrashPlaces(const QString& mountInfo)
{
    QList<Place> places;
    const std::optional<QList<QByteArray>> tops = otherTops(mountInfo);
    if (!tops)
        return places;
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    for (const QByteArray& top : *tops) {
        // A top this user may not write in can hold no .Trash-$uid of
        // theirs until an administrator makes one, and only the
        // administrator's shared .Trash takes a folder of theirs.
        if (::access(top.constData(), W_OK | X_OK) == 0)
            places << Place {top, ".Trash-" + uid};
        if (const QByteArray shared = joined(top, ".Trash"); isSharedTrash(shared))
            places << Place {shared, uid};
    }
    return places;
}

namespace {

// Clears what stopped moves of Sprylo's left in the Trash whose info/ and
// files/ are open at `infoFd` and `filesFd`, as clearStoppedMoves() says.
int clearStoppedMovesIn(int infoFd, int filesFd)
{
    int removed = 0;
    const std::unique_lock clearing(recordsLock());
    const QList<QByteArray> names = entriesOf(infoFd);
    for (const QByteArray& staged : names) {
        // ".sprylo-<machine>_<boot>_<namespace>_<pid>_<start>_<random>.writing"
        if (!isStagedName(staged))
            continue;
        const QByteArray inner = staged.mid(qstrlen(stagedPrefix), staged.size() - qstrlen(stagedPrefix) - qstrlen(stagedSuffix));
        const qsizetype cut = inner.lastIndexOf('_');
        struct stat stagedStat {};
        if (cut <= 0 || !ownerIsGone(inner.left(cut))
            || ::fstatat(infoFd, staged.constData(), &stagedStat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(stagedStat.st_mode))
            continue;
        // The record is the staged file linked in under its own name:
        // the very file, so nothing another program wrote is taken for it.
        for (const QByteArray& name : names) {
            if (!name.endsWith(".trashinfo") || name.size() <= 10)
                continue;
            struct stat record {};
            if (::fstatat(infoFd, name.constData(), &record, AT_SYMLINK_NOFOLLOW) != 0 || record.st_dev != stagedStat.st_dev
                || record.st_ino != stagedStat.st_ino)
                continue;
            struct stat item {};
            const QByteArray itemName = name.left(name.size() - 10);
            if (::fstatat(filesFd, itemName.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
                && ::unlinkat(infoFd, name.constData(), 0) == 0)
                ++removed;
        }
        if (::unlinkat(infoFd, staged.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}

// The identity of an open folder; none when there is none.
std::optional<FileIdentity> identityOf(const UniqueFd& fd)
{
    if (!fd)
        return std::nullopt;
    return FileIdentity::ofDescriptor(fd.get());
}

// What removing a record frees: its allocated size, unless another link keeps it.
uint64_t recordBytes(int infoFd, const QByteArray& name)
{
    struct stat st {};
    if (::fstatat(infoFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_nlink > 1)
        return 0;
    return uint64_t(st.st_blocks) * 512;
}

} // namespace

namespace {

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM;
}

// Whether this user may add and remove entries in an open folder.
int changeableError(int folderFd)
{
    return ::faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool isRecordName(const QByteArray& name)
{
    return name.endsWith(".trashinfo") && name.size() > 10;
}

} // namespace

bool Trash::emptyTrashFolder(const Seen& seen, Leftovers& left, const QSet<FileIdentity>& followed)
{
    const QByteArray trash = QFile::encodeName(seen.path);
    UniqueFd trashFd = openFolderNoLink(AT_FDCWD, trash.constData());
    if (!trashFd) {
        const int error = errno;
        if (error == ENOENT) {
            left.missing = true;
            return true; // no Trash: nothing to empty
        }
        left.trashIsLink = error == ELOOP;
        left.notPermitted = isPermissionError(error) ? error : 0;
        left.error = left.trashIsLink ? message(failed(Failure::TrashIsLink)) : QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    UniqueFd infoFd = openTrashFolder(trashFd.get(), "info");
    const int infoError = infoFd ? 0 : errno;
    UniqueFd filesFd = openTrashFolder(trashFd.get(), "files");
    const int filesError = filesFd ? 0 : errno;
    if (infoError == ELOOP || filesError == ELOOP) {
        left.trashIsLink = true;
        left.error = message(failed(Failure::TrashIsLink));
        return false;
    }
    // A files/ or info/ this user may not open (one a file manager run as
    // root made) is the Trash still there, refusing: that is said as it is.
    if (isPermissionError(filesError) || isPermissionError(infoError)) {
        left.notPermitted = isPermissionError(filesError) ? filesError : infoError;
        left.error = QString::fromLocal8Bit(std::strerror(left.notPermitted));
        return false;
    }
    const Identity now {identityOf(trashFd), identityOf(filesFd), identityOf(infoFd)};
    // A Trash that was not there when it was read holds only what came since.
    if (seen.identity && !seen.identity->trash) {
        left.arrivedAfter = filesFd ? int(entriesOf(filesFd.get()).size()) : 0;
        return true;
    }
    // What the user agreed to empty is the Trash as it was seen. Another
    // folder in its place (the Trash moved away and another made there, by
    // another program or by hand) holds what the user never saw: nothing of
    // it goes. Everything below works in the folders checked here.
    if (seen.identity && !(now == *seen.identity)) {
        if (filesFd && !entriesOf(filesFd.get()).isEmpty()) {
            left.replaced = true;
            left.error = QStringLiteral("the folder there is not the Trash that was measured");
            return false;
        }
        left.missing = true; // an empty one in its place: what was seen is not here, and nothing else is
        return true;
    }
    trashFd.reset();
    if (!filesFd)
        return true; // no files/: nothing to empty
    // Nothing goes from a Trash whose folders this user may not change:
    // emptying part of it would take items from records that stay, or
    // records from items that stay.
    if (!seen.entries.isEmpty()) {
        int refused = changeableError(filesFd.get());
        if (refused == 0 && infoFd)
            refused = changeableError(infoFd.get());
        if (refused != 0) {
            left.notPermitted = isPermissionError(refused) ? refused : 0;
            left.error = QString::fromLocal8Bit(std::strerror(refused));
            return false;
        }
    }
    // What Sprylo's own stopped moves left goes first, so it is not taken
    // for another program's move under way below.
    if (infoFd)
        clearStoppedMovesIn(infoFd.get(), filesFd.get());
    int firstError = 0;
    const auto note = [&firstError](int e) {
        if (firstError == 0)
            firstError = e;
    };
    QSet<QByteArray> stayed; // seen, as they were, and could not be removed
    // Each item first, its record only once the item is gone, so what could
    // not be removed can still be put back. Items are removed by descriptor,
    // however deep they go. An entry is removed only while it is the one
    // seen, with the record it had then (or still none): one put back and
    // another put in its place under its name, or one whose record changed
    // meanwhile, is not what the user was shown.
    for (const Entry& entry : seen.entries) {
        const QByteArray name = seen.entries.name(entry).toByteArray();
        const std::optional<FileIdentity> item = FileIdentity::read(filesFd.get(), name.constData(), AT_SYMLINK_NOFOLLOW);
        if (!item) {
            if (errno != ENOENT)
                note(errno);
            continue; // gone since (put back, or emptied by another program)
        }
        if (*item != entry.item)
            continue;
        const QByteArray infoName = name + ".trashinfo";
        const std::optional<FileIdentity> record = infoFd
            ? FileIdentity::read(infoFd.get(), infoName.constData(), AT_SYMLINK_NOFOLLOW)
            : std::nullopt;
        if (record != entry.record)
            continue;
        QByteArray mountedAt;
        bool removedAny = false;
        uint64_t freed = 0;
        const int e = FolderHandle::removeTreeAt(filesFd.get(), name, &mountedAt, &removedAny, &freed);
        left.freedBytes += freed;
        if (e != 0) {
            note(e);
            ++left.itemsLeft;
            stayed.insert(name);
            const QString shown = infoFd ? recordedName(infoFd.get(), name) : QFile::decodeName(name);
            if (!mountedAt.isEmpty()) {
                if (left.mounted.mountPoint.isEmpty())
                    left.mounted = MountLeft {shown, trash + "/files/" + mountedAt, mountedAt == name, removedAny};
            } else if (left.stayed.name.isEmpty()) {
                left.stayed = ItemLeft {shown, e, removedAny};
            }
            if (followed.contains(entry.item))
                left.followedFreed.insert(entry.item, Leftovers::Freed {freed, false});
            continue;
        }
        ++left.removedItems;
        if (record) {
            const uint64_t bytes = recordBytes(infoFd.get(), infoName);
            if (::unlinkat(infoFd.get(), infoName.constData(), 0) == 0) {
                freed += bytes;
                left.freedBytes += bytes;
            } else if (errno != ENOENT) {
                note(errno);
            }
        }
        if (followed.contains(entry.item))
            left.followedFreed.insert(entry.item, Leftovers::Freed {freed, true});
    }
    // What is there now, other than what was seen and could not be
    // removed, was not seen as it is: items put in the Trash since (one
    // under the name of one removed a moment ago too), and records of
    // moves under way.
    const QList<QByteArray> names = entriesOf(filesFd.get());
    for (const QByteArray& name : names) {
        if (!stayed.contains(name))
            ++left.arrivedAfter;
    }
    if (infoFd) {
        const QSet<QByteArray> items(names.cbegin(), names.cend());
        for (const QByteArray& infoName : entriesOf(infoFd.get())) {
            if (isRecordName(infoName) && !items.contains(infoName.left(infoName.size() - 10)))
                ++left.movesUnderWay;
        }
    }
    if (firstError != 0)
        left.error = QString::fromLocal8Bit(std::strerror(firstError));
    return firstError == 0;
}

QString Trash::removalReason(int error)
{
    switch (error) {
    case EPERM: return QStringLiteral("the system doesn’t allow deleting it (it may be marked immutable)");
    case EACCES: return QStringLiteral("Sprylo isn’t allowed to delete it");
    case EROFS: return QStringLiteral("its drive is read-only");
    case EBUSY: return QStringLiteral("it’s in use");
    default: break;
    }
    return QStringLiteral("it couldn’t be deleted (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
}

std::optional<Trash::Emptiable> Trash::emptiable(const QString& folder)
{
    UniqueFd trashFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!trashFd)
        return errno == ENOENT ? std::optional(Emptiable {}) : std::nullopt;
    const UniqueFd infoFd = openTrashFolder(trashFd.get(), "info");
    const int infoError = infoFd ? 0 : errno;
    const UniqueFd filesFd = openTrashFolder(trashFd.get(), "files");
    const int filesError = filesFd ? 0 : errno;
    // As emptying opens them: a folder that is missing holds nothing; one
    // that is a link, or cannot be opened for another reason than a
    // refusal, cannot be told.
    const auto told = [](int error) { return error == 0 || error == ENOENT || isPermissionError(error); };
    if (!told(infoError) || !told(filesError))
        return std::nullopt;
    Emptiable found;
    found.identity = Identity {identityOf(trashFd), identityOf(filesFd), identityOf(infoFd)};
    found.unreadable = isPermissionError(filesError) ? filesError : isPermissionError(infoError) ? infoError : 0;
    trashFd.reset();
    // Each entry is read as it is listed, its record's name made in one
    // buffer: what a Trash of many items costs is its entries, no more.
    QByteArray recordName;
    if (filesFd) {
        // Counted first, for a list of the right size: a list that grows as
        // it is filled may hold twice the room its entries need.
        qsizetype listed = 0;
        eachEntryOf(filesFd.get(), [&listed](const char*) { ++listed; });
        found.entries.reserve(listed);
        eachEntryOf(filesFd.get(), [&](const char* name) {
            ++found.items;
            const std::optional<FileIdentity> item = FileIdentity::read(filesFd.get(), name, AT_SYMLINK_NOFOLLOW);
            if (!item)
                return; // gone as it was read
            std::optional<FileIdentity> record;
            if (infoFd) {
                recordName.resize(0); // keeps its room
                recordName.append(name).append(".trashinfo");
                record = FileIdentity::read(infoFd.get(), recordName.constData(), AT_SYMLINK_NOFOLLOW);
            }
            found.entries.append(name, *item, record);
        });
        found.entries.squeeze();
    }
    if (infoFd) {
        // The items' names in order, to find a record's item by.
        std::vector<QByteArrayView> items;
        items.reserve(std::size_t(found.entries.size()));
        for (const Entry& entry : found.entries)
            items.push_back(found.entries.name(entry));
        std::sort(items.begin(), items.end());
        const auto isItem = [&items](QByteArrayView name) { return std::binary_search(items.cbegin(), items.cend(), name); };
        QSet<FileIdentity> counted;
        eachEntryOf(infoFd.get(), [&](const char* entryName) {
            const QByteArrayView name(entryName);
            if (name.size() > 10 && name.endsWith(".trashinfo") && isItem(name.first(name.size() - 10)))
                return; // goes with its item
            struct stat kept {};
            const std::optional<FileIdentity> keptIdentity = FileIdentity::read(infoFd.get(), entryName, AT_SYMLINK_NOFOLLOW,
                                                                                &kept);
            if (!keptIdentity || S_ISDIR(kept.st_mode) || counted.contains(*keptIdentity))
                return;
            counted.insert(*keptIdentity);
            found.keptBytes += uint64_t(kept.st_blocks) * 512;
        });
    }
    return found;
}

void Trash::Entries::append(QByteArrayView name, const FileIdentity& item, const std::optional<FileIdentity>& record)
{
    const qint64 at = m_names.size();
    m_names.append(name).append('\0');
    m_list.append(Entry {at, quint32(name.size()), item, record});
}

Trash::Seen Trash::seen(const QString& trash, const std::optional<Emptiable>& reading)
{
    if (!reading)
        return Seen {trash, std::nullopt, {}, false};
    // A files/ or info/ that could not be read gives no entries to hold to.
    if (reading->unreadable != 0)
        return Seen {trash, reading->identity, {}, false};
    return Seen {trash, reading->identity, reading->entries, true};
}

int Trash::clearStoppedMoves(const QString& folder)
{
    const QByteArray trash = QFile::encodeName(folder);
    UniqueFd trashFd(::open(trash.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!trashFd)
        return 0;
    const UniqueFd infoFd = openTrashFolder(trashFd.get(), "info");
    const UniqueFd filesFd = openTrashFolder(trashFd.get(), "files");
    trashFd.reset();
    return infoFd && filesFd ? clearStoppedMovesIn(infoFd.get(), filesFd.get()) : 0;
}

} // namespace sprylo
