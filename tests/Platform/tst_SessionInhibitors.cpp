#include "Platform/SessionInhibitors.h"

#include "PrivateBus.h"
#include "WorkerCall.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QtTest>

using namespace sprylo;

namespace {

// GNOME's session manager (and Cinnamon's and MATE's, which speak the same
// interface) as far as the reader uses it, on the test's own bus.
class FakeGnomeInhibitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager.Inhibitor")
public:
    FakeGnomeInhibitor(QString appId, uint flags, QString reason)
        : m_appId(std::move(appId))
        , m_flags(flags)
        , m_reason(std::move(reason))
    {
    }
public Q_SLOTS:
    QString GetAppId() { return m_appId; }
    // The return type is part of the wire format: `uint` goes out as D-Bus type `u`, and `int`
    // would change the reply's signature.
    uint GetFlags() { return m_flags; }
    QString GetReason() { return m_reason; }

private:
    QString m_appId;
    uint m_flags;
    QString m_reason;
};

// Hands out object paths only; an inhibitor's application, flags and reason have to be asked of
// the object at each path.
class FakeGnomeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    QList<QDBusObjectPath> paths;
public Q_SLOTS:
    QList<QDBusObjectPath> GetInhibitors() { return paths; }
};

struct Inhibition {
    QString app;
    QString reason;
};

// Writes one entry as a D-Bus structure of two strings, `(ss)`, so a list of them travels as
// `a(ss)`. The field order must match the reading operator below.
QDBusArgument& operator<<(QDBusArgument& a, const Inhibition& i)
{
    a.beginStructure();
    a << i.app << i.reason;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Inhibition& i)
{
    a.beginStructure();
    a >> i.app >> i.reason;
    a.endStructure();
    return a;
}

} // namespace

namespace {

// KDE's power management agent, where Plasma keeps the screensaver
// service's locks and its own.
class FakePolicyAgent : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.Solid.PowerManagement.PolicyAgent")
public:
    QList<Inhibition> inhibitions;
public Q_SLOTS:
    QList<Inhibition> ListInhibitions() { return inhibitions; }
};

// The reader blocks, as it does off the main thread in the program.
std::optional<QList<SessionInhibitor>> listFromWorker(const SessionInhibitors& reader)
{
    // The fakes live on the test's thread, and QtDBus delivers calls to them through that thread's
    // event loop. A blocking read made there would keep them from answering.
    return test::onWorker([&reader] { return reader.list(); });
}

} // namespace

class TestSessionInhibitors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsGnomeAndKdeLocks()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        const QDBusConnection reader = bus.connect(QStringLiteral("reader"));
        // Neither answers: absent, never busy.
        QVERIFY(!listFromWorker(SessionInhibitors(reader)));

        // Totem keeps the screen on; a browser's audio keeps the computer
        // awake; a log-out lock is not about being busy.
        FakeGnomeInhibitor totem(QStringLiteral("org.gnome.Totem"), SessionInhibitors::idleFlag | SessionInhibitors::suspendFlag,
                                 QStringLiteral("Playing a video"));
        FakeGnomeInhibitor browser(QStringLiteral("firefox"), SessionInhibitors::suspendFlag, QStringLiteral("audio-playing"));
        // Flag 1 is neither the idle nor the suspend flag, so this lock must be missing from the
        // result.
        FakeGnomeInhibitor logout(QStringLiteral("org.gnome.Software"), 1, QStringLiteral("Installing updates"));
        FakeGnomeSession session;
        // Four paths but only three registered objects: the call to the last one fails, and that
        // must cost neither the other entries nor the whole list.
        session.paths = {QDBusObjectPath(QStringLiteral("/org/gnome/SessionManager/Inhibitor1")),
                         QDBusObjectPath(QStringLiteral("/org/gnome/SessionManager/Inhibitor2")),
                         QDBusObjectPath(QStringLiteral("/org/gnome/SessionManager/Inhibitor3")),
                         QDBusObjectPath(QStringLiteral("/org/gnome/SessionManager/Inhibitor4"))}; // released meanwhile
        QDBusConnection gnome = bus.connect(QStringLiteral("gnome"));
        QVERIFY(gnome.registerObject(QStringLiteral("/org/gnome/SessionManager"), &session, QDBusConnection::ExportAllSlots));
        QVERIFY(gnome.registerObject(QStringLiteral("/org/gnome/SessionManager/Inhibitor1"), &totem,
                                     QDBusConnection::ExportAllSlots));
        QVERIFY(gnome.registerObject(QStringLiteral("/org/gnome/SessionManager/Inhibitor2"), &browser,
                                     QDBusConnection::ExportAllSlots));
        QVERIFY(gnome.registerObject(QStringLiteral("/org/gnome/SessionManager/Inhibitor3"), &logout,
                                     QDBusConnection::ExportAllSlots));
        // The name is claimed after the objects are registered, so a caller that finds the service
        // finds them too.
        QVERIFY(gnome.registerService(QStringLiteral("org.gnome.SessionManager")));

        // Four paths leave two entries, in the order of the paths. Totem sets both flags and is
        // reported once, as `idle`; the browser sets suspend alone.
        const QList<SessionInhibitor> gnomeLocks {
            {QStringLiteral("org.gnome.Totem"), QStringLiteral("Playing a video"), SessionInhibitor::Blocks::idle},
            {QStringLiteral("firefox"), QStringLiteral("audio-playing"), SessionInhibitor::Blocks::suspend},
        };
        QCOMPARE(listFromWorker(SessionInhibitors(reader)), std::optional(gnomeLocks));

        // QtDBus can marshal the reply of `ListInhibitions` only once both the structure and its
        // list type are registered, so this comes before the agent is called.
        qDBusRegisterMetaType<Inhibition>();
        qDBusRegisterMetaType<QList<Inhibition>>();
        FakePolicyAgent agent;
        agent.inhibitions = {{QStringLiteral("vlc"), QStringLiteral("Playing some media.")}};
        QDBusConnection kde = bus.connect(QStringLiteral("kde"));
        QVERIFY(kde.registerObject(QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"), &agent,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(kde.registerService(QStringLiteral("org.kde.Solid.PowerManagement")));
        // GNOME's service is still on the bus, so its two entries come first and KDE's is
        // appended, three in all. The KDE entry carries no flags, and is expected as `suspend`.
        QCOMPARE(listFromWorker(SessionInhibitors(reader)),
                 std::optional(gnomeLocks
                               + QList<SessionInhibitor> {{QStringLiteral("vlc"), QStringLiteral("Playing some media."),
                                                           SessionInhibitor::Blocks::suspend}}));
    }
};

// Needs no display, but still creates the core application whose event loop the fakes depend on.
QTEST_GUILESS_MAIN(TestSessionInhibitors)
#include "tst_SessionInhibitors.moc"
