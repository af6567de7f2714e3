#include "Platform/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>


using namespace sprylo;

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime; // 0700, stands in for $XDG_RUNTIME_DIR
    QByteArray m_savedRuntime;

private Q_SLOTS:
    void initTestCase()
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void cleanupTestCase() { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    void launchWords_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("words");
        const QString p = QStringLiteral("sprylo");
        QTest::newRow("none") << QStringList {p} << QStringList {};
        QTest::newRow("window with destination") << QStringList {p, "--open-window", "appsStartup"}
                                                 << QStringList {"--open-window", "appsStartup"};
        QTest::newRow("window then check-up") << QStringList {p, "--open-window", "--open-check-up", "caches"}
                                              << QStringList {"--open-window", "--open-check-up", "caches"};
        QTest::newRow("unknown words dropped") << QStringList {p, "--evil", "x", "--open-sprylo-now", "-style", "y"}
                                               << QStringList {"--open-sprylo-now"};
        QTest::newRow("odd destination dropped") << QStringList {p, "--open-window", "../../etc", "--show-onboarding"}
                                                 << QStringList {"--open-window", "--show-onboarding"};
        QTest::newRow("program path never counts") << QStringList {"--open-sprylo-now"} << QStringList {};
    }
    void launchWords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, words);
        QCOMPARE(SingleInstance::launchWords(arguments), words);
    }

    void laterLaunchHandsItsWordsToThePrimary()
    {
        SingleInstance primary(QStringLiteral("t-handover"));
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        QFileInfo socket(primary.socketPath());
        QVERIFY(socket.exists());
        QVERIFY(socket.absolutePath() == QFileInfo(m_runtime.path()).absoluteFilePath());
        QSignalSpy activated(&primary, &SingleInstance::activated);

        SingleInstance later(QStringLiteral("t-handover"));
        QCOMPARE(later.start({"sprylo", "--open-window", "storage", "--bogus"}), SingleInstance::Role::handedOver);
        QVERIFY(activated.wait(2000));
        QCOMPARE(activated.first().first().toStringList(), (QStringList {"--open-window", "storage"}));

        // A relaunch without words still reaches the primary (it reopens the window).
        SingleInstance again(QStringLiteral("t-handover"));
        QCOMPARE(again.start({"sprylo"}), SingleInstance::Role::handedOver);
        QVERIFY(activated.wait(2000));
        QCOMPARE(activated.at(1).first().toStringList(), QStringList {});
    }

    void leftoversOfADeadInstanceDoNotBlock()
    {
        // A socket file with nobody behind it, as a crash leaves it.
        QFile stale(SingleInstance(QStringLiteral("t-stale")).socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance primary(QStringLiteral("t-stale"));
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
    }

    void garbageFromAClientIsIgnored()
    {
        SingleInstance primary(QStringLiteral("t-garbage"));
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        QSignalSpy activated(&primary, &SingleInstance::activated);
        for (const QByteArray& message : {QByteArray("not json\n"), QByteArray("{\"a\":1}\n"), QByteArray(10000, 'x')}) {
            QLocalSocket socket;
            socket.connectToServer(primary.socketPath());
            QVERIFY(socket.waitForConnected(1000));
            socket.write(message);
            socket.waitForBytesWritten(1000);
            QTest::qWait(100);
        }
        QTest::qWait(200);
        QCOMPARE(activated.count(), 0);
    }

    void laterLaunchWaitsForAPrimaryThatIsStillStarting()
    {
        // The lock is taken, but the socket only appears a little later.
        const QString path = SingleInstance(QStringLiteral("t-starting")).socketPath();
        QLockFile lock(path + QStringLiteral(".lock"));
        QVERIFY(lock.tryLock(0));
        QThread* starter = QThread::create([path] {
            QThread::msleep(400);
            QLocalServer server;
            server.listen(path);
            QThread::msleep(1500); // the connection waits in the backlog
        });
        starter->start();
        SingleInstance later(QStringLiteral("t-starting"));
        const auto role = later.start({"sprylo", "--open-sprylo-now"}, 3000);
        starter->wait();
        delete starter;
        QCOMPARE(role, SingleInstance::Role::handedOver);

        // With nobody ever listening, a later launch gives up: no second instance.
        SingleInstance nobody(QStringLiteral("t-starting"));
        QCOMPARE(nobody.start({"sprylo"}, 300), SingleInstance::Role::unreachable);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
