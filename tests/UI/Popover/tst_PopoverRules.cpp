// The popover's rules as plain functions: what needs attention, the header's
// sentence, the tiles' figures, the processor line, which action shows, and
// when a hovered tile explains itself (on a clock the test moves).
#include "Core/DateText.h"
#include "HomeEngines.h"
#include "UI/Popover/LivePopoverView.h"
#include "UI/Popover/PopoverRules.h"
#include "UI/Popover/PopoverView.h"
#include "UI/Popover/TileHover.h"

#include <QLocale>
#include <QtTest>

using namespace sprylo;
using Attention = PopoverView::Attention;
using Tile = PopoverTile;

namespace {

// Feeds hand-made readings, volumes, reports and findings to the popover's rules and compares the
// words, colours and destinations that come back, without building a popover. Many rows sit right
// on a limit or just beside it, so they fix which side the limit itself belongs to. Slowdown times
// are measured from a moment passed in, and the hover delays run on HoverClock, so no test waits
// for real time.
const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

// The title gives the time in the local zone and the current locale, so the expected text is made
// the same way and holds on any machine.
QString shortTime(const QDateTime& at)
{
    return DateText::shortTime(at.toLocalTime().time());
}

// Activity is kept in pages per second, so the wanted byte rate is divided by the page size.
// 4,915,200 is 1,200 pages of 4 KiB or 300 of 16 KiB.
MemoryActivity swapping(double bytesPerSecond)
{
    MemoryActivity a;
    a.swapOutsPerSecond = bytesPerSecond / MemoryActivity::pageBytes();
    return a;
}

// A clock of the test's own for the hover delays: nothing fires until it is moved.
struct HoverClock {
    // dueMs is a moment on the clock, not a delay; the id is how a cancel finds its entry.
    struct Pending {
        int dueMs;
        std::function<void()> fire;
        int id;
    };
    int nowMs = 0;
    // Numbers are not used twice, so a late cancel cannot hit a newer entry.
    int nextId = 0;
    QList<Pending> pending;

    // Both the returned function and the cancel it hands out hold a pointer to this clock, so the
    // clock must outlive the TileHover that uses them.
    TileHover::Schedule schedule()
    {
        return [this](int delayMs, std::function<void()> fire) {
            const int id = nextId++;
            pending << Pending {nowMs + delayMs, std::move(fire), id};
            // Looks for the id and not a position, as positions shift when entries fire.
            // Cancelling one that has already fired removes nothing.
            return std::function<void()>([this, id] { pending.removeIf([id](const Pending& p) { return p.id == id; }); });
        };
    }
    // Moves the time first and then fires what is due, in the order it was scheduled and not by
    // due time. A callback that schedules something new therefore counts its delay from the end of
    // the move.
    void advance(int ms)
    {
        nowMs += ms;
        for (qsizetype i = 0; i < pending.size();) {
            if (pending[i].dueMs <= nowMs) {
                // The entry leaves the list before it fires, so a callback that schedules or
                // cancels finds the list without it. The next entry slides into this index, which
                // is why i stays put.
                auto fire = pending.takeAt(i).fire;
                fire();
            } else {
                ++i;
            }
        }
    }
};

} // namespace

using OptReport = std::optional<TimelineReport>;
using OptSnapshot = std::optional<MemorySnapshot>;
using OptVolume = std::optional<VolumeCapacity>;
using OptAttention = std::optional<Attention>;
using OptDouble = std::optional<double>;

class TestPopoverRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows are ranked by what wins: a recent slowdown first, then while calm a disk short of
    // space, and under pressure the findings before the disk. Info findings do not raise
    // attention.
    void attention_data()
    {
        QTest::addColumn<OptReport>("report");
        QTest::addColumn<OptSnapshot>("snapshot");
        QTest::addColumn<OptVolume>("volume");
        QTest::addColumn<QList<Finding>>("findings");
        QTest::addColumn<OptAttention>("expected");
        const OptSnapshot calm = test::memoryAt(PressureLevel::normal, 30);
        const OptSnapshot tight = test::memoryAt(PressureLevel::warning, 70);
        const OptVolume fine = VolumeCapacity {500'000'000'000, 200'000'000'000};
        // 500 GB needs about 50 free, so 40 is low and 20 is critical.
        const OptVolume low = VolumeCapacity {500'000'000'000, 40'000'000'000};
        const OptVolume critical = VolumeCapacity {500'000'000'000, 20'000'000'000};
        const AppDestination storage = AppDestination::of(SectionTab::storageCleanUp);
        const QList<Finding> none;

        // Started 2 h 10 min ago and lasted 10 min, so it ended exactly two hours ago.
        const QDateTime start = now.addSecs(-2 * 3600 - 600);
        const OptReport recent = test::reportOf(now, 86'400, 86'400,
                                                {test::slowdownAt(start, 600, PressureLevel::warning, 0, "Firefox", 3ULL << 30)});
        // The disk is low as well, and the slowdown still comes first. The app's memory is shown
        // in GiB, while disk sizes are in decimal GB.
        QTest::newRow("a slowdown that ended two hours ago")
            << recent << calm << low << none
            << OptAttention(Attention {"Slowed down at " + shortTime(start), QStringLiteral("Firefox was using 3 GiB"),
                                       "tortoise.fill", &Palette::warning, 0, AppDestination::of(SectionTab::memoryHistory)});
        // Ended exactly four hours ago, which is too old even for a critical slowdown.
        const QDateTime older = now.addSecs(-4 * 3600 - 600);
        QTest::newRow("the same four hours after it ended, a low disk instead")
            << OptReport(test::reportOf(now, 86'400, 86'400, {test::slowdownAt(older, 600, PressureLevel::critical)})) << calm
            << low << none
            << OptAttention(Attention {"Free up disk space", QStringLiteral("40 GB free · the system needs about 50\u00a0GB"),
                                       "internaldrive.fill", &Palette::warning, 0, storage});
        // Without a culprit there is no second line, and the critical level alone turns the colour
        // critical.
        QTest::newRow("a severe slowdown, no culprit")
            << OptReport(test::reportOf(now, 86'400, 86'400, {test::slowdownAt(start, 600, PressureLevel::critical)})) << calm
            << fine << none
            << OptAttention(Attention {"Slowed down at " + shortTime(start), std::nullopt, "tortoise.fill", &Palette::critical, 0,
                                       AppDestination::of(SectionTab::memoryHistory)});
        QTest::newRow("a critical disk while calm")
            << OptReport() << calm << critical << none
            << OptAttention(Attention {"Free up disk space", QStringLiteral("20 GB free · the system needs about 50\u00a0GB"),
                                       "internaldrive.fill", &Palette::critical, 0, storage});
        // A missing snapshot leaves the disk advice in its calm wording, with the space the system
        // needs.
        QTest::newRow("no reading yet counts as calm")
            << OptReport() << OptSnapshot() << low << none
            << OptAttention(Attention {"Free up disk space", QStringLiteral("40 GB free · the system needs about 50\u00a0GB"),
                                       "internaldrive.fill", &Palette::warning, 0, storage});
        // The info finding stands first in the list and is still passed over for Updaters. One
        // other thing is counted, though two more findings and a low disk are in the row.
        QTest::newRow("under pressure a low disk comes after findings")
            << OptReport() << tight << low
            << QList<Finding> {test::findingOf("Disk check", Finding::Severity::info),
                               test::findingOf("Updaters", Finding::Severity::high),
                               test::findingOf("Leak", Finding::Severity::moderate)}
            << OptAttention(Attention {"Updaters", std::nullopt, "exclamationmark.octagon.fill", &Palette::critical, 1,
                                       AppDestination::home});
        QTest::newRow("a moderate finding") << OptReport() << calm << fine
                                            << QList<Finding> {test::findingOf("Leak", Finding::Severity::moderate)}
                                            << OptAttention(Attention {"Leak", std::nullopt, "exclamationmark.triangle.fill",
                                                                       &Palette::warning, 0, AppDestination::home});
        // 460 of 500 GB used is 92%. Under pressure the title states how full the disk is and the
        // line about needed space is dropped.
        QTest::newRow("under pressure, a low disk alone")
            << OptReport() << tight << low << QList<Finding> {test::findingOf("Note", Finding::Severity::info)}
            << OptAttention(
                   Attention {"System disk is 92% full", std::nullopt, "internaldrive.fill", &Palette::warning, 0, storage});
        // A tenth of this disk would be 6 GB, but a small disk needs 8. Having exactly 8 free is
        // enough.
        QTest::newRow("60 GB disk at exactly 8 GB free")
            << OptReport() << calm << OptVolume(VolumeCapacity {60'000'000'000, 8'000'000'000}) << none << OptAttention();
        // One byte short is already low, though both figures in the text round to 8 GB.
        QTest::newRow("60 GB disk a byte under 8 GB")
            << OptReport() << calm << OptVolume(VolumeCapacity {60'000'000'000, 7'999'999'999}) << none
            << OptAttention(Attention {"Free up disk space", QStringLiteral("8 GB free · the system needs about 8\u00a0GB"),
                                       "internaldrive.fill", &Palette::warning, 0, storage});
        // Just under half of the needed 8 GB turns the colour from warning to critical.
        QTest::newRow("60 GB disk a byte under 4 GB")
            << OptReport() << calm << OptVolume(VolumeCapacity {60'000'000'000, 3'999'999'999}) << none
            << OptAttention(Attention {"Free up disk space", QStringLiteral("4 GB free · the system needs about 8\u00a0GB"),
                                       "internaldrive.fill", &Palette::critical, 0, storage});
        QTest::newRow("no volume, info findings only")
            << OptReport() << calm << OptVolume() << QList<Finding> {test::findingOf("Note", Finding::Severity::info)}
            << OptAttention();
    }
    void attention()
    {
        QFETCH(OptReport, report);
        QFETCH(OptSnapshot, snapshot);
        QFETCH(OptVolume, volume);
        QFETCH(QList<Finding>, findings);
        QFETCH(OptAttention, expected);
        const OptAttention actual = LivePopoverView::attention(report, snapshot, volume, findings, now);
        // Prints the readable parts of both-filled but unequal results before the comparison
        // fails. Both must hold a value before they are dereferenced.
        if (actual && expected && !(*actual == *expected)) {
            qWarning() << actual->title << actual->subtitle.value_or("-") << actual->symbolName << actual->otherCount;
        }
        QCOMPARE(actual, expected);
    }

    // The time of a slowdown is hours and minutes in every locale, the plain
    // C one (which counts seconds in its short time) too.
    void slowdownTimeHasHoursAndMinutes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        QTest::newRow("C") << "C"
                           << "Slowed down at 12:38";
        QTest::newRow("en_US") << "en_US" << QString("Slowed down at 12:38\u202FPM");
        QTest::newRow("de_DE") << "de_DE"
                               << "Slowed down at 12:38";
    }
    void slowdownTimeHasHoursAndMinutes()
    {
        QFETCH(QString, locale);
        QFETCH(QString, title);
        // A default-made QLocale is the current default, kept here to be put back.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // The 51 seconds would show up in a title that printed seconds or rounded to 12:39.
        const QDateTime start(QDate(2026, 12, 13), QTime(12, 38, 51));
        // The moment of asking is ten minutes after the slowdown ended, recent enough for it to be
        // reported.
        const QDateTime end = start.addSecs(1200);
        const OptAttention a = LivePopoverView::attention(
            test::reportOf(end, 86'400, 86'400, {test::slowdownAt(start, 600, PressureLevel::warning)}),
            test::memoryAt(PressureLevel::normal, 30), std::nullopt, {}, end);
        // Put back before the checks: a failed check returns at once and would leave the locale
        // changed for later tests.
        QLocale::setDefault(before);
        QVERIFY(a);
        // Locale data may put a narrow no-break space or a plain one before PM, so both sides are
        // brought to the plain one.
        QCOMPARE(QString(a->title).replace(QChar(0x202F), QLatin1Char(' ')), title.replace(QChar(0x202F), QLatin1Char(' ')));
    }

    void status_data()
    {
        QTest::addColumn<PressureLevel>("level");
        QTest::addColumn<OptVolume>("volume");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("aboutDisk");
        QTest::newRow("calm") << PressureLevel::normal << OptVolume(VolumeCapacity {1'000'000'000'000, 500'000'000'000})
                              << "Running smoothly"
                              << "The system has room to work." << false;
        // Only 1% of the disk is free, yet the header speaks of memory and does not mark itself as
        // being about the disk.
        QTest::newRow("pressure outranks a critical disk")
            << PressureLevel::warning << OptVolume(VolumeCapacity {1'000'000'000'000, 10'000'000'000}) << "Under pressure"
            << "The system is working to keep up. You may notice slowdowns." << false;
        QTest::newRow("out of headroom") << PressureLevel::critical << OptVolume() << "Out of headroom"
                                         << "The system may start closing apps. Quit something large." << false;
        // The need is a tenth, 100 GB, and 90 are free, so 10 are missing. With 40 free in the
        // next row, 60 are missing and the title gets stronger.
        QTest::newRow("a low disk while calm")
            << PressureLevel::normal << OptVolume(VolumeCapacity {1'000'000'000'000, 90'000'000'000}) << "Disk space is low"
            << "Memory is fine. 10\u00a0GB more free space would give the system room to work." << true;
        QTest::newRow("an almost full disk while calm")
            << PressureLevel::normal << OptVolume(VolumeCapacity {1'000'000'000'000, 40'000'000'000}) << "Disk is almost full"
            << "Memory is fine. 60\u00a0GB more free space would give the system room to work." << true;
    }
    void status()
    {
        QFETCH(PressureLevel, level);
        QFETCH(OptVolume, volume);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, aboutDisk);
        // The percentage is 50 in every row, so the level alone accounts for the different titles.
        const PopoverView::Status s = PopoverRules::status(test::memoryAt(level, 50), volume);
        QCOMPARE(s.title, title);
        QCOMPARE(s.detail, detail);
        QCOMPARE(s.isAboutDisk, aboutDisk);
    }

    void tiles()
    {
        // Memory: the rounded percent, the primary colour when calm, the pressure colour's meter.
        const PopoverView::TileContent memory = PopoverRules::tile(Tile::memory, test::memoryAt(PressureLevel::normal, 37.5), {},
                                                                   std::nullopt);
        // A half rounds up, from 37.5 to 38, both here and in the accessibility label.
        QCOMPARE(memory.value, QStringLiteral("38%"));
        QVERIFY(!memory.valueColor);
        QCOMPARE(memory.meterColor, &Palette::normal);
        QCOMPARE(memory.detail, QStringLiteral("11 of 16\u00a0GiB used"));
        QCOMPARE(memory.accessibilityLabel, QStringLiteral("Memory pressure, 38 percent, running smoothly"));
        QCOMPARE(memory.destination, AppDestination::of(SectionTab::memoryNow));
        QCOMPARE(PopoverRules::tile(Tile::memory, test::memoryAt(PressureLevel::critical, 90), {}, std::nullopt).valueColor,
                 &Palette::critical);

        // Swap: quiet, or moving at a million bytes a second or more; no swap is an empty meter.
        MemorySnapshot s = test::memoryAt(PressureLevel::normal, 30);
        PopoverView::TileContent swap = PopoverRules::tile(Tile::swap, s, {}, std::nullopt);
        QCOMPARE(swap.detail, QStringLiteral("Quiet now"));
        QCOMPARE(swap.meterFraction, 0.375);
        // 4.9 million bytes a second rounds to 5 MB/s. At 999,000, just under a million, the tile
        // stays quiet.
        swap = PopoverRules::tile(Tile::swap, s, swapping(4'915'200), std::nullopt);
        QCOMPARE(swap.detail, QStringLiteral("Moving 5 MB/s"));
        QCOMPARE(swap.valueColor, &Palette::warning);
        QCOMPARE(swap.detailColor, &Palette::warning);
        QCOMPARE(PopoverRules::tile(Tile::swap, s, swapping(999'000), std::nullopt).detail, QStringLiteral("Quiet now"));
        // With no swap the share would be zero divided by zero, which is not a number; the meter
        // must get a plain 0.
        s.swapTotalBytes = s.swapUsedBytes = 0;
        QCOMPARE(PopoverRules::tile(Tile::swap, s, {}, std::nullopt).meterFraction, 0.0);

        // Disk: coloured only while low.
        const PopoverView::TileContent disk = PopoverRules::tile(Tile::disk, s, {},
                                                                 VolumeCapacity {500'000'000'000, 40'000'000'000});
        QCOMPARE(disk.value, QStringLiteral("40 GB"));
        QCOMPARE(disk.detail, QStringLiteral("8% of 500\u00a0GB"));
        QCOMPARE(disk.valueColor, &Palette::warning);
        QCOMPARE(disk.meterColor, &Palette::warning);
        // The meter shows the used share, 460 of 500, while the text gives the free share, 8%.
        QCOMPARE(disk.meterFraction, 0.92);
        QVERIFY(!PopoverRules::tile(Tile::disk, s, {}, VolumeCapacity {500'000'000'000, 400'000'000'000}).meterColor);
    }

    void percentFree_data()
    {
        QTest::addColumn<uint64_t>("total");
        QTest::addColumn<uint64_t>("available");
        QTest::addColumn<QString>("expected");
        // Rounding would give 0%, which would read as nothing free; only a true zero may say that.
        QTest::newRow("0.4 % free") << uint64_t(1000) << uint64_t(4) << "Under 1%";
        QTest::newRow("nothing free") << uint64_t(1000) << uint64_t(0) << "0%";
        QTest::newRow("99.6 % free") << uint64_t(1000) << uint64_t(996) << "100%";
        // Without a size there is nothing to divide by, and the answer is 100%. More free than the
        // size is held at 100% as well.
        QTest::newRow("a disk of no size") << uint64_t(0) << uint64_t(0) << "100%";
        QTest::newRow("more free than its size") << uint64_t(1000) << uint64_t(2000) << "100%";
    }
    void percentFree()
    {
        QFETCH(uint64_t, total);
        QFETCH(uint64_t, available);
        QFETCH(QString, expected);
        QCOMPARE(PopoverRules::percentFree(VolumeCapacity {total, available}), expected);
    }

    void explanations()
    {
        // The need follows from the size alone, so it stays 100 GB with a single byte free. With
        // no volume the text can only give the share.
        QVERIFY(PopoverRules::explanation(Tile::disk, VolumeCapacity {1'000'000'000'000, 1})
                    .contains(QStringLiteral("The system needs about 100\u00a0GB free")));
        QVERIFY(PopoverRules::explanation(Tile::disk, std::nullopt).contains(QStringLiteral("about 10% of the disk free")));
    }

    void vitals_data()
    {
        QTest::addColumn<OptDouble>("cpu");
        QTest::addColumn<OptDouble>("chip");
        QTest::addColumn<QString>("expected");
        // The limit is applied to the raw value before rounding, so 59.6 shows nothing although it
        // would print as 60.
        QTest::newRow("59.6 % would round to 60 but is not high") << OptDouble(59.6) << OptDouble() << "";
        QTest::newRow("60 % alone") << OptDouble(60.0) << OptDouble() << "CPU 60%";
        // One high reading brings both into the line, and 85.5 prints as 86.
        QTest::newRow("a hot chip shows the calm processor too") << OptDouble(20.0) << OptDouble(85.5) << "CPU 20% · Chip 86 °C";
        // 80 itself counts as hot, and a processor without a reading is left out along with its
        // separator.
        QTest::newRow("exactly 80 °C alone") << OptDouble() << OptDouble(80.0) << "Chip 80 °C";
        QTest::newRow("a load that is not a number is left out") << OptDouble(qQNaN()) << OptDouble(85.0) << "Chip 85 °C";
        QTest::newRow("nothing read") << OptDouble() << OptDouble() << "";
    }
    void vitals()
    {
        QFETCH(OptDouble, cpu);
        QFETCH(OptDouble, chip);
        QFETCH(QString, expected);
        QCOMPARE(PopoverRules::vitalsText(cpu, chip), expected);
    }

    // Inputs are added one by one and earlier ones stay, so each new answer has to outrank the
    // last: clearable space, then attention, then the one-click fix.
    void actionArea()
    {
        using Action = PopoverView::Action;
        PopoverView::Inputs in;
        // One byte under a billion offers nothing; the full billion does.
        in.clearableBytes = 999'999'999;
        QCOMPARE(PopoverRules::action(in), Action::none);
        in.clearableBytes = 1'000'000'000;
        QCOMPARE(PopoverRules::action(in), Action::clearable);
        in.attention = Attention {"Leak", std::nullopt,        "exclamationmark.triangle.fill", &Palette::warning,
                                  0,      AppDestination::home};
        QCOMPARE(PopoverRules::action(in), Action::attention);
        in.spryloNowReason = SpryloNowReason {"Quit idle apps", "2 apps hold 3 GB", "Review"};
        // 5 GB free is under the 8 that a 60 GB disk needs, so the disk row shows while the fix
        // holds the action area. At exactly 8 the row goes.
        in.volume = VolumeCapacity {60'000'000'000, 5'000'000'000};
        QCOMPARE(PopoverRules::action(in), Action::spryloNow);
        QVERIFY(PopoverRules::showsDiskRow(in));
        in.volume = VolumeCapacity {60'000'000'000, 8'000'000'000};
        QVERIFY(!PopoverRules::showsDiskRow(in));

        Attention a = *in.attention;
        QCOMPARE(PopoverRules::attentionSecondLine(a), QString());
        a.otherCount = 1;
        QCOMPARE(PopoverRules::attentionSecondLine(a), QStringLiteral("And 1 more thing to review"));
        a.otherCount = 3;
        QCOMPARE(PopoverRules::attentionSecondLine(a), QStringLiteral("And 3 more things to review"));
        // A subtitle takes the line even though three other things are still counted.
        a.subtitle = QStringLiteral("Firefox was using 3 GB");
        QCOMPARE(PopoverRules::attentionSecondLine(a), QStringLiteral("Firefox was using 3 GB"));
    }

    // An explanation follows 0.3 s after the pointer rests, switches at once
    // between tiles, and goes 0.12 s after the pointer leaves.
    void hoverTiming()
    {
        // Declared before hover, so it is destroyed after it and the schedule's pointer stays
        // valid throughout.
        HoverClock clock;
        TileHover hover(clock.schedule());
        hover.enter(Tile::swap);
        clock.advance(200);
        // Leaving after 200 of the 300 ms must cancel the wait; otherwise the long advance below
        // would open an explanation for a tile the pointer has left.
        hover.leave(Tile::swap);
        clock.advance(1000);
        QVERIFY(!hover.explained());

        hover.enter(Tile::swap);
        clock.advance(299);
        QVERIFY(!hover.explained());
        clock.advance(1);
        QCOMPARE(hover.explained(), Tile::swap);

        // Sliding onto the disk tile: its entry comes before the swap tile's late exit.
        hover.enter(Tile::disk);
        QCOMPARE(hover.explained(), Tile::disk);
        // The exit belongs to a tile that is no longer the current one, so it must not start the
        // 120 ms countdown. The 500 ms that follow would bring that to light.
        hover.leave(Tile::swap);
        clock.advance(500);
        QCOMPARE(hover.explained(), Tile::disk);

        hover.leave(Tile::disk);
        // One millisecond short of the limit the explanation still stands; the next one ends it.
        clock.advance(119);
        QCOMPARE(hover.explained(), Tile::disk);
        clock.advance(1);
        QVERIFY(!hover.explained());
    }
};

QTEST_MAIN(TestPopoverRules)
#include "tst_PopoverRules.moc"
