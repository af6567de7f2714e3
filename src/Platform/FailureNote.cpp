/*
 * Swaps an atomic flag so that only the first failure since recovered() logs, even across threads.
 */
#include "Platform/FailureNote.h"

#include "Platform/LogCategory.h"

namespace sprylo {

bool FailureNote::failed(const QString& message) const
{
    if (m_failing.exchange(true, std::memory_order_relaxed))
        return false;
    qCWarning(log::category(m_category)).noquote() << message;
    return true;
}

} // namespace sprylo
