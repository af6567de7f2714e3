#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/TreeWalk.h"

#include "DeepTree.h"
#include "FixtureTree.h"
#include "StorageTestEngine.h"

#include <QFile>
#include <QMutex>
#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// A tree with nested folders, a hard link, a sparse file, links that point
// back up (never followed) and an empty folder.
void layOut(const FixtureTree& tree)
{
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 5; ++b)
            tree.write(QStringLiteral("root/a%1/b%2/f.bin").arg(a).arg(b), QByteArray(1000 * (a + 1) * (b + 1), 'x'));
    }
    tree.write("root/top.bin", QByteArray(70000, 't'));
    ::link(QFile::encodeName(tree.path("root/top.bin")).constData(),
           QFile::encodeName(tree.path("root/a0/top-link.bin")).constData());
    const int fd = ::open(QFile::encodeName(tree.path("root/sparse")).constData(), O_CREAT | O_WRONLY, 0644);
    ::pwrite(fd, "s", 1, 50 * 1024 * 1024);
    ::close(fd);
    ::symlink("..", QFile::encodeName(tree.path("root/a1/up")).constData());
    ::symlink(QFile::encodeName(tree.path("root")).constData(), QFile::encodeName(tree.path("root/a2/loop")).constData());
    tree.mkdir("root/empty");
}

// Lets the process open only `spare` descriptors more than it could now, for
// as long as the object lives: the limit is a bound on descriptor numbers, and
// a new descriptor takes the lowest free one.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int spare)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        struct rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(lowestFree + spare);
        m_set = lowestFree >= 0 && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool isSet() const { return m_set; }

private:
    struct rlimit m_saved {};
    bool m_set = false;
};

// Root passes over a folder's permissions: for as long as the object lives,
// this thread (capabilities are each thread's own) looks into folders as
// their owner does. A user without those capabilities is left as it is.
class LooksAsTheOwner {
public:
    LooksAsTheOwner()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~LooksAsTheOwner()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};

} // namespace

class TestTreeWalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every total, the root's and each folder's, is what the one-thread walk counts.
    void totalsMatchTheSequentialWalk()
    {
        FixtureTree tree;
        layOut(tree);
        const QString root = tree.path("root");
        TreeWalk::Options options;
        options.keepFolderTotals = true;
        const TreeWalk::Result result = TreeWalk::run({{root}}, options);
        QCOMPARE(result.rootBytes.value(0), FileTreeWalker::allocatedSize(root));
        QCOMPARE(result.rootFiles.value(0), int64_t(6 * 5 + 2)); // top.bin's two names are one file
        QCOMPARE(result.rootBytes.value(0), test::du(root));
        QCOMPARE(result.folders.size(), 1 + 6 + 6 * 5 + 1);
        QCOMPARE(result.folders.first().path, root);
        QStringList seen;
        for (const TreeWalk::FolderTotal& folder : result.folders) {
            QCOMPARE(folder.bytes, FileTreeWalker::allocatedSize(folder.path));
            const QString parent = folder.path.section('/', 0, -2);
            QVERIFY2(folder.path == root || seen.contains(parent), qPrintable(folder.path)); // parents first
            seen << folder.path;
        }
        QCOMPARE(TreeWalk::allocatedSize(root + "/top.bin"), FileTreeWalker::allocatedSize(root + "/top.bin"));
        QCOMPARE(TreeWalk::allocatedSize(root + "/a1/up"), uint64_t(0)); // a link measures nothing
        QCOMPARE(TreeWalk::allocatedSize(root + "/missing"), uint64_t(0));
    }

    void skippingFlagsAndGroups()
    {
        FixtureTree tree;
        layOut(tree);
        const QString root = tree.path("root");
        QMutex lock;
        QStringList hiddenFiles;
        QList<int> groupsDone;
        TreeWalk::Options options;
        options.skipping = {root + "/a3", root + "/a4"};
        options.folder = [](const TreeWalk::Folder& folder) {
            return TreeWalk::Decision {folder.name != "b4", folder.name == "a5" ? 1u : folder.flags};
        };
        options.file = [&](const TreeWalk::File& file) {
            if (file.flags & 1u) {
                QMutexLocker locker(&lock);
                hiddenFiles << QString::fromStdString(file.folder) + "/"
                        + QString::fromUtf8(file.name.data(), qsizetype(file.name.size()));
            }
        };
        options.groupDone = [&](int group) {
            QMutexLocker locker(&lock);
            groupsDone << group;
        };
        // The second root is skipped below the first but walked as a root of its own.
        options.groupCount = 4; // a group no root names is done at once
        const TreeWalk::Result result = TreeWalk::run({{root, 0}, {root + "/a3", 1}, {root + "/nothing", 2}}, options);
        uint64_t expected = FileTreeWalker::allocatedSize(root);
        for (const char* gone : {"a3", "a4"})
            expected -= FileTreeWalker::allocatedSize(root + "/" + QLatin1String(gone));
        for (int a = 0; a < 6; ++a) {
            if (a != 3 && a != 4)
                expected -= FileTreeWalker::allocatedSize(QStringLiteral("%1/a%2/b4").arg(root).arg(a));
        }
        QCOMPARE(result.rootBytes.value(0), expected);
        QCOMPARE(result.rootBytes.value(1),
                 FileTreeWalker::allocatedSize(root + "/a3") - FileTreeWalker::allocatedSize(root + "/a3/b4"));
        hiddenFiles.sort();
        QCOMPARE(hiddenFiles.size(), 4); // a5's files, b4 left out
        QVERIFY(hiddenFiles.first().endsWith("/a5/b0/f.bin"));
        std::sort(groupsDone.begin(), groupsDone.end());
        QCOMPARE(groupsDone, (QList<int> {0, 1, 2, 3}));
    }

    void cancelledWalkKeepsNoTotals()
    {
        FixtureTree tree;
        layOut(tree);
        TreeWalk::Options options;
        options.keepFolderTotals = true;
        options.isCancelled = [] { return true; };
        const TreeWalk::Result result = TreeWalk::run({{tree.path("root")}}, options);
        QVERIFY(result.cancelled);
        QVERIFY(result.folders.isEmpty());
    }

    // A root is walked only when it is still the folder the caller listed
    // there: another in its place (a link's target, a folder moved in) is
    // not counted, and counts as unread.
    void rootMustBeTheFolderListed()
    {
        FixtureTree tree;
        tree.write("root/listed/f.bin", QByteArray(40000, 'l'));
        const std::optional<FileIdentity> listed = FileIdentity::of(tree.path("root/listed"));
        QVERIFY(listed);
        TreeWalk::Root root {tree.path("root/listed")};
        root.listed = *listed;
        TreeWalk::Result result = TreeWalk::run({root}, {});
        QCOMPARE(result.rootBytes.value(0), FileTreeWalker::allocatedSize(tree.path("root/listed")));
        QCOMPARE(result.unmeasuredFolders, 0);

        // A link on the way: the same path leads to another folder now.
        QCOMPARE(::rename(QFile::encodeName(tree.path("root")).constData(), QFile::encodeName(tree.path("moved")).constData()), 0);
        tree.write("other/listed/g.bin", QByteArray(90000, 'o'));
        QCOMPARE(::symlink(QFile::encodeName(tree.path("other")).constData(), QFile::encodeName(tree.path("root")).constData()), 0);
        result = TreeWalk::run({root}, {});
        QCOMPARE(result.rootBytes.value(0), uint64_t(0));
        QCOMPARE(result.unmeasuredFolders, 1);
    }

    // A folder bound onto its own subfolder is a loop: met again, it is not entered.
    void bindMountLoopAndOtherFileSystems()
    {
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        FixtureTree tree;
        tree.write("root/here", QByteArray(4096, 'h'));
        const QString loop = tree.mkdir("root/sub/loop");
        const QString other = tree.mkdir("root/other");
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(QFile::encodeName(tree.path("root")).constData(), QFile::encodeName(loop).constData(), nullptr, MS_BIND,
                       nullptr)
                != 0
            || ::mount("tmpfs", QFile::encodeName(other).constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("cannot mount here");
        FixtureTree::writeFile(other + "/inside", QByteArray(8192, 'i'));
        // The mounts live in this thread's namespace only: the walk stays on it.
        TreeWalk::Options oneThread;
        oneThread.threads = 1;
        const uint64_t bytes = TreeWalk::run({{tree.path("root")}}, oneThread).rootBytes.value(0);
        const uint64_t inOther = TreeWalk::run({{other}}, oneThread).rootBytes.value(0);
        ::umount(QFile::encodeName(other).constData());
        ::umount(QFile::encodeName(loop).constData());
        // The root's own blocks and its folder's, and its file; neither mount.
        const auto blocks = [&tree](const char* path) {
            struct stat st {};
            ::stat(QFile::encodeName(tree.path(path)).constData(), &st);
            return uint64_t(st.st_blocks) * 512;
        };
        QCOMPARE(bytes, blocks("root") + blocks("root/sub") + blocks("root/here"));
        QVERIFY(inOther > 0); // a root on another file system is walked on its own
    }

    // Deeper than the kernel takes a path in one call: the walk still
    // reaches the bottom, and so does the walker built on it.
    void depthHasNoLimit()
    {
        FixtureTree tree;
        const test::DeepTree deep(tree.root(), QStringLiteral("deep"), QByteArray(8192, 'b'));
        QVERIFY(deep.isValid());
        const TreeWalk::Result result = TreeWalk::run({{deep.top()}}, {});
        QCOMPARE(result.rootFiles.value(0), 1);
        QVERIFY(result.rootBytes.value(0) >= 8192);
        QCOMPARE(result.unmeasuredFolders, 0);
        QCOMPARE(FileTreeWalker::allocatedSize(deep.top()), result.rootBytes.value(0));
    }

    // A folder that can be read but not searched lists its names while every
    // look at them fails: the walk says it measured the folder only in part,
    // never that it holds nothing.
    void entriesThatCannotBeLookedAtAreSaid()
    {
        FixtureTree tree;
        tree.write("root/kept", QByteArray(8192, 'k'));
        tree.write("root/locked/a", QByteArray(8192, 'a'));
        tree.write("root/locked/inner/b", QByteArray(8192, 'b'));
        QVERIFY(QFile::setPermissions(tree.path("root/locked"), QFile::ReadOwner | QFile::WriteOwner));
        TreeWalk::Options oneThread; // the walk runs on this thread
        oneThread.threads = 1;
        TreeWalk::Result result;
        {
            const LooksAsTheOwner owner;
            result = TreeWalk::run({{tree.path("root")}}, oneThread);
        }
        QVERIFY(QFile::setPermissions(tree.path("root/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(result.rootFiles.value(0), 1);
        QCOMPARE(result.unmeasuredFolders, 1);
    }

    // With descriptors scarce (ulimit -n), threads wait for those the walk
    // gives back instead of passing folders over; with none at all, the
    // result says that folders could not be measured.
    void runningOutOfDescriptorsLeavesNothingOutSilently()
    {
        FixtureTree tree;
        // Folders with many files, so that threads hold them open at once.
        constexpr int folders = 48, files = 60;
        for (int f = 0; f < folders; ++f) {
            for (int n = 0; n < files; ++n)
                tree.write(QStringLiteral("root/f%1/inner/n%2").arg(f).arg(n), "x");
        }
        TreeWalk::Options eight;
        eight.threads = 8;
        // The helper threads start before descriptors run short (a starting
        // thread needs some of its own).
        QCOMPARE(TreeWalk::run({{tree.path("root")}}, eight).rootFiles.value(0), folders * files);
        TreeWalk::Result scarce;
        {
            const DescriptorLimit limit(1);
            QVERIFY(limit.isSet());
            scarce = TreeWalk::run({{tree.path("root")}}, eight);
        }
        QVERIFY2(scarce.rootFiles.value(0) == folders * files && scarce.unmeasuredFolders == 0,
                 qPrintable(QStringLiteral("%1 files of %2, %3 folders unmeasured")
                                .arg(scarce.rootFiles.value(0))
                                .arg(folders * files)
                                .arg(scarce.unmeasuredFolders)));

        TreeWalk::Result none;
        {
            const DescriptorLimit limit(0);
            none = TreeWalk::run({{tree.path("root")}}, eight);
        }
        QCOMPARE(none.rootFiles.value(0), 0);
        QVERIFY(none.unmeasuredFolders >= 1);
    }

    // One folder reached by two roots (here through a link on the way) is
    // entered once when the walk is asked to; a folder the caller counts
    // itself is not entered at all.
    void eachFolderOnceAcrossTheWholeWalk()
    {
        FixtureTree tree;
        tree.write("root/a/file", QByteArray(8192, 'a'));
        QVERIFY(QFile::link(tree.path("root"), tree.path("alias")));
        const QList<TreeWalk::Root> roots {{tree.path("root/a")}, {tree.path("alias/a")}};
        const TreeWalk::Result twice = TreeWalk::run(roots, {});
        QVERIFY(twice.rootBytes.value(0) >= 8192);
        QCOMPARE(twice.rootBytes.value(1), twice.rootBytes.value(0));
        TreeWalk::Options once;
        once.eachFolderOnce = true;
        const TreeWalk::Result result = TreeWalk::run(roots, once);
        QCOMPARE(result.rootBytes.value(0) + result.rootBytes.value(1), twice.rootBytes.value(0));

        const std::optional<FileIdentity> counted = FileIdentity::of(tree.path("root/a"));
        QVERIFY(counted);
        once.countedElsewhere = {*counted};
        struct stat rootStat {};
        QVERIFY(::stat(QFile::encodeName(tree.path("root")).constData(), &rootStat) == 0);
        QCOMPARE(TreeWalk::run({{tree.path("root")}}, once).rootBytes.value(0),
                 uint64_t(rootStat.st_blocks) * 512); // its own blocks alone
    }

    // Files with many names spread over many folders and roots, walked by
    // several threads at once: each file counts once, in the smallest
    // folder that holds all its names, whichever thread met which name
    // first; every name reaches the file callback. A walk that does not
    // meet every name counts the file nowhere, for removing what it
    // measured would not free it.
    void aFileCountsOnceWhereAllItsNamesLie()
    {
        FixtureTree tree;
        QList<QByteArray> files;
        uint64_t filesBytes = 0;
        for (int f = 0; f < 16; ++f) {
            files << QFile::encodeName(tree.write(QStringLiteral("first/f%1").arg(f), QByteArray(4096 * (f + 1), 'x')));
            struct stat st {};
            QVERIFY(::stat(files.last().constData(), &st) == 0);
            filesBytes += uint64_t(st.st_blocks) * 512;
        }
        for (int r = 0; r < 4; ++r) {
            for (int d = 0; d < 40; ++d) {
                const QByteArray folder = QFile::encodeName(tree.mkdir(QStringLiteral("r%1/d%2").arg(r).arg(d)));
                for (int f = 0; f < files.size(); ++f)
                    QVERIFY(::link(files.at(f).constData(), (folder + "/l" + QByteArray::number(f)).constData()) == 0);
            }
        }
        // Two names of one file in one folder count once, there.
        const QByteArray pair = QFile::encodeName(tree.write("pair/one", QByteArray(40960, 'p')));
        QVERIFY(::link(pair.constData(), QFile::encodeName(tree.path("pair/two")).constData()) == 0);

        TreeWalk::Options walk;
        walk.threads = 4;
        walk.keepFolderTotals = true;
        QMutex lock;
        int calls = 0;
        walk.file = [&](const TreeWalk::File&) {
            QMutexLocker locker(&lock);
            ++calls;
        };
        const QStringList rootNames {"first", "r0", "r1", "r2", "r3", "pair"};
        QList<TreeWalk::Root> roots;
        for (const QString& name : rootNames)
            roots.append({tree.path(name)});
        const TreeWalk::Result result = TreeWalk::run(roots, walk);
        QCOMPARE(calls, int(files.size()) * (1 + 4 * 40) + 2); // every name heard of
        // Together the roots hold what du counts of them, each file once; the
        // shared files belong to no root alone.
        QStringList paths;
        for (const QString& name : rootNames)
            paths << tree.path(name);
        QCOMPARE(result.totalBytes(), test::du(paths));
        QCOMPARE(result.groupSharedBytes.value(0), filesBytes);
        QCOMPARE(result.rootBytes.value(5), test::du(tree.path("pair")));
        QCOMPARE(result.rootBytes.value(0) + filesBytes, test::du(tree.path("first")));

        // One root alone meets only some names: those files count nowhere.
        const TreeWalk::Result alone = TreeWalk::run({{tree.path("r0")}}, walk);
        QCOMPARE(alone.namedOutsideBytes, filesBytes);
        QCOMPARE(alone.rootBytes.value(0) + filesBytes, test::du(tree.path("r0")));

        // The whole tree as one root: every folder's total is what du finds
        // in it less what has a name outside it, the same at every run.
        walk.file = {};
        const TreeWalk::Result whole = TreeWalk::run({{tree.root()}}, walk);
        QCOMPARE(whole.rootBytes.value(0), test::du(tree.root()));
        QMap<QString, uint64_t> totals;
        for (const TreeWalk::FolderTotal& folder : whole.folders)
            totals.insert(folder.path, folder.bytes);
        QCOMPARE(totals.value(tree.path("first")) + filesBytes, test::du(tree.path("first")));
        QCOMPARE(totals.value(tree.path("pair")), test::du(tree.path("pair")));
        for (int run = 0; run < 3; ++run) {
            QMap<QString, uint64_t> again;
            for (const TreeWalk::FolderTotal& folder : TreeWalk::run({{tree.root()}}, walk).folders)
                again.insert(folder.path, folder.bytes);
            QCOMPARE(again, totals);
        }
    }

    // A folder's own blocks count, as du counts them: a tree of many small
    // folders holds as much again in folders as in files.
    void foldersOwnBlocksCount()
    {
        FixtureTree tree;
        for (int d = 0; d < 300; ++d)
            tree.write(QStringLiteral("projects/p%1/src/m%2/file").arg(d % 10).arg(d), "x");
        const uint64_t walked = FileTreeWalker::allocatedSize(tree.path("projects"));
        QCOMPARE(walked, test::du(tree.path("projects")));
        QVERIFY(walked > 2 * test::duFiles(tree.path("projects")));
    }

    // What the model knows is a measurement: a folder measured at another
    // total than the one known, or something that left the disk, makes the
    // folders above it unknown, never adjusted.
    void modelForgetsWhatHeldAChange()
    {
        ScannedTree model;
        const QStringList none;
        model.record({{"/h/a", 100, 4}, {"/h/a/b", 60, 2}, {"/h/a/b/c", 10, 1}, {"/h/a/d", 40, 2}}, none);
        QCOMPARE(model.measure("/h/a/b", none), std::optional<ScannedTree::Measure>({60, 2}));
        QCOMPARE(model.measure("/h/a/b", {"/h/Documents"}), std::nullopt); // measured under another withheld set

        // The same total again keeps what holds it; another makes it unknown.
        model.record({{"/h/a/d", 40, 2}}, none);
        QCOMPARE(model.measure("/h/a", none)->bytes, uint64_t(100));
        model.record({{"/h/a/b", 80, 3}, {"/h/a/b/c", 30, 2}}, none);
        QCOMPARE(model.measure("/h/a", none), std::nullopt);
        QCOMPARE(model.measure("/h/a/b", none)->bytes, uint64_t(80));
        QCOMPARE(model.measure("/h/a/d", none)->bytes, uint64_t(40));

        // Something that left the disk goes, with what was below it, and what held it is unknown.
        model.record({{"/h/a", 120, 5}}, none);
        model.removed("/h/a/b");
        QCOMPARE(model.measure("/h/a", none), std::nullopt);
        QCOMPARE(model.measure("/h/a/b", none), std::nullopt);
        QCOMPARE(model.measure("/h/a/b/c", none), std::nullopt);
        QCOMPARE(model.measure("/h/a/d", none)->bytes, uint64_t(40));
        model.removed("/h/a/d/file"); // a file: its folder is unknown
        QCOMPARE(model.measure("/h/a/d", none), std::nullopt);

        model.record({{"/h/x", 1, 1}}, {"/h/Documents"});
        QCOMPARE(model.size(), 1); // another withheld set starts afresh
    }

    // A place is found however its path is spelled, and a withheld set in
    // any order is the same set.
    void modelFindsEverySpelling_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("clean") << "/h/a/b";
        QTest::newRow("trailing slash") << "/h/a/b/";
        QTest::newRow("doubled slash") << "/h//a/b";
        QTest::newRow("a dot") << "/h/./a/b";
        QTest::newRow("up and back") << "/h/a/c/../b";
        QTest::newRow("ends in a dot") << "/h/a/b/.";
        QTest::newRow("ends going up") << "/h/a/b/c/..";
        QTest::newRow("up twice") << "/h/a/b/c/../../b";
        QTest::newRow("a dot and a slash at the end") << "/h/a/b/./";
    }
    void modelFindsEverySpelling()
    {
        QFETCH(QString, path);
        const QStringList withheld {"/h/z", "/h/y", "/h/x"};
        const QStringList reordered {"/h/x", "/h/z", "/h/y"};
        ScannedTree model;
        model.record({{"/h/a", 100, 4}, {"/h/a/b", 60, 2}, {"/h/a/b/c", 10, 1}}, withheld);
        QCOMPARE(model.measure(path, reordered), std::optional<ScannedTree::Measure>({60, 2}));
        QCOMPARE(model.measure(path, {"/h/x"}), std::nullopt);
        model.removed(path);
        QCOMPARE(model.measure("/h/a", withheld), std::nullopt);
        QCOMPARE(model.measure(path, withheld), std::nullopt);
        QCOMPARE(model.measure("/h/a/b/c", withheld), std::nullopt);
    }

    // The items of one folder leave one after another, and the tree finds
    // their folder again without walking down to it. What it found is
    // forgotten once a folder goes: a folder made since in its place in the
    // tree is another, and an item of the gone folder touches nothing of it.
    void itemsOfOneFolderLeaveInTurn()
    {
        ScannedTree model;
        // /h/a itself was never measured.
        model.record({{"/h", 300, 9}, {"/h/a/b", 60, 2}, {"/h/c", 50, 1}}, {});
        model.removed("/h/a/x");
        model.removed("/h/a/y");
        QCOMPARE(model.measure("/h", {}), std::nullopt);
        QCOMPARE(model.measure("/h/a/b", {}), std::optional<ScannedTree::Measure>({60, 2}));
        // The last thing measured in /h/a leaves, and /h/a with it; a folder
        // measured next takes its place.
        model.removed("/h/a/b");
        model.record({{"/h/d", 40, 2}}, {});
        model.removed("/h/a/w");
        QCOMPARE(model.measure("/h/d", {}), std::optional<ScannedTree::Measure>({40, 2}));
        QCOMPARE(model.measure("/h/c", {}), std::optional<ScannedTree::Measure>({50, 1}));
        QCOMPARE(model.measure("/h/a/b", {}), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTreeWalk)
#include "tst_TreeWalk.moc"
