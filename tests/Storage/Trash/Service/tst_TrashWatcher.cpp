#include "Storage/Trash/Service/TrashWatcher.h"

#include "FixtureTree.h"
#include "ListedTrash.h"
#include "Platform/Trash.h"
#include "PrivateMounts.h"
#include "TestHome.h"
#include "TrashCli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;

class TestTrashWatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTrashThatCannotBeMadeOrIsALinkGivesNoWatcher()
    {
        test::TestHome home;
        // The data folder is a file: no Trash can be made in it, or watched.
        QVERIFY(QDir(home.dataHome()).removeRecursively());
        test::FixtureTree::writeFile(home.dataHome(), "not a folder");
        QVERIFY(!TrashWatcher::forHomeTrash([] {}));
        QVERIFY(QFile::remove(home.dataHome()));
        QVERIFY(QDir().mkpath(home.dataHome()));
        // A Trash that is a link elsewhere is neither made nor watched.
        QVERIFY(QFile::link(home.path(), home.dataHome() + QStringLiteral("/Trash")));
        QVERIFY(!TrashWatcher::forHomeTrash([] {}));
    }

    void reportsMovesInAndEmptying()
    {
        test::TestHome home;
        int calls = 0;
        bool onMainThread = true;
        auto watcher = TrashWatcher::forHomeTrash([&] {
            ++calls;
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        QVERIFY(watcher);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(home.dataHome() + QStringLiteral("/Trash/files")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);

        QVERIFY(test::moveToTrash(home.write(QStringLiteral("a.txt"), "a")).ok());
        QTRY_VERIFY(calls > 0);
        calls = 0;
        QVERIFY(test::emptyHomeTrash());
        QTRY_VERIFY(calls > 0);
        QVERIFY(onMainThread);

        // Once released, changes reach nobody.
        watcher.reset();
        calls = 0;
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("b.txt"), "b")).ok());
        QTest::qWait(200);
        QCOMPARE(calls, 0);
    }

    // The Trash renamed, or removed, by the user or another program, and
    // made again at the next move into it: the watcher says so, tells that
    // it has nothing to watch meanwhile, and follows the new Trash.
    void followsTheTrashWhenItIsReplaced_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("renamed") << true;
        QTest::newRow("removed") << false;
    }
    void followsTheTrashWhenItIsReplaced()
    {
        QFETCH(bool, renamed);
        test::TestHome home;
        int calls = 0;
        auto watcher = TrashWatcher::forHomeTrash([&calls] { ++calls; });
        QVERIFY(watcher);
        QVERIFY(watcher->isWatching());
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("a.txt"), "a")).ok());
        QTRY_VERIFY(calls > 0);

        calls = 0;
        if (renamed)
            QVERIFY(QDir().rename(trash, trash + QStringLiteral(".old")));
        else
            QVERIFY(QDir(trash).removeRecursively());
        QTRY_VERIFY(!watcher->isWatching());
        QVERIFY(calls > 0);

        QVERIFY(test::moveToTrash(home.write(QStringLiteral("b.txt"), "b")).ok()); // makes the Trash again
        QTRY_VERIFY(watcher->isWatching());
        calls = 0;
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("c.txt"), "c")).ok());
        QTRY_VERIFY(calls > 0);
        calls = 0;
        QVERIFY(test::emptyHomeTrash());
        QTRY_VERIFY(calls > 0);
    }

    // While Sprylo's own moves fill the Trash the watch rests: none of them
    // is told. Resuming tells one change for everything that happened
    // meanwhile, and watches what lies there then: here a Trash another
    // program renamed away during the rest and that was made again, whose
    // next change (another program's) is told.
    void restsWhileOwnMovesFillTheTrash()
    {
        test::TestHome home;
        int calls = 0;
        auto watcher = TrashWatcher::forHomeTrash([&calls] { ++calls; });
        QVERIFY(watcher);
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        watcher->pause();
        QVERIFY(watcher->isWatching()); // resting, not lost
        for (int i = 0; i < 20; ++i)
            QVERIFY(test::moveToTrash(home.write(QStringLiteral("%1.txt").arg(i), "x")).ok());
        QVERIFY(QDir().rename(trash, trash + QStringLiteral(".old")));
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("last.txt"), "x")).ok()); // makes the Trash again
        // The kernel queues a watched folder's events as the calls return:
        // whatever was watched would be told in this turn of the loop.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);

        watcher->resume();
        QCOMPARE(calls, 1);
        QVERIFY(watcher->isWatching());
        QVERIFY(QFile::rename(home.write(QStringLiteral("theirs.txt"), "t"), trash + QStringLiteral("/files/theirs.txt")));
        QTRY_VERIFY(calls > 1);
    }

    // Another disk's Trash is followed as the home Trash is. One another
    // program (trash-put) makes on a disk mounted already is told as it
    // comes and watched from then on, so its next change is told too; a
    // disk mounted later is told, and so is the Trash made on it then;
    // while Sprylo's own moves are under way, none of it is.
    void followsOtherDisksTrashFolders()
    {
        QVERIFY(test::TrashCli::available());
        test::ScopedTmpfs mounted("4m");
        if (!mounted.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        int calls = 0;
        auto watcher = TrashWatcher::forOtherTrashes(&test::TestHome::ownOtherTrashes, &test::TestHome::ownOtherTrashPlaces,
                                                     [&calls] { ++calls; });
        QVERIFY(watcher);
        QVERIFY(watcher->isWatching());
        const auto put = [](const QString& path) { return test::TrashCli::put(test::FixtureTree::writeFile(path, "theirs")); };

        QVERIFY(put(mounted.path() + QStringLiteral("/a.txt")));
        QVERIFY(QFileInfo::exists(mounted.path() + QStringLiteral("/.Trash-%1/files/a.txt").arg(::getuid())));
        QTRY_VERIFY(calls > 0);
        calls = 0;
        QVERIFY(put(mounted.path() + QStringLiteral("/b.txt")));
        QTRY_VERIFY(calls > 0);

        calls = 0;
        test::ScopedTmpfs later("4m");
        QVERIFY(later.mounted());
        QTRY_VERIFY(calls > 0); // the mount itself
        calls = 0;
        QVERIFY(put(later.path() + QStringLiteral("/c.txt")));
        QTRY_VERIFY(calls > 0);
        calls = 0;
        QVERIFY(put(later.path() + QStringLiteral("/d.txt")));
        QTRY_VERIFY(calls > 0);

        watcher->pause();
        calls = 0;
        QVERIFY(put(later.path() + QStringLiteral("/e.txt")));
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
        watcher->resume();
        QCOMPARE(calls, 1);
        QVERIFY(put(mounted.path() + QStringLiteral("/f.txt")));
        QTRY_VERIFY(calls > 1);
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestTrashWatcher)
#include "tst_TrashWatcher.moc"
