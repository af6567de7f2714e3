/*
 * Lists one folder level by two routes: through QDir for text paths, and through readdir for names
 * kept as raw bytes. On each route the plain path list is drawn from the fuller listing. An empty
 * folder name gives an empty list on both.
 */
#include "Storage/Walk/FolderListing.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo::FolderListing {

QFileInfoList entries(const QString& folder, Hidden hidden)
{
    // QDir takes an empty path for the current directory, which would be listed instead.
    if (folder.isEmpty())
        return {};
    // System keeps dangling links and special files such as sockets in the listing.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (hidden == Hidden::included)
        filters |= QDir::Hidden;
    return QDir(folder).entryInfoList(filters, QDir::Unsorted);
}

QStringList paths(const QString& folder, Hidden hidden)
{
    QStringList result;
    for (const QFileInfo& info : entries(folder, hidden))
        result << info.filePath();
    return result;
}

QString join(const QString& folder, const QString& relative)
{
    // "/" joined with "etc" gives "/etc", not "//etc".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + relative;
    return folder + QLatin1Char('/') + relative;
}

QByteArray join(const QByteArray& folder, const QByteArray& name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

QString Entry::fileName() const
{
    return QFile::decodeName(name);
}

QString Entry::suffix() const
{
    const QString text = fileName();
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz", ".bashrc" gives "bashrc".
    return dot < 0 ? QString() : text.mid(dot + 1);
}

QList<Entry> list(const QByteArray& folder, Hidden hidden)
{
    QList<Entry> found;
    if (folder.isEmpty())
        return found;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return found;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (name[0] == '.' && hidden == Hidden::skipped)
            continue;
        Entry item;
        item.name = QByteArray(name);
        item.path = join(folder, item.name);
        struct stat st {};
        // An entry whose status cannot be read is still listed, with both flags false.
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.isLink = S_ISLNK(st.st_mode);
            item.isFolder = S_ISDIR(st.st_mode);
            // This second call follows the link; when the target is missing, isFolder stays false.
            if (item.isLink && ::fstatat(fd, name, &st, 0) == 0)
                item.isFolder = S_ISDIR(st.st_mode);
        }
        found.append(std::move(item));
    }
    ::closedir(dir);
    return found;
}

QList<QByteArray> nativePaths(const QByteArray& folder, Hidden hidden)
{
    QList<QByteArray> paths;
    for (const Entry& entry : list(folder, hidden))
        paths << entry.path;
    return paths;
}

} // namespace sprylo::FolderListing
