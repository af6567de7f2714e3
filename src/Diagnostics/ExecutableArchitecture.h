#pragma once

#include "Diagnostics/TranslatedApps.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// Which processors an application's programs are built for, from their ELF
// headers (at most the first 64 bytes of each file). Stateless; any thread.
namespace ExecutableArchitecture {

// The processor one program is built for; absent for anything that is not a
// whole ELF header of a program or shared object.
std::optional<uint16_t> machine(const QString& path);

// The processors of the programs and shared objects in a folder and in its
// folders one level down, reading at most `maxFiles` files.
QSet<uint16_t> machinesIn(const QString& folder, int maxFiles = 400);

// The application ships code for this processor: a Flatpak installed for its
// architecture, an AppImage of the same application built for it beside the
// running one, or a program built for it in the application's own folder.
// Without a folder of its own, it ships none that can be seen.
bool shipsCodeFor(const TranslatedApps::App& app, uint16_t machine);

} // namespace ExecutableArchitecture
} // namespace sprylo
