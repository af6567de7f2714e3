#pragma once

namespace sprylo {

// How a health reading is judged, from fine to needing the user.
enum class HealthLevel { good, attention, poor };

} // namespace sprylo
