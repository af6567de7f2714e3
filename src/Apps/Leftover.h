#pragma once

#include "Apps/LeftoverKind.h"
#include "Platform/ListedItem.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sprylo {

// One file or folder an application keeps outside itself, in the user's
// data, settings, cache, state or Flatpak folders.
struct Leftover {
    // How it was tied to its application.
    enum class Match {
        bundleIdentifier, // its name is, or ends in, the application's identifier ("Exact match")
        appName,          // its folder carries the application's name, or its vendor's and product's ("Name match")
        program,          // it starts the application's own program ("Exact match")
    };

    QUrl url; // its identity
    LeftoverKind kind = LeftoverKind::applicationSupport;
    uint64_t bytes = 0; // allocated size, the whole tree for a folder
    Match match = Match::bundleIdentifier;
    // Found by name in the caches folder, directly or inside a vendor folder
    // there: rebuilt if needed, so it starts ticked.
    bool isCacheNamedAfterApp = false;
    ListedItem listed {}; // as it was found: only that very item is ever moved

    const QUrl& id() const { return url; }
    QString path() const { return url.toLocalFile(); }
    bool operator==(const Leftover&) const = default;
};

uint64_t totalBytes(const QList<Leftover>& leftovers);

} // namespace sprylo
