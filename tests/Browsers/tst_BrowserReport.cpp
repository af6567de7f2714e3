/*
 * Checks the sentences a BrowserReport offers about its memory use, and whether each is marked as
 * a suggestion. The helpers build reports holding just the fields a row needs, so the figures need
 * not add up. Each row pairs a report and an amount of physical memory with the expected texts and
 * flags, and a single test function compares them in order. The rows cover three subjects: the
 * heaviest page, extensions and Memory Saver.
 */
#include "Browsers/BrowserReport.h"

#include <QtTest>

using namespace sprylo;
using Saver = ChromiumSettings::MemorySaver;
using Level = ChromiumSettings::MemorySaver::Level;

namespace {

// The 64-bit type carries over to GiB and to products such as 16 * GiB, which would overflow a
// 32-bit int.
constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t GiB = 1024 * MiB;

const Browser& browser(const char* bundleID)
{
    // Dereferenced unchecked, so a row may only use an identifier that Browser knows.
    return *Browser::withBundleID(QString::fromLatin1(bundleID));
}

BrowserReport report(const char* bundleID, uint64_t total, std::optional<uint64_t> heaviestPage, uint64_t extensions = 0,
                     std::optional<ChromiumSettings> settings = std::nullopt)
{
    BrowserReport r;
    r.browser = browser(bundleID);
    r.totalBytes = total;
    r.heaviestPageBytes = heaviestPage;
    // Zero means no extensions entry at all, not an entry of zero bytes. The process count of 2 is
    // a fixed filler.
    if (extensions)
        r.roles << BrowserReport::RoleUsage {BrowserRole::extensions, extensions, 2};
    r.settings = settings;
    return r;
}

// An empty saver means the setting is unknown, which is different from off: off earns a
// suggestion, unknown earns no sentence. The profiles are named Profile 0, Profile 1 and so on;
// the rows vary only how many there are.
ChromiumSettings withSaver(std::optional<Saver> saver, int profiles = 1)
{
    ChromiumSettings s;
    s.memorySaver = saver;
    for (int i = 0; i < profiles; ++i)
        s.openProfiles << QStringLiteral("Profile %1").arg(i);
    return s;
}

} // namespace

class TestBrowserReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void insights_data()
    {
        QTest::addColumn<BrowserReport>("report");
        QTest::addColumn<uint64_t>("physical");
        QTest::addColumn<QStringList>("texts");
        // Runs parallel to texts: entry i tells whether sentence i proposes an action.
        QTest::addColumn<QList<bool>>("suggestions");

        const char* chrome = "com.google.Chrome";
        // One byte below 300 MiB (300 * 1048576 = 314572800), so the page is not mentioned. The
        // next row adds that byte and gets the sentence, which makes the limit inclusive.
        QTest::newRow("nothing to say") << report(chrome, GiB, 314572799) << 16 * GiB << QStringList {} << QList<bool> {};
        QTest::newRow("heaviest page at the threshold, Chrome")
            << report(chrome, GiB, 314572800) << 16 * GiB
            << QStringList {"The heaviest page is using 300 MiB, usually one busy tab. Task Manager (Shift+Esc) in "
                            "Google Chrome shows which tab it is."}
            << QList<bool> {true};
        // The advice depends on the browser, not on the size: this row, Arc and Firefox share the
        // same 400 MiB.
        QTest::newRow("Safari takes the plain advice")
            << report("com.apple.Safari", GiB, 400 * MiB) << 16 * GiB
            << QStringList {"The heaviest page is using 400 MiB, usually one busy tab. Closing tabs you aren\u2019t "
                            "using is the way to free it."}
            << QList<bool> {true};
        QTest::newRow("Arc has no task manager")
            << report("company.thebrowser.Browser", GiB, 400 * MiB) << 16 * GiB
            << QStringList {"The heaviest page is using 400 MiB, usually one busy tab. Closing tabs you aren\u2019t "
                            "using is the way to free it."}
            << QList<bool> {true};
        QTest::newRow("Firefox uses about:processes")
            << report("org.mozilla.firefox", GiB, 400 * MiB) << 16 * GiB
            << QStringList {"The heaviest page is using 400 MiB, usually one busy tab. about:processes in Firefox "
                            "shows which tab it is."}
            << QList<bool> {true};
        // The same 200 MiB as in the next row, where one open profile keeps it silent. A second
        // profile lowers the bar and changes the advice to closing a profile.
        QTest::newRow("extensions with two profiles")
            << report(chrome, GiB, std::nullopt, 200 * MiB, withSaver(std::nullopt, 2)) << 16 * GiB
            << QStringList {"Extensions use 200 MiB with 2 profiles open. Each open profile runs its own extensions, "
                            "so closing one you aren\u2019t using frees its share."}
            << QList<bool> {true};
        QTest::newRow("extensions 200 MB, one profile") << report(chrome, GiB, std::nullopt, 200 * MiB, withSaver(std::nullopt, 1))
                                                        << 16 * GiB << QStringList {} << QList<bool> {};
        // Without settings the number of profiles is unknown, so the sentence leaves it out. With
        // the row above, this puts the limit without several profiles above 200 MiB and no higher
        // than 300 MiB.
        QTest::newRow("extensions 300 MB without settings")
            << report(chrome, GiB, std::nullopt, 300 * MiB) << 16 * GiB
            << QStringList {"Extensions use 300 MiB. Removing ones you don\u2019t use gives it back."} << QList<bool> {true};
        QTest::newRow("saver off") << report(chrome, GiB, std::nullopt, 0, withSaver(Saver::off())) << 16 * GiB
                                   << QStringList {"Memory Saver is off. Turning it on in Settings \u25B8 Performance lets Google Chrome "
                                                   "free tabs you haven\u2019t used for a while."}
                                   << QList<bool> {true};
        // 4 of 16 GiB is exactly 25%, so the share at which Maximum is proposed is inclusive.
        QTest::newRow("balanced at exactly a quarter")
            << report(chrome, 4 * GiB, std::nullopt, 0, withSaver(Saver::on(Level::balanced))) << 16 * GiB
            << QStringList {"Memory Saver is on at Balanced. Google Chrome is holding 25% of this computer\u2019s memory, "
                            "so Maximum, in Settings \u25B8 Performance, would free inactive tabs sooner."}
            << QList<bool> {true};
        // The share is 12 / 16 = 75%, but there is no higher level to propose, so the sentence
        // only states how things are and is not a suggestion.
        QTest::newRow("maximum whatever the share")
            << report(chrome, 12 * GiB, std::nullopt, 0, withSaver(Saver::on(Level::maximum))) << 16 * GiB
            << QStringList {"Memory Saver is on at Maximum, so tabs you haven\u2019t used for a while are freed."}
            << QList<bool> {false};
        // Also 75%, yet with the level unknown the text names none and does not propose Maximum.
        QTest::newRow("on without a level") << report(chrome, 12 * GiB, std::nullopt, 0, withSaver(Saver::on()))
                                            << 16
                * GiB << QStringList {"Memory Saver is on, so tabs you haven\u2019t used for a while are freed."}
                                            << QList<bool> {false};
        // A share of zero memory cannot be computed, so Moderate gets the plain statement here,
        // while in the next row a share of 50% turns it into a suggestion.
        QTest::newRow("no physical memory gives no share")
            << report(chrome, 12 * GiB, std::nullopt, 0, withSaver(Saver::on(Level::moderate))) << uint64_t(0)
            << QStringList {"Memory Saver is on at Moderate, so tabs you haven\u2019t used for a while are freed."}
            << QList<bool> {false};
        // Fixes the order as page, extensions, saver. The saver share is 8 / 16 = 50%, and 400 MiB
        // of extensions is enough with one profile, which gets the advice to remove some rather
        // than to close a profile.
        QTest::newRow("all three, in order")
            << report(chrome, 8 * GiB, 500 * MiB, 400 * MiB, withSaver(Saver::on(Level::moderate))) << 16 * GiB
            << QStringList {"The heaviest page is using 500 MiB, usually one busy tab. Task Manager (Shift+Esc) in "
                            "Google Chrome shows which tab it is.",
                            "Extensions use 400 MiB. Removing ones you don\u2019t use gives it back.",
                            "Memory Saver is on at Moderate. Google Chrome is holding 50% of this computer\u2019s memory, "
                            "so Maximum, in Settings \u25B8 Performance, would free inactive tabs sooner."}
            << QList<bool> {true, true, true};
    }

    void insights()
    {
        // Declares a local named report that hides the helper function of that name for the rest
        // of this test.
        QFETCH(BrowserReport, report);
        QFETCH(uint64_t, physical);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, suggestions);
        QStringList gotTexts;
        QList<bool> gotSuggestions;
        // Texts and flags are gathered into two lists in the order returned, so a missing, extra
        // or reordered sentence fails the comparison as surely as a changed word.
        for (const BrowserInsight& insight : report.insights(physical)) {
            gotTexts << insight.text;
            gotSuggestions << insight.isSuggestion;
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotSuggestions, suggestions);
    }
};

QTEST_GUILESS_MAIN(TestBrowserReport)
#include "tst_BrowserReport.moc"
