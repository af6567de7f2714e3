#include "Platform/FolderHandle.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace sprylo {

FolderHandle::FolderHandle(int fd, dev_t device, ino_t inode)
    : m_fd(fd)
    , m_device(device)
    , m_inode(inode)
{
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::shared_ptr<const FolderHandle> FolderHandle::open(const QByteArray& path, FinalLink finalLink)
{
    int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (finalLink == FinalLink::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.constData(), flags);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    return std::shared_ptr<const FolderHandle>(new FolderHandle(fd, st.st_dev, st.st_ino));
}

QByteArray FolderHandle::currentPath() const
{
    const std::string link = "/proc/self/fd/" + std::to_string(m_fd);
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
            struct stat st {};
            if (::stat(path.constData(), &st) != 0)
                return errno == ENAMETOOLONG && !path.endsWith(" (deleted)") ? path : QByteArray();
            if (st.st_dev != m_device || st.st_ino != m_inode)
                return {};
            return path;
        }
        buffer.resize(buffer.size() * 2); // deeper than PATH_MAX: the kernel still names it
    }
}

int openDeep(const QByteArray& path, int flags)
{
    if (path.size() < PATH_MAX)
        return ::open(path.constData(), flags);
    const qsizetype cut = path.lastIndexOf('/', PATH_MAX - 1);
    if (cut < 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = ::open(cut == 0 ? "/" : path.left(cut).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QList<QByteArray> names = path.mid(cut + 1).split('/');
    names.removeAll(QByteArray());
    if (names.isEmpty())
        names.append(".");
    for (qsizetype i = 0; i < names.size() && fd >= 0; ++i) {
        const bool last = i == names.size() - 1;
        const int next = ::openat(fd, names[i].constData(), last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
    }
    return fd;
}

namespace {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// Opens a folder inside `folderFd` for listing and removing, giving its
// owner the rights to do so where they are missing.
int openForRemoval(int folderFd, const char* name, Identity* identity)
{
    int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        ::fchmodat(folderFd, name, S_IRWXU, 0);
        fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    *identity = {st.st_dev, st.st_ino};
    return fd;
}

// One folder on the way down: who it is, its name in its parent, and the
// folders in it still to empty.
struct Level {
    Identity identity;
    std::string name;
    std::vector<std::string> folders;
};

// Removes the files of the folder at `fd` and lists its subfolders.
std::vector<std::string> clearFiles(int fd, int& firstError)
{
    std::vector<std::string> folders;
    const int listFd = ::dup(fd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        if (firstError == 0)
            firstError = errno;
        return folders;
    }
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
        if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT && firstError == 0)
            firstError = errno;
    }
    return folders;
}

} // namespace

int removeTreeAt(int folderFd, const QByteArray& name)
{
    struct stat st {};
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(folderFd, name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;

    int firstError = 0;
    const auto note = [&firstError](int e) {
        if (firstError == 0)
            firstError = e;
    };
    Identity top;
    int fd = openForRemoval(folderFd, name.constData(), &top);
    if (fd < 0)
        return errno;
    // Only the current folder is held open; the way back up is "..", checked
    // against the folder that was left, so a tree moved meanwhile is not followed.
    std::vector<Level> levels;
    levels.push_back({top, name.toStdString(), clearFiles(fd, firstError)});
    while (true) {
        Level& level = levels.back();
        if (!level.folders.empty()) {
            const std::string child = std::move(level.folders.back());
            level.folders.pop_back();
            Identity identity;
            const int childFd = openForRemoval(fd, child.c_str(), &identity);
            if (childFd < 0) {
                note(errno);
                continue;
            }
            ::close(fd);
            fd = childFd;
            levels.push_back({identity, child, clearFiles(fd, firstError)});
            continue;
        }
        const std::string done = level.name;
        levels.pop_back();
        if (levels.empty())
            break;
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat upStat {};
        if (up < 0 || ::fstat(up, &upStat) != 0 || Identity {upStat.st_dev, upStat.st_ino} != levels.back().identity) {
            note(up < 0 ? errno : ESTALE);
            if (up >= 0)
                ::close(up);
            ::close(fd);
            return firstError;
        }
        ::close(fd);
        fd = up;
        if (::unlinkat(fd, done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            note(errno);
    }
    ::close(fd);
    if (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        note(errno);
    return firstError;
}

int removeTree(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : path.left(slash);
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = removeTreeAt(fd, path.mid(slash + 1));
    ::close(fd);
    return result;
}

} // namespace sprylo
