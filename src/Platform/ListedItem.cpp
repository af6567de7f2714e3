/*
 * Ties a file or folder to its own identity and that of its folder, and checks both again later.
 * The at() overloads split a path, open the folder and pass on to in(), which takes the folder's
 * path from the open handle instead of the caller's spelling. Afterwards openFolder() walks down
 * from "/" and compares the folder's identity, and standing() builds on it to compare the entry
 * with a recorded FileState. openFolder() tells its reason through errno, which must be read
 * before another call can change it.
 */
#include "Platform/ListedItem.h"

#include "Platform/FolderHandle.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo {

QByteArray ListedItem::path() const
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool ListedItem::isAt(const QByteArray& path) const
{
    // The index where the separator must stand. Folder "/data" with name "a" gives 5, so the path
    // must have 7 bytes; folder "/" gives 0, so "/a" fits with 2.
    const qsizetype slash = folder.endsWith('/') ? folder.size() - 1 : folder.size();
    return path.size() == slash + 1 + name.size() && path.startsWith(QByteArrayView(folder.constData(), slash))
        && path.at(slash) == '/' && path.endsWith(name);
}

std::optional<ListedItem> ListedItem::at(const QString& path)
{
    return at(QFile::encodeName(path));
}

std::optional<ListedItem> ListedItem::at(const QByteArray& given)
{
    QByteArray path = given;
    // Without this, "/data/a/" would give an empty name. A lone "/" is kept, has no name after its
    // slash and ends up absent.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (!path.startsWith('/') || slash < 0)
        return std::nullopt;
    const QByteArray parent = slash == 0 ? QByteArray("/") : path.left(slash);
    const auto folder = FolderHandle::open(parent, FolderHandle::FinalLink::follow);
    if (!folder)
        return std::nullopt;
    if (std::optional<ListedItem> item = in(*folder, path.mid(slash + 1)))
        return item;
    // Deeper than the kernel names a folder in one go: the path given
    // stands for it (acting on it opens it name by name, and refuses a way
    // that holds a link).
    const QByteArray name = path.mid(slash + 1);
    const std::optional<FileIdentity> identity = FileIdentity::ofEntry(folder->descriptor(), name);
    // in() also fails for a missing entry or an unusable name, so these are ruled out again; only
    // a folder whose current path comes back empty may use the given spelling.
    if (!identity || name.isEmpty() || name == "." || name == ".." || folder->currentPath().size() > 0)
        return std::nullopt;
    return ListedItem {parent, folder->identity(), name, *identity};
}

std::optional<ListedItem> ListedItem::at(const QByteArray& path, const FileIdentity& expected)
{
    std::optional<ListedItem> item = at(path);
    if (item && item->identity != expected)
        return std::nullopt;
    return item;
}

std::optional<ListedItem> ListedItem::in(const FolderHandle& folder, const QByteArray& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
        return std::nullopt;
    const std::optional<FileIdentity> identity = FileIdentity::ofEntry(folder.descriptor(), name);
    const QByteArray where = folder.currentPath();
    if (!identity || where.isEmpty())
        return std::nullopt;
    return ListedItem {where, folder.identity(), name, *identity};
}

std::shared_ptr<const FolderHandle> ListedItem::openFolder() const
{
    if (!folder.startsWith('/')) {
        errno = EINVAL;
        return nullptr;
    }
    std::shared_ptr<const FolderHandle> opened = FolderHandle::open("/", FolderHandle::FinalLink::refuse);
    // The leading slash is cut off because the rest is opened relative to the root handle; "/"
    // itself needs no further step.
    if (opened && folder != "/")
        opened = FolderHandle::openBelow(*opened, folder.mid(1));
    if (!opened)
        return nullptr;
    // The same path may lead to a different folder by now, so the path alone is not enough.
    if (opened->identity() != folderIdentity) {
        errno = ESTALE;
        return nullptr;
    }
    return opened;
}

ListedItem::Standing ListedItem::standing(const FileState& read) const
{
    const auto opened = openFolder();
    if (!opened)
        return errno == ENOENT ? Standing::gone : Standing::changed;
    struct stat st {};
    // The final link is not followed, so a link now at this name is examined itself and fails the
    // regular file test below.
    const std::optional<FileIdentity> there = FileIdentity::read(opened->descriptor(), name.constData(), AT_SYMLINK_NOFOLLOW, &st);
    if (!there)
        return errno == ENOENT ? Standing::gone : Standing::changed;
    const auto nanoseconds = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + int64_t(t.tv_nsec); };
    const bool asRead = *there == identity && S_ISREG(st.st_mode) && uint64_t(st.st_size) == read.length
        && nanoseconds(st.st_mtim) == read.modified && nanoseconds(st.st_ctim) == read.changed;
    return asRead ? Standing::asRead : Standing::changed;
}

bool ListedItem::isIn(const FolderHandle& folder) const
{
    // A missing entry yields an empty optional, which never equals an identity, so the answer is
    // false.
    return FileIdentity::ofEntry(folder.descriptor(), name) == identity;
}

} // namespace sprylo
