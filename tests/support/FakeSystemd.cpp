/*
 * Plays a systemd manager on a D-Bus connection, with its units held in memory. Calls reach
 * handleMessage() on the object's own thread, where they are recorded and then left hanging,
 * refused or passed to answer(). That reads and changes the same units a test sets with setUnit()
 * and reads with unit(). One mutex guards this shared state and is not recursive, so a method that
 * takes it must not be called while it is held. Only masks and linked units can touch files on
 * disk.
 */
#include "FakeSystemd.h"

#include "Platform/SystemdManager.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace sprylo::test {

namespace {

const QString unitPathPrefix = QStringLiteral("/org/freedesktop/systemd1/unit/");

// Turns the arguments of a call into one flat list for the record. A list of names is spread out,
// so the names "a" and "b" followed by false and true become "a", "b", "false", "true", and a test
// can compare plain strings.
QStringList flattened(const QVariantList& arguments)
{
    QStringList out;
    for (const QVariant& argument : arguments) {
        if (argument.typeId() == QMetaType::QStringList)
            out << argument.toStringList();
        else
            out << argument.toString();
    }
    return out;
}

} // namespace

FakeSystemd::FakeSystemd(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // The unit lists travel as custom structures, which QtDBus can only put into a message once
    // their types are registered.
    SystemdManager::registerTypes();
    // SubPath brings calls for the unit objects below the manager's path to this object too. The
    // service name is claimed last, and only if the object is in place, so nobody can find the
    // name with nothing behind it.
    m_registered = m_bus.registerVirtualObject(SystemdManager::path, this, QDBusConnection::SubPath)
        && m_bus.registerService(SystemdManager::service);
    // Answers from its own thread, so that callers may block on any other.
    m_thread.start();
    moveToThread(&m_thread);
}

FakeSystemd::~FakeSystemd()
{
    // The object and the name go first, so that no new calls are taken on while the thread winds
    // down. The wait then keeps the members alive until its event loop has ended.
    m_bus.unregisterObject(SystemdManager::path, QDBusConnection::UnregisterTree);
    m_bus.unregisterService(SystemdManager::service);
    m_thread.quit();
    m_thread.wait();
    // A call can have come in after the test last looked, recorded under the
    // lock on the fake's thread. Qt's wait for that thread is invisible to
    // the thread checker; taking the lock once more orders the record before
    // the members go.
    const QMutexLocker lock(&m_mutex);
}

QString FakeSystemd::objectPath(const QString& unitName)
{
    // systemd escapes every byte outside [A-Za-z0-9] as _xx.
    QString path = unitPathPrefix;
    // Works on UTF-8 bytes, not characters: "foo-bar.service" ends in "foo_2dbar_2eservice", and a
    // letter of two bytes gives two escapes. The cast to uint8_t matters because char may be
    // signed and a byte above 127 would otherwise be negative.
    for (const char c : unitName.toUtf8()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            path += QLatin1Char(c);
        else
            path += QStringLiteral("_%1").arg(uint8_t(c), 2, 16, QLatin1Char('0'));
    }
    return path;
}

void FakeSystemd::setUnit(const QString& name, const Unit& unit)
{
    QMutexLocker lock(&m_mutex);
    // m_order sets the order in which units are listed. Setting a known unit again replaces its
    // state but keeps its place and adds no second entry.
    if (!m_units.contains(name))
        m_order << name;
    m_units.insert(name, unit);
}

FakeSystemd::Unit FakeSystemd::unit(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown name gives a default Unit; hasUnit() tells the two apart.
    return m_units.value(name);
}

bool FakeSystemd::hasUnit(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_units.contains(name);
}

QList<FakeSystemd::Call> FakeSystemd::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QStringList FakeSystemd::callNames() const
{
    QStringList names;
    // calls() takes the lock and returns a copy, so this method must not take it as well.
    for (const Call& call : calls())
        names << call.method;
    return names;
}

void FakeSystemd::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

int FakeSystemd::subscriptions() const
{
    // Counts from the last clearCalls(), since it is worked out from the recorded calls.
    return static_cast<int>(callNames().count(QStringLiteral("Subscribe")));
}

void FakeSystemd::hang(const QString& method)
{
    QMutexLocker lock(&m_mutex);
    // Matches the bare method name, so "Get" holds up every property read. A method that is both
    // hung and refused hangs, because handleMessage() looks here first.
    m_hanging.insert(method);
}

void FakeSystemd::refuse(const QString& method)
{
    QMutexLocker lock(&m_mutex);
    m_refused.insert(method);
}

void FakeSystemd::setMaskFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    // While no folder is set, masking changes only the state in memory.
    m_maskFolder = folder;
}

QString FakeSystemd::introspect(const QString&) const
{
    return {};
}

// Returns true in every case, which tells Qt that the call is dealt with. For a hanging method the
// caller therefore gets no error and waits until its own time limit.
bool FakeSystemd::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    {
        // The lock covers only this block, because answer() takes it again. The call is recorded
        // before anything is sent, so a caller that has its reply can count on finding the call in
        // calls().
        QMutexLocker lock(&m_mutex);
        m_calls.append({message.member(), flattened(message.arguments())});
        if (m_hanging.contains(message.member()))
            return true; // taken, never answered
        if (m_refused.contains(message.member())) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                     QStringLiteral("Refused by the test")));
            return true;
        }
    }
    connection.send(answer(message));
    return true;
}

// Holds the lock until the reply is built, so a test never sees a call half carried out. Lookups
// check contains() before they index m_units, as indexing an unknown name would create a unit that
// m_order does not know.
QDBusMessage FakeSystemd::answer(const QDBusMessage& message)
{
    QMutexLocker lock(&m_mutex);
    const QString method = message.member();
    const QVariantList args = message.arguments();
    const auto noSuchUnit = [&message](const QString& name) {
        return message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                        QStringLiteral("Unit ") + name + QStringLiteral(" not loaded."));
    };
    const auto changes = [&message](const QList<SystemdUnitFileChange>& list, std::optional<bool> carriesInstallInfo) {
        QDBusMessage reply = message.createReply();
        // Only the reply to EnableUnitFiles starts with a boolean; the other three methods return
        // the list alone. A caller that unpacks by signature depends on this difference.
        if (carriesInstallInfo)
            reply << *carriesInstallInfo;
        reply << QVariant::fromValue(list);
        return reply;
    };

    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && method == QLatin1String("Get")) {
        // Finds the unit by escaping each known name and comparing paths, which avoids having to
        // undo the escaping.
        const QString name = [&] {
            for (const QString& unit : std::as_const(m_order))
                if (objectPath(unit) == message.path())
                    return unit;
            return QString();
        }();
        if (name.isEmpty())
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), message.path());
        const Unit& unit = m_units[name];
        // The arguments of Get are the interface and then the property. A missing second one gives
        // an empty name and ends as an unknown property.
        const QString property = args.value(1).toString();
        QVariant value;
        if (property == QLatin1String("MainPID"))
            value = QVariant::fromValue(unit.mainPid);
        else if (property == QLatin1String("ActiveState"))
            value = unit.activeState;
        else if (property == QLatin1String("SubState"))
            value = unit.subState;
        else
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), property);
        // Get is declared to return a variant, so the value needs this wrapper; without it the
        // bare string or number would go out under another signature.
        return message.createReply(QVariant::fromValue(QDBusVariant(value)));
    }

    // Subscribe and Reload have no effect on the units. What they leave behind is their entry in
    // the recorded calls.
    if (method == QLatin1String("Subscribe"))
        return message.createReply();
    if (method == QLatin1String("Reload"))
        return message.createReply();
    if (method == QLatin1String("ListUnits")) {
        QList<SystemdUnitStatus> list;
        for (const QString& name : std::as_const(m_order)) {
            const Unit& unit = m_units[name];
            // A masked unit that does not run is not loaded and so not listed, while one masked
            // during its run stays listed until it stops. The prefix test also covers
            // "masked-runtime".
            if (unit.fileState.startsWith(QLatin1String("masked")) && unit.activeState == QLatin1String("inactive"))
                continue;
            SystemdUnitStatus status;
            status.name = name;
            status.loadState = QStringLiteral("loaded");
            status.activeState = unit.activeState;
            status.subState = unit.subState;
            status.objectPath = objectPath(name);
            list << status;
        }
        return message.createReply(QVariant::fromValue(list));
    }
    if (method == QLatin1String("ListUnitFiles")) {
        QList<SystemdUnitFileState> list;
        for (const QString& name : std::as_const(m_order)) {
            const Unit& unit = m_units[name];
            // Unit files are listed whether or not the unit is active, masked ones too. A unit
            // without a path of its own gets one made from its name, such as
            // /etc/systemd/user/a.service.
            list << SystemdUnitFileState {unit.path.isEmpty() ? QStringLiteral("/etc/systemd/user/") + name : unit.path,
                                          unit.fileState};
        }
        return message.createReply(QVariant::fromValue(list));
    }
    const QString first = args.isEmpty() ? QString() : args.first().toString();
    if (method == QLatin1String("GetUnitFileState")) {
        if (!m_units.contains(first))
            return noSuchUnit(first);
        return message.createReply(m_units[first].fileState);
    }
    if (method == QLatin1String("GetUnit")) {
        // An inactive unit counts as not loaded and gives the same error as an unknown one,
        // although GetUnitFileState still answers for it.
        if (!m_units.contains(first) || m_units[first].activeState == QLatin1String("inactive"))
            return noSuchUnit(first);
        return message.createReply(QVariant::fromValue(QDBusObjectPath(objectPath(first))));
    }
    if (method == QLatin1String("StartUnit") || method == QLatin1String("StopUnit")) {
        if (!m_units.contains(first))
            return noSuchUnit(first);
        Unit& unit = m_units[first];
        // Stopping is looked at before the mask, so a masked unit that still runs can be stopped
        // but not started again.
        if (method == QLatin1String("StopUnit")) {
            unit.activeState = QStringLiteral("inactive");
            unit.subState = QStringLiteral("dead");
            unit.mainPid = 0;
        } else if (unit.fileState.startsWith(QLatin1String("masked"))) {
            return message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.UnitMasked"), first);
        } else {
            unit.activeState = QStringLiteral("active");
            // A started timer waits for its time, anything else runs. Only services get a main
            // pid, a new one at each start, so a restart can be told from a service that kept
            // running.
            unit.subState = first.endsWith(QLatin1String(".timer")) ? QStringLiteral("waiting") : QStringLiteral("running");
            if (first.endsWith(QLatin1String(".service")))
                unit.mainPid = m_nextPid++;
        }
        // The job is already done when the reply goes out, so each call gets the same job path.
        return message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"))));
    }

    const QStringList fileMethods {QStringLiteral("DisableUnitFiles"), QStringLiteral("EnableUnitFiles"),
                                   QStringLiteral("MaskUnitFiles"), QStringLiteral("UnmaskUnitFiles")};
    // Past this check the method is one of the four that take a list of names and answer with the
    // changes made.
    if (!fileMethods.contains(method))
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), method);
    const QStringList names = args.isEmpty() ? QStringList() : args.first().toStringList();
    QList<SystemdUnitFileChange> made;
    // Names are taken in order. The first that fails ends the call with an error, and changes made
    // for the names before it stay.
    for (const QString& name : names) {
        if (!m_units.contains(name))
            return message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), name);
        Unit& unit = m_units[name];
        if (method == QLatin1String("DisableUnitFiles")) {
            // systemd will not touch what a generator or a program made.
            if (unit.fileState == QLatin1String("generated") || unit.fileState == QLatin1String("transient"))
                return message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.UnitGenerated"),
                                                QStringLiteral("Unit ") + name + QStringLiteral(" is transient or generated."));
            // A linked unit's file is itself the link, so disabling removes the file and leaves
            // the unit "not-found". Its entry stays in m_units, and hasUnit() remains true.
            if (unit.linked) {
                if (!unit.path.isEmpty())
                    QFile::remove(unit.path);
                made << SystemdUnitFileChange {QStringLiteral("unlink"), unit.path, {}};
                unit.fileState = QStringLiteral("not-found");
                unit.linked = false;
            } else if (unit.fileState == QLatin1String("enabled")) {
                unit.fileState = QStringLiteral("disabled");
                made << SystemdUnitFileChange {QStringLiteral("unlink"), name, {}};
            }
        } else if (method == QLatin1String("EnableUnitFiles")) {
            // A unit in another state, such as masked, is left as it is: the call succeeds with no
            // change listed for it.
            if (unit.fileState == QLatin1String("disabled")) {
                unit.fileState = QStringLiteral("enabled");
                made << SystemdUnitFileChange {QStringLiteral("symlink"), name, {}};
            }
        } else if (method == QLatin1String("MaskUnitFiles")) {
            // Masking twice must not store "masked" as the state to go back to. An enabled unit
            // masked two times and then unmasked is enabled again.
            if (!unit.fileState.startsWith(QLatin1String("masked"))) {
                m_stateBeforeMask.insert(name, unit.fileState);
                unit.fileState = QStringLiteral("masked");
                if (!m_maskFolder.isEmpty())
                    QFile::link(QStringLiteral("/dev/null"), m_maskFolder + QLatin1Char('/') + name);
                made << SystemdUnitFileChange {QStringLiteral("symlink"), name, QStringLiteral("/dev/null")};
            }
        } else if (method == QLatin1String("UnmaskUnitFiles")) {
            if (unit.fileState.startsWith(QLatin1String("masked"))) {
                // Takes the stored state out, so that a later mask stores a new one. A unit that
                // the test set up as masked has none stored and falls back to "disabled" below.
                unit.fileState = m_stateBeforeMask.take(name);
                const QFileInfo mask(m_maskFolder + QLatin1Char('/') + name);
                // Only a link to /dev/null is deleted; a real unit file of the same name in that
                // folder stays.
                if (!m_maskFolder.isEmpty() && mask.isSymLink() && mask.symLinkTarget() == QLatin1String("/dev/null"))
                    QFile::remove(mask.filePath());
                if (unit.fileState.isEmpty())
                    unit.fileState = QStringLiteral("disabled");
                made << SystemdUnitFileChange {QStringLiteral("unlink"), name, {}};
            }
        }
    }
    return changes(made, method == QLatin1String("EnableUnitFiles") ? std::optional<bool>(true) : std::nullopt);
}

} // namespace sprylo::test
