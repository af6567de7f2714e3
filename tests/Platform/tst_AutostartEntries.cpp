/*
 * Checks how a user's autostart folder is laid over the system's: which entries are listed for a
 * desktop, and how one is turned off and on by changes in the user's folder alone. Most tests
 * start from Autostart, which fills both folders in a fixture tree. Its find() reads them afresh
 * at each call, so it shows what the turnOff() or turnOn() before it left on disk. Files that were
 * written are also given to desktop-file-validate. namesAreBytes() builds its own folder with
 * native calls, because its file names cannot all be spelled as text.
 */
#include "Platform/AutostartEntries.h"

#include "FixtureTree.h"
#include "SpecialFiles.h"
#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace sprylo;

namespace {

// The program is the name in lower case: "Dropbox" gives Exec=/usr/bin/dropbox. Lines passed as
// extra must bring their own newline.
QByteArray entry(const QByteArray& name, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/" + name.toLower() + "\n" + extra;
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A user's autostart folder over the system's, on GNOME.
struct Autostart {
    test::FixtureTree tree;
    // Built from paths in the tree, so it must stay declared after it: members are initialised in
    // the order of their declaration.
    AutostartEntries entries {{tree.path("config/autostart"), {tree.path("etc/xdg/autostart")}, {"ubuntu", "GNOME"}, {}}};

    QString user(const QString& name) const { return tree.path("config/autostart/" + name); }
    QString system(const QString& name) const { return tree.path("etc/xdg/autostart/" + name); }

    Autostart()
    {
        tree.write("config/autostart/notes.desktop", entry("Notes", "Comment=Mine\n"));
        tree.write("etc/xdg/autostart/dropbox.desktop", entry("Dropbox", "Name[de]=Dropbox (de)\n"));
        // The same file name in both folders makes one entry, and the user's copy decides: chat is
        // listed once, as off.
        tree.write("etc/xdg/autostart/chat.desktop", entry("Chat"));
        tree.write("config/autostart/chat.desktop", entry("Chat", "X-GNOME-Autostart-enabled=false\n"));
        tree.write("etc/xdg/autostart/gnome-only.desktop", entry("Shell helper", "OnlyShowIn=GNOME;\n"));
        // Left out: the desktop's own components, other desktops, entries
        // hidden or off for everyone, files nobody can read, links.
        tree.write("etc/xdg/autostart/at-spi.desktop", entry("AT-SPI", "NoDisplay=true\n"));
        tree.write("etc/xdg/autostart/kde-only.desktop", entry("KDE helper", "OnlyShowIn=KDE;\n"));
        tree.write("etc/xdg/autostart/not-gnome.desktop", entry("Not GNOME", "NotShowIn=GNOME;\n"));
        tree.write("etc/xdg/autostart/gone.desktop", entry("Gone", "Hidden=true\n"));
        tree.write("etc/xdg/autostart/off.desktop", entry("Off", "X-GNOME-Autostart-enabled=false\n"));
        // The user's copy counts even though it cannot be parsed: the sound system entry does not
        // take its place, and broken.desktop is not listed at all.
        tree.write("etc/xdg/autostart/broken.desktop", entry("Broken"));
        tree.write("config/autostart/broken.desktop", "garbage\n");
        tree.write("etc/xdg/autostart/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n");
        tree.write("etc/xdg/autostart/readme.txt", "not an entry\n");
    }

    std::optional<AutostartEntry> find(const QString& fileName) const
    {
        // The result is used unchecked, so this is only for folders that can be read. Tests also
        // dereference what find() returns, so the name they ask for must be listed.
        const auto all = entries.read();
        for (const AutostartEntry& e : *all)
            if (e.fileName == fileName)
                return e;
        return std::nullopt;
    }
};

// desktop-file-validate must accept every file Sprylo writes.
void expectValid(const QString& path)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
    const test::ToolRun tool = test::runTool(validator, {path}, 30'000);
    // The output must be empty as well, so a mere warning from the validator fails the test too.
    QVERIFY2(tool.succeeded() && tool.output.trimmed().isEmpty(), qPrintable(tool.output));
}

} // namespace

class TestAutostartEntries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entriesForThisDesktop()
    {
        Autostart a;
        const auto read = a.entries.read();
        QVERIFY(read);
        QStringList seen;
        // Folds the file name, its origin and its state into one string, so that a single
        // comparison covers which entries are listed, their order and both flags.
        for (const AutostartEntry& e : *read)
            seen << e.fileName + (e.isUserCopy ? " user" : " system") + (e.startsAtLogin ? " on" : " off");
        QCOMPARE(seen,
                 (QStringList {"chat.desktop user off", "dropbox.desktop system on", "gnome-only.desktop system on",
                               "notes.desktop user on"}));
        const auto dropbox = a.find("dropbox.desktop");
        QCOMPARE(dropbox->name, QStringLiteral("Dropbox"));
        QCOMPARE(dropbox->path, a.system("dropbox.desktop"));
        // The user's copy still knows the system file it covers.
        QCOMPARE(a.find("chat.desktop")->systemPath, a.system("chat.desktop"));
    }

    // A system-wide entry is hidden by a small copy of the user's own; turning
    // it on again removes that copy. Nothing under the system folder changes.
    // A FIFO, or a link to one, in either folder is no entry and never
    // holds up the reading.
    void fifosAreNoEntries()
    {
        Autostart a;
        const QStringList fifos {a.user("trap.desktop"), a.system("trap.desktop"), a.system("other-trap.desktop")};
        QVERIFY(test::SpecialFiles::fifoAndLinkAt(fifos.at(0), a.user("trap-link.desktop")));
        QVERIFY(test::SpecialFiles::fifoAndLinkAt(fifos.at(1), a.system("trap-link.desktop")));
        // A link to a FIFO does not cover the system's file the way the garbage in broken.desktop
        // does: dropbox.desktop is still expected in the list below.
        QVERIFY(test::SpecialFiles::fifoAndLinkAt(fifos.at(2), a.user("dropbox.desktop"))); // the user's copy of an entry
        std::optional<QList<AutostartEntry>> read;
        // Opening a FIFO for reading blocks until someone opens it for writing, so a reader that
        // tried would hang. The time limit turns that into a failed test.
        QVERIFY(test::SpecialFiles::finishesWithin(10'000, fifos, [&] { read = a.entries.read(); }));
        QVERIFY(read);
        QStringList seen;
        for (const AutostartEntry& e : *read)
            seen << e.fileName;
        QCOMPARE(seen, (QStringList {"chat.desktop", "dropbox.desktop", "gnome-only.desktop", "notes.desktop"}));
    }

    void systemEntryOffAndOnAgain()
    {
        Autostart a;
        const QByteArray systemBefore = contents(a.system("dropbox.desktop"));
        QString error;
        QVERIFY2(a.entries.turnOff(*a.find("dropbox.desktop"), &error), qPrintable(error));
        expectValid(a.user("dropbox.desktop"));
        const auto off = a.find("dropbox.desktop");
        QVERIFY(off->isUserCopy);
        QVERIFY(!off->startsAtLogin);
        QCOMPARE(off->name, QStringLiteral("Dropbox"));
        QCOMPARE(contents(a.system("dropbox.desktop")), systemBefore);
        QCOMPARE(a.find("notes.desktop")->startsAtLogin, true); // only that entry

        // Takes the entry as read after turning it off, which now stands for the user's copy, the
        // file that has to go.
        QVERIFY2(a.entries.turnOn(*off, &error), qPrintable(error));
        QVERIFY(!QFile::exists(a.user("dropbox.desktop")));
        // Compares the whole entry, so that no trace of the copy is left: its path is the system's
        // file again and it starts at login.
        QCOMPARE(*a.find("dropbox.desktop"),
                 (AutostartEntry {"dropbox.desktop",
                                  a.system("dropbox.desktop"),
                                  false,
                                  a.system("dropbox.desktop"),
                                  "Dropbox",
                                  "/usr/bin/dropbox",
                                  true,
                                  {},
                                  "dropbox.desktop"}));
        // The fixture puts 11 files in the system folder, counting readme.txt; none was added or
        // removed. A file added to the constructor there changes this number.
        QCOMPARE(QDir(a.tree.path("etc/xdg/autostart")).entryList(QDir::Files).size(), 11);
    }

    // The user's own entry gets Hidden=true and loses it again, byte for byte.
    void usersEntryOffAndOnAgain()
    {
        Autostart a;
        const QByteArray before = contents(a.user("notes.desktop"));
        QVERIFY(a.entries.turnOff(*a.find("notes.desktop")));
        expectValid(a.user("notes.desktop"));
        // The newlines on both sides make sure that the key stands on a line of its own.
        QVERIFY(contents(a.user("notes.desktop")).contains("\nHidden=true\n"));
        // An entry the user has hidden stays listed, only switched off, or it could not be turned
        // on again. A system entry with Hidden=true, such as gone.desktop, is left out.
        QVERIFY(!a.find("notes.desktop")->startsAtLogin);
        QVERIFY(a.entries.turnOn(*a.find("notes.desktop")));
        QCOMPARE(contents(a.user("notes.desktop")), before);
        QVERIFY(a.find("notes.desktop")->startsAtLogin);
    }

    // GNOME's own switch turned off is turned on the same way.
    void gnomeSwitchOnAgain()
    {
        Autostart a;
        QVERIFY(a.entries.turnOn(*a.find("chat.desktop")));
        expectValid(a.user("chat.desktop"));
        // The user's copy is kept and its switch flipped, although a system file of the same name
        // exists; in the dropbox test the copy is removed instead.
        QVERIFY(contents(a.user("chat.desktop")).contains("X-GNOME-Autostart-enabled=true"));
        QVERIFY(a.find("chat.desktop")->startsAtLogin);
    }

    // A user entry that links to an installed file: the link is replaced by
    // the user's own file; the file it pointed to is never written.
    void linkedEntryIsNotWrittenThrough()
    {
        Autostart a;
        const QString target = a.tree.write("share/applications/player.desktop", entry("Player"));
        QVERIFY(QFile::link(target, a.user("player.desktop")));
        QVERIFY(a.entries.turnOff(*a.find("player.desktop")));
        // The target must still hold exactly what the fixture wrote, without the change made for
        // the user.
        QCOMPARE(contents(target), entry("Player"));
        QVERIFY(!QFileInfo(a.user("player.desktop")).isSymLink());
        QVERIFY(!a.find("player.desktop")->startsAtLogin);
        expectValid(a.user("player.desktop"));
    }

    // A file's name is bytes: one that is not UTF-8 is an entry like any
    // other, listed, read, turned off and on again in its own file, and two
    // that read alike as text are two entries. Four entries in the user's
    // folder open at login, whatever their names.
    void namesAreBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::newRow("UTF-8 names") << QList<QByteArray> {"caf\xc3\xa9.desktop", "notes.desktop", "na\xc3\xafve.desktop",
                                                           "zoom.desktop"};
        // The bytes e9 and ef are accented letters in Latin-1, but followed by a plain ASCII
        // character they are not valid UTF-8.
        QTest::newRow("two names not UTF-8")
            << QList<QByteArray> {"caf\xe9.desktop", "notes.desktop", "na\xefve.desktop", "zoom.desktop"};
        // Neither ff nor fe can occur in UTF-8. Both decode to the same replacement character, so
        // as text the two names are equal and only their bytes tell them apart.
        QTest::newRow("two names alike as text")
            << QList<QByteArray> {"tool\xff.desktop", "notes.desktop", "tool\xfe.desktop", "zoom.desktop"};
    }
    void namesAreBytes()
    {
        QFETCH(QList<QByteArray>, names);
        test::FixtureTree tree;
        const QByteArray folder = QFile::encodeName(tree.mkdir("config/autostart"));
        for (qsizetype i = 0; i < names.size(); ++i) {
            QFile file;
            // Opened by its bytes, because a QString could not carry these names. O_EXCL makes a
            // name that already exists an error, so two names can never end up in one file.
            const int fd = ::open((folder + '/' + names.at(i)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            // AutoCloseHandle hands the descriptor over to the QFile, which closes it at the end
            // of each round.
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QVERIFY(file.write(entry("App" + QByteArray::number(i))) > 0);
        }
        const AutostartEntries entries {{tree.path("config/autostart"), {}, {"GNOME"}, {}}};
        const auto read = entries.read();
        QVERIFY(read);
        QList<QByteArray> listed;
        for (const AutostartEntry& e : *read) {
            QVERIFY2(e.startsAtLogin && e.isUserCopy, e.nativeName.constData());
            // Each file was given its index as its name, so the third one must read as App2. This
            // shows that the contents came from the file with those very bytes, also where two
            // names look alike.
            QCOMPARE(e.name, QStringLiteral("App%1").arg(names.indexOf(e.nativeName)));
            QCOMPARE(e.fileName, QFile::decodeName(e.nativeName));
            listed << e.nativeName;
        }
        // The order of the listing is not under test here, so both sides are sorted by bytes.
        std::sort(listed.begin(), listed.end());
        QList<QByteArray> expected = names;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(listed, expected);

        // Each is turned off and on again in its own file, and no other changes.
        for (const AutostartEntry& e : *read) {
            const auto contentsOf = [&folder](const QByteArray& name) {
                QFile file;
                const int fd = ::open((folder + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
                return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? file.readAll() : QByteArray();
            };
            QString error;
            QVERIFY2(entries.turnOff(e, &error), qPrintable(error));
            const auto afterOff = entries.read();
            QCOMPARE(afterOff->size(), names.size());
            // Only the entry just turned off may be off. Matching by text would confuse the pair
            // ending in ff and fe here.
            for (const AutostartEntry& now : *afterOff)
                QCOMPARE(now.startsAtLogin, now.nativeName != e.nativeName);
            QVERIFY(contentsOf(e.nativeName).contains("\nHidden=true"));
            // This is the entry from the first reading, which still says that it starts at login.
            // Turning it on has to work from the file as it is now, not from that older state.
            QVERIFY2(entries.turnOn(e, &error), qPrintable(error));
            QCOMPARE(contentsOf(e.nativeName), entry("App" + QByteArray::number(names.indexOf(e.nativeName))));
        }
        // Nothing was written beside them under a name spelled from text.
        QList<QByteArray> there;
        // readdir() gives the names as raw bytes, so a file written under a decoded name, or a
        // temporary left behind, would show up as an extra one.
        DIR* dir = ::opendir(folder.constData());
        QVERIFY(dir);
        while (const dirent* found = ::readdir(dir))
            there << QByteArray(found->d_name);
        ::closedir(dir);
        there.removeAll(".");
        there.removeAll("..");
        std::sort(there.begin(), there.end());
        QCOMPARE(there, expected);
    }

    void unreadableFolderFails()
    {
        // Permission bits do not stop root, so the reading below would succeed.
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        Autostart a;
        // Without the read permission the folder cannot be listed. This must come back as a
        // failure with a message, not as an empty list.
        QVERIFY(QFile::setPermissions(a.tree.path("config/autostart"), QFileDevice::WriteOwner));
        QString error;
        QVERIFY(!a.entries.read(&error));
        QVERIFY(!error.isEmpty());
        // Gives back the rights without which the files in the folder could be neither listed nor
        // deleted.
        QFile::setPermissions(a.tree.path("config/autostart"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntries)
#include "tst_AutostartEntries.moc"
