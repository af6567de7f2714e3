/*
 * Checks how desktop entries are turned into an index that tells which application owns a folder.
 * Scanning reads directories in order and files each application under its identifier, display
 * name and window class; a lookup then tries several shortened forms of a folder's name. The
 * entries are written into a test tree, so the result does not depend on installed applications.
 * The last test covers the copy shared by the whole process.
 */
#include "Storage/Cleanup/AppCacheRules.h"
#include "Storage/Cleanup/AppOwnerIndex.h"

#include "FixtureTree.h"

#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// The translated name and the name in the action group are decoys: neither may end up in the
// index. Extra lines go in before the action group, so they still belong to the main entry.
QByteArray entry(const char* name, const char* type = "Application", const char* extra = "")
{
    return QByteArray("[Desktop Entry]\nType=") + type + "\nName=" + name + "\nName[de]=Anders\n" + extra
        + "\n[Desktop Action new]\nName=Other\n";
}

} // namespace

class TestAppOwnerIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scanIndexesIdsAndNames()
    {
        FixtureTree tree;
        tree.write("system/code.desktop", entry("Visual Studio Code"));
        tree.write("system/com.discordapp.Discord.desktop", entry("Discord"));
        // These three must leave no owner behind: an entry of another type, a hidden one, and a
        // file without the desktop ending.
        tree.write("system/link.desktop", entry("A link", "Link"));
        tree.write("system/gone.desktop", entry("Gone", "Application", "Hidden=true"));
        tree.write("system/notes.txt", "not an entry");
        // Folders named after the window class, and a class that names another application first.
        tree.write("system/org.telegram.desktop.desktop",
                   entry("Telegram Desktop", "Application", "StartupWMClass=TelegramDesktop"));
        // Its window class lowers to "code", the same key as the identifier of code.desktop. The
        // identifier has to win, whichever is read first.
        tree.write("system/code_code.desktop", entry("Visual Studio Code (snap)", "Application", "StartupWMClass=Code"));
        tree.write("user/code.desktop", entry("Code (mine)"));

        // The missing directory is passed on purpose: it must be skipped without stopping the scan
        // before the user's entries.
        const AppOwnerIndex index = AppOwnerIndex::scan({tree.path("system"), tree.path("missing"), tree.path("user")});
        // The id names the user's copy (found later); the display name the first one found.
        QCOMPARE(index.owners.value("code").url, tree.path("user/code.desktop"));
        QCOMPARE(index.owners.value("visual studio code").url, tree.path("system/code.desktop"));
        QCOMPARE(index.owners.value("code (mine)").url, tree.path("user/code.desktop"));
        // Holders carry the identifier running applications are known by.
        QCOMPARE(index.owners.value("discord").bundleIdentifier, QStringLiteral("com.hnc.Discord"));
        QCOMPARE(index.owners.value("com.hnc.discord").name, QStringLiteral("Discord"));
        QVERIFY(!index.owners.contains("link"));
        QVERIFY(!index.owners.contains("gone"));
        QVERIFY(!index.owners.contains("anders"));
        QVERIFY(!index.owners.contains("other"));

        QCOMPARE(index.owner("Code")->bundleIdentifier, QStringLiteral("code"));
        // No key matches the whole name. Dropping "group.", the team id and the last part leaves
        // com.discordapp.Discord, which does.
        QCOMPARE(index.owner("group.ABCDE12345.com.discordapp.Discord.helper")->name, QStringLiteral("Discord"));
        QVERIFY(!index.owner("fontconfig"));
        QCOMPARE(index.owner("TelegramDesktop")->bundleIdentifier, QStringLiteral("org.telegram.desktop"));
        QCOMPARE(index.owner("code")->url, tree.path("user/code.desktop"));

        // A browser's package makes it installed under the identifier the cache rules name.
        QVERIFY(!AppCacheRules::defaultIsInstalled(index)("com.google.Chrome"));
        // An index is fixed once scanned and does not notice the new file, so a second scan is
        // needed.
        tree.write("user/google-chrome.desktop", entry("Google Chrome"));
        const AppOwnerIndex withChrome = AppOwnerIndex::scan({tree.path("system"), tree.path("user")});
        QVERIFY(AppCacheRules::defaultIsInstalled(withChrome)("com.google.Chrome"));
        QCOMPARE(withChrome.owner("google-chrome")->name, QStringLiteral("Google Chrome"));
    }

    void candidates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("forms");
        // The forms run from the full name to the shortest, and the second may repeat the first. A
        // team id is ten capitals or digits followed by a dot, so nine characters or small letters
        // stay. The last part is dropped only from four parts upward: com.example.app.agent
        // becomes com.example.app, but com.example.App is not cut further.
        QTest::newRow("group container") << "group.ABCDE12345.com.example.app.agent"
                                         << QStringList {"group.ABCDE12345.com.example.app.agent", "com.example.app.agent",
                                                         "com.example.app"};
        QTest::newRow("identifier") << "com.example.App" << QStringList {"com.example.App", "com.example.App"};
        QTest::newRow("no dots") << "discord" << QStringList {"discord", "discord"};
        QTest::newRow("upper-case prefix kept") << "GROUP.X" << QStringList {"GROUP.X", "GROUP.X"};
        QTest::newRow("team id dropped") << "ABCDE12345.com.example.App"
                                         << QStringList {"ABCDE12345.com.example.App", "com.example.App"};
        QTest::newRow("nine characters kept")
            << "ABCDE1234.com.example.App"
            << QStringList {"ABCDE1234.com.example.App", "ABCDE1234.com.example.App", "ABCDE1234.com.example"};
        QTest::newRow("lower case kept") << "abcde12345.com.example.App"
                                         << QStringList {"abcde12345.com.example.App", "abcde12345.com.example.App",
                                                         "abcde12345.com.example"};
        QTest::newRow("bare team id kept") << "ABCDE12345" << QStringList {"ABCDE12345", "ABCDE12345"};
    }
    void candidates()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, forms);
        QCOMPARE(AppOwnerIndex::candidates(name), forms);
    }

    void sharedCopyIsReplaced()
    {
        AppOwnerIndex index;
        index.owners.insert("x", {"x", "x", "/x.desktop"});
        AppOwnerIndex::setShared(index);
        QCOMPARE(AppOwnerIndex::shared().owners.size(), 1);
        // Setting replaces the whole index and merges nothing. It also leaves the shared copy
        // empty for whatever runs next in the process.
        AppOwnerIndex::setShared(AppOwnerIndex {});
        QVERIFY(AppOwnerIndex::shared().owners.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppOwnerIndex)
#include "tst_AppOwnerIndex.moc"
