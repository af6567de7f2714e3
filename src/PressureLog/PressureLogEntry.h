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
