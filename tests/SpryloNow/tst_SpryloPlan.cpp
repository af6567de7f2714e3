/*
 * Puts made-up applications through SpryloPlan::build and checks which ones come back as offers to
 * quit or relaunch, for what reason, with what caution and whether ticked. A table of rows tries
 * one candidate at a time on either side of the thresholds. The remaining tests cover ids that are
 * never offered, applications that cannot be asked to quit, the order and length of the list, and
 * a desktop that reports no activations. Each test hands its candidates, with a Facts where the
 * defaults do not fit, to a local helper that calls the real function against a fixed present, so
 * the clock has no influence.
 */
#include "Platform/BundleAliases.h"
#include "SpryloNow/SpryloPlan.h"

#include <QtTest>

using namespace sprylo;
using Reason = SpryloPlan::Reason;
using Caution = SpryloPlan::Caution;
using Action = SpryloPlan::Action;

namespace {

// Ages are subtracted from this fixed UTC instant, so a row can sit exactly on a one-second
// boundary.
const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
constexpr uint64_t MiB = 1024 * 1024;

// The name is made from the pid ("App 1"), which keeps names distinct within a test; growth is
// looked up by that name.
AppCandidate app(int32_t pid, uint64_t bytes, std::optional<QString> bundle = std::nullopt, bool front = false)
{
    return AppCandidate {pid, QStringLiteral("App %1").arg(pid), std::move(bundle), bytes, front, 0};
}

// What the plan knows besides the candidates. Activity and busyness are keyed by pid, growth by
// application name and tab restoring by bundle id, so a fact under the wrong key would not reach
// its candidate.
struct Facts {
    QHash<int32_t, QDateTime> lastActive;
    // Two hours is past the one-hour idle limit, so with the defaults a large application with no
    // activity on record counts as unused for 7200 seconds.
    double watchedSeconds = 7200;
    QHash<QString, uint64_t> growth;
    QSet<QString> restores;
    QHash<int32_t, AppActivity> busy;
    bool idleKnown = true;
};

SpryloPlan build(const QList<AppCandidate>& candidates, const Facts& f = {})
{
    // The plan takes the moment watching began, not a length, so 3599.0 becomes a start 3,599,000
    // ms before the present.
    return SpryloPlan::build(candidates, f.lastActive, now.addMSecs(-qint64(f.watchedSeconds * 1000)), now, f.growth, f.restores,
                             f.busy, f.idleKnown);
}

// The outcome of one offer. A row that expects no offer leaves the whole value empty, while an
// empty caution means an offer that carries none.
struct Expected {
    Action action;
    Reason reason;
    bool suggested;
    std::optional<Caution> caution;
};

} // namespace

class TestSpryloPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One candidate through the rules.
    void oneCandidate_data()
    {
        QTest::addColumn<AppCandidate>("candidate");
        QTest::addColumn<double>("watched");
        QTest::addColumn<double>("activeSecondsAgo"); // < 0: never seen active
        // Values streamed into a row must have exactly the column's type, hence quint64(0) and
        // 7200.0 in the rows below; a plain 0 would be an int and be rejected.
        QTest::addColumn<quint64>("growth");
        QTest::addColumn<bool>("restores");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<std::optional<Expected>>("expected");

        const auto none = std::optional<Expected>();
        QTest::newRow("frontmost yields nothing")
            << app(1, 900 * MiB, std::nullopt, true) << 7200.0 << -1.0 << quint64(0) << false << false << none;
        // 150 * 1,048,576 is 157,286,400, so this is one byte short and the next row is exactly on
        // the limit.
        QTest::newRow("under 150 MiB yields nothing")
            << app(1, 157'286'399) << 7200.0 << -1.0 << quint64(0) << false << false << none;
        // Never seen active, the application is taken as idle for as long as it was watched, here
        // 3600 seconds. The hour itself already counts.
        QTest::newRow("150 MiB idle exactly an hour is suggested")
            << app(1, 157'286'400) << 3600.0 << -1.0 << quint64(0) << false << false
            << std::optional(Expected {Action::quit, Reason::unused(3600), true, std::nullopt});
        // A recorded activation takes precedence over the watched time, so the reason says 5000
        // and not 7200. Being busy removes only the tick, not the offer.
        QTest::newRow("idle but busy is offered unticked")
            << app(1, 400 * MiB) << 7200.0 << 5000.0 << quint64(0) << false << true
            << std::optional(Expected {Action::quit, Reason::unused(5000), false, std::nullopt});
        QTest::newRow("watched under an hour: large apps are merely open")
            << app(1, 300 * MiB) << 3599.0 << -1.0 << quint64(0) << false << false
            << std::optional(Expected {Action::quit, Reason::open(), false, std::nullopt});
        // Above the 150 MiB floor, but neither idle nor large enough for the open rule, which does
        // take the 300 MiB of the next row.
        QTest::newRow("200 MiB used a minute ago yields nothing")
            << app(1, 200 * MiB) << 7200.0 << 60.0 << quint64(0) << false << false << none;
        QTest::newRow("300 MiB used a minute ago is open")
            << app(1, 300 * MiB) << 7200.0 << 60.0 << quint64(0) << false << false
            << std::optional(Expected {Action::quit, Reason::open(), false, std::nullopt});
        // One byte below 1,073,741,824. At 200 MiB the open rule does not step in, so the growth
        // limit alone decides between this row and the next.
        QTest::newRow("growth just under 1 GiB gives no relaunch")
            << app(1, 200 * MiB, QStringLiteral("com.google.Chrome")) << 7200.0 << 60.0 << quint64(1'073'741'823) << true << false
            << none;
        QTest::newRow("a restoring browser that grew 1 GiB is relaunched")
            << app(1, 200 * MiB, QStringLiteral("com.google.Chrome")) << 7200.0 << 60.0 << quint64(1'073'741'824) << true << false
            << std::optional(Expected {Action::relaunch, Reason::grew(1'073'741'824), false, std::nullopt});
        QTest::newRow("a grown browser that loses its tabs falls to the open rule")
            << app(1, 500 * MiB, QStringLiteral("com.google.Chrome")) << 7200.0 << 60.0 << quint64(2'000'000'000) << false
            << false << std::optional(Expected {Action::quit, Reason::open(), false, std::nullopt});
        // This candidate meets the idle, grown and open rules at once; the idle rule wins, so it
        // is a quit and not a relaunch.
        QTest::newRow("idle beats grown") << app(1, 500 * MiB, QStringLiteral("com.google.Chrome")) << 7200.0 << -1.0
                                          << quint64(2'000'000'000) << true << false
                                          << std::optional(Expected {Action::quit, Reason::unused(7200), true, std::nullopt});
        // The caution takes the tick away although the two idle hours would otherwise earn it.
        QTest::newRow("an idle Rhythmbox may be playing")
            << app(1, 400 * MiB, QStringLiteral("org.gnome.Rhythmbox3")) << 7200.0 << -1.0 << quint64(0) << false << false
            << std::optional(Expected {Action::quit, Reason::unused(7200), false, Caution::mayBePlaying});
        QTest::newRow("an idle mpv may be playing")
            << app(1, 400 * MiB, QStringLiteral("mpv")) << 7200.0 << -1.0 << quint64(0) << false << false
            << std::optional(Expected {Action::quit, Reason::unused(7200), false, Caution::mayBePlaying});
        QTest::newRow("idle Debian Chromium may lose tabs")
            << app(1, 400 * MiB, BundleAliases::bundleIdentifier(QStringLiteral("chromium"))) << 7200.0 << -1.0 << quint64(0)
            << false << false << std::optional(Expected {Action::quit, Reason::unused(7200), false, Caution::mayLoseTabs});
        QTest::newRow("a Flatpak Chromium that grew and restores is relaunched")
            << app(1, 200 * MiB, BundleAliases::bundleIdentifier(QStringLiteral("org.chromium.Chromium"))) << 7200.0 << 60.0
            << quint64(1'073'741'824) << true << false
            << std::optional(Expected {Action::relaunch, Reason::grew(1'073'741'824), false, std::nullopt});
        QTest::newRow("idle Spotify may be playing")
            << app(1, 400 * MiB, QStringLiteral("com.spotify.client")) << 7200.0 << -1.0 << quint64(0) << false << false
            << std::optional(Expected {Action::quit, Reason::unused(7200), false, Caution::mayBePlaying});
        QTest::newRow("idle Firefox may lose tabs")
            << app(1, 400 * MiB, QStringLiteral("org.mozilla.firefox")) << 7200.0 << -1.0 << quint64(0) << false << false
            << std::optional(Expected {Action::quit, Reason::unused(7200), false, Caution::mayLoseTabs});
        // Compare the Firefox row: with its tabs restored there is no caution, and the tick stays.
        QTest::newRow("idle Arc that restores its tabs is ticked")
            << app(1, 400 * MiB, QStringLiteral("company.thebrowser.Browser")) << 7200.0 << -1.0 << quint64(0) << true << false
            << std::optional(Expected {Action::quit, Reason::unused(7200), true, std::nullopt});
    }

    void oneCandidate()
    {
        QFETCH(AppCandidate, candidate);
        QFETCH(double, watched);
        QFETCH(double, activeSecondsAgo);
        QFETCH(quint64, growth);
        QFETCH(bool, restores);
        QFETCH(bool, busy);
        QFETCH(std::optional<Expected>, expected);

        Facts f;
        f.watchedSeconds = watched;
        // A negative value leaves the pid out of the map, which is how the plan learns that the
        // application was never seen active.
        if (activeSecondsAgo >= 0)
            f.lastActive.insert(candidate.pid, now.addSecs(-qint64(activeSecondsAgo)));
        if (growth)
            f.growth.insert(candidate.name, growth);
        // Restoring is recorded per bundle id, so a candidate without one has no key to insert,
        // and reading the empty optional would be undefined.
        if (restores && candidate.bundleID)
            f.restores.insert(*candidate.bundleID);
        if (busy)
            f.busy.insert(candidate.pid, AppActivity::usingCPU(45));

        const SpryloPlan plan = build({candidate}, f);
        if (!expected) {
            QVERIFY(plan.items.isEmpty());
            return;
        }
        // A failed comparison returns from the test, so first() below is not reached on an empty
        // list.
        QCOMPARE(plan.items.size(), 1);
        const SpryloPlan::Item& item = plan.items.first();
        QCOMPARE(item.app, candidate);
        QCOMPARE(item.action, expected->action);
        QCOMPARE(item.reason, expected->reason);
        QCOMPARE(item.isSuggested, expected->suggested);
        QCOMPARE(item.caution, expected->caution);
        QCOMPARE(item.busy.has_value(), busy);
    }

    // The program itself, the Linux file managers and the desktop's shell, by
    // the ids their desktop entries give them (through the alias table, as
    // running applications carry them).
    void neverOffered_data()
    {
        QTest::addColumn<QString>("linuxId");
        for (const char* id : {"sprylo", "com.meridelkasto.sprylo", "org.gnome.Nautilus", "org.kde.dolphin", "nemo", "caja",
                               "caja-browser", "thunar", "Thunar", "pcmanfm", "pcmanfm-qt", "org.gnome.Shell",
                               "org.kde.plasmashell", "xfdesktop", "xfce4-panel", "mate-panel"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void neverOffered()
    {
        QFETCH(QString, linuxId);
        // At 900 MiB and idle for the default two hours this would be offered under any ordinary
        // id, so an empty plan can only come from the exclusion.
        const AppCandidate idle = app(1, 900 * MiB, BundleAliases::bundleIdentifier(linuxId));
        QVERIFY(build({idle}).items.isEmpty());
        // An application beside them is offered as before.
        QCOMPARE(build({idle, app(2, 900 * MiB, QStringLiteral("org.gnome.TextEditor"))}).items.size(), 1);
    }

    // One the desktop gives no way to ask to quit (a native Wayland window,
    // no exported quit action) is offered, never ticked.
    void cannotBeAskedIsNeverTicked()
    {
        AppCandidate unreachable = app(1, 900 * MiB, QStringLiteral("org.example.Writer"));
        unreachable.canBeAsked = false;
        // The unreachable application is the larger one, 900 against 800 MiB, so its second place
        // shows that ticked offers come before size.
        const SpryloPlan plan = build({unreachable, app(2, 800 * MiB)});
        QCOMPARE(plan.items.size(), 2);
        QCOMPARE(plan.items.at(1).app.pid, 1); // after the suggested one
        QCOMPARE(plan.items.at(1).reason, Reason::unused(7200));
        QVERIFY(!plan.items.at(1).isSuggested);
        QCOMPARE(plan.suggested().size(), 1);
    }

    void suggestedFirstLargestFirstAtMostEight()
    {
        QList<AppCandidate> candidates;
        Facts f;
        for (int i = 0; i < 12; ++i) {
            // Sizes run from 310 MiB for pid 100 to 420 MiB for pid 111, all big enough for the
            // open rule.
            candidates << app(100 + i, uint64_t(310 + 10 * i) * MiB);
            // The even ones were used a minute ago: merely open.
            if (i % 2 == 0)
                f.lastActive.insert(100 + i, now.addSecs(-60));
        }
        const SpryloPlan plan = build(candidates, f);
        QList<int32_t> order;
        for (const auto& item : plan.items)
            order << item.app.pid;
        // The six idle odd pids come first, largest to smallest, then the two largest open ones,
        // 110 and 108. The limit of eight drops 106, 104, 102 and 100.
        QCOMPARE(order, (QList<int32_t> {111, 109, 107, 105, 103, 101, 110, 108}));
        QCOMPARE(plan.suggested().size(), 6);
        QVERIFY(build({}).items.isEmpty());
    }

    // With activations unknown, a missing activity record no longer means idle. The 400 MiB
    // application falls to the open rule and the 200 MiB one gets no offer, though both would
    // otherwise be unused for 7200 seconds.
    void withoutSeeingActivationsNothingIsIdle()
    {
        Facts f;
        f.idleKnown = false;
        const SpryloPlan plan = build({app(1, 400 * MiB), app(2, 200 * MiB)}, f);
        QCOMPARE(plan.items.size(), 1);
        QCOMPARE(plan.items.first().reason, Reason::open());
        QVERIFY(plan.suggested().isEmpty());
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestSpryloPlan)
#include "tst_SpryloPlan.moc"
