#pragma once

#include <QByteArray>

namespace sprylo {

// Standard output of the command-line modes, every write checked. Output
// that was lost (a full disk, a closed descriptor) is never reported as
// success: the mode says so once on standard error as it ends, and ends with
// a failure status. A reader that went away (a closed pipe) ends the program
// by SIGPIPE, as it ends other tools, unless whoever started the program
// ignores that signal: then it is a write error like the others.
//
// Main thread only.
namespace StandardOutput {

// Notes how the program was started to treat SIGPIPE. Called first thing,
// before Qt's network and process code set the signal aside for themselves.
void noteStartingSignals();

// Standard output was closed when the program started (ProcessStart holds
// its place with /dev/null): every write fails as a write to a closed
// descriptor does (EBADF), and nothing is written.
void noteClosed();

// Runs `cleanUp` right before a closed pipe ends the program, so that a mode
// can remove what it keeps in the temporary folder; null: nothing runs. A
// mode that sets it blocks SIGPIPE in every thread, so that no write ends
// the program before this ran.
void setBeforeBrokenPipe(void (*cleanUp)());

// Writes `bytes` and flushes them.
void write(const QByteArray& bytes);

// The status to end with: `status` when all that was written reached
// standard output; otherwise "sprylo: write error: …" on standard error and
// `status`, or 1 when that was 0.
int finish(int status);

} // namespace StandardOutput
} // namespace sprylo
