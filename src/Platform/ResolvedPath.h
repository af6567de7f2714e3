#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <shared_mutex>

namespace sprylo {

// The forms of a path that the guards compare: written out without "." and
// ".." components, and with symbolic links resolved.
namespace ResolvedPath {

// The path without ".", "..", repeated or trailing slashes (no file-system access).
QString standardized(const QString& path);

// Every symbolic link resolved. For a path that does not exist, the deepest
// existing folder above it is resolved and the missing names appended.
QString resolved(const QString& path);

// The parent folder resolved and the last name appended unchanged, so a
// symbolic link is judged where it lies, never where it points.
QString withResolvedParent(const QString& path);

// The path's components, root excluded ("/a/b" → a, b).
QStringList components(const QString& path);

// Whether `components` begins with all of `prefix` (exact comparison).
bool startsWith(const QStringList& components, const QStringList& prefix);

// Folders resolved once and kept: one table serves a run of checks, during
// which the folders it has seen are taken not to change. Any thread: a
// cleanup scan's workers share one guard, and with it one table.
class FolderTable {
public:
    FolderTable() = default;
    FolderTable(const FolderTable&) = delete;
    FolderTable& operator=(const FolderTable&) = delete;

    // resolved() of a folder, looked up on first use.
    QString resolved(const QString& folder) const;
    // withResolvedParent(), its parent taken from the table.
    QString withResolvedParent(const QString& path) const;
    // Forgets every folder, for a new run of checks.
    void clear();

private:
    // A standard lock rather than Qt's, so that ThreadSanitizer sees it.
    mutable std::shared_mutex m_lock;
    mutable QHash<QString, QString> m_resolved; // guarded by m_lock
};

} // namespace ResolvedPath
} // namespace sprylo
