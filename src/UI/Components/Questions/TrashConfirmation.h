#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The questions asked before anything goes to the Trash. Each says what will
// move, how much space it takes and that it can be put back, and answers true
// only when the user chose "Move to Trash". Main thread; blocks until answered.
namespace TrashConfirmation {

bool confirm(int count, uint64_t bytes, const std::optional<QString>& note = std::nullopt);
bool confirm(const QString& itemPath, uint64_t bytes, const std::optional<QString>& cloudDrive,
             const std::optional<QString>& note = std::nullopt);

} // namespace TrashConfirmation
} // namespace sprylo
