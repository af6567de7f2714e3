#pragma once

#include <QByteArray>
#include <QFileInfoList>
#include <QList>
#include <QString>
#include <QStringList>

namespace sprylo {

// Shallow listings of a folder, in the order the file system gives them. A
// missing or unreadable folder lists as empty.
namespace FolderListing {

enum class Hidden { skipped, included };

QFileInfoList entries(const QString& folder, Hidden hidden = Hidden::skipped);
QStringList paths(const QString& folder, Hidden hidden = Hidden::skipped);

// A folder (or file) inside home-relative places: `home` joined with `relative`.
QString join(const QString& folder, const QString& relative);
QByteArray join(const QByteArray& folder, const QByteArray& name);

// One entry of a folder as the file system names it, in bytes: a name that
// is not UTF-8 reaches its item only so (as text it reads with U+FFFD in
// place of its bad bytes, and names nothing on disk).
struct Entry {
    QByteArray path; // the folder's path joined with the name
    QByteArray name;
    bool isLink = false;   // a symbolic link itself
    bool isFolder = false; // a folder, or a link that leads to one

    // The name as text, to match and to show.
    QString fileName() const;
    // What follows the name's last dot, as QFileInfo::suffix() has it.
    QString suffix() const;
};
QList<Entry> list(const QByteArray& folder, Hidden hidden = Hidden::skipped);
QList<QByteArray> nativePaths(const QByteArray& folder, Hidden hidden = Hidden::skipped);

} // namespace FolderListing
} // namespace sprylo
