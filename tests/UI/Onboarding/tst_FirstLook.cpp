// The first look's findings, their tones and order, the disk rule's
// boundaries, the pending lines and the home folder sentence.
#include "UI/Onboarding/FirstLook.h"

#include <QtTest>

using namespace sprylo;
using Tone = FirstLook::Finding::Tone;

namespace {

// Leaves the top application's name and size unset, so on its own it leads to the "memory" finding
// and no other. The default of 40 serves tests that do not look at the percentage.
FirstLook::Memory memory(PressureLevel level, double percent = 40)
{
    FirstLook::Memory m;
    m.level = level;
    m.percent = percent;
    return m;
}

// Comparing the ids as one list checks which findings exist, how many there are and their order in
// one go.
QStringList ids(const QList<FirstLook::Finding>& findings)
{
    QStringList out;
    for (const auto& f : findings)
        out << f.id;
    return out;
}

// Just below the size from which the needed free space grows with the disk.
constexpr uint64_t smallDisk = 80'000'000'009;

} // namespace

// A FirstLook is a plain value whose measurements are optional: findings() and pending() are
// worked out from whichever fields are set. Most tests set a single field so that one finding
// stands alone, and later ones combine them to check the order.
class TestFirstLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingMeasuredYet()
    {
        const FirstLook look;
        QVERIFY(look.findings().isEmpty());
        // Only memory and caches have a waiting line. The disk has not been measured either, yet
        // nothing is said about it.
        QCOMPARE(look.pending(), QStringList({"Reading memory…", "Calculating caches…"}));
    }

    void memoryReadings_data()
    {
        // The level travels through the table as an int and is cast back in the test. The
        // percentages cover zero, a half that rounds up (63.5 to 64) and a fraction that rounds
        // down (91.2 to 91).
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("normal at nothing") << int(PressureLevel::normal) << 0.0 << "Memory is running smoothly"
                                           << "0% memory pressure. The system has room to work." << Tone::neutral;
        QTest::newRow("warning, a half rounds up") << int(PressureLevel::warning) << 63.5 << "Memory is under pressure"
                                                   << "64% memory pressure. The system is working to keep up." << Tone::warning;
        QTest::newRow("critical") << int(PressureLevel::critical) << 91.2 << "Memory is critically low"
                                  << "91% memory pressure. The system may start closing apps." << Tone::critical;
    }
    void memoryReadings()
    {
        QFETCH(int, level);
        QFETCH(double, percent);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(Tone, tone);
        FirstLook look;
        look.memory = memory(PressureLevel(level), percent);
        const auto findings = look.findings();
        // No top application is set, so memory must yield exactly one finding.
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings.first().title, title);
        QCOMPARE(findings.first().detail, detail);
        QCOMPARE(findings.first().tone, tone);
        QCOMPARE(look.pending(), QStringList({"Calculating caches…"}));
    }

    // Tries the name alone, then the size alone, then both; only the last adds "top-app" after
    // "memory".
    void theTopApplicationNeedsItsNameAndItsSize()
    {
        FirstLook look;
        look.memory = memory(PressureLevel::normal);
        look.memory->topApp = QStringLiteral("Firefox");
        QCOMPARE(ids(look.findings()), QStringList({"memory"}));
        look.memory->topApp.reset();
        // 1 << 30 bytes is one GiB. Application memory is shown in binary units, while the cache
        // and disk texts in this file use decimal GB.
        look.memory->topAppBytes = 1ull << 30;
        QCOMPARE(ids(look.findings()), QStringList({"memory"}));
        look.memory->topApp = QStringLiteral("Firefox");
        const auto findings = look.findings();
        QCOMPARE(ids(findings), QStringList({"memory", "top-app"}));
        QCOMPARE(findings.last().title, QStringLiteral("Firefox is using the most memory"));
        QCOMPARE(findings.last().detail, QStringLiteral("1 GiB right now."));
    }

    void caches_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<Tone>("tone");
        // The limit of 100,000,000 bytes is inclusive: exactly that much is worth clearing, and
        // one byte less counts as lean.
        QTest::newRow("worth clearing") << 100'000'000ull << "100 MB of caches can be cleared" << Tone::reclaim;
        QTest::newRow("one byte less") << 99'999'999ull << "Your caches are already lean" << Tone::neutral;
        QTest::newRow("none") << 0ull << "Your caches are already lean" << Tone::neutral;
    }
    void caches()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, title);
        QFETCH(Tone, tone);
        FirstLook look;
        // A measured zero differs from no measurement: it still gives a finding and takes the
        // caches out of the pending lines.
        look.clearableCacheBytes = bytes;
        QCOMPARE(look.findings().first().title, title);
        QCOMPARE(look.findings().first().tone, tone);
        QCOMPARE(look.pending(), QStringList({"Reading memory…"}));
    }

    void disk_data()
    {
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<qulonglong>("available");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<Tone>("tone");
        // The space needed is a tenth of the disk but at least 8 GB. For 80,000,000,009 bytes a
        // tenth in whole bytes is 8,000,000,000, so the floor still applies, and having exactly
        // that much free is enough.
        QTest::newRow("small disk, exactly the 8 GB needed")
            << qulonglong(smallDisk) << 8'000'000'000ull << "8 GB free on your system disk"
            << "Plenty of room for the system to work." << Tone::neutral;
        // One byte short is already a warning, although the rounded text then says 8 GB are free
        // and about 8 GB are needed.
        QTest::newRow("small disk, a byte less") << qulonglong(smallDisk) << 7'999'999'999ull << "Your system disk is getting full"
                                                 << "8 GB free. The system needs about 8\u00A0GB to work well." << Tone::warning;
        // Below half of the needed space the tone turns critical. Half of 8 GB is 4,000,000,000,
        // and this row is one byte under it.
        QTest::newRow("small disk, under half") << qulonglong(smallDisk) << 3'999'999'999ull << "Your system disk is almost full"
                                                << "4 GB free. The system needs about 8\u00A0GB to work well." << Tone::critical;
        // Ten times larger: a tenth of the disk is needed, a twentieth is critical.
        QTest::newRow("large disk, exactly a tenth") << 800'000'000'090ull << 80'000'000'009ull << "80 GB free on your system disk"
                                                     << "Plenty of room for the system to work." << Tone::neutral;
        // A tenth of 800,000,000,090 is exactly 80,000,000,009, so this row misses it by a single
        // byte.
        QTest::newRow("large disk, a byte less") << 800'000'000'090ull << 80'000'000'008ull << "Your system disk is getting full"
                                                 << "80 GB free. The system needs about 80\u00A0GB to work well." << Tone::warning;
        // Half of the needed 80,000,000,009 is 40,000,000,004 in whole bytes, and this row lies
        // one byte below that.
        QTest::newRow("large disk, under a twentieth")
            << 800'000'000'090ull << 40'000'000'003ull << "Your system disk is almost full"
            << "40 GB free. The system needs about 80\u00A0GB to work well." << Tone::critical;
    }
    void disk()
    {
        QFETCH(qulonglong, total);
        QFETCH(qulonglong, available);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(Tone, tone);
        FirstLook look;
        look.volume = VolumeCapacity {total, available};
        // value(0) gives an empty finding when the list is empty, so a missing finding shows up as
        // a failed comparison and not as an out-of-range access.
        const auto finding = look.findings().value(0);
        QCOMPARE(finding.title, title);
        QCOMPARE(finding.detail, detail);
        QCOMPARE(finding.tone, tone);
        // The filled symbol marks both warning and critical; only a disk with enough room gets the
        // outline.
        QCOMPARE(finding.symbolName,
                 tone == Tone::neutral ? QStringLiteral("internaldrive") : QStringLiteral("internaldrive.fill"));
    }

    void findingsAreOrderedByTone_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("order");
        // Critical comes first, then warning, reclaim and neutral. Here the disk is critical,
        // memory a warning, the caches reclaimable and the top application neutral.
        QTest::newRow("memory under pressure")
            << int(PressureLevel::warning) << QStringList({"disk", "memory", "caches", "top-app"});
        // Neutral findings keep the order they were made in.
        QTest::newRow("memory fine") << int(PressureLevel::normal) << QStringList({"disk", "caches", "memory", "top-app"});
    }
    void findingsAreOrderedByTone()
    {
        QFETCH(int, level);
        QFETCH(QStringList, order);
        FirstLook look;
        // The percentage is 40 in both rows, so it is the level alone that moves memory up or
        // down.
        look.memory = memory(PressureLevel(level));
        look.memory->topApp = QStringLiteral("Firefox");
        look.memory->topAppBytes = 2ull << 30;
        look.clearableCacheBytes = 2'000'000'000;
        // 1 GB free is under half of the 8 GB needed, which makes the disk critical and puts it
        // first in both rows.
        look.volume = VolumeCapacity {smallDisk, 1'000'000'000};
        look.visibleHomeBytes = 5'000'000'000; // never a finding
        QCOMPARE(ids(look.findings()), order);
        QVERIFY(look.pending().isEmpty());
    }

    // Covers the three sentences: access granted, no access and the size still unknown, and no
    // access with a size. While the size is unset the text says that measuring goes on, so it
    // never claims that 0 bytes are visible.
    void homeAccessSentence()
    {
        FirstLook look;
        QCOMPARE(look.homeAccessSummary(true),
                 QStringLiteral("Home folder access is on, so Storage and uninstalling see everything."));
        QCOMPARE(look.homeAccessSummary(false),
                 QStringLiteral("Sprylo is measuring your home folder. Desktop, Documents and Downloads stay hidden "
                                "until you allow access."));
        look.visibleHomeBytes = 41'200'000'000;
        QCOMPARE(look.homeAccessSummary(false),
                 QStringLiteral("Sprylo can see 41.2 GB of your home folder. Desktop, Documents and Downloads stay "
                                "hidden until you allow access."));
    }
};

QTEST_MAIN(TestFirstLook)
#include "tst_FirstLook.moc"
