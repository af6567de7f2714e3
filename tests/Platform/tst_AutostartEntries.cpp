#include "Platform/AutostartEntries.h"

#include "FixtureTree.h"
#include "SpecialFiles.h"
#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace sprylo;

namespace {

QByteArray entry(const QByteArray& name, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/" + name.toLower() + "\n" + extra;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A user's autostart folder over the system's, on GNOME.
struct Autostart {
    test::FixtureTree tree;
    AutostartEntries entries {{tree.path("config/autostart"), {tree.path("etc/xdg/autostart")}, {"ubuntu", "GNOME"}, {}}};

    QString user(const QString& name) const { return tree.path("config/autostart/" + name); }
    QString system(const QString& name) const { return tree.path("etc/xdg/autostart/" + name); }

    Autostart()
    {
        tree.write("config/autostart/notes.desktop", entry("Notes", "Comment=Mine\n"));
        tree.write("etc/xdg/autostart/dropbox.desktop", entry("Dropbox", "Name[de]=Dropbox (de)\n"));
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
        tree.write("etc/xdg/autostart/broken.desktop", entry("Broken"));
        tree.write("config/autostart/broken.desktop", "garbage\n");
        tree.write("etc/xdg/autostart/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n");
        tree.write("etc/xdg/autostart/readme.txt", "not an entry\n");
    }

    std::optional<AutostartEntry> find(const QString& fileName) const
    {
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
        for (const AutostartEntry& e : *read)
            seen << e.fileName + (e.isUserCopy ? " user" : " system") + (e.startsAtLogin ? " on" : " off");
        QCOMPARE(seen,
                 (QStringList {"chat.desktop user off", "dropbox.desktop system on", "gnome-only.desktop system on",
                               "notes.desktop user on"}));
        const auto dropbox = a.find("dropbox.desktop");
        QCOMPARE(dropbox->name, QStringLiteral("Dropbox"));
        QCOMPARE(dropbox->path, a.system("dropbox.desktop"));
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
        QVERIFY(test::SpecialFiles::fifoAndLinkAt(fifos.at(2), a.user("dropbox.desktop"))); // the user's copy of an entry
        std::optional<QList<AutostartEntry>> read;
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

        QVERIFY2(a.entries.turnOn(*off, &error), qPrintable(error));
        QVERIFY(!QFile::exists(a.user("dropbox.desktop")));
        QCOMPARE(*a.find("dropbox.desktop"),
                 (AutostartEntry {"dropbox.desktop",
                                  a.system("dropbox.desktop"),
                                  false,
                                  a.system("dropbox.desktop"),
                                  "Dropbox",
                                  "/usr/bin/dropbox",
                                  true,
                                  {}}));
        QCOMPARE(QDir(a.tree.path("etc/xdg/autostart")).entryList(QDir::Files).size(), 11);
    }

    // The user's own entry gets Hidden=true and loses it again, byte for byte.
    void usersEntryOffAndOnAgain()
    {
        Autostart a;
        const QByteArray before = contents(a.user("notes.desktop"));
        QVERIFY(a.entries.turnOff(*a.find("notes.desktop")));
        expectValid(a.user("notes.desktop"));
        QVERIFY(contents(a.user("notes.desktop")).contains("\nHidden=true\n"));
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
        QCOMPARE(contents(target), entry("Player"));
        QVERIFY(!QFileInfo(a.user("player.desktop")).isSymLink());
        QVERIFY(!a.find("player.desktop")->startsAtLogin);
        expectValid(a.user("player.desktop"));
    }

    void unreadableFolderFails()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        Autostart a;
        QVERIFY(QFile::setPermissions(a.tree.path("config/autostart"), QFileDevice::WriteOwner));
        QString error;
        QVERIFY(!a.entries.read(&error));
        QVERIFY(!error.isEmpty());
        QFile::setPermissions(a.tree.path("config/autostart"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntries)
#include "tst_AutostartEntries.moc"
