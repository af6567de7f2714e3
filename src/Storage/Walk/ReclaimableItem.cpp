#include "Storage/Walk/ReclaimableItem.h"

#include "Platform/FileNames.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace sprylo {

ItemPaths ItemPaths::of(const ItemUrl& url)
{
    return {url.nativePath(), QDir::cleanPath(url.toLocalFile())};
}

size_t qHash(const ReclaimableItem& item, size_t seed)
{
    // An absent date or label hashes apart from every present one.
    seed = qHashMulti(seed, item.url, item.bytes, item.modificationDate.has_value());
    if (item.modificationDate)
        seed = qHashMulti(seed, item.modificationDate->toMSecsSinceEpoch());
    seed = qHashMulti(seed, item.label.has_value());
    return item.label ? qHashMulti(seed, *item.label) : seed;
}

namespace {

// A file with several names listed whole (the home scan's large files)
// stands for one name of itself.
bool isListedWhole(const ReclaimableItem& item)
{
    return item.shared.isEmpty() && item.links > 1 && item.listed.identity.inode != 0;
}

} // namespace

uint64_t bytesFreedBy(const ReclaimableItem& item)
{
    if (isListedWhole(item))
        return 0; // its other names stay
    uint64_t freed = item.bytes;
    for (const SharedFile& file : item.shared)
        if (file.names >= file.links)
            freed += file.bytes;
    return freed;
}

uint64_t bytesFreedBy(const QList<ReclaimableItem>& items)
{
    // Few files have several names: only theirs are gathered, by identity,
    // with the names each item holds of them (an item listed twice holds
    // them once).
    struct Named {
        uint64_t links = 0;
        uint64_t bytes = 0;
        QHash<ItemUrl, uint64_t> namesByItem;
    };
    QHash<FileIdentity, Named> shared;
    const auto add = [&shared](const ItemUrl& url, const SharedFile& file) {
        Named& named = shared[file.identity];
        named.links = std::max(named.links, file.links);
        named.bytes = file.bytes;
        named.namesByItem.insert(url, file.names);
    };
    uint64_t freed = 0;
    for (const ReclaimableItem& item : items) {
        if (isListedWhole(item)) {
            add(item.url, SharedFile {item.listed.identity, item.links, 1, item.bytes});
            continue;
        }
        freed += item.bytes;
        for (const SharedFile& file : item.shared)
            add(item.url, file);
    }
    for (const Named& file : std::as_const(shared)) {
        uint64_t names = 0;
        for (const uint64_t held : file.namesByItem)
            names += held;
        if (names >= file.links)
            freed += file.bytes;
    }
    return freed;
}

} // namespace sprylo
