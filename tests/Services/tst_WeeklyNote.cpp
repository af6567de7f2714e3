/*
 * Checks the weekly summary note: its wording, whether there is enough to say, when it is due, and
 * how it reaches the notification center. Wording and building are tested as plain functions of
 * the week's data. The scheduler is driven through check() with a clock, an on/off switch and a
 * gathering function that the test controls, so weeks pass without waiting. Its week start lives
 * in settings and moves forward when a check uses up a week, whether or not a note is posted.
 */
#include "Services/SystemNoteNotifier.h"
#include "Services/WeeklyNote.h"
#include "Services/WeeklyNoteScheduler.h"
#include "TestSettings.h"

#include "RecordingNotificationCenter.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;

namespace {

constexpr uint64_t GiB = 1073741824ULL;

// Without a name the slowdown has no culprit at all, and bytes is then ignored.
Slowdown slowdown(const char* culprit = nullptr, uint64_t bytes = 3 * GiB)
{
    Slowdown s;
    if (culprit)
        s.culprit = Slowdown::Culprit {QString::fromLatin1(culprit), bytes, std::nullopt};
    return s;
}

// Answers within the call, so a check is complete when it returns unless the gathering itself is
// delayed.
class FakeNotifier final : public NoteNotifying {
public:
    bool allowed = true;
    QList<WeeklyNote> posted;
    void canNotify(std::function<void(bool)> answer) override { answer(allowed); }
    void post(const WeeklyNote& note) override { posted << note; }
};

} // namespace

class TestWeeklyNote : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slowdownSentence_data()
    {
        QTest::addColumn<QList<Slowdown>>("slowdowns");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("one") << QList<Slowdown> {slowdown("Safari", 3 * GiB)}
                             << "This week: 1 slowdown, while Safari was using 3 GiB.";
        // The amount named is the smallest of the group, here exactly 1 GiB, not the 5 GiB of the
        // other. Reaching the limit already counts as "over".
        QTest::newRow("both over 1 GB") << QList<Slowdown> {slowdown("Music", 5 * GiB), slowdown("Music", GiB)}
                                        << "This week: 2 slowdowns, both while Music was over 1 GiB.";
        // One byte less than 1 GiB leaves no whole amount to name, so the sentence falls back to
        // "using the most memory".
        QTest::newRow("both just under 1 GB") << QList<Slowdown> {slowdown("Mail", 5 * GiB), slowdown("Mail", GiB - 1)}
                                              << "This week: 2 slowdowns, both while Mail was using the most memory.";
        // The smallest value is 2 GiB, so the 3 GiB one does not raise the claim. It must hold for
        // each slowdown it speaks of.
        QTest::newRow("all 3") << QList<Slowdown> {slowdown("Music", 2 * GiB), slowdown("Music", 3 * GiB),
                                                   slowdown("Music", 2 * GiB + 5)}
                               << "This week: 3 slowdowns, all 3 while Music was over 2 GiB.";
        // Two apps have two slowdowns each. The one first in the alphabet wins although the other
        // comes first in the list, which keeps the sentence the same for any order of input.
        QTest::newRow("tie broken by name") << QList<Slowdown> {slowdown("Safari"), slowdown("Mail"), slowdown("Safari"),
                                                                slowdown("Mail"), slowdown()}
                                            << "This week: 5 slowdowns, 2 of them while Mail was using the most memory.";
        QTest::newRow("all different") << QList<Slowdown> {slowdown("A"), slowdown("B"), slowdown("C")}
                                       << "This week: 3 slowdowns.";
        QTest::newRow("no culprits") << QList<Slowdown> {slowdown(), slowdown(), slowdown()} << "This week: 3 slowdowns.";
        // With more than one slowdown, an app behind just one of them is not named, as that shows
        // no pattern.
        QTest::newRow("one culprit of two") << QList<Slowdown> {slowdown("A"), slowdown()} << "This week: 2 slowdowns.";
    }

    void slowdownSentence()
    {
        QFETCH(QList<Slowdown>, slowdowns);
        QFETCH(QString, sentence);
        QCOMPARE(WeeklyNote::slowdownSentence(slowdowns), std::optional(sentence));
    }

    void build_data()
    {
        QTest::addColumn<int>("slowdowns");
        QTest::addColumn<double>("watched");
        QTest::addColumn<ImpactTotals>("impact");
        QTest::addColumn<std::optional<uint64_t>>("caches");
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<bool>("opensCheckUp");

        using Body = std::optional<QString>;
        ImpactTotals none;
        ImpactTotals onlySlowdowns;
        onlySlowdowns.slowdownsExplained = 3;
        ImpactTotals didThings;
        didThings.clearedBytes = 2400000000ULL;
        didThings.appsRemoved = 1;
        didThings.slowdownsExplained = 2;
        const double hours30 = 30 * 3600.0;
        QTest::newRow("nothing at all") << 0 << hours30 << none << std::optional<uint64_t>() << Body() << false;
        // Explaining slowdowns is not by itself worth a note, even when the count is above zero.
        QTest::newRow("only explained slowdowns") << 0 << hours30 << onlySlowdowns << std::optional<uint64_t>() << Body() << false;
        // After only 20 hours of watching, "no slowdowns" would claim too much, so that sentence
        // is left out. With 30 hours it appears, as in the next row.
        QTest::newRow("caches, under a day watched")
            << 0 << 20 * 3600.0 << none << std::optional<uint64_t>(1500000000ULL)
            << Body("1.5 GB of caches can be cleared without downloading anything.") << true;
        // The limit is inclusive: 1000000000 bytes make a note, and one byte less makes none.
        QTest::newRow("caches at the threshold")
            << 0 << hours30 << none << std::optional<uint64_t>(1000000000ULL)
            << Body("This week: no slowdowns. 1 GB of caches can be cleared without downloading anything.") << true;
        QTest::newRow("caches just under") << 0 << hours30 << none << std::optional<uint64_t>(999999999ULL) << Body() << false;
        QTest::newRow("everything") << 1 << hours30 << didThings << std::optional<uint64_t>(2000000000ULL)
                                    << Body("This week: 1 slowdown, while Safari was using 3 GiB. Sprylo moved 2.4 GB to the Trash and "
                                            "removed 1 app. 2 GB of caches can be cleared without downloading anything.")
                                    << true;
        // A slowdown that did happen is reported however short the watching was. The check-up is
        // opened only in the rows whose text offers caches to clear.
        QTest::newRow("slowdowns alone") << 2 << 0.0 << none << std::optional<uint64_t>()
                                         << Body("This week: 2 slowdowns, both while Safari was over 3 GiB.") << false;
    }

    void build()
    {
        QFETCH(int, slowdowns);
        QFETCH(double, watched);
        QFETCH(ImpactTotals, impact);
        QFETCH(std::optional<uint64_t>, caches);
        QFETCH(std::optional<QString>, body);
        QFETCH(bool, opensCheckUp);
        WeeklyNote::Week week;
        for (int i = 0; i < slowdowns; ++i)
            week.slowdowns << slowdown("Safari");
        week.watchedDuration = watched;
        week.impact = impact;
        week.clearableCacheBytes = caches;
        const std::optional<WeeklyNote> note = WeeklyNote::build(week);
        // Presence is compared first, so a row that expects no note can stop below before either
        // optional is read.
        QCOMPARE(note.has_value(), body.has_value());
        if (!note)
            return;
        QCOMPARE(note->title, QStringLiteral("Your computer this week"));
        QCOMPARE(note->body, *body);
        QCOMPARE(note->opensCheckUp, opensCheckUp);
    }

    void scheduler()
    {
        QTemporaryDir dir;
        auto defaultsStore = test::iniSettings(dir.filePath(QStringLiteral("s.ini")));
        Settings& defaults = *defaultsStore;
        auto notifier = std::make_shared<FakeNotifier>();
        bool enabled = true;
        // UTC has no clock changes, so a day is exactly 86400 seconds in the sums below.
        QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        QList<QDateTime> gatheredSince;
        WeeklyNote::Week week;
        // Above the 1 GB limit, so this week is worth a note even without slowdowns.
        week.clearableCacheBytes = 1500000000ULL;
        // The lambdas read enabled, week and now by reference, so changing those variables steers
        // later checks of the same scheduler.
        WeeklyNoteScheduler scheduler({&defaults, notifier, [&] { return enabled; },
                                       [&](const QDateTime& since, std::function<void(WeeklyNote::Week)> done) {
                                           gatheredSince << since;
                                           done(week);
                                       },
                                       [&] { return now; }});
        const auto key = SettingKey::weeklyNoteWeekStart;

        // The first check only begins the week.
        scheduler.check();
        QCOMPARE(scheduler.weekStart(), std::optional(now));
        const QDateTime start = now;

        now = start.addSecs(7 * 86400 - 3600); // 6 days 23 hours
        scheduler.check();
        QVERIFY(gatheredSince.isEmpty());
        QCOMPARE(scheduler.weekStart(), std::optional(start));

        now = start.addSecs(7 * 86400); // exactly a week
        scheduler.check();
        QCOMPARE(gatheredSince, QList<QDateTime> {start});
        QCOMPARE(notifier->posted.size(), 1);
        QVERIFY(notifier->posted.first().opensCheckUp);
        QCOMPARE(scheduler.weekStart(), std::optional(now));

        // Ten days later: gathered from a week before now; denied: nothing
        // posted, the week still used up.
        const QDateTime previous = now;
        now = previous.addSecs(10 * 86400);
        notifier->allowed = false;
        scheduler.check();
        // The gathering never reaches back more than 7 days. Starting from the old week start
        // would cover 10 days and call them "this week".
        QCOMPARE(gatheredSince.last(), now.addSecs(-7 * 86400));
        QCOMPARE(notifier->posted.size(), 1);
        // Moving the start even when notifications are denied keeps the same week from being
        // gathered again at the next check.
        QCOMPARE(scheduler.weekStart(), std::optional(now));
        QVERIFY(!scheduler.isChecking());

        // Nothing worth a note: the week start still moves.
        notifier->allowed = true;
        // An empty week with 30 hours watched builds no note, like the "nothing at all" row of
        // build_data().
        week = WeeklyNote::Week {};
        week.watchedDuration = 30 * 3600.0;
        now = now.addSecs(8 * 86400);
        scheduler.check();
        QCOMPARE(notifier->posted.size(), 1);
        QCOMPARE(scheduler.weekStart(), std::optional(now));

        // Off removes the week start; on again only begins a new week.
        enabled = false;
        scheduler.check();
        QVERIFY(!defaults.contains(key));
        enabled = true;
        // Had the old start survived the switch-off, 30 days would make a note due at once. The
        // unchanged count of gatherings shows that nothing was due.
        now = now.addSecs(30 * 86400);
        const qsizetype gathered = gatheredSince.size();
        scheduler.check();
        QCOMPARE(gatheredSince.size(), gathered);
        QCOMPARE(scheduler.weekStart(), std::optional(now));

        // A stored value that is not a date counts as no week start.
        defaults.setValue(key, QStringLiteral("yesterday"));
        // Without this, a damaged setting could stop the notes or make them come at the wrong
        // time; as no week start it simply begins a new week.
        QCOMPARE(scheduler.weekStart(), std::nullopt);
    }

    void postsThroughTheNotificationCenter()
    {
        test::RecordingNotificationCenter center;
        SystemNoteNotifier notifier(center);
        QList<bool> answers;
        notifier.canNotify([&](bool allowed) { answers << allowed; });
        // An authorization error is passed on as a plain "not allowed", so the caller needs to
        // handle only yes or no.
        center.authorizationError = QStringLiteral("no notification server");
        notifier.canNotify([&](bool allowed) { answers << allowed; });
        QCOMPARE(answers, (QList<bool> {true, false}));

        notifier.post(WeeklyNote {QStringLiteral("Your computer this week"), QStringLiteral("Body."), true});
        QCOMPARE(center.posted.size(), 1);
        // The flag travels in the map, so that a click on the notification can still tell whether
        // to open the check-up.
        QCOMPARE(center.posted.first(),
                 (NotificationContent {QStringLiteral("Your computer this week"), QStringLiteral("Body."),
                                       QStringLiteral("sprylo.weekly-note"), QVariantMap {{QStringLiteral("opensCheckUp"), true}}}));
    }

    void secondCheckWhileGathering()
    {
        QTemporaryDir dir;
        auto defaultsStore = test::iniSettings(dir.filePath(QStringLiteral("s.ini")));
        Settings& defaults = *defaultsStore;
        const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        // A start stored beforehand makes the very first check due, since the clock below stands 8
        // days later. Without it that check would only begin a week.
        defaults.setValue(SettingKey::weeklyNoteWeekStart, start);
        auto notifier = std::make_shared<FakeNotifier>();
        std::function<void(WeeklyNote::Week)> pending;
        int gathers = 0;
        WeeklyNoteScheduler scheduler({&defaults, notifier, [] { return true; },
                                       [&](const QDateTime&, std::function<void(WeeklyNote::Week)> done) {
                                           ++gathers;
                                           // Keeping the callback instead of calling it leaves the
                                           // gathering open, so the test decides when it ends.
                                           pending = done;
                                       },
                                       [&] { return start.addSecs(8 * 86400); }});
        scheduler.check();
        QVERIFY(scheduler.isChecking());
        // The week start has not been used up yet, so the week is still due; only the running
        // gathering holds this second check back. Otherwise the user could get the same note
        // twice.
        scheduler.check();
        QCOMPARE(gathers, 1);
        WeeklyNote::Week week;
        week.slowdowns << slowdown("Safari");
        // Delivering the week ends the check and posts the one note, all within this call.
        pending(week);
        QVERIFY(!scheduler.isChecking());
        QCOMPARE(notifier->posted.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestWeeklyNote)
#include "tst_WeeklyNote.moc"
