#pragma once

#include <QString>
#include <QVariant>

namespace sprylo {

// The program's own version information.
namespace Bundle {

// The short version text of this program, "development" when it has none.
QString shortVersion();

// A declared version as the short version: the text itself when it is a
// non-empty string, otherwise "development".
QString shortVersion(const QVariant& declared);

// The identifier the program is known by to the desktop (its desktop-file id).
QString identifier();

} // namespace Bundle
} // namespace sprylo
