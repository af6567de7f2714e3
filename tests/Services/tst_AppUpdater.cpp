/*
 * Runs the updater as version 1.2.0 against scripted replies instead of the network. The feed
 * address comes from a setting, the updater passes it to the fetch function it was given, and the
 * reply is judged as a newer release, up to date or failed. A check the user starts reports
 * through userCheckFinished, while a scheduled one only leaves a pending version behind. The
 * fixture replies before the fetch call returns, so results can be read straight after a check
 * without running an event loop.
 */
#include "Services/AppUpdater.h"

#include "Core/Settings.h"
#include "TestHome.h"
#include "TestSettings.h"

#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

namespace {

// A feed with a single release, whose version also ends its link: feed("1.3.0") offers 1.3.0 with
// a link ending in 1.3.0.
QByteArray feed(const char* version)
{
    return QByteArray("<rss xmlns:sparkle=\"x\"><channel><item><sparkle:shortVersionString>") + version
        + "</sparkle:shortVersionString><link>https://example.org/sprylo/" + version + "</link></item></channel></rss>";
}

} // namespace

class TestAppUpdater : public QObject {
    Q_OBJECT

    struct Fixture {
        // The order of these members matters: the settings file lies in the home, and the updater
        // is built on the settings. They are destroyed in reverse, so the updater goes first.
        TestHome home;
        std::unique_ptr<Settings> settings = iniSettings(home.configHome() + QStringLiteral("/s.ini"));
        QList<QUrl> asked;
        // Left empty, it stands for a request that got no reply.
        std::optional<QByteArray> answer;
        AppUpdater updater {*settings,
                            [this](const QUrl& url, std::function<void(std::optional<QByteArray>)> reply) {
                                // Each address is noted before the reply, so a test can also prove
                                // that nothing was fetched.
                                asked << url;
                                reply(answer);
                            },
                            QStringLiteral("1.2.0")};
    };

private Q_SLOTS:
    // Only an https feed is taken; the program carries none of its own.
    void feedOverride_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("https") << "https://example.org/appcast.xml" << true;
        QTest::newRow("plain http") << "http://example.org/appcast.xml" << false;
        QTest::newRow("a file") << "file:///tmp/appcast.xml" << false;
        QTest::newRow("not an address") << "appcast" << false;
    }
    void feedOverride()
    {
        QFETCH(QString, value);
        QFETCH(bool, taken);
        Fixture f;
        // The row without a value leaves the setting unset instead of storing an empty text. The
        // updater already exists here, so the setting has to take effect without building a new
        // one.
        if (!value.isEmpty())
            f.settings->setValue(SettingKey::updateFeedOverride, value);
        QCOMPARE(f.updater.feedUrl().has_value(), taken);
        QCOMPARE(f.updater.canCheckForUpdates(), taken);
        QSignalSpy finished(&f.updater, &AppUpdater::userCheckFinished);
        f.updater.checkForUpdates();
        // The signal comes exactly once in every row, even with no feed to ask; otherwise whoever
        // waits for the check would never hear of its end.
        QCOMPARE(finished.count(), 1);
        if (!taken) {
            QVERIFY(f.asked.isEmpty()); // nothing is fetched from anywhere else
            QCOMPARE(finished.first().first().value<AppUpdater::CheckResult>().kind, AppUpdater::CheckResult::Kind::noFeed);
        }
    }

    // A scheduled check that finds a newer version leaves a reminder; one the
    // user started shows it at once and leaves none.
    void remindsOnlyOfWhatAScheduledCheckFound()
    {
        Fixture f;
        f.settings->setValue(SettingKey::updateFeedOverride, QStringLiteral("https://example.org/appcast.xml"));
        f.answer = feed("1.3.0");
        QSignalSpy finished(&f.updater, &AppUpdater::userCheckFinished);
        f.updater.checkForUpdates();
        QCOMPARE(finished.count(), 1);
        const auto result = finished.first().first().value<AppUpdater::CheckResult>();
        QCOMPARE(result.kind, AppUpdater::CheckResult::Kind::available);
        QCOMPARE(result.release->version, QStringLiteral("1.3.0"));
        QCOMPARE(result.release->link, QUrl(QStringLiteral("https://example.org/sprylo/1.3.0")));
        QVERIFY(!f.updater.pendingVersion());

        f.updater.scheduledCheck();
        QCOMPARE(f.updater.pendingVersion(), QStringLiteral("1.3.0"));
        QCOMPARE(finished.count(), 1); // the schedule asks nothing of the user
        // Attending to the update clears the reminder, though the release is still newer than the
        // running version.
        f.updater.attendToUpdate();
        QVERIFY(!f.updater.pendingVersion());

        // With automatic checks off the schedule reads nothing.
        f.updater.setAutomaticallyChecks(false);
        // The requests so far are counted first, because the earlier checks have already asked.
        const qsizetype asked = f.asked.size();
        f.updater.scheduledCheck();
        QCOMPARE(f.asked.size(), asked);
        QVERIFY(!f.updater.pendingVersion());
    }

    void upToDateAndUnreadable_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("kind");
        // The running version is 1.2.0, so an offer of the same number is not an update, and
        // neither is 1.1.9.
        QTest::newRow("same version") << feed("1.2.0") << true << int(AppUpdater::CheckResult::Kind::upToDate);
        QTest::newRow("older") << feed("1.1.9") << true << int(AppUpdater::CheckResult::Kind::upToDate);
        QTest::newRow("no network") << QByteArray() << false << int(AppUpdater::CheckResult::Kind::failed);
        // A reply did arrive, but with no release in it. That counts as failed and not as up to
        // date, just like no reply at all.
        QTest::newRow("not a feed") << QByteArray("<html>") << true << int(AppUpdater::CheckResult::Kind::failed);
    }
    void upToDateAndUnreadable()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, answered);
        QFETCH(int, kind);
        Fixture f;
        f.settings->setValue(SettingKey::updateFeedOverride, QStringLiteral("https://example.org/appcast.xml"));
        // Without this the fixture's answer stays empty, which is how the row without a network is
        // played.
        if (answered)
            f.answer = body;
        QSignalSpy finished(&f.updater, &AppUpdater::userCheckFinished);
        f.updater.checkForUpdates();
        QCOMPARE(int(finished.first().first().value<AppUpdater::CheckResult>().kind), kind);
        QVERIFY(!f.updater.available());
    }
};

QTEST_GUILESS_MAIN(TestAppUpdater)
#include "tst_AppUpdater.moc"
