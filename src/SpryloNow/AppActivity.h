#pragma once

#include <QMetaType>
#include <QString>

namespace sprylo {

// What an application was found doing when the busy probe measured it.
struct AppActivity {
    enum class Kind { usingCPU, writingToDisk, playingSound, keepingScreenOn, keepingAwake };

    Kind kind = Kind::keepingAwake;
    int percent = 0;           // usingCPU: percent of one core, may exceed 100
    double bytesPerSecond = 0; // writingToDisk

    static AppActivity usingCPU(int percent) { return {Kind::usingCPU, percent, 0}; }
    static AppActivity writingToDisk(double bytesPerSecond) { return {Kind::writingToDisk, 0, bytesPerSecond}; }
    static AppActivity playingSound() { return {Kind::playingSound, 0, 0}; }
    static AppActivity keepingScreenOn() { return {Kind::keepingScreenOn, 0, 0}; }
    static AppActivity keepingAwake() { return {Kind::keepingAwake, 0, 0}; }

    // Same case and, where the case has one, equal payload.
    bool operator==(const AppActivity& other) const;

    // "Working right now: 45% CPU", …
    QString description() const;
    // "Busy: 45% CPU", …
    QString shortDescription() const;
};

} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::AppActivity)
