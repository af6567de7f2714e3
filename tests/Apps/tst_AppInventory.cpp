/*
 * Tests the application inventory against a made-up home folder and system tree, filled by
 * AppFixtures::world. Most tests follow one path: build the world, point its sources at the shared
 * runner, add the files the case needs, list the applications and look one up by name. Extra files
 * must be written before the listing, which reads the folders as they are at that moment. A test
 * with a matching _data function runs once for each row of it. The smaller tests check a single
 * rule, such as a version in a file name or the text for a last use, without building a world.
 */
#include "Apps/AppInventory.h"

#include "AppFixtures.h"
#include "FakeToolRunner.h"
#include "FixtureTree.h"
#include "SpecialFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

namespace {

// A fixed present, given both to the fixture world and to the questions about last use, so texts
// such as "last week" do not depend on the day the tests run.
const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

using AppFixtures::named;

} // namespace

class TestAppInventory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the other tests, and a skip here skips them all. The listing
    // needs the real dpkg-query, so a system without it has nothing to test against.
    void initTestCase()
    {
        if (!ToolRunner::isExecutableFile(QStringLiteral("/usr/bin/dpkg-query")))
            QSKIP("dpkg-query reads the fixture package database");
        m_runner.passThrough(QStringLiteral("dpkg-query"));
    }

    void listsEveryKindOfApplication()
    {
        TestHome home;
        FixtureTree system;
        AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now);
        // The sources keep a plain pointer; the runner is a member of the test class and so
        // outlives each listing.
        sources.runner = &m_runner;
        const QList<InstalledApp> apps = AppInventory::installedApps(sources);

        QStringList names;
        for (const InstalledApp& app : apps)
            names << app.name;
        // Largest first; the hidden entry and Sprylo are not listed,
        // and GIMP's copy in ~/.local does not make a second GIMP.
        QCOMPARE(names, (QStringList {"GIMP", "Obsidian", "Maps", "Spotify", "Firefox", "Krita", "Stray", "Notes"}));

        // The whole list of names was compared first, and a failed comparison leaves the test, so
        // the lookups from here on ask for applications known to be listed.
        const InstalledApp* gimp = named(apps, QStringLiteral("GIMP"));
        QCOMPARE(gimp->kind, InstalledApp::Kind::debianPackage);
        QCOMPARE(gimp->package, QStringLiteral("gimp"));
        QCOMPARE(gimp->version, QStringLiteral("2.10.34-1"));
        // dpkg records installed sizes in units of 1024 bytes: 20480 of them are 20,971,520 bytes,
        // which puts this application first in the list.
        QCOMPARE(gimp->bytes, 20480ull * 1024);
        QVERIFY(gimp->systemWide);
        QCOMPARE(gimp->path(), system.path(QStringLiteral("usr/share/applications/gimp.desktop")));

        const InstalledApp* obsidian = named(apps, QStringLiteral("Obsidian"));
        QCOMPARE(obsidian->kind, InstalledApp::Kind::appImage);
        QVERIFY(!obsidian->systemWide);
        QCOMPARE(obsidian->version, QStringLiteral("1.5.3"));
        QCOMPARE(obsidian->linuxId, QStringLiteral("appimagekit-obsidian"));
        QCOMPARE(obsidian->companionPaths(AppCompanion::Role::entry),
                 QStringList {home.dataHome() + QStringLiteral("/applications/appimagekit-obsidian.desktop")});
        QVERIFY(obsidian->otherNames.contains(QStringLiteral("obsidian"))); // its window class names its folders
        // A lower bound and not an exact size, so the check still holds if more than the one file
        // is counted.
        QVERIFY(obsidian->bytes >= 65536);

        const InstalledApp* krita = named(apps, QStringLiteral("Krita"));
        QCOMPARE(krita->version, QStringLiteral("5.2.0")); // from the file name
        QCOMPARE(krita->bytes, 32768ull);

        const InstalledApp* maps = named(apps, QStringLiteral("Maps"));
        QCOMPARE(maps->kind, InstalledApp::Kind::flatpak);
        QVERIFY(!maps->systemWide);
        QCOMPARE(maps->version, QStringLiteral("45.2"));
        QCOMPARE(maps->origin, QStringLiteral("flathub"));
        QCOMPARE(maps->path(), home.dataHome() + QStringLiteral("/flatpak/app/org.gnome.Maps"));
        QVERIFY(named(apps, QStringLiteral("Spotify"))->systemWide);
        QCOMPARE(named(apps, QStringLiteral("Spotify"))->bundleIdentifier, QStringLiteral("com.spotify.client"));

        const InstalledApp* firefox = named(apps, QStringLiteral("Firefox"));
        QCOMPARE(firefox->kind, InstalledApp::Kind::snap);
        QCOMPARE(firefox->version, QStringLiteral("128.0"));
        // 40960 against the 32768 of the AppImage checked above is why this snap comes just before
        // it in the list.
        QCOMPARE(firefox->bytes, 40960ull);
        QCOMPARE(firefox->bundleIdentifier, QStringLiteral("org.mozilla.firefox"));

        const InstalledApp* notes = named(apps, QStringLiteral("Notes"));
        QCOMPARE(notes->kind, InstalledApp::Kind::userEntry);
        QCOMPARE(notes->companionPaths(AppCompanion::Role::program),
                 QStringList {home.path() + QStringLiteral("/.local/bin/notes")});
        QCOMPARE(notes->companions.first().bytes, 4096ull); // measured with the scan, off the main thread
        QVERIFY(!notes->companions.first().sharedReason);

        // An entry in the system's folders that no package, Flatpak or snap accounts for is still
        // listed, under a kind of its own.
        QCOMPARE(named(apps, QStringLiteral("Stray"))->kind, InstalledApp::Kind::systemEntry);
    }

    // Software centres know an application by its AppStream component id:
    // the metainfo that launches the package's entry names it, a Flatpak's
    // is its id; without metainfo the entry's id is all there is.
    void appStreamComponentIds()
    {
        TestHome home;
        FixtureTree system;
        AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now);
        sources.runner = &m_runner;
        // Written after the world is built and before the listing. The launchable element is what
        // ties the component to gimp.desktop: the component's id and the entry's id are spelled
        // differently, so the names alone would not match.
        system.write(QStringLiteral("usr/share/metainfo/org.gimp.GIMP.appdata.xml"),
                     "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">\n  <id>org.gimp.GIMP</id>\n"
                     "  <launchable type=\"desktop-id\">gimp.desktop</launchable>\n</component>\n");
        const QList<InstalledApp> apps = AppInventory::installedApps(sources);
        // One check for each origin of the id: the metainfo file, the Flatpak's own id, and the
        // entry's id where there is no metainfo.
        QCOMPARE(named(apps, QStringLiteral("GIMP"))->appStreamId, QStringLiteral("org.gimp.GIMP"));
        QCOMPARE(named(apps, QStringLiteral("Maps"))->appStreamId, QStringLiteral("org.gnome.Maps"));
        QCOMPARE(named(apps, QStringLiteral("Stray"))->appStreamId, QStringLiteral("stray"));
    }

    // The program a user's entry runs goes with it only when nothing else
    // starts it: no other entry (hidden ones too), autostart entry or unit
    // of the user's runs it or names a path inside it, and it is no
    // interpreter. Otherwise it is listed with the reason and not counted.
    void programsAreTheirsAloneOrShared_data()
    {
        QTest::addColumn<QString>("exec");      // the application's Exec, "~" for the home folder
        QTest::addColumn<QString>("otherFile"); // a further file below the home folder, or none
        QTest::addColumn<QString>("otherText");
        QTest::addColumn<QString>("reason"); // empty: its own
        // The %1 takes the command of each row. The tilde in it stays until the test puts the real
        // home folder in its place.
        const QString entry = "[Desktop Entry]\nType=Application\nName=Other\nExec=%1\n";
        QTest::newRow("nothing else") << "~/.local/opt/tool/bin/tool"
                                      << ""
                                      << ""
                                      << "";
        // The folder tool2 begins with the same letters as tool. A plain comparison of the paths'
        // beginnings would take it for something inside tool and call the program shared.
        QTest::newRow("a neighbour with a longer name")
            << "~/.local/opt/tool/bin/tool"
            << ".local/share/applications/other.desktop" << entry.arg("~/.local/opt/tool2/bin/other") << "";
        // The other entry starts a different program, but one in the same folder tree, and that is
        // enough to make it shared.
        QTest::newRow("another entry runs a program inside it")
            << "~/.local/opt/tool/bin/tool"
            << ".local/share/applications/other.desktop" << entry.arg("~/.local/opt/tool/bin/helper --x")
            << "Also used by other.desktop, so it isn’t ticked.";
        // NoDisplay keeps the other entry out of the list of applications, yet it still counts as
        // a user of the program.
        QTest::newRow("a hidden entry runs it")
            << "~/.local/opt/tool/bin/tool"
            << ".local/share/applications/other.desktop" << entry.arg("~/.local/opt/tool/bin/tool --tray") + "NoDisplay=true\n"
            << "Also used by other.desktop, so it isn’t ticked.";
        // The path stands inside the quoted command of a shell, so looking at the first word of
        // Exec alone would find only sh.
        QTest::newRow("an autostart entry names a path inside it")
            << "~/.local/opt/tool/bin/tool"
            << ".config/autostart/tool-sync.desktop" << entry.arg("sh -c \"~/.local/opt/tool/bin/sync --daemon\"")
            << "Also used by tool-sync.desktop, so it isn’t ticked.";
        // In a systemd unit %h stands for the user's home folder, so the path matches only once
        // that is taken into account.
        QTest::newRow("a unit of the user's names it with %h") << "~/.local/opt/tool/bin/tool"
                                                               << ".config/systemd/user/tool-backup.service"
                                                               << "[Service]\nExecStart=%h/.local/opt/tool/bin/backup\n"
                                                               << "Also used by tool-backup.service, so it isn’t ticked.";
        // Here the program is one file directly in ~/.local/bin, with no folder of its own, and
        // the other entry runs the same file with another option.
        QTest::newRow("a single program another entry runs")
            << "~/.local/bin/tool"
            << ".local/share/applications/other.desktop" << entry.arg("~/.local/bin/tool --other")
            << "Also used by other.desktop, so it isn’t ticked.";
        // No other file is involved: the name of the program is enough for the reason, which
        // therefore names the interpreter and not an entry.
        QTest::newRow("an interpreter") << "~/.local/bin/python3 ~/.local/share/tool/run.py"
                                        << ""
                                        << ""
                                        << "python3 runs other programs too, so it isn’t ticked.";
    }
    void programsAreTheirsAloneOrShared()
    {
        QFETCH(QString, exec);
        QFETCH(QString, otherFile);
        QFETCH(QString, otherText);
        QFETCH(QString, reason);
        TestHome home;
        FixtureTree system;
        AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now);
        sources.runner = &m_runner;
        const QString h = home.path();
        // Every row gets all of these files; its Exec line decides which of them is the
        // application's program.
        AppFixtures::file(h + QStringLiteral("/.local/opt/tool/bin/tool"), 8192);
        AppFixtures::file(h + QStringLiteral("/.local/opt/tool/lib/tool.so"), 16384);
        AppFixtures::file(h + QStringLiteral("/.local/bin/tool"), 4096);
        AppFixtures::file(h + QStringLiteral("/.local/bin/python3"), 4096);
        // replace changes the string it is called on, so it works on a copy. It replaces every
        // tilde, which the interpreter's row needs, as it has one in the program and one in the
        // script.
        AppFixtures::desktopEntry(home.dataHome() + QStringLiteral("/applications"), QStringLiteral("tool"),
                                  QStringLiteral("Tool"), QString(exec).replace(QLatin1Char('~'), h));
        // Only a tilde right after "Exec=" becomes the home folder. The autostart row keeps the
        // one inside its shell command and the unit keeps its %h, so the inventory itself has to
        // make sense of both.
        if (!otherFile.isEmpty())
            home.write(otherFile, QString(otherText).replace(QStringLiteral("Exec=~"), QStringLiteral("Exec=") + h).toUtf8());

        const QList<InstalledApp> apps = AppInventory::installedApps(sources);
        const InstalledApp* tool = named(apps, QStringLiteral("Tool"));
        QVERIFY(tool);
        // The program is listed as a companion in every row, shared or not; only its reason and
        // the total differ.
        QCOMPARE(tool->companions.size(), 1);
        const AppCompanion& program = tool->companions.first();
        QCOMPARE(program.role, AppCompanion::Role::program);
        // No reason at all reads as an empty string here, which is how the rows spell "its own".
        QCOMPARE(program.sharedReason.value_or(QString()), reason);
        const uint64_t entryBytes = tool->bytesWithoutPrograms();
        // The total takes in the program's bytes only when there is no reason. A shared program
        // keeps its own size, but the application's total stays at what the entry comes to without
        // it.
        QCOMPARE(tool->bytes, reason.isEmpty() ? entryBytes + program.bytes : entryBytes);
    }

    // A shortcut that starts another application owns nothing of it.
    void shortcutsToOtherApplications_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<bool>("opensAnother");
        // The option with an application id is what makes this a shortcut. The row "the browser
        // itself" starts the same program without it and expects false.
        QTest::newRow("a Chrome web app")
            << "/opt/google/chrome/google-chrome --profile-directory=Default --app-id=agimnkijcaahngcdmfeangaknmldooml" << true;
        QTest::newRow("a Chromium site window") << "chromium --app=https://music.example.org" << true;
        QTest::newRow("flatpak run") << "/usr/bin/flatpak run --branch=stable org.gnome.Maps" << true;
        QTest::newRow("snap run") << "snap run firefox" << true;
        QTest::newRow("gtk-launch") << "gtk-launch org.gnome.Calculator" << true;
        QTest::newRow("xdg-open") << "xdg-open https://example.org" << true;
        QTest::newRow("gio open") << "gio open https://example.org" << true;
        QTest::newRow("the browser itself") << "/opt/google/chrome/google-chrome %U" << false;
        // The program alone does not decide: of flatpak's commands, run opens another application
        // and update does not.
        QTest::newRow("flatpak's other commands") << "flatpak update" << false;
        QTest::newRow("a program of its own") << "/home/u/.local/bin/notes" << false;
    }
    void shortcutsToOtherApplications()
    {
        QFETCH(QString, exec);
        QFETCH(bool, opensAnother);
        // The entry is parsed from bytes in memory, so these rows need no folders. It is checked
        // before use, since the parser may return nothing.
        const auto entry = DesktopEntry::parse("[Desktop Entry]\nType=Application\nName=YouTube\nExec=" + exec.toUtf8() + "\n");
        QVERIFY(entry);
        QCOMPARE(AppInventory::opensAnotherApp(*entry), opensAnother);
    }

    // Last use comes from the desktop's record; where it keeps none, nothing
    // is known, and no application may be called unused for it.
    void lastUseFromTheDesktopsRecord_data()
    {
        QTest::addColumn<bool>("record");
        QTest::newRow("GNOME Shell keeps a record") << true;
        QTest::newRow("no record on this system") << false;
    }
    void lastUseFromTheDesktopsRecord()
    {
        QFETCH(bool, record);
        TestHome home;
        FixtureTree system;
        // The last argument decides whether the fixture world has a record of use at all.
        AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now, record);
        sources.runner = &m_runner;
        const QList<InstalledApp> apps = AppInventory::installedApps(sources);
        const InstalledApp* gimp = named(apps, QStringLiteral("GIMP"));
        const InstalledApp* maps = named(apps, QStringLiteral("Maps"));
        const InstalledApp* notes = named(apps, QStringLiteral("Notes"));
        const InstalledApp* krita = named(apps, QStringLiteral("Krita"));
        if (record) {
            QCOMPARE(gimp->lastOpenedText(now), QStringLiteral("Last opened last week"));
            QVERIFY(!gimp->isUnused(now));
            QCOMPARE(maps->lastOpenedText(now), QStringLiteral("Last opened 3 months ago"));
            QVERIFY(maps->isUnused(now));
            // Where a record is kept, an application missing from it counts as unused.
            QCOMPARE(notes->lastOpenedText(now), QStringLiteral("No record of being opened"));
            QVERIFY(notes->isUnused(now));
            // Started from its file, an AppImage is out of the desktop's sight.
            QCOMPARE(krita->lastOpenedText(now), QStringLiteral("Use isn’t recorded on this system"));
            QVERIFY(!krita->isUnused(now));
        } else {
            // Without a record the rule has to hold for each application of the world, whatever
            // its kind; the message names the one that fails.
            for (const InstalledApp& app : apps) {
                QVERIFY2(!app.isUnused(now), qPrintable(app.name));
                QCOMPARE(app.lastOpenedText(now), QStringLiteral("Use isn’t recorded on this system"));
            }
        }
    }

    void lastOpenedTexts_data()
    {
        // Qt Test compares a value's type with its column's, so the numbers below are made qint64
        // explicitly; a plain int would not fit the column.
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unused");
        QTest::newRow("56 days") << qint64(56 * 86400) << "Last opened 8 weeks ago" << false;
        // 90 days are 90 * 86400 = 7,776,000 seconds and still count as used; one second more is
        // unused, so the limit itself belongs to the used side. The wording changes at the same
        // point: 90 days make 12 full weeks, and beyond that months are counted.
        QTest::newRow("exactly 90 days") << qint64(7'776'000) << "Last opened 12 weeks ago" << false;
        QTest::newRow("a second more") << qint64(7'776'001) << "Last opened 3 months ago" << true;
        QTest::newRow("91 days") << qint64(91 * 86400) << "Last opened 3 months ago" << true;
        QTest::newRow("3 days") << qint64(3 * 86400) << "Last opened 3 days ago" << false;
        // A last use ahead of the present, as a changed clock can leave behind, is worded as such
        // and does not count as unused.
        QTest::newRow("in the future") << qint64(-86400) << "Last opened tomorrow" << false;
    }
    void lastOpenedTexts()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        QFETCH(bool, unused);
        // Filled in by hand, since the text and the verdict depend only on the application's own
        // fields and the moment asked about.
        InstalledApp app;
        app.usageRecorded = true;
        // The seconds are subtracted, so 3 days go back 259,200 seconds, while the row with -86400
        // lands one day ahead.
        app.lastUsedDate = now.addSecs(-secondsAgo);
        QCOMPARE(app.lastOpenedText(now), text);
        QCOMPARE(app.isUnused(now), unused);
    }

    void appImageFileNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version");
        // The architecture holds digits too, and they must not end up in the version.
        QTest::newRow("dashes") << "Obsidian-1.5.3-x86_64.AppImage"
                                << "1.5.3";
        // The v before the number is dropped, and an underscore parts name and version as well as
        // a dash does.
        QTest::newRow("v prefix") << "tool_v2.0.1.AppImage"
                                  << "2.0.1";
        // The pre-release part belongs to the version although it follows a dash, just as the
        // architecture after it does.
        QTest::newRow("pre-release") << "Thing-3.1-beta2-x86_64.AppImage"
                                     << "3.1-beta2";
        QTest::newRow("none") << "Plain.AppImage"
                              << "";
    }
    void appImageFileNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        // A name without a version gives no value, which value_or turns into the empty string of
        // the last row.
        QCOMPARE(AppInventory::versionInFileName(fileName).value_or(QString()), version);
    }

    // Wherever an AppImage lies and however its entry starts it, the
    // application has the version its entry or its file names, and the feed
    // its entry names, so it can be checked.
    void everyAppImageRoadReadsItsVersion_data()
    {
        QTest::addColumn<QString>("file"); // "~" for the home folder, "/" at the start for the fixture system tree
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("entryVersion"); // its X-AppImage-Version, or none
        QTest::addColumn<QString>("version");
        QTest::newRow("in ~/Applications") << "~/Applications/Feedy-x86_64.AppImage"
                                           << ""
                                           << "2.1.0"
                                           << "2.1.0";
        QTest::newRow("in ~/Downloads") << "~/Downloads/Feedy-x86_64.AppImage"
                                        << ""
                                        << "2.1.0"
                                        << "2.1.0";
        // The entry names no version here, so it can only come from the file's name.
        QTest::newRow("in ~/Downloads, named in its file") << "~/Downloads/Feedy-2.1.0-x86_64.AppImage"
                                                           << ""
                                                           << ""
                                                           << "2.1.0";
        QTest::newRow("outside the home folder") << "/opt/Feedy-x86_64.AppImage"
                                                 << ""
                                                 << "2.1.0"
                                                 << "2.1.0";
        // The command is a bare name and the link has no version in it. The version has to come
        // from the name of the file the link points to.
        QTest::newRow("through a link in ~/.local/bin") << "~/AppImages/Feedy-2.1.0-x86_64.AppImage"
                                                        << "feedy --no-sandbox"
                                                        << ""
                                                        << "2.1.0";
    }
    void everyAppImageRoadReadsItsVersion()
    {
        QFETCH(QString, file);
        QFETCH(QString, exec);
        QFETCH(QString, entryVersion);
        QFETCH(QString, version);
        TestHome home;
        FixtureTree system;
        AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now);
        sources.runner = &m_runner;
        // "~/Downloads/x" loses its tilde and becomes a path below the test home; "/opt/x" is put
        // below the root of the fixture tree, so the real /opt is not touched.
        const QString path = file.startsWith(QLatin1Char('~')) ? home.path() + file.mid(1) : system.root() + file;
        AppFixtures::file(path, 8192);
        // The file gets the owner's permission to execute, as an AppImage is a program that is
        // started directly.
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeUser));
        // A row without a command starts the file by its full path. The others go through a link
        // named feedy, whose folder has to exist first because QFile::link does not create it.
        if (exec.isEmpty()) {
            exec = path;
        } else {
            QDir().mkpath(home.path() + QStringLiteral("/.local/bin"));
            QVERIFY(QFile::link(path, home.path() + QStringLiteral("/.local/bin/feedy")));
        }
        // The feed is in the entry in every row, so each way of finding the AppImage also has to
        // bring back the entry's own keys.
        QStringList extra {QStringLiteral("X-Appcast-URL=https://example.org/feedy.xml")};
        if (!entryVersion.isEmpty())
            extra << QStringLiteral("X-AppImage-Version=") + entryVersion;
        AppFixtures::desktopEntry(home.dataHome() + QStringLiteral("/applications"), QStringLiteral("appimagekit-feedy"),
                                  QStringLiteral("Feedy"), exec + QStringLiteral(" %U"), extra);

        const QList<InstalledApp> apps = AppInventory::installedApps(sources);
        const InstalledApp* feedy = named(apps, QStringLiteral("Feedy"));
        QVERIFY(feedy);
        // Compared as optionals, so a version that was not found fails the test instead of passing
        // for an empty one.
        QCOMPARE(feedy->version, std::optional<QString>(version));
        QCOMPARE(feedy->updateFeed, std::optional<QUrl>(QUrl(QStringLiteral("https://example.org/feedy.xml"))));
    }

    // Entries that are broken in the ways real ones are: none of them stops
    // the listing or lists what is not an application; an icon that does not
    // exist leaves the application listed.
    void brokenEntriesListNothingOdd()
    {
        TestHome home;
        FixtureTree system;
        AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now);
        sources.runner = &m_runner;
        const QString user = home.dataHome() + QStringLiteral("/applications/");
        // The length is passed explicitly because the data begins with a zero byte, at which a
        // plain C string would end.
        FixtureTree::writeFile(user + QStringLiteral("garbage.desktop"),
                               QByteArray("\x00\xff\xfe[Desktop\x00 Entry]\nName=\xc3", 24));
        // The keys are valid but stand under no [Desktop Entry] group, so they describe nothing.
        FixtureTree::writeFile(user + QStringLiteral("nogroup.desktop"), "Name=Headless\nExec=/bin/true\nType=Application\n");
        // A well-formed entry, but one for a link and not for an application.
        FixtureTree::writeFile(user + QStringLiteral("link.desktop"),
                               "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.org\n");
        FixtureTree::writeFile(user + QStringLiteral("nameless.desktop"), "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
        FixtureTree::writeFile(user + QStringLiteral("empty.desktop"), "");
        FixtureTree::writeFile(
            user + QStringLiteral("noicon.desktop"),
            "[Desktop Entry]\nType=Application\nName=No Icon\nExec=/nowhere/noicon %U\nIcon=/nowhere/noicon.png\n");

        const QList<InstalledApp> apps = AppInventory::installedApps(sources);
        QStringList names;
        for (const InstalledApp& app : apps)
            names << app.name;
        // An entry without a name is listed under its id, so the broken files are looked for by
        // their ids, garbage and empty, as well as by the names written in them.
        for (const char* odd : {"Headless", "A Link", "garbage", "empty"})
            QVERIFY2(!names.contains(QLatin1String(odd)), odd);
        // An entry without a name still stands for a program: it goes by its id.
        QVERIFY(named(apps, QStringLiteral("nameless")));
        // Neither the program nor the icon exists, and the entry is still listed as one of the
        // user's own.
        const InstalledApp* noIcon = named(apps, QStringLiteral("No Icon"));
        QVERIFY(noIcon);
        QCOMPARE(noIcon->kind, InstalledApp::Kind::userEntry);
        // Every application of the world is still there.
        for (const char* name : {"GIMP", "Obsidian", "Firefox", "Krita", "Maps", "Spotify", "Stray", "Notes"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
    }

    // A FIFO, and a link to one, in every folder the inventory reads never
    // holds it up: they list nothing and the applications are all there.
    void fifosInTheFoldersItReadsAreSkipped()
    {
        TestHome home;
        FixtureTree system;
        AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now);
        sources.runner = &m_runner;
        // Each trap has the suffix of the files that belong in its folder, so its name alone does
        // not get it passed over. The folder default.target.wants is where systemd keeps the links
        // to enabled units.
        const QList<QPair<QString, QString>> places {
            {sources.userEntriesFolder(), QStringLiteral(".desktop")},
            {sources.applicationFolders.at(1), QStringLiteral(".desktop")},
            {sources.autostartFolders.first(), QStringLiteral(".desktop")},
            {sources.unitFolders.first(), QStringLiteral(".service")},
            {sources.unitFolders.first() + QStringLiteral("/default.target.wants"), QStringLiteral(".service")},
            {sources.metainfoFolders.first(), QStringLiteral(".metainfo.xml")},
            {sources.userApplicationsFolder(), QStringLiteral(".AppImage")},
        };
        QStringList fifos;
        for (const auto& [folder, suffix] : places) {
            fifos << folder + QStringLiteral("/trap") + suffix;
            // Both forms are needed: a link has a type of its own, and what it leads to shows only
            // when it is followed.
            QVERIFY(SpecialFiles::fifoAndLinkAt(fifos.last(), folder + QStringLiteral("/trap-link") + suffix));
        }

        // Declared outside the lambda, which fills it by reference, so that the result can be
        // compared afterwards.
        QList<InstalledApp> apps;
        // Opening a FIFO to read blocks until something opens it to write, and nothing does so
        // here. The time limit turns such a wait into a failure of this test instead of a run that
        // never ends.
        QVERIFY2(SpecialFiles::finishesWithin(10'000, fifos, [&] { apps = AppInventory::installedApps(sources); }),
                 "the inventory waited on a FIFO");
        QStringList names;
        for (const InstalledApp& app : apps)
            names << app.name;
        // The same list as in listsEveryKindOfApplication, so the traps have neither added an
        // entry nor cost one.
        QCOMPARE(names, (QStringList {"GIMP", "Obsidian", "Maps", "Spotify", "Firefox", "Krita", "Stray", "Notes"}));
    }

    void knownIdentifiersReachBeyondTheList()
    {
        TestHome home;
        FixtureTree system;
        const AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now);
        // This set is wider than the list of applications: it holds Sprylo's own identifier,
        // though Sprylo is not listed. One Flatpak id is expected in two spellings, as written and
        // in lower case, so a lookup with either finds it.
        const QSet<QString> ids = AppInventory::knownIdentifiers(sources);
        for (const char* id :
             {"helper", "com.meridelkasto.sprylo", "org.gnome.Maps", "com.spotify.Client", "com.spotify.client", "firefox"})
            QVERIFY2(ids.contains(QLatin1String(id)), id);
    }

private:
    // Shared by the tests; initTestCase sets it up once, and no test changes it afterwards.
    FakeToolRunner m_runner;
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestAppInventory)
#include "tst_AppInventory.moc"
