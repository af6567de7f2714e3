/*
 * Asks systemd's user and machine managers which units are live, off or locked, and turns units of
 * the user's manager off and on. Both changes take the same path: read the unit-file state and
 * stop at a lock, change the unit files, reload the manager, then read the state again before
 * stopping or starting the unit. A lock is judged from the state systemd reports together with the
 * links in the user's own unit folder, because the state alone does not tell whose mask it is.
 * Unit states are not cached, so each call sees the managers as they are then.
 */
#include "Diagnostics/LaunchControl.h"

#include "Core/Log.h"
#include "Core/PathContainment.h"
#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>

namespace sprylo {

namespace {

// Compared as whole strings, so states such as "static", "indirect" or "enabled-runtime" do not
// count as off.
const QStringList offStates {QStringLiteral("disabled"), QStringLiteral("masked"), QStringLiteral("masked-runtime")};
const QString unanswered = QStringLiteral("Could not ask systemd: no answer from the user’s service manager");

} // namespace

LaunchItemFolders LaunchItemFolders::defaults()
{
    // Filled by position, so the order must stay that of the struct's fields: the user's folder,
    // the one for every user, the system units, then the distribution's own folders.
    return {PlatformPaths::configHome() + QStringLiteral("/systemd/user"),
            QStringLiteral("/etc/systemd/user"),
            QStringLiteral("/etc/systemd/system"),
            {QStringLiteral("/usr/lib/systemd"), QStringLiteral("/lib/systemd")}};
}

bool LaunchItemFolders::isSystemOwn(const QString& resolvedPath) const
{
    // The prefix test works on text, so a path still holding links could slip past it; callers
    // resolve the path first.
    for (const QString& folder : systemOwn)
        if (PathContainment::isStrictlyInside(resolvedPath, QDir::cleanPath(folder)))
            return true;
    return false;
}

QStringList LaunchItemFolders::dropInFolders(LaunchItem::Scope scope) const
{
    // Every scope but daemon, autostart included, takes the user folders. For a user unit the list
    // is the user's folder, /etc/systemd/user, /usr/lib/systemd/user, /lib/systemd/user; for a
    // daemon it is /etc/systemd/system and then the two "/system" folders.
    const bool forUser = scope != LaunchItem::Scope::daemon;
    QStringList folders = forUser ? QStringList {userAgents, globalAgents} : QStringList {daemons};
    for (const QString& own : systemOwn)
        folders << own + (forUser ? QStringLiteral("/user") : QStringLiteral("/system"));
    return folders;
}

LaunchControl::LaunchControl(SystemdManager user, SystemdManager system, LaunchItemFolders folders)
    : m_user(std::move(user))
    , m_system(std::move(system))
    , m_folders(std::move(folders))
{
}

std::shared_ptr<const LaunchControl> LaunchControl::shared()
{
    return std::make_shared<LaunchControl>(SystemdManager::user(), SystemdManager::system(), LaunchItemFolders::defaults());
}

void LaunchControl::logFailure(const SystemdManager::Reply& reply) const
{
    // The errors returned to callers do not carry systemd's own reason, so it is kept in the log.
    qCCritical(log::launchControl(), "Could not ask systemd: %s", qUtf8Printable(reply.error));
}

LaunchControl::JobStates LaunchControl::jobStates(const QSet<QString>& labels) const
{
    JobStates states;
    const auto units = m_user.listUnits();
    if (!units) {
        // The caller gets empty sets here, the same as when nothing is live; only the failure note
        // tells the two apart.
        m_unanswered.failed(unanswered);
        return states;
    }
    m_unanswered.recovered();
    for (const SystemdUnitStatus& unit : *units) {
        if (unit.loadState != QLatin1String("loaded") || !unit.isLive())
            continue;
        // Recorded before the filter below: `labels` narrows only the process lookups, each a
        // separate question to the manager, and never the set of live units. Sockets and timers
        // are therefore listed here too, without a process.
        states.loadedLabels.insert(unit.name);
        if (!unit.name.endsWith(QLatin1String(".service")) || (!labels.isEmpty() && !labels.contains(unit.name)))
            continue;
        if (const auto pid = m_user.mainPid(unit.objectPath))
            states.processIdentifiers.insert(unit.name, static_cast<int32_t>(*pid));
    }
    return states;
}

std::optional<QHash<QString, QString>> LaunchControl::unitFileStates() const
{
    const auto states = m_user.unitFileStates();
    if (!states)
        m_unanswered.failed(unanswered);
    return states;
}

QSet<QString> LaunchControl::disabledLabels() const
{
    QSet<QString> labels;
    const auto states = unitFileStates();
    // No answer gives an empty set; a caller that must tell that from "nothing is off" needs
    // unitFileStates().
    if (!states)
        return labels;
    for (auto it = states->cbegin(); it != states->cend(); ++it)
        if (isOff(it.value()))
            labels.insert(it.key());
    return labels;
}

bool LaunchControl::isOff(const QString& fileState)
{
    return offStates.contains(fileState);
}

LaunchItem::Lock LaunchControl::lockOf(const QString& label, const QString& fileState) const
{
    using Lock = LaunchItem::Lock;
    // The state names are tried first and the folder checks last. The prefix tests also cover the
    // "-runtime" forms, such as "linked-runtime". A mask in the user's own folder passes every
    // test and ends as Lock::none, which is what lets enableAgent lift it.
    if (fileState == QLatin1String("static"))
        return Lock::staticUnit;
    if (fileState == QLatin1String("indirect"))
        return Lock::indirect;
    if (fileState == QLatin1String("generated"))
        return Lock::generated;
    if (fileState == QLatin1String("transient"))
        return Lock::transient;
    if (fileState.startsWith(QLatin1String("linked")))
        return Lock::linked;
    // A mask the user's manager keeps elsewhere than the user's own folder
    // cannot be lifted from here.
    if (fileState.startsWith(QLatin1String("masked")) && !isUsersMask(label))
        return Lock::masked;
    // Once enabled, a linked unit reads "enabled"; its link tells.
    if (isLinkedIn(label))
        return Lock::linked;
    return Lock::none;
}

LaunchControl::SystemJobState LaunchControl::systemJobState(const QString& label) const
{
    const auto object = m_system.loadedUnit(label);
    if (!object)
        return {};
    const auto active = m_system.activeState(*object);
    // Only the active state is filled in, so that isLive() decides here by the same rule as in
    // jobStates(). A missing answer is passed on as an empty state.
    SystemdUnitStatus status;
    status.activeState = active.value_or(QString());
    if (!status.isLive())
        return {};
    SystemJobState state;
    state.isLoaded = true;
    // Other kinds of unit, such as sockets and timers, have no main process to ask for.
    if (label.endsWith(QLatin1String(".service")))
        if (const auto pid = m_system.mainPid(*object))
            state.pid = static_cast<int32_t>(*pid);
    return state;
}

bool LaunchControl::isUsersOwn(const QString& label) const
{
    // exists() follows links, so a dangling link does not count as the user's own unit.
    const QFileInfo file(m_folders.userAgents + QLatin1Char('/') + label);
    // A link to /dev/null there is a mask, not the user's own unit.
    return file.exists() && file.isFile() && file.canonicalFilePath() != QLatin1String("/dev/null");
}

bool LaunchControl::isUsersMask(const QString& label) const
{
    const QFileInfo file(m_folders.userAgents + QLatin1Char('/') + label);
    // systemd takes an empty unit file as a mask just like a link to /dev/null, so both forms
    // count.
    return file.isSymLink() ? file.symLinkTarget() == QLatin1String("/dev/null") : (file.isFile() && file.size() == 0);
}

bool LaunchControl::isLinkedIn(const QString& label) const
{
    // "systemctl link" leaves a link in the user's folder to a unit kept
    // anywhere else; a link into the other unit folders is an alias.
    const QFileInfo file(m_folders.userAgents + QLatin1Char('/') + label);
    if (!file.isSymLink())
        return false;
    const QString target = file.canonicalFilePath();
    // An empty target means that the link leads nowhere. A link to /dev/null is a mask and belongs
    // to isUsersMask().
    if (target.isEmpty() || target == QLatin1String("/dev/null") || m_folders.isSystemOwn(target))
        return false;
    // Example: a link to /home/me/src/a.service gives the folder /home/me/src and counts as linked
    // in; a link to /etc/systemd/user/a.service is an alias and does not.
    const QString folder = QFileInfo(target).absolutePath();
    return folder != QDir::cleanPath(m_folders.userAgents) && folder != QDir::cleanPath(m_folders.globalAgents);
}

std::optional<DiagnosticsError> LaunchControl::leftAsItIs(const QString& label, const DiagnosticsError& refusal,
                                                          QString& fileState) const
{
    // `fileState` is written only when nothing is returned, so callers may read it only after that
    // check. Without an answer the caller's own refusal is returned, and no change is attempted on
    // a guess.
    const auto state = m_user.unitFileState(label);
    if (!state) {
        qCCritical(log::launchControl(), "%s", qUtf8Printable(unanswered));
        return refusal;
    }
    if (const LaunchItem::Lock lock = lockOf(label, *state); lock != LaunchItem::Lock::none)
        return DiagnosticsError::remedyFailed(label + QStringLiteral(" was left as it is. ") + LaunchItem::lockExplanation(lock));
    fileState = *state;
    return std::nullopt;
}

std::optional<DiagnosticsError> LaunchControl::disableAgent(const QString& label) const
{
    const auto refusal = [&label] {
        return DiagnosticsError::remedyFailed(QStringLiteral("systemd refused to disable ") + label
                                              + QStringLiteral(". It may be managed by your administrator."));
    };
    QString before;
    if (auto error = leftAsItIs(label, refusal(), before))
        return error;
    // The user's own unit is disabled; one for every user can only be masked
    // for this user, in the user's own folder.
    const SystemdManager::Reply change = isUsersOwn(label) ? m_user.disableUnitFiles({label}) : m_user.maskUnitFiles({label});
    if (!change.ok) {
        logFailure(change);
        return refusal();
    }
    // The call above changes links on disk; the manager has to reload to take them up.
    m_user.reload();
    // Only a unit that will no longer start is stopped: one the manager kept
    // on (enabled for this session, say) keeps running as it was.
    const auto state = m_user.unitFileState(label);
    // No answer counts as still on, so the unit is not stopped. Example: a unit from
    // /etc/systemd/user that was "enabled" now reads "masked", which is off, and goes on to be
    // stopped.
    if (!state || !isOff(*state))
        return refusal();
    m_user.stopUnit(label); // stops a running instance; a unit that was not running is off all the same
    qCInfo(log::launchControl(), "Disabled launch agent %s", qUtf8Printable(label));
    return std::nullopt;
}

std::optional<DiagnosticsError> LaunchControl::enableAgent(const QString& label, const QString& plistPath) const
{
    Q_UNUSED(plistPath) // the manager finds the unit by name in its own folders
    const auto refusal = [&label] {
        return DiagnosticsError::remedyFailed(QStringLiteral("systemd refused to re-enable ") + label + QLatin1Char('.'));
    };
    QString before;
    if (auto error = leftAsItIs(label, refusal(), before))
        return error;
    // Only a mask in the user's own folder gets this far; leftAsItIs() has turned back the others
    // as Lock::masked.
    if (before.startsWith(QLatin1String("masked"))) {
        const SystemdManager::Reply unmask = m_user.unmaskUnitFiles({label});
        if (!unmask.ok) {
            logFailure(unmask);
            return refusal();
        }
        m_user.reload();
    }
    // Asked again because lifting a mask uncovers the state beneath it. If that is "enabled",
    // nothing more needs enabling; if "disabled", the step below enables it. A missing answer
    // equals neither and is caught by the last check.
    const auto now = m_user.unitFileState(label);
    if (now == QLatin1String("disabled")) {
        const SystemdManager::Reply enable = m_user.enableUnitFiles({label});
        if (!enable.ok) {
            logFailure(enable);
            return refusal();
        }
        m_user.reload();
    }
    // Success is judged by the state rather than by the replies: a unit still disabled or masked,
    // or one the manager says nothing about, is reported as refused and not started.
    const auto after = m_user.unitFileState(label);
    if (!after || isOff(*after))
        return refusal();
    m_user.startUnit(label); // loads it again; a unit that will not start now still starts at login
    qCInfo(log::launchControl(), "Re-enabled launch agent %s", qUtf8Printable(label));
    return std::nullopt;
}

} // namespace sprylo
