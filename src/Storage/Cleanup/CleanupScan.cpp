#include "Storage/Cleanup/CleanupScan.h"

#include "Core/ParallelMap.h"
#include "Core/PathContainment.h"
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

#include <sys/stat.h>

namespace sprylo::CleanupScan {

namespace {

// What a rule located and may be measured, before sizing.
struct Located {
    QString path;                       // cleaned
    std::optional<uint64_t> knownBytes; // from the rule's own measure
};

std::optional<QDateTime> modificationDate(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
}

// The folders that hold a cleaned path, nearest first ("/a/b/c": "/a/b",
// "/a", "/"). Looking each up in a set keeps the claims below linear in the
// items a rule finds: a cache of ten thousand thumbnails is common.
QStringList holdersOf(const QString& path)
{
    QStringList holders;
    for (QString holder = PathContainment::parentOf(path); !holder.isEmpty(); holder = PathContainment::parentOf(holder))
        holders << holder;
    return holders;
}

} // namespace

uint64_t minimumTotal(CleanupRule::Safety safety)
{
    return safety == CleanupRule::Safety::refillsWithUse ? 20'000'000 : 1'000'000;
}

QList<CleanupCandidate> measure(const QString& home, const QList<CleanupRule>& rules, const QList<InUseGuard::OpenApp>& apps,
                                const Options& options)
{
    // Locating may itself search folders: rules look in parallel.
    const TrashGuard guard(home, TrashService::allowedRootsOutsideHome());
    const QList<QList<Located>> located = parallelMapped(rules.size(), [&](qsizetype i) {
        const CleanupRule& rule = rules.at(i);
        QList<Located> kept;
        if (!rule.locate)
            return kept;
        QStringList paths;
        for (const QString& path : rule.locate(home)) {
            if (!rule.heldBy && InUseGuard::appUsing(path, apps))
                continue; // a running application uses it and the rule names none to close
            paths << path;
        }
        QHash<QString, uint64_t> measured;
        if (rule.measure && !paths.isEmpty())
            measured = rule.measure(paths);
        QSet<QString> seen;
        for (const QString& path : paths) {
            // What the Trash guard would refuse by its place is never offered.
            const QString clean = QDir::cleanPath(path);
            if (seen.contains(clean) || guard.placeRefusal(path))
                continue;
            seen.insert(clean);
            kept.append({clean, measured.contains(path) ? std::optional(measured.value(path)) : std::nullopt});
        }
        return kept;
    });

    // Sizes already walked, by path and the nested paths its walk passed over.
    QHash<QString, uint64_t> walkedSizes;
    // Each item as it is found, taken once whatever the rounds.
    QHash<QString, std::optional<ListedItem>> listings;
    const auto listing = [&listings](const QString& path) {
        auto it = listings.find(path);
        if (it == listings.end())
            it = listings.insert(path, ListedItem::at(path));
        return *it;
    };
    const auto sizeKey = [](const QString& path, const QStringList& nestedInside) {
        return path + QLatin1Char('\n') + nestedInside.join(QLatin1Char('\n'));
    };

    QList<bool> offered(rules.size(), true);
    for (;;) {
        // Each path goes to the first rule still offered that found it, and
        // nothing inside a path already given out is given again.
        QStringList claimed;
        QSet<QString> claimedSet;
        QList<QList<Located>> owned(rules.size());
        for (qsizetype r = 0; r < located.size(); ++r) {
            if (!offered[r])
                continue;
            for (const Located& item : located[r]) {
                const QStringList holders = holdersOf(item.path);
                if (claimedSet.contains(item.path)
                    || std::any_of(holders.cbegin(), holders.cend(), [&](const QString& h) { return claimedSet.contains(h); }))
                    continue;
                claimed << item.path;
                claimedSet.insert(item.path);
                owned[r].append(item);
            }
        }
        // A path given out inside another one given out (claimed later by an
        // earlier rule's folder) is nested: the outer walk passes over it.
        QStringList nested;
        QHash<QString, QStringList> nestedByHolder;
        for (const QString& path : claimed) {
            bool isNested = false;
            for (const QString& holder : holdersOf(path))
                if (claimedSet.contains(holder)) {
                    nestedByHolder[holder] << path;
                    isNested = true;
                }
            if (isNested)
                nested << path;
        }
        const auto nestedInside = [&nestedByHolder](const QString& path) {
            QStringList inside = nestedByHolder.value(path);
            inside.sort();
            return inside;
        };

        QHash<QString, uint64_t> sizes; // by path, for this assignment
        QList<TreeWalk::Root> roots;
        QStringList rootKeys;
        for (qsizetype r = 0; r < owned.size(); ++r) {
            for (const Located& item : owned[r]) {
                if (item.knownBytes) {
                    sizes.insert(item.path, *item.knownBytes);
                    continue;
                }
                const QStringList inside = nestedInside(item.path);
                if (options.sizesFromModel && options.tree && inside.isEmpty()) {
                    if (const auto known = options.tree->measure(item.path, options.withheld)) {
                        sizes.insert(item.path, known->bytes);
                        continue;
                    }
                }
                const QString key = sizeKey(item.path, inside);
                if (const auto it = walkedSizes.constFind(key); it != walkedSizes.constEnd()) {
                    sizes.insert(item.path, *it);
                    continue;
                }
                roots.append({item.path});
                rootKeys.append(key);
            }
        }
        if (!roots.isEmpty()) {
            TreeWalk::Options walk;
            walk.skipping = FileTreeWalker::pathForms(nested);
            walk.keepFolderTotals = options.recordIntoModel && options.tree;
            const TreeWalk::Result walked = TreeWalk::run(roots, walk);
            for (qsizetype n = 0; n < roots.size(); ++n) {
                walkedSizes.insert(rootKeys[n], walked.rootBytes.value(n));
                sizes.insert(roots[n].path, walked.rootBytes.value(n));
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
                const uint64_t bytes = sizes.value(item.path);
                if (bytes == 0)
                    continue;
                total += bytes;
                // One that cannot be listed is offered unlisted: the move refuses it and says why.
                items.append({QUrl::fromLocalFile(item.path), bytes, modificationDate(item.path),
                              rule.label ? std::optional<QString>(rule.label(item.path)) : std::nullopt, false,
                              listing(item.path).value_or(ListedItem {})});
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
