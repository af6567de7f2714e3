/*
 * Tells whether a run changed anything; failures and notes alone don't count.
 */
#include "CheckUp/CheckUpResult.h"

namespace sprylo {

bool CheckUpResult::didAnything() const
{
    return movedCount > 0 || (memory && !memory->appsHandled.isEmpty()) || !updatersTurnedOff.isEmpty();
}

} // namespace sprylo
