/*
 * Lists one folder at a time and works out how much disk space its entries take, updating the rows
 * as sizes arrive. Changes of folder go through load(), which cancels the running Pass and starts
 * a new one: children() reads the folder, listed() builds the rows, measureUnmeasured() asks the
 * scanned tree or starts walks, and finishPass() sorts and, at the root, publishes and saves the
 * home map. Sizes stay in m_sizes between folders and hold only for one set of withheld paths.
 * Results carry their Pass, so those of a cancelled one are dropped.
 */
#include "Storage/FolderExplorer.h"

#include "Platform/FileNames.h"
#include "Platform/HomeAccess.h"
#include "Platform/PlatformPaths.h"
#include "Storage/FileTreeWalker.h"
#include "Storage/HomeFolderScanner.h"
#include "Storage/HomeMapCache.h"
#include "Storage/PreciousItems.h"
#include "Storage/PrivacyProtectedFolders.h"
#include "Storage/ScannedTree.h"
#include "Storage/SyncedFolders.h"
#include "Storage/TrashService.h"
#include "Storage/TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo {

namespace {

// The form in which paths are compared here: "/home/a/Docs/" becomes "/home/a/Docs". Links are not
// resolved; pathForms() covers those for the withheld folders.
QString standardized(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

QUrl folderUrl(const QString& path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

// A QSet has no fixed order, so lists are sorted before they are stored or compared with ==.
QStringList sortedList(const QSet<QString>& set)
{
    QStringList list = set.values();
    list.sort();
    return list;
}

} // namespace

FolderExplorer::FolderExplorer(const QString& root, std::optional<QStringList> withheld, std::optional<QString> cacheFile,
                               QObject* parent)
    : FolderExplorer(root, std::move(withheld), std::move(cacheFile), Options(), parent)
{
}

FolderExplorer::FolderExplorer(const QString& root, std::optional<QStringList> withheld, std::optional<QString> cacheFile,
                               Options options, QObject* parent)
    : QObject(parent)
    , m_root(folderUrl(root))
    , m_path {m_root}
    , m_fixedWithheld(std::move(withheld))
    , m_cacheFile(std::move(cacheFile))
    , m_options(options)
    , m_work(1 + concurrentWalks, this)
{
    m_withheldPaths = computeWithheld();
    if (!m_cacheFile)
        return;
    const auto snapshot = HomeMapCache::load(*m_cacheFile);
    // A stored map counts only for the same root and the same withheld folders. Under another set
    // its sizes would include or lack folders that a new measurement treats differently.
    if (!snapshot || snapshot->root != standardized(m_root) || snapshot->withheld != sortedList(m_withheldPaths))
        return;
    HomeMap map;
    map.measuredAt = snapshot->measuredAt;
    map.withheld = snapshot->withheld;
    for (const HomeMapSnapshot::Entry& entry : snapshot->entries) {
        const QUrl url = QUrl::fromLocalFile(entry.path);
        map.items.append({url, url.fileName(), entry.isFolder, entry.bytes, false});
    }
    m_homeMap = map;
}

// Walks still running share ownership of the Pass, so the flag outlives the explorer and they can
// stop at their next cancel test.
FolderExplorer::~FolderExplorer()
{
    if (m_pass)
        m_pass->cancelled = true;
}

// A fixed list given to the constructor wins. Otherwise access is asked about on each call, so a
// grant made while the program runs takes effect at the next load().
QStringList FolderExplorer::withheldFolders() const
{
    if (m_fixedWithheld)
        return *m_fixedWithheld;
    const bool granted = m_options.hasFullAccess ? m_options.hasFullAccess() : HomeAccess::isGranted();
    return granted ? QStringList {} : PrivacyProtectedFolders::all(standardized(m_root));
}

QSet<QString> FolderExplorer::computeWithheld() const
{
    return FileTreeWalker::pathForms(withheldFolders());
}

bool FolderExplorer::isWithheldPath(const QString& path) const
{
    return m_withheldPaths.contains(path);
}

QUrl FolderExplorer::current() const
{
    return m_path.isEmpty() ? m_root : m_path.last();
}

// A row without a size counts as 0, so the total grows while measuring goes on.
uint64_t FolderExplorer::totalBytes() const
{
    uint64_t total = 0;
    for (const Item& item : m_items)
        total += item.bytes.value_or(0);
    return total;
}

// At the root the last complete map is preferred, even while a new pass runs. Elsewhere the rows
// serve only once each one that is not withheld has a size; a single gap gives no map.
std::optional<QList<FolderExplorer::Item>> FolderExplorer::mapItems() const
{
    if (current() == m_root && m_homeMap)
        return m_homeMap->items;
    if (m_items.isEmpty())
        return std::nullopt;
    for (const Item& item : m_items) {
        if (!item.isWithheld && !item.bytes)
            return std::nullopt;
    }
    return m_items;
}

std::optional<QString> FolderExplorer::measuringStatus() const
{
    if (!m_isMeasuring)
        return std::nullopt;
    if (m_items.isEmpty())
        return QStringLiteral("Reading the folder…");
    // An entry being walked has no size yet and so is still among the pending: with Music in
    // flight and three pending, the text is "Calculating Music and 2 more…".
    QList<const Item*> pending;
    for (const Item& item : m_items) {
        if (!item.bytes && !item.isWithheld)
            pending.append(&item);
    }
    QString name;
    if (!m_inFlight.isEmpty())
        name = m_inFlight.first().fileName();
    else if (!pending.isEmpty())
        name = pending.first()->name;
    else
        return std::nullopt;
    if (pending.size() < 2)
        return QStringLiteral("Calculating ") + name + QStringLiteral("…");
    return QStringLiteral("Calculating ") + name + QStringLiteral(" and ") + QString::number(pending.size() - 1)
        + QStringLiteral(" more…");
}

void FolderExplorer::open(const QUrl& folder)
{
    // This tests the set computed by the last load(). The load() below computes it anew and goes
    // back to the root if the folder has become withheld since.
    if (isWithheldPath(standardized(folder)))
        return;
    m_path.append(folder);
    Q_EMIT pathChanged();
    load();
}

void FolderExplorer::goBack(const QUrl& folder)
{
    // Only a folder on the trail can be returned to. With root, A and B on it, going back to A
    // keeps two entries; naming B itself changes no path and just reloads.
    const qsizetype at = m_path.indexOf(folder);
    if (at < 0)
        return;
    if (at + 1 < m_path.size()) {
        m_path.resize(at + 1);
        Q_EMIT pathChanged();
    }
    load();
}

// Like the two setters below, signals only a real change, so load() can reset the state without a
// burst of needless updates.
void FolderExplorer::setMeasuring(bool measuring)
{
    if (m_isMeasuring == measuring)
        return;
    m_isMeasuring = measuring;
    Q_EMIT isMeasuringChanged();
}

void FolderExplorer::setProgress(std::optional<Progress> progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void FolderExplorer::setInFlight(QList<QUrl> inFlight)
{
    if (m_inFlight == inFlight)
        return;
    m_inFlight = std::move(inFlight);
    Q_EMIT inFlightChanged();
}

void FolderExplorer::load()
{
    // Running walks see the flag at their next cancel test, and callbacks that still arrive return
    // early because of it, so no size from the old pass reaches the new rows.
    if (m_pass)
        m_pass->cancelled = true;
    m_work.discardPending();
    setMeasuring(false);
    setInFlight({});
    setProgress(std::nullopt);

    m_withheldPaths = computeWithheld();
    // A folder's size leaves out the withheld folders inside it, so a change of that set makes the
    // remembered sizes wrong together, not one by one.
    if (m_withheldPaths != m_sizesWithheld) {
        m_sizes.clear();
        m_sizesWithheld = m_withheldPaths;
    }
    if (m_homeMap && m_homeMap->withheld != sortedList(m_withheldPaths)) {
        m_homeMap.reset();
        Q_EMIT homeMapChanged();
    }
    // The trail may run through a folder that has become withheld since it was opened. The whole
    // trail is then dropped for the root.
    for (const QUrl& url : std::as_const(m_path)) {
        if (isWithheldPath(standardized(url))) {
            m_path = {m_root};
            Q_EMIT pathChanged();
            break;
        }
    }
    const QUrl folder = current();
    // The rows are emptied only when the folder changes. On a reload of the same folder they stay
    // in view until the new listing replaces them.
    if (m_listedFolder != folder) {
        if (!m_items.isEmpty()) {
            m_items.clear();
            Q_EMIT itemsChanged();
        }
        m_listedFolder = folder;
    }
    // From here on the set gathers what is removed while the listing below is under way. That
    // listing may have read an entry before it went, so listed() leaves these URLs out.
    m_removedWhileListing.clear();
    setMeasuring(true);

    auto pass = std::make_shared<Pass>();
    pass->folder = folder;
    // The walks read the Pass's own copy, because a later load() may replace m_withheldPaths while
    // they run.
    pass->withheldPaths = m_withheldPaths;
    pass->withheldList = sortedList(m_withheldPaths);
    m_pass = pass;
    m_work.latest([folder] { return children(folder); },
                  [this, pass](const QList<Entry>& entries) { listed(pass, entries); });
}

void FolderExplorer::listed(const std::shared_ptr<Pass>& pass, const QList<Entry>& entries)
{
    if (pass->cancelled)
        return;
    // Only what may differ per entry is looked up: with nothing removed,
    // nothing withheld or nothing measured the rows come straight from the listing.
    const bool anyRemoved = !m_removedWhileListing.isEmpty();
    const bool anyWithheld = !pass->withheldPaths.isEmpty();
    const bool anySizes = !m_sizes.isEmpty();
    QList<Item> items;
    items.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (anyRemoved && m_removedWhileListing.contains(entry.url))
            continue;
        Item item {entry.url, entry.name, entry.isFolder, std::nullopt, false};
        item.isWithheld = anyWithheld && pass->withheldPaths.contains(standardized(entry.url));
        if (!item.isWithheld) {
            const auto known = anySizes ? m_sizes.constFind(entry.url) : m_sizes.constEnd();
            // A remembered size comes before the listing's own. Folders and packages have no size
            // in the listing, so without a remembered one they stay empty and measureUnmeasured()
            // picks them up.
            item.bytes = known != m_sizes.constEnd() ? std::optional<uint64_t>(*known) : entry.fileBytes;
        }
        items.append(std::move(item));
    }
    // Sorted before it is shown, so a large folder is laid out once.
    sortBySize(items);
    m_items = std::move(items);
    Q_EMIT itemsChanged();
    measureUnmeasured(pass);
}

void FolderExplorer::measureUnmeasured(const std::shared_ptr<Pass>& pass)
{
    for (const Item& item : std::as_const(m_items)) {
        if (!item.bytes && !item.isWithheld)
            pass->pending.append(item.url);
    }
    // The total is fixed before the tree is asked, so its answers count as progress: with 10 to
    // measure and 4 known to the tree, progress stands at 4 of 10 when the first walk starts.
    pass->total = int(pass->pending.size());
    if (pass->pending.isEmpty()) {
        finishPass(pass);
        return;
    }
    setProgress(Progress {0, pass->total});
    // What the model of the scanned tree already knows needs no walk.
    if (m_options.tree) {
        QList<QUrl> toWalk;
        // URLs marked by measureAgain() pass the tree by, as it could answer with the very figure
        // the user wants renewed.
        for (const QUrl& url : std::as_const(pass->pending)) {
            const auto known = m_walkAgain.contains(url) ? std::nullopt
                                                         : m_options.tree->measure(standardized(url), pass->withheldList);
            if (known)
                measured(pass, url, known->bytes);
            else
                toWalk.append(url);
        }
        pass->pending = toWalk;
        if (toWalk.isEmpty()) {
            finishPass(pass);
            return;
        }
    }
    // measureNext() raises started, which ends the loop after concurrentWalks walks, or sooner if
    // fewer URLs are pending.
    while (pass->started < std::min<int>(concurrentWalks, int(pass->pending.size())))
        measureNext(pass);
}

// Starts one walk, and its callback starts the next, so the number running never rises above what
// measureUnmeasured() began with.
void FolderExplorer::measureNext(const std::shared_ptr<Pass>& pass)
{
    const QUrl url = pass->pending.at(pass->started++);
    m_walkAgain.remove(url);
    QList<QUrl> inFlight = m_inFlight;
    inFlight.append(url);
    setInFlight(inFlight);
    ScannedTree* tree = m_options.tree;
    // The walk captures the Pass and the tree but not the explorer, so it touches no member that
    // could change meanwhile. The tree is a bare pointer and must outlive the walk.
    m_work.each(
        [pass, url, tree]() -> uint64_t {
            TreeWalk::Options walk;
            walk.skipping = pass->withheldPaths;
            walk.isCancelled = [pass] { return pass->cancelled.load(std::memory_order_relaxed); };
            walk.keepFolderTotals = tree != nullptr;
            TreeWalk::Root root {url.toLocalFile()};
            root.native = FileNames::nativePath(url);
            const TreeWalk::Result result = TreeWalk::run({root}, walk);
            // A cancelled walk has seen only part of the folder, and its totals would mislead
            // later passes if the tree kept them.
            if (tree && !result.cancelled)
                tree->record(result.folders, pass->withheldList);
            return result.rootBytes.value(0);
        },
        [this, pass, url](uint64_t bytes) {
            if (pass->cancelled)
                return;
            QList<QUrl> inFlight = m_inFlight;
            inFlight.removeAll(url);
            setInFlight(inFlight);
            measured(pass, url, bytes);
            if (pass->started < pass->pending.size())
                measureNext(pass);
            else if (pass->done >= pass->total)
                finishPass(pass);
        });
}

// Fills in the size but leaves the row where it is; the order changes only in finishPass(), so
// rows do not jump about during measuring.
void FolderExplorer::measured(const std::shared_ptr<Pass>& pass, const QUrl& url, uint64_t bytes)
{
    m_sizes.insert(url, bytes);
    ++pass->done;
    setProgress(Progress {pass->done, pass->total});
    bool changed = false;
    for (Item& item : m_items) {
        if (item.url == url) {
            item.bytes = bytes;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT itemsChanged();
}

void FolderExplorer::finishPass(const std::shared_ptr<Pass>& pass)
{
    if (pass->cancelled)
        return;
    // Sorting comes first because publishHomeMap() copies the rows in their present order.
    sortItems();
    // At the root a pass that measured nothing keeps the existing map and its date. A first map is
    // published even then.
    if (pass->folder == m_root && (!m_homeMap || pass->done >= 1))
        publishHomeMap();
    setProgress(std::nullopt);
    setMeasuring(false);
}

void FolderExplorer::sortItems()
{
    if (sortBySize(m_items))
        Q_EMIT itemsChanged();
}

// Returns whether the order changed, which sortItems() uses to decide on a signal. The stable sort
// leaves rows of equal size in their earlier order, and a row without a size ranks as 0.
bool FolderExplorer::sortBySize(QList<Item>& items)
{
    const auto larger = [](const Item& a, const Item& b) { return a.bytes.value_or(0) > b.bytes.value_or(0); };
    if (std::is_sorted(items.cbegin(), items.cend(), larger))
        return false;
    std::stable_sort(items.begin(), items.end(), larger);
    return true;
}

void FolderExplorer::publishHomeMap()
{
    HomeMap map;
    for (const Item& item : std::as_const(m_items)) {
        // Withheld rows and rows without a size stay out, so each item of a published map has a
        // byte count.
        if (item.bytes && !item.isWithheld)
            map.items.append(item);
    }
    map.measuredAt = (m_options.clock ? *m_options.clock : Clock::system()).now();
    map.withheld = sortedList(m_withheldPaths);
    m_homeMap = map;
    Q_EMIT homeMapChanged();
    saveHomeMap();
}

// Also runs after removed() has taken an item out; the map then keeps the time of its measurement.
void FolderExplorer::saveHomeMap()
{
    if (!m_cacheFile || !m_homeMap)
        return;
    HomeMapSnapshot snapshot;
    snapshot.root = standardized(m_root);
    snapshot.measuredAt = m_homeMap->measuredAt;
    snapshot.withheld = m_homeMap->withheld;
    for (const Item& item : std::as_const(m_homeMap->items)) {
        // The file keeps paths as text: a name that is not UTF-8 would come
        // back as another name, so it waits to be measured again instead.
        if (item.bytes && QUrl::fromLocalFile(item.url.toLocalFile()) == item.url)
            snapshot.entries.append({item.url.toLocalFile(), item.isFolder, *item.bytes});
    }
    HomeMapCache::save(snapshot, *m_cacheFile);
}

// Forgets the sizes of the rows shown, not those of other folders, and marks the rows so that the
// tree's figures are not used for them either.
void FolderExplorer::measureAgain()
{
    for (const Item& item : std::as_const(m_items)) {
        m_sizes.remove(item.url);
        m_walkAgain.insert(item.url); // plain files take their size from the listing again
    }
    load();
}

void FolderExplorer::itemsWereRemoved(const QList<QUrl>& urls)
{
    QStringList removedPaths;
    for (const QUrl& url : urls) {
        m_removedWhileListing.insert(url);
        removedPaths.append(standardized(url));
    }
    for (auto it = m_sizes.begin(); it != m_sizes.end();) {
        const QString key = standardized(it.key());
        const bool forget = std::any_of(removedPaths.cbegin(), removedPaths.cend(), [&key](const QString& removed) {
            // Forgets the removed entry and the folders above it, whose totals included it.
            // Removing /home/a/x/y forgets /home/a/x but not /home/a/xy, thanks to the added
            // slash.
            return removed == key || removed.startsWith(key + QLatin1Char('/'));
        });
        it = forget ? m_sizes.erase(it) : std::next(it);
    }
    // Without rows a first listing may still be under way. It is not started again; listed() drops
    // the URLs noted above.
    if (!m_items.isEmpty())
        load();
}

void FolderExplorer::removed(const QUrl& url)
{
    // The listing drops the row at once; the sizes follow when the storage
    // model reports what left the disk (`itemsWereRemoved`).
    m_removedWhileListing.insert(url);
    const qsizetype before = m_items.size();
    m_items.removeIf([&url](const Item& item) { return item.url == url; });
    if (m_items.size() != before)
        Q_EMIT itemsChanged();
    if (m_homeMap) {
        const QString path = url.toLocalFile();
        const qsizetype mapBefore = m_homeMap->items.size();
        m_homeMap->items.removeIf([&path](const Item& item) { return item.url.toLocalFile() == path; });
        if (m_homeMap->items.size() != mapBefore) {
            Q_EMIT homeMapChanged();
            saveHomeMap();
        }
    }
    m_sizes.remove(url);
    // The folders on the trail lie above the removed row and counted it, so they are measured anew
    // when next listed.
    for (const QUrl& folder : std::as_const(m_path))
        m_sizes.remove(folder);
}

// Returns the direct entries in directory order, or none if the folder cannot be opened. Links are
// left out, and so are entries whose details cannot be read.
QList<FolderExplorer::Entry> FolderExplorer::children(const QUrl& folder)
{
    // Entries are named by their bytes: two names that read alike as text
    // (one not UTF-8, one holding a real U+FFFD) stay two rows with two URLs.
    QByteArray path = FileNames::nativePath(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return {};
    // The descriptor belongs to dir and is used by the reader threads too, so dir may be closed
    // only after they have been joined.
    const int fd = ::dirfd(dir);
    if (!path.endsWith('/'))
        path += '/';
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // The name is copied because the next readdir() may overwrite the buffer it points to.
        names.emplace_back(name);
    }

    // Reading each entry's kind and size and spelling its URL is most of the
    // time a large folder takes to list, so a large folder is read in slices
    // side by side; the listing keeps the directory's order.
    std::optional<QString> folderText;
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(path);
        if (!decoder.hasError())
            folderText = std::move(text);
    }
    // Each reader writes only the slots of its own slice, so no lock is needed, and slot i belongs
    // to name i, which keeps the order. A slot left empty is an entry to drop.
    std::vector<std::optional<Entry>> read(names.size());
    const auto readSlice = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const QByteArray& name = names[i];
            struct stat st {};
            // Without following links, fstatat() describes the link itself, which is then skipped.
            // It also fails for an entry deleted since readdir() saw it.
            if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
                continue;
            const bool isDirectory = S_ISDIR(st.st_mode);
            const bool isPackage = isDirectory && HomeFolderScanner::isPackage(QFile::decodeName(name));
            Entry e;
            // A UTF-8 name in a UTF-8 folder is spelled once; any other takes the URL that keeps its bytes.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            QString text = folderText ? decoder.decode(name) : QString();
            if (folderText && !decoder.hasError()) {
                e.url = QUrl::fromLocalFile(*folderText + text);
                e.name = std::move(text);
            } else {
                e.url = FileNames::url(path + name);
                e.name = e.url.fileName();
            }
            // A package is shown as a file but is a directory on disk, so it gets no size here and
            // has to be walked like a folder.
            e.isFolder = isDirectory && !isPackage;
            if (!isDirectory)
                e.fileBytes = st.st_blocks > 0 ? uint64_t(st.st_blocks) * 512u : 0;
            read[i] = std::move(e);
        }
    };
    constexpr std::size_t sliceSize = 4096;
    // 10000 names on four cores give 3 slices of up to 3334: 0 to 3334, 3334 to 6668 and 6668 to
    // 10000. Up to 4096 names are read without extra threads. hardware_concurrency() may return 0,
    // which the maximum with 1 catches.
    const std::size_t slices = std::min<std::size_t>((names.size() + sliceSize - 1) / sliceSize,
                                                     std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    if (slices <= 1) {
        readSlice(0, names.size());
    } else {
        const std::size_t per = (names.size() + slices - 1) / slices;
        std::vector<std::thread> readers;
        for (std::size_t from = per; from < names.size(); from += per)
            readers.emplace_back(readSlice, from, std::min(names.size(), from + per));
        // The calling thread reads the first slice itself, so one thread fewer than there are
        // slices is started.
        readSlice(0, per);
        for (std::thread& reader : readers)
            reader.join();
    }
    ::closedir(dir);
    QList<Entry> entries;
    entries.reserve(qsizetype(read.size()));
    for (std::optional<Entry>& e : read) {
        if (e)
            entries.append(std::move(*e));
    }
    return entries;
}

void FolderExplorer::waitForIdle()
{
    // A finished walk's callback can start another through measureNext(), so a single wait may not
    // be enough.
    while (m_work.isBusy())
        m_work.waitForDone();
}

// ---------------------------------------------------------------------------
// Trash eligibility and cloud drives

bool FolderExplorer::canMoveToTrash(const QUrl& url, const QString& home)
{
    // Linux file systems tell letter case apart, so paths compare as written:
    // ~/documents is not the documents folder.
    const QString p = standardized(url);
    const QString h = QDir::cleanPath(home);
    // The slash matters: with the home /home/ann it keeps /home/anna/x from passing as inside.
    if (!p.startsWith(h + QLatin1Char('/')))
        return false; // the home folder itself and everything outside it
    const QString parent = p.left(p.lastIndexOf(QLatin1Char('/')));
    const QString library = h + QStringLiteral("/Library");
    // Linux keeps what a Library holds in ~/.local and the XDG folders; none
    // of them, nor a direct entry of ~/.local or of Flatpak's data folder, is offered.
    const QString local = h + QStringLiteral("/.local");
    const QString flatpak = QDir::cleanPath(PlatformPaths::flatpakAppData());
    const QStringList closedParents {library, library + QStringLiteral("/Mobile Documents"), library + QStringLiteral("/CloudStorage"),
                                     library + QStringLiteral("/Containers"), library + QStringLiteral("/Group Containers"), local, flatpak};
    // Only direct children are refused here: ~/Library/Foo is, while ~/Library/Foo/Bar goes on to
    // the tests below.
    if (closedParents.contains(parent))
        return false;
    QStringList neverMoved {QDir::cleanPath(PlatformPaths::configHome()), QDir::cleanPath(PlatformPaths::cacheHome()),
                            QDir::cleanPath(PlatformPaths::dataHome()), QDir::cleanPath(PlatformPaths::stateHome()),
                            local, h + QStringLiteral("/.var"), flatpak, library,
                            QDir::cleanPath(PlatformPaths::userApplications())};
    neverMoved += PlatformPaths::userFolders(h);
    // An exact match, so these folders themselves are refused but not what they hold; the trees
    // below are closed with their contents.
    if (neverMoved.contains(p))
        return false;
    // The Trash and what is in it, and saved passwords, wherever they lie.
    const QStringList closedTrees {QDir::cleanPath(PlatformPaths::homeTrash()), h + QStringLiteral("/.Trash"),
                                   library + QStringLiteral("/Keychains"),
                                   QDir::cleanPath(PlatformPaths::dataHome()) + QStringLiteral("/keyrings")};
    for (const QString& tree : closedTrees) {
        if (p == tree || p.startsWith(tree + QLatin1Char('/')))
            return false;
    }
    return !PreciousItems::reason(p, h);
}

std::optional<QString> FolderExplorer::cloudDrive(const QUrl& url, const QString& home)
{
    // The path is cleaned first, so a trailing slash or ".." does not affect which drive is found.
    return SyncedFolders::holding(QUrl::fromLocalFile(standardized(url)), home);
}

} // namespace sprylo
