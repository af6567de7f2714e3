#pragma once

#include "Platform/ProcessTable.h"

#include <QStringList>

#include <optional>

namespace sprylo {

// The command-line arguments of another process, as the browser inspector
// classifies them.
namespace ProcessArguments {

// Absent when the kernel will not give them: another user's process behind a
// hidden /proc, a process that has ended, a kernel thread (no arguments).
std::optional<QStringList> read(int32_t pid, const ProcessTable& table = ProcessTable());

// The arguments as the program started with them. A process that rewrote its
// title into one space-separated string over its old argument area (as
// Chromium's helpers do on Linux) has that string split at its spaces.
QStringList unrewritten(const QStringList& kernelArguments);

} // namespace ProcessArguments
} // namespace sprylo
