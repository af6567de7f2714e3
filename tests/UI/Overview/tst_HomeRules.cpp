// The home page's rules as plain functions: the status precedence, the disk
// rule at its edges, what a check-up would offer, when scans are stale, when
// the timeline card shows, and the hero's memory sentence and dial.
#include "Core/DiskSpaceRule.h"
#include "HomeEngines.h"
#include "UI/Overview/CheckUpHero.h"
#include "UI/Overview/OverviewView.h"

#include <QtTest>

using namespace sprylo;

namespace {

using Level = PressureLevel;
using Disk = OverviewView::DiskLevel;

// Sets what the updater count depends on, the scope and the disabled flag, plus a label; other
// fields keep their defaults.
LaunchItem unit(const QString& label, LaunchItem::Scope scope, bool disabled = false)
{
    LaunchItem item;
    item.label = label;
    item.scope = scope;
    item.isDisabled = disabled;
    return item;
}

// The units travel in the finding's review, and heroPreview() counts from there. Moderate severity
// leaves the hero's status alone, as the heroStatus rows show.
Finding updaters(const QList<LaunchItem>& items)
{
    Finding f = test::findingOf(QStringLiteral("launch.updaters"), Finding::Severity::moderate);
    f.review = Finding::Review {QStringLiteral("Review"), items};
    return f;
}

// A fixed moment in UTC, so ages such as 600 s come out exact whatever the machine's clock or time
// zone.
const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

} // namespace

using OptVolume = std::optional<VolumeCapacity>;
using OptDate = std::optional<QDateTime>;
using OptBytes = std::optional<uint64_t>;

class TestHomeRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Free space below the need is low, below half of it critical; equal to a
    // threshold is not below it. The need is 8 GB up to a disk of 80 GB.
    void diskRule_data()
    {
        // Qt Test checks that each value streamed into a row has exactly its column's type, hence
        // the uint64_t casts on the literals below.
        QTest::addColumn<uint64_t>("total");
        QTest::addColumn<uint64_t>("available");
        QTest::addColumn<Disk>("expected");
        // A tenth of 60 GB would be 6 GB, so the floor of 8 GB applies. Free space equal to the
        // need is still fine.
        QTest::newRow("small disk, 8 GB free") << uint64_t(60'000'000'000) << uint64_t(8'000'000'000) << Disk::fine;
        QTest::newRow("small disk, a byte under 8 GB") << uint64_t(60'000'000'000) << uint64_t(7'999'999'999) << Disk::low;
        QTest::newRow("small disk, 4 GB free") << uint64_t(60'000'000'000) << uint64_t(4'000'000'000) << Disk::low;
        QTest::newRow("small disk, a byte under 4 GB") << uint64_t(60'000'000'000) << uint64_t(3'999'999'999) << Disk::critical;
        // A tenth in whole bytes: 80,000,000,009 / 10 drops the remainder and gives 8,000,000,000,
        // the same as the floor.
        QTest::newRow("80,000,000,009: needs 8 GB") << uint64_t(80'000'000'009) << uint64_t(8'000'000'000) << Disk::fine;
        // Ten divides this total evenly into 8,000,000,001, so 8,000,000,000 free is one byte
        // short. The next row adds that byte and is fine.
        QTest::newRow("80,000,000,010: needs a byte more") << uint64_t(80'000'000'010) << uint64_t(8'000'000'000) << Disk::low;
        QTest::newRow("80,000,000,010 at 8,000,000,001") << uint64_t(80'000'000'010) << uint64_t(8'000'000'001) << Disk::fine;
        // Half of 8,000,000,001 is taken in whole bytes as 4,000,000,000, and being equal to it is
        // only low. With a fractional half of 4,000,000,000.5 this row would turn critical.
        QTest::newRow("80,000,000,010 at exactly 4 GB") << uint64_t(80'000'000'010) << uint64_t(4'000'000'000) << Disk::low;
        QTest::newRow("80,000,000,010 under 4 GB") << uint64_t(80'000'000'010) << uint64_t(3'999'999'999) << Disk::critical;
        QTest::newRow("500 GB at 50 GB") << uint64_t(500'000'000'000) << uint64_t(50'000'000'000) << Disk::fine;
        QTest::newRow("500 GB under 50 GB") << uint64_t(500'000'000'000) << uint64_t(49'999'999'999) << Disk::low;
        QTest::newRow("500 GB at 25 GB") << uint64_t(500'000'000'000) << uint64_t(25'000'000'000) << Disk::low;
        QTest::newRow("500 GB under 25 GB") << uint64_t(500'000'000'000) << uint64_t(24'999'999'999) << Disk::critical;
    }
    void diskRule()
    {
        QFETCH(uint64_t, total);
        QFETCH(uint64_t, available);
        QFETCH(Disk, expected);
        QCOMPARE(OverviewView::diskLevel(VolumeCapacity {total, available}), expected);
    }

    void heroStatus_data()
    {
        QTest::addColumn<Level>("memory");
        QTest::addColumn<OptVolume>("volume");
        QTest::addColumn<QList<Finding>>("findings");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("color");
        // For 500 GB the limits are 50 and 25 GB, so 20 GB free is critical, the 40 GB below is
        // low and 200 GB is fine.
        const OptVolume critical = VolumeCapacity {500'000'000'000, 20'000'000'000};
        const OptVolume low = VolumeCapacity {500'000'000'000, 40'000'000'000};
        const OptVolume fine = VolumeCapacity {500'000'000'000, 200'000'000'000};
        const QList<Finding> none;
        const QList<Finding> moderate {test::findingOf("a", Finding::Severity::moderate),
                                       test::findingOf("b", Finding::Severity::moderate)};
        // The high finding comes second, behind an info one, so a rule that looked at the first
        // finding alone would fail.
        const QList<Finding> high {test::findingOf("a", Finding::Severity::info), test::findingOf("b", Finding::Severity::high)};
        // The rows set neighbours in the precedence against each other: critical memory, critical
        // disk, warning memory, low disk, high finding. Here both sides are critical and share a
        // colour, so only the title shows which one won.
        QTest::newRow("critical memory over a critical disk") << Level::critical << critical << none << "Memory is critically low"
                                                              << "critical";
        QTest::newRow("a critical disk over warning memory")
            << Level::warning << critical << none << "Your system disk is almost full"
            << "critical";
        QTest::newRow("warning memory over a low disk") << Level::warning << low << none << "Memory is getting tight"
                                                        << "warning";
        // A low disk and a high finding both give the warning colour, so again the title tells
        // them apart.
        QTest::newRow("a low disk over findings") << Level::normal << low << high << "Disk space is running low"
                                                  << "warning";
        QTest::newRow("a high finding") << Level::normal << fine << high << "A few things are worth fixing"
                                        << "warning";
        // An empty colour name stands for a status without a colour, a null pointer in the check.
        QTest::newRow("moderate findings change nothing") << Level::normal << fine << moderate << "Your computer is in good shape"
                                                          << "";
        QTest::newRow("no disk reading counts as fine") << Level::normal << OptVolume() << none << "Your computer is in good shape"
                                                        << "";
    }
    void heroStatus()
    {
        QFETCH(Level, memory);
        QFETCH(OptVolume, volume);
        QFETCH(QList<Finding>, findings);
        QFETCH(QString, title);
        QFETCH(QString, color);
        const CheckUpHero::Status status = OverviewView::heroStatus(memory, volume, findings);
        QCOMPARE(status.title, title);
        // Compares addresses, so the status must point at the Palette entry itself; another colour
        // of the same shade would not pass.
        const PaletteColor* expected = color == "critical" ? &Palette::critical
            : color == "warning"                           ? &Palette::warning
                                                           : nullptr;
        QCOMPARE(status.color, expected);
    }

    void heroPreview_data()
    {
        QTest::addColumn<OptDate>("lastCleanup");
        QTest::addColumn<uint64_t>("caches");
        QTest::addColumn<OptBytes>("idle");
        QTest::addColumn<QList<Finding>>("findings");
        QTest::addColumn<QString>("expected");
        using S = LaunchItem::Scope;
        // Any date here means that a cleanup scan has finished; an empty OptDate means none has.
        const OptDate scanned = now;
        // Until a scan has finished the sizes are not quoted, even though 5 GB and 1 GiB are
        // passed in; the general sentence stands instead.
        QTest::newRow("before the first cleanup scan")
            << OptDate() << uint64_t(5'000'000'000) << OptBytes(1ULL << 30) << QList<Finding> {}
            << "Caches, unused apps and updaters, reviewed before anything changes.";
        QTest::newRow("nothing to offer") << scanned << uint64_t(0) << OptBytes() << QList<Finding> {}
                                          << "Nothing needs clearing right now.";
        // An idle size of 0 adds no part, just as a missing one does in the row above. A single
        // updater gets the singular.
        QTest::newRow("one updater of the user's")
            << scanned << uint64_t(0) << OptBytes(0) << QList<Finding> {updaters({unit("zoom-updater.timer", S::userAgent)})}
            << "1 updater";
        // Neither unit counts: the first has the daemon scope, the second is disabled. With 0
        // caches and no idle size, nothing is left to offer.
        QTest::newRow("updaters that are system units or already off")
            << scanned << uint64_t(0) << OptBytes()
            << QList<Finding> {updaters(
                   {unit("vendor-update.service", S::daemon), unit("chrome-updater.timer", S::globalAgent, true)})}
            << "Nothing needs clearing right now.";
        // Caches are written in decimal units, 2,400,000,000 bytes as 2.4 GB, and idle memory in
        // binary ones, 3 << 30 bytes as 3 GiB. The disk finding adds no part although it is high,
        // and an enabled globalAgent unit counts along with the userAgent one.
        QTest::newRow("all three, in order")
            << scanned << uint64_t(2'400'000'000) << OptBytes(3ULL << 30)
            << QList<Finding> {test::findingOf("disk.headroom", Finding::Severity::high),
                               updaters({unit("a.timer", S::userAgent), unit("b.timer", S::globalAgent)})}
            << "2.4 GB of caches · 3 GiB in unused apps · 2 updaters";
    }
    void heroPreview()
    {
        QFETCH(OptDate, lastCleanup);
        QFETCH(uint64_t, caches);
        QFETCH(OptBytes, idle);
        QFETCH(QList<Finding>, findings);
        QFETCH(QString, expected);
        QCOMPARE(OverviewView::heroPreview(lastCleanup, caches, idle, findings), expected);
    }

    // A scan is stale once more than 600 s have passed; a scan under way is never started again.
    void staleScans_data()
    {
        QTest::addColumn<OptDate>("last");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("runs");
        QTest::newRow("never scanned") << OptDate() << false << true;
        QTest::newRow("never scanned, but scanning") << OptDate() << true << false;
        QTest::newRow("exactly 600 s ago") << OptDate(now.addSecs(-600)) << false << false;
        // One millisecond over the limit is enough, so the age must not be cut to whole seconds
        // before it is compared.
        QTest::newRow("a moment more") << OptDate(now.addMSecs(-600'001)) << false << true;
        QTest::newRow("a moment more, but scanning") << OptDate(now.addMSecs(-600'001)) << true << false;
        // A date ahead of now gives a negative age, which is not stale, so a clock set back does
        // not start a scan.
        QTest::newRow("in the future") << OptDate(now.addSecs(3600)) << false << false;
    }
    void staleScans()
    {
        QFETCH(OptDate, last);
        QFETCH(bool, running);
        QFETCH(bool, runs);
        const OptDate fresh = now;
        // The row goes to the first scan while the second is fresh and idle, then the two change
        // places. Each flag must follow its own scan and leave the other false.
        QCOMPARE(OverviewView::staleScans(now, last, running, fresh, false), (OverviewView::StaleScans {runs, false}));
        QCOMPARE(OverviewView::staleScans(now, fresh, false, last, running), (OverviewView::StaleScans {false, runs}));
    }

    void timelineCardShows()
    {
        // With no report yet the card shows.
        QVERIFY(OverviewView::showsTimeline(std::nullopt));
        QVERIFY(OverviewView::showsTimeline(test::reportOf(now, 86'400, 3'599)));  // still recording
        QVERIFY(!OverviewView::showsTimeline(test::reportOf(now, 86'400, 3'600))); // an hour without a slowdown
        // The same 3,600 s that hide the card in the line above; one slowdown two hours back is
        // enough to show it again.
        QVERIFY(OverviewView::showsTimeline(test::reportOf(now, 86'400, 3'600, {test::slowdownAt(now.addSecs(-7200), 200)})));
        QCOMPARE(OverviewView::rangeTitle(TimelineEngine::Range::day), QStringLiteral("Last 24 hours"));
        QCOMPARE(OverviewView::rangeTitle(TimelineEngine::Range::week), QStringLiteral("Last 7 days"));
    }

    void infoLine()
    {
        QCOMPARE(OverviewView::info(std::nullopt, now), QStringLiteral("Checking this computer now."));
        QCOMPARE(OverviewView::info(now.addSecs(-300), now),
                 QStringLiteral("Checked 5 minutes ago. Every recommendation shows the reading behind it."));
        // The check lies 5 s ahead of now. The age is held at 0, so the text never shows a
        // negative number.
        QCOMPARE(OverviewView::info(now.addSecs(5), now), // a clock that stepped back
                 QStringLiteral("Checked 0 seconds ago. Every recommendation shows the reading behind it."));
    }

    void memorySentence_data()
    {
        QTest::addColumn<Level>("level");
        QTest::addColumn<bool>("swapping");
        QTest::addColumn<QString>("topApp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("calm") << Level::normal << false << ""
                              << "Memory has room to spare.";
        // Swapping changes the sentence only at the normal level. The top app follows as a
        // sentence of its own.
        QTest::newRow("calm but swapping, with the top app")
            << Level::normal << true << "Firefox"
            << "Memory has room, but the system is still swapping to the disk. Firefox is using the most.";
        // Swapping is on here too and is left out, as in the critical row below.
        QTest::newRow("warning") << Level::warning << true << ""
                                 << "The system is working to keep up.";
        QTest::newRow("critical, swapping is not mentioned") << Level::critical << true << ""
                                                             << "The system may start closing apps to make room.";
    }
    void memorySentence()
    {
        QFETCH(Level, level);
        QFETCH(bool, swapping);
        QFETCH(QString, topApp);
        QFETCH(QString, expected);
        // A QString column cannot hold "no app", so an empty name becomes nullopt. The 50 is the
        // same in every row because no expected sentence quotes a percentage.
        const CheckUpHero::Memory memory {50, level, topApp.isEmpty() ? std::nullopt : std::optional(topApp), swapping};
        QCOMPARE(memory.sentence(), expected);
    }

    void dialTexts()
    {
        // Rounded to the nearest whole number, with the half going up: 49.5 gives 50 where cutting
        // off would give 49.
        QCOMPARE(CheckUpHero::dialValue(49.5), QStringLiteral("50%"));
        QCOMPARE(CheckUpHero::dialAccessibilityValue(49.5, Level::normal), QStringLiteral("50 percent, running smoothly"));
        // 87.2 rounds down to 87. The words after the number come from the level passed in.
        QCOMPARE(CheckUpHero::dialAccessibilityValue(87.2, Level::critical), QStringLiteral("87 percent, out of headroom"));
    }
};

QTEST_MAIN(TestHomeRules)
#include "tst_HomeRules.moc"
