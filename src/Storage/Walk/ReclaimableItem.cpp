#include "Storage/Walk/ReclaimableItem.h"

#include "Platform/FileNames.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace sprylo {

ItemPaths ItemPaths::of(const UrlKey& url)
{
    return {FileNames::nativePath(url), QDir::cleanPath(url.url().toLocalFile()), url};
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

uint64_t bytesFreedBy(const QList<ReclaimableItem>& items)
{
    uint64_t freed = 0;
    struct Named {
        QSet<QUrl> names;
        uint64_t links = 1;
        uint64_t bytes = 0;
    };
    QHash<FileIdentity, Named> shared;
    for (const ReclaimableItem& item : items) {
        if (item.links <= 1 || item.listed.identity.inode == 0) {
            freed += item.bytes;
            continue;
        }
        Named& file = shared[item.listed.identity];
        file.names.insert(item.url);
        file.links = item.links;
        file.bytes = item.bytes;
    }
    for (const Named& file : std::as_const(shared)) {
        if (uint64_t(file.names.size()) >= file.links)
            freed += file.bytes;
    }
    return freed;
}

} // namespace sprylo
