#include "Platform/Trash.h"

#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fts.h>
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
    case ENOTDIR:
        return Failure::Vanished;
    case ENOSPC:
    case EDQUOT:
        return Failure::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return Failure::NotPermitted;
    case EXDEV:
        return Failure::NoTrashHere;
    default:
        return Failure::Other;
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

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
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
    return "[Trash Info]\nPath=" + Trash::encodedPath(recordedPath) + "\nDeletionDate="
        + date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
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
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: check, then rename.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// The name for the n-th attempt: the item's own name, then "name.2",
// "name.3", …, shortened so that "name.trashinfo" fits in a file name.
QByteArray candidateName(const QByteArray& name, int attempt)
{
    const QByteArray suffix = attempt == 1 ? QByteArray() : '.' + QByteArray::number(attempt);
    const int room = NAME_MAX - int(qstrlen(".trashinfo")) - int(suffix.size());
    return (name.size() > room ? name.left(room) : name) + suffix;
}

constexpr int maxNameAttempts = 1000;

} // namespace

QByteArray Trash::encodedPath(const QByteArray& path)
{
    return path.toPercentEncoding("/");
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

Trash::MoveResult Trash::moveToTrash(const QString& path, const QDateTime& deletionDate)
{
    return moveToTrash(QFile::encodeName(path), deletionDate);
}

Trash::MoveResult Trash::moveToTrash(const QByteArray& givenPath, const QDateTime& deletionDate)
{
    QByteArray path = givenPath;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const QByteArray name = nameOf(path);
    if (!path.startsWith('/') || name.isEmpty() || name == "." || name == "..")
        return failed(Failure::Other, EINVAL);
    struct stat item {};
    if (::lstat(path.constData(), &item) != 0)
        return failed(failureFor(errno), errno);

    // The folder that holds the item, with its links resolved.
    char resolved[PATH_MAX];
    if (::realpath(parentOf(path).constData(), resolved) == nullptr)
        return failed(failureFor(errno), errno);
    const QByteArray parent(resolved);
    struct stat parentStat {};
    if (::stat(resolved, &parentStat) != 0)
        return failed(failureFor(errno), errno);
    if (parentStat.st_dev != item.st_dev)
        return failed(Failure::NoTrashHere); // the top of a file system cannot move into a Trash

    // The home Trash serves the file system of the data folder; other file
    // systems use their own Trash, recording the path relative to their top.
    QDir().mkpath(PlatformPaths::dataHome());
    const QByteArray homeTrashPath = QFile::encodeName(homeTrash());
    struct stat dataHome {};
    if (::stat(QFile::encodeName(PlatformPaths::dataHome()).constData(), &dataHome) != 0)
        return failed(failureFor(errno), errno);

    QByteArray trash;
    QByteArray recordedPath;
    if (item.st_dev == dataHome.st_dev) {
        const Failure f = ensureTrashFolders(homeTrashPath, false);
        if (f != Failure::None)
            return failed(f, errno);
        trash = homeTrashPath;
        recordedPath = joined(parent, name);
    } else {
        const QByteArray top = topDirectory(parent, item.st_dev);
        const Failure f = volumeTrash(top, &trash);
        if (f != Failure::None)
            return failed(f, errno);
        recordedPath = joined(parent, name);
        if (top != "/")
            recordedPath = recordedPath.mid(top.size() + 1);
    }

    const QByteArray contents = infoContents(recordedPath, deletionDate);
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const QByteArray trashedName = candidateName(name, attempt);
        const QByteArray info = trash + "/info/" + trashedName + ".trashinfo";
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return failed(failureFor(errno), errno);
        }
        const bool written = writeAll(fd, contents);
        const int writeError = errno;
        if (::close(fd) != 0 || !written) {
            const int error = written ? errno : writeError;
            ::unlink(info.constData());
            return failed(failureFor(error), error);
        }
        const int error = renameNoReplace(path, trash + "/files/" + trashedName);
        if (error == 0) {
            MoveResult r;
            r.trashDir = trash;
            r.trashedName = trashedName;
            return r;
        }
        ::unlink(info.constData());
        if (error != EEXIST && error != ENOTEMPTY)
            return failed(failureFor(error), error);
    }
    return failed(Failure::Other, EEXIST);
}

QString Trash::message(const MoveResult& result)
{
    switch (result.failure) {
    case Failure::None:
        return {};
    case Failure::Vanished:
        return QStringLiteral("It’s no longer there.");
    case Failure::NoTrashHere:
        return QStringLiteral("Its drive has no Trash that Sprylo can use.");
    case Failure::TrashIsLink:
        return QStringLiteral("The Trash folder is a link to somewhere else, so Sprylo won’t use it.");
    case Failure::NoSpace:
        return QStringLiteral("Its drive is full, so the Trash can’t record it.");
    case Failure::NotPermitted:
        return QStringLiteral("Sprylo isn’t allowed to move it.");
    case Failure::Other:
        break;
    }
    return QStringLiteral("It couldn’t be moved to the Trash (%1).").arg(QString::fromLocal8Bit(std::strerror(result.error)));
}

namespace {

// Removes a file, a link or a whole folder without following links,
// making folders writable where needed. Returns 0 or the first errno.
int removeTree(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 ? 0 : errno;
    char* roots[] = {const_cast<char*>(path.constData()), nullptr};
    FTS* fts = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (fts == nullptr)
        return errno;
    int firstError = 0;
    while (FTSENT* e = ::fts_read(fts)) {
        int rc = 0;
        switch (e->fts_info) {
        case FTS_D:
            if ((e->fts_statp->st_mode & S_IRWXU) != S_IRWXU)
                ::chmod(e->fts_accpath, (e->fts_statp->st_mode & 07777) | S_IRWXU);
            continue;
        case FTS_DNR:
            ::chmod(e->fts_accpath, S_IRWXU);
            rc = ::rmdir(e->fts_accpath);
            break;
        case FTS_DP:
            rc = ::rmdir(e->fts_accpath);
            break;
        case FTS_DC:
            continue;
        default:
            rc = ::unlink(e->fts_accpath);
            break;
        }
        if (rc != 0 && errno != ENOENT && firstError == 0)
            firstError = errno;
    }
    ::fts_close(fts);
    return firstError;
}

QList<QByteArray> entriesOf(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr)
        return names;
    while (dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names.append(QByteArray(d->d_name));
    }
    ::closedir(dir);
    return names;
}

} // namespace

bool Trash::emptyHomeTrash(QString* error)
{
    const QByteArray trash = QFile::encodeName(homeTrash());
    struct stat st {};
    if (::lstat(trash.constData(), &st) != 0)
        return errno == ENOENT; // no Trash yet: nothing to empty
    for (const char* sub : {"", "/files", "/info"}) {
        if (::lstat((trash + sub).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (error)
                *error = message(failed(Failure::TrashIsLink));
            return false;
        }
    }
    int firstError = 0;
    const auto note = [&firstError](int e) {
        if (firstError == 0)
            firstError = e;
    };
    // Each item first, its info file only once the item is gone, so what
    // could not be removed can still be put back.
    for (const QByteArray& infoName : entriesOf(trash + "/info")) {
        const QByteArray info = trash + "/info/" + infoName;
        if (infoName.endsWith(".trashinfo")) {
            const int e = removeTree(trash + "/files/" + infoName.left(infoName.size() - 10));
            if (e != 0) {
                note(e);
                continue;
            }
        }
        if (::unlink(info.constData()) != 0 && errno != ENOENT)
            note(errno);
    }
    for (const QByteArray& name : entriesOf(trash + "/files")) {
        if (const int e = removeTree(trash + "/files/" + name))
            note(e);
    }
    if (firstError != 0 && error)
        *error = QString::fromLocal8Bit(std::strerror(firstError));
    return firstError == 0;
}

} // namespace sprylo
