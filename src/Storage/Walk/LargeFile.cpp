/*
 * Hashes a file record from its URL, size and dates, including whether an opening date exists.
 */
#include "Storage/Walk/LargeFile.h"

namespace sprylo {

size_t qHash(const LargeFile& file, size_t seed)
{
    seed = qHashMulti(seed, file.url, file.bytes, file.modificationDate.toMSecsSinceEpoch(), file.lastOpenedDate.has_value());
    return file.lastOpenedDate ? qHashMulti(seed, file.lastOpenedDate->toMSecsSinceEpoch()) : seed;
}

} // namespace sprylo
