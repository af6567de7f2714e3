#pragma once

#include <QStringList>

#include <functional>

namespace sprylo {

// Where every run enters: the command-line modes, or the desktop application.
namespace SpryloApp {

enum class Mode { renderPreview, exportCleanupRules, checkAppUpdates, diagnose, application };

struct Dispatch {
    Mode mode = Mode::application;
    QString argument; // the directory or path that follows a mode word
};

// Decides which mode an argument list asks for (the program's path first).
Dispatch dispatch(const QStringList& arguments);

// The process entry: runs the mode or the application; returns the exit status.
int main(int argc, char** argv);

// Runs an operation on the main thread, turning the event loop until it
// calls its completion function.
void runUntilComplete(const std::function<void(std::function<void()> done)>& operation);

} // namespace SpryloApp
} // namespace sprylo
