#pragma once

#include "Core/VolumeCapacity.h"
#include "Diagnostics/Finding.h"

#include <QList>

#include <optional>

namespace sprylo {

// Warns when the startup disk has too little free space for the system to
// move memory out to swap. Stateless; any thread.
namespace DiskHeadroomCheck {

// At most one finding, for the startup volume (absent: cannot be read).
QList<Finding> findings(const std::optional<VolumeCapacity>& volume);
QList<Finding> findings();

} // namespace DiskHeadroomCheck
} // namespace sprylo
