/*
 * Drives a BrowserEngine whose two outside inputs, the list of browser reports and the tab count
 * of one browser, are replaced by lambdas. The tests call the engine, spin the event loop in
 * waitFor until a callback or counter shows the work is done, then read back its public state and
 * the stored list of browsers to count. The settings live in an ini file inside a temporary
 * folder, so a run leaves the user's own untouched. State the lambdas share with the tests is
 * declared before the engine, so it is destroyed after it.
 */
#include "Browsers/BrowserEngine.h"
#include "TestSettings.h"

#include "Browsers/TabCounter.h"

#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace sprylo;

namespace {

BrowserReport reportFor(const char* bundleID)
{
    // Only the browser and a pid are filled in. The lookup is dereferenced unchecked, so bundleID
    // has to be one that Browser knows.
    BrowserReport r;
    r.browser = *Browser::withBundleID(QString::fromLatin1(bundleID));
    r.pid = 1;
    return r;
}

// The macro processes events while it polls, which lets queued results arrive in this thread. It
// returns from the enclosing function on failure, so this helper has to be void.
void waitFor(const std::function<bool()>& condition)
{
    QTRY_VERIFY_WITH_TIMEOUT(condition(), 5000);
}

} // namespace

class TestBrowserEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refreshRecountsOnlyListedBrowsersInTurn()
    {
        QTemporaryDir dir;
        auto defaultsStore = test::iniSettings(dir.filePath(QStringLiteral("s.ini")));
        Settings& defaults = *defaultsStore;
        // Stored with Brave first, while the reports below put Chrome first; that tells the two
        // possible counting orders apart. Firefox is reported but not listed, so it must be
        // skipped.
        defaults.setValue(SettingKey::tabCountBrowsers, QStringList {"com.brave.Browser", "com.google.Chrome"});
        QMutex mutex;
        QStringList counted;
        int running = 0;
        int mostAtOnce = 0;
        BrowserEngine engine(Services {.settings = &defaults},
                             {[] {
                                  return QList<BrowserReport> {reportFor("com.google.Chrome"), reportFor("org.mozilla.firefox"),
                                                               reportFor("com.brave.Browser")};
                              },
                              [&](const Browser& b) -> std::optional<int> {
                                  {
                                      QMutexLocker lock(&mutex);
                                      counted << b.bundleID;
                                      mostAtOnce = std::max(mostAtOnce, ++running);
                                  }
                                  // The lock is taken a second time on purpose: between the two
                                  // scopes another count could enter and raise running to 2, which
                                  // mostAtOnce would keep.
                                  QMutexLocker lock(&mutex);
                                  --running;
                                  return b.bundleID == QLatin1String("com.google.Chrome") ? std::optional(12) : std::nullopt;
                              }});
        // What the engine says it is counting: one browser at a time. Counts
        // started together would all be listed before any result came back.
        qsizetype mostListedAtOnce = 0;
        connect(&engine, &BrowserEngine::tabCountsChanged, &engine,
                [&] { mostListedAtOnce = std::max(mostListedAtOnce, engine.countingTabs().size()); });
        bool done = false;
        engine.refresh([&] { done = true; });
        waitFor([&] { return done; });
        QCOMPARE(engine.reports().size(), 3);
        // Order of the reports, not of the stored list.
        QCOMPARE(counted, (QStringList {"com.google.Chrome", "com.brave.Browser"}));
        QCOMPARE(mostAtOnce, 1);
        QCOMPARE(mostListedAtOnce, 1);
        QCOMPARE(engine.tabCounts(), (QHash<QString, int> {{"com.google.Chrome", 12}}));
        QCOMPARE(engine.tabCountFailures(), QSet<QString> {"com.brave.Browser"});
        QVERIFY(engine.countingTabs().isEmpty());
        // The failed browser leaves the list; the list stays sorted.
        QCOMPARE(defaults.value(SettingKey::tabCountBrowsers).toStringList(), QStringList {"com.google.Chrome"});
    }

    void countTabs()
    {
        QTemporaryDir dir;
        auto defaultsStore = test::iniSettings(dir.filePath(QStringLiteral("s.ini")));
        Settings& defaults = *defaultsStore;
        defaults.setValue(SettingKey::tabCountBrowsers, QStringList {"org.mozilla.firefox"});
        // Starts with no permits, so a count blocks in acquire until the test releases one. That
        // holds the first count open while the second is requested.
        QSemaphore release;
        std::optional<int> answer = 7;
        int runs = 0;
        BrowserEngine engine(Services {.settings = &defaults},
                             {[] { return QList<BrowserReport>(); },
                              [&](const Browser&) {
                                  ++runs;
                                  release.acquire();
                                  return answer;
                              }});
        const Browser chrome = *Browser::withBundleID(QStringLiteral("com.google.Chrome"));
        bool first = false;
        bool second = false;
        engine.countTabs(chrome, [&] { first = true; });
        QCOMPARE(engine.countingTabs(), QSet<QString> {chrome.bundleID});
        engine.countTabs(chrome, [&] { second = true; }); // ignored while the first runs
        // Holds without the event loop having run: the ignored call invokes its callback before
        // returning.
        QVERIFY(second);
        release.release();
        waitFor([&] { return first; });
        QCOMPARE(runs, 1);
        QCOMPARE(engine.tabCounts().value(chrome.bundleID), 7);
        // Chrome was not on the list before; a successful count adds it, in sorted position ahead
        // of Firefox.
        QCOMPARE(defaults.value(SettingKey::tabCountBrowsers).toStringList(),
                 (QStringList {"com.google.Chrome", "org.mozilla.firefox"}));

        // A failure drops the old count and takes the browser off the list.
        answer = std::nullopt;
        first = false;
        // The permit is handed out in advance, so this count passes acquire without waiting.
        release.release();
        engine.countTabs(chrome, [&] { first = true; });
        waitFor([&] { return first; });
        QVERIFY(!engine.tabCounts().contains(chrome.bundleID));
        QVERIFY(engine.tabCountFailures().contains(chrome.bundleID));
        QCOMPARE(defaults.value(SettingKey::tabCountBrowsers).toStringList(), QStringList {"org.mozilla.firefox"});
    }

    void noBrowserCountsTabsHere()
    {
        // Runs the real counter, not a lambda, over the known browsers.
        for (const Browser& browser : Browser::known())
            QCOMPARE(TabCounter::count(browser), std::nullopt);
    }

    void followUntilStopped()
    {
        std::atomic<int> inspections {0}; // counted on the engine's worker
        BrowserEngine engine({},
                             {[&] {
                                  ++inspections;
                                  return QList<BrowserReport>();
                              },
                              [](const Browser&) { return std::optional<int>(); }});
        engine.setFollowInterval(30);
        engine.follow();
        QCOMPARE(inspections, 0); // the first refresh comes one interval later
        waitFor([&] { return inspections >= 2; });
        engine.stopFollowing();
        // Gives an inspection already under way time to finish, so that it is not mistaken for a
        // new one after the snapshot.
        QTest::qWait(50);
        const int stoppedAt = inspections;
        QTest::qWait(150);
        QCOMPARE(inspections, stoppedAt);
    }
};

// No GUI is needed, only the core application whose event loop the waits use. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBrowserEngine)
#include "tst_BrowserEngine.moc"
