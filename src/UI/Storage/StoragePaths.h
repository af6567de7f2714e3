#pragma once

#include <QString>

namespace sprylo {

// How the storage pages write paths.
namespace StoragePaths {

// The path with the home folder written as "~", in the form shown to a
// person (FileNames::visible).
QString tilde(const QString& path);

} // namespace StoragePaths
} // namespace sprylo
