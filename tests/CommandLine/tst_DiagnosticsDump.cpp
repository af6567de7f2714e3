#include "CommandLine/DiagnosticsDump.h"
#include "Core/ByteFormat.h"

#include "FakeSystemd.h"
#include "FixtureTree.h"
#include "Platform/ChildProcess.h"
#include "Platform/Trash.h"
#include "PrivateBus.h"
#include "PrivateMounts.h"
#include "SanitizerReports.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TrashCli.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace sprylo;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}
// Compared line by line, so a failure names the first line that differs.
QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}

ReclaimableItem item(const QString& path, uint64_t bytes)
{
    ReclaimableItem i;
    i.url = QUrl::fromLocalFile(path);
    i.bytes = bytes;
    return i;
}

CleanupCandidate candidate(const QString& title, CleanupRule::Safety safety, QList<ReclaimableItem> items)
{
    CleanupCandidate c;
    c.rule.id = title;
    c.rule.title = title;
    c.rule.safety = safety;
    c.items = std::move(items);
    return c;
}

Finding finding(Finding::Severity severity, const QString& title, std::optional<uint64_t> measured, const QString& detail,
                const QString& evidence, std::optional<std::pair<QString, bool>> remedy)
{
    Finding f;
    f.id = title;
    f.severity = severity;
    f.title = title;
    f.measuredBytes = measured;
    f.detail = detail;
    f.evidence = evidence;
    if (remedy) {
        Finding::Remedy r;
        r.label = remedy->first;
        r.isPermanent = remedy->second;
        f.remedy = r;
    }
    return f;
}

LaunchItem launchItem(const QString& vendor, const QString& label, LaunchItem::Scope scope, std::optional<int32_t> pid,
                      std::optional<uint64_t> footprint)
{
    LaunchItem i;
    i.id = LaunchItem::title(scope) + QLatin1Char('.') + label;
    i.vendor = vendor;
    i.label = label;
    i.scope = scope;
    i.processIdentifier = pid;
    i.footprintBytes = footprint;
    return i;
}

// Small engines with fixed answers; every reading of the steady clock moves it on by 1.5 s.
struct FakeEngines {
    QList<Finding> findings;
    QList<LaunchItem> items;
    bool serviceManagerAnswered = true;
    LoginItemsReader::Result loginItems {QList<AutostartEntry> {}, std::nullopt};
    bool complete = false; // what the last run said of itself
    DiagnosticsDump::StorageFacts storage;
    HomeScanResult home;
    std::optional<MemorySnapshot> memory;
    bool fullDiskAccess = true;
    QStringList calls;
    QString homeAsked;
    uint64_t minimumAsked = 0;

    DiagnosticsDump::Sources sources()
    {
        DiagnosticsDump::Sources s;
        s.now = [] { return QDateTime(QDate(2026, 12, 12), QTime(15, 34, 10)); };
        auto clock = std::make_shared<double>(0);
        s.seconds = [clock] { return *clock += 1.5; };
        s.memory = [this] {
            calls << QStringLiteral("memory");
            return memory;
        };
        s.diagnose = [this](auto done) {
            calls << QStringLiteral("diagnose");
            QTimer::singleShot(0, [this, done] { done({findings, items, serviceManagerAnswered, loginItems}); });
        };
        s.scanCleanup = [this](auto done) {
            calls << QStringLiteral("cleanup");
            QTimer::singleShot(0, [this, done] { done(storage); });
        };
        s.fullDiskAccess = [this] { return fullDiskAccess; };
        s.scanHome = [this](const QString& folder, uint64_t minimum) {
            homeAsked = folder;
            minimumAsked = minimum;
            return home;
        };
        s.home = QStringLiteral("/home/ana");
        return s;
    }

    QString run(const QStringList& arguments)
    {
        QString out;
        bool finished = false;
        DiagnosticsDump::run(
            arguments, sources(), [&out](const QString& text) { out += text; },
            [this, &finished](bool allRead) {
                complete = allRead;
                finished = true;
            });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(finished, 10000); }();
        return out;
    }
};

// The program's environment with no display, the test's own buses and a fixed locale.
QProcessEnvironment withoutDisplay(const test::PrivateBus& bus, const test::PrivateBus& systemBus)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u8("DISPLAY"));
    env.remove(u8("WAYLAND_DISPLAY"));
    env.insert(u8("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(u8("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
    env.insert(u8("LC_ALL"), u8("C.UTF-8"));
    return env;
}

// The program run with `environment`, its standard output kept, and its
// standard error for the message of a test that fails on its status.
ChildProcess::Options capturing(const QProcessEnvironment& environment)
{
    ChildProcess::Options options;
    options.environment = environment;
    options.output = ChildProcess::Channel::capture;
    options.errors = ChildProcess::Channel::capture;
    return options;
}

// A file of `bytes` allocated bytes without writing them.
// The real program's `--diagnose` with no display and buses of the test's
// own on which no systemd answers: its status and output; none when it did
// not start or finish.
// A run of --diagnose with no systemd to ask: how it ended (its status, and
// what a sanitizer said), and what it printed.
struct Diagnosed {
    std::optional<int> status;
    QString out;
    QString ending;
};
std::optional<Diagnosed> diagnoseWithoutSystemd(const test::SanitizerReports& reports)
{
    test::PrivateBus bus;
    test::PrivateBus systemBus(test::PrivateBus::Kind::system);
    ChildProcess p;
    if (!p.start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), {u8("--diagnose")}, capturing(withoutDisplay(bus, systemBus))))
        return std::nullopt;
    const bool ended = p.waitForFinished(120000);
    return Diagnosed {ended ? p.exitCode() : std::nullopt, QString::fromUtf8(p.output()), reports.ending(p)};
}

bool allocated(const QString& path, off_t bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::posix_fallocate(fd, 0, bytes) == 0;
    ::close(fd);
    return ok;
}

FakeEngines fixtureEngines()
{
    FakeEngines e;
    MemorySnapshot m;
    m.pressurePercent = 57.9;
    m.pressureLevel = PressureLevel::warning;
    m.totalBytes = 17179869184;
    m.appMemoryBytes = 4294967296;
    m.wiredBytes = 1073741824;
    m.compressedBytes = 1073741824;
    e.memory = m;

    e.findings = {
        finding(Finding::Severity::high, u8("Firefox keeps growing"), 2147483648ULL,
                u8("It grew by 2 GB in a day.\n\nQuit and reopen it."), u8("firefox-esr: 1.2 GB → 3.2 GB"),
                std::pair(u8("Quit and reopen"), false)),
        finding(Finding::Severity::moderate, u8("2 updaters start with your computer"), std::nullopt,
                u8("They check for updates all day."), QString(), std::pair(u8("Turn off updaters"), true)),
        // A unit's name from outside, with a line break and a terminal escape in it.
        finding(Finding::Severity::info, u8("evil\nname\x1b[2J waits"), std::nullopt, QString(),
                u8("evil\x1b]0;owned\x07.service\n\nsecond"), std::nullopt),
    };

    e.items = {
        launchItem(u8("Syncthing"), u8("syncthing.service"), LaunchItem::Scope::userAgent, 812, 125829120),
        launchItem(u8("Google Chrome"), u8("google-chrome-updater.timer"), LaunchItem::Scope::globalAgent, std::nullopt,
                   std::nullopt),
        // Combining mark in the vendor; wide characters in the label.
        launchItem(u8("Cafe\xCC\x81 Ltd"), u8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-sync.service"), LaunchItem::Scope::daemon, 77,
                   std::nullopt),
        // An emoji vendor; a label with a line break, an escape and a bidi override.
        launchItem(u8("\xF0\x9F\x9A\x80Rocket"), u8("rocket\n\x1b[31mred\xE2\x80\xAEsvc.service"), LaunchItem::Scope::userAgent,
                   std::nullopt, std::nullopt),
    };

    e.storage.volume = VolumeCapacity {500'000'000'000, 40'000'000'000};
    e.storage.trashBytes = 1'250'000'000;
    e.storage.candidates = {
        candidate(u8("Browser caches"), CleanupRule::Safety::rebuildsAutomatically,
                  {item(u8("/home/ana/.cache/mozilla"), 900'000'000), item(u8("/home/ana/.cache/chromium"), 300'000'000)}),
        candidate(u8("Old downloads you may not need any more"), CleanupRule::Safety::reviewFirst,
                  {item(u8("/home/ana/Downloads/a.iso"), 700'000'000)}),
        candidate(u8("\xE7\xB8\xAE\xE7\x95\xA5\xE5\x9B\xB3 thumbnails"), CleanupRule::Safety::refillsWithUse, {}),
    };
    e.storage.clearableBytes = 1'200'000'000;

    e.home.scannedFileCount = 123456;
    e.home.scannedBytes = 98'700'000'000;
    e.home.folders = {
        {QUrl::fromLocalFile(u8("/home/ana/Videos")), 60'000'000'000},
        {QUrl::fromLocalFile(u8("/home/ana/\xE5\x86\x99\xE7\x9C\x9F")), 20'000'000'000},
        {QUrl::fromLocalFile(u8("/home/ana/line\nbreak")), 1'000'000},
    };
    const QDateTime now(QDate(2026, 12, 12), QTime(15, 34, 10));
    e.home.largeFiles = {
        {QUrl::fromLocalFile(u8("/home/ana/Videos/holiday.mkv")), 4'200'000'000, now.addDays(-400), now.addDays(-3)},
        {QUrl::fromLocalFile(u8("/home/ana/Downloads/evil\x1b[31m.iso")), 700'000'000, now.addSecs(-7200), std::nullopt},
    };
    return e;
}

const char* goldenReport = R"(Sprylo diagnostics — 12/12/26 3:34 PM
========================================================================

MEMORY
  Pressure       57% (Warning)
  Used           6 GiB of 16 GiB
  Compressed     1 GiB
  Swap used      0 MiB

FINDINGS (3)
------------------------------------------------------------------------

[HIGH] Firefox keeps growing — 2 GiB
     It grew by 2 GB in a day.
     Quit and reopen it.
     | firefox-esr: 1.2 GB → 3.2 GB
     > Fix: Quit and reopen

[MODERATE] 2 updaters start with your computer
     They check for updates all day.

     > Fix: Turn off updaters (permanent)

[INFO] evil�name�[2J waits

     | evil�]0;owned�.service
     | second


BACKGROUND ITEMS (4 total, 3 disableable without admin)
------------------------------------------------------------------------
  Syncthing    syncthing.service                              Login helper       120 MiB
  Google Chrom google-chrome-updater.timer                    Login helper for e not running
  Café Ltd     日本語-sync.service                            System helper      running
  🚀Rocket     rocket��[31mred�svc.service                    Login helper       not running


LOGIN ITEMS (0 open at login)
------------------------------------------------------------------------


STORAGE
------------------------------------------------------------------------
  System disk    40 GB free of 500 GB (target 50 GB)
  Trash          1.25 GB
  Home folder access granted
  Cleanup scan   1.5s
  [SAFE  ] Browser caches                   1.2 GB     2 items
  [REVIEW] Old downloads you may not need a 700 MB     1 item
  [REFILL] 縮略図 thumbnails                0 KB       0 items
  Clearable without a download: 1.2 GB
)";

const char* goldenHomeScan = R"(
  Home scan      1.5s, 123,456 files, 98.7 GB

  Largest folders
    Videos                       60 GB
    写真                         20 GB
    line�break                   1 MB

  Large files (500 MB+)
    4.2 GB     opened 3 days ago          ~/Videos/holiday.mkv
    700 MB     modified 2 hours ago       ~/Downloads/evil�[31m.iso
)";

} // namespace

class TestDiagnosticsDump : public QObject {
    Q_OBJECT
    test::SanitizerReports m_reports;
private Q_SLOTS:
    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The whole report from small engines: every section in order, cells cut
    // and padded by grapheme cluster, names from outside made harmless.
    void goldenReportFromFakeEngines()
    {
        FakeEngines engines = fixtureEngines();
        const QString out = engines.run({QStringLiteral("sprylo"), QStringLiteral("--diagnose")});
        QCOMPARE(lines(out), lines(QString::fromUtf8(goldenReport)));
        QVERIFY(engines.complete);
        QCOMPARE(engines.calls, (QStringList {u8("diagnose"), u8("memory"), u8("cleanup")}));
        QVERIFY(engines.homeAsked.isEmpty());
        // No byte of the report can move the cursor or reorder the text.
        static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x09\\x0B-\\x1F\\x7F-\\x9F\\x{202A}-\\x{202E}]"));
        QVERIFY(!unsafe.match(out).hasMatch());
    }

    void goldenHomeScanAfterStorage()
    {
        FakeEngines engines = fixtureEngines();
        const QString out = engines.run({QStringLiteral("sprylo"), QStringLiteral("--scan-home"), QStringLiteral("--diagnose")});
        QCOMPARE(lines(out), lines(QString::fromUtf8(goldenReport) + QString::fromUtf8(goldenHomeScan)));
        QCOMPARE(engines.homeAsked, u8("/home/ana"));
        QCOMPARE(engines.minimumAsked, uint64_t(500'000'000));
    }

    // Empty lists print their headings with counts at 0 (no large file says
    // "none"); no snapshot, no volume and no Trash size say that they could
    // not be read, and the run says it is not complete.
    void emptyAndUnknown()
    {
        FakeEngines engines;
        engines.storage.trashBytes = std::nullopt;
        engines.fullDiskAccess = false;
        QString out = engines.run({QStringLiteral("sprylo"), QStringLiteral("--diagnose")});
        out = out.section(QLatin1Char('\n'), 2); // after the header
        QCOMPARE(out,
                 QStringLiteral("\nMEMORY\n  could not be read\n"
                                "\nFINDINGS (0)\n%1\n"
                                "\n\nBACKGROUND ITEMS (0 total, 0 disableable without admin)\n%1\n"
                                "\n\nLOGIN ITEMS (0 open at login)\n%1\n"
                                "\n\nSTORAGE\n%1\n"
                                "  System disk    could not be read\n"
                                "  Trash          unknown (no Home folder access)\n"
                                "  Home folder access not granted\n"
                                "  Cleanup scan   1.5s\n"
                                "  Clearable without a download: 0 KB\n")
                     .arg(QString(72, QLatin1Char('-'))));
        QVERIFY(!engines.complete);
        QCOMPARE(DiagnosticsDump::homeScanSection({}, 0.04, u8("/home/ana"), QDateTime::currentDateTime()),
                 u8("\n  Home scan      0.0s, 0 files, 0 KB\n\n  Largest folders\n\n  Large files (500 MB+)\n    none\n"));
    }

    // The Trash line says what the other disks' Trash folders hold beside
    // the home Trash, and which of them could not be read; with nothing on
    // other disks it stays as it was.
    void trashLineTellsEveryDisk_data()
    {
        QTest::addColumn<qint64>("others");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("line");
        QTest::newRow("the home Trash alone") << qint64(0) << 0 << u8("  Trash          1.25 GB");
        QTest::newRow("other disks too") << qint64(54'500'000) << 0
                                         << u8("  Trash          1.25 GB on this disk, 54.5 MB on other disks");
        QTest::newRow("one could not be read")
            << qint64(54'500'000) << 1
            << u8("  Trash          1.25 GB on this disk, 54.5 MB on other disks (one of them could not be read)");
        QTest::newRow("none could be read") << qint64(
            0) << 2 << u8("  Trash          1.25 GB on this disk, 0 KB on other disks (2 of them could not be read)");
    }
    void trashLineTellsEveryDisk()
    {
        QFETCH(qint64, others);
        QFETCH(int, unread);
        QFETCH(QString, line);
        DiagnosticsDump::StorageFacts facts;
        facts.trashBytes = 1'250'000'000;
        facts.otherDisksTrashBytes = uint64_t(others);
        facts.otherDisksTrashUnmeasured = unread;
        QVERIFY(lines(DiagnosticsDump::storageSection(facts, true, 1.0)).contains(line));
    }

    // The real program: another disk's Trash that another program
    // (trash-put) filled with 54.5 MB reads as that, beside the home
    // Trash's 0 KB, as du measures this user's Trash folders on the other
    // disks this process sees (the machine's own disks may hold some too).
    void realProgramSaysWhatTheOtherDisksTrashHolds()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
        QVERIFY(test::TrashCli::available());
        test::ScopedTmpfs disk("128m");
        if (!disk.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        QVERIFY(allocated(disk.path() + u8("/clip.mkv"), 54'500'000));
        QVERIFY(test::TrashCli::put(disk.path() + u8("/clip.mkv")));
        uint64_t others = 0;
        for (const QString& trash : Trash::otherTrashes())
            others += test::duFiles(trash);
        QVERIFY(others >= 54'500'000);

        const std::optional<Diagnosed> run = diagnoseWithoutSystemd(m_reports);
        QVERIFY(run);
        QVERIFY2(run->status.has_value(), qPrintable(run->ending));
        const QString& out = run->out;
        QVERIFY2(out.split(QLatin1Char('\n'))
                     .contains(u8("  Trash          0 KB on this disk, ") + ByteFormat::diskBytes(others) + u8(" on other disks")),
                 qPrintable(out));
    }

    // systemd did not answer: the units found are listed with their state
    // unknown, the login items (an updater among them) are listed all the
    // same, and the run is not complete. Login items that could not be read
    // are said so too.
    void unaskedAndUnreadSourcesAreSaid()
    {
        FakeEngines engines = fixtureEngines();
        engines.serviceManagerAnswered = false;
        LaunchItem unit = launchItem(u8("Backup"), u8("backup-updater.timer"), LaunchItem::Scope::userAgent, std::nullopt,
                                     std::nullopt);
        unit.lock = LaunchItem::Lock::unanswered;
        engines.items = {unit, launchItem(u8("Vpn"), u8("vpn.service"), LaunchItem::Scope::daemon, 77, std::nullopt)};
        AutostartEntry updater {u8("example-updater.desktop"),
                                u8("/home/ana/.config/autostart/example-updater.desktop"),
                                true,
                                std::nullopt,
                                u8("Example Updater"),
                                u8("/opt/example/updater"),
                                true,
                                {}};
        AutostartEntry slack {u8("slack.desktop"),
                              u8("/home/ana/.config/autostart/slack.desktop"),
                              true,
                              std::nullopt,
                              u8("Slack"),
                              u8("slack"),
                              false,
                              {}};
        engines.loginItems = {QList<AutostartEntry> {updater, slack}, std::nullopt};
        const QString out = engines.run({QStringLiteral("sprylo"), QStringLiteral("--diagnose")});
        QVERIFY(!engines.complete);
        const QString rule(72, QLatin1Char('-'));
        QVERIFY2(out.contains(u8("\n\nBACKGROUND ITEMS (2 found; systemd could not be asked whether they start or run)\n") + rule
                              + u8("\n  Backup       backup-updater.timer                           Login helper       state unknown\n"
                                   "  Vpn          vpn.service                                    System helper      running\n")),
                 qPrintable(out));
        QVERIFY2(out.contains(u8("\n\nLOGIN ITEMS (1 open at login)\n") + rule
                              + u8("\n  Example Updater          example-updater.desktop                  opens at login\n"
                                   "  Slack                    slack.desktop                            turned off\n")),
                 qPrintable(out));

        engines = fixtureEngines();
        engines.loginItems = {std::nullopt, LoginItemsReader::Failure::unavailable(u8("The autostart folder can’t be read."))};
        const QString unread = engines.run({QStringLiteral("sprylo"), QStringLiteral("--diagnose")});
        QVERIFY(!engines.complete);
        QVERIFY2(
            unread.contains(u8("\n\nLOGIN ITEMS (could not be read)\n") + rule + u8("\n  The autostart folder can’t be read.\n")),
            qPrintable(unread));
    }

    // Ten folders and fifteen large files at most; the home folder becomes a
    // tilde only as a whole path component.
    void homeScanLimits()
    {
        HomeScanResult result;
        const QDateTime now(QDate(2026, 12, 12), QTime(15, 34, 10));
        for (int i = 0; i < 12; ++i)
            result.folders.append({QUrl::fromLocalFile(QStringLiteral("/home/ana/f%1").arg(i)), uint64_t(100 - i)});
        for (int i = 0; i < 200; ++i)
            result.largeFiles.append({QUrl::fromLocalFile(QStringLiteral("/home/anabel/x%1").arg(i)), 600'000'000, now, {}});
        const QStringList lines = DiagnosticsDump::homeScanSection(result, 1, u8("/home/ana"), now).split(QLatin1Char('\n'));
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^    f\\d"))).size(), 10);
        const QStringList files = lines.filter(QStringLiteral("/home/anabel/x"));
        QCOMPARE(files.size(), 15);
        QVERIFY(files.first().endsWith(QStringLiteral(" /home/anabel/x0")));

        // Folders the scan could not read are said under its totals.
        result.unmeasuredFolderCount = 3;
        QCOMPARE(DiagnosticsDump::homeScanSection(result, 1, u8("/home/ana"), now).split(QLatin1Char('\n')).at(2),
                 u8("                 3 folders couldn’t be read, so what they hold is missing from these totals"));
    }

    void scanHomeAnywhereAmongTheArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("scansHome");
        QTest::newRow("alone") << QStringList {u8("sprylo"), u8("--diagnose")} << false;
        QTest::newRow("after") << QStringList {u8("sprylo"), u8("--diagnose"), u8("--scan-home")} << true;
        QTest::newRow("before") << QStringList {u8("sprylo"), u8("--scan-home"), u8("--diagnose")} << true;
        QTest::newRow("among others") << QStringList {u8("sprylo"), u8("-v"), u8("--diagnose"), u8("x"), u8("--scan-home")} << true;
        QTest::newRow("program name only") << QStringList {u8("--scan-home"), u8("--diagnose")} << false;
        QTest::newRow("not a prefix") << QStringList {u8("sprylo"), u8("--diagnose"), u8("--scan-homes")} << false;
    }
    void scanHomeAnywhereAmongTheArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, scansHome);
        QCOMPARE(DiagnosticsDump::wantsHomeScan(arguments), scansHome);
    }

    void memorySection()
    {
        MemorySnapshot s;
        s.pressurePercent = 57.9;
        s.pressureLevel = PressureLevel::warning;
        s.totalBytes = 17179869184;
        s.appMemoryBytes = 4294967296;
        s.wiredBytes = 1073741824;
        s.compressedBytes = 1073741824;
        s.swapUsedBytes = 0;
        QCOMPARE(DiagnosticsDump::memorySection(s),
                 QStringLiteral("\nMEMORY\n"
                                "  Pressure       57% (Warning)\n"
                                "  Used           6 GiB of 16 GiB\n"
                                "  Compressed     1 GiB\n"
                                "  Swap used      0 MiB\n"));
        QCOMPARE(DiagnosticsDump::memorySection(std::nullopt), QString());
    }

    void indent()
    {
        QCOMPARE(DiagnosticsDump::indent(QStringLiteral("one\n\ntwo"), QStringLiteral("     ")),
                 QStringLiteral("     one\n     two"));
        QCOMPARE(DiagnosticsDump::indent(QString(), QStringLiteral("     | ")), QString());
    }

    void headerLine()
    {
        const QString h = DiagnosticsDump::header(QDateTime::currentDateTime());
        QVERIFY(h.startsWith(QStringLiteral("Sprylo diagnostics — ")));
        QVERIFY(h.endsWith(QString(72, QLatin1Char('=')) + QLatin1Char('\n')));
        // The C locale has no numeric date of its own.
        const QDateTime when(QDate(2026, 12, 12), QTime(15, 34, 10));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(DiagnosticsDump::header(when).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Sprylo diagnostics — 2026-12-12 15:34"));
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(DiagnosticsDump::header(when).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Sprylo diagnostics — 12.12.26 15:34"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The real program and engines in a home laid out like a Linux user's:
    // browser, editor, package and Flatpak caches, a user service and a timer, a Trash,
    // a large video under a name with a terminal escape and a line break, a
    // folder whose name breaks the line. No display; the user's manager is a
    // fake on a bus of the test's own, the machine's manager is absent.
    void realEnginesInAUsersHome()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
        test::TestHome home;
        QVERIFY(test::FixtureTree::copyFixtureTo(QStringLiteral("linux-user/home"), home.path()));
        QVERIFY(allocated(home.cacheHome() + u8("/pip/http-v2/4/a/0/c5/body"), 40'000'000));
        QVERIFY(allocated(home.path() + u8("/.npm/_cacache/content-v2/sha512/ab/cd"), 3'000'000));
        QVERIFY(allocated(home.path() + u8("/Videos/evil\x1b[31m\nclip.mkv"), 501'000'000));
        QVERIFY(allocated(home.path() + u8("/Line\nBreak/notes.txt"), 2'000'000));
        QVERIFY(allocated(home.dataHome() + u8("/Trash/files/old.iso"), 5'000'000));
        home.write(u8(".local/share/Trash/info/old.iso.trashinfo"),
                   "[Trash Info]\nPath=/tmp/old.iso\nDeletionDate=2026-11-01T10:00:00\n");
        home.write(
            u8(".config/systemd/user/syncthing.service"),
            "[Unit]\nDescription=Syncthing\n[Service]\nExecStart=/usr/bin/syncthing serve\n[Install]\nWantedBy=default.target\n");
        home.write(u8(".config/systemd/user/backup-updater.timer"),
                   "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n");
        // An Android emulator device whose system image was removed from the SDK.
        home.write(u8("Android/Sdk/platform-tools/adb"), "adb");
        home.write(u8(".android/avd/Pixel_4_API_30.ini"), "path.rel=avd/Pixel_4_API_30.avd\ntarget=android-30\n");
        home.write(u8(".android/avd/Pixel_4_API_30.avd/config.ini"),
                   "avd.ini.displayname=Pixel 4 API 30\nimage.sysdir.1=system-images/android-30/google_apis/x86_64/\n");
        QVERIFY(allocated(home.path() + u8("/.android/avd/Pixel_4_API_30.avd/userdata-qemu.img"), 3'000'000));

        test::PrivateBus bus;
        test::PrivateBus systemBus(test::PrivateBus::Kind::system);
        test::FakeSystemd systemd(bus.connect(u8("manager")));
        QVERIFY(systemd.isRegistered());
        systemd.setUnit(u8("syncthing.service"),
                        {u8("enabled"), u8("active"), u8("running"), uint32_t(QCoreApplication::applicationPid()), {}});
        systemd.setUnit(u8("backup-updater.timer"), {u8("enabled"), u8("active"), u8("waiting"), 0, {}});

        ChildProcess p;
        QVERIFY(p.start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), {u8("--scan-home"), u8("--diagnose")},
                        capturing(withoutDisplay(bus, systemBus))));
        QVERIFY2(p.waitForFinished(120000) && p.exitCode() == 0, qPrintable(m_reports.ending(p)));
        const QByteArray bytes = p.output();
        QVERIFY2(!bytes.contains('\x1b'), bytes.constData());
        const QString out = QString::fromUtf8(bytes);
        const QStringList lines = out.split(QLatin1Char('\n'));

        // Every section, in order.
        QStringList headings;
        for (const QString& line : lines)
            if (QRegularExpression(u8("^(Sprylo diagnostics — |MEMORY$|FINDINGS \\(|BACKGROUND ITEMS \\(|STORAGE$|  Home scan  "
                                      "|  Largest folders$|  Large files)"))
                    .match(line)
                    .hasMatch())
                headings << line.trimmed().section(QLatin1Char(' '), 0, 1);
        QCOMPARE(headings,
                 (QStringList {u8("Sprylo diagnostics"), u8("MEMORY"), u8("FINDINGS (%1)"), u8("BACKGROUND ITEMS"), u8("STORAGE"),
                               u8("Home scan"), u8("Largest folders"), u8("Large files")})
                     .replaceInStrings(
                         u8("%1"), QString::number(lines.filter(QRegularExpression(u8("^\\[(HIGH|MODERATE|INFO)\\] "))).size())));

        // The user's units with their state; the service's footprint is this test's own.
        const QRegularExpression service(u8("^  .{12} syncthing\\.service {29} Login helper {7}[\\d.]+ (MiB|GiB)$"));
        QVERIFY2(!lines.filter(service).isEmpty(), qPrintable(out));
        const QRegularExpression timer(u8("^  .{12} backup-updater\\.timer {26} Login helper {7}not running$"));
        QVERIFY2(!lines.filter(timer).isEmpty(), qPrintable(out));

        // The caches that were grown, the Trash, and what the home scan found.
        QVERIFY2(lines.contains(u8("  [SAFE  ] pip cache                        40 MB      1 item")), qPrintable(out));
        QVERIFY2(lines.contains(u8("  [SAFE  ] npm cache                        3 MB       1 item")), qPrintable(out));
        QVERIFY2(lines.contains(u8("  [REVIEW] Unavailable Android emulators    3 MB       1 item")), qPrintable(out));
        QVERIFY2(lines.contains(u8("        Pixel 4 API 30                       3 MB")), qPrintable(out));
        // (The machine's own other disks may hold a Trash of this user's too.)
        QVERIFY2(!lines.filter(QRegularExpression(u8("^  Trash          5 MB( on this disk, .+ on other disks)?$"))).isEmpty(),
                 qPrintable(out));
        QVERIFY2(lines.contains(u8("  Home folder access granted")), qPrintable(out));
        QVERIFY2(QRegularExpression(u8("\n  Home scan      \\d+\\.\\ds, [\\d,]+ files, [\\d.]+ (MB|GB)\n")).match(out).hasMatch(),
                 qPrintable(out));
        QVERIFY2(lines.contains(u8("    Videos                       501 MB")), qPrintable(out));
        QVERIFY2(lines.contains(u8("    Line\uFFFDBreak                   2 MB")), qPrintable(out));
        QVERIFY2(
            !lines.filter(QRegularExpression(u8("^    501 MB     modified .{17} ~/Videos/evil\uFFFD\\[31m\uFFFDclip\\.mkv$")))
                 .isEmpty(),
            qPrintable(out.section(u8("Large files"), 1)));
    }

    // The real program where no systemd answers on the user's bus (a
    // container, a session without a user manager): it says so rather than
    // "0 total", lists the updater planted in the autostart folder, prints
    // the rest, and exits with a failure.
    void realProgramWithoutSystemd()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
        test::TestHome home;
        home.write(u8(".config/systemd/user/backup-updater.timer"),
                   "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n");
        home.write(u8(".config/autostart/example-updater.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Example Updater\nExec=/opt/example/example-updater --background\n");
        const std::optional<Diagnosed> run = diagnoseWithoutSystemd(m_reports);
        QVERIFY(run);
        QVERIFY2(run->status == 1, qPrintable(run->ending));
        const QString& out = run->out;
        const QStringList lines = out.split(QLatin1Char('\n'));
        // The machine's own folders for every user may hold units too.
        QVERIFY2(!lines
                      .filter(QRegularExpression(
                          u8("^BACKGROUND ITEMS \\(\\d+ found; systemd could not be asked whether they start or run\\)$")))
                      .isEmpty(),
                 qPrintable(out));
        QVERIFY2(
            !lines.filter(QRegularExpression(u8("^  .{12} backup-updater\\.timer {26} Login helper {7}state unknown$"))).isEmpty(),
            qPrintable(out));
        QVERIFY2(lines.contains(u8("  Example Updater          example-updater.desktop                  opens at login")),
                 qPrintable(out));
        QVERIFY2(lines.contains(u8("STORAGE")), qPrintable(out)); // the rest is printed all the same
    }

    // The real program reports this machine's own memory (from a home of the
    // test's own, so that nothing is written in the user's).
    void diagnoseModeReadsThisMachine()
    {
        test::TestHome home;
        ChildProcess p;
        QVERIFY(p.start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), {QStringLiteral("--diagnose")},
                        capturing(QProcessEnvironment::systemEnvironment())));
        QVERIFY2(p.waitForFinished(60000), qPrintable(m_reports.ending(p)));
        const QString out = QString::fromUtf8(p.output());
        // Where no systemd answers (a container), the report says so and fails.
        QVERIFY2(p.exitCode() == (out.contains(QStringLiteral("systemd could not be asked")) ? 1 : 0),
                 qPrintable(m_reports.ending(p)));
        QVERIFY2(out.contains(QStringLiteral("\nMEMORY\n")), qPrintable(out));
        QVERIFY(
            QRegularExpression(QStringLiteral("  Pressure       \\d+% \\((Normal|Warning|Critical)\\)\n")).match(out).hasMatch());

        QFile meminfo(QStringLiteral("/proc/meminfo"));
        QVERIFY(meminfo.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch total
            = QRegularExpression(QStringLiteral("MemTotal:\\s+(\\d+) kB")).match(QString::fromLatin1(meminfo.readAll()));
        QVERIFY(total.hasMatch());
        MemorySnapshot s;
        s.totalBytes = total.captured(1).toULongLong() * 1024;
        const QString totalText
            = DiagnosticsDump::memorySection(s).section(QStringLiteral(" of "), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(out.contains(QStringLiteral(" of ") + totalText + QLatin1Char('\n')), qPrintable(out));
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestDiagnosticsDump)
#include "tst_DiagnosticsDump.moc"
