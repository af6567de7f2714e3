#pragma once

#include <QJsonValue>

#include <cstdint>
#include <optional>

namespace sprylo {

// A JSON number that is a whole, non-negative byte count or counter;
// absent for anything else (negative, fractional, text, too large).
std::optional<uint64_t> jsonUnsigned(const QJsonValue& value);

} // namespace sprylo
