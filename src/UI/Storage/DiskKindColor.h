#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"
#include "UI/Components/Widgets/TextLabel.h"

namespace sprylo {

// The colour of each kind of disk content, the same wherever a storage
// screen draws a category.
ColorRole diskKindColor(DiskBreakdown::Kind kind);

} // namespace sprylo
