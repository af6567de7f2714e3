/*
 * Checks how installed Flatpak applications are read from the folders of an installation, and how
 * available updates are learnt from the flatpak tool. Applications come from a fixture tree
 * without running any tool. Updates go through a fake runner that returns prepared output and
 * keeps the arguments, so the parser is tested alone first and then behind the command.
 */
#include "Platform/FlatpakInstallation.h"

#include "AppFixtures.h"
#include "FakeToolRunner.h"
#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

class TestFlatpakInstallation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsDeployedApplicationsFromTheTree()
    {
        FixtureTree tree;
        const QString installation = tree.path(QStringLiteral("flatpak"));
        AppFixtures::flatpakApp(installation, QStringLiteral("org.gnome.Maps"), QStringLiteral("Maps"), QStringLiteral("45.2"),
                                QStringLiteral("flathub"), 8192);
        // An entry without metainfo takes its name from its exported entry.
        AppFixtures::flatpakApp(installation, QStringLiteral("com.example.Tool"), QStringLiteral("Tool"), QStringLiteral("1.0"),
                                QStringLiteral("example"), 4096);
        // Done after the fixture is built, so the exported entry and the rest of the deployment
        // stay. The name can still be found, but the version 1.0 is lost with the metainfo.
        tree.remove(QStringLiteral("flatpak/app/com.example.Tool/x86_64/stable/0123456789abcdef/files/share/metainfo"));
        // An interrupted install: a folder without a deployment.
        tree.mkdir(QStringLiteral("flatpak/app/org.broken.App/x86_64/stable"));

        const QList<FlatpakApp> apps = FlatpakInstallation::apps(installation, true);
        // The interrupted install is left out and does not spoil the reading of the other two.
        QCOMPARE(apps.size(), 2);
        // The result is not in the order of creation: com.example.Tool was made second but comes
        // first, and the checks by index depend on that.
        const FlatpakApp& tool = apps.at(0);
        QCOMPARE(tool.id, QStringLiteral("com.example.Tool"));
        QCOMPARE(tool.name, QStringLiteral("Tool"));
        // A missing version is no value, not an empty string.
        QVERIFY(!tool.version);
        QCOMPARE(tool.origin, QStringLiteral("example"));

        const FlatpakApp& maps = apps.at(1);
        QCOMPARE(maps.id, QStringLiteral("org.gnome.Maps"));
        QCOMPARE(maps.name, QStringLiteral("Maps"));    // the untranslated name
        QCOMPARE(maps.version, QStringLiteral("45.2")); // the newest release
        QCOMPARE(maps.arch, QStringLiteral("x86_64"));
        QCOMPARE(maps.branch, QStringLiteral("stable"));
        QCOMPARE(maps.origin, QStringLiteral("flathub"));
        QVERIFY(maps.systemWide);
        QVERIFY(maps.deployment.endsWith(QStringLiteral("/x86_64/stable/0123456789abcdef")));
        QVERIFY(maps.desktopEntry && maps.desktopEntry->endsWith(QStringLiteral("org.gnome.Maps.desktop")));

        QVERIFY(FlatpakInstallation::apps(tree.path(QStringLiteral("missing")), false).isEmpty());
    }

    void parsesTheUpdateListing()
    {
        // The heading has four columns just like a real row, so counting columns is not enough to
        // drop it. The line without tabs and the blank one are skipped without voiding the rest.
        const QByteArray output = "Application ID\tVersion\tBranch\tOrigin\n"
                                  "org.gnome.Maps\t46.0\tstable\tflathub\n"
                                  "com.example.Tool\t\tstable\texample\n"
                                  "a line without columns\n\n";
        const QList<FlatpakUpdate> updates = FlatpakInstallation::parseUpdates(output);
        QCOMPARE(updates.size(), 2);
        QCOMPARE(updates.at(0),
                 (FlatpakUpdate {QStringLiteral("org.gnome.Maps"), QStringLiteral("46.0"), QStringLiteral("stable"),
                                 QStringLiteral("flathub")}));
        // The empty column between two tabs keeps its place, so the branch and origin do not
        // shift, and the version reads as unknown.
        QVERIFY(!updates.at(1).version);
    }

    void asksTheToolForUpdatesOfOneInstallation()
    {
        FakeToolRunner runner;
        QVERIFY(!FlatpakInstallation::updates(false, runner)); // no flatpak here
        // This answer has no heading line, and its first row must still count as an update.
        runner.answer(QStringLiteral("flatpak"), "org.gnome.Maps\t46.0\tstable\tflathub\n");
        const auto updates = FlatpakInstallation::updates(false, runner);
        QVERIFY(updates);
        QCOMPARE(updates->size(), 1);
        // The latest call is the one examined. A false first argument has to select the user
        // installation, since leaving both options out would let the tool list both installations.
        const QStringList arguments = runner.calls(QStringLiteral("flatpak")).last().arguments;
        QVERIFY(arguments.contains(QStringLiteral("--updates")));
        QVERIFY(arguments.contains(QStringLiteral("--user")));
        QVERIFY(!arguments.contains(QStringLiteral("--system")));

        // Without a network the tool fails: nothing is known, which is not "no updates".
        runner.answer(QStringLiteral("flatpak"), "", 1);
        // The result holds no value, where a successful run without updates would hold an empty
        // list. A caller has to test for the value before reading the list.
        QVERIFY(!FlatpakInstallation::updates(true, runner));
    }
};

QTEST_GUILESS_MAIN(TestFlatpakInstallation)
#include "tst_FlatpakInstallation.moc"
