#pragma once

#include "Core/ItemUrl.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace sprylo {

// What the user ticked in a check-up: cache items by their URL,
// applications by their pid, updater units by their id (not their name),
// whole caches by their rule's id. It may hold entries the plan no longer offers;
// whoever acts on it intersects it with the plan first.
//
// A cache's row ticks the cache, not each of its items: one cache may list
// 200,000 files, and a tick changes one entry here instead of 200,000.
// Every item of a ticked cache counts as ticked.
struct CheckUpSelection {
    QSet<ItemUrl> caches;
    QSet<int32_t> apps;
    QSet<QString> updaters;
    QSet<QString> cacheRules;

    bool isEmpty() const { return caches.isEmpty() && cacheRules.isEmpty() && apps.isEmpty() && updaters.isEmpty(); }
    bool operator==(const CheckUpSelection&) const = default;
};

} // namespace sprylo
