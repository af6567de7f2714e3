#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// One background item that starts with the computer: a systemd unit file
// (a service or a timer) in one of three folders, or an updater's XDG
// autostart entry. Identified by `id`.
struct LaunchItem {
    enum class Scope {
        userAgent,   // ~/.config/systemd/user: the user's own
        globalAgent, // /etc/systemd/user: for every user, run by the user's manager
        daemon,      // /etc/systemd/system: run by the system's manager before login
        autostart,   // ~/.config/autostart over /etc/xdg/autostart: opened by the desktop at login
    };
    enum class Purpose { updater, syncOrHelper, unknown };
    // Why systemd would not turn the unit off (or on) the way Sprylo does it,
    // so the unit is left as it is.
    enum class Lock {
        none,
        staticUnit, // no [Install] section: other units, sockets or timers start it
        indirect,   // its [Install] section only names other units (Also=)
        generated,  // written by a systemd generator at every start
        transient,  // made at run time by a program, for this session only
        masked,     // masked outside the user's own folder (by the administrator)
        linked,     // added with "systemctl link": a disable would remove the link
        unanswered, // the user's manager did not answer: whether it is on is unknown
    };

    QString id;        // the scope's title, ".", the label
    QString label;     // the unit's name ("syncthing.service"), or the entry's file name
    QString plistPath; // the unit file (or the deciding autostart file) it was read from
    Scope scope = Scope::userAgent;
    Purpose purpose = Purpose::unknown;
    QString vendor;
    bool runsAtLoad = false;            // its [Install] section pulls it in (WantedBy=, RequiredBy=)
    std::optional<QString> programPath; // ExecStart's program
    std::optional<QString> description; // Description=, after the drop-ins

    bool isLoaded = false;   // live: running, or waiting for its trigger
    bool isDisabled = false; // the user's manager has it disabled or masked (never for daemons)
    std::optional<int32_t> processIdentifier;
    std::optional<uint64_t> footprintBytes;
    Lock lock = Lock::none; // from the manager's unit-file state (never for daemons)

    // "Login helper", "Login helper for every user", "System helper", "Opens at login"
    static QString title(Scope scope);
    // The few words said on the unit's row in place of its button, and the
    // sentence that explains them.
    static QString lockText(Lock lock);
    static QString lockExplanation(Lock lock);

    // "disabled", "running, 120 MB", "running", "loaded, wakes periodically", "installed, not loaded"
    // ("not running" for an autostart entry)
    QString costDescription() const { return stateText(false); }
    // "Disabled", "Running, 120 MB", "Running", "Waiting for its schedule", "Not loaded"
    QString stateLabel() const { return stateText(true); }

    bool operator==(const LaunchItem&) const = default;

private:
    QString stateText(bool forLists) const;
};

// Readable names for background items.
namespace LaunchItemNames {

struct Description {
    QString name;
    std::optional<QString> explanation;
    bool operator==(const Description&) const = default;
};

// A known vendor's item by label prefix; else the application on the
// program's path; else a readable form of the label.
Description describe(const QString& label, const std::optional<QString>& programPath);
// The same for a unit, whose own Description= comes before the label.
Description describe(const LaunchItem& item);
// The innermost "*.app" folder on the path, without ".app".
std::optional<QString> appName(const std::optional<QString>& programPath);
// The label from its third dot-separated part on; shorter labels unchanged.
QString readableLabel(const QString& label);

} // namespace LaunchItemNames
} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::LaunchItem)
