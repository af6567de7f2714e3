#pragma once

#include "Core/ProcessSample.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The processes counted under one owner: a running application with its
// helpers, or processes without an application gathered under one name.
struct ProcessGroup {
    int32_t id = 0; // the owner's pid (merged groups: the largest member's)
    QString name;   // what the user sees
    // The application's icon: a freedesktop icon-theme name or an absolute
    // image path, as its desktop entry gives it; absent without an application.
    std::optional<QString> icon;
    uint64_t footprintBytes = 0;  // sum of the members' footprints
    QList<ProcessSample> members; // largest footprint first
    bool isApplication = false;
    std::optional<QString> bundleIdentifier;
    bool isPartOfMacOS = false;       // run and managed by the system: never offered to quit
    std::optional<uint32_t> ownerUid; // the user the owner runs as; absent when unreadable
    // Another person's processes: the account they run as (its name, or
    // "uid N" when the machine does not name it). Never offered to quit.
    std::optional<QString> otherUser;
    // When the owner started (clock ticks after boot), so a reused pid is not
    // taken for the same process; absent when unreadable.
    std::optional<uint64_t> startTicks;

    bool operator==(const ProcessGroup&) const = default;
};

} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::ProcessGroup)
