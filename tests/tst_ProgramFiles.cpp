// Every file the program keeps in its data folder, each through the part that
// owns it, with what a damaged state leaves in its place: a folder, a file the
// user may not read, garbage, nothing. The part goes on with a fresh file, what
// was there is kept aside whole, and the program says so once.
#include "Diagnostics/FootprintHistoryStore.h"
#include "Impact/ImpactLog.h"
#include "PressureLog/PressureLogReader.h"
#include "PressureLog/PressureLogger.h"
#include "SpryloNow/SpryloRunLog.h"
#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Explorer/HomeMapCache.h"

#include "LoggedProblems.h"
#include "ScriptedSampler.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>

#include <unistd.h>

using namespace sprylo;

namespace {

// Runs one test body over a table that pairs seven file owners with four kinds of damage, 28 rows
// in all. owners() only builds closures and touches no file, so the data function can call it
// before a test home exists. Rows carry plain indexes, and the body calls owners() again to find
// its part, so the list must come out in the same order each time. The body damages the path, lets
// the part read twice and write once, then checks the fresh file, the copy set aside and the
// logged message. This fixed time stamps the records.
const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

// A part that owns one file: it reads the file twice (as a running program
// does), then writes once; afterwards, how many records it reads back.
struct Owner {
    // Serves both as the file's name inside the data folder and as the first half of the row's
    // title.
    QString name;
    bool isLog; // lines appended: garbage and nothing are part of a log, not damage
    std::function<void(const QString& path)> readTwiceThenWrite;
    std::function<qsizetype(const QString& path)> readBack;
};

QList<Owner> owners()
{
    return {
        {QStringLiteral("impact.json"), false,
         [](const QString& path) {
             ImpactLog(path, nullptr);
             ImpactLog(path, nullptr).recordDiskFreed(5, now);
         },
         [](const QString& path) { return ImpactLog(path, nullptr).entries().size(); }},
        {QStringLiteral("sprylo-runs.json"), false,
         [](const QString& path) {
             // One object is asked twice here, while the impact log is built anew for each read;
             // either way the second read must not report or move anything again.
             SpryloRunLog runs(path);
             runs.runs(QDateTime());
             runs.runs(QDateTime());
             runs.record({now, 9000, 1000, 80, 40, {QStringLiteral("A")}, {}});
         },
         [](const QString& path) { return SpryloRunLog(path).runs(QDateTime()).size(); }},
        {QStringLiteral("footprint-history.json"), false,
         [](const QString&) {
             // The store takes no path and finds its file by itself, so these closures may run
             // only while the test home stands.
             FootprintHistoryStore();
             FootprintHistoryStore().record({test::processGroup(QStringLiteral("Big"), 200 * 1024 * 1024)}, now);
         },
         [](const QString&) { return FootprintHistoryStore().allHistories().size(); }},
        {QStringLiteral("disk-history.json"), false,
         [](const QString& path) {
             // UTC matches the zone of the fixed time, so the snapshot's day does not depend on
             // the machine's time zone.
             DiskHistoryStore store(path, QTimeZone::utc());
             store.snapshots();
             store.snapshots();
             DiskSnapshot snapshot;
             snapshot.date = now;
             snapshot.freeBytes = 7;
             store.record(snapshot);
         },
         [](const QString& path) { return DiskHistoryStore(path, QTimeZone::utc()).snapshots().size(); }},
        {QStringLiteral("disk-breakdown.json"), false,
         [](const QString& path) {
             DiskBreakdownCache::load(path);
             DiskBreakdownCache::load(path);
             DiskBreakdown breakdown;
             breakdown.measuredAt = now;
             breakdown.volume = {100, 40};
             DiskBreakdownCache::save(breakdown, path);
         },
         [](const QString& path) { return qsizetype(DiskBreakdownCache::load(path).has_value()); }},
        {QStringLiteral("home-folder-map.json"), false,
         [](const QString& path) {
             HomeMapCache::load(path);
             HomeMapCache::load(path);
             HomeMapCache::save({QDir::homePath(), now, {}, {}}, path);
         },
         [](const QString& path) { return qsizetype(HomeMapCache::load(path).has_value()); }},
        {QStringLiteral("pressure-log.jsonl"), true,
         [](const QString& path) {
             // The window opens a day before the fixed time, so the record stamped with that time
             // falls inside it when read back.
             PressureLogReader::entries(path, now.addDays(-1));
             PressureLogReader::entries(path, now.addDays(-1));
             PressureLogger logger(path);
             // No capacity is given, which keeps the real disk of the machine out of the record.
             logger.setVolumeCapacity([] { return std::nullopt; });
             MemorySnapshot snapshot;
             snapshot.timestamp = now;
             logger.record(snapshot, {}, {});
             // The record must be on disk before readBack opens the file.
             logger.waitForWrites();
         },
         [](const QString& path) { return PressureLogReader::entries(path, now.addDays(-1)).size(); }},
    };
}

enum class Damage { folder, noPermission, garbage, nothing };

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProgramFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void damagedFileIsKeptAsideAndSaidOnce_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<int>("damage");
        const QList<Owner> all = owners();
        const QList<std::pair<Damage, const char*>> damages {{Damage::folder, "a folder"},
                                                             {Damage::noPermission, "not readable (mode 000)"},
                                                             {Damage::garbage, "garbage"},
                                                             {Damage::nothing, "empty"}};
        for (int o = 0; o < all.size(); ++o)
            for (const auto& [damage, name] : damages)
                QTest::addRow("%s, %s", qPrintable(all[o].name), name) << o << int(damage);
    }

    void damagedFileIsKeptAsideAndSaidOnce()
    {
        QFETCH(int, owner);
        QFETCH(int, damage);
        const Owner part = owners().at(owner);
        // Root can read a file of mode 000, so this damage would not exist for it.
        if (Damage(damage) == Damage::noPermission && ::geteuid() == 0)
            QSKIP("permissions do not stop root");
        test::TestHome home;
        const test::LoggedProblems logged;
        const QString path = home.spryloDir() + QLatin1Char('/') + part.name;
        // JSON cut off inside a key, with no newline at its end. A log that appended straight
        // after it would join its own record to the broken line, and the count read back would not
        // be 1.
        const QByteArray garbage = "{\"entries\": [{\"date\": 1, \"ki";
        QByteArray kept; // what the user had, to be found whole aside
        switch (Damage(damage)) {
        case Damage::folder:
            kept = "the user's own notes";
            home.write(QStringLiteral(".local/share/Sprylo/") + part.name + QStringLiteral("/notes.txt"), kept);
            break;
        case Damage::noPermission:
            kept = garbage;
            home.write(QStringLiteral(".local/share/Sprylo/") + part.name, kept);
            QVERIFY(QFile::setPermissions(path, {}));
            break;
        case Damage::garbage:
            kept = garbage;
            home.write(QStringLiteral(".local/share/Sprylo/") + part.name, kept);
            break;
        // Here kept stays empty, so the file set aside is expected to be empty too.
        case Damage::nothing: home.write(QStringLiteral(".local/share/Sprylo/") + part.name, QByteArray()); break;
        }

        part.readTwiceThenWrite(path);

        QVERIFY(QFileInfo(path).isFile());
        // Exactly the record just written: nothing of the damaged state may count as one.
        QCOMPARE(part.readBack(path), 1);
        // AllEntries matches a folder set aside as well as a file.
        const QStringList aside
            = QDir(home.spryloDir()).entryList({part.name + QStringLiteral(".unreadable-*")}, QDir::AllEntries | QDir::System);
        const QStringList told = test::LoggedProblems::of(QStringLiteral("ProgramFile")).filter(path);
        // Garbage in impact.json gives true, the same garbage in the pressure log false; a folder
        // in the log's place gives true again, since no line can be appended to it.
        const bool damaged = !part.isLog || Damage(damage) == Damage::folder || Damage(damage) == Damage::noPermission;
        if (!damaged) {
            // Part of the log, which reading skips and writing goes on after.
            QVERIFY2(aside.isEmpty(), qPrintable(aside.join(QLatin1Char(' '))));
            QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
            return;
        }
        // Two reads and a write all met the path, yet only one copy may lie aside.
        QCOMPARE(aside.size(), 1);
        const QString keptAt = home.spryloDir() + QLatin1Char('/') + aside.first();
        if (Damage(damage) == Damage::folder) {
            QCOMPARE(contentsOf(keptAt + QStringLiteral("/notes.txt")), kept);
        } else {
            // The copy may still have mode 000; without this it could not be opened and would
            // compare as empty.
            QFile::setPermissions(keptAt, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QCOMPARE(contentsOf(keptAt), kept);
        }
        QCOMPARE(told.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_ProgramFiles.moc"
