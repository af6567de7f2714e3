#include "Storage/Walk/FileTreeWalker.h"

#include "FixtureTree.h"
#include "StorageTestEngine.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

struct Visit {
    int level;
    bool isDirectory;
    uint64_t bytes;
    QString path;
};

QList<Visit> visits(const QString& root, FileTreeWalker::Visitor decide = {})
{
    QList<Visit> seen;
    FileTreeWalker::walk(
        root, [] { return false; },
        [&](const FileTreeWalker::Entry& e) {
            seen.append({e.level, e.isDirectory, e.allocatedBytes, e.path()});
            return decide ? decide(e) : FileTreeWalker::Decision::descend;
        });
    return seen;
}

uint64_t blocksOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return uint64_t(st.st_blocks) * 512;
}

QStringList pathsOf(const QList<Visit>& list)
{
    QStringList out;
    for (const Visit& v : list)
        out << v.path;
    return out;
}

} // namespace

class TestFileTreeWalker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void visitsDirectoriesBeforeContentsWithAllocatedBytes()
    {
        FixtureTree tree;
        tree.write("root/a.txt", QByteArray(10000, 'a'));
        tree.write("root/sub/b.txt", QByteArray(5, 'b'));
        const QString root = tree.path("root");

        const QList<Visit> seen = visits(root);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen.first().path, root);
        QCOMPARE(seen.first().level, 0);
        QVERIFY(seen.first().isDirectory);
        const int sub = pathsOf(seen).indexOf(root + "/sub");
        const int b = pathsOf(seen).indexOf(root + "/sub/b.txt");
        QVERIFY(sub >= 0 && b > sub);
        QCOMPARE(seen[b].level, 2);
        // A folder comes with its own blocks, which count as du counts them.
        QCOMPARE(seen[sub].bytes, blocksOf(root + "/sub"));
        QCOMPARE(seen[b].bytes, blocksOf(root + "/sub/b.txt"));
        uint64_t visited = 0;
        for (const Visit& v : seen)
            visited += v.bytes;
        QCOMPARE(FileTreeWalker::allocatedSize(root), visited);
        QCOMPARE(FileTreeWalker::allocatedSize(root), test::du(root));
    }

    void rootsThatAreNotFolders()
    {
        FixtureTree tree;
        const QString file = tree.write("f.bin", QByteArray(9000, 'x'));
        tree.mkdir("dir");
        QVERIFY(QFile::link(tree.path("dir"), tree.path("link")));

        const QList<Visit> fileVisits = visits(file);
        QCOMPARE(fileVisits.size(), 1);
        QCOMPARE(fileVisits.first().level, 0);
        QVERIFY(!fileVisits.first().isDirectory);
        QCOMPARE(FileTreeWalker::allocatedSize(file), blocksOf(file));

        QVERIFY(visits(tree.path("link")).isEmpty());
        QVERIFY(visits(tree.path("missing")).isEmpty());
        QVERIFY(visits(QString()).isEmpty());
        QCOMPARE(FileTreeWalker::allocatedSize(tree.path("missing")), uint64_t(0));
    }

    void sparseFilesAndHardLinks()
    {
        FixtureTree tree;
        const QString sparse = tree.path("root/sparse");
        tree.mkdir("root");
        {
            QFile f(sparse);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(1ll << 30)); // 1 GiB long, nothing written
        }
        const QString data = tree.write("root/data", QByteArray(8192, 'd'));
        QVERIFY(::link(QFile::encodeName(data).constData(), QFile::encodeName(tree.path("root/twin")).constData()) == 0);

        // The sparse file counts what it occupies; the two names of one file count it once.
        const uint64_t total = FileTreeWalker::allocatedSize(tree.path("root"));
        QVERIFY(total < (1u << 20));
        QCOMPARE(total, blocksOf(tree.path("root")) + blocksOf(sparse) + blocksOf(data));
        QCOMPARE(total, test::du(tree.path("root")));
        // A name outside the root keeps the file's space on the disk: it is not counted.
        QCOMPARE(FileTreeWalker::allocatedSize(data), uint64_t(0));
    }

    void linksLoopsAndOddNamesAreWalkedSafely()
    {
        FixtureTree tree;
        tree.write("root/a/file", "x");
        QVERIFY(QFile::link(tree.path("root"), tree.path("root/a/loop")));
        QVERIFY(QFile::link(tree.path("root/a/file"), tree.path("root/filelink")));
        const QByteArray odd = QFile::encodeName(tree.path("root")) + "/new\nline\xff\xfe";
        const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "12345", 5), ssize_t(5));
        ::close(fd);

        QByteArrayList raw;
        FileTreeWalker::walk(tree.path("root"), {}, [&](const FileTreeWalker::Entry& e) {
            raw << QByteArray(e.pathPointer);
            return FileTreeWalker::Decision::descend;
        });
        QVERIFY(raw.contains(odd));
        QCOMPARE(raw.size(), 4); // root, a, a/file, the odd name; no link is followed
    }

    void entriesVanishingMidWalkArePassedOver()
    {
        FixtureTree tree;
        for (int i = 0; i < 50; ++i)
            tree.write(QString("root/d%1/f").arg(i), QByteArray(4096, 'v'));
        // Each visit removes every other folder's file: the walk goes on and counts what is left.
        uint64_t total = 0;
        int visited = 0;
        FileTreeWalker::walk(tree.path("root"), {}, [&](const FileTreeWalker::Entry& e) {
            ++visited;
            if (e.isDirectory && e.level == 0)
                for (int i = 0; i < 50; i += 2)
                    tree.remove(QString("root/d%1").arg(i));
            if (!e.isDirectory)
                total += e.allocatedBytes;
            return FileTreeWalker::Decision::descend;
        });
        QCOMPARE(visited, 1 + 25 * 2);
        QCOMPARE(total, 25 * blocksOf(tree.path("root/d1/f")));
    }

    void pruningAndCancellation()
    {
        FixtureTree tree;
        tree.write("root/keep/x", QByteArray(4096, 'k'));
        tree.write("root/skip/y", QByteArray(4096, 's'));
        const QString root = tree.path("root");

        const QSet<QString> skip {root + "/skip"};
        QCOMPARE(FileTreeWalker::allocatedSize(root, skip), blocksOf(root) + blocksOf(root + "/keep") + blocksOf(root + "/keep/x"));
        // Only the form the walk builds matches: the walk normalises nothing.
        QCOMPARE(FileTreeWalker::allocatedSize(root, {root + "/skip/"}), test::du(root));

        const QList<Visit> rootOnly = visits(root, [](const auto&) { return FileTreeWalker::Decision::skip; });
        QCOMPARE(rootOnly.size(), 1);
        QCOMPARE(FileTreeWalker::allocatedSize(root, {root}), uint64_t(0));

        int calls = 0;
        FileTreeWalker::walk(
            root, [] { return true; },
            [&](const auto&) {
                ++calls;
                return FileTreeWalker::Decision::descend;
            });
        QCOMPARE(calls, 0);

        int budget = 2;
        calls = 0;
        FileTreeWalker::walk(
            root, [&] { return budget-- <= 0; },
            [&](const auto&) {
                ++calls;
                return FileTreeWalker::Decision::descend;
            });
        QCOMPARE(calls, 2);
    }

    void unreadableFolderIsVisitedButNotEntered()
    {
        if (::geteuid() == 0)
            QSKIP("permissions do not stop root");
        FixtureTree tree;
        tree.write("root/closed/secret", QByteArray(4096, 's'));
        const QString open = tree.write("root/open/plain", QByteArray(4096, 'p'));
        QVERIFY(::chmod(QFile::encodeName(tree.path("root/closed")).constData(), 0) == 0);
        const QList<Visit> seen = visits(tree.path("root"));
        ::chmod(QFile::encodeName(tree.path("root/closed")).constData(), 0700);
        QVERIFY(pathsOf(seen).contains(tree.path("root/closed")));
        QVERIFY(!pathsOf(seen).contains(tree.path("root/closed/secret")));
        QVERIFY(pathsOf(seen).contains(open));
    }

    void otherFileSystemIsVisitedButNotEntered()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a test file system needs root");
        FixtureTree tree;
        tree.write("root/here", QByteArray(4096, 'h'));
        const QString mountPoint = tree.mkdir("root/mnt");
        // A private mount namespace: the mount vanishes with this process.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("cannot mount a tmpfs here");
        FixtureTree::writeFile(mountPoint + "/inside", QByteArray(4096, 'i'));
        const QList<Visit> seen = visits(tree.path("root"));
        ::umount(QFile::encodeName(mountPoint).constData());
        QVERIFY(pathsOf(seen).contains(mountPoint));
        QVERIFY(!pathsOf(seen).contains(mountPoint + "/inside"));
    }

    void pathFormsCoverLinksCleanupAndMissingItems()
    {
        FixtureTree tree;
        tree.mkdir("real/folder");
        QVERIFY(QFile::link(tree.path("real"), tree.path("alias")));
        const QSet<QString> forms = FileTreeWalker::pathForms({tree.path("alias/folder"), tree.path("real/./folder/../gone.txt")});
        QVERIFY(forms.contains(tree.path("alias/folder")));
        QVERIFY(forms.contains(tree.path("real/folder")));
        QVERIFY(forms.contains(tree.path("real/./folder/../gone.txt")));
        QVERIFY(forms.contains(tree.path("real/gone.txt")));
        QCOMPARE(forms.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestFileTreeWalker)
#include "tst_FileTreeWalker.moc"
