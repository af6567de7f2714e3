#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// The ATA S.M.A.R.T. state UDisks2 keeps of a SATA drive
// (org.freedesktop.UDisks2.Drive.Ata).
struct UDisksAtaSmart {
    bool supported = false;
    bool enabled = false;
    uint64_t updated = 0;         // when UDisks2 last read it (µs since 1970); 0: never
    bool failing = false;         // the drive predicts its own failure
    uint64_t powerOnSeconds = 0;  // 0: not known
    double temperatureKelvin = 0; // 0: not known

    bool operator==(const UDisksAtaSmart&) const = default;
};

// The SMART / Health Information of an NVMe drive as UDisks2 offers it
// (org.freedesktop.UDisks2.NVMe.Controller, UDisks2 2.10 and later).
struct UDisksNvmeSmart {
    uint64_t updated = 0;         // 0: never collected
    QStringList criticalWarnings; // "spare", "temperature", "degraded", "readonly", …
    uint64_t powerOnHours = 0;
    uint16_t temperatureKelvin = 0;
    // From SmartGetAttributes; absent when the call failed.
    struct Attributes {
        uint8_t availableSpare = 0;
        uint8_t spareThreshold = 0;
        uint8_t percentageUsed = 0;
        std::optional<uint64_t> bytesWritten;

        bool operator==(const Attributes&) const = default;
    };
    std::optional<Attributes> attributes;

    bool operator==(const UDisksNvmeSmart&) const = default;
};

// One drive of UDisks2 (org.freedesktop.UDisks2.Drive) with its health interfaces.
struct UDisksDrive {
    QString objectPath;
    QString vendor;
    QString model;
    QString serial;
    QString connectionBus; // "usb", "sdio", "ieee1394", or empty for internal buses
    QString sortKey;
    bool removable = false;
    bool ejectable = false;
    int rotationRate = 0; // revolutions a minute; -1: rotating at a rate not known; 0: not rotating, or not known
    QString device;       // the whole disk's block device ("/dev/sda"); empty when UDisks2 lists none
    std::optional<UDisksAtaSmart> ata;
    std::optional<UDisksNvmeSmart> nvme;

    // Built into the computer: neither removable nor on an outside bus.
    bool isInternal() const;

    bool operator==(const UDisksDrive&) const = default;
};

namespace UDisksDrives {

inline constexpr const char* service = "org.freedesktop.UDisks2";
inline constexpr const char* managerPath = "/org/freedesktop/UDisks2";

// The drives UDisks2 knows, by sort key; absent when UDisks2 cannot be reached
// on `bus` (no system bus, the service is not installed, or it did not answer
// within `timeoutMs`). Blocks: call it off the main thread.
std::optional<QList<UDisksDrive>> read(const QDBusConnection& bus = QDBusConnection::systemBus(), int timeoutMs = 5000);

} // namespace UDisksDrives
} // namespace sprylo
