#include "Apps/AppInventory.h"

#include "AppFixtures.h"
#include "FakeToolRunner.h"
#include "FixtureTree.h"
#include "TestHome.h"

#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

namespace {

const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

using AppFixtures::named;

} // namespace

class TestAppInventory : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        sources.runner = &m_runner;
        const QList<InstalledApp> apps = AppInventory::installedApps(sources);

        QStringList names;
        for (const InstalledApp& app : apps)
            names << app.name;
        // Largest first; the hidden entry and Sprylo are not listed,
        // and GIMP's copy in ~/.local does not make a second GIMP.
        QCOMPARE(names, (QStringList {"GIMP", "Obsidian", "Firefox", "Krita", "Maps", "Spotify", "Stray", "Notes"}));

        const InstalledApp* gimp = named(apps, QStringLiteral("GIMP"));
        QCOMPARE(gimp->kind, InstalledApp::Kind::debianPackage);
        QCOMPARE(gimp->package, QStringLiteral("gimp"));
        QCOMPARE(gimp->version, QStringLiteral("2.10.34-1"));
        QCOMPARE(gimp->bytes, 20480ull * 1024);
        QVERIFY(gimp->systemWide);
        QCOMPARE(gimp->path(), system.path(QStringLiteral("usr/share/applications/gimp.desktop")));

        const InstalledApp* obsidian = named(apps, QStringLiteral("Obsidian"));
        QCOMPARE(obsidian->kind, InstalledApp::Kind::appImage);
        QVERIFY(!obsidian->systemWide);
        QCOMPARE(obsidian->version, QStringLiteral("1.5.3"));
        QCOMPARE(obsidian->linuxId, QStringLiteral("appimagekit-obsidian"));
        QCOMPARE(obsidian->companions, QStringList {home.dataHome() + QStringLiteral("/applications/appimagekit-obsidian.desktop")});
        QVERIFY(obsidian->otherNames.contains(QStringLiteral("obsidian"))); // its window class names its folders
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
        QCOMPARE(firefox->bytes, 40960ull);
        QCOMPARE(firefox->bundleIdentifier, QStringLiteral("org.mozilla.firefox"));

        const InstalledApp* notes = named(apps, QStringLiteral("Notes"));
        QCOMPARE(notes->kind, InstalledApp::Kind::userEntry);
        QCOMPARE(notes->companions, QStringList {home.path() + QStringLiteral("/.local/bin/notes")});

        QCOMPARE(named(apps, QStringLiteral("Stray"))->kind, InstalledApp::Kind::systemEntry);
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
            QCOMPARE(notes->lastOpenedText(now), QStringLiteral("No record of being opened"));
            QVERIFY(notes->isUnused(now));
            // Started from its file, an AppImage is out of the desktop's sight.
            QCOMPARE(krita->lastOpenedText(now), QStringLiteral("Use isn’t recorded on this system"));
            QVERIFY(!krita->isUnused(now));
        } else {
            for (const InstalledApp& app : apps) {
                QVERIFY2(!app.isUnused(now), qPrintable(app.name));
                QCOMPARE(app.lastOpenedText(now), QStringLiteral("Use isn’t recorded on this system"));
            }
        }
    }

    void lastOpenedTexts_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unused");
        QTest::newRow("56 days") << qint64(56 * 86400) << "Last opened 8 weeks ago" << false;
        QTest::newRow("exactly 90 days") << qint64(7'776'000) << "Last opened 12 weeks ago" << false;
        QTest::newRow("a second more") << qint64(7'776'001) << "Last opened 3 months ago" << true;
        QTest::newRow("91 days") << qint64(91 * 86400) << "Last opened 3 months ago" << true;
        QTest::newRow("3 days") << qint64(3 * 86400) << "Last opened 3 days ago" << false;
        QTest::newRow("in the future") << qint64(-86400) << "Last opened tomorrow" << false;
    }
    void lastOpenedTexts()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        QFETCH(bool, unused);
        InstalledApp app;
        app.usageRecorded = true;
        app.lastUsedDate = now.addSecs(-secondsAgo);
        QCOMPARE(app.lastOpenedText(now), text);
        QCOMPARE(app.isUnused(now), unused);
    }

    void appImageFileNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version");
        QTest::newRow("dashes") << "Obsidian-1.5.3-x86_64.AppImage" << "1.5.3";
        QTest::newRow("v prefix") << "tool_v2.0.1.AppImage" << "2.0.1";
        QTest::newRow("pre-release") << "Thing-3.1-beta2-x86_64.AppImage" << "3.1-beta2";
        QTest::newRow("none") << "Plain.AppImage" << "";
    }
    void appImageFileNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        QCOMPARE(AppInventory::versionInFileName(fileName).value_or(QString()), version);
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
        FixtureTree::writeFile(user + QStringLiteral("garbage.desktop"), QByteArray("\x00\xff\xfe[Desktop\x00 Entry]\nName=\xc3", 24));
        FixtureTree::writeFile(user + QStringLiteral("nogroup.desktop"), "Name=Headless\nExec=/bin/true\nType=Application\n");
        FixtureTree::writeFile(user + QStringLiteral("link.desktop"), "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.org\n");
        FixtureTree::writeFile(user + QStringLiteral("nameless.desktop"), "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
        FixtureTree::writeFile(user + QStringLiteral("empty.desktop"), "");
        FixtureTree::writeFile(user + QStringLiteral("noicon.desktop"),
                           "[Desktop Entry]\nType=Application\nName=No Icon\nExec=/nowhere/noicon %U\nIcon=/nowhere/noicon.png\n");

        const QList<InstalledApp> apps = AppInventory::installedApps(sources);
        QStringList names;
        for (const InstalledApp& app : apps)
            names << app.name;
        for (const char* odd : {"Headless", "A Link", "garbage", "empty"})
            QVERIFY2(!names.contains(QLatin1String(odd)), odd);
        // An entry without a name still stands for a program: it goes by its id.
        QVERIFY(named(apps, QStringLiteral("nameless")));
        const InstalledApp* noIcon = named(apps, QStringLiteral("No Icon"));
        QVERIFY(noIcon);
        QCOMPARE(noIcon->kind, InstalledApp::Kind::userEntry);
        // Every application of the world is still there.
        for (const char* name : {"GIMP", "Obsidian", "Firefox", "Krita", "Maps", "Spotify", "Stray", "Notes"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
    }

    void knownIdentifiersReachBeyondTheList()
    {
        TestHome home;
        FixtureTree system;
        const AppInventory::Sources sources = AppFixtures::world(home.path(), system.root(), now);
        const QSet<QString> ids = AppInventory::knownIdentifiers(sources);
        for (const char* id : {"helper", "com.meridelkasto.sprylo",
                               "org.gnome.Maps", "com.spotify.Client", "com.spotify.client", "firefox"})
            QVERIFY2(ids.contains(QLatin1String(id)), id);
    }

private:
    FakeToolRunner m_runner;
};

QTEST_GUILESS_MAIN(TestAppInventory)
#include "tst_AppInventory.moc"
