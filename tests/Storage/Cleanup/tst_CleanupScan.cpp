#include "Storage/Cleanup/CleanupScan.h"

#include "Platform/FileNames.h"
#include "Storage/Cleanup/CleanupCatalog.h"

#include "Patience.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace sprylo;
using Safety = CleanupRule::Safety;

namespace {

QMap<QString, QStringList> offered(const QList<CleanupCandidate>& candidates, const QString& home)
{
    QMap<QString, QStringList> byRule;
    for (const CleanupCandidate& candidate : candidates) {
        for (const ReclaimableItem& item : candidate.items)
            byRule[candidate.rule.id] << item.url.toLocalFile().mid(home.size() + 1);
    }
    return byRule;
}

// Writes `bytes` to the file at `path` (the file system's bytes), making its folders.
bool writeNative(const QByteArray& path, qsizetype bytes)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        if (::mkdir(path.left(slash).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    QFile file;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return false;
    return file.write(QByteArray(bytes, 'x')) == bytes;
}

// Makes everything below `folder` (and it) 120 days old.
void makeOld(const QByteArray& folder)
{
    const auto age = [](const char* path, const struct stat*, int, struct FTW*) {
        const timespec when {::time(nullptr) - 120 * 86'400, 0};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
        return 0;
    };
    ::nftw(folder.constData(), age, 16, FTW_PHYS | FTW_DEPTH);
}

CleanupRule catalogRule(const QString& id)
{
    for (const CleanupRule& rule : CleanupCatalog::rules())
        if (rule.id == id)
            return rule;
    return {};
}

} // namespace

// A path that two rules find counts once, and goes to the first rule that is
// still offered once the size minimums are applied.
class TestCleanupScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharedPaths_data()
    {
        QTest::addColumn<QStringList>("firstPaths");
        QTest::addColumn<int>("firstSafety");
        QTest::addColumn<QStringList>("secondPaths");
        QTest::addColumn<QStringList>("firstOffers");
        QTest::addColumn<QStringList>("secondOffers");
        // 5 MB is under the 20 MB a cache that refills must hold, over the 1 MB of one that rebuilds.
        QTest::newRow("the first rule falls under its minimum: the second offers the path")
            << QStringList {".cache/shared"} << int(Safety::refillsWithUse) << QStringList {".cache/shared"} << QStringList {}
            << QStringList {".cache/shared"};
        QTest::newRow("the first rule keeps it: the second does not offer it again")
            << QStringList {".cache/shared", ".cache/big"} << int(Safety::refillsWithUse) << QStringList {".cache/shared"}
            << QStringList {".cache/big", ".cache/shared"} << QStringList {};
        QTest::newRow("a path inside one the first rule dropped is offered whole by the second")
            << QStringList {".cache/shared"} << int(Safety::refillsWithUse) << QStringList {".cache/shared/inner"}
            << QStringList {} << QStringList {".cache/shared/inner"};
    }

    void sharedPaths()
    {
        QFETCH(QStringList, firstPaths);
        QFETCH(int, firstSafety);
        QFETCH(QStringList, secondPaths);
        QFETCH(QStringList, firstOffers);
        QFETCH(QStringList, secondOffers);
        test::TestHome home;
        const QString h = home.path();
        home.write(".cache/shared/inner/x", QByteArray(5'000'000, 's'));
        home.write(".cache/big/y", QByteArray(30'000'000, 'b'));
        const auto paths = [&h](const QStringList& relative) {
            QStringList absolute;
            for (const QString& r : relative)
                absolute << h + "/" + r;
            return absolute;
        };
        const QList<CleanupRule> rules {test::fixedRule("first", paths(firstPaths), Safety(firstSafety)),
                                        test::fixedRule("second", paths(secondPaths), Safety::rebuildsAutomatically)};
        const QMap<QString, QStringList> found = offered(CleanupScan::measure(h, rules, {}), h);
        QStringList first = found.value("first");
        first.sort();
        QCOMPARE(first, firstOffers);
        QCOMPARE(found.value("second"), secondOffers);
        uint64_t total = 0;
        for (const CleanupCandidate& c : CleanupScan::measure(h, rules, {}))
            total += c.bytes();
        QVERIFY(total <= test::du(h + "/.cache")); // each byte once
    }

    // A name that is not UTF-8 is found, sized and offered as any other,
    // beside one that reads alike as text (a real U+FFFD): each is its own
    // item, named by its bytes, listed as found, and counted in the total.
    void namesThatAreNotUtf8AreOffered_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QList<QByteArray>>("files"); // below the home folder
        QTest::addColumn<QList<QByteArray>>("items");
        QTest::newRow("installers in Downloads")
            << "downloads.installers" << QList<QByteArray> {"Downloads/tool\xff.deb", "Downloads/tool\xef\xbf\xbd.deb"}
            << QList<QByteArray> {"Downloads/tool\xff.deb", "Downloads/tool\xef\xbf\xbd.deb"};
        QTest::newRow("dependencies of old projects")
            << "projects.node-modules"
            << QList<QByteArray> {"Projects/app\xfe/package.json", "Projects/app\xfe/node_modules/left-pad/index.js",
                                  "Projects/app\xef\xbf\xbd/package.json",
                                  "Projects/app\xef\xbf\xbd/node_modules/left-pad/index.js"}
            << QList<QByteArray> {"Projects/app\xfe/node_modules", "Projects/app\xef\xbf\xbd/node_modules"};
    }
    void namesThatAreNotUtf8AreOffered()
    {
        QFETCH(QString, rule);
        QFETCH(QList<QByteArray>, files);
        QFETCH(QList<QByteArray>, items);
        test::TestHome home;
        const QByteArray h = QFile::encodeName(home.path()) + '/';
        for (const QByteArray& file : files)
            QVERIFY(writeNative(h + file, 1'200'000));
        makeOld(h + "Projects");
        const QList<CleanupCandidate> found = CleanupScan::measure(home.path(), {catalogRule(rule)}, {});
        QCOMPARE(found.size(), 1);
        QList<QByteArray> offered;
        uint64_t summed = 0;
        for (const ReclaimableItem& item : found.first().items) {
            const QByteArray native = item.url.nativePath();
            offered << native.mid(h.size());
            QCOMPARE(item.url.url(), FileNames::url(native));
            QVERIFY(item.listed.isValid());
            QCOMPARE(item.listed.path(), native);
            // Its key is its listing's folder and name, not another copy of the path.
            QCOMPARE(item.url.name().constData(), item.listed.name.constData());
            QCOMPARE(item.url.folder().constData(), item.listed.folder.constData());
            QVERIFY(item.bytes >= 1'200'000);
            summed += item.bytes;
        }
        std::sort(offered.begin(), offered.end());
        std::sort(items.begin(), items.end());
        QCOMPARE(offered, items);
        QCOMPARE(found.first().bytes(), summed);
    }

    // A folder is offered at what removing it frees: a file with a name
    // outside it counts nothing there, and the folder names it only where
    // another offered item holds its other name, so that the two count it
    // together, once; a folder of nothing but second names is not offered.
    void whatAFolderFrees_data()
    {
        QTest::addColumn<bool>("own");           // the folder holds a file of its own
        QTest::addColumn<QStringList>("linked"); // below .cache/app, each also named at the path after "="
        QTest::addColumn<bool>("withInstaller"); // Downloads/both.run is offered too
        QTest::addColumn<int>("shared");         // files of several names the folder names
        QTest::newRow("a file kept elsewhere too") << true << QStringList {"kept.bin=Pictures/kept.bin"} << false << 0;
        QTest::newRow("a file an installer names too") << true << QStringList {"both.bin=Downloads/both.run"} << true << 1;
        QTest::newRow("nothing but second names")
            << false << QStringList {"a.bin=Pictures/a.bin", "b.bin=Pictures/b.bin"} << false << 0;
    }
    void whatAFolderFrees()
    {
        QFETCH(bool, own);
        QFETCH(QStringList, linked);
        QFETCH(bool, withInstaller);
        QFETCH(int, shared);
        test::TestHome home;
        const QString h = home.path();
        if (own)
            home.write(".cache/app/own.bin", QByteArray(2'000'000, 'o'));
        for (const QString& pair : std::as_const(linked)) {
            const QString inside = h + "/.cache/app/" + pair.section('=', 0, 0);
            const QString outside = h + "/" + pair.section('=', 1);
            home.write(".cache/app/" + pair.section('=', 0, 0), QByteArray(1'500'000, 'l'));
            QVERIFY(QDir().mkpath(QFileInfo(outside).path()));
            QVERIFY(::link(QFile::encodeName(inside).constData(), QFile::encodeName(outside).constData()) == 0);
        }
        QList<CleanupRule> rules {test::fixedRule("app", {h + "/.cache/app"})};
        if (withInstaller) {
            home.write("Downloads/tool.deb", QByteArray(2'000'000, 't')); // keeps the rule over its minimum
            rules << test::fixedRule("installers", {h + "/Downloads/both.run", h + "/Downloads/tool.deb"}, Safety::reviewFirst);
        }
        const QList<CleanupCandidate> found = CleanupScan::measure(h, rules, {});
        QList<ReclaimableItem> items;
        for (const CleanupCandidate& candidate : found)
            items << candidate.items;
        const auto folder = std::find_if(items.cbegin(), items.cend(), [&h](const ReclaimableItem& item) {
            return item.url.toLocalFile() == h + "/.cache/app";
        });
        QCOMPARE(folder != items.cend(), own);
        if (!own)
            return;
        // Alone, the folder frees its own file and its own blocks; with the
        // installer, the file both name too.
        struct stat folderStat {};
        QVERIFY(::stat(QFile::encodeName(h + "/.cache/app").constData(), &folderStat) == 0);
        const uint64_t alone = test::duFiles(h + "/.cache/app/own.bin") + uint64_t(folderStat.st_blocks) * 512;
        QCOMPARE(folder->bytes, alone);
        QCOMPARE(folder->shared.size(), shared);
        uint64_t together = alone;
        if (withInstaller)
            together += test::duFiles(h + "/Downloads/both.run") + test::duFiles(h + "/Downloads/tool.deb");
        QCOMPARE(bytesFreedBy(items), together);
    }

    // Rules look in parallel and share one guard, whose table of resolved
    // folders both fill at once: here the two rules' workers are held until
    // both have located, so their checks of the same folders overlap (a
    // ThreadSanitizer build reports any access to the table left unlocked).
    void workersFillTheSharedFolderTableAtOnce()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("one processor: the rules look one after the other");
        test::TestHome home;
        const QString h = home.path();
        QStringList paths;
        for (int i = 0; i < 30; ++i)
            paths << home.write(QStringLiteral(".cache/shared/%1/data").arg(i), QByteArray(80'000, 'x'));
        std::atomic<int> locating {0};
        std::atomic<bool> together {true};
        const auto meeting = [&](const QString& id, const QStringList& found) {
            CleanupRule rule = test::fixedRule(id, found);
            rule.locate = [&locating, &together, locate = rule.locate](const QString& h) {
                ++locating;
                const QDeadlineTimer deadline(test::patienceMs);
                while (locating.load() < 2 && !deadline.hasExpired())
                    std::this_thread::yield();
                together = together && locating.load() == 2;
                return locate(h);
            };
            return rule;
        };
        // Folders side by side, in turn one rule's and the other's.
        QStringList first, second;
        for (const QString& path : std::as_const(paths))
            (first.size() <= second.size() ? first : second) << path;
        const QMap<QString, QStringList> found = offered(
            CleanupScan::measure(h, {meeting("first", first), meeting("second", second)}, {}), h);
        QVERIFY(together);
        QCOMPARE(found.value("first").size() + found.value("second").size(), paths.size());
    }
};

QTEST_GUILESS_MAIN(TestCleanupScan)
#include "tst_CleanupScan.moc"
