/*
 * Turns a background item's scope, lock, state and label into the words shown to the user. The
 * titles, lock texts and state texts are fixed wordings chosen from the item's fields. Names come
 * from a chain of sources, tried from the most to the least specific: a table of known label
 * prefixes, the app bundle in the program's path, the unit's own description, and last the label
 * itself. Nothing here asks systemd or changes an item, so the texts are only as fresh as the
 * fields passed in.
 */
#include "Diagnostics/LaunchItem.h"

#include "Core/ByteFormat.h"

namespace sprylo {

namespace {

QString footprintText(uint64_t bytes)
{
    return ByteFormat::bytes(bytes);
}

// One row of the table that describe() reads from the top, where the first matching prefix wins.
// If one prefix begins another, the longer one must stand first: "com.example.tool" has to come
// before "com.example", or it is never reached.
struct Known {
    // Matched with regard to case against the start of the label, so whatever follows, such as
    // ".agent" or ".service", does not matter. Read as Latin-1, so keep it to plain ASCII.
    const char* prefix;
    const char* name;
    // Read as UTF-8, like the name, so it may hold typographic characters. Its presence also marks
    // a description as coming from this table; describe(item) relies on that.
    const char* explanation;
};

// Outside vendors' helpers, by the label their makers give them.
const Known known[] = {
    {"com.google.keystone", "Google Software Update", "Keeps Google apps such as Chrome up to date."},
    {"com.google.GoogleUpdater", "Google Updater", "Keeps Google apps such as Chrome up to date."},
    {"com.microsoft.update", "Microsoft AutoUpdate", "Keeps Office and other Microsoft apps up to date."},
    {"com.microsoft.autoupdate", "Microsoft AutoUpdate", "Keeps Office and other Microsoft apps up to date."},
    {"com.microsoft.teams.TeamsUpdater", "Microsoft Teams updater", "Keeps Teams up to date."},
    {"us.zoom.updater", "Zoom updater", "Checks for Zoom updates."},
    {"us.zoom.ZoomDaemon", "Zoom helper", "Lets Zoom install updates and plug-ins without asking for a password."},
    {"com.adobe.AdobeCreativeCloud", "Creative Cloud", "Starts the Creative Cloud app at login."},
    {"com.adobe.GC", "Adobe licence checker", "Checks that Adobe apps are genuinely licensed."},
    {"com.adobe.ccxprocess", "Creative Cloud Experience", "Powers Creative Cloud\u2019s in-app content and tutorials."},
    {"com.adobe.ARMDC", "Adobe Acrobat updater", "Keeps Acrobat and Reader up to date."},
    {"com.adobe.acc.installer", "Creative Cloud installer", "Installs and updates Adobe apps."},
    {"com.adobe.agsservice", "Adobe licence service", "Checks that Adobe apps are genuinely licensed."},
    {"com.docker.vmnetd", "Docker networking", "Gives Docker containers network access. Docker needs it to run."},
    {"com.docker.socket", "Docker socket", "Lets command-line tools talk to Docker. Docker needs it to run."},
    {"com.expressvpn", "ExpressVPN service", "Runs the VPN connection. ExpressVPN needs it to connect."},
    {"com.logitech.manager", "Logitech device manager", "Supports Logitech mice and keyboards."},
    {"com.PlantronicsUpdateService", "Poly updater", "Updates Poly (Plantronics) headset firmware."},
    {"com.poly", "Poly Lens", "Supports Poly headsets and cameras."},
    {"com.grammarly", "Grammarly helper", "Lets Grammarly check your writing in other apps."},
    {"com.dropbox", "Dropbox helper", "Keeps Dropbox syncing and up to date."},
    {"com.spotify", "Spotify helper", "Starts Spotify at login or keeps it up to date."},
    {"com.DigiDNA.iMazing", "iMazing Mini", "Backs up iPhones in the background over Wi-Fi."},
};

} // namespace

QString LaunchItem::title(Scope scope)
{
    // There is no default case, so compilers that check switches over enums can point out a scope
    // added later without a title. The empty string after the switch covers values outside the
    // enum.
    switch (scope) {
    case Scope::userAgent: return QStringLiteral("Login helper");
    case Scope::globalAgent: return QStringLiteral("Login helper for every user");
    case Scope::daemon: return QStringLiteral("System helper");
    case Scope::autostart: return QStringLiteral("Opens at login");
    }
    return {};
}

QString LaunchItem::lockText(Lock lock)
{
    // The short form for a lock; lockExplanation() gives the long one. A new lock needs a text in
    // both, or it shows up empty.
    switch (lock) {
    case Lock::none: return {};
    case Lock::staticUnit: return QStringLiteral("Started by other units");
    case Lock::indirect: return QStringLiteral("Switched with other units");
    case Lock::generated: return QStringLiteral("Made by systemd");
    case Lock::transient: return QStringLiteral("This session only");
    case Lock::masked: return QStringLiteral("Masked by your administrator");
    case Lock::linked: return QStringLiteral("Linked in by hand");
    case Lock::unanswered: return QStringLiteral("Couldn’t ask systemd");
    }
    return {};
}

QString LaunchItem::lockExplanation(Lock lock)
{
    // LaunchControl appends these texts to "… was left as it is. " in its error message, so each
    // must be made of full sentences that can follow that one. It does so only for a real lock, so
    // the empty text for Lock::none never ends up there.
    switch (lock) {
    case Lock::none: return {};
    case Lock::staticUnit:
        return QStringLiteral("It has no [Install] section: it starts only when another unit, a socket or a timer asks "
                              "for it, so disabling it would change nothing. Turn off what starts it instead.");
    case Lock::indirect:
        return QStringLiteral("Its [Install] section only names other units, so enabling or disabling it would change "
                              "those instead.");
    case Lock::generated:
        return QStringLiteral("systemd writes it from other settings each time it starts, so it can’t be disabled.");
    case Lock::transient: return QStringLiteral("A program made it while it runs; it lasts only until you log out.");
    case Lock::masked:
        return QStringLiteral("Your administrator has masked it, so it can’t start, and only they can change that.");
    case Lock::linked:
        return QStringLiteral("It was added with “systemctl link”. Disabling it would remove that link too, so Sprylo "
                              "leaves it alone. Turn it off with systemctl.");
    case Lock::unanswered:
        return QStringLiteral("Your user’s service manager didn’t answer, so Sprylo can’t tell whether it starts at "
                              "login and can’t turn it off. Press Rescan to ask again.");
    }
    return {};
}

// The state both texts tell, the first that holds, and its two wordings.
QString LaunchItem::stateText(bool forLists) const
{
    // Each call gives the wording for running text first and the one for lists second; `forLists`
    // chooses between them.
    const auto pick = [forLists](const char* cost, const char* label) { return QString::fromUtf8(forLists ? label : cost); };
    // Comes first because without an answer from systemd the fields tested below cannot be relied
    // on to tell the state.
    if (lock == Lock::unanswered)
        return pick("state unknown", "State unknown");
    // Comes before the running tests, so an item that is turned off but still has a process reads
    // "Disabled".
    if (isDisabled)
        return pick("disabled", "Disabled");
    // Needs both values. With a process but no measured footprint the next test gives plain
    // "Running"; the wording here ends in a comma and a space because the size follows it.
    if (processIdentifier && footprintBytes)
        return pick("running, ", "Running, ") + footprintText(*footprintBytes);
    if (processIdentifier)
        return pick("running", "Running");
    if (scope == Scope::autostart) // its title already says that it opens at login
        return pick("not running", "Not running");
    // Reached only without a process: the unit is loaded but nothing of it runs at the moment.
    if (isLoaded)
        return pick("loaded, wakes periodically", "Waiting for its schedule");
    return pick("installed, not loaded", "Not loaded");
}

namespace LaunchItemNames {

Description describe(const QString& label, const std::optional<QString>& programPath)
{
    // Only this step gives an explanation. The two fallbacks below leave it absent, since a name
    // taken from a path or a label does not tell what the helper does.
    for (const Known& row : known)
        if (label.startsWith(QLatin1String(row.prefix)))
            return {QString::fromUtf8(row.name), QString::fromUtf8(row.explanation)};
    if (const auto app = appName(programPath))
        return {*app, std::nullopt};
    return {readableLabel(label), std::nullopt};
}

Description describe(const LaunchItem& item)
{
    // The label decides first, and the item's own description is used only where the result would
    // otherwise be the bare label. Example: with no table row, no app in the path and the
    // description " Sync files ", the name becomes "Sync files".
    const Description byLabel = describe(item.label, item.programPath);
    if (byLabel.explanation || !item.description || item.description->trimmed().isEmpty())
        return byLabel; // a known vendor's helper keeps its name and explanation
    // The name in `byLabel` does not tell which source it came from, so the path is asked again:
    // an app's name is preferred to the unit's description.
    if (appName(item.programPath))
        return byLabel;
    return {item.description->trimmed(), std::nullopt};
}

std::optional<QString> appName(const std::optional<QString>& programPath)
{
    if (!programPath)
        return std::nullopt;
    std::optional<QString> name;
    // The loop runs on after a match, so the innermost bundle wins:
    // "/opt/Main.app/Contents/Helper.app/Contents/run" gives "Helper". chopped(4) removes the four
    // characters of ".app".
    for (const QString& part : programPath->split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part.endsWith(QLatin1String(".app")))
            name = part.chopped(4);
    return name;
}

QString readableLabel(const QString& label)
{
    const QStringList parts = label.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Dropping two parts from a shorter label would leave nothing, so it is returned whole, as
    // with "backup.service".
    if (parts.size() < 3)
        return label;
    // Drops the leading reverse-domain parts: "com.example.tool.agent" has four parts and becomes
    // "tool.agent".
    return parts.mid(2).join(QLatin1Char('.'));
}

} // namespace LaunchItemNames
} // namespace sprylo
