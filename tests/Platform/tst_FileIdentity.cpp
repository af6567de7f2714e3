#include "Platform/FileIdentity.h"
#include "Platform/ListedItem.h"

#include "FixtureTree.h"
#include "ReusedInode.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

class TestFileIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pathsToOneFileCompareEqual()
    {
        FixtureTree tree;
        const QString file = tree.write("dir/file", "x");
        QVERIFY(QFile::link(tree.path("dir"), tree.path("alias")));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(tree.path("hard")).constData()) == 0);
        const auto a = FileIdentity::of(tree.path("dir"));
        const auto b = FileIdentity::of(tree.path("alias"));
        QVERIFY(a && b);
        QCOMPARE(*a, *b);
        QCOMPARE(qHash(*a), qHash(*b));
        QVERIFY(*FileIdentity::of(file) != *a);
        QCOMPARE(*FileIdentity::of(tree.path("hard")), *FileIdentity::of(file));
        QVERIFY(!FileIdentity::of(tree.path("missing")));
    }

    // Every way of reading one file gives one identity: by path, as an entry
    // of its open folder, and through a descriptor of the file itself (as a
    // walk reads a folder it entered), whatever the file system keeps.
    void everyReadingAgrees()
    {
        FixtureTree tree;
        const QString file = tree.write("dir/file", "x");
        const int dir = ::open(QFile::encodeName(tree.path("dir")).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(dir >= 0 && fd >= 0);
        const auto byPath = FileIdentity::of(file);
        const auto asEntry = FileIdentity::ofEntry(dir, "file");
        const auto opened = FileIdentity::ofDescriptor(fd);
        QVERIFY(byPath && asEntry && opened);
        QCOMPARE(*asEntry, *byPath);
        QCOMPARE(*opened, *byPath);
        QCOMPARE(*FileIdentity::ofDescriptor(dir), *FileIdentity::of(tree.path("dir")));
        // The handle a file system without birth times falls back on is one
        // per file too, read either way.
        QCOMPARE(FileIdentity::lifeFromHandle(dir, "file", AT_SYMLINK_NOFOLLOW),
                 FileIdentity::lifeFromHandle(fd, "", AT_EMPTY_PATH));
        ::close(fd);
        ::close(dir);
    }

    // A file or folder made in the place of a removed one gets its inode
    // number back at once on ext4 and tmpfs; it must still be another.
    // A listed item is at the path that spells its folder and name, and
    // at no other: a folder that ends in a slash, the root, a name that
    // differs by a byte, a longer or shorter path.
    void aListedItemIsAtItsFolderAndName_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("at");
        QTest::newRow("folder and name") << QByteArray("/home/a/.cache") << QByteArray("pip") << QByteArray("/home/a/.cache/pip")
                                         << true;
        QTest::newRow("a folder ending in a slash") << QByteArray("/home/a/") << QByteArray("x") << QByteArray("/home/a/x") << true;
        QTest::newRow("the root") << QByteArray("/") << QByteArray("tmp") << QByteArray("/tmp") << true;
        QTest::newRow("not UTF-8") << QByteArray("/home/a") << QByteArray("tool\xff.deb") << QByteArray("/home/a/tool\xff.deb")
                                   << true;
        QTest::newRow("another name") << QByteArray("/home/a") << QByteArray("pip") << QByteArray("/home/a/pop") << false;
        QTest::newRow("another folder") << QByteArray("/home/a") << QByteArray("pip") << QByteArray("/home/b/pip") << false;
        QTest::newRow("no slash between") << QByteArray("/home/a") << QByteArray("pip") << QByteArray("/home/aXpip") << false;
        QTest::newRow("deeper") << QByteArray("/home/a") << QByteArray("pip") << QByteArray("/home/a/b/pip") << false;
        QTest::newRow("shorter") << QByteArray("/home/a") << QByteArray("pip") << QByteArray("/home/a/pi") << false;
        QTest::newRow("the folder itself") << QByteArray("/home/a") << QByteArray("pip") << QByteArray("/home/a") << false;
    }
    void aListedItemIsAtItsFolderAndName()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, path);
        QFETCH(bool, at);
        ListedItem item;
        item.folder = folder;
        item.name = name;
        QCOMPARE(item.isAt(path), at);
        QCOMPARE(item.isAt(path), item.path() == path);
    }

    void aNewFileAtAReusedNumberIsAnother_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }
    void aNewFileAtAReusedNumberIsAnother()
    {
        QFETCH(bool, folder);
        FixtureTree tree;
        const QString path = folder ? tree.mkdir("item") : tree.write("item", "old contents");
        const auto before = FileIdentity::of(path);
        const int parent = ::open(QFile::encodeName(tree.root()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(before && parent >= 0);
        const uint64_t handleBefore = FileIdentity::lifeFromHandle(parent, "item", AT_SYMLINK_NOFOLLOW);
        const bool reused = folder
            ? test::reuseFolderInode(path, [](const QString& p) { FixtureTree::writeFile(p + "/new", "n"); })
            : test::reuseFileInode(path, "new contents");
        if (!reused) {
            ::close(parent);
            QSKIP("this file system does not hand out a freed inode number again");
        }
        const auto after = FileIdentity::of(path);
        QVERIFY(after);
        QCOMPARE(after->inode, before->inode);
        QVERIFY(*after != *before);
        QVERIFY(before->life != 0);
        // Where the file system keeps no birth time, the handle tells the two apart.
        const uint64_t handleAfter = FileIdentity::lifeFromHandle(parent, "item", AT_SYMLINK_NOFOLLOW);
        ::close(parent);
        if (handleBefore == 0)
            QSKIP("this file system gives no file handles");
        QVERIFY(handleAfter != handleBefore);
    }
};

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_FileIdentity.moc"
