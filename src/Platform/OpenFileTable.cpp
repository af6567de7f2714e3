/*
 * Walks the fd folder of each listed process except the caller's own and resolves the links in it,
 * keeping targets that are absolute paths. A process that ends or denies access on the way is
 * passed over, so the result is a best effort and not a snapshot.
 */
#include "Platform/OpenFileTable.h"

#include "Platform/ProcessTable.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

namespace sprylo::OpenFileTable {

QList<ProcessFiles> read(const SystemRoots& roots, int32_t ownPid)
{
    QList<ProcessFiles> result;
    const ProcessTable table(roots);
    const auto pids = table.listPids();
    if (!pids)
        return result;
    const QByteArray procRoot = QFile::encodeName(roots.proc);
    for (const int32_t pid : *pids) {
        if (pid == ownPid)
            continue;
        const QByteArray fdFolder = procRoot + '/' + QByteArray::number(pid) + "/fd";
        DIR* dir = ::opendir(fdFolder.constData());
        if (dir == nullptr)
            continue;
        ProcessFiles files {pid, {}};
        // The set makes the duplicate test quick, while the list keeps the order in which paths
        // were first met.
        QSet<QString> seen;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            char target[PATH_MAX];
            // readlink() writes no terminator, so the length it returns has to bound the string.
            const ssize_t n = ::readlink((fdFolder + '/' + entry->d_name).constData(), target, sizeof target - 1);
            if (n <= 0 || target[0] != '/')
                continue;
            const QString path = QString::fromUtf8(target, n);
            if (!seen.contains(path)) {
                seen.insert(path);
                files.paths.append(path);
            }
        }
        ::closedir(dir);
        if (!files.paths.isEmpty())
            result.append(std::move(files));
    }
    return result;
}

} // namespace sprylo::OpenFileTable
