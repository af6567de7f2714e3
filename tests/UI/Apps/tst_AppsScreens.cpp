// Renders the Apps pages and the uninstall sheet to PNG files under the build
// folder (screens/apps/), in light and dark, over a fixture home and over
// this machine's own applications (read only), so a person can look at them.
#include "AppFixtures.h"
#include "Apps/AppsEngine.h"
#include "Core/Clock.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "UI/Apps/AppsView.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Storage/StorageAppsView.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

namespace {

const Appearance kLight(Appearance::Scheme::light);
const Appearance kDark(Appearance::Scheme::dark);

// SPRYLO_BUILD_DIR has to be a string literal, because it is joined to the folder name at compile
// time. mkpath also succeeds when the folder is already there, so a call for every picture does no
// harm. Its result is not looked at: a folder that can't be made shows up as a failed save in the
// caller.
QString screensDir()
{
    const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/screens/apps");
    QDir().mkpath(dir);
    return dir;
}

// Shows the widget at the given size and writes what it paints to a PNG. The appearance's name
// goes into the file name next to the page's, and a later run replaces the pictures of the one
// before. One widget may be saved several times at different sizes, since the size is set again on
// each call.
bool save(QWidget* widget, const QString& name, Appearance appearance, QSize size)
{
    // The appearance and the palette are set before the widget is shown and grabbed, so that the
    // picture is taken with both in place.
    Appearance::setFor(widget, appearance);
    ControlPalette::apply(widget);
    widget->resize(size);
    widget->show();
    QTest::qWait(100); // layouts settle over more than one pass of the event loop
    const QString path = screensDir() + QLatin1Char('/') + name + QLatin1Char('-') + appearance.name() + QStringLiteral(".png");
    // The format comes from the .png ending. The result is false when the file can't be written,
    // which the callers turn into a test failure.
    return widget->grab().save(path);
}

} // namespace

// Qt Test runs the private slots as tests, initTestCase first. renderPages is an ordinary method
// that the two tests call with their own engine, and the prefix keeps their pictures apart:
// fixture-installed and machine-installed, for example.
class TestAppsScreens : public QObject {
    Q_OBJECT

    void renderPages(AppsEngine& engine, Preferences& preferences, const QString& prefix, const QDateTime& now, const Clock& clock)
    {
        // The navigator, the state and the parts are declared before the views that are built from
        // them, so they are destroyed after them.
        AppNavigator navigator;
        // One state serves both tabs and both appearances, so what a page keeps there in the light
        // round is still there in the dark one.
        auto state = std::make_shared<AppsView::State>();
        // The last part is the question tst_AppsView answers with world.fullDiskAccess. Here the
        // answer is a constant true, so the pages are drawn as they look with that access.
        const AppsView::Parts parts {navigator, preferences, clock, [] { return true; }};
        for (const Appearance& appearance : {kLight, kDark}) {
            AppsView installed(engine, false, state, parts);
            // A QVERIFY that fails in this helper returns from the helper alone. The test counts
            // as failed, but the calling slot goes on with its next statement.
            QVERIFY(save(&installed, prefix + QStringLiteral("-installed"), appearance, {980, 1300}));
            // The page beside the sidebar in the smallest window.
            QVERIFY(save(&installed, prefix + QStringLiteral("-installed-min"), appearance, {660, 560}));
            AppsView leftBehind(engine, true, state, parts);
            // mid(0, 1) gives one group at most and none for an empty list, so a machine without
            // leftovers skips the loop. Toggling a group whose items are all ticked would untick
            // it, so the check leaves a group alone that is already ticked, and the picture shows
            // the selection in both appearances.
            for (const OrphanGroup& group : engine.orphans().mid(0, 1))
                if (leftBehind.orphanTicks()->checkState(leftBehind.orphanModel()->index(0, 0)) != Qt::Checked)
                    leftBehind.toggle(group);
            QVERIFY(save(&leftBehind, prefix + QStringLiteral("-leftbehind"), appearance, {980, 900}));
            StorageAppsView storage(engine, {navigator, clock});
            QVERIFY(save(&storage, prefix + QStringLiteral("-storage"), appearance, {980, 1100}));
            QVERIFY(save(&storage, prefix + QStringLiteral("-storage-min"), appearance, {660, 560}));
            // first() must not be called on an empty list, and a real machine may have no
            // applications to show. The sheet is drawn but not confirmed, so nothing is
            // uninstalled here.
            if (!engine.apps().isEmpty()) {
                const InstalledApp app = engine.apps().first();
                UninstallSheet sheet(app, engine.leftovers(app), engine);
                QVERIFY(
                    save(&sheet, prefix + QStringLiteral("-sheet"), appearance, {UninstallSheet::width, UninstallSheet::height}));
            }
        }
        Q_UNUSED(now)
    }

private Q_SLOTS:
    // Runs once before the tests, so the font family is set before the first widget is built.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void fixtureHome()
    {
        // The first argument asks for a record of use, as Page in tst_AppsView.cpp names it.
        AppWorld world(true, QDateTime::currentDateTimeUtc());
        AppFixtures::file(world.home.configHome() + QStringLiteral("/obsidian/obsidian.json"), 4096);
        AppFixtures::file(world.home.cacheHome() + QStringLiteral("/obsidian/Cache/data"), 3 * 1024 * 1024);
        AppFixtures::file(world.home.dataHome() + QStringLiteral("/obsidian/plugins"), 512 * 1024);
        // Two places with one identifier: the pages show them as one removed app, here with 24 + 2
        // = 26 MB of file content.
        AppFixtures::file(world.home.path() + QStringLiteral("/.var/app/org.gone.Player/data/library"), 24 * 1024 * 1024);
        AppFixtures::file(world.home.cacheHome() + QStringLiteral("/org.gone.Player/c"), 2 * 1024 * 1024);
        // 1200 * 1024 is 1,228,800 bytes, enough to pass the 1 MB below which the page leaves a
        // group out of its list. The 4096 bytes of org.tiny.Thing stay under it and bring up the
        // note about smaller leftovers.
        AppFixtures::file(world.home.configHome() + QStringLiteral("/com.oldvendor.Editor/settings"), 1200 * 1024);
        AppFixtures::file(world.home.path() + QStringLiteral("/.var/app/org.tiny.Thing/x"), 4096);
        // Two entries that run programs of one JDK, and the cache of a browser that is gone.
        const QString h = world.home.path();
        AppFixtures::file(h + QStringLiteral("/.local/opt/jdk-21/bin/jconsole"), 2 * 1024 * 1024);
        // This file lies outside bin, so the JDK's folder holds 8 MB while the program the entry
        // starts has 2 MB.
        AppFixtures::file(h + QStringLiteral("/.local/opt/jdk-21/lib/modules"), 6 * 1024 * 1024);
        const QString entries = world.home.dataHome() + QStringLiteral("/applications");
        AppFixtures::desktopEntry(entries, QStringLiteral("jconsole"), QStringLiteral("JConsole"),
                                  h + QStringLiteral("/.local/opt/jdk-21/bin/jconsole"));
        AppFixtures::desktopEntry(entries, QStringLiteral("jshell"), QStringLiteral("JShell"),
                                  h + QStringLiteral("/.local/opt/jdk-21/bin/jshell"));
        AppFixtures::file(world.home.cacheHome() + QStringLiteral("/google-chrome/Default/Cache/data_1"), 3 * 1024 * 1024);
        // Slack is gone: its settings and its Flatpak's data, under its name.
        AppFixtures::file(world.home.configHome() + QStringLiteral("/Slack/Cache/data"), 2 * 1024 * 1024);
        AppFixtures::file(h + QStringLiteral("/.var/app/com.slack.Slack/config/Slack/x"), 1024 * 1024);
        // Obsidian starts at login too.
        AppFixtures::desktopEntry(world.home.configHome() + QStringLiteral("/autostart"), QStringLiteral("obsidian"),
                                  QStringLiteral("Obsidian"),
                                  h + QStringLiteral("/Applications/Obsidian-1.5.3-x86_64.AppImage --hidden"));
        // The engine's lists come from the scan, so all the files and entries above have to be on
        // disk before it.
        QVERIFY(world.scan());
        // An INI file inside the fixture home keeps the test away from the settings of the person
        // who runs it.
        Preferences preferences(
            std::make_unique<QSettings>(world.home.configHome() + QStringLiteral("/t.ini"), QSettings::IniFormat));
        renderPages(*world.engine, preferences, QStringLiteral("fixture"), world.clock.now(), world.clock);

        // The sheet of the AppImage, which may go, with its data.
        const InstalledApp obsidian = *world.app(QStringLiteral("Obsidian"));
        for (const Appearance& appearance : {kLight, kDark}) {
            UninstallSheet sheet(obsidian, world.engine->leftovers(obsidian), *world.engine);
            QVERIFY(save(&sheet, QStringLiteral("fixture-sheet-appimage"), appearance,
                         {UninstallSheet::width, UninstallSheet::height}));
            const InstalledApp jconsole = *world.app(QStringLiteral("JConsole"));
            // JConsole's program lies in the folder that jshell's entry uses too, so its row
            // starts unticked and gives the reason.
            UninstallSheet shared(jconsole, world.engine->leftovers(jconsole), *world.engine);
            QVERIFY(save(&shared, QStringLiteral("fixture-sheet-shared-program"), appearance,
                         {UninstallSheet::width, UninstallSheet::height}));
            // A package of the system's: how it is removed instead.
            const InstalledApp gimp = *world.app(QStringLiteral("GIMP"));
            UninstallSheet system(gimp, world.engine->leftovers(gimp), *world.engine);
            QVERIFY(save(&system, QStringLiteral("fixture-sheet-system"), appearance,
                         {UninstallSheet::width, UninstallSheet::height}));
        }
    }

    // This machine's applications, read as the program reads them; nothing is changed.
    void thisMachine()
    {
        TestHome home; // the program's own settings stay in a temporary home
        // Just the clock is named; the other members of Services keep their defaults.
        const Services services {.clock = &Clock::system()};
        AppsEngine::Sources sources = AppsEngine::Sources::system(services);
        // Set before the sources go to the engine, so that the pictures do not wait for a network
        // or depend on one.
        sources.readsFeedsFromNetwork = false;
        AppsEngine engine(services, sources);
        bool done = false;
        // The callback sets done, and the QTRY below keeps the event loop running so that the
        // result can arrive. It gives up after 120000 ms, two minutes, because a real machine can
        // hold far more than the fixture.
        engine.scan([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        Preferences preferences(std::make_unique<QSettings>(home.configHome() + QStringLiteral("/t.ini"), QSettings::IniFormat));
        renderPages(engine, preferences, QStringLiteral("machine"), QDateTime::currentDateTimeUtc(), Clock::system());
    }
};

QTEST_MAIN(TestAppsScreens)
#include "tst_AppsScreens.moc"
