#pragma once

#include "Apps/Leftover.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// What one application that is gone left behind.
struct OrphanGroup {
    QString identifier; // the identifier the items are named after; its identity
    // The application's name, for data found by the folder names it uses
    // rather than by an identifier ("Firefox", "PyCharmCE2024.1").
    std::optional<QString> name;
    QList<Leftover> leftovers;             // in the order found, every one an exact match
    std::optional<QDateTime> lastModified; // the newest modification among them

    const QString& id() const { return identifier; }
    uint64_t bytes() const;
    bool operator==(const OrphanGroup&) const = default;
};

} // namespace sprylo
