#pragma once

#include <QLoggingCategory>

namespace sprylo::log {

inline constexpr const char* subsystem = "com.meridelkasto.sprylo";

// The logging category of one service, below the program's subsystem
// ("Trash" → "com.meridelkasto.sprylo.Trash"); created once, on first use.
const QLoggingCategory& category(const char* name);

} // namespace sprylo::log
