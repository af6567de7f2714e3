#include "Platform/ChildProcess.h"
#include "Platform/SingleInstance.h"

#include "Patience.h"
#include "PrivateMounts.h"
#include "TestHome.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <unistd.h>

using namespace sprylo;

namespace {

// A later launch blocks while it waits for the primary's answer: it runs on
// a thread of its own while this one turns the primary's event loop.
SingleInstance::Role launchLater(const QString& key, const QStringList& arguments, int waitMs = test::patienceMs,
                                 std::optional<uid_t> trusted = std::nullopt)
{
    SingleInstance::Role role = SingleInstance::Role::unreachable;
    QThread* thread = QThread::create([&] {
        SingleInstance later(key);
        if (trusted)
            later.setTrustedUser(*trusted);
        role = later.start(arguments, waitMs);
    });
    thread->start();
    while (!thread->isFinished())
        QTest::qWait(10);
    thread->wait();
    delete thread;
    return role;
}

// Lets the primary take what already waits in its sockets: connections and
// their words are read in a few passes of the event loop, however busy the
// machine.
void turnEventLoop()
{
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
}

// Restores an environment variable however the test ends.
struct SavedVariable {
    const char* name;
    QByteArray value = qgetenv(name);
    bool wasSet = qEnvironmentVariableIsSet(name);
    ~SavedVariable() { wasSet ? qputenv(name, value) : qunsetenv(name); }
};

} // namespace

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
        QTest::newRow("window with destination")
            << QStringList {p, "--open-window", "appsStartup"} << QStringList {"--open-window", "appsStartup"};
        QTest::newRow("window then check-up") << QStringList {p, "--open-window", "--open-check-up", "caches"}
                                              << QStringList {"--open-window", "--open-check-up", "caches"};
        QTest::newRow("unknown words dropped")
            << QStringList {p, "--evil", "x", "--open-sprylo-now", "-style", "y"} << QStringList {"--open-sprylo-now"};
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

        QCOMPARE(launchLater(QStringLiteral("t-handover"), {"sprylo", "--open-window", "storage", "--bogus"}),
                 SingleInstance::Role::handedOver);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toStringList(), (QStringList {"--open-window", "storage"}));

        // A relaunch without words still reaches the primary (it reopens the window).
        QCOMPARE(launchLater(QStringLiteral("t-handover"), {"sprylo"}), SingleInstance::Role::handedOver);
        QCOMPARE(activated.count(), 2);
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

    // The lock is the flock its holder keeps: a lock file nobody holds is a
    // dead one's, whatever it says. A crash between making and writing it
    // leaves it empty or half written; the pid it names may be gone, may be
    // this very process (after a kill in a pid namespace the next start is
    // given the dead one's pid), or may have been given to another program
    // that happens to be called sprylo. Only a lock another process really
    // holds tells of a running copy, whatever it says.
    void aLockNobodyHoldsIsTakenOver_data()
    {
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("held");
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("garbage") << "garbage" << false;
        QTest::newRow("a dead process") << "dead" << false;
        QTest::newRow("this process, as Qt wrote it") << "this" << false;
        QTest::newRow("a live process called sprylo") << "live sprylo" << false;
        QTest::newRow("held by another process") << "dead" << true;
    }
    void aLockNobodyHoldsIsTakenOver()
    {
        QFETCH(QString, says);
        QFETCH(bool, held);
        const QString key = QStringLiteral("t-left");
        const QString lockPath = SingleInstance(key).socketPath() + QStringLiteral(".lock");
        QTemporaryDir programs;
        ChildProcess other; // the process the lock names, while it lives
        const auto stopOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished(test::patienceMs);
        });
        const auto qtLockNaming = [](qint64 pid, const QByteArray& program) {
            return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        };
        QByteArray left;
        if (says == QLatin1String("garbage")) {
            left = QByteArray("\x7f\x00\xff sprylo?\n-12\n", 15);
        } else if (says == QLatin1String("dead")) {
            QVERIFY(other.start(QStringLiteral("true"), {}));
            left = qtLockNaming(other.pid(), "sprylo");
            QVERIFY(other.waitForFinished(test::patienceMs));
        } else if (says == QLatin1String("this")) {
            QLockFile dead(lockPath);
            QVERIFY(dead.tryLock(0));
            QFile written(lockPath);
            QVERIFY(written.open(QIODevice::ReadOnly));
            left = written.readAll();
            QVERIFY(left.startsWith(QByteArray::number(::getpid()) + '\n'));
        } else if (says == QLatin1String("live sprylo")) {
            // A program whose file is called sprylo, as Qt tells processes apart.
            const QString program = programs.filePath(QStringLiteral("sprylo"));
            QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), program));
            QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            QVERIFY(other.start(program, {QStringLiteral("600")}));
            left = qtLockNaming(other.pid(), "sprylo");
        }
        QFile leftBehind(lockPath);
        QVERIFY(leftBehind.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(leftBehind.write(left), left.size());
        leftBehind.close();
        ChildProcess holder;
        if (held) {
            // Another process holds it, as a running copy does, and says so once it does.
            ChildProcess::Options options;
            options.input = true;
            options.output = ChildProcess::Channel::capture;
            QVERIFY(holder.start(QStringLiteral("flock"),
                                 {lockPath, QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo held; exec cat")},
                                 options));
            QVERIFY(holder.waitForOutput(test::patienceMs, [](const QByteArray& output) { return output.contains('\n'); }));
            QCOMPARE(holder.output(), QByteArray("held\n"));
        }

        SingleInstance instance(key);
        const SingleInstance::Role role = instance.start({"sprylo"}, 300);
        if (held) {
            QCOMPARE(role, SingleInstance::Role::unreachable); // nobody answers in the test
            QFile lock(lockPath);
            QVERIFY(lock.open(QIODevice::ReadOnly));
            QCOMPARE(lock.readAll(), left);
            holder.closeInput();
            QVERIFY(holder.waitForFinished(test::patienceMs));
            return;
        }
        QCOMPARE(role, SingleInstance::Role::primary);
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QVERIFY(lock.readAll().startsWith(QByteArray::number(::getpid()) + '\n'));
        // It is the primary for later launches too, and they are not.
        QCOMPARE(launchLater(key, {"sprylo"}), SingleInstance::Role::handedOver);
    }

    void garbageFromAClientIsIgnored()
    {
        SingleInstance primary(QStringLiteral("t-garbage"));
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        QSignalSpy activated(&primary, &SingleInstance::activated);
        for (const QByteArray& message : {QByteArray("not json\n"), QByteArray("{\"a\":1}\n"), QByteArray(10000, 'x')}) {
            QLocalSocket socket;
            socket.connectToServer(primary.socketPath());
            QVERIFY(socket.waitForConnected(test::patienceMs));
            socket.write(message);
            QVERIFY(socket.waitForBytesWritten(test::patienceMs));
            turnEventLoop(); // the message is there to be read
        }
        QCOMPARE(activated.count(), 0);
    }

    void laterLaunchWaitsForAPrimaryThatIsStillStarting()
    {
        // The lock is taken, but the primary only listens, and answers, a little later.
        const QString path = SingleInstance(QStringLiteral("t-starting")).socketPath();
        QLockFile lock(path + QStringLiteral(".lock"));
        QVERIFY(lock.tryLock(0));
        QThread* starter = QThread::create([path] {
            QThread::msleep(400);
            QLocalServer server;
            server.listen(path);
            if (!server.waitForNewConnection(test::patienceMs))
                return;
            QLocalSocket* client = server.nextPendingConnection();
            while (!client->canReadLine() && client->waitForReadyRead(test::patienceMs)) {}
            client->write("ok\n");
            client->waitForBytesWritten(test::patienceMs);
        });
        starter->start();
        SingleInstance later(QStringLiteral("t-starting"));
        const auto role = later.start({"sprylo", "--open-sprylo-now"}, test::patienceMs);
        starter->wait();
        delete starter;
        QCOMPARE(role, SingleInstance::Role::handedOver);

        // With nobody ever listening, a later launch gives up: no second instance.
        SingleInstance nobody(QStringLiteral("t-starting"));
        QCOMPARE(nobody.start({"sprylo"}, 300), SingleInstance::Role::unreachable);
    }

    // A primary that takes the connection but never answers (its main thread
    // stuck, or quitting) has not taken the words: the later launch says so.
    void aPrimaryThatNeverAnswersIsUnreachable()
    {
        const QString path = SingleInstance(QStringLiteral("t-silent")).socketPath();
        QLockFile lock(path + QStringLiteral(".lock"));
        QVERIFY(lock.tryLock(0));
        QLocalServer silent;
        QVERIFY(silent.listen(path));
        SingleInstance later(QStringLiteral("t-silent"));
        QCOMPARE(later.start({"sprylo", "--open-window"}, 1000), SingleInstance::Role::unreachable);
    }

    // Without a private runtime folder the socket does not lie in the shared
    // temporary folder, where another user could put a socket of their own
    // first: it lies in a folder of this user that no one else may enter.
    void withoutAPrivateRuntimeFolderTheSocketStaysPrivate_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("unset") << QString();
        QTest::newRow("shared with others") << QStringLiteral("shared");
    }
    void withoutAPrivateRuntimeFolderTheSocketStaysPrivate()
    {
        QFETCH(QString, runtime);
        test::TestHome home; // the cache folder, the last place, lies in it
        const SavedVariable savedTmp {"TMPDIR"};
        QTemporaryDir tmp;
        QVERIFY(QFile::setPermissions(tmp.path(), QFileDevice::Permissions(0x7777))); // like /tmp
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        if (runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            QDir().mkpath(tmp.path() + "/shared");
            QFile::setPermissions(tmp.path() + "/shared", QFileDevice::Permissions(0x7777));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path() + "/shared"));
        }
        // Another user's socket where an unprivileged launch used to look.
        const QString squatted = tmp.path() + QStringLiteral("/t-squat-%1.socket").arg(::getuid());
        QLocalServer squatter;
        QVERIFY(squatter.listen(squatted));
        QLockFile squatterLock(squatted + QStringLiteral(".lock"));
        QVERIFY(squatterLock.tryLock(0));

        SingleInstance primary(QStringLiteral("t-squat"));
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        const QFileInfo folder(QFileInfo(primary.socketPath()).absolutePath());
        QCOMPARE(folder.absoluteFilePath(), tmp.path() + QStringLiteral("/sprylo-%1").arg(::getuid()));
        QCOMPARE(int(folder.permissions() & 0x0077), 0);
        QCOMPARE(folder.ownerId(), ::getuid());
        QVERIFY(!squatter.hasPendingConnections());

        // A folder of that name others may enter is not used.
        SingleInstance::Role role;
        {
            QVERIFY(QFile::setPermissions(folder.absoluteFilePath(), QFileDevice::Permissions(0x7777)));
            SingleInstance second(QStringLiteral("t-squat-2"));
            role = second.start({"sprylo"});
            QVERIFY(!second.socketPath().startsWith(folder.absoluteFilePath() + QLatin1Char('/')));
        }
        QCOMPARE(role, SingleInstance::Role::primary);
    }

    // A primary that was frozen while a later launch waited, and gave up,
    // does not act on those words once it runs again: that launch already
    // told the user nothing answered.
    void wordsAlreadyAnsweredUnreachableAreDropped()
    {
        SingleInstance primary(QStringLiteral("t-frozen"));
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        QSignalSpy activated(&primary, &SingleInstance::activated);

        // This thread, the primary's, turns no events while the launch waits.
        SingleInstance::Role role = SingleInstance::Role::handedOver;
        QThread* later = QThread::create([&role] {
            role = SingleInstance(QStringLiteral("t-frozen")).start({"sprylo", "--open-sprylo-now"}, 500);
        });
        later->start();
        QVERIFY(later->wait(test::patienceMs));
        delete later;
        QCOMPARE(role, SingleInstance::Role::unreachable);

        turnEventLoop(); // thawed: the words wait in the socket
        QCOMPARE(activated.count(), 0);
        QCOMPARE(launchLater(QStringLiteral("t-frozen"), {"sprylo", "--open-window"}), SingleInstance::Role::handedOver);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toStringList(), QStringList {"--open-window"});
    }

    // Where the lock cannot be made, the next private folder of the user's
    // serves, and a later launch finds the copy there. Only where no private
    // folder can hold a lock at all does the launch run alone, and it says
    // why rather than report an instance that is not there. A full disk
    // still takes the lock: it is held, not written.
    void whereNoLockCanBeMadeTheNextFolderServes_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<SingleInstance::Role>("role");
        QTest::addColumn<QString>("folder"); // where the socket lies, or why it runs alone
        QTest::newRow("full runtime folder") << "full" << SingleInstance::Role::primary << "runtime";
        QTest::newRow("read-only runtime folder") << "read-only" << SingleInstance::Role::primary << "temporary";
        QTest::newRow("no private folder") << "none" << SingleInstance::Role::alone << "found no private folder";
    }
    void whereNoLockCanBeMadeTheNextFolderServes()
    {
        QFETCH(QString, place);
        QFETCH(SingleInstance::Role, role);
        QFETCH(QString, folder);
        if (!test::PrivateMounts::available())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        const SavedVariable savedRuntime {"XDG_RUNTIME_DIR"};
        const SavedVariable savedTmp {"TMPDIR"};
        const SavedVariable savedCache {"XDG_CACHE_HOME"};
        QTemporaryDir tmp;
        QVERIFY(QFile::setPermissions(tmp.path(), QFileDevice::Permissions(0x7777))); // like /tmp
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        test::ScopedTmpfs volume("64k");
        QVERIFY(volume.mounted());
        QVERIFY(QFile::setPermissions(volume.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        if (place == QLatin1String("none")) {
            // Every place the folder could be made is read-only.
            qunsetenv("XDG_RUNTIME_DIR");
            qputenv("TMPDIR", QFile::encodeName(volume.path()));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(volume.path() + QStringLiteral("/cache")));
            QVERIFY(volume.remountReadOnly());
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(volume.path()));
            QVERIFY(place == QLatin1String("full") ? volume.fill() : volume.remountReadOnly());
        }

        SingleInstance instance(QStringLiteral("t-place"));
        QCOMPARE(instance.start({"sprylo"}), role);
        if (role == SingleInstance::Role::alone) {
            QVERIFY2(instance.aloneReason().contains(folder), qPrintable(instance.aloneReason()));
            return;
        }
        const QString expected = folder == QLatin1String("runtime") ? volume.path()
                                                                    : tmp.path() + QStringLiteral("/sprylo-%1").arg(::getuid());
        QCOMPARE(QFileInfo(instance.socketPath()).absolutePath(), expected);
        QCOMPARE(launchLater(QStringLiteral("t-place"), {"sprylo"}), SingleInstance::Role::handedOver);
    }

    // Each end checks who is at the other: launch words go only to, and are
    // taken only from, a process of the same user.
    void bothEndsCheckThePeersUser()
    {
        SingleInstance primary(QStringLiteral("t-peer"));
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        QSignalSpy activated(&primary, &SingleInstance::activated);

        // The primary seems to be someone else: nothing is sent.
        QCOMPARE(launchLater(QStringLiteral("t-peer"), {"sprylo", "--open-sprylo-now"}, 1000, ::getuid() + 1),
                 SingleInstance::Role::unreachable);
        turnEventLoop();
        QCOMPARE(activated.count(), 0);

        // The launch seems to be someone else's: nothing is taken.
        primary.setTrustedUser(::getuid() + 1);
        QCOMPARE(launchLater(QStringLiteral("t-peer"), {"sprylo", "--open-sprylo-now"}, 1000), SingleInstance::Role::unreachable);
        QCOMPARE(activated.count(), 0);

        primary.setTrustedUser(::getuid());
        QCOMPARE(launchLater(QStringLiteral("t-peer"), {"sprylo"}), SingleInstance::Role::handedOver);
        QCOMPARE(activated.count(), 1);
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestSingleInstance)
#include "tst_SingleInstance.moc"
