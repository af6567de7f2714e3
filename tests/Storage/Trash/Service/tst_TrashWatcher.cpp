#include "Storage/Trash/Service/TrashWatcher.h"

#include "ListedTrash.h"
#include "Platform/Trash.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

using namespace sprylo;

class TestTrashWatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingFolderGivesNoWatcher()
    {
        test::TestHome home;
        QVERIFY(!TrashWatcher::create({home.path() + QStringLiteral("/missing")}, [] {}));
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
        QVERIFY(Trash::emptyHomeTrash());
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
        QVERIFY(Trash::emptyHomeTrash());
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
};

QTEST_GUILESS_MAIN(TestTrashWatcher)
#include "tst_TrashWatcher.moc"
