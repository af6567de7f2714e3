#include "Diagnostics/LaunchControl.h"

#include "Core/Log.h"
#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>

namespace sprylo {

namespace {

const QStringList offStates {QStringLiteral("disabled"), QStringLiteral("masked"), QStringLiteral("masked-runtime")};
const QString unanswered = QStringLiteral("Could not ask systemd: no answer from the user's service manager");

} // namespace

LaunchItemFolders LaunchItemFolders::defaults()
{
    return {PlatformPaths::configHome() + QStringLiteral("/systemd/user"), QStringLiteral("/etc/systemd/user"),
            QStringLiteral("/etc/systemd/system"),
            {QStringLiteral("/usr/lib/systemd"), QStringLiteral("/lib/systemd")}};
}

bool LaunchItemFolders::isSystemOwn(const QString& resolvedPath) const
{
    for (const QString& folder : systemOwn)
        if (resolvedPath.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
            return true;
    return false;
}

LaunchControl::LaunchControl(SystemdManager user, SystemdManager system, LaunchItemFolders folders)
    : m_user(std::move(user)), m_system(std::move(system)), m_folders(std::move(folders))
{
}

std::shared_ptr<const LaunchControl> LaunchControl::shared()
{
    return std::make_shared<LaunchControl>(SystemdManager::user(), SystemdManager::system(), LaunchItemFolders::defaults());
}

void LaunchControl::logFailure(const SystemdManager::Reply& reply) const
{
    qCCritical(log::launchControl(), "Could not ask systemd: %s", qUtf8Printable(reply.error));
}

LaunchControl::JobStates LaunchControl::jobStates(const QSet<QString>& labels) const
{
    JobStates states;
    const auto units = m_user.listUnits();
    if (!units) {
        m_unanswered.failed(unanswered);
        return states;
    }
    m_unanswered.recovered();
    for (const SystemdUnitStatus& unit : *units) {
        if (unit.loadState != QLatin1String("loaded") || !unit.isLive())
            continue;
        states.loadedLabels.insert(unit.name);
        if (!unit.name.endsWith(QLatin1String(".service")) || (!labels.isEmpty() && !labels.contains(unit.name)))
            continue;
        if (const auto pid = m_user.mainPid(unit.objectPath))
            states.processIdentifiers.insert(unit.name, static_cast<int32_t>(*pid));
    }
    return states;
}

QSet<QString> LaunchControl::disabledLabels() const
{
    QSet<QString> labels;
    const auto states = m_user.unitFileStates();
    if (!states) {
        m_unanswered.failed(unanswered);
        return labels;
    }
    for (auto it = states->cbegin(); it != states->cend(); ++it)
        if (offStates.contains(it.value()))
            labels.insert(it.key());
    return labels;
}

LaunchControl::SystemJobState LaunchControl::systemJobState(const QString& label) const
{
    const auto object = m_system.loadedUnit(label);
    if (!object)
        return {};
    const auto active = m_system.activeState(*object);
    SystemdUnitStatus status;
    status.activeState = active.value_or(QString());
    if (!status.isLive())
        return {};
    SystemJobState state;
    state.isLoaded = true;
    if (label.endsWith(QLatin1String(".service")))
        if (const auto pid = m_system.mainPid(*object))
            state.pid = static_cast<int32_t>(*pid);
    return state;
}

bool LaunchControl::isUsersOwn(const QString& label) const
{
    const QFileInfo file(m_folders.userAgents + QLatin1Char('/') + label);
    // A link to /dev/null there is a mask, not the user's own unit.
    return file.exists() && file.isFile() && file.canonicalFilePath() != QLatin1String("/dev/null");
}

std::optional<DiagnosticsError> LaunchControl::disableAgent(const QString& label) const
{
    const auto refusal = [&label] {
        return DiagnosticsError::remedyFailed(QStringLiteral("systemd refused to disable ") + label
                                              + QStringLiteral(". It may be managed by your administrator."));
    };
    // The user's own unit is disabled; one for every user can only be masked
    // for this user, in the user's own folder.
    const SystemdManager::Reply change = isUsersOwn(label) ? m_user.disableUnitFiles({label})
                                                           : m_user.maskUnitFiles({label});
    if (!change.ok) {
        logFailure(change);
        return refusal();
    }
    m_user.reload();
    m_user.stopUnit(label); // stops a running instance; a unit that was not running is off all the same
    // A unit without an [Install] section is not changed by disabling: it
    // would still start, so that is no success.
    const auto state = m_user.unitFileState(label);
    if (!state || !offStates.contains(*state))
        return refusal();
    qCInfo(log::launchControl(), "Disabled launch agent %s", qUtf8Printable(label));
    return std::nullopt;
}

std::optional<DiagnosticsError> LaunchControl::enableAgent(const QString& label, const QString& plistPath) const
{
    Q_UNUSED(plistPath) // the manager finds the unit by name in its own folders
    const auto refusal = [&label] {
        return DiagnosticsError::remedyFailed(QStringLiteral("systemd refused to re-enable ") + label + QLatin1Char('.'));
    };
    const auto before = m_user.unitFileState(label);
    if (!before) {
        qCCritical(log::launchControl(), "%s", qUtf8Printable(unanswered));
        return refusal();
    }
    if (before->startsWith(QLatin1String("masked"))) {
        const SystemdManager::Reply unmask = m_user.unmaskUnitFiles({label});
        if (!unmask.ok) {
            logFailure(unmask);
            return refusal();
        }
        m_user.reload();
    }
    const auto now = m_user.unitFileState(label);
    if (now == QLatin1String("disabled")) {
        const SystemdManager::Reply enable = m_user.enableUnitFiles({label});
        if (!enable.ok) {
            logFailure(enable);
            return refusal();
        }
        m_user.reload();
    }
    const auto after = m_user.unitFileState(label);
    if (!after || offStates.contains(*after))
        return refusal();
    m_user.startUnit(label); // loads it again; a unit that will not start now still starts at login
    qCInfo(log::launchControl(), "Re-enabled launch agent %s", qUtf8Printable(label));
    return std::nullopt;
}

} // namespace sprylo
