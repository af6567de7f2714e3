#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

class QDBusArgument;
class QObject;

namespace sprylo {

// One unit the manager has loaded, as ListUnits gives it.
struct SystemdUnitStatus {
    QString name;
    QString description;
    QString loadState;   // "loaded", "not-found", "masked", …
    QString activeState; // "active", "inactive", "activating", …
    QString subState;    // "running", "waiting", "dead", …
    QString following;
    QString objectPath;
    uint32_t jobId = 0;
    QString jobType;
    QString jobPath = QStringLiteral("/");

    // Running, waiting for its trigger, or on its way there or back.
    bool isLive() const;
    bool operator==(const SystemdUnitStatus&) const = default;
};

// One unit file, as ListUnitFiles gives it.
struct SystemdUnitFileState {
    QString path;
    QString state; // "enabled", "disabled", "static", "masked", …
    bool operator==(const SystemdUnitFileState&) const = default;
};

// One change the manager made to the unit files (a link made or removed).
struct SystemdUnitFileChange {
    QString type; // "symlink", "unlink", …
    QString fileName;
    QString destination;
    bool operator==(const SystemdUnitFileChange&) const = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SystemdUnitStatus& unit);
const QDBusArgument& operator>>(const QDBusArgument& argument, SystemdUnitStatus& unit);
QDBusArgument& operator<<(QDBusArgument& argument, const SystemdUnitFileState& file);
const QDBusArgument& operator>>(const QDBusArgument& argument, SystemdUnitFileState& file);
QDBusArgument& operator<<(QDBusArgument& argument, const SystemdUnitFileChange& change);
const QDBusArgument& operator>>(const QDBusArgument& argument, SystemdUnitFileChange& change);

// The program's one client of a systemd service manager over D-Bus
// (org.freedesktop.systemd1): the user's own on the session bus, or the
// machine's on the system bus, which an ordinary user may only read. Every
// blocking call waits at most the time-out; a manager that does not answer
// (none running, as in a container, or one that hangs) reads as nothing and
// refuses every change.
//
// Thread-safe: the blocking calls run off the main thread. The unit watch
// and the scope request never block and belong to the thread of their
// receiver (the main thread).
class SystemdManager {
public:
    static constexpr int defaultTimeoutMs = 5000;

    explicit SystemdManager(QDBusConnection bus, int timeoutMs = defaultTimeoutMs);
    static SystemdManager user();   // the session bus
    static SystemdManager system(); // the system bus

    // What a change request came to: done, or the manager's error.
    struct Reply {
        bool ok = false;
        QString error; // the D-Bus error's name and message when not ok
    };

    // Absent when the manager could not be asked.
    std::optional<QList<SystemdUnitStatus>> listUnits() const;
    // Unit file name ("foo.service") -> its state, for every unit file the
    // manager knows.
    std::optional<QHash<QString, QString>> unitFileStates() const;
    std::optional<QString> unitFileState(const QString& unitName) const;
    // The object of a loaded unit; absent when it is not loaded.
    std::optional<QString> loadedUnit(const QString& unitName) const;
    std::optional<QVariant> property(const QString& objectPath, const QString& interface, const QString& name) const;
    // A service's main process; absent for none (0) or no answer.
    std::optional<uint32_t> mainPid(const QString& objectPath) const;
    std::optional<QString> activeState(const QString& objectPath) const;

    Reply enableUnitFiles(const QStringList& unitNames) const;
    Reply disableUnitFiles(const QStringList& unitNames) const;
    Reply maskUnitFiles(const QStringList& unitNames) const;
    Reply unmaskUnitFiles(const QStringList& unitNames) const;
    Reply reload() const;
    Reply startUnit(const QString& unitName) const;
    Reply stopUnit(const QString& unitName) const;

    // The manager is on the bus now (asked of the bus, not the manager).
    bool isOnBus() const;
    // Calls `slot` of `receiver` (taking a QDBusMessage) for every unit the
    // manager loads or unloads; false when the bus would not connect them.
    bool watchUnits(QObject* receiver, const char* slot) const;
    // Asks the manager to send its unit signals; `done` gets the answer on
    // the receiver's thread, unless `context` is gone by then.
    void subscribe(QObject* context, std::function<void(const Reply&)> done) const;
    // Moves a process into a new scope unit of the manager's ("app-….scope"),
    // collected once it ends. Nobody waits for the answer: without systemd
    // the process simply stays where it runs.
    void startTransientScope(const QString& scopeName, uint32_t pid) const;

    // Registers the records above with QtDBus (done by the constructor).
    static void registerTypes();

    static inline const QString service = QStringLiteral("org.freedesktop.systemd1");
    static inline const QString path = QStringLiteral("/org/freedesktop/systemd1");
    static inline const QString managerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");

private:
    Reply call(const QString& method, const QVariantList& arguments, QVariantList* results = nullptr) const;
    QDBusMessage methodCall(const QString& method) const;

    QDBusConnection m_bus;
    int m_timeoutMs;
};

} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::SystemdUnitStatus)
Q_DECLARE_METATYPE(sprylo::SystemdUnitFileState)
Q_DECLARE_METATYPE(sprylo::SystemdUnitFileChange)
