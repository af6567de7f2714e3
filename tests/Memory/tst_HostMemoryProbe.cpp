/*
 * Checks how kernel memory figures become snapshots, pressure levels and rates per second.
 * VmStatisticsReader reads a proc tree, either a stored machine or one written by the test, and
 * HostMemoryProbe::capture turns its figures into a MemorySnapshot. PressureRule is also tested
 * alone on statistics filled in by hand, and MemoryActivity on pairs of snapshots. Further cases
 * cover how often failed reads are logged and that a kernel file kept open gives fresh contents.
 */
#include "Core/PressureRule.h"
#include "Memory/HostMemoryProbe.h"
#include "Platform/KernelFile.h"

#include "FixtureTree.h"
#include "LoggedProblems.h"

#include <QtTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// The kernel's "kB" in meminfo means 1024 bytes, so fixture figures are multiplied by this.
constexpr uint64_t KiB = 1024;

// Reads a stored machine by its folder name. The page size is passed in because it belongs to the
// machine the fixture came from, not to the one running the test.
std::optional<MemorySnapshot> captureFixture(const QString& machine, double pageBytes = 4096)
{
    const VmStatisticsReader reader(SystemRoots::under(FixtureTree::fixture(QStringLiteral("memory/") + machine)));
    return HostMemoryProbe::capture(reader, pageBytes);
}

// Makes a snapshot that has only a time, so that a test sets just the counters it is about.
MemorySnapshot at(double seconds)
{
    MemorySnapshot s;
    s.timestamp = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
    return s;
}

} // namespace

class TestHostMemoryProbe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void desktopWithZswapAndPsi()
    {
        const auto s = captureFixture(QStringLiteral("desktop-zswap-psi"));
        QVERIFY(s.has_value());
        QCOMPARE(s->totalBytes, 16303412 * KiB);
        QCOMPARE(s->appMemoryBytes, (9000000 + 600000) * KiB); // anon + shmem
        // The 600000 of shmem is subtracted because app memory above already includes it; without
        // this, the same pages would be counted twice.
        QCOMPARE(s->cachedFilesBytes, (4100000 + 120000 - 600000) * KiB);
        QCOMPARE(s->freeBytes, 1203340 * KiB);
        QCOMPARE(s->wiredBytes, (50000 + 300000 + 30000 + 120000) * KiB);
        QCOMPARE(s->compressedBytes, 512000 * KiB);
        QCOMPARE(s->swapTotalBytes, 8388604 * KiB);
        // Used swap is a difference, here 2097152 KiB or exactly 2 GiB.
        QCOMPARE(s->swapUsedBytes, (8388604 - 6291452) * KiB);
        QCOMPARE(s->usedBytes(), s->appMemoryBytes + s->wiredBytes + s->compressedBytes);
        QCOMPARE(s->pressureLevel, PressureLevel::warning);
        // Pressure is the share of memory that is not available: 2038392 of 16303412 is about 12.5
        // %, which gives about 87.5.
        QVERIFY(qAbs(s->pressurePercent - (100.0 - 2038392.0 * 100 / 16303412.0)) < 1e-9);
        QCOMPARE(s->swapInCount, 1000u);
        QCOMPARE(s->swapOutCount, 2000u);
        QCOMPARE(s->compressionCount, 700u);
        QCOMPARE(s->decompressionCount, 300u);
        // The kernel figure is in KiB while the snapshot counts pages: 4000000 * 1024 / 4096 =
        // 1000000. The product, 4096000000, just fits in 32 unsigned bits, so a larger fixture
        // figure would need a wider type here.
        QCOMPARE(s->pageInCount, 4000000u * 1024 / 4096);
        QCOMPARE(s->pageOutCount, 800000u * 1024 / 4096);
        QVERIFY(s->timestamp.isValid());
    }

    void laptopWithZramAndNoPsi()
    {
        const auto s = captureFixture(QStringLiteral("laptop-zram-nopsi"));
        QVERIFY(s.has_value());
        QCOMPARE(s->compressedBytes, uint64_t(600000000));   // zram's mem_used_total
        QCOMPARE(s->pressureLevel, PressureLevel::critical); // 4 % available, no PSI
        QCOMPARE(s->pressurePercent, 96.0);
        QCOMPARE(s->compressionCount, 0u);
        QCOMPARE(s->pageInCount, 256u);
    }

    // Page counts depend on the page size: the same amount in KiB makes a quarter as many 16 KiB
    // pages as 4 KiB ones.
    void sixteenKiBPages()
    {
        const auto s = captureFixture(QStringLiteral("arm64-16k-critical"), 16384);
        QVERIFY(s.has_value());
        QCOMPARE(s->pressureLevel, PressureLevel::critical); // PSI full avg10 11
        QCOMPARE(s->swapTotalBytes, 0u);
        QCOMPARE(s->swapUsedBytes, 0u);
        QCOMPARE(s->pageInCount, 1024u);
        QCOMPARE(s->pageOutCount, 2u);
    }

    void unreadableOrMalformedGivesAbsent()
    {
        QVERIFY(!captureFixture(QStringLiteral("malformed")).has_value());
        QVERIFY(!captureFixture(QStringLiteral("no-such-machine")).has_value());

        // vmstat and PSI missing: the snapshot still comes, counters zero, level from MemAvailable.
        FixtureTree tree;
        // 900 of 1000 kB available leaves a pressure of 10 %, well clear of the limit for a
        // warning.
        tree.write(QStringLiteral("proc/meminfo"), "MemTotal: 1000 kB\nMemFree: 500 kB\nMemAvailable: 900 kB\n");
        const auto s = HostMemoryProbe::capture(VmStatisticsReader(SystemRoots::under(tree.root())), 4096);
        QVERIFY(s.has_value());
        QCOMPARE(s->swapInCount, 0u);
        QCOMPARE(s->pressureLevel, PressureLevel::normal);
        QVERIFY(qAbs(s->pressurePercent - 10.0) < 1e-9);

        // No MemAvailable: no percent, and PSI alone decides.
        tree.write(QStringLiteral("proc/meminfo"), "MemTotal: 1000 kB\nMemFree: 500 kB\n");
        tree.write(QStringLiteral("proc/pressure/memory"),
                   "some avg10=10.00 avg60=0 avg300=0 total=1\nfull avg10=0.00 avg60=0 avg300=0 total=0\n");
        const auto t = HostMemoryProbe::capture(VmStatisticsReader(SystemRoots::under(tree.root())), 4096);
        QVERIFY(t.has_value());
        // MemFree does not stand in for the missing figure, which would have given 50 here; the
        // percentage stays at zero. The level still rises, because a "some" average of 10.00 is
        // exactly at the limit.
        QCOMPARE(t->pressurePercent, 0.0);
        QCOMPARE(t->pressureLevel, PressureLevel::warning);
    }

    // A kernel file that cannot be read is a problem worth a line in the
    // support report, but one line per run of failures, not one a second.
    void unreadableKernelFilesAreLoggedOncePerRun()
    {
        test::LoggedProblems problems;
        FixtureTree tree;
        // One reader serves every step below, so the reads form a single history of failures and
        // recoveries.
        const VmStatisticsReader reader(SystemRoots::under(tree.root()));
        QVERIFY(!reader.read());
        QVERIFY(!reader.read());
        QCOMPARE(problems.of(QStringLiteral("Memory")).size(), 1);
        QVERIFY(problems.of(QStringLiteral("Memory"))
                    .first()
                    .startsWith(QStringLiteral("Could not read ") + tree.path(QStringLiteral("proc/meminfo"))));

        tree.write(QStringLiteral("proc/meminfo"), "MemTotal: 1000 kB\nMemFree: 500 kB\n");
        QVERIFY(reader.read()); // without /proc/vmstat: counted, not failed
        QVERIFY(reader.read());
        // The missing vmstat is a problem of its own and adds one line for two reads, even though
        // the reads succeed.
        QCOMPARE(problems.of(QStringLiteral("Memory")).size(), 2);
        QVERIFY(problems.of(QStringLiteral("Memory")).last().contains(QStringLiteral("proc/vmstat")));

        // Readable again, then gone again: a new run of failures.
        tree.remove(QStringLiteral("proc/meminfo"));
        QVERIFY(!reader.read());
        QVERIFY(!reader.read());
        // The good reads of meminfo ended its first run of failures, so its loss is logged anew,
        // again once for two reads.
        QCOMPARE(problems.of(QStringLiteral("Memory")).size(), 3);
    }

    // A kernel file read every second stays open and is read from its start
    // each time: every read is the kernel's figure of that moment, whole.
    void aKeptKernelFileIsReadAfreshEachTime()
    {
        const KernelFile::KeptFile uptime("/proc/uptime");
        // A result of zero or less becomes an empty array, which the checks for a final newline
        // then reject.
        const auto read = [&uptime] {
            char buf[256];
            const long n = uptime.readInto(buf, sizeof buf);
            return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
        };
        const QByteArray first = read();
        QVERIFY(first.endsWith('\n'));
        QByteArray later;
        // The uptime advances in hundredths of a second, so a fresh read soon differs. A read
        // continuing from the old position would return nothing, which also differs from the
        // first, so the newline check that follows is needed to tell the two apart.
        QTRY_VERIFY_WITH_TIMEOUT((later = read()) != first, 5000);
        QVERIFY(later.endsWith('\n'));
        // The same number of spaces means the later line has all its fields.
        QCOMPARE(later.count(' '), first.count(' '));
    }

    // The levels are the raw codes 1 normal, 2 warning and 4 critical. Stall averages count from
    // exactly 10 upwards, while available memory has to fall below 15 or 5: 15.0 is still normal
    // and 5.0 still only a warning.
    void pressureRule_data()
    {
        QTest::addColumn<bool>("psi");
        QTest::addColumn<double>("some");
        QTest::addColumn<double>("full");
        QTest::addColumn<double>("availablePercent");
        QTest::addColumn<int>("level");
        QTest::newRow("calm") << true << 0.0 << 0.0 << 50.0 << 1;
        QTest::newRow("some at 10") << true << 10.0 << 0.0 << 50.0 << 2;
        QTest::newRow("some just under") << true << 9.99 << 0.0 << 50.0 << 1;
        // Both averages are at the limit, and "full" wins over "some".
        QTest::newRow("full at 10") << true << 10.0 << 10.0 << 50.0 << 4;
        QTest::newRow("available 15 is normal") << true << 0.0 << 0.0 << 15.0 << 1;
        QTest::newRow("available under 15") << true << 0.0 << 0.0 << 14.9 << 2;
        QTest::newRow("available 5 is warning") << false << 0.0 << 0.0 << 5.0 << 2;
        QTest::newRow("available under 5") << false << 0.0 << 0.0 << 4.9 << 4;
        QTest::newRow("psi ignored when absent") << false << 50.0 << 50.0 << 80.0 << 1;
    }

    void pressureRule()
    {
        QFETCH(bool, psi);
        QFETCH(double, some);
        QFETCH(double, full);
        QFETCH(double, availablePercent);
        QFETCH(int, level);
        VmStatistics s;
        s.memTotal = 1000000;
        // With a total of 1000000, one percent is 10000 units, so 14.9 becomes 149000. Losing a
        // single unit in the cast would shift the percentage by 0.0001, more than the tolerance
        // below, so new rows need values that multiply out cleanly.
        s.memAvailable = uint64_t(availablePercent * 10000);
        s.hasMemAvailable = true;
        s.hasPsi = psi;
        s.psiSomeAvg10 = some;
        s.psiFullAvg10 = full;
        QCOMPARE(rawValue(PressureRule::level(s)), level);
        QVERIFY(qAbs(PressureRule::percent(s) - (100 - availablePercent)) < 1e-6);
    }

    void pressureLevelCodesAndLabels()
    {
        QCOMPARE(pressureLevelFromRaw(1), PressureLevel::normal);
        QCOMPARE(pressureLevelFromRaw(2), PressureLevel::warning);
        QCOMPARE(pressureLevelFromRaw(4), PressureLevel::critical);
        // Values between and below the codes are refused, not rounded to a neighbouring level.
        QVERIFY(!pressureLevelFromRaw(0));
        QVERIFY(!pressureLevelFromRaw(3));
        QVERIFY(PressureLevel::normal < PressureLevel::warning && PressureLevel::warning < PressureLevel::critical);
        // The label of each level must lead back to that level; the lower-case word and the empty
        // text below match none.
        for (PressureLevel l : {PressureLevel::normal, PressureLevel::warning, PressureLevel::critical})
            QCOMPARE(pressureLevelFromLabel(label(l)), l);
        QVERIFY(!pressureLevelFromLabel(QStringLiteral("critical")));
        QVERIFY(!pressureLevelFromLabel(QString()));
    }

    void activityRates()
    {
        MemorySnapshot a = at(100);
        // The readings are two seconds apart, so each rate is half the difference: (1100 - 1000) /
        // 2 = 50.
        MemorySnapshot b = at(102);
        a.swapInCount = 1000;
        b.swapInCount = 1100;
        a.swapOutCount = 500;
        b.swapOutCount = 550;
        a.compressionCount = 10;
        b.compressionCount = 30;
        a.decompressionCount = 0;
        b.decompressionCount = 4;
        a.pageInCount = 7;
        b.pageInCount = 7;
        const MemoryActivity act(a, b);
        QCOMPARE(act.swapInsPerSecond, 50.0);
        QCOMPARE(act.swapOutsPerSecond, 25.0);
        QCOMPARE(act.compressionsPerSecond, 10.0);
        QCOMPARE(act.decompressionsPerSecond, 2.0);
        QCOMPARE(act.pageInsPerSecond, 0.0);
        // 100 in + 50 out over 2 s with 16 KiB pages: 1,228,800 B/s, which is swapping.
        QCOMPARE(act.swapBytesPerSecond(16384), 1228800.0);
    }

    void activityGuards()
    {
        MemorySnapshot a = at(100);
        MemorySnapshot b = at(100);
        b.swapInCount = 50;
        // No time has passed, so there is nothing to divide by, and the 50 swap-ins give no rate.
        // A negative interval is treated the same way.
        QVERIFY(MemoryActivity(a, b).isZero());      // same time
        QVERIFY(MemoryActivity(b, at(99)).isZero()); // clock stepped back
        MemorySnapshot c = at(101);
        a.swapOutCount = 900;
        c.swapOutCount = 100; // counter reset
        a.swapInCount = 0;
        c.swapInCount = 30;
        const MemoryActivity act(a, c);
        // 100 - 900 on unsigned counters would wrap to a huge number, so a counter that went down
        // gives zero. Each counter is judged by itself: swap-ins still show 30 over the one
        // second.
        QCOMPARE(act.swapOutsPerSecond, 0.0);
        QCOMPARE(act.swapInsPerSecond, 30.0);
    }
};

QTEST_GUILESS_MAIN(TestHostMemoryProbe)
#include "tst_HostMemoryProbe.moc"
