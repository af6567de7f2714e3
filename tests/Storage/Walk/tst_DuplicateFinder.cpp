#include "Storage/Walk/DuplicateFinder.h"

#include "FixtureTree.h"
#include "Storage/Walk/HomeFolderScanner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

const QDateTime lastYear = QDateTime(QDate(2025, 6, 1), QTime(9, 0), Qt::UTC);
const QDateTime yesterday = QDateTime(QDate(2026, 5, 31), QTime(9, 0), Qt::UTC);

// A large file as a scan lists it (a path that is not there stays unlisted).
LargeFile file(const QString& path, uint64_t bytes, QDateTime modified = lastYear, std::optional<QDateTime> opened = {})
{
    return LargeFile {QUrl::fromLocalFile(path), bytes, modified, opened, ListedItem::at(path).value_or(ListedItem {})};
}

// Measurements from tables: sizes, contents (a word standing for the bytes) and private sizes by path.
struct Fake {
    QHash<QString, uint64_t> sizes;
    QHash<QString, QString> contents; // "head|middle" : the sample sees the head only
    QHash<QString, uint64_t> privates;
    std::atomic<int> fullReads {0}; // counted by the finder's threads at once

    DuplicateFinder::Measurements measurements()
    {
        DuplicateFinder::Measurements m;
        m.logicalSize = [this](const QString& p) -> std::optional<uint64_t> {
            if (!sizes.contains(p))
                return std::nullopt;
            return sizes.value(p);
        };
        m.quickFingerprint = [this](const QString& p) -> std::optional<QString> {
            if (!contents.contains(p))
                return std::nullopt;
            return contents.value(p).section('|', 0, 0);
        };
        m.fingerprint = [this](const QString& p) -> std::optional<QString> {
            ++fullReads;
            if (!contents.contains(p))
                return std::nullopt;
            return contents.value(p);
        };
        m.privateSize = [this](const QString& p) -> std::optional<uint64_t> {
            if (!privates.contains(p))
                return std::nullopt;
            return privates.value(p);
        };
        m.identity = [](const QString&) { return std::nullopt; };
        return m;
    }
};

QStringList paths(const DuplicateGroup& group)
{
    QStringList out;
    for (const LargeFile& f : group.files)
        out << f.url.toLocalFile();
    return out;
}

// Every copy counts as worth moving, so that small files make groups.
DuplicateFinder::Measurements everyCopyWorthIt()
{
    DuplicateFinder::Measurements measure;
    measure.privateSize = [](const QString&) { return std::optional<uint64_t>(20'000'000); };
    return measure;
}

} // namespace

class TestDuplicateFinder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTheRecentlyUsedCopy()
    {
        Fake fake;
        fake.sizes = {{"/a", 50'000'000}, {"/b", 50'000'000}};
        fake.contents = {{"/a", "x|y"}, {"/b", "x|y"}};
        fake.privates = {{"/a", 49'000'000}, {"/b", 49'500'000}};
        const QList<LargeFile> input {file("/a", 50'000'000), file("/b", 50'000'000, lastYear, yesterday)};
        const auto groups = DuplicateFinder::find(input, fake.measurements());
        QCOMPARE(groups.size(), 1);
        QCOMPARE(paths(groups.first()), QStringList({"/b", "/a"}));
        QCOMPARE(groups.first().freeableBytes, uint64_t(49'000'000));
        QCOMPARE(groups.first().extras().size(), 1);
        QCOMPARE(groups.first().id(), QUrl::fromLocalFile("/b"));

        // The second is a clone: it frees almost nothing, so no group.
        fake.privates["/a"] = 4096;
        QVERIFY(DuplicateFinder::find(input, fake.measurements()).isEmpty());
    }

    void groupsAndThresholds_data()
    {
        QTest::addColumn<QStringList>("names");    // each "name:size:content"
        QTest::addColumn<QStringList>("expected"); // each group as "a,b"
        QTest::newRow("small twins are not worth it") << QStringList {"a:5000000:x", "b:5000000:x"} << QStringList {};
        QTest::newRow("three of twenty megabytes")
            << QStringList {"a:20000000:x", "b:20000000:x", "c:20000000:x"} << QStringList {"a,b,c"};
        QTest::newRow("same sample, different middle") << QStringList {"a:20000000:x|1", "b:20000000:x|2"} << QStringList {};
        QTest::newRow("unreadable file never matches") << QStringList {"a:20000000:x", "b:20000000:"} << QStringList {};
        QTest::newRow("empty files never match") << QStringList {"a:0:x", "b:0:x"} << QStringList {};
        QTest::newRow("equal frees keep found order")
            << QStringList {"a:20000000:x", "b:20000000:x", "c:30000000:y", "d:30000000:y", "e:20000000:z", "f:20000000:z"}
            << QStringList {"c,d", "a,b", "e,f"};
    }
    void groupsAndThresholds()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        Fake fake;
        QList<LargeFile> input;
        for (const QString& row : names) {
            const QStringList parts = row.split(':');
            const QString path = "/" + parts[0];
            fake.sizes.insert(path, parts[1].toULongLong());
            if (!parts[2].isEmpty())
                fake.contents.insert(path, parts[2]);
            input << file(path, parts[1].toULongLong());
        }
        QStringList found;
        for (const DuplicateGroup& group : DuplicateFinder::find(input, fake.measurements()))
            found << paths(group).join(',').remove('/');
        QCOMPARE(found, expected);
    }

    void wholeFilesAreReadOnlyForMatchingSamples()
    {
        Fake fake;
        fake.sizes = {{"/a", 20'000'000}, {"/b", 20'000'000}, {"/c", 20'000'000}, {"/d", 7}};
        fake.contents = {{"/a", "x"}, {"/b", "y"}, {"/c", "x"}, {"/d", "x"}};
        DuplicateFinder::find({file("/a", 1), file("/b", 1), file("/c", 1), file("/d", 1)}, fake.measurements());
        QCOMPARE(fake.fullReads.load(), 2);
    }

    void hashesOfRealFiles()
    {
        FixtureTree tree;
        QByteArray big(3 * 1024 * 1024, 'a');
        const QString one = tree.write("one", big);
        big[1536 * 1024] = 'b'; // differs in the middle only
        const QString middle = tree.write("middle", big);
        big[big.size() - 1] = 'c'; // and at the end
        const QString end = tree.write("end", big);
        QCOMPARE(DuplicateFinder::sampleHash(one), DuplicateFinder::sampleHash(middle));
        QVERIFY(DuplicateFinder::sampleHash(one) != DuplicateFinder::sampleHash(end));
        QVERIFY(DuplicateFinder::fullHash(one) != DuplicateFinder::fullHash(middle));
        QCOMPARE(
            *DuplicateFinder::fullHash(one),
            QString::fromLatin1(QCryptographicHash::hash(QByteArray(3 * 1024 * 1024, 'a'), QCryptographicHash::Sha256).toHex()));

        // Up to 2 MiB only the first MiB is sampled.
        QByteArray small(1536 * 1024, 's');
        const QString s1 = tree.write("s1", small);
        small[small.size() - 1] = 't';
        const QString s2 = tree.write("s2", small);
        QCOMPARE(DuplicateFinder::sampleHash(s1), DuplicateFinder::sampleHash(s2));
        QVERIFY(DuplicateFinder::fullHash(s1) != DuplicateFinder::fullHash(s2));

        QVERIFY(!DuplicateFinder::sampleHash(tree.write("empty", {})));
        QVERIFY(!DuplicateFinder::sampleHash(tree.path("missing")));
        QVERIFY(!DuplicateFinder::fullHash(tree.path("missing")));
        QCOMPARE(DuplicateFinder::logicalSize(one), std::optional<uint64_t>(3 * 1024 * 1024));
    }

    // Whole files are read in pieces: a file longer than a piece, and one
    // just one byte longer, hash to their own bytes.
    void fullHashesReadInPieces()
    {
        FixtureTree tree;
        const qint64 piece = DuplicateFinder::fullReadSize;
        for (const qint64 size : {2 * piece + 3, piece + 1, qint64(5), qint64(0)}) {
            QByteArray data(size, Qt::Uninitialized);
            for (qint64 i = 0; i < size; ++i)
                data[i] = char((i * 7 + size) % 251);
            const QString path = tree.write(QStringLiteral("f%1").arg(size), data);
            QCOMPARE(DuplicateFinder::fullHash(path),
                     std::optional(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex())));
        }
    }

    // A search reuses its read buffer from file to file: pairs that share
    // their size and both ends, read whole one after another, are grouped by
    // their own bytes only.
    void wholeReadsShareTheirBuffers()
    {
        FixtureTree tree;
        const qint64 size = DuplicateFinder::fullReadSize + 1;
        QByteArray data(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            data[i] = char((i * 13) % 241);
        QList<LargeFile> files;
        QSet<QSet<QString>> expected;
        // Three contents alike but for one byte in the middle, two copies each.
        for (const qint64 changed : {qint64(-1), size / 2, size / 3}) {
            QByteArray variant = data;
            if (changed >= 0)
                variant[changed] = char(variant[changed] ^ 1);
            QSet<QString> copies;
            for (int copy = 0; copy < 2; ++copy) {
                copies.insert(tree.write(QStringLiteral("v%1-%2").arg(changed).arg(copy), variant));
                files << file(tree.path(QStringLiteral("v%1-%2").arg(changed).arg(copy)), uint64_t(size));
            }
            expected.insert(copies);
        }
        const QList<DuplicateGroup> groups = DuplicateFinder::find(files, everyCopyWorthIt());
        QCOMPARE(groups.size(), 3);
        QSet<QSet<QString>> found;
        for (const DuplicateGroup& group : groups) {
            const QStringList members = paths(group);
            found.insert(QSet<QString>(members.cbegin(), members.cend()));
        }
        QCOMPARE(found, expected);
    }

    // A whole read covers only what the sample left out: a byte changed
    // anywhere between the sample's ends, next to either end included, still
    // tells a file from its copy, and the copy itself still matches.
    void wholeReadsCoverWhatTheSampleLeftOut_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("changed");
        const qint64 mib = DuplicateFinder::sampleSize;
        QTest::newRow("just after the first MiB") << 3 * mib << mib;
        QTest::newRow("just before the last MiB") << 3 * mib << 2 * mib - 1;
        QTest::newRow("in the middle, past a read's piece")
            << DuplicateFinder::fullReadSize + 3 * mib << DuplicateFinder::fullReadSize + mib + 5;
        QTest::newRow("last byte, sampled from the start only") << mib + mib / 2 << mib + mib / 2 - 1;
    }

    void wholeReadsCoverWhatTheSampleLeftOut()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, changed);
        FixtureTree tree;
        QByteArray data(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            data[i] = char((i * 31 + 7) % 253);
        QByteArray variant = data;
        variant[changed] = char(variant[changed] ^ 0x40);
        const QString original = tree.write("original", data);
        const QString copy = tree.write("copy", data);
        const QList<LargeFile> files {file(original, uint64_t(size), yesterday),
                                      file(tree.write("variant", variant), uint64_t(size), lastYear.addDays(1)),
                                      file(copy, uint64_t(size), lastYear)};
        const QList<DuplicateGroup> groups = DuplicateFinder::find(files, everyCopyWorthIt());
        QCOMPARE(groups.size(), 1);
        QCOMPARE(paths(groups.first()), (QStringList {original, copy}));
    }

    // A file written to after its sample was taken is not the file sampled:
    // its first MiB may no longer match, so it drops out rather than be
    // judged by the rest alone.
    void aFileChangedAfterItsSampleDropsOut()
    {
        FixtureTree tree;
        const QByteArray data(3 * DuplicateFinder::sampleSize, 'd');
        const QString original = tree.write("original", data);
        const QString copy = tree.write("copy", data);
        // An older time than any write now, so the write below shows on any clock.
        const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), old, 0) == 0);
        const QList<LargeFile> files {file(original, uint64_t(data.size()), yesterday), file(copy, uint64_t(data.size()))};
        DuplicateFinder::Measurements measure = everyCopyWorthIt();
        QVERIFY(!DuplicateFinder::find(files, measure).isEmpty()); // alike while untouched

        // Hard links are told apart after the samples and before the whole
        // reads: the moment to change the copy's first byte.
        bool changed = false;
        measure.identity = [&](const QString& path) {
            if (path == copy && !changed) {
                const int fd = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CLOEXEC);
                changed = fd >= 0 && ::pwrite(fd, "x", 1, 0) == 1;
                ::close(fd);
            }
            return FileIdentity::of(path);
        };
        QVERIFY(DuplicateFinder::find(files, measure).isEmpty());
        QVERIFY(changed);
    }

    // A file whose length changed since it was weighed is not the file
    // weighed: it drops out, even where its first bytes still match.
    void aFileThatChangedLengthSinceItWasWeighedDropsOut()
    {
        FixtureTree tree;
        const QByteArray data(3000, 'w');
        const QString grown = tree.write("grown", data);
        const QList<LargeFile> files {file(tree.write("original", data), 4096, yesterday), file(grown, 4096)};
        DuplicateFinder::Measurements measure = everyCopyWorthIt();
        QCOMPARE(DuplicateFinder::find(files, measure).size(), 1);
        // It grows the moment after it was weighed, before its sample.
        bool grew = false;
        measure.logicalSize = [&](const QString& path) {
            const std::optional<uint64_t> size = DuplicateFinder::logicalSize(path);
            if (path == grown && !grew) {
                QFile more(grown);
                grew = more.open(QIODevice::Append) && more.write("more") == 4;
            }
            return size;
        };
        QVERIFY(DuplicateFinder::find(files, measure).isEmpty());
        QVERIFY(grew);
    }

    // Many files alike in length and samples (copies of one disk image) are
    // all compared, however few descriptors the program has to spare: none
    // is left out for want of one, and the one that differs in its middle
    // stays out.
    void manyCopiesAreFoundWithFewDescriptors()
    {
        FixtureTree tree;
        const qint64 size = 3 * DuplicateFinder::sampleSize;
        QList<LargeFile> files;
        QStringList copies;
        for (int n = 0; n < 100; ++n) {
            // Sparse: the same first and last bytes, the middle a hole but in one.
            const QString path = tree.write(QStringLiteral("image-%1.raw").arg(n), "image");
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QVERIFY(::ftruncate(fd, size) == 0);
            QVERIFY(::pwrite(fd, "end", 3, size - 3) == 3);
            if (n == 50)
                QVERIFY(::pwrite(fd, "other", 5, size / 2) == 5);
            ::close(fd);
            files << file(path, uint64_t(size), lastYear.addSecs(n));
            if (n != 50)
                copies << path;
        }
        rlimit descriptors {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &descriptors) == 0);
        // Forty descriptors to spare: the limit bounds the numbers they may take.
        QSet<int> taken;
        for (const QString& fd :
             QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            taken.insert(fd.toInt());
        int limit = 0;
        for (int spare = 0; spare < 40; ++limit)
            spare += taken.contains(limit) ? 0 : 1;
        const rlimit few {rlim_t(limit), descriptors.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &few) == 0);
        const QList<DuplicateGroup> groups = DuplicateFinder::find(files, everyCopyWorthIt());
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &descriptors) == 0);
        QCOMPARE(groups.size(), 1);
        QStringList found = paths(groups.first());
        found.sort();
        copies.sort();
        QCOMPARE(found, copies);
    }

    // Hard links to one file are names of one file: a group frees a file's
    // bytes once every one of its names would go, and another name of the
    // copy kept is no extra (B.bin and its hard link beside a real copy).
    // Which copy is a day newer changes which is kept, not whether the group
    // shows: a file with a name the list leaves out (in a hidden folder)
    // frees nothing, so when it is the only other copy it is the one kept,
    // and the group frees the newer copy, as jdupes and rmlint count it.
    void hardLinkedNamesFreeTheirFileOnce_data()
    {
        QTest::addColumn<QString>("newest");      // "copy" or "linked"
        QTest::addColumn<bool>("nameLeftOut");    // the hard link is not in the list
        QTest::addColumn<int>("names");           // in the group, 0: no group
        QTest::addColumn<QString>("kept");        // the file kept: "copy" or "linked"
        QTest::addColumn<QString>("freedFileOf"); // whose bytes the group frees
        QTest::newRow("the copy newest") << "copy" << false << 3 << "copy"
                                         << "linked";
        QTest::newRow("the linked file newest: its other name is no extra") << "linked" << false << 2 << "linked"
                                                                            << "copy";
        QTest::newRow("a name left out, the copy newest: the linked file kept") << "copy" << true << 2 << "linked"
                                                                                << "copy";
        QTest::newRow("a name left out, the linked file newest") << "linked" << true << 2 << "linked"
                                                                 << "copy";
    }
    void hardLinkedNamesFreeTheirFileOnce()
    {
        QFETCH(QString, newest);
        QFETCH(bool, nameLeftOut);
        QFETCH(int, names);
        QFETCH(QString, kept);
        QFETCH(QString, freedFileOf);
        FixtureTree tree;
        const QByteArray data(11'000'000, 'h');
        const QString linked = tree.write("B.bin", data);
        const QString link = tree.path("sub/B_hardlink.bin");
        QVERIFY(QDir().mkpath(tree.path("sub")));
        QVERIFY(::link(QFile::encodeName(linked).constData(), QFile::encodeName(link).constData()) == 0);
        const QString copy = tree.write("other/B2.bin", data);
        QList<LargeFile> list {file(linked, 11'000'000, newest == "linked" ? yesterday : lastYear),
                               file(copy, 11'000'000, newest == "copy" ? yesterday : lastYear)};
        if (!nameLeftOut)
            list << file(link, 11'000'000, newest == "linked" ? yesterday : lastYear);
        const QList<DuplicateGroup> groups = DuplicateFinder::find(list);
        QCOMPARE(int(groups.size()), names > 0 ? 1 : 0);
        if (names == 0)
            return;
        const DuplicateGroup& group = groups.first();
        QCOMPARE(int(group.files.size()), names);
        const QStringList keptNames = kept == "copy" ? QStringList {copy} : QStringList {linked, link};
        QVERIFY2(keptNames.contains(group.id().toLocalFile()), qPrintable(group.id().toLocalFile()));
        for (const LargeFile& extra : group.extras())
            QVERIFY2(!keptNames.contains(extra.url.toLocalFile()), qPrintable(extra.url.toLocalFile()));
        const QString freed = freedFileOf == "copy" ? copy : linked;
        QCOMPARE(group.freeableBytes, *DuplicateFinder::privateSize(freed));
        // The group carries what it needs to say what it frees once a name
        // has gone: without one of the linked file's names among the extras,
        // its other name keeps its bytes.
        if (names == 3)
            QCOMPARE(group.without({QUrl::fromLocalFile(link)}).value_or(DuplicateGroup {}).freeableBytes, uint64_t(0));
    }

    // A copy is found by what the home scan listed, its name as the bytes it
    // is: one whose name is not UTF-8 is a copy like any other, and two such
    // names that read alike as text are two files. The older copy has a
    // second name in a hidden folder, so keeping it frees the other.
    void namesAreBytes_data()
    {
        QTest::addColumn<QByteArray>("offered"); // in Downloads, newest
        QTest::addColumn<QByteArray>("kept");    // in Backup, with a hidden second name
        QTest::newRow("UTF-8 names") << QByteArray("tool.deb") << QByteArray("tool-old.deb");
        QTest::newRow("the offered copy's name not UTF-8") << QByteArray("tool\xff.deb") << QByteArray("tool-old.deb");
        QTest::newRow("the kept copy's name not UTF-8") << QByteArray("tool.deb") << QByteArray("tool\xfe.deb");
        QTest::newRow("two names alike as text") << QByteArray("tool\xff.deb") << QByteArray("tool\xfe.deb");
    }
    void namesAreBytes()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QByteArray, kept);
        FixtureTree tree;
        const QByteArray home = QFile::encodeName(tree.mkdir("home"));
        QVERIFY(QDir().mkpath(tree.path("home/Downloads")) && QDir().mkpath(tree.path("home/Backup"))
                && QDir().mkpath(tree.path("home/.hidden")));
        const QByteArray data(11'000'000, 'd');
        const auto write = [&](const QByteArray& path, const QDateTime& modified) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool written = fd >= 0 && ::write(fd, data.constData(), size_t(data.size())) == data.size();
            const timespec times[2] = {{modified.toSecsSinceEpoch(), 0}, {modified.toSecsSinceEpoch(), 0}};
            return written && ::futimens(fd, times) == 0 && ::close(fd) == 0;
        };
        const QByteArray offeredPath = home + "/Downloads/" + offered;
        const QByteArray keptPath = home + "/Backup/" + kept;
        QVERIFY(write(offeredPath, yesterday));
        QVERIFY(write(keptPath, lastYear));
        QVERIFY(::link(keptPath.constData(), (home + "/.hidden/kept.deb").constData()) == 0);

        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.lastUsed = [] { return QHash<QString, QDateTime> {}; };
        const HomeScanResult scanned = HomeFolderScanner::scan(QFile::decodeName(home), 10'000'000, options);
        QCOMPARE(scanned.largeFiles.size(), 2);

        const QList<DuplicateGroup> groups = DuplicateFinder::find(scanned.largeFiles);
        QCOMPARE(groups.size(), 1);
        const DuplicateGroup& group = groups.first();
        QCOMPARE(group.files.size(), 2);
        QCOMPARE(group.files.at(0).listed.path(), keptPath);
        QCOMPARE(group.files.at(1).listed.path(), offeredPath);
        QVERIFY(ItemUrl(group.files.at(0).url) != ItemUrl(group.files.at(1).url));
        struct stat st {};
        QVERIFY(::stat(offeredPath.constData(), &st) == 0);
        QCOMPARE(group.freeableBytes, uint64_t(st.st_blocks) * 512u);
    }

    // Each file is opened as it was listed: one put in another's place
    // since (a link to a twin elsewhere, its folder swapped for a link to a
    // look-alike, another file of the same bytes) drops out, and no group is
    // made of it.
    void aFileNotAsListedDropsOut_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("untouched") << "";
        QTest::newRow("the file exchanged for a link") << "link";
        QTest::newRow("its folder exchanged for a link") << "folder";
        QTest::newRow("another file in its place") << "another";
    }
    void aFileNotAsListedDropsOut()
    {
        QFETCH(QString, change);
        FixtureTree home;
        FixtureTree elsewhere;
        const QByteArray data(3 * DuplicateFinder::sampleSize, 'z');
        const QString twin = home.write("Videos/twin.bin", data);
        const QString chosen = home.write("Backup/copy.bin", data);
        const QString theirs = elsewhere.write("Backup/copy.bin", data);
        const QList<LargeFile> list {file(twin, 20'000'000, yesterday), file(chosen, 20'000'000)};
        const auto exchange = [](const QString& x, const QString& y) {
            return ::renameat2(AT_FDCWD, QFile::encodeName(x).constData(), AT_FDCWD, QFile::encodeName(y).constData(),
                               RENAME_EXCHANGE)
                == 0;
        };
        if (change == "link") {
            QVERIFY(QFile::link(theirs, home.path("Backup/.link")));
            QVERIFY(exchange(chosen, home.path("Backup/.link")));
        } else if (change == "folder") {
            QVERIFY(QFile::link(elsewhere.path("Backup"), home.path(".link")));
            QVERIFY(exchange(home.path("Backup"), home.path(".link")));
        } else if (change == "another") {
            // Written before the file goes, so it cannot take its inode.
            QVERIFY(
                ::rename(QFile::encodeName(home.write("Backup/new.bin", data)).constData(), QFile::encodeName(chosen).constData())
                == 0);
        }
        const QList<DuplicateGroup> groups = DuplicateFinder::find(list, everyCopyWorthIt());
        QCOMPARE(groups.size(), change.isEmpty() ? 1 : 0);
    }

    void cloneFreesOnlyWhatItHoldsAlone()
    {
        FixtureTree tree;
        const QString original = tree.write("original", QByteArray(4 * 1024 * 1024, 'c'));
        const QString clone = tree.path("clone");
        const int from = ::open(QFile::encodeName(original).constData(), O_RDONLY);
        const int to = ::open(QFile::encodeName(clone).constData(), O_WRONLY | O_CREAT, 0600);
        const bool cloned = ::ioctl(to, FICLONE, from) == 0;
        ::close(from);
        ::close(to);
        if (!cloned)
            QSKIP("this file system cannot clone files");
        QVERIFY(*DuplicateFinder::privateSize(clone) < 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestDuplicateFinder)
#include "tst_DuplicateFinder.moc"
