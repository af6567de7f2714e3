/*
 * Checks the uninstall sheet: which leftovers start ticked, what it says about them, the total it
 * shows and what happens once it is confirmed. The rules for starting ticks and short subtitles
 * are static and are tried on made-up leftovers; the other checks build a sheet for an app that
 * the engine of an AppWorld found in a scan, so files, entries and faked answers have to be in
 * place before that scan. The selection of the lists is the state of the ticks, and the chosen
 * items, programs and total follow from it. Confirming starts work that ends in the event loop:
 * success asks for the sheet to be closed, failure leaves it open with its ticks.
 */
#include "UI/Apps/UninstallSheet.h"

#include "AppFixtures.h"
#include "StorageTestEngine.h"
#include "TrashCli.h"
#include "UI/Apps/ItemRowDelegate.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/TextLabel.h"

#include "Core/ByteFormat.h"
#include <QAbstractButton>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

namespace {

// Makes a leftover of 4096 bytes for tests in which the size does not matter. It describes a path
// and needs no file there, as /h/x below shows.
Leftover leftover(const QString& path, LeftoverKind kind, Leftover::Match match, bool namedCache = false)
{
    return AppFixtures::leftover(path, kind, 4096, match, namedCache);
}

} // namespace

class TestUninstallSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two things decide a starting tick: how surely the item belongs to the app, and what its loss
    // would cost. A match by identifier ticks settings and caches but not data, which may hold the
    // user's work. A match by name ticks nothing but a cache named after the app.
    void startingTicks_data()
    {
        // The values of each row have to follow the order of these columns. The kind travels as an
        // int and is turned back into the enum in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("namedCache");
        QTest::addColumn<bool>("ticked");
        using K = LeftoverKind;
        QTest::newRow("settings, exact") << int(K::preferences) << true << false << true;
        QTest::newRow("cache, exact") << int(K::caches) << true << false << true;
        QTest::newRow("data, exact") << int(K::applicationSupport) << true << false << false;
        QTest::newRow("Flatpak data, exact") << int(K::containers) << true << false << false;
        QTest::newRow("settings, by name") << int(K::preferences) << false << false << false;
        // The same kind and match as the row below; the namedCache flag alone makes the difference
        // between ticked and not.
        QTest::newRow("cache named after the app") << int(K::caches) << false << true << true;
        QTest::newRow("cache nested deeper") << int(K::caches) << false << false << false;
    }
    // Runs once for each row above.
    void startingTicks()
    {
        QFETCH(int, kind);
        QFETCH(bool, exact);
        QFETCH(bool, namedCache);
        QFETCH(bool, ticked);
        const Leftover l = leftover(QStringLiteral("/h/x"), LeftoverKind(kind),
                                    exact ? Leftover::Match::bundleIdentifier : Leftover::Match::appName, namedCache);
        // The second argument tells whether another copy of the app is installed. The result is a
        // set of URLs, so an item is ticked when its URL is in it.
        QCOMPARE(UninstallSheet::startingSelection({l}, false).contains(l.url), ticked);
        // Another copy uses the same data: nothing starts ticked.
        QVERIFY(UninstallSheet::startingSelection({l}, true).isEmpty());
    }

    void texts()
    {
        AppWorld world;
        QVERIFY(world.scan());
        // No leftovers are passed: the long subtitles are asked for one by one, and the sheet is
        // there because they name the identifier of its app.
        UninstallSheet sheet(*world.app(QStringLiteral("Obsidian")), {}, *world.engine);
        const QString config = world.home.configHome() + QStringLiteral("/appimagekit-obsidian");
        const Leftover settings = leftover(config, LeftoverKind::preferences, Leftover::Match::bundleIdentifier);
        // The short form gives the folder that holds the item, with the home written as ~.
        QCOMPARE(UninstallSheet::shortSubtitle(settings), QStringLiteral("~/.config"));
        QCOMPARE(sheet.subtitle(settings),
                 QStringLiteral("~/.config: Settings. Named with appimagekit-obsidian, this app’s own identifier."));
        const QString shared = world.home.dataHome() + QStringLiteral("/appimagekit-obsidian");
        const Leftover data = leftover(shared, LeftoverKind::applicationSupport, Leftover::Match::bundleIdentifier);
        // An exact match on data adds the warning about the user's work, and this is the kind that
        // starts unticked. The match by name below on the same path has no such addition; its long
        // text explains the doubt about the owner instead.
        QCOMPARE(UninstallSheet::shortSubtitle(data), QStringLiteral("~/.local/share · may hold your work"));
        QVERIFY(sheet.subtitle(data).endsWith(QStringLiteral("Tick it if you won’t reinstall the app.")));
        const Leftover byName = leftover(shared, LeftoverKind::applicationSupport, Leftover::Match::appName);
        QCOMPARE(UninstallSheet::shortSubtitle(byName), QStringLiteral("~/.local/share"));
        QVERIFY(sheet.subtitle(byName).endsWith(
            QStringLiteral("Named after the app, but another app could use the same name, so it isn’t ticked. Check it in your "
                           "file manager first.")));
        // Sandbox data is treated like application data: an exact match, yet with the warning.
        const Leftover sandbox = leftover(world.home.path() + QStringLiteral("/.var/app/appimagekit-obsidian"),
                                          LeftoverKind::containers, Leftover::Match::bundleIdentifier);
        QCOMPARE(UninstallSheet::shortSubtitle(sandbox), QStringLiteral("~/.var/app · may hold your work"));
        // An item of a kind kept outside the kind's folder is told by where it lies.
        const Leftover profile = leftover(world.home.path() + QStringLiteral("/.mozilla/firefox"),
                                          LeftoverKind::applicationSupport, Leftover::Match::appName);
        // The usual folder for this kind would be ~/.local/share, as above, but the text follows
        // the real path, so the user can find the item.
        QCOMPARE(UninstallSheet::shortSubtitle(profile), QStringLiteral("~/.mozilla"));
        const Leftover unit = leftover(world.home.configHome() + QStringLiteral("/systemd/user/obsidian-sync.service"),
                                       LeftoverKind::launchAgents, Leftover::Match::bundleIdentifier);
        QCOMPARE(UninstallSheet::shortSubtitle(unit), QStringLiteral("~/.config/systemd/user"));
    }

    // An application the system installed for every user can't go from
    // here: the sheet keeps its reason, says nothing goes to the Trash and
    // tells how it is removed instead, naming the package.
    void aSystemApplicationSaysHowItIsRemoved_data()
    {
        // Each row pairs an app of the fixture with the way it was installed, and road is the
        // whole footer note expected for it. The note names the package, the Flatpak or the snap
        // where there is one; Stray belongs to none, so its text names nothing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("road");
        QTest::newRow("Debian package") << "GIMP"
                                        << "Installed by the system’s package manager as the package “gimp”. Remove it with "
                                           "the Software app or the package manager.";
        QTest::newRow("system Flatpak") << "Spotify"
                                        << "Installed with Flatpak for every user as “com.spotify.Client”. Remove it with the "
                                           "Software app or Flatpak.";
        QTest::newRow("snap") << "Firefox"
                              << "Installed as the snap “firefox”. Remove it with the Software app or snap.";
        QTest::newRow("entry no package owns") << "Stray"
                                               << "Installed for every user outside the package manager. Remove it the way it "
                                                  "was installed.";
    }
    void aSystemApplicationSaysHowItIsRemoved()
    {
        QFETCH(QString, name);
        QFETCH(QString, road);
        AppWorld world;
        QVERIFY(world.scan());
        const InstalledApp* app = world.app(name);
        QVERIFY(app);
        UninstallSheet sheet(*app, world.engine->leftovers(*app), *world.engine);
        sheet.show();
        // The visibility checks below mean something just for a sheet that is on screen; before
        // that, every label would count as hidden.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.statusTexts(), QStringList {name + QStringLiteral(" can’t be removed from here. It’s part of the system.")});
        QCOMPARE(sheet.footerNote(), road);
        // There is nothing to move, so there is no sum to announce either.
        QVERIFY(sheet.footerTotal().isEmpty());
        QVERIFY(!sheet.confirmButton()->isVisible());
        // With the confirming button hidden, this is the button left to close the sheet.
        QVERIFY(sheet.cancelButton()->isEnabled());
        // Hidden labels may mention the Trash; what counts is what the user can read.
        for (const TextLabel* label : sheet.findChildren<TextLabel*>())
            QVERIFY2(!label->isVisible() || !label->text().contains(QStringLiteral("Trash")), qPrintable(label->text()));
    }

    // The sheet over a test home: the AppImage, the entry that launches it and
    // the ticked data go to the Trash, and another Trash client lists them.
    void anAppImageGoesToTheTrash()
    {
        AppWorld world;
        const QString config = AppFixtures::file(world.home.configHome() + QStringLiteral("/obsidian/obsidian.json"), 4096);
        const QString cache = AppFixtures::file(world.home.cacheHome() + QStringLiteral("/obsidian/blob"), 8192);
        QVERIFY(world.scan());
        // Each folder of data as du counts it, its own blocks too.
        const uint64_t cacheBytes = test::du(world.home.cacheHome() + QStringLiteral("/obsidian"));
        const uint64_t configBytes = test::du(world.home.configHome() + QStringLiteral("/obsidian"));
        // A copy, since its path and its entry are still needed after the app has gone.
        const InstalledApp obsidian = *world.app(QStringLiteral("Obsidian"));
        UninstallSheet sheet(obsidian, world.engine->leftovers(obsidian), *world.engine);
        // The spy has to be attached before confirm(), or the signal could be missed.
        QSignalSpy close(&sheet, &UninstallSheet::closeRequested);
        RowListView* data = sheet.dataList();
        QCOMPARE(data->model()->rowCount(), 2);
        // Found by name: the cache starts ticked, the settings do not.
        QVERIFY(sheet.selected().contains(QUrl::fromLocalFile(world.home.cacheHome() + QStringLiteral("/obsidian"))));
        QCOMPARE(sheet.selected().size(), 1);
        // The app itself is part of the total from the start, and just the ticked data is added to
        // it.
        QCOMPARE(sheet.totalBytes(), obsidian.bytes + cacheBytes);
        // A click on the settings' box ticks them, and the total follows.
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Finds the settings without relying on the order of the rows. Exactly one of the two rows
        // is ticked, the cache: if row 0 is selected the settings are row 1, otherwise they are
        // row 0.
        const QModelIndex settings = data->model()->index(data->selectionModel()->isSelected(data->model()->index(0, 0)) ? 1 : 0,
                                                          0);
        // The tick box is painted by the delegate, so its place comes from the delegate's layout
        // and the click goes to the viewport.
        const QPoint box = ItemRowDelegate::layout(settings, data->visualRect(settings)).tick.center().toPoint();
        QTest::mouseClick(data->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(sheet.selected().size(), 2);
        QCOMPARE(sheet.totalBytes(), obsidian.bytes + cacheBytes + configBytes);
        QCOMPARE(sheet.footerTotal(),
                 ByteFormat::diskBytes(obsidian.bytes + cacheBytes + configBytes) + QStringLiteral(" to the Trash"));
        QVERIFY(sheet.footerTotal().endsWith(QStringLiteral(" to the Trash")));
        QVERIFY(sheet.confirmButton()->isEnabled());

        sheet.confirm();
        // Checked before the event loop runs again, while the move is still under way. Cancel is
        // locked during that time, so the sheet can't be dismissed halfway.
        QVERIFY(sheet.isWorking());
        QVERIFY(!sheet.cancelButton()->isEnabled());
        QCOMPARE(sheet.footerNote(), QStringLiteral("Moving to the Trash…"));
        // The request to close is the sign of success, and it must come once.
        QTRY_COMPARE_WITH_TIMEOUT(close.count(), 1, 20000);
        QVERIFY(!QFile::exists(obsidian.path()) && !QFile::exists(config) && !QFile::exists(cache));
        // The checks above do not need trash-cli, so a machine without it skips just the
        // comparison with another client.
        if (!TrashCli::available())
            QSKIP("trash-cli is not installed");
        // Four things: the AppImage, its entry and the two folders of data. The folders go as a
        // whole, so the files inside them are not listed on their own.
        QStringList expected {obsidian.path(), obsidian.companionPaths(AppCompanion::Role::entry).first(),
                              world.home.configHome() + QStringLiteral("/obsidian"),
                              world.home.cacheHome() + QStringLiteral("/obsidian")};
        // The two lists are compared place by place, so the expected paths need a fixed order.
        expected.sort();
        QCOMPARE(TrashCli::listedPaths(world.home.path()), expected);
    }

    // The program an application's entry runs is a row of its own: ticked
    // when nothing else uses it, unticked with the reason when something
    // might, and counted in the total only while ticked.
    void programRows()
    {
        AppWorld world;
        // Brings up the note about sandboxed apps that the end of this test looks for, so it is
        // switched off before the sheets are built.
        world.fullDiskAccess = false;
        const QString h = world.home.path();
        const QString entries = world.home.dataHome() + QStringLiteral("/applications");
        // Two entries run programs in the same jdk folder, while tool has its folder to itself.
        // That is the difference between the two sheets below.
        AppFixtures::file(h + QStringLiteral("/.local/opt/jdk/bin/jconsole"), 8192);
        AppFixtures::file(h + QStringLiteral("/.local/opt/jdk/bin/jshell"), 8192);
        AppFixtures::file(h + QStringLiteral("/.local/opt/tool/bin/tool"), 16384);
        AppFixtures::desktopEntry(entries, QStringLiteral("jconsole"), QStringLiteral("JConsole"),
                                  h + QStringLiteral("/.local/opt/jdk/bin/jconsole"));
        AppFixtures::desktopEntry(entries, QStringLiteral("jshell"), QStringLiteral("JShell"),
                                  h + QStringLiteral("/.local/opt/jdk/bin/jshell"));
        AppFixtures::desktopEntry(entries, QStringLiteral("tool"), QStringLiteral("Tool"),
                                  h + QStringLiteral("/.local/opt/tool/bin/tool"));
        QVERIFY(world.scan());

        const InstalledApp jconsole = *world.app(QStringLiteral("JConsole"));
        // No leftovers are passed, so the totals consist of the app and its program alone.
        UninstallSheet shared(jconsole, {}, *world.engine);
        // The application's own row is locked; its program's row can be ticked.
        RowListView* list = shared.appList();
        QCOMPARE(list->model()->rowCount(), 2);
        const QModelIndex appRow = list->model()->index(0, 0);
        // Tries to change the tick of the locked row; the next line checks that it neither became
        // selected nor claims to be checkable.
        list->toggleTick(appRow);
        QVERIFY(!(appRow.flags() & Qt::ItemIsUserCheckable) && !list->selectionModel()->isSelected(appRow));
        const QModelIndex jdk = list->model()->index(1, 0);
        QVERIFY(!list->selectionModel()->isSelected(jdk));
        QVERIFY(jdk.flags() & Qt::ItemIsUserCheckable); // the user may still tick it
        QCOMPARE(UninstallSheet::programInfo(jconsole.companions.first()),
                 QStringLiteral("The program this app’s entry runs. Also used by jshell.desktop, so it isn’t ticked. Tick it "
                                "only if nothing else needs it."));
        // A shared program is not part of the app's bytes, so the total with the program unticked
        // equals them exactly.
        QCOMPARE(shared.totalBytes(), jconsole.bytes);
        QVERIFY(shared.chosenPrograms().isEmpty());

        const InstalledApp tool = *world.app(QStringLiteral("Tool"));
        UninstallSheet own(tool, {}, *world.engine);
        RowListView* ownList = own.appList();
        QVERIFY(ownList->selectionModel()->isSelected(ownList->model()->index(1, 0)));
        // The entry runs bin/tool, but what goes is the folder above bin, because the program's
        // other files lie there too.
        QCOMPARE(own.chosenPrograms(), QStringList {h + QStringLiteral("/.local/opt/tool")});
        // Unlike the shared one, a program of the app's own is already in its bytes. With it
        // ticked the total equals them; unticking it takes the companion's share off again, as the
        // check below shows.
        QCOMPARE(own.totalBytes(), tool.bytes);
        ownList->toggleTick(ownList->model()->index(1, 0));
        QCOMPARE(own.totalBytes(), tool.bytes - tool.companions.first().bytes);
        QVERIFY(own.chosenPrograms().isEmpty());

        // The confirming button carries its symbol; the sandbox note speaks of home folder access.
        QCOMPARE(own.confirmButton()->symbolName(), QStringLiteral("trash"));
        // Takes the texts of all labels, shown or not, because this sheet is not put on screen.
        QStringList texts;
        for (const TextLabel* label : own.findChildren<TextLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Sandboxed apps’ data needs home folder access to be included.")));
    }

    void aSystemPackageIsRefused()
    {
        AppWorld world;
        QVERIFY(world.scan());
        UninstallSheet sheet(*world.app(QStringLiteral("GIMP")), {}, *world.engine);
        // The reason is a sentence of its own. The status line puts “GIMP can’t be removed from
        // here.” in front of it.
        QCOMPARE(sheet.removability(), AppUninstaller::Removability::notAllowed(QStringLiteral("It’s part of the system.")));
        QVERIFY(sheet.statusTexts().contains(QStringLiteral("GIMP can’t be removed from here. It’s part of the system.")));
        // This sheet is not shown, so the button is checked for being disabled, where the test
        // before checks that it is hidden.
        QVERIFY(!sheet.confirmButton()->isEnabled());
        QCOMPARE(sheet.totalBytes(), world.app(QStringLiteral("GIMP"))->bytes); // no data: the app alone
    }

    // An application that will not go keeps the sheet open with its ticks;
    // the engine's banner says why, and nothing of its data moved.
    void aFailedUninstallKeepsTheSheetOpen()
    {
        AppWorld world;
        const QString data = AppFixtures::file(world.home.path() + QStringLiteral("/.var/app/org.gnome.Maps/config/x"), 4096);
        // Makes the flatpak command answer with no output and exit code 1, so the uninstall fails
        // without any real Flatpak being touched.
        world.runner.answer(QStringLiteral("flatpak"), QByteArray(), 1);
        QVERIFY(world.scan());
        const InstalledApp maps = *world.app(QStringLiteral("Maps"));
        UninstallSheet sheet(maps, world.engine->leftovers(maps), *world.engine);
        QSignalSpy close(&sheet, &UninstallSheet::closeRequested);
        RowListView* dataList = sheet.dataList();
        // Ticks every row through the selection model, so that there is data which a wrong order
        // of steps would move. The app has to go first; while it stays, its data must stay as
        // well.
        for (int row = 0; row < dataList->model()->rowCount(); ++row)
            dataList->selectionModel()->select(dataList->model()->index(row, 0), QItemSelectionModel::Select);
        // Kept to compare with after the failure: the user should be able to try again without
        // choosing anew.
        const QSet<QUrl> ticks = sheet.selected();
        QVERIFY(!ticks.isEmpty());

        sheet.confirm();
        // Waits for the end of the work, not for a signal to close, since a failure sends none.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isWorking(), 20000);
        QCOMPARE(close.count(), 0);
        QCOMPARE(sheet.selected(), ticks);
        QVERIFY(sheet.confirmButton()->isEnabled() && sheet.cancelButton()->isEnabled());
        QVERIFY(world.engine->outcome() && !world.engine->outcome()->isSuccess);
        QCOMPARE(world.engine->outcome()->message, QStringLiteral("Maps: Flatpak couldn’t uninstall it."));
        // The app is still in the engine's list and its data still on disk, so the failure left
        // both halves as they were.
        QVERIFY(world.app(QStringLiteral("Maps")));
        QVERIFY(QFile::exists(data));
    }

    void aRunningAppIsQuitFirst()
    {
        AppWorld world;
        QVERIFY(world.scan());
        // Set after the scan and before the sheet is built, so the sheet meets an app that is
        // already running.
        world.running << QStringLiteral("notes");
        UninstallSheet sheet(*world.app(QStringLiteral("Notes")), {}, *world.engine);
        QCOMPARE(sheet.removability(), AppUninstaller::Removability::running());
        QVERIFY(!sheet.confirmButton()->isEnabled());
        // The pointer is checked before it is used, and the offer to quit stands next to a
        // confirming button that stays locked while the app runs.
        QVERIFY(sheet.quitButton());
        QCOMPARE(sheet.quitButton()->text(), QStringLiteral("Quit Notes"));
        sheet.quitButton()->click();
        // The click asks the app to close and is recorded by the world.
        QCOMPARE(world.closeRequests, QStringList {QStringLiteral("notes")});
        // The same sheet has to notice that the app has ended and unlock its button, without being
        // built anew. It is given 5000 ms for that.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.removability(), AppUninstaller::Removability::removable(), 5000);
        QVERIFY(sheet.confirmButton()->isEnabled());
    }

    void anotherCopyTicksNothing()
    {
        AppWorld world;
        // Firefox as a snap and as the user's own entry: one identifier, two copies.
        AppFixtures::desktopEntry(world.home.dataHome() + QStringLiteral("/applications"), QStringLiteral("firefox"),
                                  QStringLiteral("Firefox"), world.home.path() + QStringLiteral("/.local/bin/firefox"));
        // Named with the identifier itself, and an exact cache would start ticked, as
        // startingTicks shows. That it stays unticked below is therefore the doing of the second
        // copy.
        const QString cache = AppFixtures::file(world.home.cacheHome() + QStringLiteral("/org.mozilla.firefox/c"), 4096);
        QVERIFY(world.scan());
        const InstalledApp* snap = nullptr;
        // Both copies are called Firefox, so a lookup by name could return either of them; the
        // kind tells them apart.
        for (const InstalledApp& a : world.engine->apps())
            if (a.kind == InstalledApp::Kind::snap)
                snap = &a;
        QVERIFY(snap);
        UninstallSheet sheet(*snap, world.engine->leftovers(*snap), *world.engine);
        QCOMPARE(sheet.otherCopies().size(), 1);
        // Makes sure there is something that could have been ticked. With an empty list the next
        // check would pass without proving anything.
        QVERIFY(sheet.dataList() && sheet.dataList()->model()->rowCount() > 0);
        QVERIFY(sheet.selected().isEmpty());
        Q_UNUSED(cache)
    }
};

QTEST_MAIN(TestUninstallSheet)
#include "tst_UninstallSheet.moc"
