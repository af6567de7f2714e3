#pragma once

#include "Health/BatteryHealth.h"
#include "Platform/PowerSupply.h"
#include "Platform/SystemRoots.h"

#include <QList>

#include <optional>

namespace sprylo {

// The battery that powers the computer, from the kernel's power supplies.
// Blocking, stateless, safe from any thread.
namespace BatteryReader {

// Absent when no battery powers the computer or none tells its design capacity.
std::optional<BatteryHealth> read(const SystemRoots& roots = SystemRoots::real());

// The first battery that powers the computer (not a mouse's or a phone's) and
// gives both full and design capacity, as energy or as charge.
std::optional<BatteryHealth> parse(const QList<PowerSupplyInfo>& supplies);

} // namespace BatteryReader
} // namespace sprylo
