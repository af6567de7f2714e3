#pragma once

#include "Core/MemorySnapshot.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

class QTextStream;

namespace sprylo {

// The plain-text report of "--diagnose", printed to standard output.
namespace DiagnosticsDump {

// Prints the whole report and then calls done (on the main thread).
void run(const QStringList& arguments, std::function<void()> done);

// The pieces of the report, each ending in a line feed.
QString header(const QDateTime& now);
QString memorySection(const std::optional<MemorySnapshot>& snapshot);

// A text fitted to exactly `width` characters: cut, or padded with spaces.
QString cell(const QString& text, int width);
// Splits at line feeds, drops empty lines, prefixes each remaining line.
QString indent(const QString& text, const QString& prefix);

} // namespace DiagnosticsDump
} // namespace sprylo
