#pragma once

#include <QString>

namespace sprylo {

// Why moving to the Trash or emptying it did not happen.
struct StorageError {
    enum class Kind { trashFailed, cancelled };

    Kind kind = Kind::trashFailed;
    QString message; // for trashFailed: the sentence shown

    static StorageError trashFailed(QString message) { return {Kind::trashFailed, std::move(message)}; }
    static StorageError cancelled() { return {Kind::cancelled, QString()}; }

    QString localizedDescription() const { return kind == Kind::cancelled ? QStringLiteral("Cancelled.") : message; }
    bool operator==(const StorageError&) const = default;
};

} // namespace sprylo
