#pragma once

#include <QString>

namespace sprylo {

// Why an action on the computer failed: a sentence for the user, shown as it
// stands (no prefix, no code).
struct DiagnosticsError {
    QString message;

    static DiagnosticsError remedyFailed(QString message) { return {std::move(message)}; }
    QString localizedDescription() const { return message; }
    bool operator==(const DiagnosticsError&) const = default;
};

} // namespace sprylo
