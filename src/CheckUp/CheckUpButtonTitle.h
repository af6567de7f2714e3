#pragma once

#include <QString>

#include <cstdint>

namespace sprylo {

// The title of the button that starts a check-up, from what is ticked.
namespace CheckUpButtonTitle {

// "Clear 1.2 GB, quit 2 apps and turn off 1 updater"; "Tick what to do"
// with nothing ticked. Counts below 1 count as none.
QString make(uint64_t cacheBytes, int appCount, int updaterCount);

} // namespace CheckUpButtonTitle
} // namespace sprylo
