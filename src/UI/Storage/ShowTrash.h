#pragma once

#include "Platform/FileManager.h"

namespace sprylo {

// The Trash buttons' "Show": the Trash in the file manager, or, when no file
// manager takes it, an alert that says so and where the Trash is.
namespace ShowTrash {

void run(FileManager::FolderOpener open = {});

} // namespace ShowTrash
} // namespace sprylo
