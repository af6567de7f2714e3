/*
 * Checks the plain-text support report: which sections it holds, how numbers are rounded, how
 * private paths are cut out, and how it is handed to mail or the clipboard. The tests share one
 * reporter and one recent log, so init() resets both before each test. A test then sets sources,
 * ledger entries or log records, asks for a report and reads single sections of it through
 * section(). Redaction is tested directly as a function of a text and a home folder, and once more
 * through a logged problem.
 */
#include "Core/Bundle.h"
#include "Services/SupportReporter.h"

#include "Core/Log.h"
#include "TestHome.h"

#include <QtTest>

using namespace sprylo;

namespace {

// Returns the lines between the heading and the next empty line. The heading must match a whole
// line, so a word inside other text is not taken for one. An absent heading and a heading without
// a body both give an empty string, so tests for absence look through the lines instead.
QString section(const QString& report, const QString& heading)
{
    const QStringList lines = report.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(heading);
    if (start < 0)
        return {};
    QStringList body;
    for (qsizetype i = start + 1; i < lines.size() && !lines.at(i).isEmpty(); ++i)
        body << lines.at(i);
    return body.join(QLatin1Char('\n'));
}

CleanupCandidate candidate(const QString& id, QList<uint64_t> sizes, std::optional<QString> heldBy = std::nullopt)
{
    CleanupCandidate c;
    c.rule.id = id;
    if (heldBy)
        c.rule.heldBy = HoldingApp {QStringLiteral("App"), *heldBy};
    // The items share one path, so the expected "3 MB in 2 items" also shows that they are added
    // up per item and not per path.
    for (uint64_t size : sizes)
        c.items << ReclaimableItem {QUrl::fromLocalFile(QStringLiteral("/x")), size, std::nullopt, std::nullopt};
    return c;
}

} // namespace

class TestSupportReporter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        RecentLog::clear();
        SupportReporter::shared().configure({});
        // The reporter gets the address of the list, not its contents. That is why the list can be
        // cleared afterwards here, and filled later by a test, without being set again.
        SupportReporter::shared().setLedger(&m_ledger);
        m_ledger.clear();
    }

    // No file or folder name the user chose may leave the computer.
    void redact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The texts are read as UTF-8 because some rows hold curly quotes and the ellipsis, which
        // would come out garbled as Latin-1.
        const auto row = [](const char* name, const char* text, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(expected);
        };
        // A colon followed by a space ends an unquoted path, which keeps the error text readable.
        row("path then error text", "Could not trash /home/ann/.cache/thumbnails/x.png: Permission denied",
            "Could not trash ~/.cache/…: Permission denied");
        // Nothing marks the end of an unquoted path with spaces, so everything up to the end of
        // the line goes, even the harmless "to the Trash".
        row("apostrophe, unquoted", "Moved /home/ann/Documents/Bob's taxes.pdf to the Trash", "Moved ~/Documents/…");
        // The quote after "n" is followed by a space, like a closing one, yet the path runs on to
        // the last quote. Stopping early would leave "Roll.mp3" in the report.
        row("apostrophes in a single-quoted path", "Could not open '/home/ann/Music/Rock 'n' Roll.mp3' for reading",
            "Could not open '~/Music/…' for reading");
        row("typographic quotes and apostrophe", "Couldn’t move “/home/ann/Documents/Bob’s CV.pdf”.",
            "Couldn’t move “~/Documents/…”.");
        // Both colons are followed by a space, and only the last one starts the error text. Notes
        // is also dropped, unlike Documents or Music, since it is a folder name the user chose.
        row("colon and space in a name", "Failed: /home/ann/Notes/Meeting: Q3 plan.txt: No such file", "Failed: ~/…: No such file");
        row("colon in a quoted name", "Cannot read \"/home/ann/a:b/c d.txt\": Is a directory",
            "Cannot read \"~/…\": Is a directory");
        row("two quoted paths", "Copied \"/home/ann/Pictures/one.jpg\" to \"/home/ann/Videos/two 2.mp4\"",
            "Copied \"~/Pictures/…\" to \"~/Videos/…\"");
        row("removable drive", "Scanning /media/ann/USB STICK/Photos", "Scanning /media/…");
        row("mounted disk", "Could not empty /mnt/backup/.Trash-1000: Device busy", "Could not empty /mnt/…: Device busy");
        row("another user's home", "Held open by /home/bob/secret.txt", "Held open by /home/…");
        // The home folder matches only as a whole path component. Otherwise "/home/anna" would
        // become "~a" and give away part of another name.
        row("home is a prefix of another home", "/home/anna/diary.txt: Permission denied", "/home/…: Permission denied");
        row("home with a suffix", "Restored /home/ann.old/letters/x.odt", "Restored /home/…");
        // The home path counts only at the start of a path, so this stays a volume path and is cut
        // after /media.
        row("home inside a volume path", "Backup at /media/disk/home/ann/Documents/x", "Backup at /media/…");
        row("a file in the home folder itself", "Opened /home/ann/passwords.kdbx", "Opened ~/…");
        row("a standard folder stays", "Scanned /home/ann/Downloads", "Scanned ~/Downloads");
        // Two levels are kept here, .local and share, but only one for .cache. What follows could
        // name the user's files.
        row("program data keeps its place", "/home/ann/.local/share/Trash/files/old.doc", "~/.local/share/…");
        row("home alone", "Home is /home/ann.", "Home is ~.");
        row("unknown root folder", "Found /data/projects/x", "Found /…");
        row("file URL", "Opening file:///media/usb/x.png", "Opening file:///media/…");
        // Rates, dates and web addresses contain slashes too and must come through unchanged.
        row("not paths", "Used 3.2 GB of 16 GB; 12 MB/s; 12/11/2026 13:45; GNU/Linux; https://example.com/a",
            "Used 3.2 GB of 16 GB; 12 MB/s; 12/11/2026 13:45; GNU/Linux; https://example.com/a");
        // A line break ends a path: the first path swallows " b" but leaves the second line alone,
        // where the closing quote saves " ok".
        row("each line on its own", "/home/ann/a b\n'/home/ann/c' ok", "~/…\n'~/…' ok");
    }

    void redact()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SupportReporter::redact(text, QStringLiteral("/home/ann")), expected);
        // A trailing slash on the home folder must make no difference.
        QCOMPARE(SupportReporter::redact(text, QStringLiteral("/home/ann/")), expected);
    }

    void beforeConfigure()
    {
        test::TestHome home;
        const QString report = SupportReporter::shared().report(QDateTime::currentDateTime());
        const QStringList lines = report.split(QLatin1Char('\n'));
        QVERIFY(lines.first().startsWith(QStringLiteral("Sprylo report, ")));
        // Fixed positions are used on purpose: the request to describe the problem has to come
        // straight after the title, before any data.
        QCOMPARE(lines.at(1), QStringLiteral("Please describe what happened above this line."));
        QCOMPARE(lines.at(3), QStringLiteral("THIS COMPUTER"));
        QCOMPARE(lines.at(4), QStringLiteral("Sprylo ") + Bundle::shortVersion()); // no unknown build number
        QVERIFY(lines.contains(QStringLiteral("Home folder access on")));
        QVERIFY(lines.contains(QStringLiteral("Trash moves need no permission")));
        // A section without a source is left out with its heading, instead of being shown empty.
        for (const char* heading : {"MEMORY", "DISK", "OFFERED TO CLEAR", "FINDINGS"})
            QVERIFY(!lines.contains(QLatin1String(heading)));
        QCOMPARE(section(report, QStringLiteral("PROBLEMS SINCE SPRYLO OPENED")), QStringLiteral("None logged"));
        QVERIFY(!report.endsWith(QLatin1Char('\n')));
    }

    void sections()
    {
        test::TestHome home;
        MemorySnapshot snapshot;
        // The percentage is cut, not rounded: 63.9 is reported as 63.
        snapshot.pressurePercent = 63.9;
        snapshot.pressureLevel = PressureLevel::warning;
        snapshot.totalBytes = 16ULL << 30;
        snapshot.appMemoryBytes = 8ULL << 30;
        snapshot.swapUsedBytes = 1ULL << 30;
        std::optional<VolumeCapacity> volume = VolumeCapacity {60000000000ULL, 5000000000ULL};
        SupportReporter::Sources sources;
        // These lambdas refer to locals of this test, so they must not be called once it has
        // returned. init() configures the shared reporter anew before the next test.
        sources.snapshot = [&] { return std::optional(snapshot); };
        sources.volume = [&] { return volume; };
        sources.candidates = [] {
            return QList<CleanupCandidate> {candidate("cache.pip", {1000000}),
                                            candidate("cache.chrome", {1000000, 2000000}, QStringLiteral("com.google.Chrome")),
                                            candidate("cache.slack", {5}, QStringLiteral("com.slack.Slack"))};
        };
        // Only one of the two holding apps is running, so only that cache is marked as held. The
        // other has a holder as well, but a closed app holds nothing.
        sources.runningHolders = [] { return QSet<QString> {QStringLiteral("com.google.Chrome")}; };
        sources.findings = [] {
            return QList<SupportReporter::FindingLine> {
                {QStringLiteral("high"), QStringLiteral("swap"), QStringLiteral("Swap is busy")}};
        };
        SupportReporter::shared().configure(sources);

        QString report = SupportReporter::shared().report(QDateTime::currentDateTime());
        QCOMPARE(section(report, QStringLiteral("MEMORY")),
                 QStringLiteral("Pressure 63% (Warning)\nUsed 8 GiB of 16 GiB, swap 1 GiB"));
        // Disk sizes are decimal while memory is binary. A tenth of 60 GB would be 6 GB, below the
        // 8 GB expected here; for the 2 TB disk below, the expected 200 GB is exactly a tenth.
        QCOMPARE(section(report, QStringLiteral("DISK")), QStringLiteral("Free 5 GB of 60 GB, the system needs about 8 GB"));
        QCOMPARE(section(report, QStringLiteral("OFFERED TO CLEAR")),
                 QStringLiteral("cache.pip: 1 MB in 1 item\n"
                                "cache.chrome: 3 MB in 2 items, held by an open app\n"
                                "cache.slack: 0 KB in 1 item"));
        QCOMPARE(section(report, QStringLiteral("FINDINGS")), QStringLiteral("high swap: Swap is busy"));

        // The source reads this variable by reference, so the next report sees the new disk
        // without another configure().
        volume = VolumeCapacity {2000000000000ULL, 5000000000ULL};
        report = SupportReporter::shared().report(QDateTime::currentDateTime());
        QVERIFY(section(report, QStringLiteral("DISK")).endsWith(QStringLiteral("needs about 200 GB")));
    }

    void latestLedgerEntries()
    {
        test::TestHome home;
        const QDateTime date(QDate(2026, 12, 12), QTime(15, 34, 10));
        // Under the C locale both dates are numeric, with hours and minutes.
        QLocale::setDefault(QLocale::c());
        const auto entry = [&](ImpactEntry::Kind kind, std::optional<ImpactEntry::Source> source, uint64_t bytes, int64_t count) {
            ImpactEntry e;
            e.date = date;
            e.kind = kind;
            e.source = source;
            e.bytes = bytes;
            e.count = count;
            return e;
        };
        // With the two entries below the ledger holds 27, and the latest 20 leave out the first 7.
        // The list therefore starts at 8 MB, and 25 MB stands at index 17.
        for (int i = 1; i <= 25; ++i)
            m_ledger << entry(ImpactEntry::Kind::movedToTrash, ImpactEntry::Source::cleanup, uint64_t(i) * 1000000, 0);
        // An entry with no bytes shows its count instead, with the sign kept. One without a
        // source, as in the next line, ends in "from ?".
        m_ledger << entry(ImpactEntry::Kind::startupItemsTurnedOff, ImpactEntry::Source::startupItems, 0, -1);
        m_ledger << entry(ImpactEntry::Kind::slowdownExplained, std::nullopt, 0, 1);
        const QString report = SupportReporter::shared().report(date);
        // The locale is global to the process, so it is put back before the checks, which leave
        // the function when they fail.
        QLocale::setDefault(QLocale::system());
        QVERIFY(report.startsWith(QStringLiteral("Sprylo report, 2026-12-12 15:34\n")));
        QVERIFY(report.contains(QStringLiteral("\nWHAT SPRYLO DID (latest 20)\n")));
        const QStringList lines = section(report, QStringLiteral("WHAT SPRYLO DID (latest 20)")).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 20);
        QCOMPARE(lines.first(), QStringLiteral("2026-12-12 15:34 movedToTrash 8 MB from cleanup"));
        QVERIFY(lines.at(17).endsWith(QStringLiteral(" movedToTrash 25 MB from cleanup")));
        QVERIFY(lines.at(18).endsWith(QStringLiteral(" startupItemsTurnedOff -1 from startupItems")));
        QVERIFY(lines.at(19).endsWith(QStringLiteral(" slowdownExplained 1 from ?")));
    }

    void problemsAreRedacted()
    {
        test::TestHome home;
        // The path has a space and an apostrophe, the two things most likely to end redaction too
        // early.
        const QString path = home.path() + QStringLiteral("/.cache/SomeApp/Cache Data/it's.db");
        RecentLog::record(QtCriticalMsg, "com.meridelkasto.sprylo.Trash",
                          QStringLiteral("Could not trash ") + path + QStringLiteral(": Permission denied"));
        const QString report = SupportReporter::shared().report(QDateTime::currentDateTime());
        const QString problems = section(report, QStringLiteral("PROBLEMS SINCE SPRYLO OPENED"));
        // Only the end is compared, because the line begins with text that varies. The category
        // shrinks to its last part, [Trash].
        QVERIFY2(problems.endsWith(QStringLiteral(" [Trash] Could not trash ~/.cache/…: Permission denied")), qPrintable(problems));
        QVERIFY(!report.contains(home.path()));
        QVERIFY(!report.contains(QStringLiteral("SomeApp")));
    }

    void compose()
    {
        test::TestHome home;
        QString mailedTo, subject, body, copied;
        bool composerTakesIt = true;
        SupportReporter::Delivery delivery;
        delivery.composeMail = [&](const QString& to, const QString& s, const QString& b) {
            mailedTo = to;
            subject = s;
            body = b;
            return composerTakesIt;
        };
        delivery.copyToClipboard = [&](const QString& text) { copied = text; };
        SupportReporter::shared().setDelivery(delivery);

        // No notice means that the mail composer took the report, so the clipboard must stay
        // untouched.
        QCOMPARE(SupportReporter::shared().compose(), std::nullopt);
        QCOMPARE(mailedTo, QStringLiteral("support@meridelkasto.com"));
        QVERIFY(subject.startsWith(QStringLiteral("Sprylo report (")) && subject.endsWith(QLatin1Char(')')));
        QVERIFY(body.startsWith(QStringLiteral("Sprylo report, ")));
        QVERIFY(copied.isEmpty());

        // When the composer declines, the report goes to the clipboard, and the returned notice
        // tells the user what to do with it.
        composerTakesIt = false;
        const auto notice = SupportReporter::shared().compose();
        QVERIFY(copied.startsWith(QStringLiteral("Sprylo report, ")));
        QCOMPARE(notice,
                 (SupportReporter::Notice {QStringLiteral("Report copied"),
                                           QStringLiteral("Paste it into an email to support@meridelkasto.com. "
                                                          "Read it first: it has no file names.")}));
        // The fakes refer to locals of this test, so the shared reporter must not keep them after
        // it.
        SupportReporter::shared().setDelivery(SupportReporter::Delivery::desktop());
    }

private:
    QList<ImpactEntry> m_ledger;
};

QTEST_GUILESS_MAIN(TestSupportReporter)
#include "tst_SupportReporter.moc"
