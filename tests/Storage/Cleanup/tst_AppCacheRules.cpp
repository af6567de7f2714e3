/*
 * Checks the cleanup rules made for the caches of installed applications. An index of owners tells
 * which application a folder belongs to, the rules gather that application's cache folders from
 * several places in the home, and each rule then lists its items through locate() and names them
 * through label(). Small homes written on the spot test one limit at a time, and a stored home
 * tests many applications together. The last test checks how these rules join the built-in ones.
 */
#include "Storage/Cleanup/AppCacheRules.h"
#include "Storage/Cleanup/CleanupCatalog.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace sprylo;
using sprylo::test::TestHome;

namespace {

// Keys are lowered here because the index is searched in lower case. The identifier also serves as
// the name, which is why titles below read like "com.slack.Slack cache".
AppOwnerIndex ownersOf(const QList<QPair<QString, QString>>& keysToIds)
{
    AppOwnerIndex index;
    for (const auto& [key, id] : keysToIds)
        index.owners.insert(key.toLower(), {id, id, "/usr/share/applications/" + id + ".desktop"});
    return index;
}

// Each rule as "id: label, label, …".
QStringList describe(const QList<CleanupRule>& rules, const QString& home)
{
    QStringList out;
    for (const CleanupRule& rule : rules) {
        QStringList labels;
        // Items are file names in the system's encoding, so they are decoded before a label is
        // made. Their order is kept, so tests that use this text also check the order of places.
        for (const QByteArray& item : rule.locate(home))
            labels << rule.label(QFile::decodeName(item));
        out << rule.id + ": " + labels.join(", ");
    }
    return out;
}

} // namespace

class TestAppCacheRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cacheFoldersDownToFourLevels()
    {
        TestHome home;
        // Levels are counted below the application's own folder: in a/b/c/GPUCache the cache is
        // the fourth, and one more folder in between puts it out of reach. The search also stops
        // at a cache folder once found, so the inner Cache is not offered a second time as part of
        // the outer one.
        home.write(".config/Slack/Cache/data_0", "x");
        home.write(".config/Slack/Partitions/main/Code Cache/js/a", "x");
        home.write(".config/Slack/a/b/c/GPUCache/x", "x");   // four levels below: found
        home.write(".config/Slack/a/b/c/d/GPUCache/x", "x"); // five: not
        home.write(".config/Slack/Cache/Cache/inner", "x");  // never looked into
        home.write(".config/Slack/.hidden/Cache/x", "x");
        home.write("elsewhere/Cache/x", "x");
        // Linking does not create missing parent folders, so b is made first. The link has a cache
        // folder's name but must not be offered, because what it points to lies outside the
        // application's folder.
        QDir().mkpath(home.path() + "/.config/Slack/b");
        QVERIFY(QFile::link(home.path() + "/elsewhere/Cache", home.path() + "/.config/Slack/b/Cache"));

        const auto rules = AppCacheRules::rules(home.path(), ownersOf({{"slack", "com.slack.Slack"}}), {}, std::nullopt);
        QCOMPARE(rules.size(), 1);
        QStringList labels;
        for (const QByteArray& item : rules.first().locate(home.path()))
            labels << rules.first().label(QFile::decodeName(item));
        // Sorting removes any dependence on the order in which folders are read. Capitals sort
        // before small letters, so "Partitions" comes ahead of "a" in the expected list.
        labels.sort();
        QCOMPARE(labels,
                 QStringList({".config/Slack/Cache", ".config/Slack/Partitions/main/Code Cache", ".config/Slack/a/b/c/GPUCache"}));
        const CleanupRule& rule = rules.first();
        QCOMPARE(rule.title, QStringLiteral("com.slack.Slack cache"));
        QCOMPARE(rule.safety, CleanupRule::Safety::refillsWithUse);
        // The rule names the application that uses the cache by display name and identifier; both
        // are the same text here because of ownersOf.
        QCOMPARE(rule.heldBy, (HoldingApp {"com.slack.Slack", "com.slack.Slack"}));
        QVERIFY(!rule.needsFullDiskAccess);
        QVERIFY(!rule.measure);
    }

    void groupsByOwnerAndSkipsTheProgramItself()
    {
        TestHome home;
        home.write(".config/Code/Cache/x", "x");
        home.write(".local/share/code/GPUCache/x", "x");
        // Under .cache everything in an owner's folder is cache already, so "blob" counts without
        // a telling name. The same goes for gegl in the sandboxed application's cache folder,
        // while below .config only folders with known cache names are taken.
        home.write(".cache/code/blob", "x");
        home.write(".cache/fontconfig/cache-1", "x"); // nobody's
        home.write(".cache/com.apple.thing/x", "x");
        home.write(".cache/com.meridelkasto.sprylo/x", "x");
        home.write(".config/com.meridelkasto.sprylo/Cache/x", "x");
        home.write(".var/app/org.gimp.GIMP/cache/gegl/x", "x");
        home.write(".var/app/org.gimp.GIMP/config/GIMP/2.10/ShaderCache/x", "x");
        // Every folder here except fontconfig has an owner in the index, so a missing rule is not
        // due to a missing owner. The com.apple name is left out in both calls below; the
        // program's own name is left out only when its identifier is passed, which explains two
        // rules and then three.
        const AppOwnerIndex owners = ownersOf({{"code", "code"},
                                               {"com.apple.thing", "com.apple.thing"},
                                               {"org.gimp.GIMP", "org.gimp.GIMP"},
                                               {"com.meridelkasto.sprylo", "com.meridelkasto.sprylo"}});
        const auto rules = AppCacheRules::rules(home.path(), owners, {}, QStringLiteral("com.meridelkasto.sprylo"));
        QCOMPARE(describe(rules, home.path()),
                 QStringList({"app-cache.code: .config/Code/Cache, .local/share/code/GPUCache, .cache/code/blob",
                              "app-cache.org.gimp.GIMP: .var/app/org.gimp.GIMP/config/GIMP/2.10/ShaderCache, "
                              ".var/app/org.gimp.GIMP/cache/gegl"}));
        // Without an identifier of its own, nothing is excluded as the program's.
        QCOMPARE(AppCacheRules::rules(home.path(), owners, {}, std::nullopt).size(), 3);
    }

    // Browser folders are held back from the general search and handled by a pass of their own,
    // which asks whether the browser is installed. With a check that says no to everything,
    // nothing is offered, even though both vendor folders are there and the index has entries for
    // the browsers.
    void browsersOnlyWhenInstalled()
    {
        TestHome home;
        home.write(".config/google-chrome/Default/Code Cache/js/x", "x");
        home.write(".cache/google-chrome/Default/Cache/Cache_Data/x", "x");
        home.write(".config/BraveSoftware/Brave-Browser/Default/Preferences", "{}");
        // A folder owned by a vendor's name is only reached through the browser pass.
        const AppOwnerIndex owners = ownersOf({{"com.google.Chrome", "com.google.Chrome"}, {"braveSoftware", "brave"}});
        QCOMPARE(describe(AppCacheRules::rules(
                              home.path(), owners, [](const QString&) { return false; }, std::nullopt),
                          home.path()),
                 QStringList());
        const auto installed = AppCacheRules::rules(home.path(), owners, AppCacheRules::defaultIsInstalled(owners), std::nullopt);
        QCOMPARE(describe(installed, home.path()),
                 QStringList({"app-cache.com.google.Chrome: .config/google-chrome/Default/Code Cache, "
                              ".cache/google-chrome/Default/Cache"}));
        // The display name comes from the browser pass and not from the index, where the name is
        // the full identifier.
        QCOMPARE(installed.first().heldBy, (HoldingApp {"Chrome", "com.google.Chrome"}));
        QCOMPARE(AppCacheRules::vendorFolderNames(),
                 (QSet<QString> {"google-chrome", "BraveSoftware", "microsoft-edge", "vivaldi", "chromium", "opera"}));
    }

    // A home laid out as a Linux user's with Debian packages, Flatpaks, a
    // snap and IDEs from JetBrains: each application's cache is found where
    // that application really keeps it, and nothing else is offered.
    void aRealLinuxHome_data()
    {
        // There is one row for each of the 17 rules expected below, so a new application in the
        // stored home needs a new row and a new total.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        const auto row = [](const char* id, const char* title, QStringList labels) {
            // The found labels are sorted before the comparison, so the expected ones are sorted
            // the same way and rows can be written in any order.
            labels.sort();
            QTest::newRow(id) << QString::fromLatin1(id) << QString::fromUtf8(title) << labels;
        };
        row("org.mozilla.firefox", "Firefox ESR cache",
            {".cache/mozilla/firefox/k7f3a9c1.default-esr", "snap/firefox/common/.cache/mozilla"});
        row("org.chromium.Chromium", "Chromium cache",
            {".config/chromium/Default/Code Cache", ".config/chromium/Default/GPUCache", ".cache/chromium/Default/Cache"});
        row("com.google.Chrome", "Chrome cache",
            {".config/google-chrome/Default/Code Cache", ".cache/google-chrome/Default/Cache"});
        row("com.brave.Browser", "Brave cache", {".config/BraveSoftware/Brave-Browser/Default/GPUCache"});
        row("thunderbird", "Thunderbird cache", {".cache/thunderbird/x8y9z0a1.default-release"});
        row("org.videolan.vlc", "VLC media player cache", {".cache/vlc/art"});
        // One rule can gather folders with different names: vscode-cpptools belongs to the same
        // application as Code.
        row("code", "Visual Studio Code cache",
            {".config/Code/Cache", ".config/Code/Code Cache", ".config/Code/GPUCache", ".cache/vscode-cpptools/ipch"});
        row("signal-desktop", "Signal cache", {".config/Signal/Cache", ".config/Signal/Code Cache"});
        row("org.telegram.desktop", "Telegram Desktop cache",
            {".local/share/TelegramDesktop/tdata/user_data/cache", ".local/share/TelegramDesktop/tdata/user_data/media_cache"});
        row("steam", "Steam cache",
            {".local/share/Steam/config/htmlcache/Cache", ".local/share/Steam/appcache/httpcache",
             ".local/share/Steam/steamapps/shadercache"});
        row("sublime_text", "Sublime Text cache", {".cache/sublime-text/Cache", ".cache/sublime-text/Index"});
        row("jetbrains-pycharm-ce", "PyCharm Community Edition cache",
            {".cache/JetBrains/PyCharmCE2024.1/caches", ".cache/JetBrains/PyCharmCE2024.1/index"});
        row("jetbrains-idea-8f1b0c", "IntelliJ IDEA Ultimate 2024.1 cache",
            {".cache/JetBrains/IntelliJIdea2024.1/caches", ".cache/JetBrains/IntelliJIdea2024.1/jcef_cache"});
        row("jetbrains-studio", "Android Studio cache",
            {".cache/Google/AndroidStudio2023.3/caches", ".cache/Google/AndroidStudio2023.3/index"});
        row("com.spotify.client", "Spotify cache", {".var/app/com.spotify.Client/cache/spotify"});
        // The rule's identifier is the one the running application is known by, which need not be
        // the name of its folder under .var/app.
        row("com.hnc.Discord", "Discord cache",
            {".var/app/com.discordapp.Discord/config/discord/Cache", ".var/app/com.discordapp.Discord/config/discord/Code Cache"});
        row("com.tinyspeck.slackmacgap", "Slack cache", {".var/app/com.slack.Slack/config/Slack/Cache"});
    }
    void aRealLinuxHome()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QStringList, labels);
        // SPRYLO_FIXTURES has to be defined by the build as a string literal, since it is joined
        // to the text after it at compile time.
        const QString root = QStringLiteral(SPRYLO_FIXTURES "/linux-user");
        const QString home = root + QStringLiteral("/home");
        // The desktop's own precedence turned around: the user's entries last.
        const AppOwnerIndex owners = AppOwnerIndex::scan({root + "/var/lib/snapd/desktop/applications",
                                                          home + "/.local/share/flatpak/exports/share/applications",
                                                          root + "/usr/share/applications", home + "/.local/share/applications"});
        const auto rules = AppCacheRules::rules(home, owners, AppCacheRules::defaultIsInstalled(owners),
                                                QStringLiteral("com.meridelkasto.sprylo"));
        // The map points into rules and copies nothing, so rules must stay alive and unchanged
        // while it is used. The loop takes references for the same reason: the address of a copy
        // would be useless after each turn.
        QHash<QString, const CleanupRule*> byId;
        for (const CleanupRule& rule : rules)
            byId.insert(rule.id, &rule);
        // GIMP and LibreOffice keep no cache of their own here (LibreOffice's
        // "cache" holds its installed extensions); shared caches (fonts,
        // thumbnails, shaders, the search index) belong to no application.
        QCOMPARE(rules.size(), 17);
        const CleanupRule* rule = byId.value(QStringLiteral("app-cache.") + id);
        // An unknown id gives a null pointer. The check ends the test before it is used and prints
        // the ids that do exist.
        QVERIFY2(rule, qPrintable(QStringList(byId.keys()).join(", ")));
        QCOMPARE(rule->title, title);
        QStringList found;
        for (const QByteArray& item : rule->locate(home))
            found << rule->label(QFile::decodeName(item));
        found.sort();
        QCOMPARE(found, labels);
        QCOMPARE(rule->heldBy->bundleIdentifier, id);
    }

    void allRulesWithoutAppCachesAreTheBuiltInOnes()
    {
        TestHome home;
        // With an empty home and no owners only the built-in rules remain, 26 of them. One
        // application cache then adds exactly one rule, placed at the end, so the built-in ones
        // keep their positions.
        QCOMPARE(CleanupCatalog::allRules(home.path(), AppOwnerIndex {}).size(), 26);
        home.write(".config/Code/Cache/x", "x");
        const auto all = CleanupCatalog::allRules(home.path(), ownersOf({{"code", "code"}}));
        QCOMPARE(all.size(), 27);
        QCOMPARE(all.last().id, QStringLiteral("app-cache.code"));
    }
};

QTEST_GUILESS_MAIN(TestAppCacheRules)
#include "tst_AppCacheRules.moc"
