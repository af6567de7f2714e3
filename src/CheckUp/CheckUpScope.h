#pragma once

namespace sprylo {

// What the guided check-up covers: everything it can do, or the caches only.
enum class CheckUpScope { everything, caches };

} // namespace sprylo
