/*
 * Checks on a test home when a watcher is refused, that a granted one reports moves into the Trash
 * and its emptying, and that releasing it stops the reports.
 */
#include "Storage/Trash/TrashWatcher.h"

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
        // Stays false after a single call from another thread, so the one check further down
        // covers every call before the release.
        bool onMainThread = true;
        auto watcher = TrashWatcher::forHomeTrash([&] {
            ++calls;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        });
        QVERIFY(watcher);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(home.dataHome() + QStringLiteral("/Trash/files")).constData(), &st), 0);
        // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0700.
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
        // Silence cannot be polled for: a fixed wait keeps the event loop running, so a late call
        // would still be counted.
        QTest::qWait(200);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestTrashWatcher)
#include "tst_TrashWatcher.moc"
