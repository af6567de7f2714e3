#include "Platform/FolderHandle.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace sprylo {

FolderHandle::FolderHandle(UniqueFd fd, FileIdentity identity)
    : m_fd(std::move(fd))
    , m_identity(identity)
{
}

std::shared_ptr<const FolderHandle> FolderHandle::open(const QByteArray& path, FinalLink finalLink)
{
    int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (finalLink == FinalLink::refuse)
        flags |= O_NOFOLLOW;
    UniqueFd fd(openDeep(path, flags));
    if (!fd)
        return nullptr;
    const std::optional<FileIdentity> identity = FileIdentity::ofDescriptor(fd.get());
    if (!identity)
        return nullptr;
    return std::shared_ptr<const FolderHandle>(new FolderHandle(std::move(fd), *identity));
}

std::shared_ptr<const FolderHandle> FolderHandle::openBelow(const FolderHandle& parent, const QByteArray& relative)
{
    UniqueFd fd;
    for (const QByteArray& name : relative.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            errno = EINVAL;
            return nullptr;
        }
        UniqueFd next(
            ::openat(fd ? fd.get() : parent.descriptor(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return nullptr;
        fd = std::move(next);
    }
    if (!fd) {
        errno = EINVAL;
        return nullptr;
    }
    const std::optional<FileIdentity> identity = FileIdentity::ofDescriptor(fd.get());
    if (!identity)
        return nullptr;
    return std::shared_ptr<const FolderHandle>(new FolderHandle(std::move(fd), *identity));
}

QByteArray FolderHandle::currentPath() const
{
    const std::string link = "/proc/self/fd/" + std::to_string(m_fd.get());
    std::vector<char> buffer(4096);
    while (true) {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (size_t(n) < buffer.size()) {
            QByteArray path(buffer.data(), qsizetype(n));
            if (!path.startsWith('/'))
                return {};
            // The kernel marks a removed folder by adding " (deleted)" to its
            // last name, and a live folder may be named so too: only the
            // folder at the path being this very one tells them apart.
            // A path too long to look up falls back on the mark.
            const std::optional<FileIdentity> there = FileIdentity::read(AT_FDCWD, path.constData(), 0);
            if (!there)
                return errno == ENAMETOOLONG && !path.endsWith(" (deleted)") ? path : QByteArray();
            if (*there != m_identity)
                return {};
            return path;
        }
        buffer.resize(buffer.size() * 2); // deeper than PATH_MAX: the kernel still names it
    }
}

int FolderHandle::openDeep(const QByteArray& path, int flags)
{
    if (path.size() < PATH_MAX)
        return ::open(path.constData(), flags);
    const qsizetype cut = path.lastIndexOf('/', PATH_MAX - 1);
    if (cut < 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    UniqueFd fd(::open(cut == 0 ? "/" : path.left(cut).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    QList<QByteArray> names = path.mid(cut + 1).split('/');
    names.removeAll(QByteArray());
    if (names.isEmpty())
        names.append(".");
    for (qsizetype i = 0; i < names.size() && fd; ++i) {
        const bool last = i == names.size() - 1;
        fd = UniqueFd(::openat(fd.get(), names[i].constData(), last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return fd.release();
}

namespace {

// Who a folder or file is: its file system, its number there, and the mount
// it is reached through (0 where the kernel cannot tell), so that a bind
// mount of a folder of the same file system counts as another place too.
struct Identity {
    FileIdentity file;
    uint64_t mount = 0;
    bool operator==(const Identity&) const = default;
};

// The identity of `name` in `folderFd` (or of `folderFd` itself, with an
// empty name), not following a final link; `mountRoot` tells whether a
// mount begins there.
bool identify(int folderFd, const char* name, Identity* identity, bool* mountRoot = nullptr)
{
    struct statx sx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == 0 ? AT_EMPTY_PATH : 0);
    if (::statx(folderFd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID | STATX_BTIME, &sx) == 0) {
        *identity = {FileIdentity::fromStatx(sx, folderFd, name, flags),
                     (sx.stx_mask & STATX_MNT_ID) ? uint64_t(sx.stx_mnt_id) : 0};
        if (mountRoot)
            *mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
        return true;
    }
    if (errno != ENOSYS)
        return false;
    const std::optional<FileIdentity> file = FileIdentity::read(folderFd, name, flags);
    if (!file)
        return false;
    *identity = {*file, 0};
    if (mountRoot)
        *mountRoot = false;
    return true;
}

// Whether something reached as `it` lies on the mount of `top`: the same
// file system through the same mount, and no mount beginning there.
bool onMountOf(const Identity& top, const Identity& it, bool mountRoot)
{
    return !mountRoot && it.file.device == top.file.device && it.mount == top.mount;
}

// Opens a folder inside `folderFd` (known as `expected`) for listing and
// removing, giving its owner the rights to do so where they are missing.
UniqueFd openForRemoval(int folderFd, const char* name, const Identity& expected)
{
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd && errno == EACCES) {
        ::fchmodat(folderFd, name, S_IRWXU, 0);
        fd.reset(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd)
        return fd;
    // The folder opened must be the one judged: not replaced meanwhile by
    // another, or by a mount.
    Identity opened;
    if (!identify(fd.get(), "", &opened) || !(opened == expected)) {
        errno = ESTALE;
        return {};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return {};
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd.get(), (st.st_mode & 07777) | S_IRWXU);
    return fd;
}

// One folder on the way down: who it is, its name in its parent, and the
// folders in it still to empty.
struct Level {
    Identity identity;
    std::string name;
    std::vector<std::string> folders;
};

// What a removal keeps of its way: the first error met and the first mount
// it left alone, named from the folder the removal began in.
struct Removal {
    Identity top;
    int firstError = 0;
    QByteArray* mountedAt = nullptr;
    bool removedAny = false;
    uint64_t* freedBytes = nullptr; // counted only when asked for: a look at each entry before it goes

    void note(int e)
    {
        if (firstError == 0)
            firstError = e;
    }
    // Unlinks one entry of the folder at `fd` (flags as unlinkat's): 0 or
    // the errno. What it frees is its allocated size, and for a file only
    // once its last link goes: another link keeps its blocks in use.
    int unlink(int fd, const char* name, int flags)
    {
        uint64_t bytes = 0;
        if (freedBytes) {
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISDIR(st.st_mode) || st.st_nlink <= 1))
                bytes = uint64_t(st.st_blocks) * 512;
        }
        if (::unlinkat(fd, name, flags) != 0)
            return errno;
        removedAny = true;
        if (freedBytes)
            *freedBytes += bytes;
        return 0;
    }
    void leaveMount(const std::vector<Level>& levels, const std::string& name)
    {
        note(EBUSY);
        if (!mountedAt || !mountedAt->isEmpty())
            return;
        for (const Level& level : levels)
            *mountedAt += QByteArray::fromStdString(level.name) + '/';
        *mountedAt += QByteArray::fromStdString(name);
    }
};

// Removes the files of the folder at `fd` and lists its subfolders.
std::vector<std::string> clearFiles(int fd, const std::vector<Level>& levels, Removal& removal)
{
    std::vector<std::string> folders;
    // A copy made close-on-exec in one step: a child started on another
    // thread meanwhile must not inherit it.
    UniqueFd listFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    DIR* dir = listFd ? ::fdopendir(listFd.get()) : nullptr;
    if (!dir) {
        removal.note(errno);
        return folders;
    }
    listFd.release(); // the stream owns it now
    std::vector<std::string> files;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        (type == DT_DIR ? folders : files).emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : files) {
        const int error = removal.unlink(fd, name.c_str(), 0);
        if (error == 0 || error == ENOENT)
            continue;
        // A file something is mounted on (a bind mount of a file) stays.
        Identity it;
        bool mountRoot = false;
        if (error == EBUSY && identify(fd, name.c_str(), &it, &mountRoot) && !onMountOf(removal.top, it, mountRoot))
            removal.leaveMount(levels, name);
        else
            removal.note(error);
    }
    return folders;
}

// Removes `name` under `folderFd` as removeTreeAt() says, noting in `removal`.
int removeWithin(int folderFd, const QByteArray& name, Removal& removal)
{
    if (!identify(folderFd, "", &removal.top))
        return errno;
    struct stat st {};
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    std::vector<Level> levels;
    if (!S_ISDIR(st.st_mode)) {
        const int error = removal.unlink(folderFd, name.constData(), 0);
        if (error == 0 || error == ENOENT)
            return 0;
        Identity it;
        bool mountRoot = false;
        if (error == EBUSY && identify(folderFd, name.constData(), &it, &mountRoot) && !onMountOf(removal.top, it, mountRoot)) {
            removal.leaveMount(levels, name.toStdString());
            return removal.firstError;
        }
        return error;
    }

    // Nothing is removed on another mount: a folder where one begins (another
    // file system, or a bind mount of a folder from elsewhere) is never
    // entered, and stays, with the folders that hold it.
    Identity top;
    bool mountRoot = false;
    if (!identify(folderFd, name.constData(), &top, &mountRoot))
        return errno == ENOENT ? 0 : errno;
    if (!onMountOf(removal.top, top, mountRoot)) {
        removal.leaveMount(levels, name.toStdString());
        return removal.firstError;
    }
    UniqueFd fd = openForRemoval(folderFd, name.constData(), top);
    if (!fd)
        return errno;
    // Only the current folder is held open; the way back up is "..", checked
    // against the folder that was left, so a tree moved meanwhile is not followed.
    levels.push_back({top, name.toStdString(), {}});
    levels.back().folders = clearFiles(fd.get(), levels, removal);
    while (true) {
        Level& level = levels.back();
        if (!level.folders.empty()) {
            const std::string child = std::move(level.folders.back());
            level.folders.pop_back();
            Identity identity;
            bool childMountRoot = false;
            if (!identify(fd.get(), child.c_str(), &identity, &childMountRoot)) {
                if (errno != ENOENT)
                    removal.note(errno);
                continue;
            }
            if (!onMountOf(removal.top, identity, childMountRoot)) {
                removal.leaveMount(levels, child);
                continue;
            }
            UniqueFd childFd = openForRemoval(fd.get(), child.c_str(), identity);
            if (!childFd) {
                removal.note(errno);
                continue;
            }
            fd = std::move(childFd);
            levels.push_back({identity, child, {}});
            levels.back().folders = clearFiles(fd.get(), levels, removal);
            continue;
        }
        const std::string done = level.name;
        levels.pop_back();
        if (levels.empty())
            break;
        UniqueFd up(::openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Identity upIdentity;
        if (!up || !identify(up.get(), "", &upIdentity) || !(upIdentity == levels.back().identity)) {
            removal.note(!up ? errno : ESTALE);
            return removal.firstError;
        }
        fd = std::move(up);
        if (const int error = removal.unlink(fd.get(), done.c_str(), AT_REMOVEDIR); error != 0 && error != ENOENT)
            removal.note(error);
    }
    fd.reset();
    if (const int error = removal.unlink(folderFd, name.constData(), AT_REMOVEDIR); error != 0 && error != ENOENT)
        removal.note(error);
    return removal.firstError;
}

} // namespace

int FolderHandle::removeTreeAt(int folderFd, const QByteArray& name, QByteArray* mountedAt, bool* removedAny, uint64_t* freedBytes)
{
    Removal removal;
    removal.mountedAt = mountedAt;
    removal.freedBytes = freedBytes;
    if (mountedAt)
        mountedAt->clear();
    const int result = removeWithin(folderFd, name, removal);
    if (removedAny)
        *removedAny = removal.removedAny;
    return result;
}

} // namespace sprylo
