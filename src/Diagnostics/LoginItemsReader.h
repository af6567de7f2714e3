#pragma once

#include "Platform/AutostartEntries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace sprylo {

// The applications that open when the user logs in: the XDG autostart
// entries that apply to this desktop. Reading them needs no permission.
// Stateless; blocking (it reads files), so callers run it off the main thread.
namespace LoginItemsReader {

struct Failure {
    enum class Kind { unavailable, notAllowed };
    Kind kind = Kind::unavailable;
    QString message; // for unavailable: the sentence the card shows

    static Failure unavailable(QString message) { return {Kind::unavailable, std::move(message)}; }
    static Failure notAllowed() { return {Kind::notAllowed, {}}; }
    bool operator==(const Failure&) const = default;
};

// Every entry that applies to this desktop, on or off, sorted by name
// (case-insensitive, as the user's language sorts).
struct Result {
    std::optional<QList<AutostartEntry>> entries;
    std::optional<Failure> failure;

    // The names of the entries that open at login, in order.
    QStringList names() const;
};

Result read(const AutostartEntries& source = AutostartEntries());

} // namespace LoginItemsReader
} // namespace sprylo
