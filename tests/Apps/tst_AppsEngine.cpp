/*
 * Runs the applications engine against throwaway home and system folders, and checks what it
 * lists, measures, offers for removal, moves to the Trash and reports. A test first writes its
 * fixture files, then scans, because the engine answers from what the last scan published, and
 * only then uninstalls, removes orphans or checks for updates. Scans and removals end through
 * callbacks, so the tests wait on an event loop with a time limit. Expected sizes are taken from
 * the disk or from the fixture package database, and the state of the home folder afterwards is
 * compared with a listing taken before.
 */
#include "Apps/AppsEngine.h"
#include "Core/Clock.h"

#include "Core/ByteFormat.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Walk/FileTreeWalker.h"

#include "AppFixtures.h"
#include "MoveGate.h"
#include "Platform/Trash.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"

#include "TrashCli.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

using namespace sprylo;
using namespace sprylo::test;

namespace {

using AppFixtures::named;

// Every file and folder below the home folder but the Trash, relative to it.
QStringList listing(const QString& home)
{
    // The Trash is left out because the tests compare this listing before and after an uninstall,
    // and the uninstall itself fills the Trash. Hidden entries must be asked for, since nearly all
    // paths the tests care about lie under dot folders such as `.config` and `.local`.
    QStringList paths;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Drops the home path and the slash after it, so `home` must come without a trailing
        // slash: with `/tmp/h`, the path `/tmp/h/.config/x` becomes `.config/x`.
        const QString relative = it.next().mid(home.size() + 1);
        if (!relative.startsWith(QLatin1String(".local/share/Trash")))
            paths << relative;
    }
    // QDirIterator gives no fixed order, so two listings of the same tree compare equal only once
    // sorted.
    paths.sort();
    return paths;
}

// An otherwise empty machine on which one application is installed in one of
// the forms Linux installs it: a Debian package's entry (with the package in
// dpkg's database), a system Flatpak, a snap, or the user's own entry
// running a program under ~/.local/opt.
class OneAppWorld {
public:
    // Points the inventory at fixture folders under `home` and `system`. The four application
    // folders must stay in step with where the install methods write their entries: an entry
    // written anywhere else would not be among the folders the scan is given.
    OneAppWorld()
    {
        runner.passThrough(QStringLiteral("dpkg-query"));
        s.home = home.path();
        s.applicationFolders = {userEntries(), systemEntries(), flatpaks() + QStringLiteral("/exports/share/applications"),
                                snapd() + QStringLiteral("/desktop/applications")};
        s.flatpaks = {{flatpaks(), true}};
        s.snapRoot = system.path(QStringLiteral("snap"));
        s.snapdRoot = snapd();
        s.dpkgAdminDir = system.path(QStringLiteral("var/lib/dpkg"));
        // Starts with a package database that holds no package, so that every form but the Debian
        // one is scanned with a readable but empty database. `installDebian` writes it again with
        // its one package.
        AppFixtures::dpkgDatabase(*s.dpkgAdminDir, {});
        s.autostartFolders = {home.configHome() + QStringLiteral("/autostart"), system.path(QStringLiteral("etc/xdg/autostart"))};
        // The sources hold a plain pointer to this object's runner, so the runner has to outlive
        // each engine built from them.
        s.runner = &runner;
    }

    QString userEntries() const { return home.dataHome() + QStringLiteral("/applications"); }
    QString systemEntries() const { return system.path(QStringLiteral("usr/share/applications")); }
    QString flatpaks() const { return system.path(QStringLiteral("var/lib/flatpak")); }
    QString snapd() const { return system.path(QStringLiteral("var/lib/snapd")); }

    // Installs it; returns what to delete to remove it again.
    QStringList installDebian(const QString& id, const QString& name, const QString& package, const QString& exec,
                              const QString& wmClass)
    {
        // An empty window class leaves the `StartupWMClass` line out altogether instead of writing
        // an empty value, so the application has to be matched to its data without that hint.
        const QString entry = AppFixtures::desktopEntry(
            systemEntries(), id, name, exec, wmClass.isEmpty() ? QStringList {} : QStringList {"StartupWMClass=" + wmClass});
        // The number 1000 is the installed size in KiB, and the entry is the package's one file,
        // which ties the two together. Only the entry is handed back for removal: the database
        // goes on naming the package, and the application must still count as gone once its entry
        // is.
        AppFixtures::dpkgDatabase(*s.dpkgAdminDir, {{package, QStringLiteral("1.0-1"), 1000, {entry}}});
        return {entry};
    }
    QStringList installFlatpak(const QString& id, const QString& name)
    {
        // Returns two paths because a Flatpak is in two places, its own files and the entry
        // exported for the desktop. With one of them left, the later scan in the test would not
        // see a machine without the application.
        return {AppFixtures::flatpakApp(flatpaks(), id, name, QStringLiteral("1.0"), QStringLiteral("flathub"), 4096),
                flatpaks() + QStringLiteral("/exports/share/applications/") + id + QStringLiteral(".desktop")};
    }
    QStringList installSnap(const QString& snap, const QString& name)
    {
        // Mirrors how a snap lies on disk: a folder for revision 1 with its metadata, a `current`
        // link beside it, the packed file under snapd's folder, and an entry named `snap_app`, for
        // instance `slack_slack`. The packed file is not among the returned paths, so it stays
        // when the snap is removed and must not make the application count as installed.
        const QString root = system.path(QStringLiteral("snap/") + snap);
        FixtureTree::writeFile(root + QStringLiteral("/1/meta/snap.yaml"), "name: " + snap.toUtf8() + "\nversion: '1.0'\n");
        // The link target is relative, so it resolves to the revision folder next to it wherever
        // the temporary tree was created.
        QFile::link(QStringLiteral("1"), root + QStringLiteral("/current"));
        AppFixtures::file(snapd() + QStringLiteral("/snaps/") + snap + QStringLiteral("_1.snap"), 4096);
        return {root,
                AppFixtures::desktopEntry(snapd() + QStringLiteral("/desktop/applications"), snap + QLatin1Char('_') + snap, name,
                                          QStringLiteral("/snap/bin/") + snap + QStringLiteral(" %U"))};
    }
    // An AppImage in ~/Applications, with the entry an integrator wrote for it
    // when `id` is not empty.
    QStringList installAppImage(const QString& fileName, const QString& id, const QString& name, const QString& wmClass)
    {
        const QString path = AppFixtures::file(home.path() + QStringLiteral("/Applications/") + fileName, 65536);
        // Without an entry the file in ~/Applications is all there is, so the scan has to
        // recognise the application from the file name. The caller still passes a name and a
        // window class, and both go unused here.
        if (id.isEmpty())
            return {path};
        QStringList extra {QStringLiteral("X-AppImage-Version=1.0")};
        if (!wmClass.isEmpty())
            extra << "StartupWMClass=" + wmClass;
        return {path, AppFixtures::desktopEntry(userEntries(), id, name, path + QStringLiteral(" %U"), extra)};
    }
    QStringList installUserEntry(const QString& id, const QString& name, const QString& program, const QString& wmClass)
    {
        // `program` is a path below ~/.local/opt and needs a folder of its own, because its first
        // part is what gets removed: `google/chrome/google-chrome` gives back
        // `~/.local/opt/google`, the whole tree and not just the program.
        const QString path = AppFixtures::file(home.path() + QStringLiteral("/.local/opt/") + program, 65536);
        return {AppFixtures::desktopEntry(userEntries(), id, name, path + QStringLiteral(" %U"),
                                          wmClass.isEmpty() ? QStringList {} : QStringList {"StartupWMClass=" + wmClass}),
                home.path() + QStringLiteral("/.local/opt/") + program.section(QLatin1Char('/'), 0, 0)};
    }
    static void remove(const QStringList& paths)
    {
        // QFile::remove fails on a folder, which is what sends folders on to the recursive
        // removal, so callers can mix files and folders in one list.
        for (const QString& path : paths)
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
    }

    // A new engine, scanned.
    AppsEngine& scanned()
    {
        // Each call replaces the engine, so a reference from an earlier call dangles afterwards.
        // The sources are copied from `s` at this moment: a test that wants other sources or
        // another package database must set them up before it calls this.
        AppsEngine::Sources e;
        e.inventory = s;
        engine = std::make_unique<AppsEngine>(Services {.clock = &Clock::system()}, e);
        bool done = false;
        engine->scan([&done] { done = true; });
        // The scan reports back through the event loop, which qWaitFor keeps running. On a timeout
        // qFatal ends the process, so a late callback cannot write to `done` after this function
        // has returned.
        if (!QTest::qWaitFor([&done] { return done; }, 60000))
            qFatal("the scan did not end");
        return *engine;
    }

    // Order matters here: members are destroyed from the last to the first, so the engine goes
    // before the runner it points to and before the folders it reads are deleted.
    TestHome home;
    FixtureTree system;
    FakeToolRunner runner;
    AppInventory::Sources s;
    std::unique_ptr<AppsEngine> engine;
};

// Cuts the home folder off as `listing` does and sorts, so the result can be compared with a
// sorted list of expected folders whatever order the engine found them in.
QStringList relativePaths(const QList<Leftover>& leftovers, const QString& home)
{
    QStringList paths;
    for (const Leftover& l : leftovers)
        paths << l.path().mid(home.size() + 1);
    paths.sort();
    return paths;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in `_data` fills the table for
// the slot of the same name, which then runs once per row. The class has no fields: a test that
// needs files builds its own world as a local, so nothing carries over from one test or row to the
// next.
class TestAppsEngine : public QObject {
    Q_OBJECT

    using World = AppWorld;

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests, not just one. The fixture databases are
        // plain files that the real dpkg-query has to read, so without the tool the Debian cases
        // could not find their packages.
        if (!ToolRunner::isExecutableFile(QStringLiteral("/usr/bin/dpkg-query")))
            QSKIP("dpkg-query reads the fixture package database");
    }

    // Two scans asked at once run as one; both callers hear of its end.
    void scansJoin()
    {
        World w;
        AppFixtures::file(w.home.configHome() + QStringLiteral("/obsidian/obsidian.json"), 4096);
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gnome.Maps/data/tiles"), 8192);
        // Has to be set before the scan, since access to sandboxes decides what a scan looks at.
        // Changing it later has no effect on the published lists until the next scan, which the
        // second half of this test relies on.
        w.fullDiskAccess = false;
        QSignalSpy changed(w.engine.get(), &AppsEngine::changed);
        // Counts callbacks, not scans: the second request must not be dropped and must not start a
        // scan of its own. Its callback is kept and run when the scan under way ends, which brings
        // the count to 2.
        int finished = 0;
        w.engine->scan([&finished] { ++finished; });
        w.engine->scan([&finished] { ++finished; });
        QVERIFY(w.engine->isScanning());
        QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 60000);
        // Two scans run one after the other would give four signals here, so the count is what
        // proves that the requests were joined.
        QCOMPARE(changed.count(), 2); // started, published
        QVERIFY(!w.engine->isScanning());
        QCOMPARE(w.engine->lastScan(), w.clock.now());
        QCOMPARE(w.engine->apps().size(), 8);
        QVERIFY(!w.engine->includesContainers());

        const InstalledApp* obsidian = named(w.engine->apps(), QStringLiteral("Obsidian"));
        uint64_t leftovers = 0;
        for (const Leftover& leftover : w.engine->leftovers(*obsidian))
            leftovers += test::du(leftover.url.toLocalFile()); // its folder too, as du counts it
        // The file alone takes 4096 bytes, so the strict comparison holds only when the folder
        // around it is counted as well, and the next check then asks the engine for that same sum.
        QVERIFY(leftovers > 4096);
        QCOMPARE(w.engine->leftoverBytes(*obsidian), leftovers);
        // Without access to sandboxes, Maps' Flatpak data is not looked at.
        const InstalledApp* maps = named(w.engine->apps(), QStringLiteral("Maps"));
        QVERIFY(w.engine->leftovers(*maps).isEmpty());

        w.fullDiskAccess = true;
        QVERIFY(w.scan());
        QVERIFY(w.engine->includesContainers());
        // Looked up again because the second scan published a new list: the `maps` pointer belongs
        // to the list of the first scan and must not be read any more.
        const InstalledApp* mapsNow = named(w.engine->apps(), QStringLiteral("Maps"));
        uint64_t mapsData = 0;
        for (const Leftover& leftover : w.engine->leftovers(*mapsNow))
            mapsData += test::du(leftover.url.toLocalFile());
        QVERIFY(mapsData >= 8192);
        QCOMPARE(w.engine->leftoverBytes(*mapsNow), mapsData);
    }

    // Each application in every form Linux installs it, with the data every
    // form keeps: while it is installed none of it is left behind, whichever
    // form holds it, and its uninstall offers it; once it is gone all of it is
    // one group under its name.
    void installedApplicationsDataIsNeverLeftBehind_data()
    {
        // The strings in `install` have no fixed meaning: the form decides how each position is
        // read. A Debian row carries entry id, package, program and window class, while a Flatpak
        // or snap row carries a single id. The test must index them in the same order.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("install"); // what the form needs, as the installer writes it
        QTest::addColumn<QStringList>("folders");
        // Empty values switch things off. An empty `snap` or `appImage` makes no row for that
        // form, and an empty window class makes an entry without one. `folders` lists the data of
        // all forms together, because every row creates all of it, whichever form is installed.
        struct App {
            const char* name;
            QStringList debian; // entry id, package, program, window class
            QString flatpak;
            QString snap;
            QStringList user;     // entry id, program under ~/.local/opt, window class
            QStringList appImage; // file in ~/Applications, integrator's entry id (or none), window class
            QStringList folders;
        };
        // The ids and the shown name often differ, which is the point of the table: Visual Studio
        // Code is `code`, `com.visualstudio.code` or `vscode` depending on the form, keeps data in
        // `.config/Code` and `.vscode`, and must be recognised from each. The first folder of each
        // list is the one the test makes large, so it matters which one stands first.
        const QList<App> apps {
            {"Spotify",
             {"spotify", "spotify-client", "/usr/bin/spotify", "Spotify"},
             "com.spotify.Client",
             "spotify",
             {"spotify-local", "spotify/spotify", ""},
             {},
             {".config/spotify", ".cache/spotify", ".var/app/com.spotify.Client", "snap/spotify"}},
            {"Slack",
             {"slack", "slack-desktop", "/usr/bin/slack", "Slack"},
             "com.slack.Slack",
             "slack",
             {"slack-local", "slack/slack", "Slack"},
             {"Slack-4.36.140-x86_64.AppImage", "appimagekit-slack", ""},
             {".config/Slack", ".var/app/com.slack.Slack", "snap/slack"}},
            {"Visual Studio Code",
             {"code", "code", "/usr/share/code/code", "Code"},
             "com.visualstudio.code",
             "code",
             {"vscode", "VSCode-linux-x64/code", "Code"},
             {},
             {".config/Code", ".vscode", ".var/app/com.visualstudio.code", "snap/code"}},
            {"Sublime Text",
             {"sublime_text", "sublime-text", "/opt/sublime_text/sublime_text", "sublime_text"},
             "com.sublimetext.three",
             "sublime-text",
             {"sublime", "sublime_text/sublime_text", ""},
             {},
             {".config/sublime-text", ".cache/sublime-text", ".var/app/com.sublimetext.three", "snap/sublime-text"}},
            {"Discord",
             {"discord", "discord", "/usr/share/discord/Discord", "discord"},
             "com.discordapp.Discord",
             "discord",
             {"discord-local", "Discord/Discord", ""},
             {},
             {".config/discord", ".var/app/com.discordapp.Discord", "snap/discord"}},
            {"Firefox",
             {"firefox-esr", "firefox-esr", "/usr/lib/firefox-esr/firefox-esr", "Firefox-esr"},
             "org.mozilla.firefox",
             "firefox",
             {"firefox-local", "firefox/firefox", ""},
             {},
             {".mozilla/firefox", ".cache/mozilla/firefox", ".var/app/org.mozilla.firefox", "snap/firefox"}},
            {"Chrome",
             {"google-chrome", "google-chrome-stable", "/usr/bin/google-chrome-stable", ""},
             "com.google.Chrome",
             "",
             {"chrome-local", "google/chrome/google-chrome", "Google-chrome"},
             {},
             {".config/google-chrome", ".cache/google-chrome", ".var/app/com.google.Chrome"}},
            {"Chromium",
             {"chromium", "chromium", "/usr/bin/chromium", "chromium"},
             "org.chromium.Chromium",
             "chromium",
             {"chromium-local", "chrome-linux/chrome", ""},
             {"Chromium-120.0.6099.109-x86_64.AppImage", "appimagekit_9f4b2c7e1d0a5b3c8e6f2a1d4b7c9e0f-Chromium", ""},
             {".config/chromium", ".cache/chromium", ".var/app/org.chromium.Chromium", "snap/chromium"}},
        };
        // The eight applications give 35 rows: 24 for the Debian, Flatpak and user entry forms, 7
        // for snaps because Chrome has none, and 4 for the two applications with an AppImage, each
        // tried with and without an entry.
        for (const App& app : apps) {
            // Fills the first two columns and returns the row still open, so each caller must add
            // exactly the other two, `install` and then `folders`, in the order the columns were
            // declared. The row is named after both, for example `Slack, snap`.
            const auto row = [&app](const char* form) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(app.name), QLatin1String(form))))
                    << QString::fromLatin1(app.name) << QString::fromLatin1(form);
            };
            row("Debian package") << app.debian << app.folders;
            row("Flatpak") << QStringList {app.flatpak} << app.folders;
            if (!app.snap.isEmpty())
                row("snap") << QStringList {app.snap} << app.folders;
            row("user entry") << app.user << app.folders;
            if (!app.appImage.isEmpty()) {
                row("AppImage") << app.appImage << app.folders;
                // The two empty strings keep positions 1 and 2 in place, since the test reads both
                // for any AppImage row. The empty entry id is what makes `installAppImage` write
                // the file alone.
                row("AppImage without an entry") << QStringList {app.appImage.first(), QString(), QString()} << app.folders;
            }
        }
    }
    void installedApplicationsDataIsNeverLeftBehind()
    {
        QFETCH(QString, name);
        QFETCH(QString, form);
        QFETCH(QStringList, install);
        QFETCH(QStringList, folders);
        OneAppWorld w;
        QStringList installed;
        // The form names must match the row names letter for letter, because anything unknown
        // falls through to the user entry. The prefix test takes in both AppImage rows, with and
        // without an entry.
        if (form == QLatin1String("Debian package"))
            installed = w.installDebian(install.at(0), name, install.at(1), install.at(2), install.at(3));
        else if (form == QLatin1String("Flatpak"))
            installed = w.installFlatpak(install.at(0), name);
        else if (form == QLatin1String("snap"))
            installed = w.installSnap(install.at(0), name);
        else if (form.startsWith(QLatin1String("AppImage")))
            installed = w.installAppImage(install.at(0), install.at(1), name, install.at(2));
        else
            installed = w.installUserEntry(install.at(0), name, install.at(1), install.at(2));
        // One folder gets 1,003,520 bytes and the others 4096. The large one lifts the group over
        // the size below which orphans are merely counted, so it is listed after the removal. The
        // small ones must then appear in that same group, which shows that the folders are
        // gathered by application and not judged one by one.
        for (qsizetype i = 0; i < folders.size(); ++i)
            AppFixtures::file(w.home.path() + QLatin1Char('/') + folders.at(i) + QStringLiteral("/data"),
                              i == 0 ? 1'003'520 : 4096);

        AppsEngine& engine = w.scanned();
        QCOMPARE(engine.apps().size(), 1);
        // Its uninstall offers the data every form keeps outside a sandbox.
        const QStringList offered = relativePaths(engine.leftovers(engine.apps().first()), w.home.path());
        // Folders of sandboxes are left out of this check, but not of the next one. For Spotify as
        // a Debian package, `.config/spotify` and `.cache/spotify` must be offered, whereas
        // `snap/spotify` need not be offered and still must not count as left behind.
        for (const QString& folder : std::as_const(folders))
            if (!folder.startsWith(QLatin1String(".var/app/")) && !folder.startsWith(QLatin1String("snap/")))
                QVERIFY2(offered.contains(folder), qPrintable(folder + QStringLiteral(" not in ") + offered.join(' ')));
        // Collects every group with its paths before checking, so that a failing row shows all the
        // folders that were wrongly reported and not just the first.
        QStringList leftBehind;
        for (const OrphanGroup& group : engine.orphans())
            leftBehind << group.name.value_or(group.identifier) + QStringLiteral(": ")
                    + relativePaths(group.leftovers, w.home.path()).join(' ');
        QVERIFY2(leftBehind.isEmpty(), qPrintable(leftBehind.join(QStringLiteral("; "))));
        // Needed beside the check on the list: a 4096-byte folder wrongly taken for an orphan
        // would not be listed, and would show up only in this count.
        QCOMPARE(engine.smallOrphanCount(), 0);

        // The data stays and the application alone goes. The next scan uses a new engine, so the
        // result cannot come from what the first one remembered, and `engine` must not be used
        // below this point.
        OneAppWorld::remove(installed);
        AppsEngine& after = w.scanned();
        QVERIFY(after.apps().isEmpty());
        QCOMPARE(after.orphans().size(), 1);
        // The group must carry the name people know, although no installed application can supply
        // it any more: the folders of `code` have to come out as Visual Studio Code.
        QCOMPARE(after.orphans().first().name, std::optional<QString>(name));
        // The expected list has to be sorted too, as `relativePaths` returns its result sorted.
        // This comes last because the sizes above depend on the original order.
        folders.sort();
        QCOMPARE(relativePaths(after.orphans().first().leftovers, w.home.path()), folders);
    }

    // An application the user installed by hand and starts from an entry of
    // their own is as big as the program it starts, and the login entry that
    // starts the same program is its data, ticked to go with it.
    void aHandInstalledApplicationIsMeasuredWithItsProgram_data()
    {
        // The rows vary where the program lies, since a file in ~/Applications can be found on its
        // own, while one in Downloads or AppImages is known through the entry that starts it.
        QTest::addColumn<QString>("program"); // relative to the home folder
        QTest::addColumn<bool>("startsAtLogin");
        QTest::newRow("AppImage in another folder") << "AppImages/Obsidian-1.5.3-x86_64.AppImage" << false;
        QTest::newRow("AppImage in another folder, started at login") << "Downloads/Obsidian-1.5.3.AppImage" << true;
        QTest::newRow("~/.local/opt folder, started at login") << ".local/opt/Obsidian/obsidian" << true;
        QTest::newRow("AppImage in ~/Applications, started at login") << "Applications/Obsidian-1.5.3.AppImage" << true;
    }
    void aHandInstalledApplicationIsMeasuredWithItsProgram()
    {
        QFETCH(QString, program);
        QFETCH(bool, startsAtLogin);
        OneAppWorld w;
        const QString path = AppFixtures::file(w.home.path() + QLatin1Char('/') + program, 1'048'576);
        // The program is quoted in this entry and unquoted in the login entry below, so both
        // spellings have to lead to the same file.
        AppFixtures::desktopEntry(w.userEntries(), QStringLiteral("obsidian"), QStringLiteral("Obsidian"),
                                  QLatin1Char('"') + path + QStringLiteral("\" %U"), {QStringLiteral("StartupWMClass=obsidian")});
        // The login entry has another id, `obsidian-tray`, and another argument, `--hidden`. What
        // it has in common with the application's own command is the program, which is why the
        // match is expected to be by program.
        QString login;
        if (startsAtLogin)
            login = AppFixtures::desktopEntry(w.home.configHome() + QStringLiteral("/autostart"), QStringLiteral("obsidian-tray"),
                                              QStringLiteral("Obsidian"), path + QStringLiteral(" --hidden"));

        AppsEngine& engine = w.scanned();
        QCOMPARE(engine.apps().size(), 1);
        const InstalledApp& app = engine.apps().first();
        QCOMPARE(app.name, QStringLiteral("Obsidian"));
        // The strict comparison asks for more than the 1,048,576 bytes of the program file, so an
        // engine that measured just the small entry would fail by far.
        QVERIFY2(app.bytes > 1'048'576, qPrintable(QString::number(app.bytes)));
        QList<Leftover> logins;
        for (const Leftover& l : engine.leftovers(app))
            if (l.kind == LeftoverKind::launchAgents)
                logins << l;
        if (!startsAtLogin) {
            QVERIFY(logins.isEmpty());
            return;
        }
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().path(), login);
        QCOMPARE(logins.first().match, Leftover::Match::program);
    }

    void listsOnlyOrphansOfSomeSize()
    {
        // The two folders differ in size alone, so nothing but the size can explain why one is
        // listed and the other counted. The total must cover the listed group only, without the
        // 4096 bytes of the small one.
        World w;
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gone.Big/data"), 1'003'520);
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gone.Small/data"), 4096);
        QVERIFY(w.scan());
        QCOMPARE(w.engine->orphans().size(), 1);
        QCOMPARE(w.engine->orphans().first().identifier, QStringLiteral("org.gone.Big"));
        QCOMPARE(w.engine->smallOrphanCount(), 1);
        QCOMPARE(w.engine->totalOrphanBytes(), test::du(w.home.path() + QStringLiteral("/.var/app/org.gone.Big")));
    }

    // A product folder whose name is not UTF-8 (an IDE's settings and
    // cache) is left behind like any other, and moved by its bytes: the
    // Trash holds it, under its own name.
    void aFolderWhoseNameIsNotUtf8IsLeftBehindAndMoves()
    {
        World w;
        // All paths in this test are built as bytes. A QString holds text, and a name that is not
        // valid UTF-8 might not come back from it unchanged.
        const QByteArray home = QFile::encodeName(w.home.path());
        // The literal is split on purpose: a hex escape takes in every hex digit that follows, so
        // written in one piece the `2023` would become part of `\xe9`. The byte 0xE9 opens a
        // three-byte sequence in UTF-8, and the `2` after it cannot continue one, which makes the
        // name invalid.
        const QByteArray product = "IntelliJIdea\xe9"
                                   "2023.1";
        QVERIFY(SizedFiles::writeNative(home + "/.config/JetBrains/" + product + "/options/x", 1'003'520));
        QVERIFY(SizedFiles::writeNative(home + "/.cache/JetBrains/" + product + "/caches/x", 1'003'520));
        QVERIFY(w.scan());
        QCOMPARE(w.engine->orphans().size(), 1);
        // Copied because the removal changes the engine's list while this group's leftovers are
        // still needed.
        const OrphanGroup group = w.engine->orphans().first();
        QCOMPARE(group.leftovers.size(), 2);
        QVERIFY(w.run([&](auto done) { w.engine->commitRemoveOrphans(*w.engine->prepareRemoveOrphans(group.leftovers), done); }));
        QVERIFY2(w.engine->outcome() && w.engine->outcome()->isSuccess,
                 qPrintable(w.engine->outcome() ? w.engine->outcome()->message : QString()));
        // lstat takes the raw bytes of the name, and it does not follow links, so it tells whether
        // the folder's own name is still there.
        struct stat st {};
        for (const char* base : {"/.config/JetBrains/", "/.cache/JetBrains/"})
            QVERIFY(::lstat((home + base + product).constData(), &st) != 0);
        const QByteArray files = QFile::encodeName(Trash::homeTrash()) + "/files/";
        // Both folders have the same name, and a folder can hold a name only once, so at most one
        // of them can keep it in the Trash. The test looks for that one and asks that it be a
        // folder.
        QVERIFY(::lstat((files + product).constData(), &st) == 0 && S_ISDIR(st.st_mode));
        QVERIFY(w.engine->orphans().isEmpty());
    }

    // An engine destroyed while its leftovers move: the move ends on the
    // program's Trash road and reaches the storage model, and nothing of
    // the engine's runs.
    void engineGoneWhileLeftoversMove()
    {
        // Holds the move back until `open` is called, which gives the test a moment where the move
        // has begun and cannot yet end. Without it the small folder could be gone before the
        // engine is destroyed. Being declared first, it is destroyed last.
        test::MoveGate gate;
        World w;
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gone.Big/data"), 1'003'520);
        StorageModel model;
        TrashController::Options options;
        TrashController trash(model, options);
        // Takes over the sources of the world's engine and changes just the Trash, so the new
        // engine sees the same fixture files. The controller belongs to the test and not to the
        // engine, which lets the move go on once the engine is destroyed.
        AppsEngine::Sources sources = w.engine->sources();
        sources.trash = &trash;
        w.engine = std::make_unique<AppsEngine>(Services {.clock = &w.clock, .impactLog = &w.impact}, sources);
        QVERIFY(w.scan());
        QCOMPARE(w.engine->orphans().size(), 1);
        QSignalSpy leftDisk(&model, &StorageModel::leftDisk);
        bool called = false;
        w.engine->commitRemoveOrphans(*w.engine->prepareRemoveOrphans(w.engine->orphans().first().leftovers),
                                      [&called] { called = true; });
        // Waits until the run has really begun. If the engine were destroyed earlier, the test
        // would cover a move that never started.
        QTRY_COMPARE(trash.runsUnderWay(), 1);
        w.engine.reset();
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(trash.runsUnderWay(), 0, 30000);
        // Checked after the run has ended and not right after the reset, because that is when a
        // leftover callback would arrive. The callback would otherwise run on behalf of an engine
        // that is gone.
        QVERIFY(!called);
        QCOMPARE(leftDisk.count(), 1);
        QVERIFY(!QFileInfo::exists(w.home.path() + QStringLiteral("/.var/app/org.gone.Big")));
    }

    void uninstallsAndReports()
    {
        World w;
        // The program's Trash road, which tells the storage model what left the disk.
        StorageModel model;
        TrashController trash(model, {});
        AppsEngine::Sources sources = w.engine->sources();
        sources.trash = &trash;
        w.engine = std::make_unique<AppsEngine>(Services {.clock = &w.clock, .impactLog = &w.impact}, sources);
        const QString config = AppFixtures::file(w.home.configHome() + QStringLiteral("/obsidian/obsidian.json"), 4096);
        QVERIFY(w.scan());
        // A copy, since the uninstall takes the application off the engine's list and its path and
        // size are needed for the checks afterwards.
        const InstalledApp obsidian = *named(w.engine->apps(), QStringLiteral("Obsidian"));
        QSignalSpy removed(w.engine.get(), &AppsEngine::removedByPackageTool);
        QSignalSpy leftDisk(&model, &StorageModel::leftDisk);
        const QList<Leftover> leftovers = w.engine->leftovers(obsidian);
        QCOMPARE(leftovers.size(), 1);
        // Its settings grew since the scan: what is told and booked is what moved.
        AppFixtures::file(w.home.configHome() + QStringLiteral("/obsidian/Cache/data_1"), 1'000'000);
        // Measured after the folder grew and before it moves, the one moment when the size that
        // will be moved can be read. The leftovers passed to the uninstall still carry the smaller
        // size from the scan, so a banner built from them would show a wrong number.
        const uint64_t leftoverAsMoved = FileTreeWalker::allocatedSize(w.home.configHome() + QStringLiteral("/obsidian"));
        QVERIFY(w.run([&](auto done) { w.engine->uninstall(obsidian, leftovers, {}, done); }));

        QVERIFY(!named(w.engine->apps(), QStringLiteral("Obsidian")));
        QVERIFY(!w.engine->leftovers().contains(obsidian.url));
        QVERIFY(w.engine->outcome());
        QVERIFY(w.engine->outcome()->isSuccess);
        QVERIFY2(
            w.engine->outcome()->message.startsWith(
                QStringLiteral("Moved Obsidian and 1 leftover (%1)").arg(ByteFormat::diskBytes(obsidian.bytes + leftoverAsMoved))),
            qPrintable(w.engine->outcome()->message));
        QVERIFY(w.engine->outcome()->message.endsWith(
            QStringLiteral(") to the Trash. Put it back from your file manager if you change your mind.")));
        QVERIFY(!QFile::exists(config));
        // Everything went by the Trash road: the model heard of it there, and
        // nothing is left for the root to hand on.
        QCOMPARE(removed.count(), 0);
        // One signal carries a list of items, and the uninstall may use more than one run, so the
        // lists are joined before looking for the application and its leftovers.
        QList<ItemUrl> left;
        for (const QList<QVariant>& run : std::as_const(leftDisk))
            left += run.first().value<QList<ItemUrl>>();
        QVERIFY(left.contains(QUrl::fromLocalFile(obsidian.path())));
        for (const Leftover& leftover : leftovers)
            QVERIFY(left.contains(leftover.url));

        QList<ImpactEntry::Kind> kinds;
        for (const ImpactEntry& entry : w.impact.entries())
            kinds << entry.kind;
        // The order is part of the check: the uninstall is booked first and the bytes last, and
        // the two checks below read the last entry for size and source.
        QCOMPARE(kinds, (QList<ImpactEntry::Kind> {ImpactEntry::Kind::appUninstalled, ImpactEntry::Kind::movedToTrash}));
        QCOMPARE(w.impact.entries().last().bytes, obsidian.bytes + leftoverAsMoved);
        QCOMPARE(w.impact.entries().last().source, ImpactEntry::Source::uninstall);
    }

    // Two entries run programs of one ~/.local/opt/jdk, a script's entry runs
    // ~/.local/bin/python3, one application has a folder of its own.
    // Uninstalled with what starts ticked (the programs that belong to it
    // alone), each takes its entry and only the last its folder: nothing
    // else in the home folder changes, and the Trash holds exactly that.
    void removesOnlyWhatBelongsToTheApplicationAlone()
    {
        World w;
        const QString h = w.home.path();
        const QString entries = w.home.dataHome() + QStringLiteral("/applications");
        // `bin/java` and `lib/modules` belong to no entry. They show why the folder may not go
        // with either of the two applications that run a program from it.
        for (const char* file : {"bin/jconsole", "bin/jshell", "bin/java", "lib/modules"})
            AppFixtures::file(h + QStringLiteral("/.local/opt/jdk/") + QLatin1String(file), 8192);
        AppFixtures::file(h + QStringLiteral("/.local/bin/python3"), 8192);
        AppFixtures::file(h + QStringLiteral("/.local/share/notebook/run.py"), 4096);
        AppFixtures::file(h + QStringLiteral("/.local/opt/tool/bin/tool"), 16384);
        // Writes the entries and at the same time notes what should disappear: the four entries
        // and the folder of Tool, five paths in all. The notebook script, python3 and everything
        // under jdk are left out because they must stay.
        QStringList gone {
            AppFixtures::desktopEntry(entries, QStringLiteral("jconsole"), QStringLiteral("JConsole"),
                                      h + QStringLiteral("/.local/opt/jdk/bin/jconsole")),
            AppFixtures::desktopEntry(entries, QStringLiteral("jshell"), QStringLiteral("JShell"),
                                      h + QStringLiteral("/.local/opt/jdk/bin/jshell")),
            AppFixtures::desktopEntry(entries, QStringLiteral("notebook"), QStringLiteral("Notebook"),
                                      h + QStringLiteral("/.local/bin/python3 ") + h
                                          + QStringLiteral("/.local/share/notebook/run.py")),
            AppFixtures::desktopEntry(entries, QStringLiteral("tool"), QStringLiteral("Tool"),
                                      h + QStringLiteral("/.local/opt/tool/bin/tool")),
            h + QStringLiteral("/.local/opt/tool"),
        };
        QVERIFY(w.scan());
        // Taken after the last fixture file is written and before the first uninstall, so that
        // each difference later on comes from an uninstall.
        const QStringList before = listing(h);

        // JConsole goes first, so when JShell is uninstalled no other application in the list
        // starts a program from the jdk folder. The folder still has to stay, which means that
        // having lost its other user is not enough to make it JShell's own.
        for (const char* name : {"JConsole", "JShell", "Notebook", "Tool"}) {
            const InstalledApp app = *w.app(QLatin1String(name));
            // Shared programs are listed as well and carry a reason, so each of the four
            // applications has one companion. Only Tool's has no reason, and the loop below
            // therefore passes an empty list for the other three.
            QCOMPARE(app.companions.size(), 1);
            // What starts ticked: the programs nothing else uses.
            QStringList programs;
            for (const AppCompanion& c : app.companions)
                if (c.role == AppCompanion::Role::program && !c.sharedReason)
                    programs << c.path;
            QVERIFY(w.run([&](auto done) { w.engine->uninstall(app, {}, programs, done); }));
            QVERIFY2(w.engine->outcome()->isSuccess, qPrintable(w.engine->outcome()->message));
            // No leftover went: the application alone is named.
            QVERIFY2(w.engine->outcome()->message.startsWith(QStringLiteral("Moved %1 (").arg(app.name)),
                     qPrintable(w.engine->outcome()->message));
        }
        QCOMPARE(w.app(QStringLiteral("JShell")), nullptr);

        QStringList expected = before;
        for (const QString& path : std::as_const(gone)) {
            const QString relative = path.mid(h.size() + 1);
            // Drops the path itself and what lies below it. The slash in the second test keeps
            // `.local/opt/tool` from also matching a neighbour such as `.local/opt/toolbox`.
            expected.removeIf([&relative](const QString& p) { return p == relative || p.startsWith(relative + QLatin1Char('/')); });
        }
        QCOMPARE(listing(h), expected);
        QVERIFY(QFile::exists(h + QStringLiteral("/.local/opt/jdk/bin/java")));
        QVERIFY(QFile::exists(h + QStringLiteral("/.local/bin/python3")));

        // Comes after the checks on the home folder, so these have already run when the tool is
        // not there. The rest asks another program to read the Trash, which tests the records
        // written there and not just the moved files.
        if (!TrashCli::available())
            QSKIP("trash-cli is not installed");
        gone.sort();
        // Compares whole paths as they were before the move. Tool's folder was moved in one piece,
        // so it appears as one item, without its files.
        QCOMPARE(TrashCli::listedPaths(h), gone);
    }

    // A program installed by hand into ~/.local/opt and linked from
    // ~/.local/bin, which the user's entry starts by its bare name, the link
    // or in its folder: the application is as big as the program's folder, and
    // uninstalling it with what starts ticked takes the entry, the link and
    // the folder, and nothing else of ~/.local/bin. A link to a program
    // outside the home folder leaves both where they are.
    void aProgramInstalledByHandGoesWithItsLink_data()
    {
        // The first three rows name one program in three ways and expect the same result. The last
        // one uses the same bare name as the first, so just the place the link leads to can make
        // the difference.
        QTest::addColumn<QString>("exec"); // "~" for the home folder
        QTest::addColumn<bool>("inHome");
        QTest::newRow("started by its bare name") << "tinyterm" << true;
        QTest::newRow("started through its link") << "~/.local/bin/tinyterm --login" << true;
        QTest::newRow("started in its folder") << "~/.local/opt/tinyterm/bin/tinyterm" << true;
        QTest::newRow("a link to a program outside the home folder") << "tinyterm" << false;
    }
    void aProgramInstalledByHandGoesWithItsLink()
    {
        QFETCH(QString, exec);
        QFETCH(bool, inHome);
        World w;
        const QString h = w.home.path();
        const QString folder = inHome ? h + QStringLiteral("/.local/opt/tinyterm") : w.system.path(QStringLiteral("opt/tinyterm"));
        const QString program = AppFixtures::file(folder + QStringLiteral("/bin/tinyterm"), 2'097'152);
        // Adds the execute bit to the permissions the file already has, since a program that an
        // entry starts has to be executable.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeUser));
        AppFixtures::file(folder + QStringLiteral("/share/tinyterm/themes.json"), 1'048'576);
        AppFixtures::file(h + QStringLiteral("/.local/bin/other-tool"), 4096);
        const QString link = h + QStringLiteral("/.local/bin/tinyterm");
        // The relative target is resolved from the folder of the link: from `~/.local/bin`,
        // `../opt/tinyterm/bin/tinyterm` leads to `~/.local/opt/tinyterm/bin/tinyterm`. The
        // program outside the home folder is linked by its full path.
        QVERIFY(QFile::link(inHome ? QStringLiteral("../opt/tinyterm/bin/tinyterm") : folder + QStringLiteral("/bin/tinyterm"),
                            link));
        const QString entry = AppFixtures::desktopEntry(w.home.dataHome() + QStringLiteral("/applications"),
                                                        QStringLiteral("tinyterm"), QStringLiteral("TinyTerm"),
                                                        QString(exec).replace(QLatin1Char('~'), h));
        QVERIFY(w.scan());
        const QStringList before = listing(h);
        const InstalledApp app = *w.app(QStringLiteral("TinyTerm"));
        // Read before the uninstall, while the folder is still in place. It holds files of
        // 2,097,152 and 1,048,576 bytes, so the program alone would not reach this size.
        const uint64_t folderBytes = FileTreeWalker::allocatedSize(folder);
        QStringList programs;
        for (const AppCompanion& c : app.companions)
            if (c.role == AppCompanion::Role::program && !c.sharedReason)
                programs << c.path;
        // The order counts as well: the folder comes before the link. For a program outside the
        // home folder the list is empty, so the uninstall below is given nothing beyond the
        // application itself.
        QCOMPARE(programs, (inHome ? QStringList {folder, link} : QStringList {}));
        // Checks opposite things in the two cases: at least the whole folder when it lies in the
        // home folder, and less than the folder when it does not, because that program is not
        // removed and must not be promised as freed space.
        QVERIFY2(inHome ? app.bytes >= folderBytes : app.bytes < folderBytes, qPrintable(QString::number(app.bytes)));

        QVERIFY(w.run([&](auto done) { w.engine->uninstall(app, {}, programs, done); }));
        QVERIFY2(w.engine->outcome()->isSuccess, qPrintable(w.engine->outcome()->message));
        QStringList gone {entry};
        if (inHome)
            gone << link << folder;
        QStringList expected = before;
        for (const QString& path : std::as_const(gone)) {
            const QString relative = path.mid(h.size() + 1);
            expected.removeIf([&relative](const QString& p) { return p == relative || p.startsWith(relative + QLatin1Char('/')); });
        }
        QCOMPARE(listing(h), expected);
        QVERIFY(QFile::exists(h + QStringLiteral("/.local/bin/other-tool")));
        // Both sides are truth values, so this reads as one or the other: a program in the home
        // folder must be gone, and one outside it must still be there.
        QVERIFY(QFile::exists(folder + QStringLiteral("/bin/tinyterm")) != inHome);

        if (!TrashCli::available())
            QSKIP("trash-cli is not installed");
        gone.sort();
        QCOMPARE(TrashCli::listedPaths(h), gone);
    }

    // A web app's entry opens the browser: the browser's cache and profile
    // are not its data, and nothing but its entry goes.
    void aWebAppShortcutOwnsNothingOfItsBrowser()
    {
        World w;
        // Both files belong to Chrome, whose program the entry starts. Matching data by the
        // program would claim them for YouTube, so the test keeps them on disk to see that they
        // are neither offered nor moved.
        AppFixtures::file(w.home.cacheHome() + QStringLiteral("/google-chrome/Default/Cache/data_1"), 65536);
        AppFixtures::file(w.home.configHome() + QStringLiteral("/google-chrome/Default/Preferences"), 4096);
        const QString entry = AppFixtures::desktopEntry(
            w.home.dataHome() + QStringLiteral("/applications"),
            QStringLiteral("chrome-agimnkijcaahngcdmfeangaknmldooml-Default"), QStringLiteral("YouTube"),
            QStringLiteral("/opt/google/chrome/google-chrome --profile-directory=Default --app-id=agimnkijcaahngcdmfeangaknmldooml"),
            {QStringLiteral("StartupWMClass=crx_agimnkijcaahngcdmfeangaknmldooml")});
        QVERIFY(w.scan());
        const InstalledApp youtube = *w.app(QStringLiteral("YouTube"));
        QVERIFY(youtube.opensAnotherApp);
        QVERIFY(youtube.companions.isEmpty());
        QVERIFY(w.engine->leftovers(youtube).isEmpty());

        // Passes on exactly what the engine offers, as a caller accepting every suggestion would.
        // The list was just found empty, so the entry is the one thing that can go.
        QVERIFY(w.run([&](auto done) { w.engine->uninstall(youtube, w.engine->leftovers(youtube), {}, done); }));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(QFile::exists(w.home.cacheHome() + QStringLiteral("/google-chrome/Default/Cache/data_1")));
        QVERIFY(QFile::exists(w.home.configHome() + QStringLiteral("/google-chrome/Default/Preferences")));
    }

    // Debian's xterm package installs two entries, XTerm and UXTerm: two
    // applications in the list, one package's size in the total.
    void aPackageWithSeveralEntriesCountsOnce()
    {
        OneAppWorld w;
        const QString xterm = AppFixtures::desktopEntry(w.systemEntries(), QStringLiteral("debian-xterm"),
                                                        QStringLiteral("XTerm"), QStringLiteral("xterm"),
                                                        {QStringLiteral("Categories=System;TerminalEmulator;")});
        const QString uxterm = AppFixtures::desktopEntry(w.systemEntries(), QStringLiteral("debian-uxterm"),
                                                         QStringLiteral("UXTerm"), QStringLiteral("uxterm"),
                                                         {QStringLiteral("Categories=System;TerminalEmulator;")});
        const QString gimp = AppFixtures::desktopEntry(w.systemEntries(), QStringLiteral("gimp"), QStringLiteral("GIMP"),
                                                       QStringLiteral("gimp-2.10 %U"));
        // Replaces the empty database that the constructor wrote. XTerm and UXTerm are listed as
        // files of the same package, which is how the engine can tell that they share one size.
        AppFixtures::dpkgDatabase(*w.s.dpkgAdminDir,
                                  {{QStringLiteral("xterm"), QStringLiteral("379-1"), 1545, {xterm, uxterm}},
                                   {QStringLiteral("gimp"), QStringLiteral("2.10.34-1"), 20480, {gimp}}});
        const AppsEngine& engine = w.scanned();
        QCOMPARE(engine.apps().size(), 3);
        // The sizes are in KiB, so the total is 22,025 times 1024, or 22,553,600 bytes. Adding up
        // the sizes shown for the three applications would count xterm twice and give 24,135,680.
        QCOMPARE(engine.totalAppBytes(), (1545ull + 20480ull) * 1024);
        // Each application still shows the size of the package it belongs to.
        QCOMPARE(named(engine.apps(), QStringLiteral("XTerm"))->bytes, 1545ull * 1024);
        QCOMPARE(named(engine.apps(), QStringLiteral("UXTerm"))->bytes, 1545ull * 1024);
    }

    // LibreOffice's Writer and Calc are entries of packages of their own that
    // run one program of a shared package, and keep one settings folder: a
    // total of both counts the shared package and the folder once.
    void entriesOfOneProgramShareItsSizeAndData()
    {
        OneAppWorld w;
        // The program has to exist and be listed as a file of the common package: the entries
        // belong to packages of their own, and the program they start is the link to the shared
        // one.
        const QString program = AppFixtures::file(w.system.path(QStringLiteral("usr/bin/libreoffice")), 4096);
        const QString writer = AppFixtures::desktopEntry(w.systemEntries(), QStringLiteral("libreoffice-writer"),
                                                         QStringLiteral("LibreOffice Writer"),
                                                         program + QStringLiteral(" --writer %U"));
        const QString calc = AppFixtures::desktopEntry(w.systemEntries(), QStringLiteral("libreoffice-calc"),
                                                       QStringLiteral("LibreOffice Calc"), program + QStringLiteral(" --calc %U"));
        AppFixtures::dpkgDatabase(*w.s.dpkgAdminDir,
                                  {{QStringLiteral("libreoffice-common"), QStringLiteral("4:7.4.7-1"), 90000, {program}},
                                   {QStringLiteral("libreoffice-writer"), QStringLiteral("4:7.4.7-1"), 30000, {writer}},
                                   {QStringLiteral("libreoffice-calc"), QStringLiteral("4:7.4.7-1"), 25000, {calc}}});
        AppFixtures::file(w.home.configHome() + QStringLiteral("/libreoffice/4/user/registrymodifications.xcu"), 8192);
        const AppsEngine& engine = w.scanned();
        const QList<InstalledApp> both = engine.apps();
        QCOMPARE(both.size(), 2);
        for (const InstalledApp& app : both) {
            QCOMPARE(engine.leftovers(app).size(), 1);
            QCOMPARE(engine.leftovers(app).first().path(), w.home.configHome() + QStringLiteral("/libreoffice"));
        }
        // It does not matter which of the two is asked, as both were just shown to have the same
        // single folder.
        const uint64_t data = engine.leftoverBytes(both.first());
        // Writer shows its own 30,000 KiB and the 90,000 KiB of the shared package, 120,000 in
        // all. Calc shows 115,000 in the same way. The sum of the two would be 235,000, while the
        // disk holds 145,000, which is what the totals below expect.
        QCOMPARE(named(both, QStringLiteral("LibreOffice Writer"))->bytes, (90000ull + 30000ull) * 1024);
        QCOMPARE(engine.totalAppBytes(), (90000ull + 30000ull + 25000ull) * 1024);
        QCOMPARE(engine.totalBytesWithData(both), (90000ull + 30000ull + 25000ull) * 1024 + data);
        // For one application alone there is nothing to share with, so the common package and the
        // settings folder count in full.
        QCOMPARE(engine.totalBytesWithData({*named(both, QStringLiteral("LibreOffice Calc"))}),
                 (90000ull + 25000ull) * 1024 + data);
    }

    // An AppImage started from its file has no entry the desktop knows: its
    // runtime, found by the file it runs, is what "Quit" reaches.
    void anAppImageStartedFromItsFileIsFoundByItsPath()
    {
        World w;
        QVERIFY(w.scan());
        const InstalledApp krita = *w.app(QStringLiteral("Krita"));
        // The id here is the file name and not the id of an entry, so matching by id would find
        // nothing. The path in `appImage` is what links the process to the application.
        RunningApp runtime;
        runtime.pid = 5150;
        runtime.linuxId = QStringLiteral("Krita-5.2.0-x86_64.AppImage");
        runtime.appImage = krita.path();
        runtime.source = RunningApp::Source::launchEnvironment;
        w.runningAsRead << runtime;
        QCOMPARE(w.engine->runningInstances(krita).size(), 1);
        // A running application is reported as such instead of as removable, so it has to be found
        // here by the same path, or it could be uninstalled while in use.
        QCOMPARE(AppUninstaller::removability(krita, w.engine->uninstallerSources()), AppUninstaller::Removability::running());
        w.engine->quit(krita);
        // The request carries the id of the running process, as that is what can be asked to
        // close, and not anything taken from the installed application.
        QCOMPARE(w.closeRequests, QStringList {runtime.linuxId});
        QVERIFY(w.engine->runningInstances(*w.app(QStringLiteral("Obsidian"))).isEmpty()); // another AppImage is not it
    }

    // The banner names at most three of the things that stayed.
    void reportsTheFirstThreeFailures()
    {
        World w;
        QVERIFY(w.scan());
        const InstalledApp notes = *named(w.engine->apps(), QStringLiteral("Notes"));
        // Four leftovers that do not exist, so each of them fails. Nothing but the URL is set, and
        // the name in the message has to come from the last part of the path.
        QList<Leftover> vanished;
        for (const char* name : {"a", "b", "c", "d"}) {
            Leftover l;
            l.url = QUrl::fromLocalFile(w.home.cacheHome() + QLatin1Char('/') + QLatin1String(name));
            vanished << l;
        }
        QVERIFY(w.run([&](auto done) { w.engine->uninstall(notes, vanished, {}, done); }));
        // One failure among the leftovers is enough to make the outcome a failure, although the
        // application itself was moved. Success therefore means that everything asked for went.
        QVERIFY(!w.engine->outcome()->isSuccess);
        QCOMPARE(w.engine->outcome()->message,
                 QStringLiteral("a: It’s no longer there.; b: It’s no longer there.; c: It’s no longer there."));
        QVERIFY(!named(w.engine->apps(), QStringLiteral("Notes"))); // the application itself went
    }

    void removesOrphansButKeepsWhatIsInstalledAgain()
    {
        World w;
        // Both folders are well above the size below which orphans are just counted, so both are
        // listed and can be chosen.
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gone.Big/data"), 2'000'000);
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.back.Again/data"), 2'000'000);
        QVERIFY(w.scan());
        QCOMPARE(w.engine->orphans().size(), 2);
        QList<Leftover> items;
        for (const OrphanGroup& group : w.engine->orphans())
            items << group.leftovers;

        // What the question is asked about; preparing changes nothing, and
        // nothing is prepared while a removal runs.
        const std::optional<AppsEngine::OrphanRemoval> removal = w.engine->prepareRemoveOrphans(items);
        // An empty result means that there is nothing to ask about, as with the empty list below,
        // or that a removal is running. Callers have to check it before they commit.
        QVERIFY(removal);
        QCOMPARE(removal->count(), 2);
        QCOMPARE(removal->bytes, totalBytes(items));
        QVERIFY(!w.engine->outcome());
        QVERIFY(!w.engine->prepareRemoveOrphans({}));

        // One application came back since the scan, and the other's data grew.
        AppFixtures::file(w.home.path() + QStringLiteral("/.var/app/org.gone.Big/cache/blob"), 3'000'000);
        // The folder has grown since `removal` was prepared, so the size stored there is out of
        // date. The banner and the impact log must both show this newer one.
        const uint64_t bigAsMoved = FileTreeWalker::allocatedSize(w.home.path() + QStringLiteral("/.var/app/org.gone.Big"));
        // An entry in the user's folder is enough to make the application count as installed. It
        // appears after the scan and after the preparation, so the commit has to look at the
        // machine again and cannot rely on either.
        AppFixtures::desktopEntry(w.home.dataHome() + QStringLiteral("/applications"), QStringLiteral("org.back.Again"),
                                  QStringLiteral("Again"), QStringLiteral("again"));
        QSignalSpy leftDisk(&w.model, &StorageModel::leftDisk);
        // The checks inside run before the move has been waited for: the engine must report the
        // removal as running as soon as the commit returns, and refuse to prepare a second one
        // even for items that are valid.
        QVERIFY(w.run([&](auto done) {
            w.engine->commitRemoveOrphans(*removal, done);
            QVERIFY(w.engine->isRemovingOrphans());
            QVERIFY(!w.engine->prepareRemoveOrphans(items));
        }));
        // They went by the program's Trash road, which told the storage model.
        QCOMPARE(leftDisk.count(), 1);
        // The signal must name the moved folder alone. If the kept one were in it too, the storage
        // model would drop something that is still on disk.
        QCOMPARE(leftDisk.first().first().value<QList<ItemUrl>>(),
                 QList<ItemUrl> {QUrl::fromLocalFile(w.home.path() + QStringLiteral("/.var/app/org.gone.Big"))});
        QVERIFY(w.engine->outcome()->isSuccess);
        QVERIFY2(w.engine->outcome()->message.startsWith(QStringLiteral("Moved 1 item (%1)").arg(ByteFormat::diskBytes(bigAsMoved))),
                 qPrintable(w.engine->outcome()->message));
        QVERIFY(w.engine->outcome()->message.endsWith(
            QStringLiteral(" to the Trash. 1 item belongs to an app that’s installed again, so it was kept.")));
        // The kept group is still listed although its application is back. The commit takes off
        // what it moved and leaves the rest of the list as the last scan published it.
        QCOMPARE(w.engine->orphans().size(), 1);
        QCOMPARE(w.engine->orphans().first().identifier, QStringLiteral("org.back.Again"));
        QVERIFY(!w.engine->isRemovingOrphans());
        QCOMPARE(w.impact.entries().last().source, ImpactEntry::Source::leftovers);
        QCOMPARE(w.impact.entries().last().bytes, bigAsMoved);
    }

    void checksForUpdatesAfterScanning()
    {
        World w;
        // The prepared answer has tab-separated fields, of which the id, the version and the last
        // one, the remote, come back in the line checked at the end.
        AppFixtures::answerFlatpakUpdates(w.runner, "org.gnome.Maps\t46.0\tstable\tflathub\n");
        QSignalSpy accepted(w.engine.get(), &AppsEngine::updateCheckAccepted);
        int calls = 0;
        // No scan was asked for, so the check has to make its own to learn that Maps 45.2 is
        // installed before it can compare it with 46.0.
        w.engine->checkForAppUpdates([&calls] { ++calls; });
        w.engine->checkForAppUpdates([&calls] { ++calls; }); // one at a time: returns at once
        // Still before the event loop runs, so the one call counted so far is that of the refused
        // second request. The first request brings the count to 2 when its check ends, and the
        // signal for an accepted check is sent just once.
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
        AppsEngine::Sources e;
        // Only the home folder is set and it is empty, so the scan finds no application.
        e.inventory.home = home.path();
        AppsEngine engine(Services {.clock = &Clock::system()}, e);
        bool done = false;
        engine.checkForAppUpdates([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        // The scan itself took place, which this time stamp proves, but with nothing to check the
        // update list stays unset. That keeps "nothing was checked" apart from an empty list,
        // which would say that everything is up to date.
        QVERIFY(engine.lastScan());
        QVERIFY(!engine.updates());
        QVERIFY(!engine.isCheckingUpdates());
    }

    // The command line prints outside names and versions on one line each,
    // with nothing the terminal would take as a command.
    void updateLineIsOneHarmlessLine()
    {
        AppUpdate update;
        // ESC, `]0;`, a text and BEL are the sequence with which a terminal's window title is set,
        // and the newline would begin a second line. The version below adds a carriage return and
        // U+202E, which turns the direction of the text that follows.
        update.app.name = QStringLiteral("Evil\x1b]0;owned\x07\nApp");
        update.installedVersion = QStringLiteral("1.0");
        update.availableVersion = QStringLiteral("2.0\r\u202e");
        update.source.kind = AppUpdate::Source::Kind::flatpak;
        update.source.origin = QStringLiteral("flathub");
        const QString line = AppsEngine::updateLine(update);
        // Each of the five characters is replaced by one U+FFFD, three in the name and two in the
        // version, and none is dropped. The printable rest, `]0;owned`, stays as it is, harmless
        // without the ESC in front of it.
        QCOMPARE(line, QStringLiteral("  Evil\uFFFD]0;owned\uFFFD\uFFFDApp: 1.0 -> 2.0\uFFFD\uFFFD (flatpak(remote: flathub))"));
    }
};

// Starts the tests with an event loop but no GUI, so they need no display. The class is declared
// in a .cpp file, so the moc output for its Q_OBJECT has to be included here, after the
// declaration.
QTEST_GUILESS_MAIN(TestAppsEngine)
#include "tst_AppsEngine.moc"
