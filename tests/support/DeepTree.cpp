#include "DeepTree.h"

#include "RemoveTree.h"

#include <QFile>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::test {

namespace {

const QByteArray levelName(200, 'd');

} // namespace

DeepTree::DeepTree(const QString& parent, const QString& name, const QByteArray& contents)
    : m_top(parent + QLatin1Char('/') + name)
{
    int fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray next = QFile::encodeName(name);
    qsizetype length = QFile::encodeName(m_top).size();
    int levels = 0;
    while (fd >= 0 && length <= PATH_MAX + 200) {
        if (::mkdirat(fd, next.constData(), 0755) != 0) {
            ::close(fd);
            return;
        }
        const int child = ::openat(fd, next.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
        ++levels;
        next = levelName;
        length += 1 + levelName.size();
    }
    if (fd < 0)
        return;
    const int file = ::openat(fd, "bottom.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const bool written = file >= 0 && ::write(file, contents.constData(), size_t(contents.size())) == contents.size();
    if (file >= 0)
        ::close(file);
    ::close(fd);
    if (written)
        m_levels = levels;
}

DeepTree::~DeepTree()
{
    removeTree(QFile::encodeName(m_top));
}

bool DeepTree::bottomExists() const
{
    int fd = ::open(QFile::encodeName(m_top).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 1; i < m_levels && fd >= 0; ++i) {
        const int child = ::openat(fd, levelName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    if (fd < 0)
        return false;
    struct stat st {};
    const bool there = ::fstatat(fd, "bottom.bin", &st, 0) == 0;
    ::close(fd);
    return there;
}

} // namespace sprylo::test
