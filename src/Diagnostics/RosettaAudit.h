#pragma once

#include "Diagnostics/Finding.h"
#include "Diagnostics/TranslatedApps.h"

#include <QHash>
#include <QList>

#include <cstdint>

namespace sprylo {

// Finds the running applications that a binary translator runs (programs
// built for another processor), tells those whose own files already hold
// code for this computer's processor from the others, and offers to relaunch
// the first kind from their menu entries. Stateless; the findings are made on
// a background task.
namespace RosettaAudit {

// The native-available finding, then the foreign-only one, each when not empty.
QList<Finding> findings(const QHash<int32_t, uint64_t>& processFootprints, const TranslatedApps& apps);

} // namespace RosettaAudit
} // namespace sprylo
