/*
 * Checks the removal of applications against real files written into a home that each test makes
 * for itself. A test writes its files, describes the application with appImage() and changes the
 * fields that differ for other kinds. It then asks removability() for a verdict or runs the
 * uninstall() helper, which turns the answer by callback into a returned outcome. The checks
 * compare that outcome, its byte counts and its failure texts with what is left on disk. The
 * storage model and the Trash controller are members, so the tests share them, while the home and
 * the sources are made anew.
 */
#include "Apps/AppUninstaller.h"

#include "AppFixtures.h"
#include "FakeToolRunner.h"
#include "Storage/Model/StorageModel.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TrashCli.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

namespace {

// The tests of entries, packages and Flatpaks start from this record too and overwrite kind, name
// and identifiers. `path` must be absolute, because it becomes a file URL, and nothing here checks
// that it exists. `bytes` is a claimed size, not a measured one.
InstalledApp appImage(const QString& path, uint64_t bytes = 0)
{
    InstalledApp app;
    app.kind = InstalledApp::Kind::appImage;
    app.systemWide = false;
    app.url = QUrl::fromLocalFile(path);
    app.name = QStringLiteral("Obsidian");
    app.bundleIdentifier = QStringLiteral("appimagekit-obsidian");
    app.linuxId = app.bundleIdentifier;
    app.bytes = bytes;
    return app;
}

using AppFixtures::leftover;

} // namespace

class TestAppUninstaller : public QObject {
    Q_OBJECT

    // The program's Trash road, over a storage model of its own.
    StorageModel m_model;
    // Built from m_model, so it has to stay declared below it: members are constructed in the
    // order of declaration and destroyed in reverse.
    TrashController m_trash {m_model, {}};

    // The Trash road's checks see no running application and no open file.
    AppUninstaller::Sources sources(const TestHome& home, const ToolRunner* runner = nullptr)
    {
        AppUninstaller::Sources e;
        e.trash = &m_trash;
        // The places an application may be removed from. The rows of removability_data() write the
        // last two out as .local/share, so they rely on dataHome() being that folder of the home.
        e.userFolders = {home.path() + QStringLiteral("/Applications"), home.dataHome() + QStringLiteral("/applications"),
                         home.dataHome() + QStringLiteral("/flatpak/app")};
        // Goes by the display name alone, so a test makes an application count as running by
        // naming it "Running".
        e.isRunning = [](const InstalledApp& app) { return app.name == QLatin1String("Running"); };
        e.runner = runner;
        // A test that needs something in the way replaces this list on the returned value, as
        // programsGoOnlyWhenTickedAndLetThrough() does.
        e.runningApps = QList<InUseGuard::OpenApp> {};
        e.openFiles = OpenFiles {};
        return e;
    }

    // Runs one removal to its end and returns its outcome, or a default Outcome when no answer
    // comes in time. `programs` holds the paths of the companion programs the user ticked; left
    // out, none is ticked.
    AppUninstaller::Outcome uninstall(const InstalledApp& given, const QList<Leftover>& leftovers,
                                      const AppUninstaller::Sources& e, const QStringList& programs = {})
    {
        // The application and what goes with it as the inventory lists them.
        InstalledApp app = given;
        // The listed state is read from disk here, so a test has to write its files before it
        // calls this helper. Where at() gives nothing, an empty item stands in.
        app.listed = ListedItem::at(app.path()).value_or(ListedItem {});
        for (AppCompanion& companion : app.companions)
            companion.listed = ListedItem::at(companion.path).value_or(ListedItem {});
        std::optional<AppUninstaller::Outcome> result;
        // The callback may run before uninstall() returns or later from the event loop. The
        // optional covers both: qWaitFor() keeps the event loop turning until it is filled, for at
        // most 20000 ms.
        AppUninstaller::uninstall(app, programs, leftovers, e, [&result](const AppUninstaller::Outcome& o) { result = o; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 20000))
            return {};
        return *result;
    }

private Q_SLOTS:
    // Paths are relative to the home. A row whose `expected` is neither of the two fixed words is
    // taken as the text of a refusal.
    void removability_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("systemWide");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // "removable", "running" or the reason
        // The kind travels as an int, so the enum needs no metatype of its own to be a column;
        // removability() casts it back.
        const int appImageKind = int(InstalledApp::Kind::appImage);
        QTest::newRow("AppImage in Applications") << "Applications/A.AppImage" << appImageKind << false << "A"
                                                  << "removable";
        QTest::newRow("one folder down") << "Applications/Tools/A.AppImage" << appImageKind << false << "A"
                                         << "removable";
        // The limit is one folder between the application folder and the file: Tools/A.AppImage
        // passes, a/b/A.AppImage doesn't.
        QTest::newRow("two folders down") << "Applications/a/b/A.AppImage" << appImageKind << false << "A"
                                          << AppUninstaller::notInAppFolder;
        QTest::newRow("elsewhere in the home")
            << "Downloads/A.AppImage" << appImageKind << false << "A" << AppUninstaller::notInAppFolder;
        QTest::newRow("a link") << "Applications/Link.AppImage" << appImageKind << false << "A" << AppUninstaller::isLink;
        QTest::newRow("the user's entry") << ".local/share/applications/notes.desktop" << int(InstalledApp::Kind::userEntry)
                                          << false << "Notes"
                                          << "removable";
        QTest::newRow("a user Flatpak") << ".local/share/flatpak/app/org.gnome.Maps" << int(InstalledApp::Kind::flatpak) << false
                                        << "Maps"
                                        << "removable";
        // The path lies in one of the user's folders, as in the row before, so only the systemWide
        // flag and the name differ, and the refusal shows that the place alone doesn't decide.
        QTest::newRow("a system Flatpak") << ".local/share/flatpak/app/com.spotify.Client" << int(InstalledApp::Kind::flatpak)
                                          << true << "Spotify" << AppUninstaller::partOfSystem;
        QTest::newRow("a Debian package") << ".local/share/applications/gimp.desktop" << int(InstalledApp::Kind::debianPackage)
                                          << true << "GIMP" << AppUninstaller::partOfSystem;
        QTest::newRow("running") << "Applications/R.AppImage" << appImageKind << false << "Running"
                                 << "running";
    }
    void removability()
    {
        QFETCH(QString, relativePath);
        QFETCH(int, kind);
        QFETCH(bool, systemWide);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        TestHome home;
        // All the AppImages are written for every row, so a refusal can't come from a missing
        // file. The desktop entries and Flatpak folders of other rows are not written here.
        for (const char* path : {"Applications/A.AppImage", "Applications/Tools/A.AppImage", "Applications/a/b/A.AppImage",
                                 "Downloads/A.AppImage", "Applications/R.AppImage"})
            home.write(QLatin1String(path), "x");
        home.write(QStringLiteral("elsewhere/Real.AppImage"), "x");
        // The first argument is the target, the second the link. The link itself sits in an
        // accepted folder, which leaves its being a link as the reason to refuse it.
        QFile::link(home.path() + QStringLiteral("/elsewhere/Real.AppImage"),
                    home.path() + QStringLiteral("/Applications/Link.AppImage"));

        InstalledApp app = appImage(home.path() + QLatin1Char('/') + relativePath);
        app.kind = InstalledApp::Kind(kind);
        app.systemWide = systemWide;
        app.name = name;
        const AppUninstaller::Removability r = AppUninstaller::removability(app, sources(home));
        // Turns the text of the row back into a Removability, so that verdict and reason are
        // compared together.
        if (expected == QLatin1String("removable"))
            QCOMPARE(r, AppUninstaller::Removability::removable());
        else if (expected == QLatin1String("running"))
            QCOMPARE(r, AppUninstaller::Removability::running());
        else
            QCOMPARE(r, AppUninstaller::Removability::notAllowed(expected));
    }

    // An AppImage, the entry that launches it and the ticked leftovers go to
    // the Trash, where another Trash client finds them; the unticked stay.
    void anAppImageAndItsLeftoversGoToTheTrash()
    {
        TestHome home;
        // Sizes are multiples of 4096, so that the byte sums below come out exact on a file system
        // that allocates in such blocks.
        const QString image = AppFixtures::file(home.path() + QStringLiteral("/Applications/Obsidian-1.5.3.AppImage"), 65536);
        const QString entry = AppFixtures::desktopEntry(home.dataHome() + QStringLiteral("/applications"),
                                                        QStringLiteral("appimagekit-obsidian"), QStringLiteral("Obsidian"), image);
        const QString config = AppFixtures::file(home.configHome() + QStringLiteral("/obsidian/obsidian.json"), 4096);
        const QString cache = AppFixtures::file(home.cacheHome() + QStringLiteral("/obsidian/c"), 8192);
        // Belongs to the same application but is not handed to uninstall(), like a leftover the
        // user left unticked.
        const QString kept = AppFixtures::file(home.dataHome() + QStringLiteral("/obsidian/vault-index"), 4096);

        InstalledApp app = appImage(image, 65536 + 4096);
        // The entry is a companion, not a leftover: it goes along without being ticked, and the
        // count of moved leftovers below stays at 2 although four items move.
        app.companions = {AppCompanion {entry, 4096, AppCompanion::Role::entry, std::nullopt}};
        const AppUninstaller::Outcome outcome = uninstall(
            app, {leftover(config, LeftoverKind::preferences, 4096), leftover(cache, LeftoverKind::caches, 8192)}, sources(home));
        QVERIFY(outcome.removedApp);
        QCOMPARE(outcome.movedLeftovers, 2);
        // Image, entry, config and cache: 65536 + 4096 + 4096 + 8192 = 81920. The small desktop
        // entry counts as 4096.
        QCOMPARE(outcome.movedBytes, 65536ull + 4096 + 4096 + 8192);
        QVERIFY(outcome.failures.isEmpty());
        QVERIFY(outcome.canPutBack);
        QVERIFY(!QFile::exists(image) && !QFile::exists(entry) && QFile::exists(kept));

        // Skipping ends the test here, so the checks that need no second Trash client stand above
        // it.
        if (!TrashCli::available())
            QSKIP("trash-cli is not installed");
        // Sorted because the comparison minds the order, and the Trash need not list items in the
        // order they were moved.
        QStringList expected {image, entry, config, cache};
        expected.sort();
        QCOMPARE(TrashCli::listedPaths(home.path()), expected);
    }

    // The program a user's application runs goes only when ticked, and like
    // every other move only past the Trash service's checks: one that a
    // running application uses stays, with the reason, while the
    // application's entry goes.
    void programsGoOnlyWhenTickedAndLetThrough_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("inUse");
        QTest::newRow("not ticked") << false << false;
        QTest::newRow("ticked") << true << false;
        QTest::newRow("ticked but in use") << true << true;
    }
    void programsGoOnlyWhenTickedAndLetThrough()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, inUse);
        TestHome home;
        const QString program = home.path() + QStringLiteral("/.local/opt/tool");
        AppFixtures::file(program + QStringLiteral("/bin/tool"), 8192);
        const QString entry = AppFixtures::desktopEntry(home.dataHome() + QStringLiteral("/applications"), QStringLiteral("tool"),
                                                        QStringLiteral("Tool"), program + QStringLiteral("/bin/tool"));
        // The entry file itself is the application here, so its path goes where an AppImage's
        // would.
        InstalledApp tool = appImage(entry, 4096 + 8192);
        tool.kind = InstalledApp::Kind::userEntry;
        tool.name = QStringLiteral("Tool");
        tool.bundleIdentifier = tool.linuxId = QStringLiteral("tool");
        tool.companions = {AppCompanion {program, 8192, AppCompanion::Role::program, std::nullopt}};
        // Measured before the removal, since the folder may be gone afterwards. It takes in the
        // whole tree, whose folders can add to the 8192 bytes of the file.
        const uint64_t programBytes = test::du(program);
        AppUninstaller::Sources e = sources(home);
        // The open application uses the program's folder. Its name is "Tool", which isRunning
        // doesn't match, so the application as a whole may still be removed and only the move of
        // the program is stopped.
        if (inUse)
            e.runningApps = QList<InUseGuard::OpenApp> {{QStringLiteral("Tool"), QStringLiteral("tool"), program, {}}};

        const AppUninstaller::Outcome outcome = uninstall(tool, {}, e, ticked ? QStringList {program} : QStringList {});
        QVERIFY(outcome.removedApp);
        QVERIFY(!QFile::exists(entry));
        // The program stays when not ticked, goes when ticked, and stays when ticked but in use.
        QCOMPARE(QFile::exists(program), !ticked || inUse);
        // The entry gives 4096 in every row; the program's bytes are added only in the row where
        // it really moved.
        QCOMPARE(outcome.movedBytes, ticked && !inUse ? 4096ull + programBytes : 4096ull);
        // A program held back is reported as a failure, yet removedApp above is still true: the
        // two are told apart.
        QCOMPARE(outcome.failures,
                 inUse ? QStringList {QStringLiteral("tool: Tool is open and may be using it. Quit Tool, then try again")}
                       : QStringList {});
    }

    void aSystemPackageIsRefused()
    {
        TestHome home;
        const QString config = AppFixtures::file(home.configHome() + QStringLiteral("/GIMP/2.10/gimprc"), 4096);
        InstalledApp gimp = appImage(QStringLiteral("/usr/share/applications/gimp.desktop"));
        gimp.kind = InstalledApp::Kind::debianPackage;
        gimp.systemWide = true;
        gimp.name = QStringLiteral("GIMP");
        // The wording is spelled out here, where removability_data() uses the constant, so a
        // changed text shows up in this test.
        QCOMPARE(AppUninstaller::removability(gimp, sources(home)),
                 AppUninstaller::Removability::notAllowed(QStringLiteral("It’s part of the system.")));
        // uninstall() is called in spite of the verdict, to show that it refuses by itself and
        // then leaves the ticked leftover alone.
        const AppUninstaller::Outcome outcome = uninstall(gimp, {leftover(config, LeftoverKind::preferences, 4096)}, sources(home));
        QVERIFY(!outcome.removedApp);
        QCOMPARE(outcome.failures, QStringList {QStringLiteral("GIMP can’t be removed right now.")});
        QVERIFY(QFile::exists(config));
    }

    // A user Flatpak is uninstalled by Flatpak itself; its data follows only
    // once that worked.
    void aUserFlatpakIsUninstalledByFlatpak_data()
    {
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("uninstalled") << 0;
        QTest::newRow("Flatpak failed") << 1;
    }
    void aUserFlatpakIsUninstalledByFlatpak()
    {
        QFETCH(int, exitStatus);
        TestHome home;
        const QString folder = AppFixtures::flatpakApp(home.dataHome() + QStringLiteral("/flatpak"),
                                                       QStringLiteral("org.gnome.Maps"), QStringLiteral("Maps"),
                                                       QStringLiteral("45.2"), QStringLiteral("flathub"), 4096);
        const QString data = AppFixtures::file(home.path() + QStringLiteral("/.var/app/org.gnome.Maps/config/x"), 4096);
        FakeToolRunner runner;
        runner.answer(QStringLiteral("flatpak"), QByteArray(), exitStatus);
        // A size that matches nothing on disk, so the check of uninstalledBytes can tell that the
        // figure comes from this record and not from measuring.
        InstalledApp maps = appImage(folder, 1'000'000);
        maps.kind = InstalledApp::Kind::flatpak;
        maps.name = QStringLiteral("Maps");
        // Only linuxId gets Flatpak's ID; bundleIdentifier keeps the value from appImage(). The
        // arguments checked below thus show which of the two is passed on.
        maps.linuxId = QStringLiteral("org.gnome.Maps");
        const Leftover sandbox = leftover(home.path() + QStringLiteral("/.var/app/org.gnome.Maps"), LeftoverKind::containers, 4096);
        // Taken while the folder still exists, because a successful run moves it to the Trash.
        const uint64_t sandboxBytes = test::du(sandbox.url.toLocalFile());
        const AppUninstaller::Outcome outcome = uninstall(maps, {sandbox}, sources(home, &runner));

        const auto calls = runner.calls(QStringLiteral("flatpak"));
        QCOMPARE(calls.size(), 1);
        // "--user" keeps to the user's own installation, "--noninteractive" avoids questions
        // nobody could answer, and "--" ends the options, so what follows is read as a name.
        QCOMPARE(calls.first().arguments, (QStringList {"uninstall", "--user", "--noninteractive", "--", "org.gnome.Maps"}));
        if (exitStatus == 0) {
            QVERIFY(outcome.removedApp);
            QCOMPARE(outcome.uninstalledBytes, 1'000'000ull);
            QCOMPARE(outcome.movedBytes, sandboxBytes); // only the data went to the Trash
            QVERIFY(!QFile::exists(data));
        } else {
            // The rows differ only in the exit status, so a status of 1 alone is enough to keep
            // the data and report the failure.
            QVERIFY(!outcome.removedApp);
            QCOMPARE(outcome.failures, QStringList {QStringLiteral("Maps: Flatpak couldn’t uninstall it.")});
            QVERIFY(QFile::exists(data));
        }
    }

    // The image is never written, though its path lies in an accepted folder. The removal must
    // stop at the missing application and not go on to the cache, which is there and ticked.
    void anApplicationGoneBehindOurBack()
    {
        TestHome home;
        const QString cache = AppFixtures::file(home.cacheHome() + QStringLiteral("/obsidian/c"), 4096);
        const AppUninstaller::Outcome outcome = uninstall(appImage(home.path() + QStringLiteral("/Applications/Gone.AppImage")),
                                                          {leftover(cache, LeftoverKind::caches, 4096)}, sources(home));
        QVERIFY(!outcome.removedApp);
        QCOMPARE(outcome.failures, QStringList {QStringLiteral("Obsidian: It’s no longer there.")});
        QVERIFY(QFile::exists(cache));
    }
};

// Runs with a QCoreApplication, so no display is needed, but there is an event loop for
// qWaitFor(). The include after it brings in the moc output, which a Q_OBJECT class defined in a
// .cpp file needs.
QTEST_GUILESS_MAIN(TestAppUninstaller)
#include "tst_AppUninstaller.moc"
