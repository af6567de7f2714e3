#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// The one way the program runs an outside command-line tool: an argument
// vector (never a shell), standard output captured, standard error discarded,
// every wait bounded and the child always reaped.
namespace Tool {

// Seconds a tool gets after SIGTERM before it is killed, and the longest wait
// for the output to close once the tool has exited (a descendant may hold it).
inline constexpr double terminationGrace = 1.0;
inline constexpr double outputDrainLimit = 1.0;

// Runs `path` with `arguments`. `environment` is merged into the program's own
// environment, its values winning; empty means the environment is inherited.
// Answers the whole standard output when the tool exits with status 0; nothing
// for a missing or non-executable path, a failed launch, a time-out (the tool
// and its process group are then terminated) or any other exit.
std::optional<QByteArray> run(const std::optional<QString>& path, const QStringList& arguments,
                              double timeout, const QMap<QString, QString>& environment = {});

// The first candidate that is an executable regular file.
std::optional<QString> find(const QStringList& candidates);

bool isExecutableFile(const QString& path);

} // namespace Tool
} // namespace sprylo
