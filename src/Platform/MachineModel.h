#pragma once

#include "Platform/SystemRoots.h"

#include <QString>

namespace sprylo {

// The computer's maker and model as the firmware names them: DMI's
// sys_vendor and product_name, else the device tree's model (ARM boards).
namespace MachineModel {

// "LENOVO 20XW", "Raspberry Pi 4 Model B Rev 1.4"; empty when nothing names it.
QString read(const SystemRoots& roots = SystemRoots::real());

} // namespace MachineModel
} // namespace sprylo
