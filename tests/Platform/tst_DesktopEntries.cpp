/*
 * Checks how desktop files from several folders become one index of applications. Throwaway
 * folders are filled with competing, hidden, malformed and nested files, then the index is asked
 * by id and by path. Folder order decides which copy wins, and the index is a snapshot that
 * changes on an explicit refresh. A separate slot checks the default folder list that is built
 * from the environment.
 */
#include "Platform/DesktopEntries.h"

#include "FixtureTree.h"
#include "TestHome.h"

#include <QtTest>

using namespace sprylo;

namespace {
// Builds a small valid entry whose command is the name in lower case. The extra text lands in the
// same group, so each of its lines must bring its own line break.
QByteArray app(const QByteArray& name, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLower() + "\n" + extra;
}
} // namespace

class TestDesktopEntries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void foldersInPrecedenceOrder()
    {
        test::TestHome home;
        // The last folder ends in a slash on purpose: the expected path below has a single slash
        // before "applications". The user's Flatpak folder and the snap folder are expected too,
        // although this variable does not name them.
        qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share:/var/lib/flatpak/exports/share/");
        const QStringList folders = DesktopEntries::defaultFolders();
        QCOMPARE(folders,
                 (QStringList {
                     home.dataHome() + QStringLiteral("/applications"),
                     QStringLiteral("/usr/local/share/applications"),
                     QStringLiteral("/usr/share/applications"),
                     QStringLiteral("/var/lib/flatpak/exports/share/applications"),
                     home.dataHome() + QStringLiteral("/flatpak/exports/share/applications"),
                     QStringLiteral("/var/lib/snapd/desktop/applications"),
                 }));
        // The variable belongs to the whole process, so it is cleared for the slots that run after
        // this one.
        qunsetenv("XDG_DATA_DIRS");
    }

    void indexById()
    {
        test::FixtureTree tree;
        const QString user = tree.mkdir(QStringLiteral("home/applications"));
        const QString system = tree.mkdir(QStringLiteral("usr/applications"));
        const QString flatpak = tree.mkdir(QStringLiteral("flatpak/applications"));
        tree.write(QStringLiteral("usr/applications/firefox-esr.desktop"), app("Firefox ESR"));
        tree.write(QStringLiteral("home/applications/firefox-esr.desktop"), app("My Firefox"));
        tree.write(QStringLiteral("usr/applications/org.gnome.Nautilus.desktop"), app("Files"));
        tree.write(QStringLiteral("home/applications/org.gnome.Nautilus.desktop"), app("Files", "Hidden=true\n"));
        tree.write(QStringLiteral("usr/applications/vlc.desktop"), app("VLC media player"));
        tree.write(QStringLiteral("home/applications/vlc.desktop"), "garbage\n");
        tree.write(QStringLiteral("usr/applications/kde/org.kde.konsole.desktop"), app("Konsole"));
        tree.write(QStringLiteral("usr/applications/README"), "not an entry");
        tree.write(QStringLiteral("flatpak/applications/org.mozilla.firefox.desktop"),
                   app("Firefox", "X-Flatpak=org.mozilla.firefox\n"));
        tree.write(QStringLiteral("flatpak/applications/firefox-esr.desktop"), app("Shadowed"));

        // The list runs from strongest to weakest: for an id found in several folders the first
        // valid copy wins, so the user's "My Firefox" beats both "Firefox ESR" and "Shadowed".
        DesktopEntries entries({user, system, flatpak});
        QCOMPARE(entries.entry(QStringLiteral("firefox-esr"))->name({}), std::optional<QString>(QStringLiteral("My Firefox")));
        QCOMPARE(entries.entry(QStringLiteral("firefox-esr"))->path, user + QStringLiteral("/firefox-esr.desktop"));
        QVERIFY(!entries.entry(QStringLiteral("org.gnome.Nautilus"))); // hidden by the user's copy
        QCOMPARE(entries.entry(QStringLiteral("vlc"))->name({}),
                 std::optional<QString>(QStringLiteral("VLC media player"))); // a malformed copy hides nothing
        // A subfolder becomes part of the id with a dash in place of the slash:
        // kde/org.kde.konsole.desktop is "kde-org.kde.konsole".
        QCOMPARE(entries.entry(QStringLiteral("kde-org.kde.konsole"))->id, QStringLiteral("kde-org.kde.konsole"));
        QVERIFY(entries.entry(QStringLiteral("org.mozilla.firefox")));
        QVERIFY(!entries.entry(QStringLiteral("README")));
        // The four are firefox-esr, vlc, kde-org.kde.konsole and org.mozilla.firefox. The hidden
        // Nautilus, the README and the losing copies add nothing.
        QCOMPARE(entries.entries().size(), 4);

        // A file addressed by path: the winning copy, or the file on its own.
        QCOMPARE(entries.entryAt(system + QStringLiteral("/firefox-esr.desktop"))->name({}),
                 std::optional<QString>(QStringLiteral("Firefox ESR")));
        QCOMPARE(entries.entryAt(user + QStringLiteral("/firefox-esr.desktop"))->id, QStringLiteral("firefox-esr"));
        // Asking by path does not fall back to another folder: the user's malformed file gives
        // nothing, although the id "vlc" has a valid system copy.
        QVERIFY(!entries.entryAt(user + QStringLiteral("/vlc.desktop")));

        // A new file is seen once a folder changed.
        QTest::qSleep(50); // the folder's time must move past the first writes
        tree.write(QStringLiteral("home/applications/slack.desktop"), app("Slack"));
        // Lookups do not watch the disk. The new file stays unknown until the refresh notices that
        // its folder has changed.
        QVERIFY(!entries.entry(QStringLiteral("slack")));
        entries.refreshIfChanged();
        QVERIFY(entries.entry(QStringLiteral("slack")));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "tst_DesktopEntries.moc"
