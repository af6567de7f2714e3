/*
 * Fills a test home with cache folders and checks which clean-up rules come out, with which ids
 * and labels. The tests describe the known applications through ownersOf, pass that index to
 * AppCacheRules::rules, and read the result back by calling each rule's locate and label on the
 * same home. The last test goes through CleanupCatalog, which takes no index as an argument and so
 * depends on the shared one being set beforehand.
 */
#include "Storage/AppCacheRules.h"
#include "Storage/CleanupCatalog.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace sprylo;
using sprylo::test::TestHome;

namespace {

// Keys are lower-cased before they go in, so a folder such as Code finds the entry for code. The
// identifier doubles as the display name, which is why heldBy can show the same text twice.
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
    // Nothing is sorted here, so comparing the result also fixes the order of the rules and of the
    // items within each.
    for (const CleanupRule& rule : rules) {
        QStringList labels;
        for (const QString& item : rule.locate(home))
            labels << rule.label(item);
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
        home.write(".config/Slack/Cache/data_0", "x");
        home.write(".config/Slack/Partitions/main/Code Cache/js/a", "x");
        home.write(".config/Slack/a/b/c/GPUCache/x", "x");    // four levels below: found
        home.write(".config/Slack/a/b/c/d/GPUCache/x", "x");  // five: not
        home.write(".config/Slack/Cache/Cache/inner", "x");   // never looked into
        home.write(".config/Slack/.hidden/Cache/x", "x");
        home.write("elsewhere/Cache/x", "x");
        // QFile::link does not create parent folders, so b has to exist first. The link leads to a
        // cache outside the application's folder and must not appear among the labels.
        QDir().mkpath(home.path() + "/.config/Slack/b");
        QVERIFY(QFile::link(home.path() + "/elsewhere/Cache", home.path() + "/.config/Slack/b/Cache"));

        const auto rules = AppCacheRules::rules(home.path(), ownersOf({{"slack", "com.slack.Slack"}}), {}, std::nullopt);
        QCOMPARE(rules.size(), 1);
        QStringList labels;
        for (const QString& item : rules.first().locate(home.path()))
            labels << rules.first().label(item);
        labels.sort();
        QCOMPARE(labels, QStringList({"Cache", "Partitions/main/Code Cache", "a/b/c/GPUCache"}));
        const CleanupRule& rule = rules.first();
        QCOMPARE(rule.title, QStringLiteral("com.slack.Slack cache"));
        QCOMPARE(rule.safety, CleanupRule::Safety::refillsWithUse);
        QCOMPARE(rule.heldBy, (HoldingApp{"com.slack.Slack", "com.slack.Slack"}));
        QVERIFY(!rule.needsFullDiskAccess);
        QVERIFY(!rule.measure);
    }

    void groupsByOwnerAndSkipsTheProgramItself()
    {
        TestHome home;
        home.write(".config/Code/Cache/x", "x");
        home.write(".local/share/code/GPUCache/x", "x");
        home.write(".cache/code/blob", "x");
        home.write(".cache/fontconfig/cache-1", "x"); // nobody's
        home.write(".cache/com.apple.thing/x", "x");
        home.write(".cache/com.meridelkasto.sprylo/x", "x");
        home.write(".config/com.meridelkasto.sprylo/Cache/x", "x");
        home.write(".var/app/org.gimp.GIMP/cache/gegl/x", "x");
        home.write(".var/app/org.gimp.GIMP/config/GIMP/2.10/ShaderCache/x", "x");
        // com.apple.thing has an owner here and still gets no rule. In the last check the three
        // rules are the two listed plus the program's own.
        const AppOwnerIndex owners = ownersOf({{"code", "code"}, {"com.apple.thing", "com.apple.thing"},
                                               {"org.gimp.GIMP", "org.gimp.GIMP"},
                                               {"com.meridelkasto.sprylo", "com.meridelkasto.sprylo"}});
        const auto rules = AppCacheRules::rules(home.path(), owners, {}, QStringLiteral("com.meridelkasto.sprylo"));
        // Code and code are two spellings of one key, so their folders share a rule. Items from a
        // cache root come last and carry the prefix Caches/.
        QCOMPARE(describe(rules, home.path()),
                 QStringList({"app-cache.code: Cache, GPUCache, Caches/blob",
                              "app-cache.org.gimp.GIMP: GIMP/2.10/ShaderCache, Caches/gegl"}));
        // Without an identifier of its own, nothing is excluded as the program's.
        QCOMPARE(AppCacheRules::rules(home.path(), owners, {}, std::nullopt).size(), 3);
    }

    void browsersOnlyWhenInstalled()
    {
        TestHome home;
        home.write(".config/google-chrome/Default/Code Cache/js/x", "x");
        home.write(".cache/google-chrome/Default/Cache/Cache_Data/x", "x");
        home.write(".config/BraveSoftware/Brave-Browser/Default/Preferences", "{}");
        // A folder owned by a vendor's name is only reached through the browser pass.
        const AppOwnerIndex owners = ownersOf({{"com.google.Chrome", "com.google.Chrome"}, {"braveSoftware", "brave"}});
        // With no browser installed nothing may come out, not even for BraveSoftware, whose
        // lower-cased name is a key in the index.
        QCOMPARE(describe(AppCacheRules::rules(home.path(), owners, [](const QString&) { return false; }, std::nullopt),
                          home.path()),
                 QStringList());
        const auto installed = AppCacheRules::rules(home.path(), owners, AppCacheRules::defaultIsInstalled(owners), std::nullopt);
        QCOMPARE(describe(installed, home.path()),
                 QStringList({"app-cache.com.google.Chrome: .config/google-chrome/Default/Code Cache, "
                              ".cache/google-chrome/Default/Cache"}));
        QCOMPARE(installed.first().heldBy, (HoldingApp{"Chrome", "com.google.Chrome"}));
        QCOMPARE(AppCacheRules::vendorFolderNames(), (QSet<QString>{"google-chrome", "BraveSoftware", "microsoft-edge"}));
    }

    void allRulesWithoutAppCachesAreTheBuiltInOnes()
    {
        TestHome home;
        // The shared index outlives a test, so it is emptied before the first count and again at
        // the end. 26 is the number of built-in rules: adding one to the catalogue means raising
        // both this count and the 27 below.
        AppOwnerIndex::setShared(AppOwnerIndex{});
        QCOMPARE(CleanupCatalog::allRules(home.path()).size(), 26);
        AppOwnerIndex::setShared(ownersOf({{"code", "code"}}));
        home.write(".config/Code/Cache/x", "x");
        const auto all = CleanupCatalog::allRules(home.path());
        QCOMPARE(all.size(), 27);
        QCOMPARE(all.last().id, QStringLiteral("app-cache.code"));
        AppOwnerIndex::setShared(AppOwnerIndex{});
    }
};

QTEST_GUILESS_MAIN(TestAppCacheRules)
#include "tst_AppCacheRules.moc"
