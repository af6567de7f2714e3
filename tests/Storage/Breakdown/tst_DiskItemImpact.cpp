/*
 * Checks the advice given about a folder on disk: how risky deleting it is, with a sentence on
 * what follows, how entries of the home folder are titled, and which folders count as protected.
 * The first two are driven by tables of rows, the last by direct questions. The advice depends on
 * the folder's name, its kind and an index of installed applications, which a helper builds by
 * hand so that the machine's own applications play no part.
 */
#include "Storage/Breakdown/DiskItemImpact.h"
#include "Storage/Explorer/HomeFolderLabels.h"
#include "Storage/Walk/PrivacyProtectedFolders.h"

#include <QtTest>

using namespace sprylo;
using Kind = DiskBreakdown::Kind;
using Level = DiskItemImpact::Level;

namespace {

// Keys are lower case, while the names looked up may not be. One application stands under two keys
// because its folders can carry either the full identifier or the plain name.
AppOwnerIndex owners()
{
    AppOwnerIndex index;
    const AppOwnerIndex::Owner code {"Visual Studio Code", "code", "/usr/share/applications/code.desktop"};
    const AppOwnerIndex::Owner obsidian {"Obsidian", "md.obsidian.Obsidian",
                                         "/var/lib/flatpak/exports/md.obsidian.Obsidian.desktop"};
    index.owners.insert("code", code);
    index.owners.insert("md.obsidian.obsidian", obsidian);
    index.owners.insert("obsidian", obsidian);
    return index;
}

} // namespace

class TestDiskItemImpact : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void impact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Level>("level");
        QTest::addColumn<QString>("beginning");
        // The same name under three kinds gives three levels, so the name alone never settles the
        // answer. The special wording needs the exact spelling: in lower case the name falls back
        // to the general cache text.
        QTest::newRow("Google cache") << "Google" << Kind::caches << Level::rebuilds << "Chrome’s saved copies";
        QTest::newRow("Google profile") << "Google" << Kind::appData << Level::keep << "Chrome’s profile";
        QTest::newRow("Google tool data") << "Google" << Kind::toolData << Level::checkFirst << "Data a command-line tool";
        QTest::newRow("lower-case google cache") << "google" << Kind::caches << Level::rebuilds << "A cache.";
        QTest::newRow("Safari's own row") << "com.apple.Safari" << Kind::caches << Level::rebuilds << "Safari’s saved copies";
        QTest::newRow("other Apple data") << "com.apple.Music" << Kind::appData << Level::checkFirst << "Used by the system";
        // The updater text is used for caches; under app data an updater's name gets the general
        // wording and the more careful level.
        QTest::newRow("updater in caches") << "com.vendor.App.ShipIt" << Kind::caches << Level::rebuilds << "Updates an app";
        QTest::newRow("updater in app data") << "vendor-updater" << Kind::appData << Level::checkFirst << "Data an app";
        QTest::newRow("owned cache") << "obsidian" << Kind::caches << Level::rebuilds
                                     << "Obsidian’s cache. It rebuilds, so Obsidian";
        QTest::newRow("owned app data") << "md.obsidian.Obsidian" << Kind::appData << Level::checkFirst
                                        << "Used by Obsidian, which is installed. Deleting it resets Obsidian";
        // The index does contain "code", but for projects the kind outweighs a matching
        // application.
        QTest::newRow("owner ignored in projects") << "code" << Kind::projects << Level::keep << "Your own code.";
        // A name with no owner is taken for a leftover when it looks like a reverse domain name
        // with three filled parts. "gone.App" has two, and "gone..App" splits into three with an
        // empty one in the middle, so both get the general text.
        QTest::newRow("leftover") << "com.gone.App" << Kind::appData << Level::checkFirst << "Looks like it belongs";
        QTest::newRow("two parts") << "gone.App" << Kind::appData << Level::checkFirst << "Data an app or the system";
        QTest::newRow("empty parts") << "gone..App" << Kind::appData << Level::checkFirst << "Data an app or the system";
        QTest::newRow("Linux Chrome profile") << "google-chrome" << Kind::appData << Level::keep << "Chrome’s profile";
        QTest::newRow("system") << "anything" << Kind::system << Level::keep << "Managed by the system.";
    }
    void impact()
    {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        QFETCH(Level, level);
        QFETCH(QString, beginning);
        const DiskItemImpact impact = DiskItemImpact::of("/home/u/somewhere/" + name, kind, owners());
        QCOMPARE(impact.level, level);
        // Only the start is compared, so the rest of the sentence can change freely. The expected
        // texts use the curly apostrophe, and a straight one would not match.
        QVERIFY2(impact.consequence.startsWith(beginning), qPrintable(impact.consequence));
        QVERIFY(!impact.consequence.contains("macOS"));
        QVERIFY(!impact.consequence.contains("Mac "));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path"); // empty: none
        QTest::addColumn<int>("kind");     // -1: none
        // In these rows a path is given just where the title differs from the real name, so the
        // user can still tell which folder is meant. The kinds are written out in full because
        // Kind alone means the one from DiskBreakdown here.
        QTest::newRow("Library") << "Library" << true << "App data and settings"
                                 << "~/Library" << int(HomeFolderLabels::Kind::appData);
        // The lookup ignores case, but the path keeps the spelling found on disk.
        QTest::newRow("table row in other case") << ".NPM" << true << "npm cache"
                                                 << "~/.NPM" << int(HomeFolderLabels::Kind::developer);
        QTest::newRow("hidden folder") << ".thunderbird" << true << "Hidden app data"
                                       << "~/.thunderbird" << int(HomeFolderLabels::Kind::appData);
        QTest::newRow("hidden file") << ".bashrc" << false << ".bashrc"
                                     << "" << -1;
        QTest::newRow("Developer folder") << "Developer" << true << "Developer"
                                          << "" << int(HomeFolderLabels::Kind::developer);
        QTest::newRow("Developer file") << "Developer" << false << "Developer"
                                        << "" << -1;
        QTest::newRow("Music") << "Music" << true << "Music"
                               << "" << int(HomeFolderLabels::Kind::yourFiles);
    }
    void labels()
    {
        QFETCH(QString, name);
        QFETCH(bool, isFolder);
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(int, kind);
        const auto label = HomeFolderLabels::label(name, isFolder);
        QCOMPARE(label.title, title);
        // Both arms have to share a type, so the value is wrapped in an optional; the empty string
        // and -1 in the table stand for no value.
        QCOMPARE(label.path, path.isEmpty() ? std::nullopt : std::optional<QString>(path));
        QCOMPARE(label.kind, kind < 0 ? std::nullopt : std::optional(HomeFolderLabels::Kind(kind)));
    }

    void protectedFolders()
    {
        const QStringList folders = PrivacyProtectedFolders::all("/home/u");
        QCOMPARE(folders.size(), 12);
        QCOMPARE(folders.first(), QStringLiteral("/home/u/Desktop"));
        // A folder matches itself and what lies below it, by whole path parts, so "Documents old"
        // is not taken for Documents. Pictures is free although a photo library inside it is
        // protected. Case counts, and a differently named link is judged by its own path.
        QVERIFY(PrivacyProtectedFolders::contains("/home/u/Documents", folders));
        QVERIFY(PrivacyProtectedFolders::contains("/home/u/Documents/a/b.txt", folders));
        QVERIFY(!PrivacyProtectedFolders::contains("/home/u/Documents old", folders));
        QVERIFY(!PrivacyProtectedFolders::contains("/home/u/Pictures", folders));
        QVERIFY(PrivacyProtectedFolders::contains("/home/u/Pictures/Photos Library.photoslibrary/x", folders));
        QVERIFY(!PrivacyProtectedFolders::contains("/home/u/documents", folders));
        QVERIFY(!PrivacyProtectedFolders::contains("/home/u/link-to-docs/x", folders));
    }
};

QTEST_GUILESS_MAIN(TestDiskItemImpact)
#include "tst_DiskItemImpact.moc"
