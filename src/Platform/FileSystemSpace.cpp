/*
 * Asks statvfs for block counts, giving nothing when the call fails. A count times blockSize gives
 * bytes.
 */
#include "Platform/FileSystemSpace.h"

#include <QFile>

#include <sys/statvfs.h>

namespace sprylo {

std::optional<FileSystemSpace> FileSystemSpace::of(const QString& path)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileSystemSpace {st.f_blocks, st.f_bfree, st.f_bavail, st.f_frsize ? st.f_frsize : st.f_bsize};
}

} // namespace sprylo
