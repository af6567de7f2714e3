#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace sprylo {

// One process as the memory views count it.
struct ProcessSample {
    int32_t pid = 0;
    int32_t parentPid = 0;       // 0 when unreadable
    QString name;                // the kernel's short name, or "PID <pid>" when unreadable
    uint64_t footprintBytes = 0; // physical footprint

    int32_t id() const { return pid; }
    bool operator==(const ProcessSample&) const = default;

    // The name a process carries when its own cannot be read.
    static QString unreadableName(int32_t pid) { return QStringLiteral("PID ") + QString::number(pid); }
};

} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::ProcessSample)
