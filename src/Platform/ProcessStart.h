#pragma once

namespace sprylo {

// What the program inherits from whoever started it, set right first thing.
//
// A launcher or a shell may start the program with its standard streams
// closed, or with the signals that ask it to quit ignored or blocked (nohup
// ignores SIGHUP; a shell without job control ignores SIGINT and SIGQUIT for
// what it puts in the background; some launchers block SIGTERM), and both
// pass on through exec.
//
// Main thread, before any other thread starts or descriptor opens.
namespace ProcessStart {

struct Settled {
    // Which of standard input, output and error were closed.
    bool inputClosed = false;
    bool outputClosed = false;
    bool errorClosed = false;
};

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed: the
// next descriptor opened (Qt's own wake-up descriptor, a file of the
// program's) would otherwise become that stream, and what is written to the
// stream would go into it. Gives SIGHUP, SIGINT, SIGQUIT and SIGTERM their
// default actions and unblocks them, so that the program ends when it is
// asked to (kill, a closed terminal, Ctrl+C). SIGPIPE is left as it came:
// a mode whose reader went away ends by it only when its starter lets it.
Settled settle();

} // namespace ProcessStart
} // namespace sprylo
