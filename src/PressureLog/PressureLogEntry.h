#pragma once

#include "Core/PressureLevel.h"
#include "Core/VolumeCapacity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// One line of the pressure log as the rest of the program sees it.
struct PressureLogEntry {
    struct App {
        QString name;       // the application group's name
        uint64_t bytes = 0; // its physical footprint
        // The process the group stood for (an application's main process;
        // for processes without an application, the largest of the name)
        // and its start, so that a reused pid is another process. 0: a line
        // written before the process was logged.
        int32_t pid = 0;
        std::optional<uint64_t> startTicks = std::nullopt;
        // Processes without an application gathered under one name: the
        // footprint of that one process, apart from the others of its name.
        std::optional<uint64_t> processBytes = std::nullopt;
        bool operator==(const App&) const = default;
    };

    QDateTime time; // whole seconds, UTC
    PressureLevel level = PressureLevel::normal;
    double pressurePercent = 0; // one decimal
    uint64_t swapUsedBytes = 0;
    QList<App> topApps; // largest first; may be empty
    std::optional<VolumeCapacity> disk;

    bool operator==(const PressureLogEntry&) const = default;
};

} // namespace sprylo
