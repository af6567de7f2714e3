#include "Storage/Walk/ScannedTree.h"

#include "Core/PathContainment.h"

#include <QDir>
#include <QSet>
#include <QStringTokenizer>

namespace sprylo {

namespace {

// Whether a path is as QDir::cleanPath() would leave it: no empty name, no
// "." or "..", no slash at the end (but "/" itself). One pass over it: each
// item that leaves is looked up, and its path comes clean already.
bool isClean(QStringView path)
{
    if (path.size() <= 1)
        return path.size() == 1 && path != QLatin1Char('.');
    if (path.back() == QLatin1Char('/'))
        return false;
    qsizetype start = path.front() == QLatin1Char('/') ? 1 : 0;
    for (qsizetype i = start; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != QLatin1Char('/'))
            continue;
        const qsizetype length = i - start;
        if (length == 0 || (length <= 2 && path[start] == QLatin1Char('.') && (length == 1 || path[start + 1] == QLatin1Char('.'))))
            return false;
        start = i + 1;
    }
    return true;
}

// A path as the tree keeps it. A path that is clean already (as a moved
// item's is) is shared, not made again.
QString cleaned(const QString& path)
{
    return isClean(path) ? path : QDir::cleanPath(path);
}

// Whether `withheld` holds the same names as `sorted`, in any order; a list
// of one name or none needs no sorted copy.
bool sameNames(const QStringList& withheld, const QStringList& sorted)
{
    if (withheld.size() <= 1)
        return withheld == sorted;
    QStringList copy = withheld;
    copy.sort();
    return copy == sorted;
}

constexpr int absoluteStart = 0;
constexpr int relativeStart = 1;

// Where a cleaned path starts in the tree, and its names.
int startOf(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? absoluteStart : relativeStart;
}

QStringList namesOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

void ScannedTree::reset()
{
    ++m_erasures;
    m_folders.assign(2, Folder {});
    m_free.clear();
    m_children.clear();
    m_known = 0;
}

int ScannedTree::child(int parent, QStringView name) const
{
    const auto it = m_children.find(ChildKeyView {parent, name});
    return it == m_children.end() ? -1 : it->second;
}

int ScannedTree::makeChild(int parent, const QString& name)
{
    if (const int existing = child(parent, name); existing >= 0)
        return existing;
    int at = 0;
    if (!m_free.empty()) {
        at = m_free.back();
        m_free.pop_back();
    } else {
        at = int(m_folders.size());
        m_folders.emplace_back();
    }
    Folder& folder = m_folders[size_t(at)];
    folder = Folder {};
    folder.name = name;
    folder.parent = parent;
    folder.nextSibling = m_folders[size_t(parent)].firstChild;
    m_folders[size_t(parent)].firstChild = at;
    m_children.emplace(ChildKey {parent, name}, at);
    return at;
}

int ScannedTree::find(const QString& path) const
{
    if (m_folders.empty())
        return -1;
    int at = startOf(path);
    // Read name by name in place, as deepestAlong() does.
    for (const QStringView name : QStringTokenizer(path, QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if ((at = child(at, name)) < 0)
            return -1;
    }
    return at;
}

int ScannedTree::make(const QString& path)
{
    if (m_folders.empty())
        reset();
    int at = startOf(path);
    for (const QString& name : namesOf(path))
        at = makeChild(at, name);
    return at;
}

int ScannedTree::deepestAlong(const QString& path, bool& exact) const
{
    exact = false;
    if (m_folders.empty())
        return -1;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView folder = slash > 0 ? QStringView(path).first(slash) : QStringView();
    if (!folder.isEmpty() && m_lastFolder.at >= 0 && m_lastFolder.erasures == m_erasures && folder == m_lastFolder.path) {
        const int own = child(m_lastFolder.at, QStringView(path).sliced(slash + 1));
        exact = own >= 0;
        return exact ? own : m_lastFolder.at;
    }
    int at = startOf(path);
    // Read name by name in place: an item leaving costs no string per folder above it.
    for (const QStringView name : QStringTokenizer(path, QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // The item's folder is kept for the next item.
        if (name.data() == path.constData() + slash + 1 && !folder.isEmpty()) {
            m_lastFolder.path = folder.toString();
            m_lastFolder.at = at;
            m_lastFolder.erasures = m_erasures;
        }
        const int next = child(at, name);
        if (next < 0)
            return at;
        at = next;
    }
    exact = true;
    return at;
}

void ScannedTree::set(int at, Measure measure, const FileIdentity& identity)
{
    Folder& folder = m_folders[size_t(at)];
    if (!folder.known)
        ++m_known;
    folder.known = true;
    folder.measure = measure;
    folder.identity = identity;
}

void ScannedTree::forgetUp(int at)
{
    for (int up = at; up >= 0; up = m_folders[size_t(up)].parent) {
        Folder& folder = m_folders[size_t(up)];
        if (folder.known)
            --m_known;
        folder.known = false;
    }
}

void ScannedTree::erase(int at)
{
    // Unlinked from its parent, then it and everything below it freed.
    const int parent = m_folders[size_t(at)].parent;
    if (parent >= 0) {
        int* link = &m_folders[size_t(parent)].firstChild;
        while (*link != at)
            link = &m_folders[size_t(*link)].nextSibling;
        *link = m_folders[size_t(at)].nextSibling;
    }
    ++m_erasures;
    std::vector<int> pending {at};
    while (!pending.empty()) {
        const int folder = pending.back();
        pending.pop_back();
        Folder& gone = m_folders[size_t(folder)];
        for (int below = gone.firstChild; below >= 0; below = m_folders[size_t(below)].nextSibling)
            pending.push_back(below);
        if (gone.known)
            --m_known;
        m_children.erase(ChildKey {gone.parent, gone.name});
        gone = Folder {};
        m_free.push_back(folder);
    }
}

void ScannedTree::pruneUp(int at)
{
    while (at > relativeStart) {
        const Folder& folder = m_folders[size_t(at)];
        if (folder.known || folder.firstChild >= 0)
            return;
        const int parent = folder.parent;
        erase(at);
        at = parent;
    }
}

void ScannedTree::record(const QList<TreeWalk::FolderTotal>& folders, const QStringList& withheld)
{
    QMutexLocker locker(&m_lock);
    QStringList sorted = withheld;
    sorted.sort();
    if (sorted != m_withheld) {
        reset();
        m_withheld = sorted;
    }
    QSet<QString> roots;
    QSet<int> recorded;
    std::vector<int> heldChanges; // where a root that changed lies
    for (const TreeWalk::FolderTotal& folder : folders) {
        const QString path = cleaned(folder.path);
        // A walk's roots are the folders whose parents it did not walk.
        const bool isRoot = roots.isEmpty() || !roots.contains(PathContainment::parentOf(path));
        roots.insert(path);
        recordOne(make(path), isRoot, {folder.bytes, folder.files}, folder.identity, recorded, heldChanges);
    }
    forgetAbove(heldChanges, recorded);
}

void ScannedTree::record(const TreeWalk::FolderTotals& folders, const QStringList& withheld)
{
    QMutexLocker locker(&m_lock);
    QStringList sorted = withheld;
    sorted.sort();
    if (sorted != m_withheld || m_folders.empty()) {
        reset();
        m_withheld = sorted;
    }
    std::vector<int> places(size_t(folders.size()), -1);
    QSet<int> recorded;
    std::vector<int> heldChanges;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const TreeWalk::FolderTotals::Entry& folder = folders.entry(i);
        const int at = folder.parent < 0 ? make(cleaned(folder.name)) : makeChild(places[size_t(folder.parent)], folder.name);
        places[size_t(i)] = at;
        if (!folder.whole)
            continue;
        // A walk's roots are the folders whose parents it did not count whole.
        const bool isRoot = folder.parent < 0 || !folders.entry(folder.parent).whole;
        recordOne(at, isRoot, {folder.bytes, folder.files}, folder.identity, recorded, heldChanges);
    }
    forgetAbove(heldChanges, recorded);
}

void ScannedTree::recordOne(int at, bool isRoot, Measure measure, const FileIdentity& identity, QSet<int>& recorded,
                            std::vector<int>& heldChanges)
{
    // A root measured at another total than the one known leaves the
    // folders above it holding the old one.
    const Folder& old = m_folders[size_t(at)];
    if (isRoot && (!old.known || old.measure != measure || old.identity != identity))
        heldChanges.push_back(old.parent);
    set(at, measure, identity);
    recorded.insert(at);
}

void ScannedTree::forgetAbove(const std::vector<int>& from, const QSet<int>& recorded)
{
    // What the same walk measured holds already what changed below it.
    for (const int start : from) {
        for (int up = start; up >= 0; up = m_folders[size_t(up)].parent) {
            Folder& folder = m_folders[size_t(up)];
            if (recorded.contains(up) || !folder.known)
                continue;
            folder.known = false;
            --m_known;
        }
    }
}

int ScannedTree::known(const QString& path, const QStringList& withheld) const
{
    if (!sameNames(withheld, m_withheld))
        return -1;
    const int at = find(cleaned(path));
    return at >= 0 && m_folders[size_t(at)].known ? at : -1;
}

std::optional<ScannedTree::Measure> ScannedTree::measure(const QString& path, const QStringList& withheld) const
{
    QMutexLocker locker(&m_lock);
    const int at = known(path, withheld);
    if (at < 0)
        return std::nullopt;
    return m_folders[size_t(at)].measure;
}

std::optional<ScannedTree::Measure> ScannedTree::measure(const QString& path, const QStringList& withheld,
                                                         const FileIdentity& identity) const
{
    QMutexLocker locker(&m_lock);
    const int at = known(path, withheld);
    if (at < 0 || identity.inode == 0 || m_folders[size_t(at)].identity != identity)
        return std::nullopt;
    return m_folders[size_t(at)].measure;
}

void ScannedTree::removed(const QString& rawPath)
{
    QMutexLocker locker(&m_lock);
    bool exact = false;
    const int at = deepestAlong(cleaned(rawPath), exact);
    if (at < 0)
        return;
    int above = at;
    if (exact && at > relativeStart) {
        above = m_folders[size_t(at)].parent;
        erase(at);
    }
    forgetUp(above);
    pruneUp(above);
}

void ScannedTree::forget(const QString& rawPath)
{
    QMutexLocker locker(&m_lock);
    bool exact = false;
    const int at = deepestAlong(cleaned(rawPath), exact);
    if (at < 0)
        return;
    forgetUp(at);
    pruneUp(at);
}

void ScannedTree::clear()
{
    QMutexLocker locker(&m_lock);
    reset();
}

qsizetype ScannedTree::size() const
{
    QMutexLocker locker(&m_lock);
    return m_known;
}

} // namespace sprylo
