#include "Platform/FileIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo {

FileIdentity FileIdentity::of(const struct stat& st)
{
    return FileIdentity {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return of(st);
}

std::optional<FileIdentity> FileIdentity::ofEntry(int folderFd, const QByteArray& name)
{
    struct stat st {};
    if (name.isEmpty() || ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return of(st);
}

} // namespace sprylo
