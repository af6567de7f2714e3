#include "Platform/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace sprylo {

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity {int64_t(st.st_dev), int64_t(st.st_ino)};
}

} // namespace sprylo
