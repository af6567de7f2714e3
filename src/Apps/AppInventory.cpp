#include "Apps/AppInventory.h"

#include "Core/Bundle.h"
#include "Platform/BundleAliases.h"
#include "Platform/DebianPackages.h"
#include "Platform/DesktopEntries.h"
#include "Platform/FlatpakInstallation.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Snaps.h"
#include "Storage/FileTreeWalker.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

namespace sprylo::AppInventory {

namespace {

bool isInside(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

// What a desktop entry launches: its Exec program, found on PATH when named bare.
std::optional<QString> programOf(const DesktopEntry& entry)
{
    const auto arguments = entry.execArguments();
    if (!arguments || arguments->isEmpty())
        return std::nullopt;
    QString program = arguments->first();
    // "env VAR=x program …"
    if (QFileInfo(program).fileName() == QLatin1String("env")) {
        for (const QString& argument : arguments->mid(1)) {
            if (!argument.contains(QLatin1Char('=')) && !argument.startsWith(QLatin1Char('-'))) {
                program = argument;
                break;
            }
        }
    }
    if (!program.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty())
            return program; // a bare name still names the program
        program = found;
    }
    return program;
}

QString programName(const DesktopEntry& entry)
{
    const auto program = programOf(entry);
    return program ? QFileInfo(*program).fileName() : QString();
}

bool isListable(const DesktopEntry& entry)
{
    return entry.isApplication() && !entry.noDisplay() && !entry.hidden();
}

std::optional<QUrl> updateFeedOf(const DesktopEntry& entry)
{
    const auto value = entry.string(QString::fromLatin1(updateFeedKey));
    if (!value)
        return std::nullopt;
    const QUrl url(value->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Programs that start other programs name nothing of the application's own.
bool isLauncher(const QString& program)
{
    static const QSet<QString> launchers {
        QStringLiteral("flatpak"), QStringLiteral("snap"), QStringLiteral("env"), QStringLiteral("sh"),
        QStringLiteral("bash"), QStringLiteral("dash"), QStringLiteral("python"), QStringLiteral("python3"),
        QStringLiteral("java"), QStringLiteral("wine"), QStringLiteral("gtk-launch"), QStringLiteral("xdg-open"),
        QStringLiteral("pkexec"), QStringLiteral("sudo"), QStringLiteral("appimage-run"), QStringLiteral("gio"),
        QStringLiteral("kioclient"), QStringLiteral("kioclient5"), QStringLiteral("electron"),
    };
    return launchers.contains(program.toLower());
}

QStringList namesOf(const DesktopEntry& entry)
{
    QStringList names;
    const QString program = programName(entry);
    if (!program.isEmpty() && !isLauncher(program))
        names << program;
    if (!entry.id.isEmpty() && !names.contains(entry.id))
        names << entry.id;
    if (const auto wmClass = entry.startupWMClass(); wmClass && !wmClass->isEmpty() && !names.contains(*wmClass))
        names << *wmClass;
    return names;
}

// An application being put together, with what measuring it needs.
struct Draft {
    InstalledApp app;
    QStringList measured;     // paths whose allocated sizes make its size
    std::optional<uint64_t> knownBytes; // a size told by its package instead
    QStringList usageIds;     // desktop-file ids the desktop records it under
    QString program;          // a system entry's program, links resolved
};

// The version as people read it: without the package's epoch ("2:9.0" → "9.0").
QString withoutEpoch(const QString& version)
{
    const qsizetype colon = version.indexOf(QLatin1Char(':'));
    return colon > 0 && colon < 4 ? version.mid(colon + 1) : version;
}

QString systemProgram(const DesktopEntry& entry)
{
    const auto program = programOf(entry);
    if (!program || !program->startsWith(QLatin1Char('/')) || !QFileInfo(*program).isFile())
        return {};
    return canonical(*program);
}

void fillFromEntry(InstalledApp& app, const DesktopEntry& entry, const QString& locale)
{
    app.name = entry.name(locale).value_or(entry.id);
    app.icon = entry.icon();
    app.desktopEntry = entry.path;
    app.updateFeed = updateFeedOf(entry);
    for (const QString& name : namesOf(entry))
        if (!app.otherNames.contains(name))
            app.otherNames << name;
}

QString appImageBaseName(const QString& fileName)
{
    QString base = fileName;
    base.chop(QStringLiteral(".AppImage").size());
    return base;
}

// The name an AppImage's file gives: its base name without the version and
// machine that often follow ("Obsidian-1.5.3-x86_64" → "Obsidian").
QString nameInFileName(const QString& fileName)
{
    QString base = appImageBaseName(fileName);
    static const QRegularExpression tail(QStringLiteral(
        "([-_. ]+(v?\\d[\\w.+~]*|x86[-_]64|amd64|aarch64|arm64|i[3-6]86|armhf|linux\\d*|appimage))+$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString stripped = base.remove(tail);
    return stripped.isEmpty() ? appImageBaseName(fileName) : stripped;
}

} // namespace

Sources Sources::system()
{
    Sources s;
    s.home = PlatformPaths::home();
    s.applicationFolders = DesktopEntries::defaultFolders();
    s.flatpaks = {{FlatpakInstallation::userPath(), false}, {FlatpakInstallation::systemPath(), true}};
    s.snapRoot = QStringLiteral("/snap");
    s.snapdRoot = QStringLiteral("/var/lib/snapd");
    s.usage = AppUsageRecords::Sources::forDataFolder(PlatformPaths::dataFolder(s.home));
    return s;
}

const ToolRunner& Sources::tools() const
{
    return runner ? *runner : ToolRunner::system();
}

QString Sources::userApplicationsFolder() const
{
    return home + QStringLiteral("/Applications");
}

QString Sources::userEntriesFolder() const
{
    return PlatformPaths::dataFolder(home) + QStringLiteral("/applications");
}

QString Sources::userFlatpakApps() const
{
    for (const FlatpakLocation& location : flatpaks)
        if (!location.systemWide)
            return location.path + QStringLiteral("/app");
    return {};
}

bool isAppImageName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".AppImage"), Qt::CaseInsensitive) && fileName.size() > 9;
}

QStringList appImages(const QString& folder)
{
    QStringList found;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        if (isAppImageName(info.fileName())) {
            if (info.isFile() || info.isSymLink())
                found << info.filePath();
            continue;
        }
        if (!info.isDir() || info.isSymLink())
            continue;
        for (const QFileInfo& inner : QDir(info.filePath()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            if (isAppImageName(inner.fileName()))
                found << inner.filePath();
    }
    return found;
}

std::optional<QString> versionInFileName(const QString& fileName)
{
    static const QRegularExpression version(QStringLiteral("[-_ ]v?(\\d+(?:\\.\\d+)+(?:[-.~]?(?:alpha|beta|rc|pre|dev)\\d*)?)(?=[-_. ]|$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = version.match(appImageBaseName(fileName));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool isUserApp(const QString& bundleIdentifier, const QString& linuxId)
{
    if (bundleIdentifier.toLower().startsWith(QLatin1String("com.apple.")))
        return false;
    const QString own = Bundle::identifier();
    return bundleIdentifier != own && linuxId != own;
}

QSet<QString> knownIdentifiers(const Sources& sources)
{
    QSet<QString> ids;
    const DesktopEntries entries(sources.applicationFolders);
    for (const DesktopEntry& entry : entries.entries()) {
        ids.insert(entry.id);
        ids.insert(BundleAliases::bundleIdentifier(entry.id));
    }
    for (const FlatpakLocation& location : sources.flatpaks) {
        // Deployed or not: a folder under app/ is an installed application.
        for (const QString& id : QDir(location.path + QStringLiteral("/app")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ids.insert(id);
            ids.insert(BundleAliases::bundleIdentifier(id));
        }
    }
    for (const QString& name : QDir(sources.snapRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(name);
    return ids;
}

QList<InstalledApp> installedApps(const Sources& sources)
{
    const QString locale = DesktopEntry::messagesLocale();
    const AppUsageRecords usage = AppUsageRecords::read(sources.usage);
    const DesktopEntries index(sources.applicationFolders);
    const QString userEntries = QDir::cleanPath(sources.userEntriesFolder());

    QList<Draft> drafts;

    // AppImages first, so the user's entries that launch one join it.
    QHash<QString, qsizetype> appImageByPath; // canonical path -> draft
    QList<Draft> appImageDrafts;
    for (const QString& path : appImages(sources.userApplicationsFolder())) {
        Draft d;
        const QString fileName = QFileInfo(path).fileName();
        d.app.kind = InstalledApp::Kind::appImage;
        d.app.systemWide = false;
        d.app.url = QUrl::fromLocalFile(path);
        d.app.name = nameInFileName(fileName);
        d.app.linuxId = d.app.name;
        d.app.bundleIdentifier = d.app.name;
        d.app.version = versionInFileName(fileName);
        d.measured << path;
        appImageByPath.insert(canonical(path), appImageDrafts.size());
        appImageDrafts << d;
    }

    // Installations' export folders and snapd's, whose entries stand for
    // applications read from their own trees.
    QStringList exportFolders;
    for (const FlatpakLocation& location : sources.flatpaks)
        exportFolders << QDir::cleanPath(location.path + QStringLiteral("/exports/share/applications"));
    const QString snapEntries = QDir::cleanPath(sources.snapdRoot + QStringLiteral("/desktop/applications"));

    QList<Draft> entryDrafts;
    QStringList systemPaths; // entries whose package is looked up
    for (const DesktopEntry& entry : index.entries()) {
        const QString path = QDir::cleanPath(entry.path);
        if (!isListable(entry) || isInside(path, snapEntries)
            || std::any_of(exportFolders.cbegin(), exportFolders.cend(), [&path](const QString& f) { return isInside(path, f); }))
            continue;
        if (isInside(path, userEntries)) {
            // An entry that launches an AppImage of ~/Applications is part of it.
            if (const auto program = programOf(entry)) {
                const auto found = appImageByPath.constFind(canonical(*program));
                if (found != appImageByPath.constEnd()) {
                    Draft& d = appImageDrafts[*found];
                    if (d.usageIds.isEmpty()) {
                        fillFromEntry(d.app, entry, locale);
                        d.app.linuxId = entry.id;
                        d.app.bundleIdentifier = BundleAliases::bundleIdentifier(entry.id);
                        if (const auto v = entry.string(QStringLiteral("X-AppImage-Version")); v && !v->isEmpty())
                            d.app.version = v;
                    }
                    d.app.companions << path;
                    d.measured << path;
                    d.usageIds << entry.id;
                    continue;
                }
            }
            // The user's own copy of a system entry still stands for the system's application.
            QString shadowed;
            for (const QString& folder : sources.applicationFolders) {
                const QString candidate = QDir::cleanPath(folder) + path.mid(userEntries.size());
                if (QDir::cleanPath(folder) != userEntries && QFileInfo::exists(candidate)) {
                    shadowed = candidate;
                    break;
                }
            }
            Draft d;
            fillFromEntry(d.app, entry, locale);
            d.app.linuxId = entry.id;
            d.app.bundleIdentifier = BundleAliases::bundleIdentifier(entry.id);
            d.usageIds << entry.id;
            if (shadowed.isEmpty()) {
                d.app.kind = InstalledApp::Kind::userEntry;
                d.app.systemWide = false;
                d.app.url = QUrl::fromLocalFile(path);
                d.measured << path;
                // Its program comes with it when the user installed it under ~/.local.
                if (const auto program = programOf(entry); program && program->startsWith(QLatin1Char('/'))) {
                    const QString local = QDir::cleanPath(sources.home + QStringLiteral("/.local"));
                    const QString opt = local + QStringLiteral("/opt/");
                    const QString resolved = canonical(*program);
                    if (resolved.startsWith(opt)) {
                        const QString top = opt + resolved.mid(opt.size()).section(QLatin1Char('/'), 0, 0);
                        d.app.companions << top;
                        d.measured << top;
                    } else if (isInside(resolved, local) && QFileInfo(resolved).isFile()) {
                        d.app.companions << resolved;
                        d.measured << resolved;
                    }
                }
            } else {
                d.app.kind = InstalledApp::Kind::systemEntry;
                d.app.url = QUrl::fromLocalFile(shadowed);
                d.program = systemProgram(entry);
                systemPaths << shadowed;
                if (!d.program.isEmpty())
                    systemPaths << d.program;
            }
            entryDrafts << d;
            continue;
        }
        Draft d;
        fillFromEntry(d.app, entry, locale);
        d.app.kind = InstalledApp::Kind::systemEntry;
        d.app.url = QUrl::fromLocalFile(path);
        d.app.linuxId = entry.id;
        d.app.bundleIdentifier = BundleAliases::bundleIdentifier(entry.id);
        d.usageIds << entry.id;
        d.program = systemProgram(entry);
        systemPaths << path;
        if (!d.program.isEmpty())
            systemPaths << d.program;
        entryDrafts << d;
    }

    // The package database, asked once for all system entries.
    const QHash<QString, QString> owners = DebianPackages::owners(systemPaths, sources.tools(), sources.dpkgAdminDir);
    QStringList packageNames = owners.values();
    packageNames.removeDuplicates();
    const QHash<QString, DebianPackages::Package> packages =
        DebianPackages::installed(packageNames, sources.tools(), sources.dpkgAdminDir);
    for (Draft& d : entryDrafts) {
        if (d.app.kind != InstalledApp::Kind::systemEntry)
            continue;
        // The program's package first (it holds the application), then the entry's.
        QStringList names;
        for (const QString& owned : {d.program, d.app.path()}) {
            const QString owner = owned.isEmpty() ? QString() : owners.value(owned);
            if (!owner.isEmpty() && packages.contains(owner) && !names.contains(owner))
                names << owner;
        }
        if (!names.isEmpty()) {
            const DebianPackages::Package& main = packages[names.first()];
            d.app.kind = InstalledApp::Kind::debianPackage;
            d.app.package = main.name;
            d.app.version = withoutEpoch(main.version);
            uint64_t bytes = 0;
            for (const QString& name : std::as_const(names))
                bytes += packages[name].installedBytes;
            d.knownBytes = bytes;
        } else {
            d.measured << d.app.path();
            if (!d.program.isEmpty())
                d.measured << d.program;
        }
    }
    drafts << entryDrafts;

    // Flatpak applications, from their installations' trees.
    for (const FlatpakLocation& location : sources.flatpaks) {
        for (const FlatpakApp& flatpak : FlatpakInstallation::apps(location.path, location.systemWide)) {
            Draft d;
            d.app.kind = InstalledApp::Kind::flatpak;
            d.app.systemWide = location.systemWide;
            d.app.url = QUrl::fromLocalFile(flatpak.appFolder);
            d.app.linuxId = flatpak.id;
            d.app.bundleIdentifier = BundleAliases::bundleIdentifier(flatpak.id);
            d.app.name = flatpak.name.value_or(flatpak.id);
            d.app.version = flatpak.version;
            d.app.origin = flatpak.origin;
            d.app.branch = flatpak.branch;
            if (flatpak.desktopEntry) {
                if (const auto entry = DesktopEntry::load(*flatpak.desktopEntry)) {
                    DesktopEntry e = *entry;
                    e.id = flatpak.id;
                    if (!isListable(e))
                        continue;
                    fillFromEntry(d.app, e, locale);
                }
                d.usageIds << flatpak.id;
            }
            d.measured << flatpak.deployment;
            drafts << d;
        }
    }

    // Snaps with applications in the desktop's list.
    for (const SnapApp& snap : Snaps::installed(sources.snapRoot, sources.snapdRoot)) {
        Draft d;
        d.app.kind = InstalledApp::Kind::snap;
        d.app.url = QUrl::fromLocalFile(snap.mountPath);
        d.app.linuxId = snap.name;
        d.app.bundleIdentifier = BundleAliases::bundleIdentifier(QFileInfo(snap.desktopEntries.first()).completeBaseName());
        d.app.name = snap.name;
        d.app.version = snap.version;
        if (const auto entry = DesktopEntry::load(snap.desktopEntries.first())) {
            DesktopEntry e = *entry;
            e.id = QFileInfo(snap.desktopEntries.first()).completeBaseName();
            fillFromEntry(d.app, e, locale);
        }
        for (const QString& entryPath : snap.desktopEntries)
            d.usageIds << QFileInfo(entryPath).completeBaseName();
        d.measured << snap.snapFile;
        drafts << d;
    }

    drafts << appImageDrafts;

    // Keep the user's applications, then measure them all at once.
    QList<Draft> kept;
    for (const Draft& d : std::as_const(drafts))
        if (!d.app.bundleIdentifier.isEmpty() && isUserApp(d.app.bundleIdentifier, d.app.linuxId))
            kept << d;
    QtConcurrent::blockingMap(kept, [&usage](Draft& d) {
        uint64_t bytes = d.knownBytes.value_or(0);
        for (const QString& path : std::as_const(d.measured))
            bytes += FileTreeWalker::allocatedSize(path);
        d.app.bytes = bytes;
        // The desktop records use by desktop entry: an application without one
        // (an AppImage started from its file) is out of its sight.
        d.app.usageRecorded = usage.exists() && !d.usageIds.isEmpty();
        for (const QString& id : std::as_const(d.usageIds)) {
            const auto date = usage.lastUsed(id);
            if (date && (!d.app.lastUsedDate || *date > *d.app.lastUsedDate))
                d.app.lastUsedDate = date;
        }
    });

    QList<InstalledApp> apps;
    apps.reserve(kept.size());
    for (const Draft& d : std::as_const(kept))
        apps << d.app;
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) { return a.bytes > b.bytes; });
    return apps;
}

} // namespace sprylo::AppInventory
