#pragma once

#include "Platform/SystemRoots.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace sprylo {

// The command-line arguments of another process, from /proc/<pid>/cmdline.
namespace ProcessArguments {

// Absent when the kernel will not give them (another user's process with a
// hidden /proc, a process that has ended, a kernel thread).
std::optional<QStringList> read(qint32 pid, const SystemRoots& roots = SystemRoots::real());

// The arguments in the kernel's cmdline bytes: strings ended by NUL bytes, the
// last one possibly unterminated; invalid UTF-8 becomes U+FFFD. A process that
// rewrote its title into one space-separated string (as Chromium's helpers do)
// has that string split at its spaces. Absent for no bytes at all.
std::optional<QStringList> parse(const QByteArray& bytes);

} // namespace ProcessArguments
} // namespace sprylo
