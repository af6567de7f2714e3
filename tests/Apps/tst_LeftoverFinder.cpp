/*
 * Checks LeftoverFinder against small home folders built on disk: which files and folders it
 * assigns to one application, and which groups it reports as orphans when their application is
 * gone. Tests that touch the disk create their own FixtureTree, fill it with decoys beside the
 * real matches, run the finder on its root and compare paths relative to that root. The finder's
 * second constructor argument decides whether sandbox data under .var/app is looked at. Results
 * are compared unsorted where the order is part of the contract, and sorted where only the set of
 * paths matters.
 */
#include "Apps/LeftoverFinder.h"

#include "AppFixtures.h"
#include "FixtureTree.h"
#include "Platform/FileNames.h"
#include "SizedFiles.h"
#include "SpecialFiles.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "StorageTestEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>

using namespace sprylo;
using namespace sprylo::test;

namespace {

// Cuts the home folder and the slash after it: with a home of "/tmp/h", six characters, the text
// from position 7 on is kept. The home must therefore have no trailing slash and every path must
// lie below it. The finder's order is kept, which several tests rely on.
QStringList relativePaths(const QList<Leftover>& leftovers, const QString& home)
{
    QStringList paths;
    for (const Leftover& l : leftovers)
        paths << l.path().mid(home.size() + 1);
    return paths;
}

// Both optional lists are strings, so their order matters at the call: further identifiers come
// third, further names fourth. A test that wants only a further name passes {} before it.
LeftoverFinder::App app(const QString& id, const QString& name, const QStringList& linuxIds = {}, const QStringList& names = {})
{
    LeftoverFinder::App a;
    a.bundleIdentifier = id;
    a.appName = name;
    a.otherIdentifiers = linuxIds;
    a.otherNames = names;
    return a;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row and reads the row with
// QFETCH.
class TestLeftoverFinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix where "com.apple." may stand: at the start in either case, or behind "group.",
    // "systemgroup." or a ten-character team prefix, which may itself be followed by "group.".
    void isApple_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("apple");
        QTest::newRow("plain") << "com.apple.Safari" << true;
        QTest::newRow("upper case") << "COM.APPLE.notes" << true;
        QTest::newRow("group") << "group.com.apple.notes" << true;
        QTest::newRow("team") << "ABCDE12345.com.apple.x" << true;
        QTest::newRow("team then group") << "ABCDE12345.group.com.apple.x" << true;
        QTest::newRow("systemgroup") << "systemgroup.com.apple.x" << true;
        // "ABCDE1234" has nine characters, one short of the ten in the accepted "ABCDE12345", so
        // the prefix is not taken for a team and the identifier stays unmatched.
        QTest::newRow("nine-letter prefix") << "ABCDE1234.com.apple.x" << false;
        QTest::newRow("other vendor") << "com.example.apple" << false;
        // Without a dot and something after it, "com.apple" names no product, so it does not
        // count.
        QTest::newRow("bare prefix") << "com.apple" << false;
    }
    void isApple()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, apple);
        QCOMPARE(LeftoverFinder::isApple(identifier), apple);
    }

    void vendorFolderCandidates()
    {
        using Pairs = QList<QPair<QString, QString>>;
        // Two sources give one pair each, the name's first. The name splits at its first space,
        // into "Acme" and "Foo Pro"; the identifier loses its first piece, gives the second as the
        // vendor and keeps the rest joined by dots, "foo.pro".
        QCOMPARE(LeftoverFinder::vendorFolderCandidates(QStringLiteral("Acme Foo Pro"), QStringLiteral("com.acmecorp.foo.pro")),
                 (Pairs {{"Acme", "Foo Pro"}, {"acmecorp", "foo.pro"}}));
        // Short or generic vendors and short products count for nothing.
        QCOMPARE(LeftoverFinder::vendorFolderCandidates(QStringLiteral("Foo Bar"), QStringLiteral("com.foo.ab")), Pairs {});
        // "Data" is written with a capital here, so the check for generic words must ignore case.
        QCOMPARE(LeftoverFinder::vendorFolderCandidates(QStringLiteral("Helper Thing"), QStringLiteral("org.Data.thing")),
                 Pairs {});
        // Nothing to split in either source: the name has no space, and an identifier of two
        // pieces has no product left after its vendor.
        QCOMPARE(LeftoverFinder::vendorFolderCandidates(QStringLiteral("Single"), QStringLiteral("two.parts")), Pairs {});
    }

    // FIFOs and links to them, named for the application in the folders the
    // finder lists or inside its data, never hold it up: they are the
    // application's leftovers like any file of theirs.
    void fifosAmongTheLeftoversAreListedNotRead()
    {
        // Opening a FIFO for reading normally blocks until something opens it for writing, and
        // nothing here does. A finder that opened one of these to read or measure it would hang
        // instead of failing.
        FixtureTree home;
        const QStringList fifos {home.path(QStringLiteral(".config/org.acme.Studio/control")),
                                 home.path(QStringLiteral(".config/autostart/org.acme.Studio.desktop")),
                                 home.path(QStringLiteral(".config/systemd/user/org.acme.Studio.service"))};
        const QStringList links {home.path(QStringLiteral(".config/org.acme.Studio/control-link")),
                                 home.path(QStringLiteral(".config/autostart/org.acme.Studio.agent.desktop")),
                                 home.path(QStringLiteral(".config/systemd/user/org.acme.Studio-sync.service"))};
        // Both lists are walked by the same index, so each FIFO needs its link at the same
        // position.
        for (qsizetype i = 0; i < fifos.size(); ++i)
            QVERIFY(SpecialFiles::fifoAndLinkAt(fifos.at(i), links.at(i)));

        // Declared outside the callback, which hands its result back only by assigning to it.
        // QVERIFY2 leaves the test when the time runs out, so the list is not examined after a
        // timeout.
        QList<Leftover> found;
        QVERIFY2(SpecialFiles::finishesWithin(10'000, fifos,
                                              [&] {
                                                  found = LeftoverFinder(home.root(), true)
                                                              .leftovers(app(QStringLiteral("org.acme.Studio"),
                                                                             QStringLiteral("Acme Studio")),
                                                                         {QStringLiteral("org.acme.Studio")});
                                              }),
                 "the finder waited on a FIFO");
        QStringList paths = relativePaths(found, home.root());
        paths.sort();
        // Six special files give five paths: "control" and "control-link" lie inside
        // .config/org.acme.Studio, which is reported as one folder. The ".agent" and "-sync"
        // entries count as parts of the application because the installed set names neither as an
        // application of its own.
        QCOMPARE(paths,
                 (QStringList {".config/autostart/org.acme.Studio.agent.desktop", ".config/autostart/org.acme.Studio.desktop",
                               ".config/org.acme.Studio", ".config/systemd/user/org.acme.Studio-sync.service",
                               ".config/systemd/user/org.acme.Studio.service"}));
    }

    // An application's data by identifier, by name and in vendor folders;
    // each item once, the identifier's finding first.
    void findsAnApplicationsData()
    {
        // Twelve files are written and ten paths are expected. The two left out are the autostart
        // entry of org.acme.Studio.sync, which is installed itself, and the hidden cache folder,
        // whose name merely contains "acme-studio".
        FixtureTree home;
        AppFixtures::file(home.path(QStringLiteral(".config/org.acme.Studio/settings.ini")), 4096);
        AppFixtures::file(home.path(QStringLiteral(".local/share/org.acme.Studio/db")), 8192);
        AppFixtures::file(home.path(QStringLiteral(".cache/org.acme.Studio/blob")), 4096);
        AppFixtures::file(home.path(QStringLiteral(".local/state/org.acme.Studio/log")), 4096);
        AppFixtures::file(home.path(QStringLiteral(".config/autostart/org.acme.Studio.desktop")), 100);
        AppFixtures::file(home.path(QStringLiteral(".config/autostart/org.acme.Studio.agent.desktop")), 100);
        AppFixtures::file(home.path(QStringLiteral(".config/autostart/org.acme.Studio.sync.desktop")), 100);
        AppFixtures::file(home.path(QStringLiteral(".var/app/org.acme.Studio/data/x")), 4096);
        AppFixtures::file(home.path(QStringLiteral(".config/acme-studio/prefs")), 4096); // the program's name
        // Reached by splitting the name "Acme Studio Pro" into the vendor "Acme" and the product
        // "Studio Pro". Only the inner folder is reported, since "Acme" may hold other products
        // too.
        AppFixtures::file(home.path(QStringLiteral(".cache/Acme/Studio Pro/c")), 4096);  // vendor folder
        AppFixtures::file(home.path(QStringLiteral(".cache/acme-studio/c")), 4096);
        AppFixtures::file(home.path(QStringLiteral(".cache/.hidden-acme-studio/c")), 4096);

        const LeftoverFinder finder(home.root(), true);
        // org.acme.Studio.sync is an application of its own: its entry is its.
        const QSet<QString> installed {QStringLiteral("org.acme.Studio"), QStringLiteral("org.acme.Studio.sync")};
        const QList<Leftover> found = finder.leftovers(
            app(QStringLiteral("org.acme.Studio"), QStringLiteral("Acme Studio Pro"), {}, {QStringLiteral("acme-studio")}),
            installed);
        QStringList paths = relativePaths(found, home.root());
        // Identifier items, then name items, then vendor folders.
        QVERIFY(paths.indexOf(QStringLiteral(".var/app/org.acme.Studio")) < paths.indexOf(QStringLiteral(".cache/acme-studio")));
        // Both folders are found by the same name, so this fixes the order of places within one
        // kind of match: caches come before settings.
        QVERIFY(paths.indexOf(QStringLiteral(".cache/acme-studio")) < paths.indexOf(QStringLiteral(".config/acme-studio")));
        QCOMPARE(paths.last(), QStringLiteral(".cache/Acme/Studio Pro"));
        // Order has to be checked before this sort destroys it. The comparisons above would also
        // pass for a missing left-hand path, as indexOf gives -1 for it; the full list compared
        // next rules that out.
        paths.sort();
        QCOMPARE(paths,
                 (QStringList {".cache/Acme/Studio Pro", ".cache/acme-studio", ".cache/org.acme.Studio", ".config/acme-studio",
                               ".config/autostart/org.acme.Studio.agent.desktop", ".config/autostart/org.acme.Studio.desktop",
                               ".config/org.acme.Studio", ".local/share/org.acme.Studio", ".local/state/org.acme.Studio",
                               ".var/app/org.acme.Studio"}));
        QVERIFY(!relativePaths(found, home.root()).contains(QStringLiteral(".config/autostart/org.acme.Studio.sync.desktop")));
        // The sort touched only the path strings, so found still has the finder's order and its
        // first entry is an identifier match.
        QCOMPARE(found.first().match, Leftover::Match::bundleIdentifier);
        QCOMPARE(found.first().kind, LeftoverKind::applicationSupport);
        QCOMPARE(found.first().bytes, test::du(found.first().url.toLocalFile())); // its folders too, as du counts them

        // Gives back a copy, or an empty Leftover when no path fits. The checks below can't be
        // misled by an empty one, because the list compared above already holds each path they ask
        // for.
        const auto byPath = [&](const QString& relative) {
            for (const Leftover& l : found)
                if (l.path() == home.path(relative))
                    return l;
            return Leftover {};
        };
        QCOMPARE(byPath(QStringLiteral(".config/acme-studio")).match, Leftover::Match::appName);
        QCOMPARE(byPath(QStringLiteral(".config/acme-studio")).kind, LeftoverKind::preferences);
        // The flag needs both a cache location and a match by name: the settings folder of the
        // same name lacks it, while the cache found through the vendor folder has it.
        QVERIFY(!byPath(QStringLiteral(".config/acme-studio")).isCacheNamedAfterApp);
        QVERIFY(byPath(QStringLiteral(".cache/acme-studio")).isCacheNamedAfterApp);
        QVERIFY(byPath(QStringLiteral(".cache/Acme/Studio Pro")).isCacheNamedAfterApp);
        QCOMPARE(byPath(QStringLiteral(".var/app/org.acme.Studio")).kind, LeftoverKind::containers);

        // Without access to sandboxes, no Flatpak data.
        const QList<Leftover> withoutContainers = LeftoverFinder(home.root(), false)
                                                      .leftovers(app(QStringLiteral("org.acme.Studio"),
                                                                     QStringLiteral("Acme Studio Pro")),
                                                                 installed);
        QVERIFY(!relativePaths(withoutContainers, home.root()).contains(QStringLiteral(".var/app/org.acme.Studio")));
    }

    // The user's systemd units of an application are its leftovers like its
    // autostart entries: its own, and those of its parts unless a part is
    // an application of its own; a one-word id claims only its own units.
    void findsAnApplicationsUnits_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("found");
        // Expected lists must be in sorted order, since the test sorts what it finds. "-" sorts
        // before ".", so "Sync-resume.service" precedes "Sync.service".
        QTest::newRow("reverse-DNS id") << "org.acme.Sync"
                                        << QStringList {"org.acme.Sync-resume.service", "org.acme.Sync.service",
                                                        "org.acme.Sync.timer"};
        // "syncthing-resume.service" exists as well and must not be claimed: a single word is too
        // weak to own whatever begins with it and a dash.
        QTest::newRow("one-word id") << "syncthing" << QStringList {"syncthing.service"};
    }
    void findsAnApplicationsUnits()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, found);
        FixtureTree home;
        // Most names here are near misses for org.acme.Sync: "SyncPlus" continues the word without
        // a separator, "Sync-tray" is installed in its own right, and ".conf" is no unit suffix.
        // The home is the same for both rows, so each also sees the other's units.
        for (const char* unit :
             {"org.acme.Sync.service", "org.acme.Sync.timer", "org.acme.Sync-resume.service", "org.acme.Sync-tray.service",
              "org.acme.SyncPlus.service", "syncthing.service", "syncthing-resume.service", "org.acme.Sync.conf"})
            home.write(QStringLiteral(".config/systemd/user/") + QLatin1String(unit), "[Service]\nExecStart=/bin/true\n");
        // Sits one folder deeper, where units are not to be collected. Only file names are
        // compared below, so picking it up would show as a second "org.acme.Sync.service".
        home.write(QStringLiteral(".config/systemd/user/default.target.wants/org.acme.Sync.service"), "x");
        // The tray is an application of its own.
        const QSet<QString> installed {id, QStringLiteral("org.acme.Sync-tray")};
        QStringList units;
        for (const Leftover& l : LeftoverFinder(home.root(), true).leftovers(app(id, QStringLiteral("Acme")), installed)) {
            // Nothing but units is written to this home, so a finding of a different kind means
            // the finder reached past them, for instance to a folder above.
            QCOMPARE(l.kind, LeftoverKind::launchAgents);
            units << QFileInfo(l.path()).fileName();
        }
        units.sort();
        QCOMPARE(units, found);
    }

    // Applications that keep their data under names of their own leave it
    // there when they go: it is found by those names and named after the
    // application, unless the application (in any of its forms) is installed.
    void findsTheFoldersOfKnownApplicationsThatAreGone()
    {
        // Sizes are chosen so that the order of the groups is certain: Firefox has 65536 + 4096
        // bytes, Chrome 32768 + 4096 and PyCharm 8192 + 4096. Groups come largest first, and the
        // expected list depends on it.
        FixtureTree home;
        AppFixtures::file(home.path(QStringLiteral(".cache/mozilla/firefox/abcd.default-release/cache2/entries/1")), 65536);
        AppFixtures::file(home.path(QStringLiteral(".mozilla/firefox/abcd.default-release/places.sqlite")), 4096);
        AppFixtures::file(home.path(QStringLiteral(".cache/google-chrome/Default/Cache/data_0")), 32768);
        AppFixtures::file(home.path(QStringLiteral(".config/google-chrome/Default/Preferences")), 4096);
        AppFixtures::file(home.path(QStringLiteral(".cache/spotify/Data/x")), 16384);
        AppFixtures::file(home.path(QStringLiteral(".cache/JetBrains/PyCharmCE2024.1/caches/x")), 8192);
        AppFixtures::file(home.path(QStringLiteral(".config/JetBrains/PyCharmCE2024.1/options/x")), 4096);
        AppFixtures::file(home.path(QStringLiteral(".cache/JetBrains/IdeaIC2024.1/caches/x")), 4096);
        QDir().mkpath(home.path(QStringLiteral("elsewhere/chromium")));
        // The target exists, so the link is not a broken one. Chromium is still absent from the
        // expected groups: a link in the cache folder does not count as data left behind.
        QFile::link(home.path(QStringLiteral("elsewhere/chromium")), home.path(QStringLiteral(".cache/chromium")));

        // Spotify is a Flatpak here, IntelliJ a JetBrains Toolbox entry.
        const QList<OrphanGroup> groups
            = LeftoverFinder(home.root(), true).orphans({QStringLiteral("jetbrains-idea-ce")}, [](const QString& id) {
                  return id == QLatin1String("com.spotify.Client");
              });
        // Each group becomes one line, its name or else its identifier, followed by its paths. A
        // single comparison thus covers the naming, the order of groups and the order of paths,
        // caches first.
        QStringList names;
        for (const OrphanGroup& g : groups)
            names << g.name.value_or(g.identifier) + QLatin1Char(' ')
                    + relativePaths(g.leftovers, home.root()).join(QLatin1Char(','));
        QCOMPARE(names,
                 (QStringList {"Firefox .cache/mozilla/firefox,.mozilla/firefox", "Chrome .cache/google-chrome,.config/google-chrome",
                               "PyCharmCE2024.1 .cache/JetBrains/PyCharmCE2024.1,.config/JetBrains/PyCharmCE2024.1"}));
        QCOMPARE(groups.first().leftovers.first().kind, LeftoverKind::caches);
        QVERIFY(groups.first().lastModified);
    }

    // A product folder of a vendor is listed as the bytes its name is: one
    // whose name is not UTF-8 is left behind like any other (never missing
    // without a word), measured and carried as it was found, and two that
    // read alike as text are two groups.
    void productFoldersAreNamedByBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("products");
        QTest::newRow("UTF-8") << QList<QByteArray> {"IntelliJIdea2023.1"};
        // The literal is split because a hex escape takes all hex digits that follow: unsplit,
        // "\xe92023" would be read as one oversized escape. A byte 0xe9 followed by "2" is not
        // valid UTF-8.
        QTest::newRow("not UTF-8") << QList<QByteArray> {"IntelliJIdea\xe9"
                                                         "2023.1"};
        // 0xe9 and 0xff are both invalid here and decode to the same replacement character, so the
        // two names are equal as QString and differ only as bytes.
        QTest::newRow("two alike as text") << QList<QByteArray> {"IntelliJIdea\xe9"
                                                                 "2023.1",
                                                                 "IntelliJIdea\xff"
                                                                 "2023.1"};
    }
    void productFoldersAreNamedByBytes()
    {
        QFETCH(QList<QByteArray>, products);
        FixtureTree home;
        // Paths are built and compared as bytes throughout, since a trip through QString would
        // lose the invalid ones.
        const QByteArray root = QFile::encodeName(home.root());
        for (const QByteArray& product : products) {
            QVERIFY(SizedFiles::writeNative(root + "/.config/JetBrains/" + product + "/options/x", 8192));
            QVERIFY(SizedFiles::writeNative(root + "/.cache/JetBrains/" + product + "/caches/x", 65536));
        }
        const QList<OrphanGroup> groups = LeftoverFinder(home.root(), true).orphans({}, {});
        // Collects the identifiers as a set, so that two groups sharing one would shrink it: two
        // products must leave two entries, not one.
        QSet<QString> identities;
        QList<QByteArray> found;
        for (const OrphanGroup& group : groups) {
            // One folder under .cache and one under .config for each product. A group of four
            // would mean that two look-alike names had been merged.
            QCOMPARE(group.leftovers.size(), 2);
            identities.insert(group.identifier);
            for (const Leftover& leftover : group.leftovers) {
                const QByteArray path = leftover.listed.path();
                // The URL has to lead back to the very same bytes as the listed path, or whoever
                // acts on the URL would reach another file or none.
                QCOMPARE(FileNames::nativePath(leftover.url), path);
                QCOMPARE(leftover.bytes, FileTreeWalker::allocatedSize(path));
                // Equal sizes alone could also be two zeros. The smaller file written is 8192
                // bytes, which gives the lower bound.
                QVERIFY(leftover.bytes >= 8192);
                found << path;
            }
            QVERIFY(group.lastModified);
        }
        QCOMPARE(identities.size(), products.size());
        QList<QByteArray> expected;
        for (const QByteArray& product : products)
            expected << root + "/.cache/JetBrains/" + product << root + "/.config/JetBrains/" + product;
        // Two products of the same size have no set order between their groups, so both lists are
        // sorted. Duplicates survive sorting and would still make the comparison fail.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(found, expected);
    }

    void identifierAndNameRules_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        // "studio" has no dots, so it is not used as an identifier; the folder is found through
        // the name instead.
        QTest::newRow("one-piece identifier: by name only") << "studio"
                                                            << "Studio" << QStringList {".config/Studio"};
        QTest::newRow("space in identifier") << "org.acme.my app"
                                             << "Nothing Here" << QStringList {};
        QTest::newRow("generic name") << "x.y.z"
                                      << "Data" << QStringList {};
        // A folder called "vim" does exist, so the empty result comes from the length of the name.
        // With the next row this puts the limit between three and four letters.
        QTest::newRow("three letters") << "x.y.z"
                                       << "Vim" << QStringList {};
        // The folder is "kate" in lower case, so names are matched without regard to case.
        QTest::newRow("four letters") << "x.y.z"
                                      << "Kate" << QStringList {".config/kate"};
        // Folders every application shares are nobody's leftovers.
        QTest::newRow("shared folder") << "x.y.z"
                                       << "Flatpak" << QStringList {};
        // Found by identifier and by name: once, as an exact match.
        QTest::newRow("identifier wins") << "org.acme.Studio"
                                         << "org.acme.Studio" << QStringList {".config/org.acme.Studio"};
    }
    void identifierAndNameRules()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        // The same folders are laid out for each row, so a row also shows that the folders meant
        // for the others are not claimed.
        FixtureTree home;
        home.write(QStringLiteral(".config/Studio/a"), "x");
        home.write(QStringLiteral(".config/org.acme.my app/a"), "x");
        home.write(QStringLiteral(".config/data/a"), "x");
        home.write(QStringLiteral(".config/vim/a"), "x");
        home.write(QStringLiteral(".config/kate/a"), "x");
        home.write(QStringLiteral(".config/org.acme.Studio/a"), "x");
        home.write(QStringLiteral(".local/share/flatpak/repo/config"), "x");
        const QList<Leftover> found = LeftoverFinder(home.root(), true).leftovers(app(identifier, name), {});
        // Compared unsorted, which is fine while no row expects more than one path.
        QCOMPARE(relativePaths(found, home.root()), expected);
        // True only for the last row, where identifier and name are the same text. "studio" and
        // "Studio" in the first row differ in case and do not qualify.
        if (!found.isEmpty() && identifier == name)
            QCOMPARE(found.first().match, Leftover::Match::bundleIdentifier);
    }

    void findsOrphanedData()
    {
        FixtureTree home;
        // A removed Flatpak's data: a true orphan.
        AppFixtures::file(home.path(QStringLiteral(".var/app/org.gone.Player/data/library")), 16384);
        // Cache alone would not prove an application, but the sandbox folder of the same
        // identifier does, so this joins its group as the second leftover.
        AppFixtures::file(home.path(QStringLiteral(".cache/org.gone.Player/c")), 4096);
        // Settings named after a removed application.
        AppFixtures::file(home.path(QStringLiteral(".config/com.oldvendor.Editor/s")), 4096);
        // Cache and data alone prove no application existed.
        home.write(QStringLiteral(".cache/net.cacheonly.Thing/c"), "x");
        home.write(QStringLiteral(".local/share/net.cacheonly.Thing/d"), "x");
        // Installed, of an installed vendor, Apple's, two pieces, hidden, elsewhere.
        home.write(QStringLiteral(".var/app/org.here.App/x"), "x");
        // org.here.Other is not installed, yet org.here.App is, and the shared vendor "org.here"
        // is enough to keep this folder from being called an orphan.
        home.write(QStringLiteral(".var/app/org.here.Other/x"), "x");
        home.write(QStringLiteral(".config/group.com.apple.notes/x"), "x");
        home.write(QStringLiteral(".config/com.twopieces/x"), "x");
        home.write(QStringLiteral(".var/app/.org.hidden.App/x"), "x");
        // Not in the set of installed identifiers; only the callback knows it. Both sources have
        // to be asked before something is reported.
        home.write(QStringLiteral(".var/app/org.elsewhere.App/x"), "x");

        const LeftoverFinder finder(home.root(), true);
        const QList<OrphanGroup> groups = finder.orphans(
            {QStringLiteral("org.here.App")}, [](const QString& id) { return id == QLatin1String("org.elsewhere.App"); });
        QStringList ids;
        for (const OrphanGroup& g : groups)
            ids << g.identifier;
        QCOMPARE(ids, (QStringList {QStringLiteral("org.gone.Player"), QStringLiteral("com.oldvendor.Editor")})); // largest first
        QCOMPARE(groups.first().leftovers.size(), 2);
        // Compared with du over both folders together, so the group's size is the sum of its
        // leftovers.
        QCOMPARE(groups.first().bytes(), test::du({home.path(".var/app/org.gone.Player"), home.path(".cache/org.gone.Player")}));
        QVERIFY(groups.first().lastModified);
        for (const Leftover& l : groups.first().leftovers)
            QCOMPARE(l.match, Leftover::Match::bundleIdentifier);

        // Without access to sandboxes the Flatpak's data is not looked at.
        const QList<OrphanGroup> limited = LeftoverFinder(home.root(), false).orphans({}, {});
        // org.gone.Player disappears entirely, although its cache folder can still be seen:
        // without the sandbox folder only a cache is left, and that proves nothing. The settings
        // of com.oldvendor.Editor need no such support.
        QCOMPARE(limited.size(), 1);
        QCOMPARE(limited.first().identifier, QStringLiteral("com.oldvendor.Editor"));
    }
};

// Runs the tests with a core application only, so no display is needed. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLeftoverFinder)
#include "tst_LeftoverFinder.moc"
