#pragma once

#include "Apps/Leftover.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// What one application that is gone left behind.
struct OrphanGroup {
    QString identifier;                   // the identifier the items are named after; its identity
    QList<Leftover> leftovers;            // in the order found, every one an exact match
    std::optional<QDateTime> lastModified; // the newest modification among them

    const QString& id() const { return identifier; }
    uint64_t bytes() const;
    bool operator==(const OrphanGroup&) const = default;
};

} // namespace sprylo
