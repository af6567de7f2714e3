#include "Apps/AppInventory.h"

#include "Core/Bundle.h"
#include "Core/ParallelMap.h"
#include "Core/PathContainment.h"
#include "Platform/BundleAliases.h"
#include "Platform/DebianPackages.h"
#include "Platform/DesktopEntries.h"
#include "Platform/FlatpakInstallation.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"
#include "Platform/Snaps.h"
#include "Storage/Walk/FileTreeWalker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>
#include <numeric>

namespace sprylo::AppInventory {

namespace {

QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

// What a desktop entry launches: its Exec program, found on PATH when named
// bare; for the user's own entries (given `home`), also in the folders a
// login shell puts before PATH (~/.local/bin, ~/bin), which the session
// that started this program may lack.
std::optional<QString> programOf(const DesktopEntry& entry, const QString& home = {})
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
        QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty() && !home.isEmpty())
            found = QStandardPaths::findExecutable(program, {home + QStringLiteral("/.local/bin"), home + QStringLiteral("/bin")});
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

// The feed an entry names, whatever its scheme: one the checker can't read
// (plain http) is said to be so, not passed over.
std::optional<QUrl> updateFeedOf(const DesktopEntry& entry)
{
    const auto value = entry.string(QString::fromLatin1(updateFeedKey));
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(value->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// The version of the AppImage an entry runs: the integrator's
// X-AppImage-Version, else the version in the AppImage's file name (as the
// entry names it, or where its link leads).
std::optional<QString> appImageVersion(const DesktopEntry& entry, const std::optional<QString>& program)
{
    if (const auto v = entry.string(QStringLiteral("X-AppImage-Version")); v && !v->trimmed().isEmpty())
        return v->trimmed();
    if (!program)
        return std::nullopt;
    for (const QString& name : {QFileInfo(*program).fileName(), QFileInfo(QFileInfo(*program).canonicalFilePath()).fileName()})
        if (isAppImageName(name))
            if (const auto version = versionInFileName(name))
                return version;
    return std::nullopt;
}

// Programs that start other programs name nothing of the application's own.
bool isLauncher(const QString& program)
{
    static const QSet<QString> launchers {
        QStringLiteral("flatpak"),   QStringLiteral("snap"),       QStringLiteral("env"),          QStringLiteral("sh"),
        QStringLiteral("bash"),      QStringLiteral("dash"),       QStringLiteral("python"),       QStringLiteral("python3"),
        QStringLiteral("java"),      QStringLiteral("wine"),       QStringLiteral("gtk-launch"),   QStringLiteral("xdg-open"),
        QStringLiteral("pkexec"),    QStringLiteral("sudo"),       QStringLiteral("appimage-run"), QStringLiteral("gio"),
        QStringLiteral("kioclient"), QStringLiteral("kioclient5"), QStringLiteral("electron"),
    };
    return launchers.contains(program.toLower());
}

QString nameInFileName(const QString& fileName);

// The name in an entry id an AppImage integrator wrote: appimaged's
// "appimagekit-slack", AppImageLauncher's "appimagekit_<hash>-Chromium".
QString nameInIntegratorId(const QString& id)
{
    static const QRegularExpression integrator(QStringLiteral("^appimagekit(?:_[0-9a-f]+)?-(.+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    return integrator.match(id).captured(1);
}

QStringList namesOf(const DesktopEntry& entry)
{
    QStringList names;
    const QString program = programName(entry);
    if (!program.isEmpty() && !isLauncher(program)) {
        names << program;
        if (isAppImageName(program) && !names.contains(nameInFileName(program)))
            names << nameInFileName(program);
    }
    if (!entry.id.isEmpty() && !names.contains(entry.id))
        names << entry.id;
    if (const QString name = nameInIntegratorId(entry.id); !name.isEmpty() && !names.contains(name))
        names << name;
    if (const auto wmClass = entry.startupWMClass(); wmClass && !wmClass->isEmpty() && !names.contains(*wmClass))
        names << *wmClass;
    return names;
}

// The program a user's entry runs under ~/.local, before it is known whether
// others use it too.
struct ProgramCandidate {
    QString path;      // the single file, or the top of its ~/.local/opt folder (links resolved)
    QStringList names; // the program's file names: as its entry names it and resolved
    // Links in the home folder that lead to it: the one the entry runs it
    // through, and those in ~/.local/bin and ~/bin that lead into its folder.
    QStringList links;
};

// An application being put together, with what measuring it needs.
struct Draft {
    InstalledApp app;
    std::optional<ProgramCandidate> ownProgram;
    QStringList measured;               // paths whose allocated sizes make its size
    std::optional<uint64_t> knownBytes; // a size told by its package instead
    QStringList usageIds;               // desktop-file ids the desktop records it under
    QString program;                    // a system entry's program, links resolved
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
    static const QRegularExpression tail(
        QStringLiteral("([-_. ]+(v?\\d[\\w.+~]*|x86[-_]64|amd64|aarch64|arm64|i[3-6]86|armhf|linux\\d*|appimage))+$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString stripped = base.remove(tail);
    return stripped.isEmpty() ? appImageBaseName(fileName) : stripped;
}

// One file that may run a program: a desktop entry, an autostart entry or a
// systemd unit, with its text and, for entries, the program it runs.
struct Reference {
    QString path;
    QString text;               // with the home folder written out where %h, $HOME or ~ stood
    QString program;            // links resolved; empty for units and entries without one
    bool startsAtLogin = false; // an entry of the user's own autostart folder
};

// The start of a file another program or the user placed: a FIFO, a device
// or a link to either reads as nothing instead of blocking the inventory.
QString readSmallText(const QString& path)
{
    return QString::fromUtf8(RegularFile::head(path, 256 * 1024).bytes);
}

QString withHomeWritten(QString text, const QString& home)
{
    text.replace(QLatin1String("${HOME}"), home);
    text.replace(QLatin1String("$HOME"), home);
    text.replace(QLatin1String("%h"), home);
    static const QRegularExpression tilde(QStringLiteral("(^|[\\s=\"'])~/"));
    text.replace(tilde, QStringLiteral("\\1") + home + QLatin1Char('/'));
    return text;
}

// Whether the text names the path or a path inside it.
bool mentions(const QString& text, const QString& path)
{
    if (path.isEmpty())
        return false;
    for (qsizetype at = text.indexOf(path); at >= 0; at = text.indexOf(path, at + 1)) {
        const qsizetype end = at + path.size();
        if (end == text.size() || QStringLiteral("/ \t\r\n\"';:=,)").contains(text.at(end)))
            return true;
    }
    return false;
}

// Every file of the user's desktop that may start a program: the desktop
// entries (hidden ones too), the autostart entries and the user's units.
QList<Reference> references(const DesktopEntries& index, const Sources& sources)
{
    QList<Reference> found;
    const auto addEntry = [&found, &sources](const DesktopEntry& entry, bool startsAtLogin) {
        const auto program = programOf(entry, sources.home);
        found << Reference {QDir::cleanPath(entry.path), withHomeWritten(readSmallText(entry.path), sources.home),
                            program && program->startsWith(QLatin1Char('/')) ? canonical(*program) : QString(), startsAtLogin};
    };
    for (const DesktopEntry& entry : index.entries())
        addEntry(entry, false);
    QSet<QString> autostartNames;
    for (const QString& folder : sources.autostartFolders) {
        // The first folder is the user's own.
        const bool users = folder == sources.autostartFolders.first();
        for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            if (autostartNames.contains(info.fileName()))
                continue; // the user's copy of the same entry stands for it
            autostartNames.insert(info.fileName());
            if (auto entry = DesktopEntry::load(info.filePath())) {
                entry->path = info.filePath();
                addEntry(*entry, users);
            }
        }
    }
    for (const QString& folder : sources.unitFolders) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found << Reference {QDir::cleanPath(path), withHomeWritten(readSmallText(path), sources.home), {}};
        }
    }
    return found;
}

// The user's login entries that start the program (the file, or anything
// inside its folder): the application's own, which go with it.
QStringList loginEntriesOf(const QString& program, const QList<Reference>& references)
{
    QStringList paths;
    for (const Reference& r : references)
        if (r.startsAtLogin && !r.program.isEmpty() && PathContainment::isInsideOrSame(r.program, program))
            paths << r.path;
    return paths;
}

// Why a program may not be this entry's alone, or none. The entry itself and
// the application's own login entries do not count.
std::optional<QString> sharedReason(const ProgramCandidate& program, const QStringList& ownEntries, const QList<Reference>& others)
{
    for (const QString& name : program.names)
        if (isInterpreter(name))
            return QStringLiteral("%1 runs other programs too, so it isn’t ticked.").arg(name);
    const QString inside = program.path + QLatin1Char('/');
    for (const Reference& other : others) {
        if (ownEntries.contains(other.path))
            continue;
        const bool runsIt = !other.program.isEmpty() && (other.program == program.path || other.program.startsWith(inside));
        const bool namesIt = mentions(other.text, program.path)
            || std::any_of(program.links.cbegin(), program.links.cend(),
                           [&other](const QString& l) { return mentions(other.text, l); });
        if (runsIt || namesIt)
            return QStringLiteral("Also used by %1, so it isn’t ticked.").arg(QFileInfo(other.path).fileName());
    }
    return std::nullopt;
}

// Component ids of the installed metainfo, by the desktop-file id they launch.
QHash<QString, QString> appStreamIds(const QStringList& folders)
{
    QHash<QString, QString> ids;
    for (const QString& folder : folders) {
        for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            const std::optional<QByteArray> metainfo = RegularFile::bytes(info.filePath(), RegularFile::smallRecordBytes);
            if (!metainfo)
                continue;
            QXmlStreamReader xml(*metainfo);
            QString component;
            QStringList launched;
            int depth = 0;
            while (!xml.atEnd() && !xml.hasError()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    ++depth;
                    if (depth == 2 && xml.name() == QLatin1String("id"))
                        component = xml.readElementText().trimmed(), --depth;
                    else if (depth == 2 && xml.name() == QLatin1String("launchable")
                             && xml.attributes().value(QStringLiteral("type")) == QLatin1String("desktop-id"))
                        launched << xml.readElementText().trimmed(), --depth;
                } else if (xml.isEndElement()) {
                    --depth;
                }
            }
            if (component.isEmpty())
                continue;
            // Old metainfo names the entry in its id ("gimp.desktop").
            if (component.endsWith(QLatin1String(".desktop")))
                launched << component;
            for (QString desktopId : std::as_const(launched)) {
                if (desktopId.endsWith(QLatin1String(".desktop")))
                    desktopId.chop(8);
                if (!desktopId.isEmpty() && !ids.contains(desktopId))
                    ids.insert(desktopId, component);
            }
        }
    }
    return ids;
}

} // namespace

bool isInterpreter(const QString& programName)
{
    static const QRegularExpression interpreters(QStringLiteral(
        "^(python[0-9.]*|pypy[0-9.]*|java|javaw|node|nodejs|deno|bun|sh|bash|dash|zsh|fish|ksh|mksh|csh|tcsh|"
        "perl[0-9.]*|ruby[0-9.]*|php[0-9.]*|lua[0-9.]*|luajit|tclsh[0-9.]*|wish[0-9.]*|wine|wine64|wine-stable|"
        "mono|dotnet|electron[0-9]*|env|r|rscript|julia|gjs|guile|racket|sbcl|erl|elixir|busybox|qemu-[a-z0-9_-]+)$"));
    return interpreters.match(programName.toLower()).hasMatch();
}

bool opensAnotherApp(const DesktopEntry& entry)
{
    const auto arguments = entry.execArguments();
    if (!arguments || arguments->isEmpty())
        return false;
    for (const QString& argument : arguments->mid(1))
        if (argument.startsWith(QLatin1String("--app-id=")) || argument.startsWith(QLatin1String("--app=")))
            return true;
    const QString program = QFileInfo(arguments->first()).fileName();
    const QString first = arguments->value(1);
    if (program == QLatin1String("gtk-launch") || program == QLatin1String("xdg-open") || program == QLatin1String("kde-open")
        || program == QLatin1String("kde-open5"))
        return true;
    if (program == QLatin1String("flatpak") || program == QLatin1String("snap"))
        return first == QLatin1String("run");
    if (program == QLatin1String("gio"))
        return first == QLatin1String("launch") || first == QLatin1String("open");
    return false;
}

Sources Sources::system()
{
    Sources s;
    s.home = PlatformPaths::home();
    s.applicationFolders = DesktopEntries::defaultFolders();
    s.flatpaks = {{FlatpakInstallation::userPath(), false}, {FlatpakInstallation::systemPath(), true}};
    s.snapRoot = QStringLiteral("/snap");
    s.snapdRoot = QStringLiteral("/var/lib/snapd");
    s.usage = AppUsageRecords::Sources::forDataFolder(PlatformPaths::dataFolder(s.home));
    const QString config = PlatformPaths::configFolder(s.home);
    s.autostartFolders = {config + QStringLiteral("/autostart"), QStringLiteral("/etc/xdg/autostart")};
    s.unitFolders = {config + QStringLiteral("/systemd/user"), QStringLiteral("/etc/systemd/user")};
    s.metainfoFolders = {QStringLiteral("/usr/share/metainfo"), QStringLiteral("/usr/share/appdata"),
                         QStringLiteral("/usr/local/share/metainfo")};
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

bool isAppImageFile(const QString& path)
{
    if (isAppImageName(QFileInfo(path).fileName()))
        return true;
    // An ELF file with the AppImage magic ("AI", type 1 or 2) at offset 8.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(11);
    return head.size() == 11
        && head.startsWith("\x7f"
                           "ELF")
        && head.at(8) == 'A' && head.at(9) == 'I' && (head.at(10) == 1 || head.at(10) == 2);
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
            // A link that leads to a FIFO or a device is no application.
            if (info.isFile() || (info.isSymLink() && !info.exists()))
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
    static const QRegularExpression version(
        QStringLiteral("[-_ ]v?(\\d+(?:\\.\\d+)+(?:[-.~]?(?:alpha|beta|rc|pre|dev)\\d*)?)(?=[-_. ]|$)"),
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

namespace {

// The AppImages of ~/Applications, each an application of its own;
// `byPath` finds each by its canonical path.
QList<Draft> appImageDrafts(const Sources& sources, QHash<QString, qsizetype>& byPath)
{
    QList<Draft> drafts;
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
        byPath.insert(canonical(path), drafts.size());
        drafts << d;
    }
    return drafts;
}

// Whether a user's entry launches one of the AppImages; if so it joins it
// (the first such entry names it) and the answer is true.
bool joinAppImage(const DesktopEntry& entry, const QString& path, const QString& locale, QList<Draft>& appImages,
                  const QHash<QString, qsizetype>& appImageByPath, const QString& home)
{
    const auto program = programOf(entry, home);
    if (!program)
        return false;
    const auto found = appImageByPath.constFind(canonical(*program));
    if (found == appImageByPath.constEnd())
        return false;
    Draft& d = appImages[*found];
    const auto entryVersion = entry.string(QStringLiteral("X-AppImage-Version"));
    if (d.usageIds.isEmpty()) {
        // The name its file gives stays one of its names.
        const QString fileName = d.app.linuxId;
        fillFromEntry(d.app, entry, locale);
        if (!d.app.otherNames.contains(fileName))
            d.app.otherNames << fileName;
        d.app.linuxId = entry.id;
        d.app.bundleIdentifier = BundleAliases::bundleIdentifier(entry.id);
        if (entryVersion && !entryVersion->trimmed().isEmpty())
            d.app.version = entryVersion->trimmed();
    } else {
        // A further entry fills in what the first did not say.
        if (!d.app.updateFeed)
            d.app.updateFeed = updateFeedOf(entry);
        if (!d.app.version && entryVersion && !entryVersion->trimmed().isEmpty())
            d.app.version = entryVersion->trimmed();
    }
    d.app.companions << AppCompanion {path, 0, AppCompanion::Role::entry, std::nullopt};
    d.usageIds << entry.id;
    return true;
}

// The system entry a user's entry of the same name stands over, or none.
QString shadowedEntry(const QString& path, const QString& userEntries, const Sources& sources)
{
    for (const QString& folder : sources.applicationFolders) {
        const QString candidate = QDir::cleanPath(folder) + path.mid(userEntries.size());
        if (QDir::cleanPath(folder) != userEntries && QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

// The program a user's entry runs, when it may go with the entry: one the
// user installed under ~/.local, or an AppImage kept elsewhere in the home
// folder (then it is the application itself). The links in the home folder
// that lead to it (~/.local/bin/tool into ~/.local/opt/tool) go with it:
// each link alone, never the folder it lies in.
std::optional<ProgramCandidate> ownProgram(const QString& program, const Sources& sources)
{
    const QString local = QDir::cleanPath(sources.home + QStringLiteral("/.local"));
    const QString opt = local + QStringLiteral("/opt/");
    const QString resolved = canonical(program);
    const QStringList names = QStringList {QFileInfo(program).fileName(), QFileInfo(resolved).fileName()};
    std::optional<ProgramCandidate> found;
    if (resolved.startsWith(opt) && QFileInfo::exists(resolved))
        found = ProgramCandidate {opt + resolved.mid(opt.size()).section(QLatin1Char('/'), 0, 0), names, {}};
    else if (PathContainment::isStrictlyInside(resolved, local) && QFileInfo(resolved).isFile())
        found = ProgramCandidate {resolved, names, {}};
    else if (PathContainment::isStrictlyInside(resolved, canonical(sources.home)) && QFileInfo(resolved).isFile()
             && isAppImageFile(resolved))
        found = ProgramCandidate {resolved, names, {}};
    if (!found)
        return found;
    const QString home = QDir::cleanPath(sources.home);
    const auto leadsHere = [&found](const QString& link) {
        const QString target = canonical(link);
        return target == found->path || PathContainment::isStrictlyInside(target, found->path);
    };
    const QString given = QDir::cleanPath(program);
    if (given != resolved && QFileInfo(given).isSymLink() && PathContainment::isStrictlyInside(given, home)
        && !PathContainment::isStrictlyInside(given, found->path))
        found->links << given;
    if (QFileInfo(found->path).isDir()) {
        for (const QString& bin : {home + QStringLiteral("/.local/bin"), home + QStringLiteral("/bin")}) {
            for (const QFileInfo& info :
                 QDir(bin).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
                const QString link = info.filePath();
                if (info.isSymLink() && !found->links.contains(link) && leadsHere(link))
                    found->links << link;
            }
        }
    }
    return found;
}

// A system entry's application: its package is looked up through the
// entry's path and its program's, both added to `systemPaths`.
Draft systemEntryDraft(Draft d, const DesktopEntry& entry, const QString& path, QStringList& systemPaths)
{
    d.app.kind = InstalledApp::Kind::systemEntry;
    d.app.url = QUrl::fromLocalFile(path);
    d.program = systemProgram(entry);
    systemPaths << path;
    if (!d.program.isEmpty())
        systemPaths << d.program;
    return d;
}

// An application of one of the user's own entries: a copy of a system
// entry stands for the system's application, any other entry is the user's.
Draft userEntryDraft(const DesktopEntry& entry, const QString& path, const QString& userEntries, const QString& locale,
                     const Sources& sources, QStringList& systemPaths)
{
    Draft d;
    fillFromEntry(d.app, entry, locale);
    d.app.linuxId = entry.id;
    d.app.bundleIdentifier = BundleAliases::bundleIdentifier(entry.id);
    d.usageIds << entry.id;
    if (const QString shadowed = shadowedEntry(path, userEntries, sources); !shadowed.isEmpty())
        return systemEntryDraft(d, entry, shadowed, systemPaths);
    d.app.kind = InstalledApp::Kind::userEntry;
    d.app.systemWide = false;
    d.app.url = QUrl::fromLocalFile(path);
    d.measured << path;
    if (opensAnotherApp(entry)) {
        // A web app or a launcher of another application: what it opens,
        // and the data kept under that name, are the other's.
        d.app.opensAnotherApp = true;
        d.app.otherNames.clear();
    } else if (const auto program = programOf(entry, sources.home); program && program->startsWith(QLatin1Char('/'))) {
        d.ownProgram = ownProgram(*program, sources);
        d.app.version = appImageVersion(entry, program);
    }
    return d;
}

// The applications of the desktop entries, except those of Flatpak's and
// snapd's export folders (read from their own trees); the user's entries
// that launch an AppImage join it instead.
QList<Draft> entryDrafts(const DesktopEntries& index, const Sources& sources, const QString& locale, QList<Draft>& appImages,
                         const QHash<QString, qsizetype>& appImageByPath, QStringList& systemPaths)
{
    const QString userEntries = QDir::cleanPath(sources.userEntriesFolder());
    QStringList exportFolders;
    for (const FlatpakLocation& location : sources.flatpaks)
        exportFolders << QDir::cleanPath(location.path + QStringLiteral("/exports/share/applications"));
    const QString snapEntries = QDir::cleanPath(sources.snapdRoot + QStringLiteral("/desktop/applications"));

    QList<Draft> drafts;
    for (const DesktopEntry& entry : index.entries()) {
        const QString path = QDir::cleanPath(entry.path);
        if (!isListable(entry) || PathContainment::isStrictlyInside(path, snapEntries)
            || std::any_of(exportFolders.cbegin(), exportFolders.cend(),
                           [&path](const QString& f) { return PathContainment::isStrictlyInside(path, f); }))
            continue;
        if (PathContainment::isStrictlyInside(path, userEntries)) {
            if (!joinAppImage(entry, path, locale, appImages, appImageByPath, sources.home))
                drafts << userEntryDraft(entry, path, userEntries, locale, sources, systemPaths);
            continue;
        }
        Draft d;
        fillFromEntry(d.app, entry, locale);
        d.app.linuxId = entry.id;
        d.app.bundleIdentifier = BundleAliases::bundleIdentifier(entry.id);
        d.app.version = appImageVersion(entry, programOf(entry)); // a package's own version replaces it
        d.usageIds << entry.id;
        drafts << systemEntryDraft(d, entry, path, systemPaths);
    }
    return drafts;
}

// The package database, asked once for all system entries: an entry whose
// program or file a package owns is that package, sized by it; any other
// is measured on the disk.
void addPackages(QList<Draft>& drafts, const QStringList& systemPaths, const Sources& sources)
{
    const QHash<QString, QString> owners = DebianPackages::owners(systemPaths, sources.tools(), sources.dpkgAdminDir);
    QStringList packageNames = owners.values();
    packageNames.removeDuplicates();
    const QHash<QString, DebianPackages::Package> packages = DebianPackages::installed(packageNames, sources.tools(),
                                                                                       sources.dpkgAdminDir);
    for (Draft& d : drafts) {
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
            for (const QString& name : std::as_const(names)) {
                bytes += packages[name].installedBytes;
                d.app.packages << CountedPackage {name, packages[name].installedBytes};
            }
            d.knownBytes = bytes;
        } else {
            d.measured << d.app.path();
            if (!d.program.isEmpty())
                d.measured << d.program;
        }
    }
}

// Whether each program may serve others too, and which login entries start
// it: the files that start programs are read once, and only when some
// application has a program of its own.
void addProgramUse(QList<Draft>& entries, QList<Draft>& appImages, const DesktopEntries& index, const Sources& sources)
{
    if (appImages.isEmpty()
        && std::none_of(entries.cbegin(), entries.cend(), [](const Draft& d) { return d.ownProgram.has_value(); }))
        return;
    const QList<Reference> others = references(index, sources);
    for (Draft& d : entries) {
        if (!d.ownProgram)
            continue;
        d.app.loginEntries = loginEntriesOf(d.ownProgram->path, others);
        const auto shared = sharedReason(*d.ownProgram, QStringList {QDir::cleanPath(d.app.path())} + d.app.loginEntries, others);
        d.app.companions << AppCompanion {d.ownProgram->path, 0, AppCompanion::Role::program, shared};
        // The links to it go when the program goes.
        for (const QString& link : std::as_const(d.ownProgram->links))
            d.app.companions << AppCompanion {link, 0, AppCompanion::Role::program, shared, true};
    }
    for (Draft& d : appImages)
        d.app.loginEntries = loginEntriesOf(canonical(d.app.path()), others);
}

// The AppStream component of each packaged or system application.
void addAppStreamIds(QList<Draft>& drafts, const Sources& sources)
{
    const QHash<QString, QString> components = appStreamIds(sources.metainfoFolders);
    for (Draft& d : drafts)
        if (d.app.kind == InstalledApp::Kind::debianPackage || d.app.kind == InstalledApp::Kind::systemEntry)
            d.app.appStreamId = components.value(d.app.linuxId, d.app.linuxId);
}

// The Flatpak applications, from their installations' trees.
QList<Draft> flatpakDrafts(const Sources& sources, const QString& locale)
{
    QList<Draft> drafts;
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
            d.app.appStreamId = flatpak.id; // a Flatpak's component id is its application id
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
    return drafts;
}

// The snaps with applications in the desktop's list.
QList<Draft> snapDrafts(const Sources& sources, const QString& locale)
{
    QList<Draft> drafts;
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
    return drafts;
}

// Each application's size and last use, all measured at once.
void measure(QList<Draft>& drafts, const AppUsageRecords& usage)
{
    parallelFor(drafts.size(), [&drafts, &usage](qsizetype i) {
        Draft& d = drafts[i];
        uint64_t bytes = d.knownBytes.value_or(0);
        for (const QString& path : std::as_const(d.measured))
            bytes += FileTreeWalker::allocatedSize(path);
        // What goes with it is measured here too, off the main thread; a
        // program others may use is not counted as its size.
        // What may go to the Trash is taken as it is found.
        if (d.app.kind == InstalledApp::Kind::appImage || d.app.kind == InstalledApp::Kind::userEntry)
            d.app.listed = ListedItem::at(d.app.path()).value_or(ListedItem {});
        for (AppCompanion& companion : d.app.companions) {
            companion.listed = ListedItem::at(companion.path).value_or(ListedItem {});
            companion.bytes = FileTreeWalker::allocatedSize(companion.path);
            if (companion.role == AppCompanion::Role::entry || !companion.sharedReason)
                bytes += companion.bytes;
        }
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
}

} // namespace

QList<InstalledApp> installedApps(const Sources& sources)
{
    const QString locale = DesktopEntry::messagesLocale();
    const DesktopEntries index(sources.applicationFolders);

    // AppImages first, so the user's entries that launch one join it.
    QHash<QString, qsizetype> appImageByPath;
    QList<Draft> appImages = appImageDrafts(sources, appImageByPath);
    QStringList systemPaths;
    QList<Draft> entries = entryDrafts(index, sources, locale, appImages, appImageByPath, systemPaths);
    addPackages(entries, systemPaths, sources);
    addProgramUse(entries, appImages, index, sources);
    addAppStreamIds(entries, sources);

    QList<Draft> drafts = entries;
    drafts << flatpakDrafts(sources, locale);
    drafts << snapDrafts(sources, locale);
    drafts << appImages;

    // Keep the user's applications, then measure them.
    QList<Draft> kept;
    for (const Draft& d : std::as_const(drafts))
        if (!d.app.bundleIdentifier.isEmpty() && isUserApp(d.app.bundleIdentifier, d.app.linuxId))
            kept << d;
    measure(kept, AppUsageRecords::read(sources.usage));

    QList<InstalledApp> apps;
    apps.reserve(kept.size());
    for (const Draft& d : std::as_const(kept))
        apps << d.app;
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) { return a.bytes > b.bytes; });
    return apps;
}

} // namespace sprylo::AppInventory
