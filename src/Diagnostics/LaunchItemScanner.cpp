/*
 * Turns unit files and autostart entries into launch items, then adds what systemd and the running
 * processes say of them. scan() lists the unit files of three folders with contents(), builds an
 * item from each with item(), and fills in the live state in one pass with
 * annotateWithRunningProcesses(), since the files alone do not tell what runs. autostartUpdaters()
 * is a separate way in: it keeps the entries that classify() takes for updaters and sets their
 * live state itself. Both ways share classify(), vendor() and spelledAsIn(), so units and entries
 * are judged and named alike. No results are kept between calls.
 */
#include "Diagnostics/LaunchItemScanner.h"

#include "Memory/ProcessProbe.h"
#include "Platform/CommandProcesses.h"
#include "Platform/SystemdUnitFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace sprylo::LaunchItemScanner {

// classify() looks for these inside lower-cased text, so a keyword with a capital letter would
// match nothing.
const QStringList updaterKeywords {QStringLiteral("update"),  QStringLiteral("updater"),    QStringLiteral("keystone"),
                                   QStringLiteral("sparkle"), QStringLiteral("autoupdate"), QStringLiteral("armdc"),
                                   QStringLiteral("upgrade")};
const QStringList helperKeywords {QStringLiteral("sync"),     QStringLiteral("cloud"),  QStringLiteral("daemon"),
                                  QStringLiteral("helper"),   QStringLiteral("agent"),  QStringLiteral("service"),
                                  QStringLiteral("shepherd"), QStringLiteral("invoker")};

namespace {

const QStringList unitTypes {QStringLiteral(".service"), QStringLiteral(".timer")};

// Keys are lower case because vendor() lowers its candidate before the lookup. The table is built
// once and returned by reference, so the iterators from constFind() and constEnd() belong to the
// same hash and may be compared.
const QHash<QString, QString>& vendorNames()
{
    static const QHash<QString, QString> names {
        {QStringLiteral("digidna"), QStringLiteral("DigiDNA")},
        {QStringLiteral("adobe"), QStringLiteral("Adobe")},
        {QStringLiteral("google"), QStringLiteral("Google")},
        {QStringLiteral("microsoft"), QStringLiteral("Microsoft")},
        {QStringLiteral("logitech"), QStringLiteral("Logitech")},
        {QStringLiteral("poly"), QStringLiteral("Poly")},
        {QStringLiteral("docker"), QStringLiteral("Docker")},
        {QStringLiteral("expressvpn"), QStringLiteral("ExpressVPN")},
        {QStringLiteral("grammarly"), QStringLiteral("Grammarly")},
        {QStringLiteral("figma"), QStringLiteral("Figma")},
        {QStringLiteral("zoom"), QStringLiteral("Zoom")},
        {QStringLiteral("plantronicsupdateservice"), QStringLiteral("Plantronics")},
        {QStringLiteral("apple"), QStringLiteral("Apple")},
    };
    return names;
}

const QStringList countryCodes {QStringLiteral("us"), QStringLiteral("uk"), QStringLiteral("de"), QStringLiteral("fr"),
                                QStringLiteral("jp"), QStringLiteral("cn"), QStringLiteral("nl"), QStringLiteral("se"),
                                QStringLiteral("ch"), QStringLiteral("io")};

// The unit's name without ".service" or ".timer".
QString jobName(const QString& label)
{
    // classify() depends on the type being cut off: "service" is itself a helper keyword, so with
    // the ending left on, each service not taken for an updater would count as a helper.
    for (const QString& type : unitTypes)
        if (label.endsWith(type))
            return label.chopped(type.size());
    return label;
}

bool isUnitFileName(const QString& name)
{
    for (const QString& type : unitTypes)
        if (name.endsWith(type) && name.size() > type.size())
            return !name.chopped(type.size()).endsWith(QLatin1Char('@')); // a template starts nothing itself
    return false;
}

} // namespace

QStringList contents(const QString& folder, const LaunchItemFolders& folders)
{
    // Cleaned of trailing slashes and doubled separators, because the alias check below compares
    // them as plain text with the folder of a link's target.
    const QStringList audited {QDir::cleanPath(folders.userAgents), QDir::cleanPath(folders.globalAgents),
                               QDir::cleanPath(folders.daemons)};
    QStringList files;
    const QDir dir(folder);
    // QDir::System also lists dangling links, sockets and pipes; the checks in the loop drop them
    // again. A folder that does not exist gives an empty list, not an error.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!isUnitFileName(entry.fileName()))
            continue;
        if (entry.isSymLink()) {
            // Where a unit lives decides whose it is: a link into the
            // distribution's folders is the system's own unit, a link to
            // /dev/null a mask, a link to a unit of these folders an alias.
            const QString target = entry.canonicalFilePath();
            // canonicalFilePath() is empty for a link whose target is gone. A link to a file
            // anywhere else, say under /opt, passes and is kept.
            if (target.isEmpty() || target == QLatin1String("/dev/null") || folders.isSystemOwn(target)
                || audited.contains(QFileInfo(target).absolutePath()))
                continue;
        }
        if (!entry.isFile() || entry.size() == 0) // an empty unit file is a mask too
            continue;
        // This is the link's own path, not its target's, so item() takes the label from the name
        // the unit has in this folder.
        files << entry.filePath();
    }
    return files;
}

// Fills in only what the files tell. isLoaded, isDisabled, lock, the process and the footprint
// keep their defaults until annotateWithRunningProcesses() sets them.
std::optional<LaunchItem> item(const QString& path, LaunchItem::Scope scope, const QStringList& dropInFolders)
{
    // A drop-in may give the unit another program or name: it is judged as
    // systemd runs it.
    const auto unit = SystemdUnitFile::loadWithDropIns(path, dropInFolders);
    if (!unit)
        return std::nullopt;
    LaunchItem item;
    item.label = QFileInfo(path).fileName();
    // The scope is part of the id because the same unit name may stand in more than one folder;
    // the label alone would not tell those items apart.
    item.id = LaunchItem::title(scope) + QLatin1Char('.') + item.label;
    item.plistPath = path;
    item.scope = scope;
    item.programPath = unit->execStartProgram();
    item.purpose = classify(item.label, item.programPath);
    // A blank Description= counts as none, so the optional, when set, holds text that can be
    // shown.
    if (const auto description = unit->value(QStringLiteral("Unit"), QStringLiteral("Description"));
        description && !description->trimmed().isEmpty())
        item.description = description->trimmed();
    // Must follow the description, which supplies the spelling.
    item.vendor = spelledAsIn(vendor(item.label), item.description);
    item.runsAtLoad = !unit->values(QStringLiteral("Install"), QStringLiteral("WantedBy")).isEmpty()
        || !unit->values(QStringLiteral("Install"), QStringLiteral("RequiredBy")).isEmpty();
    return item;
}

LaunchItem::Purpose classify(const QString& label, const std::optional<QString>& programPath)
{
    // Only the program's file name is searched, not its folders: "/opt/updates/bin/player" does
    // not become an updater by its path.
    const QString program = programPath.value_or(QString());
    const QString text
        = (jobName(label) + QLatin1Char(' ') + (program.isEmpty() ? QString() : QFileInfo(program).fileName())).toLower();
    // Updater words go first, as many names hold both kinds: "acme-update-helper.service" contains
    // "update" and "helper" and is an updater. In the other order it would come out as a helper,
    // and autostartUpdaters() would leave out such entries.
    for (const QString& keyword : updaterKeywords)
        if (text.contains(keyword))
            return LaunchItem::Purpose::updater;
    for (const QString& keyword : helperKeywords)
        if (text.contains(keyword))
            return LaunchItem::Purpose::syncOrHelper;
    return LaunchItem::Purpose::unknown;
}

// Keeps the first piece before "_" or "-" and raises only its first letter: "acmeSync_daemon"
// gives "AcmeSync". Text made only of separators comes back unchanged.
QString cleanName(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[_-]"));
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    const QString first = pieces.isEmpty() ? text : pieces.first();
    if (first.isEmpty())
        return text;
    return first.left(1).toUpper() + first.mid(1);
}

// Takes the vendor from a reverse-domain label or from a plain unit name. "com.acme.sync.service"
// skips "com" and gives "Acme"; "acme-sync.service" has no such prefix, so its first part
// "acme-sync" is cut at the hyphen and gives "Acme" too.
QString vendor(const QString& label)
{
    const QStringList parts = label.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return label;
    // A label without a dot returns here, before the vendor table is consulted. Past this point
    // there are at least two parts, which makes parts.at(1) below valid.
    if (parts.size() == 1)
        return cleanName(parts.first());
    const QString first = parts.first().toLower();
    QString candidate = (countryCodes.contains(first) || first == QLatin1String("com") || first == QLatin1String("org")
                         || first == QLatin1String("net"))
        ? parts.at(1)
        : parts.first();
    const QStringList pieces = candidate.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        candidate = pieces.first();
    if (const auto it = vendorNames().constFind(candidate.toLower()); it != vendorNames().constEnd())
        return *it;
    return cleanName(candidate);
}

QString spelledAsIn(const QString& vendor, const std::optional<QString>& name)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    if (!name)
        return vendor;
    // Whole words are compared, so only the capitals can change: "Acmesync" becomes "AcmeSync" if
    // the name is "AcmeSync (beta)", but stays as it is for "Acme Sync".
    for (const QString& word : name->split(separators, Qt::SkipEmptyParts))
        if (word.compare(vendor, Qt::CaseInsensitive) == 0)
            return word;
    return vendor;
}

// Returns copies in the same order. States of user and global units are looked up by label alone,
// so two of them with one name get the same state. Daemons are asked about one at a time through
// systemJobState().
QList<LaunchItem> annotateWithRunningProcesses(const QList<LaunchItem>& items, const Sources& sources)
{
    QSet<QString> agentLabels;
    for (const LaunchItem& item : items)
        if (item.scope != LaunchItem::Scope::daemon)
            agentLabels.insert(item.label);
    // With only daemons in the list the user's manager is not asked at all. The file states are
    // then an empty hash rather than absent, since absent stands for a manager that gave no
    // answer.
    const LaunchControl::JobStates jobs = agentLabels.isEmpty() ? LaunchControl::JobStates {}
                                                                : sources.launchControl->jobStates(agentLabels);
    // Without an answer from the user's manager nothing is known of the
    // agents' states: none reads as on (or as off), and none is offered to change.
    const std::optional<QHash<QString, QString>> fileStates = agentLabels.isEmpty() ? std::optional(QHash<QString, QString> {})
                                                                                    : sources.launchControl->unitFileStates();
    const QHash<int32_t, uint64_t> footprints = sources.footprints ? sources.footprints() : QHash<int32_t, uint64_t> {};

    QList<LaunchItem> annotated;
    annotated.reserve(items.size());
    for (LaunchItem item : items) {
        // Each branch sets isDisabled, isLoaded and the process anew, and the footprint is cleared
        // after them, so an item annotated before can be passed in again without old values
        // showing through.
        if (item.scope == LaunchItem::Scope::daemon) {
            const LaunchControl::SystemJobState state = sources.launchControl->systemJobState(item.label);
            item.isDisabled = false;
            item.isLoaded = state.isLoaded;
            item.processIdentifier = state.pid;
        } else if (!fileStates) {
            item.isDisabled = false;
            item.lock = LaunchItem::Lock::unanswered;
            item.isLoaded = false;
            item.processIdentifier = std::nullopt;
        } else {
            // A unit the manager does not list is taken as neither disabled nor locked.
            const auto fileState = fileStates->constFind(item.label);
            item.isDisabled = fileState != fileStates->constEnd() && LaunchControl::isOff(*fileState);
            item.lock = fileState != fileStates->constEnd() ? sources.launchControl->lockOf(item.label, *fileState)
                                                            : LaunchItem::Lock::none;
            item.isLoaded = jobs.loadedLabels.contains(item.label);
            const auto pid = jobs.processIdentifiers.constFind(item.label);
            item.processIdentifier = pid == jobs.processIdentifiers.constEnd() ? std::nullopt : std::optional(*pid);
        }
        // Stays absent when there is no process, when no footprint source was given, or when the
        // process is not in the reading; absent means unknown, not zero.
        item.footprintBytes = std::nullopt;
        if (item.processIdentifier)
            if (const auto bytes = footprints.constFind(*item.processIdentifier); bytes != footprints.constEnd())
                item.footprintBytes = *bytes;
        annotated.append(item);
    }
    return annotated;
}

QList<LaunchItem> autostartUpdaters(const QList<AutostartEntry>& entries, const CommandProcesses* processes,
                                    const QHash<int32_t, uint64_t>& footprints)
{
    QList<LaunchItem> items;
    for (const AutostartEntry& entry : entries) {
        // The 8 characters cut off are ".desktop". The label below keeps the full file name.
        const QString job = entry.fileName.endsWith(QLatin1String(".desktop")) ? entry.fileName.chopped(8) : entry.fileName;
        if (classify(job, entry.program) != LaunchItem::Purpose::updater)
            continue;
        LaunchItem item;
        item.label = entry.fileName;
        item.id = LaunchItem::title(LaunchItem::Scope::autostart) + QLatin1Char('.') + item.label;
        item.plistPath = entry.path;
        item.scope = LaunchItem::Scope::autostart;
        item.purpose = LaunchItem::Purpose::updater;
        item.programPath = entry.program;
        if (!entry.name.trimmed().isEmpty())
            item.description = entry.name.trimmed();
        // Read as a unit's name is ("name.desktop"), so a one-word name is
        // looked up among the known vendors too.
        item.vendor = spelledAsIn(vendor(entry.fileName), item.description);
        item.runsAtLoad = entry.startsAtLogin;
        item.isDisabled = !entry.startsAtLogin;
        // What the entry started keeps running after login: while it does,
        // the updater is on, whatever the entry says now.
        if (processes && entry.program)
            if (const QList<CommandProcesses::Process> running = processes->find(*entry.program, entry.arguments);
                !running.isEmpty()) {
                item.isLoaded = true;
                item.processIdentifier = running.first().pid;
                if (const auto bytes = footprints.constFind(running.first().pid); bytes != footprints.constEnd())
                    item.footprintBytes = *bytes;
            }
        items.append(item);
    }
    return items;
}

// `launchControl` must be set: it is used without a check, for the folders here and for the states
// later. Each call of contents() gets all the folders, not just its own, because a link may point
// from one into another.
QList<LaunchItem> scan(const Sources& sources)
{
    const LaunchItemFolders& folders = sources.launchControl->folders();
    QList<LaunchItem> items;
    const std::pair<LaunchItem::Scope, QString> scopes[] = {
        {LaunchItem::Scope::userAgent, folders.userAgents},
        {LaunchItem::Scope::globalAgent, folders.globalAgents},
        {LaunchItem::Scope::daemon, folders.daemons},
    };
    for (const auto& [scope, folder] : scopes)
        for (const QString& path : contents(folder, folders))
            if (auto found = item(path, scope, folders.dropInFolders(scope)))
                items.append(*found);
    return annotateWithRunningProcesses(items, sources);
}

} // namespace sprylo::LaunchItemScanner
