/*
 * Lists installed Flatpak applications by reading an installation's folders, and runs the flatpak
 * tool only to ask for updates. apps() resolves each application's deployed commit first, because
 * the origin lookup needs its architecture and branch, and the metainfo and desktop entry lie
 * inside the deployment. updates() passes the tool's output to parseUpdates(). Details that no
 * source supplies stay absent.
 */
#include "Platform/FlatpakInstallation.h"

#include "Platform/DesktopEntry.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace sprylo::FlatpakInstallation {

namespace {

// Remote-ls over the network may take a while on a slow link.
constexpr double updatesTimeout = 60.0;

// An absent name is what makes apps() turn to the desktop entry.
struct MetaInfo {
    std::optional<QString> name;
    std::optional<QString> version;
};

// The untranslated <name> of the component and its first <release>, newest
// first by the metainfo convention.
MetaInfo readMetaInfo(const QString& path)
{
    MetaInfo info;
    const auto bytes = RegularFile::bytes(path, RegularFile::recordBytes);
    if (!bytes)
        return info;
    QXmlStreamReader xml(*bytes);
    // The root element is depth 1, so depth 2 means its direct children. A <name> nested deeper,
    // such as one inside a developer element, is not mistaken for the application's.
    int depth = 0;
    bool inReleases = false;
    // Malformed XML also ends the loop, and whatever was found before the error is kept.
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto tag = xml.name();
            if (depth == 2 && tag == QLatin1String("name") && !info.name
                && !xml.attributes().hasAttribute(QLatin1String("xml:lang"))) {
                const QString text = xml.readElementText().trimmed();
                // readElementText() has already consumed the closing tag, so the EndElement branch
                // never sees it. Without this step every later sibling would seem one level too
                // deep.
                --depth;
                if (!text.isEmpty())
                    info.name = text;
            } else if (depth == 2 && tag == QLatin1String("releases")) {
                inReleases = true;
            } else if (inReleases && tag == QLatin1String("release") && !info.version) {
                // A release with a blank version leaves info.version unset, so the next release
                // gets its turn.
                const QString version = xml.attributes().value(QLatin1String("version")).toString().trimmed();
                if (!version.isEmpty())
                    info.version = version;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Tested before the decrement, while depth is still that of the element being closed.
            if (depth == 2 && xml.name() == QLatin1String("releases"))
                inReleases = false;
            --depth;
        }
    }
    return info;
}

// The first of the three places that exists is the one read, even if it yields neither name nor
// version; the results of several files are never merged.
MetaInfo metaInfo(const QString& deployment, const QString& id)
{
    const QString share = deployment + QStringLiteral("/files/share/");
    for (const QString& relative : {QStringLiteral("metainfo/%1.metainfo.xml"), QStringLiteral("metainfo/%1.appdata.xml"),
                                    QStringLiteral("appdata/%1.appdata.xml")}) {
        const QString path = share + relative.arg(id);
        if (QFileInfo::exists(path))
            return readMetaInfo(path);
    }
    return {};
}

// The remote whose refs hold this application's ref.
std::optional<QString> originOf(const QString& installation, const QString& id, const QString& arch, const QString& branch)
{
    const QDir remotes(installation + QStringLiteral("/repo/refs/remotes"));
    // Sorting by name makes the answer repeatable when more than one remote holds the same ref.
    for (const QString& remote : remotes.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo::exists(remotes.filePath(remote) + QStringLiteral("/app/%1/%2/%3").arg(id, arch, branch)))
            return remote;
    }
    return std::nullopt;
}

} // namespace

QString userPath()
{
    return PlatformPaths::dataHome() + QStringLiteral("/flatpak");
}

QString systemPath()
{
    return QStringLiteral("/var/lib/flatpak");
}

QList<FlatpakApp> apps(const QString& installation, bool systemWide)
{
    QList<FlatpakApp> result;
    const QDir appDir(installation + QStringLiteral("/app"));
    for (const QString& id : appDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        FlatpakApp app;
        app.id = id;
        app.installation = installation;
        app.systemWide = systemWide;
        app.appFolder = appDir.filePath(id);
        // "current" -> "<arch>/<branch>", whose "active" -> the deployed commit.
        const QString current = QFileInfo(app.appFolder + QStringLiteral("/current")).symLinkTarget();
        // symLinkTarget() gives an absolute path, so it is made relative to the application's
        // folder again: <appFolder>/x86_64/stable becomes "x86_64/stable" and splits into exactly
        // two parts. A target elsewhere gives another count and is normally skipped below.
        const QStringList archBranch = QDir(app.appFolder).relativeFilePath(current).split(QLatin1Char('/'));
        // Resolves both links at once and comes back empty when either leads nowhere, so a
        // dangling "active" is caught by the check below.
        const QString deployment = QFileInfo(app.appFolder + QStringLiteral("/current/active")).canonicalFilePath();
        if (current.isEmpty() || archBranch.size() != 2 || deployment.isEmpty() || !QFileInfo(deployment).isDir())
            continue; // not deployed (an interrupted install)
        app.arch = archBranch.at(0);
        app.branch = archBranch.at(1);
        app.deployment = deployment;
        app.origin = originOf(installation, id, app.arch, app.branch);
        const MetaInfo info = metaInfo(deployment, id);
        app.name = info.name;
        app.version = info.version;
        const QString exported = deployment + QStringLiteral("/export/share/applications/%1.desktop").arg(id);
        if (QFileInfo(exported).isFile())
            app.desktopEntry = exported;
        // The metainfo name wins; the exported desktop entry is loaded only when there was none.
        if (!app.name && app.desktopEntry) {
            if (const auto entry = DesktopEntry::load(*app.desktopEntry))
                app.name = entry->name(DesktopEntry::messagesLocale());
        }
        result << app;
    }
    return result;
}

std::optional<QString> tool(const ToolRunner& runner)
{
    return runner.find(
        {QStringLiteral("/usr/bin/flatpak"), QStringLiteral("/usr/local/bin/flatpak"), QStringLiteral("/bin/flatpak")});
}

QList<FlatpakUpdate> parseUpdates(const QByteArray& output)
{
    QList<FlatpakUpdate> updates;
    for (const QByteArray& rawLine : output.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Drops the heading row and lines with too few columns. An empty column in the middle
        // still counts, so "org.a.B", "", "stable", "origin" keeps the branch at index 2 and
        // leaves only the version absent.
        if (fields.size() < 4 || fields.at(0).compare(QLatin1String("Application ID"), Qt::CaseInsensitive) == 0)
            continue;
        FlatpakUpdate update;
        update.id = fields.at(0).trimmed();
        const QString version = fields.at(1).trimmed();
        if (!version.isEmpty())
            update.version = version;
        update.branch = fields.at(2).trimmed();
        update.origin = fields.at(3).trimmed();
        if (!update.id.isEmpty())
            updates << update;
    }
    return updates;
}

// Absent means the tool was not found or its run gave no output to parse; an empty list means it
// ran and no update was recognised.
std::optional<QList<FlatpakUpdate>> updates(bool systemWide, const ToolRunner& runner)
{
    const auto path = tool(runner);
    if (!path)
        return std::nullopt;
    // The column order here must match the field indexes in parseUpdates(): application 0, version
    // 1, branch 2, origin 3.
    const QStringList arguments {QStringLiteral("remote-ls"), QStringLiteral("--updates"),
                                 systemWide ? QStringLiteral("--system") : QStringLiteral("--user"), QStringLiteral("--app"),
                                 QStringLiteral("--columns=application,version,branch,origin")};
    const auto output = runner.run(path, arguments, updatesTimeout);
    if (!output)
        return std::nullopt;
    return parseUpdates(*output);
}

// Covers the per-user installation only, and runs without prompts. The "--" ends the options, so
// an id that begins with a dash is still taken as an id.
QStringList uninstallArguments(const QString& id)
{
    return {QStringLiteral("uninstall"), QStringLiteral("--user"), QStringLiteral("--noninteractive"), QStringLiteral("--"), id};
}

} // namespace sprylo::FlatpakInstallation
