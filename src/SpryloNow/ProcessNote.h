#pragma once

#include <QString>

namespace sprylo {

// A short line shown under an application in the process lists: why the
// one-click fix suggests it ("Grew 1.2 GB recently" as a warning, "Unused for
// 2 hr" as a plain note).
struct ProcessNote {
    QString text;
    bool isWarning = false;

    bool operator==(const ProcessNote&) const = default;
};

} // namespace sprylo
