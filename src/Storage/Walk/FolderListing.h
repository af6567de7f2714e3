#pragma once

#include <QFileInfoList>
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

} // namespace FolderListing
} // namespace sprylo
