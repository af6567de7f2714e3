#pragma once

#include <QString>

namespace sprylo {

// Says in plain words where a file lives: "your home folder", "~/Documents",
// "a temporary folder", "x, a temporary folder", "a system folder", or the
// folder's full path.
QString friendlyFolder(const QString& itemPath, const QString& home, const QString& temporaryDirectory);
// The same for the current user's home folder and temporary directory, in
// the form shown to a person (FileNames::visible).
QString friendlyFolder(const QString& itemPath);

} // namespace sprylo
