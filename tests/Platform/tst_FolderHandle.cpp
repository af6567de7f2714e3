/*
 * Checks handles that stay with a folder itself rather than with its path, and the operations
 * built on them: finding where the folder lies now, opening folders below it, and removing a tree.
 * The tests open a handle first and then rename, remove or mount things around it, so that a path
 * remembered from the start would give a wrong answer. Failures are compared as exact errno
 * values, because they tell a refusal from a missing entry. The Trash is covered too, for a folder
 * whose name resembles a removed one.
 */
#include "Platform/FolderHandle.h"
#include "Platform/Trash.h"

#include "FixtureTree.h"
#include "ListedTrash.h"
#include "PrivateMounts.h"
#include "TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
        // Linux adds " (deleted)" to the path it reports for an open folder that was removed. A
        // living folder may really have that name, so the ending alone proves nothing.
        QTest::newRow("named like a removed folder") << "Photos (deleted)" << QString() << false;
        QTest::newRow("renamed") << "Photos"
                                 << "Pictures" << false;
        QTest::newRow("renamed to look removed") << "Photos"
                                                 << "Photos (deleted)" << false;
        QTest::newRow("removed") << "Photos" << QString() << true;
        // With removed set, renamedTo is not a rename but the name of a new folder. A path now
        // exists at the marked name, yet it leads to a different folder, so checking that the path
        // exists is not enough either.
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
        // The handle has to be open before the folder is changed below, as it is the link to the
        // folder once the name is gone.
        const auto folder = FolderHandle::open(QFile::encodeName(path));
        QVERIFY(folder);

        QString expected = path;
        if (removed) {
            QVERIFY(QDir().rmdir(path));
            if (!renamedTo.isEmpty()) // a stranger now holds the name the kernel gives the removed folder
                QVERIFY(QDir().mkpath(home.path() + QLatin1Char('/') + renamedTo));
            // An empty path is the answer for a folder that no longer has a place.
            expected.clear();
        } else if (!renamedTo.isEmpty()) {
            expected = home.path() + QLatin1Char('/') + renamedTo;
            QVERIFY(QDir().rename(path, expected));
        }
        QCOMPARE(QFile::decodeName(folder->currentPath()), expected);
    }

    // Below a held folder, name by name: a link, or anything that is no
    // folder, on the way or at the end, is refused as no folder.
    void openBelowNeverThroughALink_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("error"); // 0: opened
        QTest::newRow("a folder") << "a" << 0;
        QTest::newRow("two folders down") << "a/b" << 0;
        QTest::newRow("a link to a folder") << "link" << ENOTDIR;
        // The link points to a, which does contain b, so following it would succeed. The refusal
        // therefore comes from the link and not from a missing folder.
        QTest::newRow("a link on the way") << "link/b" << ENOTDIR;
        QTest::newRow("a file") << "a/file" << ENOTDIR;
        QTest::newRow("missing") << "a/none" << ENOENT;
        // This would climb above the held folder. It is refused as an invalid argument, a
        // different answer from that for a link or a missing name.
        QTest::newRow("up and out") << "a/../.." << EINVAL;
        QTest::newRow("nothing") << "" << EINVAL;
    }
    void openBelowNeverThroughALink()
    {
        QFETCH(QString, relative);
        QFETCH(int, error);
        test::TestHome home;
        home.write(QStringLiteral("held/a/b/notes.txt"), "n");
        home.write(QStringLiteral("held/a/file"), "f");
        // The target is relative and resolves inside held, so even a link that stays below the
        // held folder is refused.
        QVERIFY(::symlink("a", QFile::encodeName(home.path() + QStringLiteral("/held/link")).constData()) == 0);
        const auto held = FolderHandle::open(QFile::encodeName(home.path() + QStringLiteral("/held")));
        QVERIFY(held);
        // Cleared so that an error left by the setup cannot pass for the result of openBelow. The
        // value is read straight after the call, before another call can change it.
        errno = 0;
        const auto below = FolderHandle::openBelow(*held, QFile::encodeName(relative));
        QCOMPARE(below ? 0 : errno, error);
        if (below) {
            // Opening without an error is not enough: the handle must be for the same folder that
            // the full path names.
            QCOMPARE(below->identity(), FileIdentity::of(home.path() + QStringLiteral("/held/") + relative));
        }
    }

    // An item in a folder whose name ends as the kernel marks removed
    // folders moves to the Trash like any other.
    void itemsOfAFolderNamedLikeARemovedOneMove()
    {
        test::TestHome home;
        const QString file = home.write(QStringLiteral("Old photos (deleted)/beach.jpg"), "jpeg");
        const auto moved = test::moveToTrash(file);
        QVERIFY2(moved.ok(), qPrintable(Trash::message(moved)));
        QVERIFY(!QFile::exists(file));
        QVERIFY(QFile::exists(home.dataHome() + QStringLiteral("/Trash/files/beach.jpg")));
    }

    // Removing a tree with another drive mounted inside it removes all the
    // rest, and leaves the mount untouched with the folders that lead to it,
    // naming where it is. One mounted on the tree itself leaves it all.
    void removingATreeLeavesWhatIsMountedInIt_data()
    {
        QTest::addColumn<bool>("bind");
        QTest::addColumn<QString>("mountedAt");
        QTest::addColumn<QStringList>("left");
        // Paths are relative to project and in sorted order. The last one is the mount point
        // itself, which stays along with its two parents.
        const QStringList way {QStringLiteral("work"), QStringLiteral("work/cache"), QStringLiteral("work/cache/scratch")};
        QTest::newRow("a file system deep inside") << false << QStringLiteral("project/work/cache/scratch") << way;
        QTest::newRow("a folder from elsewhere bound inside") << true << QStringLiteral("project/work/cache/scratch") << way;
        // Nothing is listed as left here because the search below skips what lies under the mount
        // point, which in this row is the whole project.
        QTest::newRow("a file system on the tree itself") << false << QStringLiteral("project") << QStringList();
    }
    void removingATreeLeavesWhatIsMountedInIt()
    {
        QFETCH(bool, bind);
        QFETCH(QString, mountedAt);
        QFETCH(QStringList, left);
        test::TestHome home;
        test::FixtureTree elsewhere;
        for (const char* name : {"notes.txt", "photos/beach.jpg", "photos/2024/dunes.jpg", "work/report.odt", "work/cache/blob",
                                 "work/cache/old/thumb.png"})
            home.write(QStringLiteral("project/") + QLatin1String(name), "mine");
        const QString mountPoint = home.path() + QLatin1Char('/') + mountedAt;
        // The mount point must exist before something can be mounted on it. In the last row it is
        // the project folder already filled above, whose files the mount then hides.
        QVERIFY(QDir().mkpath(mountPoint));
        const QStringList mountedFiles {QStringLiteral("a"), QStringLiteral("deeper/b")};
        for (const QString& name : mountedFiles)
            elsewhere.write(QStringLiteral("data/") + name, "not mine to remove");
        // Declared after home and elsewhere, so these guards are destroyed before the trees that
        // their mounts rely on.
        std::unique_ptr<test::ScopedBindMount> bound;
        std::unique_ptr<test::ScopedTmpfs> tmpfs;
        if (bind)
            bound = std::make_unique<test::ScopedBindMount>(elsewhere.path(QStringLiteral("data")), mountPoint);
        else
            tmpfs = std::make_unique<test::ScopedTmpfs>("1m", mountPoint);
        // Just one of the two pointers is set, so the same flag has to choose which one is asked.
        if (!(bind ? bound->mounted() : tmpfs->mounted()))
            QSKIP(test::PrivateMounts::refusal());
        // A new tmpfs is empty, so its files can be written just after mounting. The bound folder
        // already shows the files from elsewhere.
        if (!bind) {
            for (const QString& name : mountedFiles)
                test::FixtureTree::writeFile(mountPoint + QLatin1Char('/') + name, "on another drive");
        }

        const auto homeFolder = FolderHandle::open(QFile::encodeName(home.path()));
        QVERIFY(homeFolder);
        QByteArray reported;
        bool removedAny = false;
        // EBUSY is returned even when the rest of the tree was removed, so an error here does not
        // mean that nothing changed. That is what removedAny is for.
        QCOMPARE(FolderHandle::removeTreeAt(homeFolder->descriptor(), "project", &reported, &removedAny), EBUSY);
        // The reported path starts at the folder whose descriptor was passed:
        // project/work/cache/scratch, not an absolute path.
        QCOMPARE(QFile::decodeName(reported), mountedAt);
        // Mounted inside, the files around the mount are gone and the flag is true. Mounted on
        // project itself, nothing may be removed and it stays false.
        QCOMPARE(removedAny, !left.isEmpty());

        // What stays beside the mount is only the way to it.
        const QString project = home.path() + QStringLiteral("/project");
        QVERIFY(QFileInfo(project).isDir());
        QStringList found;
        // Hidden and System are included so that dot files and broken links left behind would be
        // found as well.
        QDirIterator it(project, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash keeps the mount point itself in the list and leaves out just its contents.
            if (!path.startsWith(mountPoint + QLatin1Char('/')))
                found << QDir(project).relativeFilePath(path);
        }
        // The iterator promises no order, while the expected list is sorted.
        found.sort();
        QCOMPARE(found, left);
        // The mount's own files are all there.
        for (const QString& name : mountedFiles)
            QVERIFY2(QFile::exists(mountPoint + QLatin1Char('/') + name), qPrintable(name));
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestFolderHandle)
#include "tst_FolderHandle.moc"
