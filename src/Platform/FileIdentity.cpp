/*
 * Reads a file's device, inode and life from the kernel. Lookups by path, folder entry and
 * descriptor all go through read(), which tries statx first and turns to fstatat only where statx
 * is not implemented. The life comes from the birth time when statx gives one, otherwise from a
 * hash of the file handle.
 */
#include "Platform/FileIdentity.h"

#include <QFile>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace sprylo {

namespace {

// statx(2)'s answer in the form stat(2) gives it, for the callers that read
// a file's type, size and times from the same reading as its identity.
void toStat(const struct statx& sx, struct stat& st)
{
    st = {};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = ino_t(sx.stx_ino);
    st.st_mode = mode_t(sx.stx_mode);
    st.st_nlink = nlink_t(sx.stx_nlink);
    st.st_uid = uid_t(sx.stx_uid);
    st.st_gid = gid_t(sx.stx_gid);
    st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st.st_size = off_t(sx.stx_size);
    st.st_blksize = blksize_t(sx.stx_blksize);
    st.st_blocks = blkcnt_t(sx.stx_blocks);
    st.st_atim = {time_t(sx.stx_atime.tv_sec), long(sx.stx_atime.tv_nsec)};
    st.st_mtim = {time_t(sx.stx_mtime.tv_sec), long(sx.stx_mtime.tv_nsec)};
    st.st_ctim = {time_t(sx.stx_ctime.tv_sec), long(sx.stx_ctime.tv_nsec)};
}

} // namespace

uint64_t FileIdentity::lifeFromHandle(int folderFd, const char* name, int flags)
{
    // The handle's bytes follow its header in one buffer, as the kernel
    // writes them.
    alignas(struct file_handle) unsigned char buffer[sizeof(struct file_handle) + MAX_HANDLE_SZ] {};
    auto* handle = reinterpret_cast<struct file_handle*>(buffer);
    // Goes in as the room available and comes back as the length used, which bounds the hashing
    // loop below.
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    // The defaults are opposite: statx follows a final link unless told not to, name_to_handle_at
    // only when asked. Without this inversion the handle could belong to the link while the inode
    // belongs to its target.
    int handleFlags = (flags & AT_SYMLINK_NOFOLLOW) ? 0 : AT_SYMLINK_FOLLOW;
    if (*name == 0)
        handleFlags |= AT_EMPTY_PATH;
    // Having no handle is an accepted outcome here, so the caller's errno is left as it was.
    const int saved = errno;
    if (::name_to_handle_at(folderFd, name, handle, &mountId, handleFlags) != 0) {
        errno = saved;
        return 0;
    }
    // FNV-1a over the handle's type and bytes; never 0, which means "none".
    uint64_t digest = 0xcbf29ce484222325ull;
    const auto add = [&](unsigned char byte) {
        digest ^= byte;
        digest *= 0x100000001b3ull;
    };
    // The type goes in low byte first: 0x81 adds 81, 00, 00, 00.
    for (int i = 0; i < 4; ++i)
        add(static_cast<unsigned char>(uint32_t(handle->handle_type) >> (8 * i)));
    const unsigned char* bytes = buffer + offsetof(struct file_handle, f_handle);
    for (unsigned int i = 0; i < handle->handle_bytes && i < MAX_HANDLE_SZ; ++i)
        add(bytes[i]);
    // Setting the lowest bit rules out 0, at the price of folding pairs together: 6 and 7 both
    // become 7.
    return digest | 1;
}

FileIdentity FileIdentity::fromStatx(const struct statx& sx, int folderFd, const char* name, int flags)
{
    FileIdentity identity {uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor)), uint64_t(sx.stx_ino), 0};
    // The mask bit says whether the file system supplied a birth time at all; a time of exactly
    // zero is treated as missing too.
    if ((sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0))
        identity.life = uint64_t(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec;
    else
        identity.life = lifeFromHandle(folderFd, name, flags | (*name == 0 ? AT_EMPTY_PATH : 0));
    return identity;
}

std::optional<FileIdentity> FileIdentity::read(int folderFd, const char* name, int flags, struct stat* st)
{
    if (name == nullptr) {
        errno = EINVAL;
        return std::nullopt;
    }
    const int statFlags = flags | (*name == 0 ? AT_EMPTY_PATH : 0);
    struct statx sx {};
    if (::statx(folderFd, name, statFlags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        const FileIdentity identity = fromStatx(sx, folderFd, name, statFlags);
        if (st)
            toStat(sx, *st);
        return identity;
    }
    // Other errors, such as a missing file, are final and leave with statx's errno intact.
    if (errno != ENOSYS)
        return std::nullopt;
    // A kernel without statx (or a filter that refuses it): stat(2), and the
    // handle for the life.
    struct stat own {};
    struct stat& target = st ? *st : own;
    if (::fstatat(folderFd, name, &target, statFlags) != 0)
        return std::nullopt;
    return FileIdentity {uint64_t(target.st_dev), uint64_t(target.st_ino), lifeFromHandle(folderFd, name, statFlags)};
}

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return read(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

std::optional<FileIdentity> FileIdentity::ofEntry(int folderFd, const QByteArray& name)
{
    if (name.isEmpty())
        return std::nullopt;
    return read(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW);
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int fd, struct stat* st)
{
    // The empty name makes read() add AT_EMPTY_PATH, so the descriptor itself is examined.
    return read(fd, "", 0, st);
}

} // namespace sprylo
