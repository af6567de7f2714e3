#pragma once

#include "Browsers/BrowserReport.h"
#include "Diagnostics/Finding.h"

#include <QList>

#include <cstdint>

namespace sprylo {

// Warns when a running browser holds a large share of memory while its own
// Memory Saver is off. Stateless; any thread.
namespace BrowserSettingsCheck {

// At most one finding per report, in the reports' order.
QList<Finding> findings(const QList<BrowserReport>& reports, uint64_t physicalMemory);

} // namespace BrowserSettingsCheck
} // namespace sprylo
