#pragma once

#include "Core/MemorySnapshot.h"

#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// The figure shown next to the gauge in the menu bar.
enum class MenuBarReadout { pressure, memoryUsed, swapUsed, none };

namespace MenuBarReadouts {

QList<MenuBarReadout> all(); // declaration order
QString stringValue(MenuBarReadout readout);
// Exact, case-sensitive match of a string value.
std::optional<MenuBarReadout> fromString(const QString& value);
QString label(MenuBarReadout readout); // as on the settings page

// The percent to show for a snapshot, unrounded; absent for `none`.
std::optional<double> value(MenuBarReadout readout, const MemorySnapshot& snapshot);

} // namespace MenuBarReadouts
} // namespace sprylo
