#pragma once

#include "Apps/AppUpdateChecker.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

namespace sprylo {

// Where every run enters: the command-line modes, or the desktop application.
namespace SpryloApp {

enum class Mode { help, version, badArgument, renderPreview, exportCleanupRules, checkAppUpdates, diagnose, application };

struct Dispatch {
    Mode mode = Mode::application;
    QString argument; // the directory or path that follows a mode word
    // With `badArgument`: the one line naming what is wrong ("unknown option '--x'").
    QString error;
    // A line for standard error that does not stop the run (a window name
    // nobody knows, which opens Home instead).
    QString notice;
};

// Decides which mode an argument list asks for (the program's path first).
// Every argument is checked before anything runs: an unknown option, a stray
// word or a mode without its value is `badArgument`, whatever else is there.
Dispatch dispatch(const QStringList& arguments);

// The text of "--help": the usage, then each mode and launch word on a line.
QString usage();

// The process entry: runs the mode or the application; returns the exit status.
int main(int argc, char** argv);

// What "--check-app-updates" prints and its exit status: "Checked N of M
// apps" and the updates on standard output; each application that could
// not be checked, and package lists older than a week, on standard error;
// status 1 when any check failed.
struct UpdateReport {
    QString standardOutput;
    QString standardError;
    int exitStatus = 0;
};
UpdateReport updateReport(int installedCount, const AppUpdateChecker::Result& result, const QDateTime& now);

// Runs an operation on the main thread, turning the event loop until it
// calls its completion function.
void runUntilComplete(const std::function<void(std::function<void()> done)>& operation);

} // namespace SpryloApp
} // namespace sprylo
