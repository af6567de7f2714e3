#include "Storage/Cleanup/CleanupScan.h"

#include "Core/ParallelMap.h"
#include "Platform/FileIdentity.h"
#include "Platform/FileNames.h"
#include "Platform/FolderHandle.h"
#include "Platform/ResolvedPath.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "Storage/Trash/Service/TrashGuard.h"
#include "Storage/Trash/Service/TrashService.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/FreedSpace.h"
#include "Storage/Walk/TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo::CleanupScan {

namespace {

// An item as the folder that holds it lists it now, read once: where it
// lies (the links on the way to it resolved), what it is and what it
// occupies.
struct Listing {
    ListedItem listed;
    bool isFile = false;
    bool isFolder = false;
    uint64_t allocated = 0;
    uint64_t links = 1;
    QDateTime modified;
};

// What a rule located and may be measured, before sizing.
struct Located {
    QByteArray native;              // where it lies: its listing's path, else the path found, cleaned
    QString found;                  // the path the rule found it at, for a rule that labels its items
    std::optional<Listing> listing; // none: it could not be listed (offered unlisted, it never moves)
    std::optional<uint64_t> knownBytes;
};

// A path as QDir::cleanPath spells it, in bytes: no doubled or trailing
// slash, no "." and each ".." taking the name before it away.
QByteArray cleaned(const QByteArray& path)
{
    QList<QByteArray> names;
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name == ".." && !names.isEmpty() && names.last() != "..")
            names.removeLast();
        else if (name != ".." || !path.startsWith('/'))
            names << name;
    }
    const QByteArray joined = names.join('/');
    return path.startsWith('/') ? '/' + joined : (joined.isEmpty() ? QByteArrayLiteral(".") : joined);
}

// The folders that hold a cleaned path, nearest first ("/a/b/c": "/a/b",
// "/a", "/"). Looking each up in a set keeps the claims below linear in the
// items a rule finds: a cache of ten thousand thumbnails is common.
QList<QByteArray> holdersOf(const QByteArray& path)
{
    QList<QByteArray> holders;
    for (qsizetype slash = path.lastIndexOf('/'); slash >= 0; slash = path.lastIndexOf('/', slash - 1)) {
        holders << (slash == 0 ? QByteArrayLiteral("/") : path.left(slash));
        if (slash == 0)
            break;
    }
    if (path == "/")
        holders.clear();
    return holders;
}

// Lists the cleaned absolute paths: each folder that holds some of them is
// opened once (a link on the way followed: where it leads is where the
// items lie), and each item's entry read there once, never through a link
// of its own. Folders are listed in parallel.
QHash<QByteArray, Listing> listed(const QSet<QByteArray>& paths)
{
    // Each folder's paths as given: the paths themselves are the keys of
    // what is listed, and each name is cut from its path once, for the
    // listing that keeps it.
    QHash<QByteArray, QList<QByteArray>> pathsByFolder;
    for (const QByteArray& path : paths) {
        const qsizetype slash = path.lastIndexOf('/');
        if (!path.startsWith('/') || slash < 0 || path == "/")
            continue;
        pathsByFolder[slash == 0 ? QByteArrayLiteral("/") : path.left(slash)] << path;
    }
    const QList<QByteArray> folders = pathsByFolder.keys();
    QList<QList<std::pair<QByteArray, Listing>>> byFolder = parallelMapped(folders.size(), [&](qsizetype i) {
        QList<std::pair<QByteArray, Listing>> found;
        const QByteArray& given = folders.at(i);
        const auto folder = FolderHandle::open(given, FolderHandle::FinalLink::follow);
        if (!folder)
            return found;
        // Deeper than the kernel names a folder in one go, the path given
        // stands for it (a move opens it name by name and refuses a way
        // that holds a link).
        QByteArray where = folder->currentPath();
        if (where.isEmpty())
            where = given;
        const QList<QByteArray>& inside = pathsByFolder.value(given);
        found.reserve(inside.size());
        for (const QByteArray& path : inside) {
            const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
            if (name == "..")
                continue;
            struct stat st {};
            const std::optional<FileIdentity> identity = FileIdentity::read(folder->descriptor(), name.constData(),
                                                                            AT_SYMLINK_NOFOLLOW, &st);
            if (!identity)
                continue;
            Listing listing;
            listing.listed = ListedItem {where, folder->identity(), name, *identity};
            listing.isFile = S_ISREG(st.st_mode);
            listing.isFolder = S_ISDIR(st.st_mode);
            listing.allocated = st.st_blocks > 0 ? uint64_t(st.st_blocks) * 512u : 0;
            listing.links = uint64_t(st.st_nlink);
            listing.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000,
                                                              Qt::UTC);
            found.append({path, std::move(listing)});
        }
        return found;
    });
    // Each folder's listings go as they are taken in: a long cache is
    // never held twice over here.
    QHash<QByteArray, Listing> listings;
    listings.reserve(paths.size());
    for (auto& folder : byFolder) {
        for (auto& [path, listing] : folder)
            listings.insert(path, std::move(listing));
        folder = {};
    }
    return listings;
}

} // namespace

uint64_t minimumTotal(CleanupRule::Safety safety)
{
    return safety == CleanupRule::Safety::refillsWithUse ? 20'000'000 : 1'000'000;
}

QList<CleanupCandidate> measure(const QString& home, const QList<CleanupRule>& rules, const QList<InUseGuard::OpenApp>& apps)
{
    // Locating may itself search folders: rules look in parallel. Items
    // are kept as the file system names them: walked, listed and moved by
    // those bytes, so a name that is not UTF-8 counts as every other.
    struct Found {
        QList<QByteArray> natives; // cleaned
        QStringList paths;         // as text, for a rule that measures or labels its items; else none
        QHash<QString, uint64_t> measured;
    };
    QList<Found> found = parallelMapped(rules.size(), [&](qsizetype i) {
        const CleanupRule& rule = rules.at(i);
        Found kept;
        if (!rule.locate)
            return kept;
        const bool keepsPaths = rule.measure || rule.label;
        const QList<QByteArray> located = rule.locate(home);
        kept.natives.reserve(located.size());
        if (keepsPaths)
            kept.paths.reserve(located.size());
        for (const QByteArray& native : located) {
            const QString path = QFile::decodeName(native);
            if (!rule.heldBy && InUseGuard::appUsing(path, apps))
                continue; // a running application uses it and the rule names none to close
            // A path already clean is kept as located: one copy of its bytes.
            const QByteArray clean = cleaned(native);
            kept.natives << (clean == native ? native : clean);
            if (keepsPaths)
                kept.paths << path;
        }
        if (rule.measure && !kept.paths.isEmpty())
            kept.measured = rule.measure(kept.paths);
        return kept;
    });

    // Each item is listed once, however many rules found it, and is known
    // from then on as the listing says: where it lies, with the links on
    // the way resolved. What a row shows, what it is sized by and what it
    // carries to the Trash all come from this one reading.
    QHash<QByteArray, Listing> listings;
    {
        QSet<QByteArray> paths;
        for (const Found& rule : std::as_const(found))
            for (const QByteArray& native : rule.natives)
                paths.insert(native);
        listings = listed(paths);
    }

    // What the Trash guard would refuse by its place is never offered: the
    // place where the item lies, not the way it was found.
    const TrashGuard guard(home, TrashService::allowedRootsOutsideHome());
    const QList<QList<Located>> located = parallelMapped(rules.size(), [&](qsizetype i) {
        const Found& rule = found.at(i);
        QList<Located> kept;
        kept.reserve(rule.natives.size()); // a list that grows as it fills may hold twice its room
        QSet<QByteArray> seen;
        seen.reserve(rule.natives.size());
        for (qsizetype n = 0; n < rule.natives.size(); ++n) {
            const QByteArray& given = rule.natives.at(n);
            const auto listing = listings.constFind(given);
            const bool isListed = listing != listings.constEnd();
            // The path found is kept where the listing spells it the same
            // (no link on the way): a long cache's paths are held once.
            const QByteArray native = isListed && !listing->listed.isAt(given) ? listing->listed.path() : given;
            if (seen.contains(native) || guard.placeRefusal(QFile::decodeName(native)))
                continue;
            seen.insert(native);
            const QString path = n < rule.paths.size() ? rule.paths.at(n) : QString();
            const auto measured = rule.measured.constFind(path);
            kept.append({native, rules.at(i).label ? QDir::cleanPath(path) : QString(),
                         isListed ? std::optional(*listing) : std::nullopt,
                         measured != rule.measured.constEnd() ? std::optional(*measured) : std::nullopt});
        }
        return kept;
    });
    // A long cache's paths are held once from here on: what located them
    // goes before the items are measured and made.
    found = {};
    listings = {};

    // What each folder frees, by path and the nested paths its walk passed over.
    QHash<QByteArray, FreedSpace::Measured> walkedSizes;
    const auto sizeKey = [](const QByteArray& path, const QList<QByteArray>& nestedInside) {
        return path + '\n' + nestedInside.join('\n');
    };

    QList<bool> offered(rules.size(), true);
    for (;;) {
        // Each path goes to the first rule still offered that found it, and
        // nothing inside a path already given out is given again.
        QList<QByteArray> claimed;
        QSet<QByteArray> claimedSet;
        QList<QList<const Located*>> owned(rules.size());
        for (qsizetype r = 0; r < located.size(); ++r) {
            if (!offered[r])
                continue;
            for (const Located& item : located[r]) {
                const QList<QByteArray> holders = holdersOf(item.native);
                if (claimedSet.contains(item.native)
                    || std::any_of(holders.cbegin(), holders.cend(), [&](const QByteArray& h) { return claimedSet.contains(h); }))
                    continue;
                claimed << item.native;
                claimedSet.insert(item.native);
                owned[r].append(&item);
            }
        }
        // A path given out inside another one given out (claimed later by an
        // earlier rule's folder) is nested: the outer walk passes over it.
        QStringList nested;
        QHash<QByteArray, QList<QByteArray>> nestedByHolder;
        for (const QByteArray& path : std::as_const(claimed)) {
            bool isNested = false;
            for (const QByteArray& holder : holdersOf(path))
                if (claimedSet.contains(holder)) {
                    nestedByHolder[holder] << path;
                    isNested = true;
                }
            if (isNested)
                nested << QFile::decodeName(path);
        }
        const auto nestedInside = [&nestedByHolder](const QByteArray& path) {
            QList<QByteArray> inside = nestedByHolder.value(path);
            std::sort(inside.begin(), inside.end());
            return inside;
        };

        // What moving each item frees, by path, for this assignment: a file
        // from its listing, a folder by a walk of it (only while it is still
        // the folder listed), and a rule's own measure as it gives it.
        QHash<QByteArray, FreedSpace::Measured> sizes;
        QList<TreeWalk::Root> roots;
        QList<QByteArray> rootKeys;
        for (qsizetype r = 0; r < owned.size(); ++r) {
            for (const Located* const owner : owned[r]) {
                const Located& item = *owner;
                if (item.knownBytes) {
                    sizes.insert(item.native, {*item.knownBytes, 0, 0, {}});
                    continue;
                }
                if (item.listing && !item.listing->isFolder) {
                    if (item.listing->isFile)
                        sizes.insert(
                            item.native,
                            FreedSpace::ofFile(item.listing->listed.identity, item.listing->allocated, item.listing->links));
                    continue; // a link, a socket: nothing to free
                }
                const QByteArray key = sizeKey(item.native, nestedInside(item.native));
                if (const auto it = walkedSizes.constFind(key); it != walkedSizes.constEnd()) {
                    sizes.insert(item.native, *it);
                    continue;
                }
                roots.append({QFile::decodeName(item.native), 0, 0, 0, item.native,
                              item.listing ? item.listing->listed.identity : FileIdentity {}});
                rootKeys.append(key);
            }
        }
        if (!roots.isEmpty()) {
            TreeWalk::Options walk;
            walk.skipping = FileTreeWalker::pathForms(nested);
            const FreedSpace::Result walked = FreedSpace::measure(roots, walk);
            for (qsizetype n = 0; n < roots.size(); ++n) {
                walkedSizes.insert(rootKeys[n], walked.roots.value(n));
                sizes.insert(roots[n].native, walked.roots.value(n));
            }
        }
        // A folder keeps only the files of several names that another item
        // holds names of too: the rest can never go whole with what is
        // offered, and a cache of hard links to installed files would
        // otherwise carry each of them. A file item keeps its own.
        QHash<FileIdentity, int> holdersOfShared;
        for (const FreedSpace::Measured& measured : std::as_const(sizes))
            for (const SharedFile& file : measured.shared)
                ++holdersOfShared[file.identity];

        QList<std::pair<uint64_t, CleanupCandidate>> candidates; // with what each frees
        bool fell = false;
        for (qsizetype r = 0; r < owned.size(); ++r) {
            if (owned[r].isEmpty())
                continue;
            const CleanupRule& rule = rules.at(r);
            // What each item frees, ordered (largest first) before any item
            // is made: a long cache's items are made once, in their places,
            // and never moved about or grown into a larger list.
            QList<std::pair<const Located*, FreedSpace::Measured>> offeredItems;
            offeredItems.reserve(owned[r].size());
            for (const Located* const item : owned[r]) {
                FreedSpace::Measured measured = sizes.value(item->native);
                if (!(item->listing && item->listing->isFile))
                    measured.shared.removeIf(
                        [&holdersOfShared](const SharedFile& file) { return holdersOfShared.value(file.identity) < 2; });
                // A folder that holds nothing but folders offers nothing to clear.
                if ((measured.bytes == 0 || measured.bytes <= measured.folderBytes) && measured.shared.isEmpty())
                    continue; // frees nothing, alone or with anything else offered
                offeredItems.append({item, std::move(measured)});
            }
            std::stable_sort(offeredItems.begin(), offeredItems.end(),
                             [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
            QList<ReclaimableItem> items;
            items.reserve(offeredItems.size());
            for (auto& [owner, measured] : offeredItems) {
                const Located& item = *owner;
                // One that cannot be listed is offered unlisted: the move refuses it and says why.
                // Its key is its listing's folder and name, shared with the
                // listing: the path's bytes are held once.
                const bool atListing = item.listing && item.listing->listed.isAt(item.native);
                ReclaimableItem reclaimable {atListing ? ItemUrl::inFolder(item.listing->listed.folder, item.listing->listed.name)
                                                       : ItemUrl::fromNativePath(item.native),
                                             measured.bytes,
                                             item.listing ? std::optional(item.listing->modified) : std::nullopt,
                                             rule.label ? std::optional<QString>(rule.label(item.found)) : std::nullopt,
                                             false,
                                             item.listing ? item.listing->listed : ListedItem {},
                                             item.listing && item.listing->isFile ? item.listing->links : 1};
                reclaimable.shared = std::move(measured.shared);
                items.append(std::move(reclaimable));
            }
            offeredItems = {};
            const uint64_t total = bytesFreedBy(items);
            if (items.isEmpty() || total < minimumTotal(rule.safety)) {
                // Under its minimum the rule offers nothing, and the paths it
                // shares with later rules go to them on the next round.
                offered[r] = false;
                fell = true;
                continue;
            }
            candidates.append({total, CleanupCandidate {rule, std::move(items)}});
        }
        if (fell)
            continue;
        std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QList<CleanupCandidate> ordered;
        ordered.reserve(candidates.size());
        for (auto& [total, candidate] : candidates)
            ordered.append(std::move(candidate));
        judgePrecious(ordered, home);
        return ordered;
    }
}

void judgePrecious(QList<CleanupCandidate>& candidates, const QString& home)
{
    // One table of places and one resolved form of each folder serve every item.
    const ResolvedPath::FolderTable folders;
    const PreciousItems::Places places = PreciousItems::Places::of(home, folders);
    for (CleanupCandidate& candidate : candidates) {
        candidate.precious.clear();
        for (const ReclaimableItem& item : std::as_const(candidate.items)) {
            const QString standardized = ResolvedPath::standardized(item.url.toLocalFile());
            if (PreciousItems::reason(PreciousItems::itemForms(standardized, folders.withResolvedParent(standardized)), places))
                candidate.precious.insert(item.url);
        }
    }
}

} // namespace sprylo::CleanupScan
