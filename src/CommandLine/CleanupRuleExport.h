#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sprylo {

// Writes the cleanup knowledge to a file for review outside the program: the
// built-in rules with their safety and cost, one entry for the generated
// application-cache rules, and the kinds of data an uninstall looks for.
namespace CleanupRuleExport {

// The document as pretty-printed JSON with sorted keys and plain slashes.
QByteArray document();

// Writes the document to `path` (relative paths against the working
// directory), replacing any file there. Answers the error text on failure.
std::optional<QString> write(const QString& path);

} // namespace CleanupRuleExport
} // namespace sprylo
