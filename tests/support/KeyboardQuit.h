#pragma once

#include "Platform/ChildProcess.h"

namespace sprylo::test {

// Quits a program the test started on its private X server as the program's
// user quits it: Ctrl+Q in a window of its own (one that X knows by the
// program's pid), given the keyboard first, since no window manager does.
// Pressed again while the program runs on and shows a window. Whether it
// ended within the test's patience; how it ended is the caller's to check.
// Needs xdotool.
bool quitWithCtrlQ(ChildProcess& program);

} // namespace sprylo::test
