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
#include <sys/file.h>
#include <unistd.h>

using namespace sprylo;

namespace {

// A later launch blocks while it waits for the primary's answer: it runs on
// a thread of its own while this one turns the primary's event loop.
SingleInstance::Role launchLaterWith(const QString& key, const SingleInstance::Places& places, const QStringList& arguments,
                                     int waitMs = test::patienceMs, std::optional<uid_t> trusted = std::nullopt)
{
    SingleInstance::Role role = SingleInstance::Role::unreachable;
    QThread* thread = QThread::create([&] {
        SingleInstance later(key, places);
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

// A folder like /tmp: everyone may write in it, no one may remove another's names.
bool makeShared(const QString& folder)
{
    return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 01777) == 0;
}

// Makes the folder `path` lies in, 0700, as a primary makes it.
bool makePrivateFolderFor(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    return QDir().mkpath(folder)
        && QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Holds the lock file at `path` as a running copy does (another open file
// than any SingleInstance's, so theirs find it held).
UniqueFd holdLock(const QString& path)
{
    if (!makePrivateFolderFor(path))
        return {};
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

// Writes the note that tells later launches where the socket lies.
bool writeNote(const QString& notePath, const QByteArray& text)
{
    QFile note(notePath);
    return note.open(QIODevice::WriteOnly | QIODevice::Truncate) && note.write(text) == text.size();
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime; // 0700, stands in for $XDG_RUNTIME_DIR
    QTemporaryDir m_account; // stands in for the home folder the password database gives
    QTemporaryDir m_shared;  // stands in for /tmp
    QByteArray m_savedRuntime;

    SingleInstance::Places places() const { return {m_account.path(), m_shared.path()}; }
    SingleInstance::Role launchLater(const QString& key, const QStringList& arguments, int waitMs = test::patienceMs,
                                     std::optional<uid_t> trusted = std::nullopt) const
    {
        return launchLaterWith(key, places(), arguments, waitMs, trusted);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(makeShared(m_shared.path()));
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
        SingleInstance primary(QStringLiteral("t-handover"), places());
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
        QFile stale(SingleInstance(QStringLiteral("t-stale"), places()).socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance primary(QStringLiteral("t-stale"), places());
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
        const QString lockPath = SingleInstance(key, places()).lockPath();
        QVERIFY(makePrivateFolderFor(lockPath));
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

        SingleInstance instance(key, places());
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
        SingleInstance primary(QStringLiteral("t-garbage"), places());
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
        // The lock is taken, but the primary only listens, says where, and
        // answers a little later.
        const SingleInstance place(QStringLiteral("t-starting"), places());
        const QString path = place.socketPath();
        const QString notePath = place.socketNotePath();
        const UniqueFd lock = holdLock(place.lockPath());
        QVERIFY(lock);
        QThread* starter = QThread::create([path, notePath] {
            QThread::msleep(400);
            QLocalServer server;
            if (!server.listen(path) || !writeNote(notePath, QFile::encodeName(path) + '\n')
                || !server.waitForNewConnection(test::patienceMs))
                return;
            QLocalSocket* client = server.nextPendingConnection();
            while (!client->canReadLine() && client->waitForReadyRead(test::patienceMs)) {}
            client->write("ok\n");
            client->waitForBytesWritten(test::patienceMs);
        });
        starter->start();
        SingleInstance later(QStringLiteral("t-starting"), places());
        const auto role = later.start({"sprylo", "--open-sprylo-now"}, test::patienceMs);
        starter->wait();
        delete starter;
        QCOMPARE(role, SingleInstance::Role::handedOver);

        // With nobody ever listening, a later launch gives up: no second instance.
        SingleInstance nobody(QStringLiteral("t-starting"), places());
        QCOMPARE(nobody.start({"sprylo"}, 300), SingleInstance::Role::unreachable);
    }

    // A primary that takes the connection but never answers (its main thread
    // stuck, or quitting) has not taken the words: the later launch says so.
    void aPrimaryThatNeverAnswersIsUnreachable()
    {
        const SingleInstance place(QStringLiteral("t-silent"), places());
        const UniqueFd lock = holdLock(place.lockPath());
        QVERIFY(lock);
        QLocalServer silent;
        QVERIFY(silent.listen(place.socketPath()));
        QVERIFY(writeNote(place.socketNotePath(), QFile::encodeName(place.socketPath()) + '\n'));
        SingleInstance later(QStringLiteral("t-silent"), places());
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
        const SavedVariable savedRuntime {"XDG_RUNTIME_DIR"};
        QTemporaryDir account;
        QTemporaryDir tmp;
        QVERIFY(makeShared(tmp.path()));
        const SingleInstance::Places places {account.path(), tmp.path()};
        if (runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            QVERIFY(makeShared(tmp.path() + "/shared"));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path() + "/shared"));
        }
        // Another user's socket where an unprivileged launch used to look.
        const QString name = QFileInfo(SingleInstance(QStringLiteral("t-squat"), places).lockPath()).completeBaseName();
        QLocalServer squatter;
        QVERIFY(squatter.listen(tmp.path() + QLatin1Char('/') + name + QStringLiteral(".socket")));

        SingleInstance primary(QStringLiteral("t-squat"), places);
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        const QFileInfo folder(QFileInfo(primary.socketPath()).absolutePath());
        QCOMPARE(folder.absoluteFilePath(), tmp.path() + QStringLiteral("/sprylo-%1").arg(::getuid()));
        QCOMPARE(int(folder.permissions() & 0x0077), 0);
        QCOMPARE(folder.ownerId(), ::getuid());
        QVERIFY(!squatter.waitForNewConnection(0));

        // A folder of that name others may enter is not used.
        SingleInstance::Role role;
        {
            QVERIFY(QFile::setPermissions(folder.absoluteFilePath(), QFileDevice::Permissions(0x7777)));
            SingleInstance second(QStringLiteral("t-squat-2"), places);
            role = second.start({"sprylo"});
            QVERIFY(!second.socketPath().isEmpty());
            QVERIFY(!second.socketPath().startsWith(folder.absoluteFilePath() + QLatin1Char('/')));
        }
        QCOMPARE(role, SingleInstance::Role::primary);
    }

    // A primary that was frozen while a later launch waited, and gave up,
    // does not act on those words once it runs again: that launch already
    // told the user nothing answered.
    void wordsAlreadyAnsweredUnreachableAreDropped()
    {
        SingleInstance primary(QStringLiteral("t-frozen"), places());
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        QSignalSpy activated(&primary, &SingleInstance::activated);

        // This thread, the primary's, turns no events while the launch waits.
        SingleInstance::Role role = SingleInstance::Role::handedOver;
        QThread* later = QThread::create([&role, places = places()] {
            role = SingleInstance(QStringLiteral("t-frozen"), places).start({"sprylo", "--open-sprylo-now"}, 500);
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

    // A later launch finds the running copy whatever its own environment:
    // one from the desktop and one from su, ssh or cron, and whatever state
    // the folders were in when each started.
    void aLaterLaunchFindsThePrimaryWhateverItsEnvironment_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("read-only runtime folder, then writable") << "read-only runtime"
                                                                 << "runtime";
        QTest::newRow("runtime folder, then none") << "runtime"
                                                   << "no runtime";
        QTest::newRow("no runtime folder, then one") << "no runtime"
                                                     << "runtime";
        QTest::newRow("other HOME, TMPDIR and cache folder") << "folders A"
                                                             << "folders B";
    }
    void aLaterLaunchFindsThePrimaryWhateverItsEnvironment()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const bool mounts = first.contains(QLatin1String("read-only"));
        if (mounts && !test::PrivateMounts::available())
            QSKIP(test::PrivateMounts::refusal());
        const SavedVariable saved[] {{"XDG_RUNTIME_DIR"}, {"TMPDIR"}, {"HOME"}, {"XDG_CACHE_HOME"}};
        test::ScopedTmpfs volume("64k"); // the runtime folder
        if (mounts) {
            QVERIFY(volume.mounted());
            QVERIFY(QFile::setPermissions(volume.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        QTemporaryDir a;
        QTemporaryDir b;
        const auto enter = [&](const QString& environment) {
            if (environment == QLatin1String("read-only runtime")) {
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(volume.path()));
                return volume.remountReadOnly();
            }
            if (environment == QLatin1String("runtime")) {
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mounts ? volume.path() : m_runtime.path()));
                return !mounts || volume.remountWritable();
            }
            qunsetenv("XDG_RUNTIME_DIR");
            if (environment.startsWith(QLatin1String("folders"))) {
                const QString root = (environment.endsWith(QLatin1Char('A')) ? a : b).path();
                qputenv("HOME", QFile::encodeName(root));
                qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
                qputenv("TMPDIR", QFile::encodeName(root + "/tmp"));
                return makeShared(root + "/tmp");
            }
            return true;
        };

        QVERIFY(enter(first));
        SingleInstance primary(QStringLiteral("t-env"), places());
        QCOMPARE(primary.start({"sprylo"}), SingleInstance::Role::primary);
        QSignalSpy activated(&primary, &SingleInstance::activated);

        QVERIFY(enter(second));
        QCOMPARE(launchLater(QStringLiteral("t-env"), {"sprylo", "--open-window", "storage"}), SingleInstance::Role::handedOver);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toStringList(), (QStringList {"--open-window", "storage"}));
    }

    // The note that says where the socket lies is read as what it may be:
    // anything but a socket of this user in a folder only this user may
    // enter leads nowhere. The later launch connects to nothing, and never
    // becomes a second copy beside the one that holds the lock.
    void aNoteNotToBeBelievedLeadsNowhere_data()
    {
        QTest::addColumn<QString>("note");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("a socket in a folder others may enter") << "shared";
        QTest::newRow("a link to such a socket") << "link to socket";
        QTest::newRow("the note is a link") << "link note";
    }
    void aNoteNotToBeBelievedLeadsNowhere()
    {
        QFETCH(QString, note);
        const SingleInstance place(QStringLiteral("t-note"), places());
        const UniqueFd lock = holdLock(place.lockPath());
        QVERIFY(lock);
        const auto removeNote = qScopeGuard([&place] { QFile::remove(place.socketNotePath()); });
        QTemporaryDir own; // 0700: a folder only this user may enter
        const QString shared = m_shared.path() + QStringLiteral("/t-note-shared");
        QVERIFY(makeShared(shared));
        const auto removeShared = qScopeGuard([shared] { QDir(shared).removeRecursively(); });
        QLocalServer lure; // whatever the note leads to listens, and would count a connection
        QByteArray text;
        if (note == QLatin1String("garbage")) {
            text = QByteArray("\x01/\xff\n\n\0/tmp/x\n", 13);
        } else if (note == QLatin1String("shared")) {
            QVERIFY(lure.listen(shared + QStringLiteral("/sprylo.socket")));
            text = QFile::encodeName(lure.fullServerName()) + '\n';
        } else if (note == QLatin1String("link to socket")) {
            QVERIFY(lure.listen(shared + QStringLiteral("/sprylo.socket")));
            const QString link = own.filePath(QStringLiteral("sprylo.socket"));
            QVERIFY(QFile::link(lure.fullServerName(), link));
            text = QFile::encodeName(link) + '\n';
        } else {
            // A note that would be believed, but reached through a link.
            QVERIFY(lure.listen(own.filePath(QStringLiteral("sprylo.socket"))));
            QVERIFY(writeNote(own.filePath(QStringLiteral("note")), QFile::encodeName(lure.fullServerName()) + '\n'));
            QVERIFY(QFile::link(own.filePath(QStringLiteral("note")), place.socketNotePath()));
        }
        if (!text.isEmpty())
            QVERIFY(writeNote(place.socketNotePath(), text));

        SingleInstance later(QStringLiteral("t-note"), places());
        QCOMPARE(later.start({"sprylo", "--open-sprylo-now"}, 500), SingleInstance::Role::unreachable);
        QVERIFY(!lure.waitForNewConnection(0));
    }

    // Two copies that became primaries through lock places of their own (one
    // saw another /tmp, or a home folder the other could not use) share the
    // runtime folder. The later one never removes the socket the first
    // answers on: launches that find the first reach it, also once the later
    // copy has ended.
    void aSocketAnotherCopyAnswersOnStaysItsOwn()
    {
        SingleInstance first(QStringLiteral("t-two"), places());
        QCOMPARE(first.start({"sprylo"}), SingleInstance::Role::primary);
        QSignalSpy activated(&first, &SingleInstance::activated);
        QTemporaryDir account;
        QTemporaryDir tmp;
        QVERIFY(makeShared(tmp.path()));
        {
            SingleInstance later(QStringLiteral("t-two"), {account.path(), tmp.path()});
            QCOMPARE(later.start({"sprylo"}), SingleInstance::Role::primary);
            QVERIFY(!later.socketPath().isEmpty());
            QVERIFY(later.socketPath() != first.socketPath());
            QCOMPARE(launchLater(QStringLiteral("t-two"), {"sprylo", "--open-window"}), SingleInstance::Role::handedOver);
            QCOMPARE(activated.count(), 1);
        }
        QCOMPARE(launchLater(QStringLiteral("t-two"), {"sprylo"}), SingleInstance::Role::handedOver);
        QCOMPARE(activated.count(), 2);
    }

    // A lock place that cannot be used (read-only, or the folder is not the
    // user's alone) leaves the lock to the next; the running copy holds it
    // in every place it could use, and a later launch finds it through any.
    // A full disk still takes the lock: it is held, not written. Only where
    // no place can hold a lock at all does the launch run alone, and it says
    // why rather than report an instance that is not there.
    void whereALockPlaceFailsTheOthersServe_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("temporary");
        QTest::addColumn<SingleInstance::Role>("role");
        QTest::newRow("full home folder") << "full"
                                          << "usable" << SingleInstance::Role::primary;
        QTest::newRow("read-only home folder") << "read-only"
                                               << "usable" << SingleInstance::Role::primary;
        QTest::newRow("a folder in /tmp others may enter") << "usable"
                                                           << "others'" << SingleInstance::Role::primary;
        QTest::newRow("no place") << "read-only"
                                  << "others'" << SingleInstance::Role::alone;
    }
    void whereALockPlaceFailsTheOthersServe()
    {
        QFETCH(QString, home);
        QFETCH(QString, temporary);
        QFETCH(SingleInstance::Role, role);
        if (!test::PrivateMounts::available())
            QSKIP(test::PrivateMounts::refusal());
        const SavedVariable savedRuntime {"XDG_RUNTIME_DIR"};
        qunsetenv("XDG_RUNTIME_DIR");
        test::ScopedTmpfs volume("64k"); // the home folder
        QVERIFY(volume.mounted());
        QTemporaryDir tmp;
        QVERIFY(makeShared(tmp.path()));
        const SingleInstance::Places places {volume.path(), tmp.path()};
        const QString tmpPlace = tmp.path() + QStringLiteral("/sprylo-%1").arg(::getuid());
        if (temporary == QLatin1String("others'"))
            QVERIFY(makeShared(tmpPlace));
        if (home == QLatin1String("full")) {
            QVERIFY(volume.fill());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not note where later launches find it")));
        } else if (home == QLatin1String("read-only"))
            QVERIFY(volume.remountReadOnly());

        SingleInstance instance(QStringLiteral("t-place"), places);
        QCOMPARE(instance.start({"sprylo"}), role);
        if (role == SingleInstance::Role::alone) {
            for (const QString& place : {volume.path() + QStringLiteral("/.local/state/sprylo"), tmpPlace})
                QVERIFY2(instance.aloneReason().contains(place), qPrintable(instance.aloneReason()));
            return;
        }
        QCOMPARE(QFileInfo::exists(instance.lockPath()), home != QLatin1String("read-only"));
        QCOMPARE(launchLaterWith(QStringLiteral("t-place"), places, {"sprylo"}), SingleInstance::Role::handedOver);
    }

    // Each end checks who is at the other: launch words go only to, and are
    // taken only from, a process of the same user.
    void bothEndsCheckThePeersUser()
    {
        SingleInstance primary(QStringLiteral("t-peer"), places());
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
