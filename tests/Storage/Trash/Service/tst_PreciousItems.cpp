/*
 * Checks which paths are held back because of what they contain, and with which sentence. One
 * lookup judges a path by its own name and the folders above it, the other judges a folder by what
 * lies below it. Both take the path and the home folder, and give a text for the user or nothing.
 * The table tests work on bare paths, while the link and library tests first build real files,
 * since their answers depend on what is on disk.
 */
#include "Storage/Trash/Service/PreciousItems.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace sprylo;

namespace {

// These texts are compared whole, so a change of wording has to be made here too, down to the
// curly apostrophes.
const QString ssh = QStringLiteral("These are your SSH keys, which let you sign in to servers. Sprylo won’t move them.");
const QString media = QStringLiteral("This is a media library from one of Apple’s apps. Remove items in that app instead.");
const QString photos = QStringLiteral("This is your Photos library. Remove photos in Photos instead.");
const QString notes = QStringLiteral("These are your notes. Remove them in Notes instead.");
const QString macOS = QStringLiteral(
    "This is the system’s own data. Moving it can stop parts of your computer from working, so Sprylo won’t move it.");
const QString passwords = QStringLiteral("This holds your saved passwords. Sprylo won’t move it.");
const QString mail = QStringLiteral(
    "This is your Mail data, which may hold messages that exist nowhere else. Remove mail in Mail instead.");
const QString contacts = QStringLiteral("These are your contacts. Remove them in Contacts instead.");

// Replaces just a leading "~", so rows such as /mnt/Backup and /srv/data pass through as they are,
// and a bare "~" becomes the home itself.
QString inHome(const test::TestHome& home, QString path)
{
    if (path.startsWith(QLatin1Char('~')))
        path.replace(0, 1, home.path());
    return path;
}

} // namespace

class TestPreciousItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reason_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: not precious
        QTest::newRow("ssh key") << "~/.ssh/id_rsa" << ssh;
        QTest::newRow("ssh folder in other case") << "~/.SSH" << ssh;
        QTest::newRow("gnupg")
            << "~/.gnupg/pubring.kbx"
            << QStringLiteral(
                   "These are your encryption keys, which unlock your signed and encrypted data. Sprylo won’t move them.");
        QTest::newRow("music library") << "~/Music/Music/Media" << media;
        QTest::newRow("library on another drive") << "/mnt/Backup/Old.photoslibrary" << photos;
        // The reason comes from a folder further up the path, and its ending counts in any letter
        // case.
        QTest::newRow("inside a library") << "~/Pictures/Trip.PHOTOSLIBRARY/originals/a.jpg" << photos;
        QTest::newRow("keyring") << "~/.local/share/keyrings/login.keyring" << passwords;
        QTest::newRow("wallet") << "~/.local/share/kwalletd" << passwords;
        QTest::newRow("thunderbird") << "~/.thunderbird/abc.default/Mail" << mail;
        QTest::newRow("evolution mail") << "~/.local/share/evolution/mail/local" << mail;
        QTest::newRow("caches never precious") << "~/.cache/com.apple.Safari" << QString();
        // The same identifier gives the notes text under ~/.config, so the place has to be weighed
        // before the name.
        QTest::newRow("logs never precious") << "~/.local/state/com.apple.notes" << QString();
        QTest::newRow("apple notes settings") << "~/.config/com.apple.notes.plist" << notes;
        // An Apple identifier without a text of its own gets the general system text.
        QTest::newRow("other apple settings") << "~/.config/com.apple.dock.plist" << macOS;
        // Without "group." the name is com.apple.notes, hence the same answer as for its settings
        // file.
        QTest::newRow("group prefix ignored") << "~/.var/app/group.com.apple.notes" << notes;
        QTest::newRow("saved state ending") << "~/.local/share/com.apple.Notes.savedState" << notes;
        // Mail Downloads is exempt although it lies in an Apple app's data. The next row keeps
        // that exemption from spreading to the Mail folder beside it.
        QTest::newRow("clearable apple data") << "~/.var/app/com.apple.mail/Data/Library/Mail Downloads/x.pdf" << QString();
        QTest::newRow("apple data beside it") << "~/.var/app/com.apple.mail/Data/Library/Mail" << macOS;
        QTest::newRow("contacts") << "~/.config/AddressBook/x" << contacts;
        QTest::newRow("other app settings") << "~/.config/com.example.app.plist" << QString();
        QTest::newRow("document") << "~/Documents/report.pdf" << QString();
        // An identifier counts inside the home, whereas the photo library on /mnt is recognised by
        // its ending wherever it lies.
        QTest::newRow("outside home") << "/srv/data/com.apple.notes" << QString();
    }
    void reason()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        test::TestHome home;
        // No reason becomes an empty string, which equals the empty text of the rows that expect
        // none.
        QCOMPARE(PreciousItems::reason(inHome(home, path), home.path()).value_or(QString()), expected);
    }

    void reasonThroughLinkedFolder()
    {
        test::TestHome home;
        home.write(QStringLiteral(".ssh/id_rsa"), "key");
        QVERIFY(QFile::link(home.path() + QStringLiteral("/.ssh"), home.path() + QStringLiteral("/keys")));
        QCOMPARE(PreciousItems::reason(home.path() + QStringLiteral("/keys/id_rsa"), home.path()), ssh);
        // The link itself is judged where it lies, not where it points.
        QCOMPARE(PreciousItems::reason(home.path() + QStringLiteral("/keys"), home.path()), std::nullopt);
        // A home reached through a link is still the home.
        QTemporaryDir elsewhere;
        const QString linkedHome = elsewhere.path() + QStringLiteral("/home");
        QVERIFY(QFile::link(home.path(), linkedHome));
        // The path uses the real home and the second argument the link to it, so the two share no
        // text prefix and fit together only once the link is resolved.
        QCOMPARE(PreciousItems::reason(home.path() + QStringLiteral("/.ssh/id_rsa"), linkedHome), ssh);
    }

    // The test creates none of these folders, so the answers come from known places below them.
    // Where several fit, one text is expected, which fixes their order.
    void reasonInsideByPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The home also covers the places for keys, mail and contacts, so media has to come before
        // them.
        QTest::newRow("home") << "~" << media;
        // The keyrings folder belongs here too, so mail has to be checked before passwords.
        QTest::newRow("data folder holds mail first") << "~/.local/share" << mail;
        QTest::newRow("above the data folder") << "~/.local" << mail;
        QTest::newRow("settings folder") << "~/.config" << contacts;
        QTest::newRow("caches") << "~/.cache" << QString();
        QTest::newRow("music folder") << "~/Music" << media;
    }
    void reasonInsideByPlace()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        test::TestHome home;
        QCOMPARE(PreciousItems::reasonInside(inHome(home, path), home.path()).value_or(QString()), expected);
    }

    void reasonInsideFindsLibraries()
    {
        test::TestHome home;
        const QString projects = home.path() + QStringLiteral("/Projects");
        home.write(QStringLiteral("Projects/a/b/Trip.photoslibrary/database"), "x");
        home.write(QStringLiteral("Projects/readme"), "x");
        // The library lies three levels below Projects, so looking at direct children would miss
        // it. The text names the library alone, without its path.
        QCOMPARE(PreciousItems::reasonInside(projects, home.path()),
                 QStringLiteral("It holds “Trip.photoslibrary”, which Sprylo won’t move. Move that out first, then try again."));

        // A library at the sixth level is found; one level deeper it is not.
        home.write(QStringLiteral("Deep/1/2/3/4/5/Six.lrcat"), "x");
        QCOMPARE(PreciousItems::reasonInside(home.path() + QStringLiteral("/Deep"), home.path()),
                 QStringLiteral("It holds “Six.lrcat”, which Sprylo won’t move. Move that out first, then try again."));
        // A separate tree, so that Six.lrcat cannot answer for it. Six folders put this library on
        // level seven, past the depth searched.
        home.write(QStringLiteral("Deeper/1/2/3/4/5/6/Seven.lrcat"), "x");
        QCOMPARE(PreciousItems::reasonInside(home.path() + QStringLiteral("/Deeper"), home.path()), std::nullopt);

        // A link to a folder full of libraries, a plain file and a missing item hold nothing.
        QVERIFY(QFile::link(projects, home.path() + QStringLiteral("/ProjectsLink")));
        QCOMPARE(PreciousItems::reasonInside(home.path() + QStringLiteral("/ProjectsLink"), home.path()), std::nullopt);
        QCOMPARE(PreciousItems::reasonInside(home.path() + QStringLiteral("/Projects/readme"), home.path()), std::nullopt);
        QCOMPARE(PreciousItems::reasonInside(home.path() + QStringLiteral("/Missing"), home.path()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPreciousItems)
#include "tst_PreciousItems.moc"
