/*
 * Checks how the text of a /proc/<pid>/cgroup file is turned into a placement: the area a process
 * runs in and, where its unit's name follows a known pattern, the application's kind, id and unit
 * path. Each data row holds one such text and the expected result, and a single test body parses
 * it for user 1000. Text that gives no usable path must yield no value at all, while a usable path
 * with an unfamiliar unit still yields its area.
 */
#include "Platform/CgroupPlacement.h"

#include <QtTest>

using namespace sprylo;
using Area = CgroupPlacement::Area;
using Kind = CgroupPlacement::Kind;

namespace {
QByteArray user(const QByteArray& rest, int uid = 1000)
{
    const QByteArray u = QByteArray::number(uid);
    return "0::/user.slice/user-" + u + ".slice/user@" + u + ".service/" + rest + "\n";
}
} // namespace

class TestCgroupPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placements_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Whether parse() returns a value. Where this is false the columns after it are only
        // filled in, never compared.
        QTest::addColumn<bool>("readable");
        QTest::addColumn<Area>("area");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("unit");

        // Expected unit paths start at the cgroup root, without the "0::" in front or the line
        // break at the end.
        const QString manager = QStringLiteral("/user.slice/user-1000.slice/user@1000.service/app.slice/");
        // systemd writes a dash inside a name as \x2d, so plain dashes separate the parts:
        // launcher gnome, id firefox\x2desr, random part 4242. The id is unescaped to firefox-esr,
        // but the unit path keeps the escape because it names the real cgroup folder.
        QTest::newRow("GNOME scope, escaped dash")
            << user("app.slice/app-gnome-firefox\\x2desr-4242.scope") << true << Area::userApplications << Kind::scope
            << QStringLiteral("firefox-esr") << manager + QStringLiteral("app-gnome-firefox\\x2desr-4242.scope");
        QTest::newRow("scope without launcher")
            << user("app.slice/app-org.kde.konsole-9ea5f8b0c2c24e6ab5d4c6e0f1a17a6e.scope") << true << Area::userApplications
            << Kind::scope << QStringLiteral("org.kde.konsole")
            << manager + QStringLiteral("app-org.kde.konsole-9ea5f8b0c2c24e6ab5d4c6e0f1a17a6e.scope");
        QTest::newRow("Flatpak") << user("app.slice/app-flatpak-org.mozilla.firefox-12345.scope") << true
                                 << Area::userApplications << Kind::flatpak << QStringLiteral("org.mozilla.firefox")
                                 << manager + QStringLiteral("app-flatpak-org.mozilla.firefox-12345.scope");
        // Here the id's own dash is not escaped. It is still clear, as the id is everything
        // between "app-flatpak-" and the last dash.
        QTest::newRow("Flatpak id with a dash")
            << user("app.slice/app-flatpak-com.example.my-app-777.scope") << true << Area::userApplications << Kind::flatpak
            << QStringLiteral("com.example.my-app") << manager + QStringLiteral("app-flatpak-com.example.my-app-777.scope");
        // The uuid has dashes of its own, so cutting at the last dash would leave part of it in
        // the name. Snap and application name are joined by an underscore, the form the desktop id
        // takes.
        QTest::newRow("snap") << user("app.slice/snap.firefox.firefox-1f5d6d9e-2b3c-4d5e-8f90-123456789abc.scope") << true
                              << Area::userApplications << Kind::snap << QStringLiteral("firefox_firefox")
                              << manager + QStringLiteral("snap.firefox.firefox-1f5d6d9e-2b3c-4d5e-8f90-123456789abc.scope");
        QTest::newRow("snap, dotted uuid, dashed names")
            << user("app.slice/snap.zoom-client.zoom-client.1f5d6d9e-2b3c-4d5e-8f90-123456789abc.scope") << true
            << Area::userApplications << Kind::snap << QStringLiteral("zoom-client_zoom-client")
            << manager + QStringLiteral("snap.zoom-client.zoom-client.1f5d6d9e-2b3c-4d5e-8f90-123456789abc.scope");
        // A service has no random part; "@autostart" is dropped from the id instead.
        QTest::newRow("autostart service") << user("app.slice/app-org.gnome.Evolution\\x2dalarm\\x2dnotify@autostart.service")
                                           << true << Area::userApplications << Kind::service
                                           << QStringLiteral("org.gnome.Evolution-alarm-notify")
                                           << manager
                + QStringLiteral("app-org.gnome.Evolution\\x2dalarm\\x2dnotify@autostart.service");
        // The application is named by the slice, so the unit path ends there and leaves out the
        // service inside it.
        QTest::newRow("service inside an application slice")
            << user("app.slice/app-org.gnome.Terminal.slice/gnome-terminal-server.service") << true << Area::userApplications
            << Kind::service << QStringLiteral("org.gnome.Terminal") << manager + QStringLiteral("app-org.gnome.Terminal.slice");
        // Same slice as the row above, but the scope inside makes the difference: a shell started
        // in the terminal must not count as the terminal.
        QTest::newRow("terminal's shell in a scope of its own")
            << user("app.slice/app-org.gnome.Terminal.slice/vte-spawn-8c1f2a.scope") << true << Area::userApplications
            << Kind::none << QString() << QString();
        // Of the three lines only the name=systemd one tells the unit. The pids line and the bare
        // "0::/" must neither be taken for it nor make the file unreadable.
        QTest::newRow("cgroup v1 named hierarchy") << QByteArray(
            "12:pids:/user.slice\n1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-vlc-99.scope\n0::/\n")
                                                   << true << Area::userApplications << Kind::scope << QStringLiteral("vlc")
                                                   << manager + QStringLiteral("app-gnome-vlc-99.scope");
        QTest::newRow("login session") << QByteArray("0::/user.slice/user-1000.slice/session-3.scope\n") << true
                                       << Area::userSession << Kind::none << QString() << QString();
        // Below the user's manager but outside app.slice, hence userManager and no application.
        QTest::newRow("desktop's own service") << user("session.slice/org.gnome.Shell@x11.service") << true << Area::userManager
                                               << Kind::none << QString() << QString();
        QTest::newRow("background service") << user("background.slice/tracker-miner-fs-3.service") << true << Area::userManager
                                            << Kind::none << QString() << QString();
        QTest::newRow("system service") << QByteArray("0::/system.slice/cron.service\n") << true << Area::system << Kind::none
                                        << QString() << QString();
        // The unit name alone would give firefox, but the path belongs to user 1001 while parse()
        // is asked about 1000.
        QTest::newRow("another user's application")
            << user("app.slice/app-gnome-firefox-12.scope", 1001) << true << Area::system << Kind::none << QString() << QString();
        // Unknown shapes: never a guessed application.
        QTest::newRow("unescaped dashes") << user("app.slice/app-gnome-some-odd-app-12.scope") << true << Area::userApplications
                                          << Kind::none << QString() << QString();
        // Read like the konsole row, this would give an application "gnome" with "foo" as its
        // random part.
        QTest::newRow("no random part") << user("app.slice/app-gnome-foo.scope") << true << Area::userApplications << Kind::none
                                        << QString() << QString();
        QTest::newRow("D-Bus name as id") << user("app.slice/app-dbus\\x2d:1.2\\x2dorg.gnome.Terminal.slice") << true
                                          << Area::userApplications << Kind::none << QString() << QString();
        // The scope and its uuid look like an application's; only the "hook" part tells them
        // apart.
        QTest::newRow("snap hook") << user("app.slice/snap.firefox.hook.configure-1f5d6d9e-2b3c-4d5e-8f90-123456789abc.scope")
                                   << true << Area::userApplications << Kind::none << QString() << QString();
        QTest::newRow("garbage") << QByteArray("no colon here\n") << false << Area::system << Kind::none << QString() << QString();
        // The root path says nothing about where the process was placed, so it counts as
        // unreadable, not as the system area.
        QTest::newRow("root only") << QByteArray("0::/\n") << false << Area::system << Kind::none << QString() << QString();
        QTest::newRow("container, cgroup v1")
            << QByteArray("9:name=systemd:/\n8:pids:/\n") << false << Area::system << Kind::none << QString() << QString();
        QTest::newRow("empty") << QByteArray() << false << Area::system << Kind::none << QString() << QString();
    }

    void placements()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        const auto p = CgroupPlacement::parse(file, 1000);
        QCOMPARE(p.has_value(), readable);
        // Reached only when the row expects no value, since a failed QCOMPARE has already left the
        // function.
        if (!p)
            return;
        // QTEST compares with the current row's column of that name, so these strings must match
        // the ones given to addColumn().
        QTEST(p->area, "area");
        QTEST(p->app.kind, "kind");
        QTEST(p->app.id, "id");
        QTEST(p->unitPath, "unit");
    }
};

QTEST_GUILESS_MAIN(TestCgroupPlacement)
#include "tst_CgroupPlacement.moc"
