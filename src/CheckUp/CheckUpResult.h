#pragma once

#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloRun.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// What a finished check-up changed, step by step. A run starts from these
// defaults and publishes the whole record once at its end.
struct CheckUpResult {
    std::optional<SpryloRun> memory;              // the quitting step's record, when it ran to the end
    QList<SpryloNowEngine::ClosedApp> closedApps; // quit, and can be opened again
    QList<SpryloNowEngine::LeftOpen> leftOpen;    // left open because they got busy
    int64_t movedCount = 0;                       // items moved to the Trash
    uint64_t movedBytes = 0;
    QStringList trashFailures; // one line per item that stayed put
    bool canPutBack = true;
    QStringList updatersTurnedOff; // readable names
    QStringList updatersKeptOn;    // ticked, but the system kept them on
    QStringList notes;             // steps that could not run, in step order

    // Something changed: items moved, applications quit or updaters turned off.
    bool didAnything() const;
    bool operator==(const CheckUpResult&) const = default;
};

} // namespace sprylo
