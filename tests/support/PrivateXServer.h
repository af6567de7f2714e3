#pragma once

namespace sprylo::test {

// Tests that need a real X server run on one of their own: main() calls
// this first, and the test re-starts itself under xvfb-run, so it never
// touches the display of the person running it.
namespace PrivateXServer {

// Re-executes the program under xvfb-run (a small screen, no TCP) unless it
// already runs there; returns only when it does, or when no private server
// can be had (then isRunning() is false and the test skips).
void reexecUnder(int argc, char** argv, const char* screen = "320x240x24");
bool isRunning();

} // namespace PrivateXServer
} // namespace sprylo::test
