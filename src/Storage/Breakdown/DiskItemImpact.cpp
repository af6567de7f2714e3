/*
 * Turns a folder or file name and its breakdown category into a level and a sentence about what
 * deleting it costs. The work is a chain in which the first answer wins: a fixed table of exact
 * names, then Apple and updater name patterns, then the index of installed applications, then a
 * guess that the owner is gone, and last a general answer for the kind. Moving a step changes
 * results, because later steps rely on earlier ones having failed. The one piece of shared state
 * is the table, which is built on first use and only read afterwards, and the application index
 * comes from the caller.
 */
#include "Storage/Breakdown/DiskItemImpact.h"

#include <QFileInfo>
#include <QHash>

namespace sprylo {

namespace {

using Kind = DiskBreakdown::Kind;
using Level = DiskItemImpact::Level;

// The common ending of the Chrome, Firefox, Edge and Brave profile texts. It is an object with its
// own start-up initialisation and is copied into the table when that is built, so table() has to
// run for the first time after this string exists. Arc has its own wording and does not use it.
const QString profileSentence = QStringLiteral(
    "Deleting it signs you out of every site and loses history, bookmarks and passwords not synced to your account.");

// Shared by the "Google" and "google-chrome" cache rows, so that both folder names give the same
// text. The profile of the same browser is a separate row under appData with the level keep.
QString chromeWebCache()
{
    return QStringLiteral(
        "Chrome’s saved copies of web pages. Pages load a little slower once. You stay signed in; nothing personal is lost.");
}

// Serves the "Firefox" and "mozilla" rows under caches. The dotted name ".mozilla" is a different
// row, under toolData, and holds the profile instead.
QString firefoxWebCache()
{
    return QStringLiteral("Firefox’s saved copies of web pages. Pages load a little slower once. You stay signed in.");
}

// Used twice because names are matched with their letter case: "Yarn" and "yarn" each need a row,
// and without the second one that folder would miss the table.
QString yarnCache()
{
    return QStringLiteral("Packages Yarn downloaded. They download again on the next install.");
}

// The first part must end in a space, since the shared sentence is appended directly after it. The
// same holds for the other profile texts.
QString chromeProfile()
{
    return QStringLiteral("Chrome’s profile: bookmarks, history, extensions, saved passwords and sign-ins. ") + profileSentence;
}

// Used under two kinds: "Firefox" in appData and ".mozilla" in toolData. Both rows carry the level
// keep, so the profile gets the same answer wherever the breakdown lists it.
QString firefoxProfile()
{
    return QStringLiteral("Firefox’s profile: bookmarks, history, extensions and sign-ins. ") + profileSentence;
}

// Shared by "Microsoft Edge" and "microsoft-edge" under appData. There is no Edge row under
// caches, so a cache folder with either name goes on to the later steps of of().
QString edgeProfile()
{
    return QStringLiteral("Edge’s profile: bookmarks, history, extensions and sign-ins. ") + profileSentence;
}

// Each name is the folder's own; the Linux names of the same data (in
// ~/.cache, ~/.config and ~/.local/share) stand beside the others.
const QHash<Kind, QHash<QString, DiskItemImpact>>& table()
{
    // Built once, on the first call; C++ makes that initialisation thread-safe, and since nothing
    // changes the hash later, callers can read it without a lock. The outer key matters because
    // one name can mean different things: "Google" is rebuilds under caches but keep under
    // appData. Rows exist for caches, appData, developer and toolData only. Within one kind a name
    // should appear once, as a repeated key leaves just one of its rows in the hash.
    static const QHash<Kind, QHash<QString, DiskItemImpact>> rows {
        {Kind::caches,
         {
             {QStringLiteral("Google"), {Level::rebuilds, chromeWebCache()}},
             {QStringLiteral("google-chrome"), {Level::rebuilds, chromeWebCache()}},
             {QStringLiteral("Firefox"), {Level::rebuilds, firefoxWebCache()}},
             {QStringLiteral("mozilla"), {Level::rebuilds, firefoxWebCache()}},
             {QStringLiteral("com.apple.Safari"),
              {Level::rebuilds,
               QStringLiteral("Safari’s saved copies of web pages. Pages load a little slower once. You stay signed in.")}},
             {QStringLiteral("org.swift.swiftpm"),
              {Level::rebuilds, QStringLiteral("Swift packages downloaded by SwiftPM. They download again on the next build.")}},
             {QStringLiteral("ms-playwright"),
              {Level::rebuilds,
               QStringLiteral("Browsers Playwright downloaded for testing. Reinstalled with npx playwright install.")}},
             {QStringLiteral("Homebrew"),
              {Level::rebuilds, QStringLiteral("Installers Homebrew downloaded. Installed software isn’t affected.")}},
             {QStringLiteral("pip"),
              {Level::rebuilds, QStringLiteral("Python packages pip downloaded. They download again when needed.")}},
             {QStringLiteral("Yarn"), {Level::rebuilds, yarnCache()}},
             {QStringLiteral("yarn"), {Level::rebuilds, yarnCache()}},
             {QStringLiteral("CocoaPods"),
              {Level::rebuilds, QStringLiteral("Pods CocoaPods downloaded. They download again on the next pod install.")}},
             {QStringLiteral("X"),
              {Level::checkFirst,
               QStringLiteral(
                   "Copies apps make of themselves while updating, mostly Chrome. Clear them from Clean up while Chrome is closed.")}},
             {QStringLiteral("C"),
              {Level::checkFirst,
               QStringLiteral(
                   "Caches the system keeps for your account. The system manages them; removing them can make apps misbehave until you restart.")}},
             {QStringLiteral("T"),
              {Level::checkFirst,
               QStringLiteral("Temporary files, some possibly in use right now. The system clears old ones itself.")}},
         }},
        {Kind::appData,
         {
             {QStringLiteral("Google"), {Level::keep, chromeProfile()}},
             {QStringLiteral("google-chrome"), {Level::keep, chromeProfile()}},
             {QStringLiteral("Firefox"), {Level::keep, firefoxProfile()}},
             {QStringLiteral("Microsoft Edge"), {Level::keep, edgeProfile()}},
             {QStringLiteral("microsoft-edge"), {Level::keep, edgeProfile()}},
             {QStringLiteral("BraveSoftware"),
              {Level::keep, QStringLiteral("Brave’s profile: bookmarks, history, extensions and sign-ins. ") + profileSentence}},
             {QStringLiteral("Arc"),
              {Level::keep,
               QStringLiteral(
                   "Arc’s spaces, tabs and sign-ins. Deleting it signs you out and loses anything not synced to your Arc account.")}},
             {QStringLiteral("MobileSync"),
              {Level::keep, QStringLiteral("Backups of your iPhone and iPad. Deleting them removes those backups for good.")}},
             {QStringLiteral("CloudDocs"),
              {Level::keep,
               QStringLiteral(
                   "iCloud Drive’s own sync data, managed by the system. Deleting it can force a full re-sync or lose changes not yet uploaded.")}},
             {QStringLiteral("FileProvider"),
              {Level::keep,
               QStringLiteral(
                   "Files from cloud storage apps such as iCloud, Google Drive or Dropbox, kept on this computer. Free space from inside those apps instead.")}},
             {QStringLiteral("AddressBook"),
              {Level::keep, QStringLiteral("Your contacts. Deleting it removes contacts not synced to iCloud or another account.")}},
             {QStringLiteral("Knowledge"),
              {Level::keep, QStringLiteral("Screen Time and Siri data managed by the system. Leave it.")}},
             {QStringLiteral("keyrings"),
              {Level::keep,
               QStringLiteral("Your saved passwords and keys. Deleting them loses every password not saved anywhere else.")}},
             {QStringLiteral("Claude"),
              {Level::checkFirst,
               QStringLiteral(
                   "Claude’s settings and caches, plus the Linux virtual machine it uses to run tasks (vm_bundles), which alone can pass 10 GB. Deleting it signs you out and resets Claude; your chats stay in your account.")}},
             {QStringLiteral("Code"),
              {Level::checkFirst,
               QStringLiteral(
                   "VS Code’s settings, extension data and recent workspaces. Deleting it resets VS Code unless Settings Sync is on.")}},
             {QStringLiteral("Cursor"),
              {Level::checkFirst,
               QStringLiteral("Cursor’s settings, extension data and recent workspaces. Deleting it resets Cursor.")}},
             {QStringLiteral("Slack"),
              {Level::checkFirst,
               QStringLiteral("Slack’s local data. Deleting it signs you out; your messages come back from Slack.")}},
             {QStringLiteral("discord"),
              {Level::checkFirst,
               QStringLiteral("Discord’s local data. Deleting it signs you out; your messages come back from Discord.")}},
             {QStringLiteral("Spotify"),
              {Level::checkFirst,
               QStringLiteral("Spotify’s data, including downloaded audio. Deleting it signs you out and removes downloads.")}},
             {QStringLiteral("zoom.us"),
              {Level::checkFirst,
               QStringLiteral("Zoom’s settings and local recordings. Deleting it signs you out; check for recordings first.")}},
         }},
        {Kind::developer,
         {
             {QStringLiteral("Xcode"),
              {Level::checkFirst,
               QStringLiteral(
                   "Build data, device support and archives of apps you’ve shipped. Build data rebuilds; archives don’t.")}},
             {QStringLiteral("CoreSimulator"),
              {Level::checkFirst,
               QStringLiteral(
                   "Simulators, their apps and data, and simulator runtimes. Remove runtimes in Xcode ▸ Settings ▸ Components rather than here.")}},
             {QStringLiteral("CommandLineTools"),
              {Level::keep,
               QStringLiteral(
                   "Apple’s developer tools: git, compilers and more. Many tools stop working until reinstalled with xcode-select --install.")}},
         }},
        {Kind::toolData,
         {
             {QStringLiteral(".npm"),
              {Level::rebuilds, QStringLiteral("npm’s download cache. Packages download again when a project needs them.")}},
             {QStringLiteral(".gradle"),
              {Level::rebuilds,
               QStringLiteral("Gradle’s caches. Dependencies download again on the next build, which is slower once.")}},
             {QStringLiteral(".m2"),
              {Level::rebuilds, QStringLiteral("Maven’s downloaded dependencies. They download again on the next build.")}},
             {QStringLiteral(".bun"),
              {Level::checkFirst, QStringLiteral("Bun itself and its package cache. Removing it uninstalls Bun.")}},
             {QStringLiteral(".nvm"),
              {Level::checkFirst,
               QStringLiteral("Node versions installed with nvm. Projects that need them won’t run until you reinstall them.")}},
             {QStringLiteral(".cargo"),
              {Level::checkFirst,
               QStringLiteral("Rust’s tools and downloaded crates. Removing it uninstalls cargo tools; crates download again.")}},
             {QStringLiteral(".rustup"),
              {Level::checkFirst, QStringLiteral("Installed Rust toolchains. Rust stops working until reinstalled with rustup.")}},
             {QStringLiteral(".cache"),
              {Level::checkFirst,
               QStringLiteral(
                   "Caches from many command-line tools. They rebuild, though some tools re-download large models or files.")}},
             {QStringLiteral(".docker"),
              {Level::checkFirst, QStringLiteral("Docker’s settings and contexts. Deleting it resets Docker’s command-line setup.")}},
             {QStringLiteral(".vscode"),
              {Level::checkFirst,
               QStringLiteral("VS Code’s installed extensions. Deleting it removes them; they can be installed again.")}},
             {QStringLiteral(".cursor"),
              {Level::checkFirst,
               QStringLiteral("Cursor’s installed extensions. Deleting it removes them; they can be installed again.")}},
             {QStringLiteral(".config"),
              {Level::checkFirst, QStringLiteral("Settings for command-line tools. Deleting it resets their configuration.")}},
             {QStringLiteral(".local"),
              {Level::checkFirst,
               QStringLiteral("Tools and data installed for your account, such as pipx apps. Check what’s inside first.")}},
             {QStringLiteral(".mozilla"), {Level::keep, firefoxProfile()}},
             {QStringLiteral("Cellar"),
              {Level::keep,
               QStringLiteral(
                   "Everything installed with Homebrew. Use brew uninstall for what you don’t need; deleting here breaks Homebrew.")}},
             {QStringLiteral("Caskroom"),
              {Level::checkFirst,
               QStringLiteral("Homebrew’s record of the apps it installed. Use brew uninstall --cask instead of deleting here.")}},
         }},
    };
    // Handing out a reference avoids copying the nested hashes on each lookup, and the static
    // lifetime keeps iterators taken from it valid after the call.
    return rows;
}

// Names of three or more non-empty parts, such as a reverse-domain identifier.
bool looksReverseDomain(const QString& name)
{
    // Empty parts are skipped so that leading or doubled dots do not count. "com.example.tool" has
    // three parts and passes, "zoom.us" has two and ".config" has one, so both fail. The test
    // looks at shape alone: "Notes 1.2.3" passes as well.
    return name.split(QLatin1Char('.'), Qt::SkipEmptyParts).size() >= 3;
}

} // namespace

// Looks up in two steps, first the kind and then the name, and gives no answer if either is
// missing. No pattern or owner is tried here, so an empty result means only that the table has no
// such row.
std::optional<DiskItemImpact> DiskItemImpact::known(Kind kind, const QString& name)
{
    const auto rows = table().constFind(kind);
    // The usual way out for kinds without rows, such as apps or projects. It must come before the
    // inner lookup, which would otherwise dereference the end iterator.
    if (rows == table().constEnd())
        return std::nullopt;
    // The name is compared as it stands, so "discord" is found and "Discord" is not. A new folder
    // spelling needs its own row.
    const auto row = rows->constFind(name);
    if (row == rows->constEnd())
        return std::nullopt;
    // Returns a copy, so a caller may change the result without touching the shared table.
    return *row;
}

// The answer when nothing is known about the single item. Only caches are said to rebuild here;
// the other kinds get checkFirst or keep, so an unrecognised item is not presented as something
// that comes back by itself.
DiskItemImpact DiskItemImpact::fallback(Kind kind)
{
    // There is no default label, which lets a compiler warn when a kind is added to the
    // enumeration without a case here.
    switch (kind) {
    case Kind::apps:
        return {Level::checkFirst, QStringLiteral("An app. Remove it from Apps, so what it leaves behind goes too.")};
    case Kind::appData:
        return {Level::checkFirst,
                QStringLiteral(
                    "Data an app or the system keeps here. Sprylo can’t tell which app it belongs to, so check before removing.")};
    // Keep rather than checkFirst, as with projects below: these are things the user made, and no
    // application can bring them back.
    case Kind::yourFiles:
        return {Level::keep, QStringLiteral("Your own files. Only you know what’s safe; Large files below shows the biggest.")};
    // The text separates two actions that look alike: deleting the item removes it on all devices,
    // while removing the download frees space on this computer only.
    case Kind::iCloud:
        return {
            Level::checkFirst,
            QStringLiteral(
                "Deleting here deletes it from iCloud on all your devices. To free space only on this computer, remove the download in your file manager.")};
    case Kind::developer: return {Level::checkFirst, QStringLiteral("Developer data. Check what it is before removing.")};
    case Kind::projects:
        return {Level::keep,
                QStringLiteral(
                    "Your own code. Remove only projects you’re done with; old node_modules are under Review before removing.")};
    case Kind::toolData:
        return {Level::checkFirst,
                QStringLiteral("Data a command-line tool keeps. It may be a cache or installed tools; check before removing.")};
    case Kind::caches:
        return {Level::rebuilds, QStringLiteral("A cache. The app rebuilds it, and may be slower the first time.")};
    // These three share one answer, and it is also the one given after the switch.
    case Kind::system:
    case Kind::swap:
    case Kind::other: return {Level::keep, QStringLiteral("Managed by the system.")};
    }
    // Reached when the value matches none of the cases. It gives the function a result on every
    // path, and keep is the most cautious level.
    return {Level::keep, QStringLiteral("Managed by the system.")};
}

// Each step returns as soon as it has an answer, so the order runs from the most specific
// knowledge to the least. For "com.apple.Safari" under caches the table answers rebuilds before
// the Apple prefix rule could answer checkFirst.
DiskItemImpact DiskItemImpact::of(const QString& path, Kind kind, const AppOwnerIndex& owners)
{
    // Only the last path component counts; the folders above it play no part. A path that ends in
    // a slash gives an empty name, which matches no row and no pattern below.
    const QString name = QFileInfo(path).fileName();
    if (auto row = known(kind, name))
        return *row;
    // Applies to every kind, caches included, so an Apple cache without its own row is checkFirst
    // and not rebuilds. Standing before the owner search, it also keeps such names from being
    // credited to an installed application.
    if (name.startsWith(QLatin1String("com.apple.")) || name.startsWith(QLatin1String("group.com.apple.")))
        return {Level::checkFirst, QStringLiteral("Used by the system or an Apple app. Leave it unless you know what it is.")};
    // Has to precede the owner search: "com.example.app.ShipIt" could otherwise be described as
    // the application's ordinary cache. Limited to caches, so a folder called "example-updater"
    // under appData continues to the steps below.
    if (kind == Kind::caches && (name.endsWith(QLatin1String(".ShipIt")) || name.endsWith(QLatin1String("-updater"))))
        return {Level::rebuilds, QStringLiteral("Updates an app downloaded. It downloads them again the next time it updates.")};
    // Other kinds skip the owner search even when an installed application might match, and end at
    // the fallback.
    if (kind == Kind::appData || kind == Kind::caches) {
        // One folder name can yield several keys to look for. They are tried in the order given
        // and the first with an owner decides, so that order sets which application is named.
        for (const QString& key : AppOwnerIndex::candidates(name)) {
            // The key is lowered before the lookup, so the index must hold its keys in lower case
            // for a match to be found. This differs from the table, where letter case counts.
            const auto owner = owners.owners.constFind(key.toLower());
            if (owner == owners.owners.constEnd())
                continue;
            const QString app = owner->name;
            // The same owner leads to different levels: a cache is rebuilds, while application
            // data is checkFirst because it may hold sign-ins or documents that exist nowhere
            // else.
            if (kind == Kind::caches)
                return {Level::rebuilds,
                        app + QStringLiteral("’s cache. It rebuilds, so ") + app + QStringLiteral(" may be slower the first time.")};
            return {
                Level::checkFirst,
                QStringLiteral("Used by ") + app + QStringLiteral(", which is installed. Deleting it resets ") + app
                    + QStringLiteral(" and can remove sign-ins, settings or anything it keeps here, such as chats or documents.")};
        }
    }
    // Depends on the owner search having failed: only then does an identifier-like name suggest
    // that its application is gone. "com.example.tool" gets this text, while a plain "Example"
    // goes to the fallback. The contains test catches Apple names with something in front, such as
    // "ABC.com.apple.notes", which the prefix rule above lets through.
    if (kind == Kind::appData && looksReverseDomain(name) && !name.contains(QLatin1String("com.apple.")))
        return {
            // The level is no stronger than checkFirst because the evidence is indirect: a name of
            // the right shape and no owner in the index.
            Level::checkFirst,
            QStringLiteral(
                "Looks like it belongs to an app that isn’t installed any more. Apps ▸ Left behind shows leftovers like this and can remove them.")};
    // Still reached by appData and caches when no owner was found, not just by the kinds that skip
    // the search.
    return fallback(kind);
}

} // namespace sprylo
