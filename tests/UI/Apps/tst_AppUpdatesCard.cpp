/*
 * Drives the card of application updates against a test world whose command runner gives prepared
 * answers for flatpak and apt-cache. A check starts from the button, or from show() once the
 * setting is on; the tests then wait for the engine's result before they read the final summary.
 * Some go on to change the files in the test home and scan again without a new check, which must
 * bring the summary in line with what is installed now. One test needs no world and calls static
 * text and address functions directly.
 */
#include "UI/Apps/AppUpdatesCard.h"

#include "AppFixtures.h"
#include "Services/Preferences.h"

#include <QAbstractButton>
#include <QSettings>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

class TestAppUpdatesCard : public QObject {
    Q_OBJECT

    static void answerFlatpak(AppWorld& world)
    {
        // The answer lists Maps and leaves out Spotify, so Spotify counts as up to date; for GIMP
        // the installed and candidate versions are equal. That makes one update among three
        // applications.
        AppFixtures::answerFlatpakUpdates(world.runner, "org.gnome.Maps\t46.0\tstable\tflathub\n");
        world.runner.answer(QStringLiteral("apt-cache"), "gimp:\n  Installed: 2.10.34-1\n  Candidate: 2.10.34-1\n");
    }

    // Feedy, an AppImage whose entry names its update feed.
    static void installFeedy(AppWorld& world)
    {
        const QString feedy = AppFixtures::file(world.home.path() + QStringLiteral("/Applications/Feedy-1.0-x86_64.AppImage"),
                                                4096);
        // The caller must scan after this before the engine lists the application.
        AppFixtures::desktopEntry(
            world.home.dataHome() + QStringLiteral("/applications"), QStringLiteral("feedy"), QStringLiteral("Feedy"), feedy,
            {QStringLiteral("X-Appcast-URL=https://feedy.example.org/appcast.xml"), QStringLiteral("X-AppImage-Version=1.0")});
    }

private Q_SLOTS:
    void checksOnlyWhenAskedOrSetTo()
    {
        AppWorld world;
        answerFlatpak(world);
        Preferences preferences(
            std::make_unique<QSettings>(world.home.configHome() + QStringLiteral("/t.ini"), QSettings::IniFormat));
        QVERIFY(world.scan());
        // The card works on the engine and the preferences, so it is declared after them and
        // destroyed first.
        AppUpdatesCard card(*world.engine, preferences);
        card.show();
        QVERIFY(!world.engine->isCheckingUpdates()); // the setting is off
        QCOMPARE(card.summary(), QStringLiteral("See which apps have a newer version."));
        QCOMPARE(card.checkButton()->text(), QStringLiteral("Check for updates"));

        // Turns the setting on once the engine reports that the check was accepted. It has to be
        // connected before the click, or it could miss the signal.
        QObject::connect(world.engine.get(), &AppsEngine::updateCheckAccepted, &preferences,
                         [&preferences] { preferences.setCheckAppUpdates(true); });
        card.checkButton()->click();
        // Tested before the event loop is spun again, so the click itself must have switched the
        // card to its progress state.
        QVERIFY(card.isShowingProgress());
        QCOMPARE(card.summary(), QStringLiteral("Asking each app’s update source…"));
        QTRY_VERIFY_WITH_TIMEOUT(world.engine->updates().has_value(), 20000);
        QVERIFY(preferences.checkAppUpdates());
        // Maps (Flatpak), Spotify (Flatpak) and GIMP (Debian archive) can be checked.
        QCOMPARE(card.summary(), QStringLiteral("1 of 3 apps has an update."));
        QCOMPARE(card.checkButton()->text(), QStringLiteral("Check again"));
        QCOMPARE(card.rowButtons().size(), 1);
        QCOMPARE(card.rowButtons().first()->text(), QStringLiteral("Software"));

        // With a result held, appearing again checks nothing.
        card.hide();
        // The setting is on by now, so it is the held result that keeps show() from starting a
        // check.
        card.show();
        QVERIFY(!world.engine->isCheckingUpdates());
    }

    // Offline, Flatpak can't list its remotes' updates: the two Flatpaks are
    // said to be unchecked, never counted as up to date.
    void whatCouldNotBeCheckedIsSaid()
    {
        AppWorld world;
        // Empty output alone would mean no updates, as in the "all up to date" row further down;
        // the 1 makes this answer a failure.
        world.runner.answer(QStringLiteral("flatpak"), "", 1);
        world.runner.answer(QStringLiteral("apt-cache"), "gimp:\n  Installed: 2.10.34-1\n  Candidate: 2.10.34-1\n");
        Preferences preferences(
            std::make_unique<QSettings>(world.home.configHome() + QStringLiteral("/t.ini"), QSettings::IniFormat));
        AppUpdatesCard card(*world.engine, preferences);
        card.show();
        card.checkButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(world.engine->updates().has_value(), 20000);
        // GIMP is the one checked; Maps and Spotify are the two that failed.
        QCOMPARE(card.summary(), QStringLiteral("The 1 app checked is up to date, but 2 couldn’t be checked."));

        // Maps is uninstalled outside Sprylo (`flatpak uninstall --user`):
        // after a rescan the check says nothing more of it.
        const QString userFlatpak = world.home.dataHome() + QStringLiteral("/flatpak");
        // An uninstall removes both the application's folder and its exported desktop entry, so
        // both go before the scan.
        QVERIFY(QDir(userFlatpak + QStringLiteral("/app/org.gnome.Maps")).removeRecursively());
        QVERIFY(QFile::remove(userFlatpak + QStringLiteral("/exports/share/applications/org.gnome.Maps.desktop")));
        QVERIFY(world.scan());
        QVERIFY(!world.app(QStringLiteral("Maps")));
        QStringList unchecked;
        for (const AppUpdateChecker::Failure& failure : world.engine->updateCheck()->failures)
            unchecked << failure.appName;
        // No second check ran: the rescan alone took Maps out of the failures. The checked count
        // stays 1, as Maps was not part of it.
        QCOMPARE(unchecked, QStringList {QStringLiteral("Spotify")});
        QCOMPARE(world.engine->updateCheck()->checkedCount, 1);
        QCOMPARE(card.summary(), QStringLiteral("The 1 app checked is up to date, but 1 couldn’t be checked."));

        // An app installed since is neither.
        installFeedy(world);
        QVERIFY(world.scan());
        // Feedy is in neither count of the old check, so it gets a third one of its own.
        QCOMPARE(card.summary(),
                 QStringLiteral("The 1 app checked is up to date, but 1 couldn’t be checked and 1 isn’t checked yet."));
    }

    // An app installed after the last check was not asked about: until the
    // next check it is said to be unchecked, never counted as up to date,
    // and the counts are of the apps the check answered for.
    void anAppAddedSinceTheCheckIsNotCheckedYet_data()
    {
        QTest::addColumn<QByteArray>("flatpakUpdates");
        QTest::addColumn<QString>("beforeRescan");
        QTest::addColumn<QString>("afterRescan");
        QTest::newRow("all up to date") << QByteArray() << QStringLiteral("All 3 apps Sprylo can check are up to date.")
                                        << QStringLiteral("The 3 apps checked are up to date, but 1 isn’t checked yet.");
        // The column type is QByteArray, and a bare literal would be stored as a QString, so the
        // value is wrapped explicitly.
        QTest::newRow("one update") << QByteArray("org.gnome.Maps\t46.0\tstable\tflathub\n")
                                    << QStringLiteral("1 of 3 apps has an update.")
                                    << QStringLiteral("1 of 3 apps checked has an update. 1 isn’t checked yet.");
    }
    void anAppAddedSinceTheCheckIsNotCheckedYet()
    {
        QFETCH(QByteArray, flatpakUpdates);
        QFETCH(QString, beforeRescan);
        QFETCH(QString, afterRescan);
        AppWorld world;
        AppFixtures::answerFlatpakUpdates(world.runner, flatpakUpdates);
        world.runner.answer(QStringLiteral("apt-cache"), "gimp:\n  Installed: 2.10.34-1\n  Candidate: 2.10.34-1\n");
        Preferences preferences(
            std::make_unique<QSettings>(world.home.configHome() + QStringLiteral("/t.ini"), QSettings::IniFormat));
        AppUpdatesCard card(*world.engine, preferences);
        card.show();
        card.checkButton()->click();
        // Waits for the end of the check as well as its result, so that the rescan doesn't meet a
        // check still running.
        QTRY_VERIFY_WITH_TIMEOUT(world.engine->updates().has_value() && !world.engine->isCheckingUpdates(), 20000);
        QCOMPARE(card.summary(), beforeRescan);

        installFeedy(world);
        QVERIFY(world.scan());
        QVERIFY(world.app(QStringLiteral("Feedy")));
        // These are Maps, Spotify, GIMP and Feedy. The summary still speaks of 3, the number the
        // check answered for.
        QCOMPARE(AppUpdateChecker::checkableCount(world.engine->apps(), world.engine->sources().updates), 4);
        QCOMPARE(card.summary(), afterRescan);
    }

    // "Software" opens the centre at the AppStream component id, which for a
    // package is its metainfo's (not its desktop entry's), a snap in the
    // snap store; an update that waits on a hold says so.
    void whereAnUpdateIsInstalled()
    {
        InstalledApp gimp;
        gimp.name = QStringLiteral("GIMP");
        gimp.linuxId = QStringLiteral("gimp");
        gimp.appStreamId = QStringLiteral("org.gimp.GIMP");
        const AppUpdate package {
            gimp, QStringLiteral("2.10.34-1"), QStringLiteral("2.10.36-1"), {AppUpdate::Source::Kind::debianArchive, {}}};
        // The package's two ids differ, so the address shows which one was used.
        QCOMPARE(AppsEngine::softwareUrl(package), QUrl(QStringLiteral("appstream://org.gimp.GIMP")));
        QCOMPARE(AppUpdatesCard::versionText(package), QStringLiteral("2.10.34-1 → 2.10.36-1"));

        InstalledApp firefox;
        firefox.name = QStringLiteral("Firefox");
        firefox.linuxId = QStringLiteral("firefox");
        AppUpdate snap {firefox, QStringLiteral("128.0"), QStringLiteral("129.0.1"), {AppUpdate::Source::Kind::snap, {}}};
        // The wait is what adds "Held" to the version text; the package above sets none and shows
        // the versions alone.
        snap.wait = AppUpdate::Wait::held;
        QCOMPARE(AppsEngine::softwareUrl(snap), QUrl(QStringLiteral("snap://firefox")));
        QCOMPARE(AppUpdatesCard::versionText(snap), QStringLiteral("128.0 → 129.0.1 · Held"));
        QCOMPARE(AppUpdatesCard::waitExplanation(snap),
                 QStringLiteral("Updates to Firefox are held, so snap won’t install this one until the hold ends."));
    }

    void checksByItselfOnceTheSettingIsOn()
    {
        AppWorld world;
        answerFlatpak(world);
        Preferences preferences(
            std::make_unique<QSettings>(world.home.configHome() + QStringLiteral("/t.ini"), QSettings::IniFormat));
        // Set before the card is shown, since show() is the moment at which it starts a check by
        // itself.
        preferences.setCheckAppUpdates(true);
        AppUpdatesCard card(*world.engine, preferences);
        card.show();
        QVERIFY(world.engine->isCheckingUpdates());
        QVERIFY(!card.checkButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(world.engine->updates().has_value(), 60000);
    }
};

// Widgets need a full GUI application object, which the guiless macro doesn't create.
QTEST_MAIN(TestAppUpdatesCard)
#include "tst_AppUpdatesCard.moc"
