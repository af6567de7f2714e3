// The guided check-up's screens. The check-up page and its engine are not
// part of the program yet: until they are, this step draws nothing.
#include "Debug/PreviewSets.h"

namespace sprylo::PreviewSets {

void renderCheckUp(PreviewSession&, StorageEngine&)
{
}

} // namespace sprylo::PreviewSets
