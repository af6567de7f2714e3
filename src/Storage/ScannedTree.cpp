#include "Storage/ScannedTree.h"

#include <QDir>

namespace sprylo {

namespace {

QString cleaned(const QString& path)
{
    return QDir::cleanPath(path);
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return slash == 0 && path.size() > 1 ? QStringLiteral("/") : QString();
    return path.left(slash);
}

} // namespace

void ScannedTree::adjustAncestors(const QString& path, int64_t bytes, int64_t files)
{
    if (bytes == 0 && files == 0)
        return;
    for (QString up = parentOf(path); !up.isEmpty(); up = parentOf(up)) {
        const auto it = m_folders.find(up);
        if (it == m_folders.end())
            continue;
        it->bytes = uint64_t(std::max<int64_t>(0, int64_t(it->bytes) + bytes));
        it->files = std::max<int64_t>(0, it->files + files);
    }
}

void ScannedTree::record(const QList<TreeWalk::FolderTotal>& folders, const QStringList& withheld)
{
    QMutexLocker locker(&m_lock);
    QStringList sorted = withheld;
    sorted.sort();
    if (sorted != m_withheld) {
        m_folders.clear();
        m_withheld = sorted;
    }
    QSet<QString> roots;
    for (const TreeWalk::FolderTotal& folder : folders) {
        const QString path = cleaned(folder.path);
        // A walk's roots are the folders whose parents it did not walk.
        const bool isRoot = roots.isEmpty() || !roots.contains(parentOf(path));
        roots.insert(path);
        const auto old = m_folders.constFind(path);
        if (isRoot && old != m_folders.constEnd()) {
            adjustAncestors(path, int64_t(folder.bytes) - int64_t(old->bytes), folder.files - old->files);
        }
        m_folders.insert(path, {folder.bytes, folder.files});
    }
}

std::optional<ScannedTree::Measure> ScannedTree::measure(const QString& path, const QStringList& withheld) const
{
    QMutexLocker locker(&m_lock);
    QStringList sorted = withheld;
    sorted.sort();
    if (sorted != m_withheld)
        return std::nullopt;
    const auto it = m_folders.constFind(cleaned(path));
    if (it == m_folders.constEnd())
        return std::nullopt;
    return *it;
}

void ScannedTree::removed(const QString& rawPath, uint64_t bytes)
{
    QMutexLocker locker(&m_lock);
    const QString path = cleaned(rawPath);
    int64_t lostBytes = int64_t(bytes);
    int64_t lostFiles = 0;
    const auto own = m_folders.find(path);
    if (own != m_folders.end()) {
        lostBytes = int64_t(own->bytes);
        lostFiles = own->files;
        m_folders.erase(own);
    } else if (bytes > 0) {
        lostFiles = 1;
    }
    const QString below = path + QLatin1Char('/');
    for (auto it = m_folders.lowerBound(below); it != m_folders.end() && it.key().startsWith(below);)
        it = m_folders.erase(it);
    adjustAncestors(path, -lostBytes, -lostFiles);
}

void ScannedTree::forget(const QString& rawPath)
{
    QMutexLocker locker(&m_lock);
    for (QString up = cleaned(rawPath); !up.isEmpty(); up = parentOf(up))
        m_folders.remove(up);
}

void ScannedTree::clear()
{
    QMutexLocker locker(&m_lock);
    m_folders.clear();
}

qsizetype ScannedTree::size() const
{
    QMutexLocker locker(&m_lock);
    return m_folders.size();
}

} // namespace sprylo
