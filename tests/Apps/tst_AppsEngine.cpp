#include "Apps/AppsEngine.h"

#include "AppFixtures.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

namespace {

using AppFixtures::named;

} // namespace

class TestAppsEngine : public QObject {
    Q_OBJECT

    using World = AppWorld;

private Q_SLOTS:
    void initTestCase()
    {
        if (!ToolRunner::isExecutableFile(QStringLiteral("/usr/bin/dpkg-query")))
            QSKIP("dpkg-query reads the fixture package database");
    }

    // Two scans asked at once run as one; both callers hear of its end.
    void scansJoin()
    {
        World w;
        AppFixtures::file(w.home.configHome() + QStringLiteral("/obsidian/obsidian.json"), 4096);
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gnome.Maps/data/tiles"), 8192);
        w.fullDiskAccess = false;
        QSignalSpy changed(w.engine.get(), &AppsEngine::changed);
        int finished = 0;
        w.engine->scan([&finished] { ++finished; });
        w.engine->scan([&finished] { ++finished; });
        QVERIFY(w.engine->isScanning());
        QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 60000);
        QCOMPARE(changed.count(), 2); // started, published
        QVERIFY(!w.engine->isScanning());
        QCOMPARE(w.engine->lastScan(), w.clock.now());
        QCOMPARE(w.engine->apps().size(), 8);
        QVERIFY(!w.engine->includesContainers());

        const InstalledApp* obsidian = named(w.engine->apps(), QStringLiteral("Obsidian"));
        QCOMPARE(w.engine->leftoverBytes(*obsidian), 4096ull);
        // Without access to sandboxes, Maps' Flatpak data is not looked at.
        const InstalledApp* maps = named(w.engine->apps(), QStringLiteral("Maps"));
        QVERIFY(w.engine->leftovers(*maps).isEmpty());

        w.fullDiskAccess = true;
        QVERIFY(w.scan());
        QVERIFY(w.engine->includesContainers());
        QCOMPARE(w.engine->leftoverBytes(*named(w.engine->apps(), QStringLiteral("Maps"))), 8192ull);
    }

    void listsOnlyOrphansOfSomeSize()
    {
        World w;
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gone.Big/data"), 1'003'520);
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gone.Small/data"), 4096);
        QVERIFY(w.scan());
        QCOMPARE(w.engine->orphans().size(), 1);
        QCOMPARE(w.engine->orphans().first().identifier, QStringLiteral("org.gone.Big"));
        QCOMPARE(w.engine->smallOrphanCount(), 1);
        QCOMPARE(w.engine->totalOrphanBytes(), 1'003'520ull);
    }

    void uninstallsAndReports()
    {
        World w;
        const QString config = AppFixtures::file(w.home.configHome() + QStringLiteral("/obsidian/obsidian.json"), 4096);
        QVERIFY(w.scan());
        const InstalledApp obsidian = *named(w.engine->apps(), QStringLiteral("Obsidian"));
        QSignalSpy removed(w.engine.get(), &AppsEngine::itemsRemoved);
        QVERIFY(w.run([&](auto done) { w.engine->uninstall(obsidian, w.engine->leftovers(obsidian), done); }));

        QVERIFY(!named(w.engine->apps(), QStringLiteral("Obsidian")));
        QVERIFY(!w.engine->leftovers().contains(obsidian.url));
        QVERIFY(w.engine->outcome());
        QVERIFY(w.engine->outcome()->isSuccess);
        QVERIFY2(w.engine->outcome()->message.startsWith(QStringLiteral("Moved Obsidian and 1 leftover (")),
                 qPrintable(w.engine->outcome()->message));
        QVERIFY(w.engine->outcome()->message.endsWith(QStringLiteral(") to the Trash. Put it back from your file manager if you change your mind.")));
        QVERIFY(!QFile::exists(config));
        QCOMPARE(removed.count(), 1);
        QVERIFY(removed.first().first().toStringList().contains(obsidian.path()));

        QList<ImpactEntry::Kind> kinds;
        for (const ImpactEntry& entry : w.impact.entries())
            kinds << entry.kind;
        QCOMPARE(kinds, (QList<ImpactEntry::Kind> {ImpactEntry::Kind::appUninstalled, ImpactEntry::Kind::movedToTrash}));
        QCOMPARE(w.impact.entries().last().bytes, obsidian.bytes + 4096);
        QCOMPARE(w.impact.entries().last().source, ImpactEntry::Source::uninstall);
    }

    // The banner names at most three of the things that stayed.
    void reportsTheFirstThreeFailures()
    {
        World w;
        QVERIFY(w.scan());
        const InstalledApp notes = *named(w.engine->apps(), QStringLiteral("Notes"));
        QList<Leftover> vanished;
        for (const char* name : {"a", "b", "c", "d"}) {
            Leftover l;
            l.url = QUrl::fromLocalFile(w.home.cacheHome() + QLatin1Char('/') + QLatin1String(name));
            vanished << l;
        }
        QVERIFY(w.run([&](auto done) { w.engine->uninstall(notes, vanished, done); }));
        QVERIFY(!w.engine->outcome()->isSuccess);
        QCOMPARE(w.engine->outcome()->message,
                 QStringLiteral("a: It’s no longer there.; b: It’s no longer there.; c: It’s no longer there."));
        QVERIFY(!named(w.engine->apps(), QStringLiteral("Notes"))); // the application itself went
    }

    void removesOrphansButKeepsWhatIsInstalledAgain()
    {
        World w;
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gone.Big/data"), 2'000'000);
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.back.Again/data"), 2'000'000);
        QVERIFY(w.scan());
        QCOMPARE(w.engine->orphans().size(), 2);
        QList<Leftover> items;
        for (const OrphanGroup& group : w.engine->orphans())
            items << group.leftovers;

        // Declined: nothing happens.
        w.confirm = false;
        QVERIFY(w.run([&](auto done) { w.engine->removeOrphans(items, done); }));
        QVERIFY(!w.engine->outcome());

        // One application came back since the scan.
        AppFixtures::desktopEntry(w.home.dataHome() + QStringLiteral("/applications"), QStringLiteral("org.back.Again"),
                                  QStringLiteral("Again"), QStringLiteral("again"));
        w.confirm = true;
        QVERIFY(w.run([&](auto done) { w.engine->removeOrphans(items, done); }));
        QVERIFY(w.engine->outcome()->isSuccess);
        QVERIFY2(w.engine->outcome()->message.startsWith(QStringLiteral("Moved 1 item (")), qPrintable(w.engine->outcome()->message));
        QVERIFY(w.engine->outcome()->message.endsWith(
            QStringLiteral(" to the Trash. 1 item belongs to an app that’s installed again, so it was kept.")));
        QCOMPARE(w.engine->orphans().size(), 1);
        QCOMPARE(w.engine->orphans().first().identifier, QStringLiteral("org.back.Again"));
        QVERIFY(!w.engine->isRemovingOrphans());
        QCOMPARE(w.impact.entries().last().source, ImpactEntry::Source::leftovers);
    }

    void checksForUpdatesAfterScanning()
    {
        World w;
        AppFixtures::answerFlatpakUpdates(w.runner, "org.gnome.Maps\t46.0\tstable\tflathub\n");
        QSignalSpy accepted(w.engine.get(), &AppsEngine::updateCheckAccepted);
        int calls = 0;
        w.engine->checkForAppUpdates([&calls] { ++calls; });
        w.engine->checkForAppUpdates([&calls] { ++calls; }); // one at a time: returns at once
        QCOMPARE(calls, 1);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 60000);
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!w.engine->isCheckingUpdates());
        QVERIFY(w.engine->updates());
        QCOMPARE(w.engine->updates()->size(), 1);
        QCOMPARE(AppsEngine::updateLine(w.engine->updates()->first()),
                 QStringLiteral("  Maps: 45.2 -> 46.0 (flatpak(remote: flathub))"));
    }

    void anUpdateCheckWithoutApplications()
    {
        TestHome home;
        AppsEngine::Environment e;
        e.sources.home = home.path();
        AppsEngine engine(nullptr, e);
        bool done = false;
        engine.checkForAppUpdates([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(engine.lastScan());
        QVERIFY(!engine.updates());
        QVERIFY(!engine.isCheckingUpdates());
    }

    // The command line prints outside names and versions on one line each,
    // with nothing the terminal would take as a command.
    void updateLineIsOneHarmlessLine()
    {
        AppUpdate update;
        update.app.name = QStringLiteral("Evil\x1b]0;owned\x07\nApp");
        update.installedVersion = QStringLiteral("1.0");
        update.availableVersion = QStringLiteral("2.0\r\u202e");
        update.source.kind = AppUpdate::Source::Kind::flatpak;
        update.source.origin = QStringLiteral("flathub");
        const QString line = AppsEngine::updateLine(update);
        QCOMPARE(line, QStringLiteral("  Evil\uFFFD]0;owned\uFFFD\uFFFDApp: 1.0 -> 2.0\uFFFD\uFFFD (flatpak(remote: flathub))"));
    }
};

QTEST_GUILESS_MAIN(TestAppsEngine)
#include "tst_AppsEngine.moc"
