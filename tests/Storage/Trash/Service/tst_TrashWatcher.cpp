#include "Storage/Trash/Service/TrashWatcher.h"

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

        QVERIFY(Trash::moveToTrash(home.write(QStringLiteral("a.txt"), "a")).ok());
        QTRY_VERIFY(calls > 0);
        calls = 0;
        QVERIFY(Trash::emptyHomeTrash());
        QTRY_VERIFY(calls > 0);
        QVERIFY(onMainThread);

        // Once released, changes reach nobody.
        watcher.reset();
        calls = 0;
        QVERIFY(Trash::moveToTrash(home.write(QStringLiteral("b.txt"), "b")).ok());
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
        QVERIFY(Trash::moveToTrash(home.write(QStringLiteral("a.txt"), "a")).ok());
        QTRY_VERIFY(calls > 0);

        calls = 0;
        if (renamed)
            QVERIFY(QDir().rename(trash, trash + QStringLiteral(".old")));
        else
            QVERIFY(QDir(trash).removeRecursively());
        QTRY_VERIFY(!watcher->isWatching());
        QVERIFY(calls > 0);

        QVERIFY(Trash::moveToTrash(home.write(QStringLiteral("b.txt"), "b")).ok()); // makes the Trash again
        QTRY_VERIFY(watcher->isWatching());
        calls = 0;
        QVERIFY(Trash::moveToTrash(home.write(QStringLiteral("c.txt"), "c")).ok());
        QTRY_VERIFY(calls > 0);
        calls = 0;
        QVERIFY(Trash::emptyHomeTrash());
        QTRY_VERIFY(calls > 0);
    }
};

QTEST_GUILESS_MAIN(TestTrashWatcher)
#include "tst_TrashWatcher.moc"
