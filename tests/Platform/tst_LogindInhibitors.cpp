#include "Platform/LogindInhibitors.h"

#include "PrivateBus.h"
#include "WorkerCall.h"

#include <QDBusConnectionInterface>
#include <QtTest>

using namespace sprylo;

namespace {

// logind as far as the reader uses it, on the test's own bus.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QList<Inhibitor> inhibitors;

public Q_SLOTS:
    QList<sprylo::Inhibitor> ListInhibitors() { return inhibitors; }
};

// The reader blocks, as it does off the main thread in the program.
std::optional<QList<Inhibitor>> listFromWorker(const LogindInhibitors& reader)
{
    return test::onWorker([&reader] { return reader.list(); });
}

} // namespace

class TestLogindInhibitors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsWhatLogindHolds()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        const QDBusConnection reader = bus.connect(QStringLiteral("reader"));

        // Nobody answers yet: absent, never busy.
        QVERIFY(!listFromWorker(LogindInhibitors(reader)));

        LogindInhibitors::registerTypes();
        FakeLogind logind;
        logind.inhibitors = {
            {QStringLiteral("sleep:idle"), QStringLiteral("Firefox"), QStringLiteral("audio-playing"), QStringLiteral("block"),
             1000, 4100},
            {QStringLiteral("sleep"), QStringLiteral("NetworkManager"),
             QStringLiteral("NetworkManager needs to turn off networks"), QStringLiteral("delay"), 0, 800},
        };
        QDBusConnection service = bus.connect(QStringLiteral("logind"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));

        const auto listed = listFromWorker(LogindInhibitors(reader));
        QVERIFY(listed);
        QCOMPARE(*listed, logind.inhibitors);
        QVERIFY(listed->at(0).blocks(QStringLiteral("idle")));
        QVERIFY(listed->at(0).blocks(QStringLiteral("sleep")));
        QVERIFY(!listed->at(1).blocks(QStringLiteral("sleep"))); // a delay lock holds nothing off
    }
};

QTEST_GUILESS_MAIN(TestLogindInhibitors)
#include "tst_LogindInhibitors.moc"
