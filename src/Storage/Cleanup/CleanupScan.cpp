#include "Storage/Cleanup/CleanupScan.h"

#include "Core/ParallelMap.h"
#include "Platform/FileIdentity.h"
#include "Platform/FileNames.h"
#include "Platform/ResolvedPath.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "Storage/Trash/Service/TrashGuard.h"
#include "Storage/Trash/Service/TrashService.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/ScannedTree.h"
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

// What a rule located and may be measured, before sizing.
struct Located {
    QByteArray native;                  // cleaned, the file system's bytes
    QString path;                       // the same as text: for places, labels and the rule's own measure
    std::optional<uint64_t> knownBytes; // from the rule's own measure
};

// When the item at `path` was last changed, when it is still the one
// listed: a date read of another file put there since is none of its own.
std::optional<QDateTime> modificationDate(const QByteArray& path, const std::optional<ListedItem>& listed)
{
    struct stat st {};
    const std::optional<FileIdentity> identity = FileIdentity::read(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, &st);
    if (!identity || (listed && *identity != listed->identity))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
}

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

// Whether the text names the same bytes (a name that is not UTF-8 does not).
bool isSpelledAlike(const QByteArray& native, const QString& text)
{
    return QFile::encodeName(text) == native;
}

} // namespace

uint64_t minimumTotal(CleanupRule::Safety safety)
{
    return safety == CleanupRule::Safety::refillsWithUse ? 20'000'000 : 1'000'000;
}

QList<CleanupCandidate> measure(const QString& home, const QList<CleanupRule>& rules, const QList<InUseGuard::OpenApp>& apps,
                                const Options& options)
{
    // Locating may itself search folders: rules look in parallel. Items
    // are kept as the file system names them: walked, listed and moved by
    // those bytes, so a name that is not UTF-8 counts as every other.
    const TrashGuard guard(home, TrashService::allowedRootsOutsideHome());
    const QList<QList<Located>> located = parallelMapped(rules.size(), [&](qsizetype i) {
        const CleanupRule& rule = rules.at(i);
        QList<Located> kept;
        if (!rule.locate)
            return kept;
        QList<QByteArray> natives;
        QStringList paths;
        for (const QByteArray& native : rule.locate(home)) {
            const QString path = QFile::decodeName(native);
            if (!rule.heldBy && InUseGuard::appUsing(path, apps))
                continue; // a running application uses it and the rule names none to close
            natives << native;
            paths << path;
        }
        QHash<QString, uint64_t> measured;
        if (rule.measure && !paths.isEmpty())
            measured = rule.measure(paths);
        QSet<QByteArray> seen;
        for (qsizetype n = 0; n < natives.size(); ++n) {
            // What the Trash guard would refuse by its place is never offered.
            const QByteArray clean = cleaned(natives.at(n));
            const QString& path = paths.at(n);
            if (seen.contains(clean) || guard.placeRefusal(path))
                continue;
            seen.insert(clean);
            kept.append(
                {clean, QDir::cleanPath(path), measured.contains(path) ? std::optional(measured.value(path)) : std::nullopt});
        }
        return kept;
    });

    // Sizes already walked, by path and the nested paths its walk passed over.
    QHash<QByteArray, uint64_t> walkedSizes;
    // Each item as it is found, taken once whatever the rounds, before it is
    // sized: the size is of the item listed (the model's total of that very
    // folder, a walk that counts nothing once another is in its place), so
    // what a row shows is what it carries to the Trash.
    QHash<QByteArray, std::optional<ListedItem>> listings;
    const auto listing = [&listings](const QByteArray& path) {
        auto it = listings.find(path);
        if (it == listings.end())
            it = listings.insert(path, ListedItem::at(path));
        return *it;
    };
    const auto sizeKey = [](const QByteArray& path, const QList<QByteArray>& nestedInside) {
        return path + '\n' + nestedInside.join('\n');
    };

    QList<bool> offered(rules.size(), true);
    for (;;) {
        // Each path goes to the first rule still offered that found it, and
        // nothing inside a path already given out is given again.
        QList<QByteArray> claimed;
        QSet<QByteArray> claimedSet;
        QList<QList<Located>> owned(rules.size());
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
                owned[r].append(item);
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

        QHash<QByteArray, uint64_t> sizes; // by path, for this assignment
        QList<TreeWalk::Root> roots;
        QList<QByteArray> rootKeys;
        for (qsizetype r = 0; r < owned.size(); ++r) {
            for (const Located& item : owned[r]) {
                if (item.knownBytes) {
                    sizes.insert(item.native, *item.knownBytes);
                    continue;
                }
                const QList<QByteArray> inside = nestedInside(item.native);
                const std::optional<ListedItem> listed = listing(item.native);
                // The model keeps its folders as text: it is asked only for a path the text names.
                if (options.sizesFromModel && options.tree && listed && inside.isEmpty() && isSpelledAlike(item.native, item.path)) {
                    if (const auto known = options.tree->measure(item.path, options.withheld, listed->identity)) {
                        sizes.insert(item.native, known->bytes);
                        continue;
                    }
                }
                const QByteArray key = sizeKey(item.native, inside);
                if (const auto it = walkedSizes.constFind(key); it != walkedSizes.constEnd()) {
                    sizes.insert(item.native, *it);
                    continue;
                }
                roots.append({item.path, 0, 0, 0, item.native, listed ? listed->identity : FileIdentity {}});
                rootKeys.append(key);
            }
        }
        if (!roots.isEmpty()) {
            TreeWalk::Options walk;
            walk.skipping = FileTreeWalker::pathForms(nested);
            walk.keepFolderTotals = options.recordIntoModel && options.tree;
            const TreeWalk::Result walked = TreeWalk::run(roots, walk);
            for (qsizetype n = 0; n < roots.size(); ++n) {
                // A folder that holds nothing but folders offers nothing to clear.
                const uint64_t bytes = walked.rootBytes.value(n) > walked.rootFolderBytes.value(n) ? walked.rootBytes.value(n) : 0;
                walkedSizes.insert(rootKeys[n], bytes);
                sizes.insert(roots[n].native, bytes);
            }
            if (walk.keepFolderTotals) {
                // A folder whose walk passed over a nested rule's folder has no full total.
                TreeWalk::FolderTotals folders = walked.folders;
                folders.markHolders(nested);
                options.tree->record(folders, options.withheld);
            }
        }

        QList<CleanupCandidate> candidates;
        bool fell = false;
        for (qsizetype r = 0; r < owned.size(); ++r) {
            if (owned[r].isEmpty())
                continue;
            const CleanupRule& rule = rules.at(r);
            QList<ReclaimableItem> items;
            uint64_t total = 0;
            for (const Located& item : owned[r]) {
                const uint64_t bytes = sizes.value(item.native);
                if (bytes == 0)
                    continue;
                total += bytes;
                // One that cannot be listed is offered unlisted: the move refuses it and says why.
                const std::optional<ListedItem> listed = listing(item.native);
                items.append({FileNames::url(item.native), bytes, modificationDate(item.native, listed),
                              rule.label ? std::optional<QString>(rule.label(item.path)) : std::nullopt, false,
                              listed.value_or(ListedItem {})});
            }
            if (items.isEmpty() || total < minimumTotal(rule.safety)) {
                // Under its minimum the rule offers nothing, and the paths it
                // shares with later rules go to them on the next round.
                offered[r] = false;
                fell = fell || !items.isEmpty() || !owned[r].isEmpty();
                continue;
            }
            std::stable_sort(items.begin(), items.end(),
                             [](const ReclaimableItem& a, const ReclaimableItem& b) { return a.bytes > b.bytes; });
            candidates.append({rule, items});
        }
        if (fell)
            continue;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const CleanupCandidate& a, const CleanupCandidate& b) { return a.bytes() > b.bytes(); });
        judgePrecious(candidates, home);
        return candidates;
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
