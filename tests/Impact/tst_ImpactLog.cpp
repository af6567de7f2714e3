/*
 * Checks the ledger of what the program has done for its user: what gets recorded, how slowdowns
 * merge, how totals are summed and worded, and what happens to damaged files. A typical case opens
 * an ImpactLog in a fresh TestHome, records with times made by at(), waits for the write, and
 * opens a second ImpactLog on the same path to see what reached the disk. The constructor reads
 * the ledger file and may import from a run log, so both must be filled in before the log is
 * created. A null importer leaves the run log out, and std::nullopt as the path keeps the ledger
 * in memory.
 */
#include "Core/ByteFormat.h"
#include "Impact/ImpactLog.h"
#include "SpryloNow/SpryloRunLog.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace sprylo {
// QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// ImpactEntry; elsewhere a failed comparison would not print the entry. QTest frees the returned
// text with delete[], which is why it comes from QTest::toString and not from a local buffer.
char* toString(const ImpactEntry& entry)
{
    return QTest::toString(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
}
} // namespace sprylo

using namespace sprylo;
using Kind = ImpactEntry::Kind;
using Source = ImpactEntry::Source;

namespace {

// The time is fixed and in UTC, so neither the machine's zone nor a clock change can shift an
// expected value.
const QDateTime ten = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
// Gives the time that many minutes after ten o'clock: at(20) is 10:20 and at(60) is 11:00.
QDateTime at(int minutes)
{
    return ten.addSecs(minutes * 60);
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller has to
// compare with contents that are not empty to notice a missing one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the entry a recorded slowdown should become: dated by its start, with no source and no
// bytes, a count of 1, and the end kept in the last field.
ImpactEntry slowdown(int fromMinute, int toMinute)
{
    return {at(fromMinute), Kind::slowdownExplained, std::nullopt, 0, 1, at(toMinute)};
}

// Keeps the pairs in the order given, which matters because the merging cases depend on which
// interval is handled first.
QList<DateInterval> intervals(std::initializer_list<std::pair<int, int>> minutes)
{
    QList<DateInterval> result;
    for (auto [from, to] : minutes)
        result.append(DateInterval(at(from), at(to)));
    return result;
}

// Builds ledger file contents, including ones no log would write. Passing QJsonValue::Undefined
// leaves the version key out altogether, which a null value would not do.
QByteArray ledger(const QJsonArray& entries, const QJsonValue& version = 1)
{
    QJsonObject top {{"entries", entries}};
    if (!version.isUndefined())
        top.insert("version", version);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

} // namespace

class TestImpactLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importsGivenBackRunsUntilFirstRecording()
    {
        test::TestHome home;
        SpryloRunLog runs(home.spryloDir() + QStringLiteral("/sprylo-runs.json"));
        // The bytes given back are the first figure less the second: 9000 - 7000 = 2000 here, and
        // 6000 - 5500 = 500 for the last run.
        runs.record({at(0), 9000, 7000, 80, 40, {"A"}, {}});
        runs.record({at(5), 9000, 9000, 80, 80, {"B"}, {}}); // gave nothing back
        runs.record({at(7), 9000, 8000, 80, 70, {}, {"D"}}); // none quit: what came free was other programs'
        runs.record({at(9), 6000, 5500, 60, 50, {"C"}, {}});
        const QString path = ImpactLog::defaultFilePath();
        ImpactLog log(
            path, [&runs] { return runs.givenBackEntries(); }, at(10));
        // The later run comes first. The runs at minutes 5 and 7 are missing: one freed nothing,
        // and the other has nothing in the list of programs that quit.
        const QList<ImpactEntry> imported {
            {at(9), Kind::memoryGivenBack, Source::spryloNow, 500, 0, std::nullopt},
            {at(0), Kind::memoryGivenBack, Source::spryloNow, 2000, 0, std::nullopt},
        };
        QCOMPARE(log.entries(), imported);
        // Importing alone does not create the file. The first recording writes the imported
        // entries together with the new one.
        QVERIFY(!QFile::exists(path));

        log.recordAppUninstalled(at(11));
        log.waitForWrites();
        // Without an importer, the two older entries can come only from the file, which proves
        // that they were saved and not imported a second time.
        ImpactLog reopened(path, nullptr);
        QCOMPARE(reopened.entries().size(), 3);
        QCOMPARE(reopened.entries().mid(0, 2), imported);
    }

    // Each row pairs one recording call with the entry it must add. An empty optional means the
    // call must leave no trace: no entry, no signal and no file.
    void recordsAppendSaveAndNotifyOnce_data()
    {
        QTest::addColumn<std::function<void(ImpactLog&)>>("record");
        QTest::addColumn<std::optional<ImpactEntry>>("expected");
        using Op = std::function<void(ImpactLog&)>;
        const auto none = std::optional<ImpactEntry>();
        QTest::newRow("moved") << Op([](ImpactLog& l) {
            l.recordMovedToTrash(4096, Source::largeFiles, at(1));
        }) << std::optional<ImpactEntry>({at(1), Kind::movedToTrash, Source::largeFiles, 4096, 0, std::nullopt});
        QTest::newRow("moved nothing") << Op([](ImpactLog& l) { l.recordMovedToTrash(0, Source::cleanup, at(1)); }) << none;
        QTest::newRow("freed") << Op([](ImpactLog& l) { l.recordDiskFreed(7, at(2)); })
                               << std::optional<ImpactEntry>({at(2), Kind::diskFreed, std::nullopt, 7, 0, std::nullopt});
        QTest::newRow("freed nothing") << Op([](ImpactLog& l) { l.recordDiskFreed(0, at(2)); }) << none;
        // 1ull << 40 does not fit in 32 bits, so a byte count narrowed on its way through memory
        // or JSON would fail this row.
        QTest::newRow("memory") << Op([](ImpactLog& l) {
            l.recordMemoryGivenBack(1ull << 40, Source::checkUp, at(3));
        }) << std::optional<ImpactEntry>({at(3), Kind::memoryGivenBack, Source::checkUp, 1ull << 40, 0, std::nullopt});
        QTest::newRow("memory nothing") << Op([](ImpactLog& l) { l.recordMemoryGivenBack(0, Source::spryloNow, at(3)); }) << none;
        QTest::newRow("uninstalled") << Op([](ImpactLog& l) {
            l.recordAppUninstalled(at(4));
        }) << std::optional<ImpactEntry>({at(4), Kind::appUninstalled, Source::uninstall, 0, 1, std::nullopt});
        // A negative count is a real event, an item turned on again, and is stored as it is so
        // that totals can subtract it. Zero, in the next row, is dropped.
        QTest::newRow("turned on again") << Op([](ImpactLog& l) {
            l.recordStartupItems(-1, Source::startupItems, at(5));
        }) << std::optional<ImpactEntry>({at(5), Kind::startupItemsTurnedOff, Source::startupItems, 0, -1, std::nullopt});
        QTest::newRow("turned off none") << Op([](ImpactLog& l) { l.recordStartupItems(0, Source::startupItems, at(5)); }) << none;
    }

    void recordsAppendSaveAndNotifyOnce()
    {
        QFETCH(std::function<void(ImpactLog&)>, record);
        QFETCH(std::optional<ImpactEntry>, expected);
        test::TestHome home;
        const QString path = ImpactLog::defaultFilePath();
        ImpactLog log(path, nullptr);
        // The spy must be connected before the recording, or the signal would be missed.
        QSignalSpy changed(&log, &ImpactLog::entriesChanged);
        record(log);
        // The file checks below need the write to be finished, so this wait has to come before
        // them.
        log.waitForWrites();
        QCOMPARE(changed.size(), expected ? 1 : 0);
        QCOMPARE(QFile::exists(path), expected.has_value());
        if (!expected)
            return;
        QCOMPARE(log.entries(), QList<ImpactEntry> {*expected});
        QCOMPARE(ImpactLog(path, nullptr).entries(), QList<ImpactEntry> {*expected});
        const QJsonObject top = QJsonDocument::fromJson(readAll(path)).object();
        QCOMPARE(top.value("version").toInt(), 1);
        const QJsonObject entry = top.value("entries").toArray().first().toObject();
        // An entry without a source leaves the key out of the JSON instead of storing an empty or
        // null value; the same goes for an end, which none of these rows has.
        QCOMPARE(entry.contains("source"), expected->source.has_value());
        QVERIFY(!entry.contains("end"));
    }

    // Each inner list is one call to recordSlowdowns, and the outer list is the sequence of calls
    // on the same log.
    void slowdownsCountOnce_data()
    {
        QTest::addColumn<QList<QList<DateInterval>>>("calls");
        QTest::addColumn<QList<ImpactEntry>>("expected");
        using Calls = QList<QList<DateInterval>>;
        QTest::newRow("grows while it lasts")
            << Calls {intervals({{0, 5}}), intervals({{0, 20}})} << QList<ImpactEntry> {slowdown(0, 20)};
        // An end only moves forward: 2 to 10 lies inside 0 to 20, so the recorded end stays at 20.
        QTest::newRow("shorter report keeps the end")
            << Calls {intervals({{0, 20}}), intervals({{2, 10}})} << QList<ImpactEntry> {slowdown(0, 20)};
        QTest::newRow("separate after a gap")
            << Calls {intervals({{0, 20}}), intervals({{25, 30}})} << QList<ImpactEntry> {slowdown(0, 20), slowdown(25, 30)};
        // Meeting at a single instant counts as overlap, so 0 to 20 and 20 to 30 become one
        // slowdown and not two.
        QTest::newRow("touching ends extend")
            << Calls {intervals({{0, 20}}), intervals({{20, 30}})} << QList<ImpactEntry> {slowdown(0, 30)};
        // The end moves from 20 to 25, but the date stays at 10 although the new report starts at
        // 5.
        QTest::newRow("earlier start does not move the date")
            << Calls {intervals({{10, 20}}), intervals({{5, 25}})} << QList<ImpactEntry> {slowdown(10, 25)};
        // Entries made earlier in the same call take part in the matching: 45 falls within 40 to
        // 50, so the first entry grows to 55 and no second one is added.
        QTest::newRow("same call: second meets the first")
            << Calls {intervals({{40, 50}, {45, 55}})} << QList<ImpactEntry> {slowdown(40, 55)};
        // The interval 5 to 45 overlaps both entries. The one listed first, 30 to 40, takes the
        // new end, and 0 to 10 is neither extended nor merged into it.
        QTest::newRow("overlapping two: earlier-listed grows") << Calls {intervals({{30, 40}, {0, 10}}), intervals({{5, 45}})}
                                                               << QList<ImpactEntry> {slowdown(30, 45), slowdown(0, 10)};
    }

    void slowdownsCountOnce()
    {
        QFETCH(QList<QList<DateInterval>>, calls);
        QFETCH(QList<ImpactEntry>, expected);
        test::TestHome home;
        ImpactLog log(ImpactLog::defaultFilePath(), nullptr);
        for (const auto& call : calls)
            log.recordSlowdowns(call, at(60));
        log.waitForWrites();
        QCOMPARE(log.entries(), expected);
        // An invalid QDateTime sets no starting limit, so the whole ledger is counted.
        QCOMPARE(log.totals(QDateTime()).slowdownsExplained, qint64(expected.size()));
        QCOMPARE(ImpactLog(ImpactLog::defaultFilePath(), nullptr).entries(), expected);
    }

    void slowdownsOlderThanEightDaysAreLeftAlone()
    {
        test::TestHome home;
        ImpactLog log(ImpactLog::defaultFilePath(), nullptr);
        QSignalSpy changed(&log, &ImpactLog::entriesChanged);
        // Eight days are 8 * 86400 = 691200 seconds; the extra second puts the end just past the
        // limit.
        const QDateTime now = at(20).addSecs(691201); // the 10:00–10:20 slowdown ended 8 days and 1 s ago
        log.recordSlowdowns(intervals({{0, 20}}), now);
        log.waitForWrites();
        QVERIFY(log.entries().isEmpty());
        QVERIFY(!QFile::exists(ImpactLog::defaultFilePath())); // nothing to record, nothing written

        log.recordSlowdowns(intervals({{0, 20}}), at(60));
        // This interval ended 691201 - 600 = 690601 seconds before now, so it is recent enough to
        // record. The entry it overlaps ended too long ago to be extended, so a second entry is
        // added.
        log.recordSlowdowns(intervals({{10, 30}}), now);
        QCOMPARE(log.entries(), (QList<ImpactEntry> {slowdown(0, 20), slowdown(10, 30)}));
        // One signal for each of the two calls that recorded something; the first call, with the
        // old slowdown, sent none.
        QCOMPARE(changed.size(), 2);
        log.recordSlowdowns({}, now);
        QCOMPARE(changed.size(), 2);
    }

    void totalsAndTheirTexts()
    {
        ImpactLog log(std::nullopt, nullptr);
        log.recordStartupItems(2, Source::startupItems, at(0));
        log.recordStartupItems(-3, Source::startupItems, at(1));
        // The sum is 2 - 3 = -1, and the total shown stops at zero. With nothing above zero to
        // report, strip() has no text to give.
        QCOMPARE(log.totals(QDateTime()).startupItemsTurnedOff, 0);
        QVERIFY(!log.totals(QDateTime()).strip());

        log.recordAppUninstalled(at(2));
        log.recordSlowdowns(intervals({{0, 20}, {30, 40}}), at(60));
        ImpactTotals totals = log.totals(QDateTime());
        // The noun follows its number: one app is singular, two slowdowns are plural.
        QCOMPARE(totals.phrases(), (QStringList {"removed 1 app", "explained 2 slowdowns"}));
        QCOMPARE(*totals.strip(), QStringLiteral("Removed 1 app · explained 2 slowdowns"));
        QCOMPARE(*totals.sentenceList(), QStringLiteral("removed 1 app and explained 2 slowdowns"));
        // A slowdown counts by its start: 10:00 is before 10:02 even though it ended at 10:20.
        QCOMPARE(log.totals(at(2)).slowdownsExplained, 1);

        log.recordMovedToTrash(1'500'000'000, Source::cleanup, at(3));
        log.recordDiskFreed(2'000'000, at(3));
        log.recordMemoryGivenBack(3ull << 30, Source::spryloNow, at(3));
        // The limit at zero applies to the final sum, not along the way. Stopping at zero after 2
        // - 3 would give 3 here, but the total must be 2.
        log.recordStartupItems(3, Source::startupItems, at(4)); // 2 - 3 + 3
        log.recordAppUninstalled(at(5));
        totals = log.totals(QDateTime());
        // Phrases come in a fixed order, not in the order of recording: startup items were
        // recorded first but stand fifth. The sizes go through ByteFormat, with diskBytes for disk
        // and bytes for memory, so this test does not pin down the number format itself.
        const QStringList expected {
            "moved " + ByteFormat::diskBytes(1'500'000'000) + " to the Trash",
            "freed " + ByteFormat::diskBytes(2'000'000),
            "gave back " + ByteFormat::bytes(3ull << 30) + " of memory",
            "removed 2 apps",
            "turned off 2 startup items",
            "explained 2 slowdowns",
        };
        QCOMPARE(totals.phrases(), expected);
        QVERIFY(totals.strip()->startsWith(QStringLiteral("Moved ")));
        // The first five phrases are joined by commas, and the last follows "and" with no comma
        // before it.
        QCOMPARE(*totals.sentenceList(),
                 expected.mid(0, 5).join(QStringLiteral(", ")) + QStringLiteral(" and explained 2 slowdowns"));
        // The first entry alone is the +2 for startup items, and a single phrase gets neither a
        // comma nor "and".
        QCOMPARE(*ImpactTotals(log.entries().mid(0, 1)).sentenceList(), QStringLiteral("turned off 2 startup items"));
    }

    // An entry this version cannot read (a kind from a newer version, a bad
    // value) must not cost the user the rest of the ledger, now or at the next save.
    void unreadableEntriesAreCarriedThrough()
    {
        test::TestHome home;
        const QJsonObject good1 = ImpactEntry {at(0), Kind::diskFreed, std::nullopt, 100, 0, std::nullopt}.toJson();
        const QJsonObject good2 = slowdown(5, 9).toJson();
        // Around the two good entries stand, in order, an unknown kind, an unknown source,
        // negative bytes, a fractional count, a date too large to represent, and a value that is
        // not an object.
        const QJsonArray entries {
            QJsonObject {{"date", 1}, {"kind", "networkTidied"}, {"bytes", 5}, {"count", 0}},
            good1,
            QJsonObject {{"date", 2}, {"kind", "movedToTrash"}, {"source", "somewhereNew"}, {"bytes", 5}, {"count", 0}},
            QJsonObject {{"date", 3}, {"kind", "movedToTrash"}, {"bytes", -5}, {"count", 0}},
            QJsonObject {{"date", 4}, {"kind", "appUninstalled"}, {"bytes", 0}, {"count", 0.5}},
            QJsonObject {{"date", 1e300}, {"kind", "diskFreed"}, {"bytes", 1}, {"count", 0}},
            good2,
            QJsonValue("not an entry"),
        };
        // Version 7 is higher than the version 1 the log writes, yet the file is still read: a
        // whole number is enough.
        const QString path = home.write(QStringLiteral(".local/share/Sprylo/impact.json"), ledger(entries, 7));
        SpryloRunLog runs(home.spryloDir() + QStringLiteral("/sprylo-runs.json"));
        // This run would be imported as 8000 bytes given back. It must not appear below, because a
        // ledger that can be read takes the place of the import.
        runs.record({at(0), 9000, 1000, 80, 40, {"A"}, {}});
        ImpactLog log(path, [&runs] { return runs.givenBackEntries(); });
        QCOMPARE(log.entries(), (QList<ImpactEntry> {*ImpactEntry::fromJson(good1), slowdown(5, 9)}));
        QCOMPARE(log.totals(QDateTime()).freedBytes, 100u);

        log.recordAppUninstalled(at(30));
        log.waitForWrites();
        // The comparison is with the raw array, so the unreadable entries have to keep both their
        // contents and their positions, with the new entry at the end.
        QJsonArray expected = entries;
        expected.append(log.entries().last().toJson());
        QCOMPARE(QJsonDocument::fromJson(readAll(path)).object().value("entries").toArray(), expected);
        // The file as a whole was readable, so no copy is set aside.
        QVERIFY(QDir(home.spryloDir()).entryList({"impact.json.unreadable-*"}).isEmpty());
    }

    // A ledger that cannot be read as a whole counts as empty (the run log is
    // imported in its place), and is kept aside before the first write over it.
    void unreadableLedgerIsImportedOverAndKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("no version") << ledger({}, QJsonValue::Undefined);
        // A fractional version makes the whole file unreadable, unlike a higher whole number.
        QTest::newRow("fractional version") << ledger({}, 1.5);
        QTest::newRow("entries not a list") << QByteArray("{\"version\":1,\"entries\":{}}");
        // Cutting the last four bytes removes closing brackets, so the JSON no longer parses, as
        // after an interrupted write.
        QTest::newRow("truncated") << ledger({slowdown(0, 1).toJson()}).chopped(4);
        QTest::newRow("top-level list") << QByteArray("[]");
    }

    void unreadableLedgerIsImportedOverAndKeptAside()
    {
        QFETCH(QByteArray, contents);
        test::TestHome home;
        const QString path = home.write(QStringLiteral(".local/share/Sprylo/impact.json"), contents);
        SpryloRunLog runs(home.spryloDir() + QStringLiteral("/sprylo-runs.json"));
        runs.record({at(0), 9000, 1000, 80, 40, {"A"}, {}});
        ImpactLog log(path, [&runs] { return runs.givenBackEntries(); });
        // The single entry is the imported run, 9000 - 1000 = 8000 bytes. It also shows that the
        // entry inside the truncated ledger is not salvaged.
        QCOMPARE(log.entries().size(), 1);
        QCOMPARE(readAll(path), contents); // untouched until a recording
        log.recordDiskFreed(5, at(1));
        log.waitForWrites();
        // The new file holds the imported run and the recording just made.
        QCOMPARE(ImpactLog(path, nullptr).entries().size(), 2);
        const QStringList aside = QDir(home.spryloDir()).entryList({"impact.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(home.spryloDir() + "/" + aside.first()), contents);
    }

    void damagedCountsNeverMakeNegativeOrWrappedTotals()
    {
        const QList<ImpactEntry> entries {
            {at(0), Kind::appUninstalled, Source::uninstall, 0, -4, std::nullopt},
            {at(0), Kind::movedToTrash, Source::cleanup, UINT64_MAX - 1, 0, std::nullopt},
            {at(0), Kind::movedToTrash, Source::cleanup, 10, 0, std::nullopt},
        };
        // The count of -4 ends at zero. Adding 10 to UINT64_MAX - 1 would wrap round to 8, so the
        // sum has to stop at the largest value instead.
        const ImpactTotals totals(entries);
        QCOMPARE(totals.appsRemoved, 0);
        QCOMPARE(totals.clearedBytes, UINT64_MAX);
    }

    void memoryOnlyLedgerWritesNothing()
    {
        test::TestHome home;
        ImpactLog log(std::nullopt, nullptr);
        log.recordDiskFreed(5, at(0));
        QCOMPARE(log.entries().size(), 1);
        // Not even the data directory may appear, though the recording itself is kept in memory.
        QVERIFY(!QDir(home.spryloDir()).exists());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file has to be included
// after the class because a Q_OBJECT class in a .cpp file has no header for moc to process.
QTEST_GUILESS_MAIN(TestImpactLog)
#include "tst_ImpactLog.moc"
