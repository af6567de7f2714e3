#include "AppFixtures.h"

#include "FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace sprylo::test::AppFixtures {

QString desktopEntry(const QString& folder, const QString& id, const QString& name, const QString& exec, const QStringList& extra)
{
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n";
    for (const QString& line : extra)
        text += line.toUtf8() + '\n';
    return FixtureTree::writeFile(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"), text);
}

QString file(const QString& path, qint64 bytes)
{
    QByteArray data(bytes, 'x');
    for (qint64 i = 0; i < bytes; i += 4096)
        data[i] = char('a' + (i / 4096) % 26); // not all one byte, so nothing compresses it away
    return FixtureTree::writeFile(path, data);
}

QString flatpakApp(const QString& installation, const QString& id, const QString& name, const QString& version,
                   const QString& remote, qint64 bytes)
{
    const QString appFolder = installation + QStringLiteral("/app/") + id;
    const QString commit = QStringLiteral("0123456789abcdef");
    const QString deployment = appFolder + QStringLiteral("/x86_64/stable/") + commit;
    QDir().mkpath(deployment + QStringLiteral("/files/bin"));
    QFile::link(commit, appFolder + QStringLiteral("/x86_64/stable/active"));
    QFile::link(QStringLiteral("x86_64/stable"), appFolder + QStringLiteral("/current"));
    FixtureTree::writeFile(deployment + QStringLiteral("/metadata"), "[Application]\nname=" + id.toUtf8() + "\n");
    FixtureTree::writeFile(deployment + QStringLiteral("/files/share/metainfo/") + id + QStringLiteral(".metainfo.xml"),
                           "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">\n  <id>" + id.toUtf8()
                               + "</id>\n  <name>" + name.toUtf8() + "</name>\n  <name xml:lang=\"de\">Anders</name>\n"
                               + "  <releases>\n    <release version=\"" + version.toUtf8()
                               + "\" date=\"2024-01-02\"/>\n    <release version=\"0.1\"/>\n  </releases>\n</component>\n");
    const QString exported = desktopEntry(deployment + QStringLiteral("/export/share/applications"), id, name,
                                          QStringLiteral("/usr/bin/flatpak run ") + id, {QStringLiteral("Icon=") + id});
    // The installation's export folder links to the deployment's entry.
    const QString exports = installation + QStringLiteral("/exports/share/applications");
    QDir().mkpath(exports);
    QFile::link(exported, exports + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    FixtureTree::writeFile(installation + QStringLiteral("/repo/refs/remotes/%1/app/%2/x86_64/stable").arg(remote, id),
                           commit.toUtf8() + '\n');
    file(deployment + QStringLiteral("/files/bin/") + id, bytes);
    return appFolder;
}

QString dpkgDatabase(const QString& folder, const QList<Package>& packages)
{
    QDir().mkpath(folder + QStringLiteral("/info"));
    QDir().mkpath(folder + QStringLiteral("/updates"));
    QByteArray status;
    for (const Package& p : packages) {
        status += "Package: " + p.name.toUtf8() + "\nStatus: " + p.status.toUtf8()
            + "\nPriority: optional\nSection: misc\nInstalled-Size: " + QByteArray::number(p.installedKiB)
            + "\nMaintainer: Nobody <nobody@example.org>\nArchitecture: amd64\nVersion: " + p.version.toUtf8()
            + "\nDescription: fixture\n a package of the tests\n\n";
        QByteArray list = "/.\n";
        for (const QString& f : p.files)
            list += f.toUtf8() + '\n';
        FixtureTree::writeFile(folder + QStringLiteral("/info/") + p.name + QStringLiteral(".list"), list);
    }
    FixtureTree::writeFile(folder + QStringLiteral("/status"), status);
    return folder;
}

uint64_t installXterm(const QString& system)
{
    const QString entries = system + QStringLiteral("/usr/share/applications");
    const QStringList terminal {QStringLiteral("Icon=mini.xterm"), QStringLiteral("Categories=System;TerminalEmulator;")};
    const QString xterm = desktopEntry(entries, QStringLiteral("debian-xterm"), QStringLiteral("XTerm"), QStringLiteral("xterm"),
                                       terminal + QStringList {QStringLiteral("StartupWMClass=XTerm")});
    const QString uxterm = desktopEntry(entries, QStringLiteral("debian-uxterm"), QStringLiteral("UXTerm"),
                                        QStringLiteral("uxterm"), terminal + QStringList {QStringLiteral("StartupWMClass=UXTerm")});
    dpkgDatabase(system + QStringLiteral("/var/lib/dpkg"),
                 {{QStringLiteral("gimp"), QStringLiteral("2.10.34-1"), 20480, {entries + QStringLiteral("/gimp.desktop")}},
                  {QStringLiteral("xterm"), QStringLiteral("379-1"), 2456, {xterm, uxterm}}});
    return 2456ull * 1024;
}

QString gnomeUsage(const QString& dataFolder, const QList<QPair<QString, qint64>>& lastSeen)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<application-state>\n  <context id=\"\">\n";
    for (const auto& [id, seen] : lastSeen)
        xml += "    <application id=\"" + id.toUtf8() + "\" open-window-count=\"0\" score=\"3\" last-seen=\""
            + QByteArray::number(seen) + "\"/>\n";
    xml += "  </context>\n</application-state>\n";
    return FixtureTree::writeFile(dataFolder + QStringLiteral("/gnome-shell/application_state"), xml);
}

const InstalledApp* named(const QList<InstalledApp>& apps, const QString& name)
{
    for (const InstalledApp& app : apps)
        if (app.name == name)
            return &app;
    return nullptr;
}

Leftover leftover(const QString& path, LeftoverKind kind, uint64_t bytes, Leftover::Match match, bool isCacheNamedAfterApp)
{
    Leftover l;
    l.url = QUrl::fromLocalFile(path);
    l.kind = kind;
    l.bytes = bytes;
    l.match = match;
    l.isCacheNamedAfterApp = isCacheNamedAfterApp;
    l.listed = ListedItem::at(path).value_or(ListedItem {}); // as the finder lists what it finds
    return l;
}

void answerFlatpakUpdates(FakeToolRunner& runner, const QByteArray& userUpdates)
{
    runner.answer(QStringLiteral("flatpak"), [userUpdates](const QStringList& arguments) {
        ToolOutcome outcome;
        outcome.started = true;
        outcome.exitStatus = 0;
        if (arguments.contains(QStringLiteral("--user")))
            outcome.output = userUpdates;
        return outcome;
    });
}

AppInventory::Sources world(const QString& home, const QString& system, const QDateTime& now, bool usageRecord)
{
    const QString dataHome = home + QStringLiteral("/.local/share");
    const QString userEntries = dataHome + QStringLiteral("/applications");
    const QString systemEntries = system + QStringLiteral("/usr/share/applications");

    // System entries, one of a package.
    const QString gimp = desktopEntry(systemEntries, QStringLiteral("gimp"), QStringLiteral("GIMP"),
                                      QStringLiteral("gimp-2.10 %U"), {QStringLiteral("Icon=gimp")});
    file(system + QStringLiteral("/opt/stray/bin/stray"), 8192);
    desktopEntry(systemEntries, QStringLiteral("stray"), QStringLiteral("Stray"), system + QStringLiteral("/opt/stray/bin/stray"));
    desktopEntry(systemEntries, QStringLiteral("helper"), QStringLiteral("Helper"), QStringLiteral("helper"),
                 {QStringLiteral("NoDisplay=true")});
    desktopEntry(systemEntries, QStringLiteral("com.meridelkasto.sprylo"), QStringLiteral("Sprylo"), QStringLiteral("sprylo"));
    dpkgDatabase(system + QStringLiteral("/var/lib/dpkg"), {{QStringLiteral("gimp"), QStringLiteral("2.10.34-1"), 20480, {gimp}}});

    // The user's own: an entry and its program under ~/.local, a copy of
    // GIMP's entry, and the entry an AppImage integrator wrote.
    file(home + QStringLiteral("/.local/bin/notes"), 4096);
    desktopEntry(userEntries, QStringLiteral("notes"), QStringLiteral("Notes"), home + QStringLiteral("/.local/bin/notes"));
    desktopEntry(userEntries, QStringLiteral("gimp"), QStringLiteral("GIMP"), QStringLiteral("gimp-2.10 --no-splash %U"));
    const QString obsidian = file(home + QStringLiteral("/Applications/Obsidian-1.5.3-x86_64.AppImage"), 65536);
    desktopEntry(userEntries, QStringLiteral("appimagekit-obsidian"), QStringLiteral("Obsidian"), obsidian + QStringLiteral(" %U"),
                 {QStringLiteral("X-AppImage-Version=1.5.3"), QStringLiteral("StartupWMClass=obsidian")});
    file(home + QStringLiteral("/Applications/Tools/Krita-5.2.0-x86_64.AppImage"), 32768);

    // Flatpaks, one of the user's and one of the system's.
    const QString userFlatpak = dataHome + QStringLiteral("/flatpak");
    const QString systemFlatpak = system + QStringLiteral("/var/lib/flatpak");
    flatpakApp(userFlatpak, QStringLiteral("org.gnome.Maps"), QStringLiteral("Maps"), QStringLiteral("45.2"),
               QStringLiteral("flathub"), 16384);
    flatpakApp(systemFlatpak, QStringLiteral("com.spotify.Client"), QStringLiteral("Spotify"), QStringLiteral("1.2.31"),
               QStringLiteral("flathub"), 12288);

    // A snap with its image and snapd's entry.
    const QString snapd = system + QStringLiteral("/var/lib/snapd");
    QDir().mkpath(system + QStringLiteral("/snap/firefox/4650/meta"));
    QFile::link(QStringLiteral("4650"), system + QStringLiteral("/snap/firefox/current"));
    FixtureTree::writeFile(system + QStringLiteral("/snap/firefox/4650/meta/snap.yaml"), "name: firefox\nversion: '128.0'\n");
    file(snapd + QStringLiteral("/snaps/firefox_4650.snap"), 40960);
    desktopEntry(snapd + QStringLiteral("/desktop/applications"), QStringLiteral("firefox_firefox"), QStringLiteral("Firefox"),
                 QStringLiteral("/snap/bin/firefox %u"));

    if (usageRecord) {
        const qint64 t = now.toSecsSinceEpoch();
        gnomeUsage(dataHome,
                   {{QStringLiteral("gimp.desktop"), t - 10 * 86400}, {QStringLiteral("org.gnome.Maps.desktop"), t - 100 * 86400}});
    }

    AppInventory::Sources s;
    s.home = home;
    s.applicationFolders = {userEntries, systemEntries, userFlatpak + QStringLiteral("/exports/share/applications"),
                            systemFlatpak + QStringLiteral("/exports/share/applications"),
                            snapd + QStringLiteral("/desktop/applications")};
    s.flatpaks = {{userFlatpak, false}, {systemFlatpak, true}};
    s.snapRoot = system + QStringLiteral("/snap");
    s.snapdRoot = snapd;
    s.dpkgAdminDir = system + QStringLiteral("/var/lib/dpkg");
    s.usage = AppUsageRecords::Sources::forDataFolder(dataHome);
    s.autostartFolders = {home + QStringLiteral("/.config/autostart"), system + QStringLiteral("/etc/xdg/autostart")};
    s.unitFolders = {home + QStringLiteral("/.config/systemd/user"), system + QStringLiteral("/etc/systemd/user")};
    s.metainfoFolders = {system + QStringLiteral("/usr/share/metainfo")};
    return s;
}

} // namespace sprylo::test::AppFixtures

namespace sprylo::test {

AppWorld::AppWorld(bool usageRecord, const QDateTime& now)
    : trash(model, TrashController::Options {&impact, &clock, {}, {}, {}})
{
    if (now.isValid())
        clock.set(now);
    runner.passThrough(QStringLiteral("dpkg-query"));
    AppsEngine::Sources e;
    e.inventory = AppFixtures::world(home.path(), system.root(), clock.now(), usageRecord);
    e.inventory.runner = &runner;
    e.fullDiskAccess = [this] { return fullDiskAccess; };
    e.runningApps = [this] {
        QList<RunningApp> apps;
        for (const QString& id : running) {
            RunningApp app;
            app.pid = 4242;
            app.linuxId = id;
            apps << app;
        }
        return apps + runningAsRead;
    };
    e.requestClose = [this](const RunningApp& app) {
        closeRequests << app.linuxId;
        running.removeAll(app.linuxId);
        runningAsRead.removeIf([&app](const RunningApp& a) { return a.sameInstance(app); });
    };
    e.trashRunningApps = QList<InUseGuard::OpenApp> {};
    e.openFiles = OpenFiles {};
    e.trash = &trash;
    engine = std::make_unique<AppsEngine>(Services {.clock = &clock, .impactLog = &impact}, e);
}

bool AppWorld::scan()
{
    return run([this](std::function<void()> done) { engine->scan(done); });
}

bool AppWorld::run(const std::function<void(std::function<void()>)>& operation)
{
    bool done = false;
    operation([&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 60000);
}

const InstalledApp* AppWorld::app(const QString& name) const
{
    return AppFixtures::named(engine->apps(), name);
}

} // namespace sprylo::test
