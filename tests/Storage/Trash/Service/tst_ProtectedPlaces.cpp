#include "Storage/Trash/Service/ProtectedPlaces.h"

#include "Storage/Cleanup/CleanupScan.h"
#include "Storage/Explorer/FolderExplorer.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "Storage/Trash/Service/TrashGuard.h"

#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace sprylo;

namespace {

// A home folder whose desktop keeps things in unusual places: the data and
// settings folders outside their defaults, the pictures folder moved, a link
// to the data folder, and the wallet folder a link to another folder.
struct UnusualHome {
    test::TestHome home;
    QString h = home.path();

    UnusualHome()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(h + "/Data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(h + "/Settings"));
        home.write("Settings/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Media/Fotos\"\n");
        for (const char* file : {"Data/keyrings/login.keyring", "Data/Trash/files/old", "Data/someapp/db", "Settings/someapp/rc",
                                 "Media/Fotos/a.jpg", "Pictures/b.jpg", "documents/c.txt", ".ssh/id_ed25519", ".local/share/old/x",
                                 ".local/bin/tool", ".var/app/org.gimp.GIMP/cache/x", "Wallet/kdewallet.kwl"})
            home.write(file, "x");
        QFile::link(h + "/Data", h + "/linked");
        QFile::link(h + "/Wallet", h + "/Data/kwalletd");
    }

    QString at(QString path) const { return path.replace(QLatin1Char('~'), h); }
};

// What each reader of the places says about one path.
struct Verdicts {
    bool guardRefuses = false;
    bool explorerOffers = false;
    bool precious = false;
    bool cleanupOffers = false;
};

Verdicts verdictsOn(const QString& home, const QString& path)
{
    Verdicts v;
    v.guardRefuses = TrashGuard(home, {}).placeRefusal(path).has_value();
    v.explorerOffers = FolderExplorer::canMoveToTrash(QUrl::fromLocalFile(path), home);
    v.precious = PreciousItems::reason(path, home).has_value();
    // A cleanup rule that finds the path, big enough to be offered.
    CleanupRule rule = test::fixedRule(QStringLiteral("finds it"), {path}, CleanupRule::Safety::reviewFirst);
    rule.measure = [](const QStringList& paths) {
        QHash<QString, uint64_t> sizes;
        for (const QString& p : paths)
            sizes.insert(p, 5'000'000);
        return sizes;
    };
    QList<CleanupCandidate> candidates = CleanupScan::measure(home, {rule}, {});
    CleanupScan::judgePrecious(candidates, home);
    for (const CleanupCandidate& candidate : std::as_const(candidates)) {
        for (const ReclaimableItem& item : candidate.items)
            v.cleanupOffers = v.cleanupOffers || (item.url.toLocalFile() == path && !candidate.precious.contains(item.url));
    }
    return v;
}

} // namespace

// Whatever the Trash guard refuses by its place, the explorer does not offer
// and the cleanup scan does not call cheap to clear.
class TestProtectedPlaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void throughEveryReader_data()
    {
        QTest::addColumn<QString>("path"); // "~" is the home folder
        QTest::addColumn<bool>("guardRefuses");
        QTest::addColumn<bool>("explorerOffers");
        QTest::addColumn<bool>("precious");
        QTest::newRow("saved passwords") << "~/Data/keyrings/login.keyring" << true << false << true;
        QTest::newRow("the keyrings folder") << "~/Data/keyrings" << true << false << true;
        QTest::newRow("the keyrings through a link to the data folder")
            << "~/linked/keyrings/login.keyring" << true << false << true;
        QTest::newRow("the wallet folder, a link") << "~/Data/kwalletd" << true << false << true;
        QTest::newRow("ssh keys") << "~/.ssh/id_ed25519" << true << false << true;
        QTest::newRow("the data folder, set elsewhere") << "~/Data" << true << false << false;
        QTest::newRow("the settings folder, set elsewhere") << "~/Settings" << true << false << false;
        QTest::newRow("the caches folder") << "~/.cache" << true << false << false;
        QTest::newRow("the moved pictures folder") << "~/Media/Fotos" << true << false << false;
        QTest::newRow("the Trash") << "~/Data/Trash" << true << false << false;
        QTest::newRow("in the Trash") << "~/Data/Trash/files/old" << true << false << false;
        QTest::newRow(".local") << "~/.local" << true << false << false;
        QTest::newRow("the default data folder's place, directly in .local") << "~/.local/share" << true << false << false;
        QTest::newRow("the home folder itself") << "~" << true << false << false;
        QTest::newRow("an app's data") << "~/Data/someapp" << false << true << false;
        QTest::newRow("an app's settings") << "~/Settings/someapp" << false << true << false;
        QTest::newRow("a photo in the moved pictures folder") << "~/Media/Fotos/a.jpg" << false << true << false;
        QTest::newRow("the old data folder's contents") << "~/.local/share/old" << false << true << false;
        // What the guard keeps through a link at the wallet folder, or as
        // another drive's Trash, the explorer keeps too.
        QTest::newRow("where the wallet link leads") << "~/Wallet/kdewallet.kwl" << true << false << false;
        QTest::newRow("another drive's Trash mounted in the home folder")
            << "~/disk/.Trash-1000/files/old" << true << false << false;
        // Where the two judge apart. The explorer is stricter with a Flatpak
        // application's folder; the guard keeps a standard folder's name in
        // any letter case, wherever the pictures went.
        QTest::newRow("explorer only: a Flatpak app's folder") << "~/.var/app/org.gimp.GIMP" << false << false << false;
        QTest::newRow("guard only: Pictures after it moved") << "~/Pictures" << true << true << false;
        QTest::newRow("guard only: a standard name in lower case") << "~/documents" << true << true << false;
    }
    void throughEveryReader()
    {
        QFETCH(QString, path);
        QFETCH(bool, guardRefuses);
        QFETCH(bool, explorerOffers);
        QFETCH(bool, precious);
        const UnusualHome home;
        const Verdicts v = verdictsOn(home.h, home.at(path));
        QCOMPARE(v.guardRefuses, guardRefuses);
        QCOMPARE(v.explorerOffers, explorerOffers);
        QCOMPARE(v.precious, precious);
        QCOMPARE(v.cleanupOffers, !guardRefuses);
    }

    // Every place the guard keeps whole, seals or keeps the entries of, read
    // from the table itself: the explorer keeps it the same way.
    void guardPlacesAreNeverOffered()
    {
        const UnusualHome home;
        const ProtectedPlaces places(home.h);
        int checked = 0;
        for (const ProtectedPlaces::Place& place : places.places()) {
            QStringList paths;
            if (place.guard & (ProtectedPlaces::itself | ProtectedPlaces::tree))
                paths << place.path();
            if (place.guard & (ProtectedPlaces::entries | ProtectedPlaces::tree))
                paths << place.path() + "/inner";
            for (const QString& path : std::as_const(paths)) {
                const Verdicts v = verdictsOn(home.h, path);
                QVERIFY2(v.guardRefuses, qPrintable(path));
                QVERIFY2(!v.explorerOffers, qPrintable(path));
                QVERIFY2(!v.cleanupOffers, qPrintable(path));
                ++checked;
            }
        }
        // The XDG folders, .local and its entries, the user's folders, the Trash, both password stores.
        QVERIFY(checked >= 12);
    }

    void oneFolderNamedTwiceIsOnePlace()
    {
        // The caches and the settings in one folder: one place, kept as both.
        test::TestHome home;
        const QString shared = home.path() + "/conf";
        qputenv("XDG_CACHE_HOME", QFile::encodeName(shared));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(shared));
        const ProtectedPlaces places(home.path());
        QStringList paths;
        for (const ProtectedPlaces::Place& place : places.places())
            paths << place.path();
        QCOMPARE(paths.count(shared), 1);
        QCOMPARE(paths.removeDuplicates(), 0);
        // Moving the folder would take the contacts kept in the settings along.
        QCOMPARE(PreciousItems::reasonInside(shared, home.path()),
                 QStringLiteral("These are your contacts. Remove them in Contacts instead."));
        QVERIFY(TrashGuard(home.path(), {}).placeRefusal(shared));
        QVERIFY(!FolderExplorer::canMoveToTrash(QUrl::fromLocalFile(shared), home.path()));
    }
};

QTEST_GUILESS_MAIN(TestProtectedPlaces)
#include "tst_ProtectedPlaces.moc"
