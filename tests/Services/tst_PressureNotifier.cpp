/*
 * Checks when notices about critical memory pressure and low disk space are posted, and what they
 * say. Fixture feeds snapshots to a PressureNotifier that has a hand-moved clock, a recording
 * center and callbacks for the disk capacity and the clearable caches. Pressure is judged from the
 * snapshot, while the disk decision runs later from the event loop and may wait for the cache
 * answer. The timing tests move the clock around three waits: 300 s between pressure notices, 600
 * s between disk checks and a day after a disk notice.
 */
#include "Services/PressureNotifier.h"

#include "Core/ByteFormat.h"
#include "Core/Log.h"
#include "Services/Preferences.h"

#include "UserServices.h"

#include <QtTest>

using namespace sprylo;

namespace {

MemorySnapshot at(PressureLevel level, uint64_t swapUsed = 0)
{
    MemorySnapshot s;
    s.pressureLevel = level;
    s.swapUsedBytes = swapUsed;
    return s;
}

// A notifier with everything it talks to, in a temporary home.
struct Fixture : test::UserServices {
    // The services come from the base class, so they exist before the notifier is built and are
    // destroyed after it.
    PressureNotifier notifier {preferences, center, clock};
    // Empty until a test sets it, and then no disk notice is expected:
    // settingOffStillFollowsLevel() relies on this, as low-disk notices stay on there.
    std::optional<VolumeCapacity> volume;
    int cacheQuestions = 0;
    std::function<void(std::optional<uint64_t>)> pendingAnswer;

    Fixture()
    {
        notifier.setVolumeCapacity([this] { return volume; });
        notifier.setClearableCacheBytes([this](auto completion) {
            ++cacheQuestions;
            // The completion is kept and not called, so a test decides when the answer arrives, or
            // whether it does at all.
            pendingAnswer = std::move(completion);
        });
    }

    // One snapshot at the current time, then lets the deferred disk decision
    // run and answers the cache question when one was asked.
    void evaluate(PressureLevel level, std::optional<std::optional<uint64_t>> cacheAnswer = std::nullopt)
    {
        notifier.evaluate(at(level), std::nullopt);
        // Without this the disk decision would still be queued and no question would have been
        // asked yet.
        QCoreApplication::processEvents();
        // The two optionals mean different things. An empty outer one leaves the question pending;
        // an outer one holding an empty inner one answers that the size is unknown. The exchange
        // clears pendingAnswer before the call, so an answer is given once and a question asked
        // during the call is not lost.
        if (pendingAnswer && cacheAnswer)
            std::exchange(pendingAnswer, nullptr)(*cacheAnswer);
    }

    QStringList titles() const
    {
        QStringList result;
        for (const auto& content : center.posted)
            result << content.title;
        return result;
    }
};

} // namespace

class TestPressureNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void criticalPressure_data()
    {
        QTest::addColumn<QString>("levels"); // one letter a second: n, w, c; "-" waits 300 s
        QTest::addColumn<int>("notifications");
        // The first c, at 1 s, posts. The last c, at 4 s, enters critical again but only 3 s
        // later, so it stays silent.
        QTest::newRow("returns within 300 s") << "nccwc" << 1;
        QTest::newRow("warning straight to critical") << "wc" << 1;
        QTest::newRow("critical persists") << "cccc" << 1;
        // The first c posts at 0 s, w follows at 1 s, and the wait moves the last c to 302 s, past
        // the 300 s limit.
        QTest::newRow("returns after 300 s") << "cw-c" << 2;
        QTest::newRow("never critical") << "nwnw" << 0;
    }
    void criticalPressure()
    {
        QFETCH(QString, levels);
        QFETCH(int, notifications);
        Fixture f;
        // Keeps disk notices out of the count.
        f.preferences.setNotifyOnLowDisk(false);
        for (QChar c : levels) {
            if (c == '-') {
                f.clock.advance(300);
                continue;
            }
            f.evaluate(c == 'c' ? PressureLevel::critical : c == 'w' ? PressureLevel::warning : PressureLevel::normal);
            f.clock.advance(1);
        }
        QCOMPARE(f.center.posted.size(), notifications);
    }

    // With the setting off the level is still followed, so turning it on
    // while critical waits for the next entry into critical.
    void settingOffStillFollowsLevel()
    {
        Fixture f;
        f.preferences.setNotifyOnCriticalPressure(false);
        f.evaluate(PressureLevel::critical);
        f.preferences.setNotifyOnCriticalPressure(true);
        // Longer than the 300 s wait, so the silence below can only come from the level not having
        // changed.
        f.clock.advance(400);
        f.evaluate(PressureLevel::critical);
        QVERIFY(f.center.posted.isEmpty());
        // Leaving critical and coming back is a new entry. It posts without any wait, because no
        // pressure notice has gone out before.
        f.evaluate(PressureLevel::warning);
        f.evaluate(PressureLevel::critical);
        QCOMPARE(f.center.posted.size(), 1);
    }

    void memoryAlertTexts()
    {
        ProcessGroup top;
        top.name = QStringLiteral("Firefox");
        top.footprintBytes = 3ull << 30;
        // With a top app the text names it and its footprint; without one, as below, it gives the
        // swap in use. The sizes go through ByteFormat, so the test does not depend on how numbers
        // are written.
        const auto withTop = PressureNotifier::memoryAlert(top, 0);
        QCOMPARE(withTop.title, QStringLiteral("Memory is critically low"));
        QCOMPARE(withTop.body,
                 QStringLiteral("Firefox is using ") + ByteFormat::bytes(3ull << 30)
                     + QStringLiteral(". Quitting what you aren\u2019t using gives memory back right away."));
        QCOMPARE(withTop.categoryIdentifier, QStringLiteral("sprylo.critical-pressure"));
        const auto withoutTop = PressureNotifier::memoryAlert(std::nullopt, 2ull << 30);
        QCOMPARE(withoutTop.body,
                 QStringLiteral("The system is out of headroom and has ") + ByteFormat::bytes(2ull << 30)
                     + QStringLiteral(" in swap. Quitting what you aren\u2019t using gives memory back right away."));
    }

    void lowDisk_data()
    {
        QTest::addColumn<uint64_t>("total");
        QTest::addColumn<uint64_t>("available");
        QTest::addColumn<std::optional<uint64_t>>("caches");
        QTest::addColumn<QString>("title"); // empty: nothing posted
        QTest::addColumn<bool>("asked");
        // The limits are neither a fixed share nor a fixed amount. 50 GB free of 500 GB (10
        // percent) is not low, yet 7 GB of 64 GB (about 11 percent) is. 20 GB is critical on the
        // big disk, while 7 GB is not on the small one.
        const uint64_t big = 500'000'000'000, small = 64'000'000'000;
        QTest::newRow("low, caches worth it")
            << big << uint64_t(40'000'000'000) << std::optional<uint64_t>(600'000'000) << "Your disk is getting full" << true;
        // On a disk that is low but not critical, a notice is worth posting only if enough can be
        // cleared: 600 MB is enough, 400 MB is not.
        QTest::newRow("low, caches too small")
            << big << uint64_t(40'000'000'000) << std::optional<uint64_t>(400'000'000) << "" << true;
        QTest::newRow("low, no answer") << big << uint64_t(40'000'000'000) << std::optional<uint64_t>() << "" << true;
        // A critical disk is reported even without an answer about caches, with the text that
        // points to storage.
        QTest::newRow("critical, no caches")
            << big << uint64_t(20'000'000'000) << std::optional<uint64_t>() << "System disk nearly full" << true;
        // Exactly 500 MB still counts as enough, so the caches text wins over the plain one.
        QTest::newRow("critical, caches exactly 500 MB")
            << big << uint64_t(20'000'000'000) << std::optional<uint64_t>(500'000'000) << "Your disk is almost full" << true;
        QTest::newRow("small disk low, not critical")
            << small << uint64_t(7'000'000'000) << std::optional<uint64_t>() << "" << true;
        QTest::newRow("small disk critical")
            << small << uint64_t(3'999'999'999) << std::optional<uint64_t>() << "System disk nearly full" << true;
        // The caches are large enough here, but the disk is not low, so the question must not even
        // be asked.
        QTest::newRow("not low") << big << uint64_t(50'000'000'000) << std::optional<uint64_t>(900'000'000) << "" << false;
    }
    void lowDisk()
    {
        QFETCH(uint64_t, total);
        QFETCH(uint64_t, available);
        QFETCH(std::optional<uint64_t>, caches);
        QFETCH(QString, title);
        QFETCH(bool, asked);
        Fixture f;
        f.preferences.setNotifyOnCriticalPressure(false);
        f.volume = VolumeCapacity {total, available};
        // Passing caches fills the outer optional even when the row holds none, so the question is
        // answered in each row that asks it.
        f.evaluate(PressureLevel::normal, caches);
        QCOMPARE(f.cacheQuestions, asked ? 1 : 0);
        QCOMPARE(f.titles(), title.isEmpty() ? QStringList() : QStringList {title});
        // The time is stored only with a posted notice. A check that posts nothing must not start
        // the day of silence.
        QCOMPARE(f.preferences.settings().contains(SettingKey::lastDiskAlert), !title.isEmpty());
    }

    void diskAlertBodies()
    {
        const VolumeCapacity volume {500'000'000'000, 20'000'000'000};
        // Both alerts build their text from the values passed in, so no notifier or clock is
        // needed. They must carry different categories, because the category decides where a click
        // leads.
        const auto caches = DiskAlert::cachesToClear(volume, 600'000'000).content();
        QCOMPARE(caches.body,
                 ByteFormat::diskBytes(600'000'000) + QStringLiteral(" of caches can be cleared, nothing to download. Only ")
                     + ByteFormat::diskBytes(20'000'000'000)
                     + QStringLiteral(" is free, and you\u2019ll see the list before anything moves."));
        QCOMPARE(caches.categoryIdentifier, QStringLiteral("sprylo.disk-caches"));
        const auto full = DiskAlert::nearlyFull(volume).content();
        QCOMPARE(full.body,
                 QStringLiteral("Only ") + ByteFormat::diskBytes(20'000'000'000)
                     + QStringLiteral(" is free, so updates and saves can fail and apps can stop working. "
                                      "Storage shows what\u2019s using the space."));
        QCOMPARE(full.categoryIdentifier, QStringLiteral("sprylo.disk-full"));
    }

    // The disk is looked at every 600 s at most, and after a notification
    // not again for a day.
    void diskTiming()
    {
        Fixture f;
        f.volume = VolumeCapacity {500'000'000'000, 20'000'000'000};
        f.evaluate(PressureLevel::normal, std::optional<uint64_t>());
        QCOMPARE(f.center.posted.size(), 1);
        f.clock.advance(599);
        // Far less space than before, to show that a worsening disk does not cut the wait short.
        f.volume = VolumeCapacity {500'000'000'000, 1'000'000'000};
        f.evaluate(PressureLevel::normal, std::optional<uint64_t>());
        // Brings the clock to 86,399 s after the notice, one second short of a day.
        f.clock.advance(86'400 - 599 - 1);
        f.evaluate(PressureLevel::normal, std::optional<uint64_t>());
        QCOMPARE(f.center.posted.size(), 1);
        QCOMPARE(f.cacheQuestions, 1);
        f.clock.advance(600); // the next check after the day is over
        f.evaluate(PressureLevel::normal, std::optional<uint64_t>());
        QCOMPARE(f.center.posted.size(), 2);

        // "lastDiskAlert" outlives the notifier.
        PressureNotifier next(f.preferences, f.center, f.clock);
        next.setVolumeCapacity([&f] { return f.volume; });
        // The clock still stands at the second notice, and this notifier has made no check of its
        // own. The stored time is what has to keep it silent.
        next.evaluate(at(PressureLevel::normal), std::nullopt);
        QCoreApplication::processEvents();
        QCOMPARE(f.center.posted.size(), 2);
    }

    // While the cache question is pending no second check starts, and the
    // answer posts nothing if the setting was turned off meanwhile.
    void pendingCacheQuestion()
    {
        Fixture f;
        f.volume = VolumeCapacity {500'000'000'000, 20'000'000'000};
        f.evaluate(PressureLevel::normal);
        QVERIFY(f.pendingAnswer);
        // More than 600 s, so the spacing of checks cannot be what holds back the second question.
        f.clock.advance(700);
        f.evaluate(PressureLevel::normal);
        QCOMPARE(f.cacheQuestions, 1);
        f.preferences.setNotifyOnLowDisk(false);
        // 900 MB on a critical disk would normally post, so the empty list shows that the setting
        // is read again when the answer arrives.
        std::exchange(f.pendingAnswer, nullptr)(std::optional<uint64_t>(900'000'000));
        QVERIFY(f.center.posted.isEmpty());
        QVERIFY(!f.preferences.settings().contains(SettingKey::lastDiskAlert));

        // The skipped check did not move the 600 s clock: the next one runs.
        f.preferences.setNotifyOnLowDisk(true);
        // The clock has not moved since the skipped check at 700 s. Had that one counted, this
        // check would be refused for another 600 s.
        f.evaluate(PressureLevel::normal, std::optional<uint64_t>());
        QCOMPARE(f.cacheQuestions, 2);
        QCOMPARE(f.titles(), QStringList {"System disk nearly full"});
    }

    void permissionRequest()
    {
        Fixture f;
        f.preferences.setNotifyOnCriticalPressure(false);
        f.preferences.setNotifyOnLowDisk(false);
        // The weekly note is off by default, so with the other two off there is nothing to ask
        // permission for. Turning on the weekly note alone is enough to ask, as the second half
        // shows.
        PressureNotifier::requestPermissionIfAlertsAreOn(f.preferences, f.center);
        QCOMPARE(f.center.authorizationRequests, 0);

        f.preferences.setWeeklyNote(true);
        f.center.authorizationError = QStringLiteral("The name org.freedesktop.Notifications was not provided");
        RecentLog::install();
        // Empties the log after installing it, so the single entry expected below comes from the
        // failed request.
        RecentLog::clear();
        PressureNotifier::requestPermissionIfAlertsAreOn(f.preferences, f.center);
        QCOMPARE(f.center.authorizationRequests, 1);
        QCOMPARE(RecentLog::entries().size(), 1);
        QCOMPARE(RecentLog::entries().first().message,
                 QStringLiteral("Notification authorization failed: The name org.freedesktop.Notifications was not provided"));
    }
};

// Needs no display, but still creates the QCoreApplication whose event loop Fixture::evaluate()
// runs.
QTEST_GUILESS_MAIN(TestPressureNotifier)
#include "tst_PressureNotifier.moc"
