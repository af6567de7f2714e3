/*
 * Walks a folder tree with fts and hands folders and regular files to a visitor, a folder before
 * what it holds. The visitor's answer decides whether a folder is entered. allocatedSize() is such
 * a visitor: it adds up disk blocks and passes over given folders, which it knows by path text,
 * and pathForms() widens a list of paths to the spellings a walk may meet.
 */
#include "Storage/FileTreeWalker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fts.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

namespace sprylo::FileTreeWalker {

QDateTime Entry::modificationDate() const
{
    return QDateTime::fromSecsSinceEpoch(modificationSeconds, Qt::UTC);
}

QString Entry::path() const
{
    return pathPointer ? QFile::decodeName(pathPointer) : QString();
}

QString Entry::name() const
{
    return namePointer ? QFile::decodeName(namePointer) : QString();
}

void walk(const QString& root, const CancelTest& isCancelled, const Visitor& visit)
{
    const QByteArray encoded = QFile::encodeName(root);
    if (encoded.isEmpty())
        return;
    // fts wants a mutable, NUL-terminated array of paths.
    std::vector<char> copy(encoded.constData(), encoded.constData() + encoded.size() + 1);
    char* paths[] = {copy.data(), nullptr};

    // Links are reported as links, the working directory shared by the process's threads stays
    // put, and the walk does not cross into another file system.
    FTS* fts = ::fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!fts)
        return;

    while (true) {
        if (isCancelled && isCancelled())
            break;
        FTSENT* node = ::fts_read(fts);
        if (!node)
            break;
        Entry entry;
        switch (node->fts_info) {
        case FTS_D:
            entry.isDirectory = true;
            break;
        case FTS_F:
            entry.isDirectory = false;
            // st_blocks counts units of 512 bytes: 8 blocks make 4096 bytes, whatever the file's
            // length.
            if (node->fts_statp->st_blocks > 0)
                entry.allocatedBytes = uint64_t(node->fts_statp->st_blocks) * 512u;
            break;
        default:
            // Post-order directories, links, unreadable directories (their second
            // report), unstatable entries, cycles and special files.
            continue;
        }
        entry.level = int(node->fts_level);
        entry.modificationSeconds = int64_t(node->fts_statp->st_mtim.tv_sec);
        // These pointers belong to fts and hold only until the next fts_read(), so a visitor that
        // keeps a path must copy it with path().
        entry.pathPointer = node->fts_path;
        entry.namePointer = node->fts_name;
        const Decision decision = visit(entry);
        if (entry.isDirectory && decision == Decision::skip)
            ::fts_set(fts, node, FTS_SKIP);
    }
    ::fts_close(fts);
}

// A cancelled walk returns the sum reached so far, so the caller has to check for cancellation
// itself.
uint64_t allocatedSize(const QString& root, const QSet<QString>& skipping, const CancelTest& isCancelled)
{
    uint64_t total = 0;
    walk(root, isCancelled, [&](const Entry& entry) {
        if (entry.isDirectory) {
            if (!skipping.isEmpty() && skipping.contains(QFile::decodeName(entry.pathPointer)))
                return Decision::skip;
        }
        total += entry.allocatedBytes;
        return Decision::descend;
    });
    return total;
}

namespace {

std::optional<QString> resolved(const QString& path)
{
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), buffer))
        return QFile::decodeName(buffer);
    return std::nullopt;
}

} // namespace

QSet<QString> pathForms(const QStringList& paths)
{
    QSet<QString> forms;
    for (const QString& path : paths) {
        forms.insert(path);
        forms.insert(QDir::cleanPath(path));
        if (auto real = resolved(path)) {
            forms.insert(*real);
            continue;
        }
        const QFileInfo info(path);
        // realpath() fails for a path that does not exist, so the parent is resolved instead: with
        // /home/a linked to /data/a, a missing /home/a/Docs still adds /data/a/Docs.
        if (auto parent = resolved(info.path()))
            forms.insert(*parent + QLatin1Char('/') + info.fileName());
    }
    return forms;
}

} // namespace sprylo::FileTreeWalker
