/*
 * Pins down the built-in cleanup rules: their ids and order, some of their settings, and the paths
 * they pick out of a home folder. The path checks build a throwaway home on disk, look up a rule
 * by id, call its locate with that home, and compare the finds as sorted relative paths. Two
 * pieces of process-wide state matter: the shared owner index, emptied once before the first test,
 * and TMPDIR, which one test changes and puts back at its end. The remaining tests check small
 * helpers of the catalog with names and folders of their own.
 */
#include "Storage/Cleanup/AppOwnerIndex.h"
#include "Storage/Cleanup/CleanupCatalog.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sprylo;
using sprylo::test::TestHome;

namespace {

// The reference points into the list that rules() hands out, so it is good only as long as that
// list lives. An id that is not in the catalog ends the whole test program through qFatal, which
// does not return; that is why callers check nothing and no return follows the loop.
const CleanupRule& ruleWithId(const QString& id)
{
    for (const CleanupRule& rule : CleanupCatalog::rules()) {
        if (rule.id == id)
            return rule;
    }
    qFatal("no rule %s", qPrintable(id));
}

// Runs the rule against `home` and gives its finds relative to that folder. They are sorted, so
// the order in which the rule looks does not matter, but expected lists must be written in QString
// order, where capitals come before small letters: Downloads/APP.RPM stands before
// Downloads/app.flatpak.
QStringList relativeFinds(const CleanupRule& rule, const QString& home)
{
    QStringList found;
    for (const QByteArray& path : rule.locate(home))
        found << QDir(home).relativeFilePath(QFile::decodeName(path));
    found.sort();
    return found;
}

// A home laid out like a Linux developer's, with the places where the tools keep their data.
void layOutDeveloperHome(const TestHome& home)
{
    // Things to leave alone lie right beside things to find: photo.zip, notes.txt and image.png
    // among the installers, api and bootsnap among Homebrew's downloads, editor/history next to
    // editor/log. Each file holds four bytes, so these finds cannot depend on size. Adding a file
    // here can change the expected list of any rule that looks in its folder.
    for (const char* file : {".npm/_cacache/index-v5/aa",
                             ".cache/yarn/v6/pkg/index.js",
                             ".cache/Homebrew/api/formula.jws.json",
                             ".cache/Homebrew/bootsnap/cache",
                             ".cache/Homebrew/api-source/x",
                             ".cache/Homebrew/wget--1.24.bottle.tar.gz",
                             ".cache/Homebrew/downloads/abc--git.tar.gz",
                             ".cache/pip/http-v2/a/b",
                             ".gradle/caches/modules-2/x.jar",
                             ".cache/go-build/00/abc-d",
                             ".cargo/registry/src/index.crates.io/serde/lib.rs",
                             ".cache/uv/wheels-v1/x.whl",
                             ".local/share/pnpm/store/v3/files/00/x",
                             ".bun/install/cache/react/index.js",
                             ".m2/repository/org/x.jar",
                             ".cache/CocoaPods/Pods/x",
                             ".cache/org.swift.swiftpm/repositories/x",
                             "Downloads/tool_1.0_amd64.deb",
                             "Downloads/APP.RPM",
                             "Downloads/photo.zip",
                             "Downloads/notes.txt",
                             "Downloads/setup.run",
                             "Downloads/org.app.flatpakref",
                             "Downloads/Obsidian-1.5.12.AppImage",
                             "Downloads/debian-12.5.0-amd64-netinst.iso",
                             "Downloads/raspios-arm64.IMG",
                             "Downloads/hello_42.snap",
                             "Downloads/app.flatpak",
                             "Downloads/image.png",
                             ".local/state/editor/log/editor.1.log",
                             ".local/state/editor/history",
                             ".local/state/boot.log",
                             ".local/state/wireplumber/default-nodes",
                             ".local/state/com.apple.thing.log",
                             "Developer/site/package.json",
                             "Developer/site/node_modules/left-pad/index.js"})
        home.write(QString::fromUtf8(file), "data");
    // An Android emulator device whose system image was removed from the SDK.
    home.write("Android/Sdk/platform-tools/adb", "adb");
    // The .ini leads to the device folder, and config.ini there names
    // system-images/android-30/default/x86_64/. The SDK folder written above holds just
    // platform-tools/adb, so that image is absent and the device counts as unavailable.
    home.write(".android/avd/Pixel_4.ini", "path.rel=avd/Pixel_4.avd\ntarget=android-30\n");
    home.write(".android/avd/Pixel_4.avd/config.ini", "image.sysdir.1=system-images/android-30/default/x86_64/\n");
}

} // namespace

class TestCleanupCatalog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test function, so the empty index is in place for
    // all of them.
    void initTestCase()
    {
        // No installed applications: only the built-in rules take part.
        AppOwnerIndex::setShared(AppOwnerIndex {});
    }

    // Compares the whole list, order included. Order has an effect: when two rules find the same
    // path, the scan gives it to the earlier one that is still offered, so moving an id can move
    // bytes from one rule to another. A new built-in rule needs its id here and a higher count in
    // emptyHomeFindsNothing.
    void builtInRulesInOrder()
    {
        QStringList ids;
        for (const CleanupRule& rule : CleanupCatalog::rules())
            ids << rule.id;
        QCOMPARE(ids,
                 QStringList({"xcode.derived-data",
                              "xcode.device-support",
                              "xcode.previews",
                              "simulator.caches",
                              "package.npm",
                              "package.yarn",
                              "package.homebrew",
                              "package.pip",
                              "package.cocoapods",
                              "package.gradle",
                              "package.go",
                              "browser.chrome-update-copies",
                              "package.swiftpm",
                              "package.cargo",
                              "package.uv",
                              "package.pnpm",
                              "package.bun",
                              "package.maven",
                              "simulator.unavailable",
                              "device.update-files",
                              "mail.downloads",
                              "logs.apps",
                              "projects.node-modules",
                              "downloads.installers",
                              "xcode.archives",
                              "device.backups"}));
        QCOMPARE(ruleWithId("browser.chrome-update-copies").heldBy, (HoldingApp {"Chrome", "com.google.Chrome"}));
        QVERIFY(ruleWithId("browser.chrome-update-copies").measure);
        QVERIFY(ruleWithId("mail.downloads").needsFullDiskAccess);
        QVERIFY(ruleWithId("downloads.installers").needsFullDiskAccess);
        QCOMPARE(ruleWithId("package.maven").safety, CleanupRule::Safety::reviewFirst);
        QCOMPARE(ruleWithId("logs.apps").safety, CleanupRule::Safety::refillsWithUse);
    }

    // Each row gets a fresh copy of the full developer home, not just the files of its own rule. A
    // rule that reaches into another tool's folder therefore fails its row, and an empty expected
    // list means that the rule must find nothing among all those files.
    void findsTheCachesOfALinuxDeveloperHome_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("npm") << "package.npm" << QStringList {".npm/_cacache"};
        QTest::newRow("yarn") << "package.yarn" << QStringList {".cache/yarn"};
        // Yarn's cache is given as one folder, but Homebrew's is given entry by entry, because
        // some of its folders must stay. Of the five entries in .cache/Homebrew, api, api-source
        // and bootsnap are left out, which leaves downloads and the bottle.
        QTest::newRow("homebrew keeps its own folders")
            << "package.homebrew" << QStringList {".cache/Homebrew/downloads", ".cache/Homebrew/wget--1.24.bottle.tar.gz"};
        QTest::newRow("pip") << "package.pip" << QStringList {".cache/pip"};
        QTest::newRow("cocoapods") << "package.cocoapods" << QStringList {".cache/CocoaPods"};
        QTest::newRow("gradle") << "package.gradle" << QStringList {".gradle/caches"};
        QTest::newRow("go") << "package.go" << QStringList {".cache/go-build"};
        QTest::newRow("swiftpm") << "package.swiftpm" << QStringList {".cache/org.swift.swiftpm"};
        // The fixture makes only registry/src below .cargo, so the find is exactly that folder and
        // neither .cargo nor registry as a whole.
        QTest::newRow("cargo with only src") << "package.cargo" << QStringList {".cargo/registry/src"};
        QTest::newRow("uv") << "package.uv" << QStringList {".cache/uv"};
        QTest::newRow("pnpm") << "package.pnpm" << QStringList {".local/share/pnpm/store"};
        QTest::newRow("bun") << "package.bun" << QStringList {".bun/install/cache"};
        QTest::newRow("maven") << "package.maven" << QStringList {".m2/repository"};
        // APP.RPM and raspios-arm64.IMG show that the ending is matched without regard to case.
        // The nine names follow the sort of relativeFinds: capitals first, then small letters.
        QTest::newRow("installers by Linux kind, any case")
            << "downloads.installers" << QStringList {"Downloads/APP.RPM",           "Downloads/Obsidian-1.5.12.AppImage",
                                                      "Downloads/app.flatpak",       "Downloads/debian-12.5.0-amd64-netinst.iso",
                                                      "Downloads/hello_42.snap",     "Downloads/org.app.flatpakref",
                                                      "Downloads/raspios-arm64.IMG", "Downloads/setup.run",
                                                      "Downloads/tool_1.0_amd64.deb"};
        // Two shapes count as logs here: a .log file directly in .local/state, and a folder named
        // log inside an application's folder, given whole. So editor/log is found and
        // editor/history is not, wireplumber has nothing to give, and com.apple.thing.log drops
        // out for its system prefix.
        QTest::newRow("logs only, never state or system logs")
            << "logs.apps" << QStringList {".local/state/boot.log", ".local/state/editor/log"};
        QTest::newRow("no Xcode on Linux") << "xcode.derived-data" << QStringList {};
        // The find is the .avd folder; the Pixel_4.ini beside it is not listed.
        QTest::newRow("Android device without its image") << "simulator.unavailable" << QStringList {".android/avd/Pixel_4.avd"};
        // Developer/site has both package.json and node_modules, but its files were written a
        // moment ago, so the project is too new to give up its dependencies.
        QTest::newRow("fresh project kept") << "projects.node-modules" << QStringList {};
    }
    void findsTheCachesOfALinuxDeveloperHome()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, expected);
        TestHome home;
        layOutDeveloperHome(home);
        QCOMPARE(relativeFinds(ruleWithId(id), home.path()), expected);
    }

    // The home folder itself is removed as well, so locate must answer with an empty list, not
    // fail, when even the top folder is missing. The failure message carries the rule's id, since
    // one loop covers them all.
    void emptyHomeFindsNothing()
    {
        TestHome home;
        QDir(home.path()).removeRecursively();
        for (const CleanupRule& rule : CleanupCatalog::rules())
            QVERIFY2(rule.locate(home.path()).isEmpty(), qPrintable(rule.id));
        // With an empty owner index no rules are added for applications, so the total is the 26
        // built-in ones, the same number as in builtInRulesInOrder.
        QCOMPARE(CleanupCatalog::allRules(home.path(), AppOwnerIndex {}).size(), 26);
    }

    // Both homes hold a .cache/pip. The exact one-element list shows that locate answers for the
    // home it is given and adds nothing from the other one.
    void anotherUsersHomeUsesItsOwnDefaultPlaces()
    {
        TestHome current;
        QTemporaryDir other;
        QDir().mkpath(other.path() + "/.cache/pip");
        current.write(".cache/pip/x", "x");
        QCOMPARE(ruleWithId("package.pip").locate(other.path()),
                 QList<QByteArray> {QFile::encodeName(other.path() + "/.cache/pip")});
    }

    // The label joins the name of the folder above to node_modules, so that several projects can
    // be told apart: .../Developer/Atlas/node_modules gives Atlas/node_modules.
    void nodeModulesLabelNamesItsProject()
    {
        const CleanupRule& rule = ruleWithId("projects.node-modules");
        QCOMPARE(rule.label("/home/u/Developer/Atlas/node_modules"), QStringLiteral("Atlas/node_modules"));
        QCOMPARE(ruleWithId("package.pip").displayName("/home/u/.cache/pip"), QStringLiteral("pip"));
    }

    void isSystemLog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("system");
        QTest::newRow("apple prefix") << "com.apple.xpc.launchd" << true;
        QTest::newRow("apple prefix alone") << "com.apple." << true;
        QTest::newRow("photos prefix") << "PhotosSearch-2" << true;
        QTest::newRow("listed") << "DiagnosticReports" << true;
        QTest::newRow("listed file") << "DiscRecording.log" << true;
        QTest::newRow("updater log") << CleanupCatalog::updaterLogName << true;
        // The final dot belongs to the prefix: com.applesauce shares com.apple but goes on with an
        // s, so it is an ordinary log. The prefix with nothing after it still counts as system.
        QTest::newRow("no dot") << "com.applesauce" << false;
        QTest::newRow("other case") << "diagnosticreports" << false;
        QTest::newRow("an app's log") << "editor" << false;
    }
    void isSystemLog()
    {
        QFETCH(QString, name);
        QFETCH(bool, system);
        QCOMPARE(CleanupCatalog::isSystemLog(name), system);
    }

    // The input order is a, c, b and only a is missing, so the result must be c, b. Sorting the
    // result would give b, c and fail. Paths go in as text and come out as the file system's
    // bytes.
    void existingKeepsOrder()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/b");
        QDir().mkpath(dir.path() + "/c");
        QCOMPARE(CleanupCatalog::existing({dir.path() + "/a", dir.path() + "/c", dir.path() + "/b"}),
                 QList<QByteArray>({QFile::encodeName(dir.path() + "/c"), QFile::encodeName(dir.path() + "/b")}));
    }

    // TMPDIR belongs to the whole process, so its value is saved first and put back last. In
    // between, the same rule is asked three times: with a private folder and the user's own home,
    // with another home, and with a shared folder.
    void updateCopiesOnlyFromThisUsersPrivateTemporaryFolder()
    {
        TestHome home;
        const QByteArray savedTmp = qgetenv("TMPDIR");
        const CleanupRule& rule = ruleWithId("browser.chrome-update-copies");

        QTemporaryDir privateTmp;
        // Owner-only access is what sets this folder apart from /tmp further down.
        QFile::setPermissions(privateTmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The clone folder lies one level down, inside X, and holds a single copy, hence the
        // single find.
        QDir().mkpath(privateTmp.path() + "/X/com.google.Chrome.code_sign_clone/copy1");
        qputenv("TMPDIR", privateTmp.path().toUtf8());
        QCOMPARE(CleanupCatalog::temporaryRoot(home.path()), std::optional<QString>(privateTmp.path()));
        QCOMPARE(rule.locate(home.path()).size(), 1);

        // TMPDIR still names the private folder here; only the home differs. The folder belongs to
        // the current user, so a different home gets no temporary root and no finds.
        QTemporaryDir otherHome;
        QVERIFY(!CleanupCatalog::temporaryRoot(otherHome.path()));
        QVERIFY(rule.locate(otherHome.path()).isEmpty());

        // A shared temporary folder is never looked in.
        qputenv("TMPDIR", "/tmp");
        QVERIFY(!CleanupCatalog::temporaryRoot(home.path()));
        QVERIFY(rule.locate(home.path()).isEmpty());
        qputenv("TMPDIR", savedTmp);
        // qgetenv returns an empty array for a variable that is not set, and putting that back
        // would leave TMPDIR set but empty. Removing it restores the unset state.
        if (savedTmp.isEmpty())
            qunsetenv("TMPDIR");
    }

    // These are the names the package.homebrew row expects to be left out; a change to this set
    // changes that row too.
    void homebrewWorkingFolders()
    {
        QCOMPARE(CleanupCatalog::homebrewWorkingFolders(), (QSet<QString> {"api", "api-source", "bootsnap"}));
    }
};

QTEST_GUILESS_MAIN(TestCleanupCatalog)
#include "tst_CleanupCatalog.moc"
