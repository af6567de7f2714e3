#include "Platform/FolderHandle.h"
#include "Platform/Trash.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace sprylo;

class TestFolderHandle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Where a held folder lies now: its path while it lives (whatever its
    // name), its new path once renamed, nothing once removed.
    void currentPathFollowsTheFolderItself_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("renamedTo");
        QTest::addColumn<bool>("removed");
        QTest::newRow("plain") << "Photos" << QString() << false;
        QTest::newRow("named like a removed folder") << "Photos (deleted)" << QString() << false;
        QTest::newRow("renamed") << "Photos"
                                 << "Pictures" << false;
        QTest::newRow("renamed to look removed") << "Photos"
                                                 << "Photos (deleted)" << false;
        QTest::newRow("removed") << "Photos" << QString() << true;
        QTest::newRow("removed, another of the marked name in its place") << "Photos"
                                                                          << "Photos (deleted)" << true;
    }
    void currentPathFollowsTheFolderItself()
    {
        QFETCH(QString, name);
        QFETCH(QString, renamedTo);
        QFETCH(bool, removed);
        test::TestHome home;
        const QString path = home.path() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(path));
        const auto folder = FolderHandle::open(QFile::encodeName(path));
        QVERIFY(folder);

        QString expected = path;
        if (removed) {
            QVERIFY(QDir().rmdir(path));
            if (!renamedTo.isEmpty()) // a stranger now holds the name the kernel gives the removed folder
                QVERIFY(QDir().mkpath(home.path() + QLatin1Char('/') + renamedTo));
            expected.clear();
        } else if (!renamedTo.isEmpty()) {
            expected = home.path() + QLatin1Char('/') + renamedTo;
            QVERIFY(QDir().rename(path, expected));
        }
        QCOMPARE(QFile::decodeName(folder->currentPath()), expected);
    }

    // An item in a folder whose name ends as the kernel marks removed
    // folders moves to the Trash like any other.
    void itemsOfAFolderNamedLikeARemovedOneMove()
    {
        test::TestHome home;
        const QString file = home.write(QStringLiteral("Old photos (deleted)/beach.jpg"), "jpeg");
        const auto moved = Trash::moveToTrash(file);
        QVERIFY2(moved.ok(), qPrintable(Trash::message(moved)));
        QVERIFY(!QFile::exists(file));
        QVERIFY(QFile::exists(home.dataHome() + QStringLiteral("/Trash/files/beach.jpg")));
    }
};

QTEST_GUILESS_MAIN(TestFolderHandle)
#include "tst_FolderHandle.moc"
