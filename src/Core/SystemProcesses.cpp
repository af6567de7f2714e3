/*
 * Looks up a fixed sentence that explains a process group, from two constant tables. One table is
 * keyed by process name, the other by bundle identifier, and text() picks between them by whether
 * the group is an application. Both tables are built on first use and not changed afterwards, so
 * there is nothing to set up before a call. A group that its table does not list gets no text.
 */
#include "Core/SystemProcesses.h"

namespace sprylo {

// The table is a function-local static: the first call builds it, later calls return the same
// object, and the reference stays good until the program's statics are destroyed.
const QHash<QString, QString>& SystemProcesses::explanations()
{
    // Built by a lambda called on the spot, so that the table can be const and still use local
    // strings for the entries that repeat.
    static const QHash<QString, QString> table = [] {
        // Used under two keys, mds and mds_stores. Lookups match the whole name, so each variant
        // needs its own entry; the copies share one string's data.
        const QString spotlight = QStringLiteral("Spotlight, keeping its search index up to date. Busy after a macOS update or when many files change, then settles down.");
        const QString worker = QStringLiteral("Spotlight reading new or changed files for search. Settles down once they’re indexed.");
        return QHash<QString, QString> {
            {QStringLiteral("WindowServer"), QStringLiteral("Draws everything on your screens. More displays, higher resolutions and many open windows make it bigger; closing windows you don’t need helps, and logging out resets it.")},
            {QStringLiteral("kernel_task"), QStringLiteral("macOS itself, including memory for the hardware. If it suddenly takes a lot of CPU while the Mac is hot, macOS is slowing things down to cool the chip.")},
            {QStringLiteral("mds"), spotlight},
            {QStringLiteral("mds_stores"), spotlight},
            {QStringLiteral("mdworker"), worker},
            {QStringLiteral("mdworker_shared"), worker},
            {QStringLiteral("corespotlightd"), QStringLiteral("Spotlight indexing content from apps such as Mail and Notes. Settles down once it’s caught up.")},
            {QStringLiteral("photoanalysisd"), QStringLiteral("Photos analysing your library for people and search. It works while the Mac is idle and stops once it’s done.")},
            {QStringLiteral("mediaanalysisd"), QStringLiteral("Photos and other apps analysing images and video for search. It works while the Mac is idle and stops once it’s done.")},
            {QStringLiteral("cloudd"), QStringLiteral("iCloud syncing. Busy while a lot is uploading or downloading.")},
            {QStringLiteral("bird"), QStringLiteral("iCloud Drive syncing. Busy while a lot is uploading or downloading.")},
            {QStringLiteral("fileproviderd"), QStringLiteral("Syncing for iCloud Drive and cloud storage apps. Busy while files are moving.")},
            {QStringLiteral("backupd"), QStringLiteral("Time Machine making a backup. It finishes on its own.")},
            {QStringLiteral("softwareupdated"), QStringLiteral("Checking for or downloading macOS updates.")},
            {QStringLiteral("syspolicyd"), QStringLiteral("Checking that apps are safe to open. Busy for a moment when you open something new.")},
            {QStringLiteral("XprotectService"), QStringLiteral("Apple’s built-in malware protection, scanning files.")},
            {QStringLiteral("coreaudiod"), QStringLiteral("Plays and records all sound on the Mac.")},
            {QStringLiteral("logd"), QStringLiteral("Collects macOS’s system log.")},
            {QStringLiteral("launchservicesd"), QStringLiteral("Keeps track of which app opens which file.")},
            {QStringLiteral("Spotlight"), QStringLiteral("The Spotlight search window and its suggestions.")},
        };
    }();
    return table;
}

// The keys are matched exactly, letter case included, so an identifier must be entered just as the
// application reports it, as with the capitals in com.apple.WindowManager.
const QHash<QString, QString>& SystemProcesses::relaunchedByMacOS()
{
    static const QHash<QString, QString> table {
        {QStringLiteral("com.apple.dock"), QStringLiteral("The Dock and app switching. macOS reopens it straight away if it quits.")},
        {QStringLiteral("com.apple.finder"), QStringLiteral("Your files and the desktop. macOS reopens it straight away if it quits.")},
        {QStringLiteral("com.apple.controlcenter"), QStringLiteral("Control Centre and the menu bar’s status icons. macOS reopens it straight away if it quits.")},
        {QStringLiteral("com.apple.notificationcenterui"), QStringLiteral("Notifications and widgets. macOS reopens it straight away if it quits.")},
        {QStringLiteral("com.apple.systemuiserver"), QStringLiteral("Parts of the menu bar. macOS reopens it straight away if it quits.")},
        {QStringLiteral("com.apple.WindowManager"), QStringLiteral("Stage Manager and window tiling. macOS reopens it straight away if it quits.")},
    };
    return table;
}

// Returns nullopt rather than an empty string when there is nothing to say, so a caller can tell
// the two apart.
std::optional<QString> SystemProcesses::text(const ProcessGroup& group)
{
    if (group.isApplication) {
        // The identifier is optional and is tested before it is dereferenced; an application
        // without one gets no text.
        if (group.bundleIdentifier && relaunchedByMacOS().contains(*group.bundleIdentifier))
            return relaunchedByMacOS().value(*group.bundleIdentifier);
        // An application never falls through to the name table. One named "Spotlight" with an
        // unlisted identifier gets nothing, though that name has an entry for processes that are
        // not applications.
        return std::nullopt;
    }
    // value() alone would give an empty string for an unlisted name, hence contains() first.
    if (explanations().contains(group.name))
        return explanations().value(group.name);
    return std::nullopt;
}

} // namespace sprylo
