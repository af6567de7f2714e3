/*
 * Exercises desktop notifications over a private message bus, where a fake server and the client
 * under test hold separate connections. Posts travel from client to server, which records them and
 * replies with an id; actions and dismissals travel back as signals, through the router to the
 * navigator. Since replies and signals arrive through the event loop, the tests wait for an effect
 * before relying on it. Further slots check that signals from strangers are ignored and that a
 * silent server is reported once per silence.
 */
#include "Platform/DesktopNotifications.h"

#include "Services/AppNavigator.h"
#include "Services/NotificationRouter.h"

#include "LoggedProblems.h"
#include "Patience.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;

namespace {

using test::PrivateBus;

// Holds the arguments of one Notify call. The server fills it by position, so the order of the
// fields must match the list built there.
struct Received {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// A notification server that records what it receives.
class FakeServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Kept in order of arrival, which lets the tests pick out a post by its index.
    QList<Received> received;
    // Raised before use, so the first new notification gets 42 and the next new one 43.
    uint nextId = 41;

public Q_SLOTS:
    // Qt derives the bus signature from these parameter types, so the icon and the timeout must
    // stay in the list although they are not recorded. A call that replaces a notification gets
    // the same id back, as a real server would answer.
    uint Notify(const QString& appName, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        received.append({appName, replacesId, summary, body, actions, hints});
        return replacesId != 0 ? replacesId : ++nextId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    // The references are further output values: the reply carries the returned name first, then
    // vendor, version and specification version.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    // Closes nothing and emits nothing; a test that needs the closing signal emits it itself.
    void CloseNotification(uint) {}

Q_SIGNALS:
    // Emitting these on the object puts them on the bus when it was registered with its signals
    // exported.
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};

// The server's signal, broadcast or sent to one connection.
QDBusMessage signalFrom(const char* name, uint id, const QVariant& second, const QString& destination = QString())
{
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    const QString interface = QStringLiteral("org.freedesktop.Notifications");
    // A signal with a destination is delivered to that connection, one without goes to whoever
    // subscribed. The tests need both routes.
    QDBusMessage message = destination.isEmpty()
        ? QDBusMessage::createSignal(path, interface, QString::fromLatin1(name))
        : QDBusMessage::createTargetedSignal(destination, path, interface, QString::fromLatin1(name));
    // The value inside the variant is what gets sent, so a string travels as a plain string, the
    // same type the real ActionInvoked carries.
    message << id << second;
    return message;
}

// The category is what matters here, since ids are kept per category; the body is the same for
// each post.
NotificationContent content(const char* category, const char* title)
{
    return {QString::fromLatin1(title), QStringLiteral("Body"), QString::fromLatin1(category), {}};
}

} // namespace

class TestDesktopNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Skipping in this slot skips all the tests of the class.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
    }

    void postsReplaceWithinACategory()
    {
        PrivateBus bus;
        QVERIFY(bus.isValid());
        QDBusConnection serverBus = bus.connect("server");
        FakeServer server;
        // The object is registered before the service name, so whoever sees the name also finds
        // the object behind it.
        QVERIFY(serverBus.registerObject("/org/freedesktop/Notifications", &server,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(serverBus.registerService("org.freedesktop.Notifications"));

        DesktopNotifications notifications(bus.connect("client"));
        // The posts name no actions of their own. The pair for choosing apps that is expected
        // below comes from the category.
        notifications.setCategories(NotificationRouter::categories());
        notifications.post(content("sprylo.critical-pressure", "First"));
        // The id arrives with the server's reply. Without this wait the second post could go out
        // before 42 is known and would not replace the first.
        QTRY_COMPARE_WITH_TIMEOUT(notifications.notificationId("sprylo.critical-pressure"), 42u, test::patienceMs);
        notifications.post(content("sprylo.critical-pressure", "Second"));
        notifications.post(content("sprylo.weekly-note", "Note"));
        QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 3, test::patienceMs);

        const Received& first = server.received[0];
        QCOMPARE(first.appName, QStringLiteral("Sprylo"));
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, QStringLiteral("First"));
        QCOMPARE(first.body, QStringLiteral("Body"));
        // Actions are a flat list of alternating keys and labels, so the four strings are two
        // actions.
        QCOMPARE(first.actions, (QStringList {"default", "Sprylo", "sprylo.choose-apps", "Choose apps to quit"}));
        QCOMPARE(first.hints.value("desktop-entry").toString(), QStringLiteral("com.meridelkasto.sprylo"));
        QCOMPARE(server.received[1].replacesId, 42u); // the newer replaces the older
        QCOMPARE(server.received[2].replacesId, 0u);  // another category starts its own
        QCOMPARE(server.received[2].actions, (QStringList {"default", "Sprylo"}));
    }

    // The server's action reaches the navigator; the same signal from any
    // other connection on the bus is ignored.
    void actionsRouteOnlyFromTheServer()
    {
        PrivateBus bus;
        QVERIFY(bus.isValid());
        QDBusConnection serverBus = bus.connect("server");
        FakeServer server;
        serverBus.registerObject("/org/freedesktop/Notifications", &server,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        serverBus.registerService("org.freedesktop.Notifications");
        // Kept in a variable because its unique bus name is needed later to address a signal to
        // it.
        QDBusConnection clientBus = bus.connect("client");
        DesktopNotifications notifications(clientBus);
        AppNavigator navigator;
        int presented = 0;
        // A counter stands in for showing the window, so the test can tell how often it was asked
        // for.
        navigator.setPresentWindow([&presented] { ++presented; });
        NotificationRouter router(notifications, navigator);
        router.install();
        QSignalSpy responses(&notifications, &DesktopNotifications::responseReceived);

        // A live notification comes first, so the forged signals below carry a valid id and a
        // known action. Nothing but their sender tells them apart from real ones.
        notifications.post(content("sprylo.disk-caches", "Your disk is getting full"));
        QTRY_COMPARE_WITH_TIMEOUT(notifications.notificationId("sprylo.disk-caches"), 42u, test::patienceMs);

        // An impostor sends the server's signal straight to us.
        QDBusConnection rogue = bus.connect("rogue");
        QVERIFY(rogue.send(signalFrom("ActionInvoked", 42, QStringLiteral("sprylo.review-caches"), clientBus.baseService())));
        // The same forgery again as a broadcast, because a check on one route says nothing about
        // the other.
        QVERIFY(rogue.send(signalFrom("ActionInvoked", 42, QStringLiteral("sprylo.review-caches"))));
        // There is no event to wait for when nothing should happen, so a fixed pause gives both
        // signals time to arrive.
        QTest::qWait(200);
        QCOMPARE(responses.count(), 0);
        QCOMPARE(presented, 0);

        Q_EMIT server.ActionInvoked(42, QStringLiteral("sprylo.review-caches"));
        QTRY_COMPARE_WITH_TIMEOUT(presented, 1, test::patienceMs);
        // The action key alone chooses the page: reviewing caches opens the check-up limited to
        // caches.
        QCOMPARE(navigator.page(), std::optional(AppPage::checkUp(CheckUpScope::caches)));

        // Dismissing is a response that goes nowhere.
        navigator.setPage(std::nullopt);
        Q_EMIT server.NotificationClosed(42, 2);
        // Two responses in all: the real action and this dismissal. The forgeries added none.
        QTRY_COMPARE_WITH_TIMEOUT(responses.count(), 2, test::patienceMs);
        QVERIFY(responses.last().first().value<NotificationResponse>().isDismiss);
        QCOMPARE(presented, 1);
        // The page was cleared before the dismissal, so an empty page shows that it led nowhere
        // and is not left over from the action.
        QCOMPARE(navigator.page(), std::nullopt);
    }

    void authorizationAnswersWhetherAServerIsThere()
    {
        PrivateBus bus;
        QVERIFY(bus.isValid());
        DesktopNotifications notifications(bus.connect("client"));
        // Empty means not answered yet, while an empty string inside means success. It is reset
        // before each new request so that an old answer cannot end the wait.
        std::optional<QString> answer;
        test::LoggedProblems problems;
        notifications.requestAuthorization([&answer](const QString& error) { answer = error; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), test::patienceMs);
        QVERIFY(!answer->isEmpty()); // nobody serves notifications
        // A server that does not answer is one problem, however often it is asked.
        answer.reset();
        notifications.post({QStringLiteral("Title"), QStringLiteral("Body"), QStringLiteral("critical"), {}});
        notifications.requestAuthorization([&answer](const QString& error) { answer = error; }); // answered after the post
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), test::patienceMs);
        // Two requests and one post have failed by now, and the log still holds a single entry.
        QCOMPARE(problems.of(QStringLiteral("Notifications")).size(), 1);

        // The server appears after the client has already failed. The same client object must find
        // it without being rebuilt.
        QDBusConnection serverBus = bus.connect("server");
        FakeServer server;
        serverBus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots);
        serverBus.registerService("org.freedesktop.Notifications");
        answer.reset();
        notifications.requestAuthorization([&answer](const QString& error) { answer = error; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), test::patienceMs);
        QCOMPARE(*answer, QString());

        // Once it has answered, its next silence is news again.
        serverBus.unregisterService("org.freedesktop.Notifications");
        answer.reset();
        notifications.requestAuthorization([&answer](const QString& error) { answer = error; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), test::patienceMs);
        // The collector has been counting since the start: one entry for the first silence and one
        // for this one. The success in between is what allowed the second.
        QCOMPARE(problems.of(QStringLiteral("Notifications")).size(), 2);
    }
};

// Runs without a graphical session; the core application is enough for the event loop that
// delivers the bus traffic.
QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_DesktopNotifications.moc"
