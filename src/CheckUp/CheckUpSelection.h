#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace sprylo {

// What the user ticked in a check-up: cache items by their URL,
// applications by their pid, updater units by their id (not their name).
// It may hold entries the plan no longer offers; whoever acts on it
// intersects it with the plan first.
struct CheckUpSelection {
    QSet<QUrl> caches;
    QSet<int32_t> apps;
    QSet<QString> updaters;

    bool isEmpty() const { return caches.isEmpty() && apps.isEmpty() && updaters.isEmpty(); }
    bool operator==(const CheckUpSelection&) const = default;
};

} // namespace sprylo
