#include "Storage/Walk/ReclaimableItem.h"

namespace sprylo {

size_t qHash(const ReclaimableItem& item, size_t seed)
{
    // An absent date or label hashes apart from every present one.
    seed = qHashMulti(seed, item.url, item.bytes, item.modificationDate.has_value());
    if (item.modificationDate)
        seed = qHashMulti(seed, item.modificationDate->toMSecsSinceEpoch());
    seed = qHashMulti(seed, item.label.has_value());
    return item.label ? qHashMulti(seed, *item.label) : seed;
}

} // namespace sprylo
