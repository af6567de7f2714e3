#pragma once

#include "Diagnostics/Finding.h"
#include "Diagnostics/TranslatedApps.h"

#include <QHash>
#include <QList>

#include <cstdint>

namespace sprylo {

// Finds the running applications that run translated, tells those that ship
// native code from the Intel-only ones, and offers to relaunch the first
// kind natively. Stateless; the findings are made on a background task.
namespace RosettaAudit {

// The native-available finding, then the Intel-only one, each when not empty.
QList<Finding> findings(const QHash<int32_t, uint64_t>& processFootprints, const TranslatedApps& apps);

} // namespace RosettaAudit
} // namespace sprylo
