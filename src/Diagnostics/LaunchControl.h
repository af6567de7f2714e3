#pragma once

#include "Diagnostics/DiagnosticsError.h"
#include "Diagnostics/LaunchItem.h"
#include "Platform/FailureNote.h"
#include "Platform/SystemdManager.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace sprylo {

// Where background items live. Units under the distribution's folders are
// the system's own: they are never listed, whatever their name.
struct LaunchItemFolders {
    QString userAgents;    // ~/.config/systemd/user
    QString globalAgents;  // /etc/systemd/user
    QString daemons;       // /etc/systemd/system
    QStringList systemOwn; // /usr/lib/systemd, /lib/systemd

    static LaunchItemFolders defaults();
    // A folder of the system's own holds this path (already resolved).
    bool isSystemOwn(const QString& resolvedPath) const;
    // Where a unit's drop-ins ("name.service.d") may lie, highest precedence first.
    QStringList dropInFolders(LaunchItem::Scope scope) const;
};

// The program's one way to ask systemd about background items and to turn
// them off and on: the user's own manager for the user's units and those
// for every user, the machine's manager (read only) for system units. It
// applies no rule on which units may change; its callers do.
//
// Thread-safe and blocking: every call asks the manager over D-Bus with a
// time-out, so callers run it off the main thread.
class LaunchControl {
public:
    struct JobStates {
        QSet<QString> loadedLabels;                 // live units
        QHash<QString, int32_t> processIdentifiers; // their main processes
    };
    struct SystemJobState {
        bool isLoaded = false;
        std::optional<int32_t> pid;
        bool operator==(const SystemJobState&) const = default;
    };

    LaunchControl(SystemdManager user, SystemdManager system, LaunchItemFolders folders);
    // The user's and the machine's managers, the usual folders.
    static std::shared_ptr<const LaunchControl> shared();

    const LaunchItemFolders& folders() const { return m_folders; }

    // The user manager's live units, with the main process of the services
    // among `labels` (all live services when `labels` is empty).
    JobStates jobStates(const QSet<QString>& labels = {}) const;
    // Units the user's manager has disabled or masked.
    QSet<QString> disabledLabels() const;
    // The state of every unit file the user's manager knows ("enabled",
    // "static", …), by unit name; absent when the manager did not answer.
    std::optional<QHash<QString, QString>> unitFileStates() const;
    // Why the user's manager would not turn the unit off or on the way
    // Sprylo does, from its unit-file state and the user's own folder.
    LaunchItem::Lock lockOf(const QString& label, const QString& fileState) const;
    // The unit-file state of a unit that is off: disabled or masked.
    static bool isOff(const QString& fileState);
    // A system unit, asked of the machine's manager.
    SystemJobState systemJobState(const QString& label) const;

    // Turns a unit off for the user and then stops it: the user's own unit
    // is disabled, one for every user is masked in the user's folder. It is
    // stopped only once the manager's record says it is off; a unit that
    // cannot be turned off that way (lockOf) is left untouched. An error when
    // the unit was left on.
    std::optional<DiagnosticsError> disableAgent(const QString& label) const;
    // Unmasks or enables it again and starts it; a locked unit is left as it is.
    std::optional<DiagnosticsError> enableAgent(const QString& label, const QString& plistPath) const;

private:
    // Asked before any change: the error that leaves the unit as it is (the
    // manager did not answer, or the unit is locked), else its file state.
    std::optional<DiagnosticsError> leftAsItIs(const QString& label, const DiagnosticsError& refusal, QString& fileState) const;
    bool isUsersOwn(const QString& label) const;
    bool isUsersMask(const QString& label) const;
    bool isLinkedIn(const QString& label) const;
    void logFailure(const SystemdManager::Reply& reply) const;

    SystemdManager m_user;
    SystemdManager m_system;
    LaunchItemFolders m_folders;
    // A manager that does not answer (none in a container) is logged once,
    // not at every scan.
    FailureNote m_unanswered {"LaunchControl"};
};

} // namespace sprylo
