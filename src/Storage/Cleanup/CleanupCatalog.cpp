/*
 * Holds the catalogue of cleanup rules: what each is called, how careful to be with it and how to
 * find its places. makeRules() builds the fixed rules once, without reading the disk; each carries
 * a locate function that searches later, for the home folder it is given. Rules for tools that do
 * not run on Linux stay in the list, marked with a reason. allRules() copies the fixed list and
 * adds the rules AppCacheRules generates for the installed applications. The small helpers at the
 * end hold the exceptions and checks the locate functions share.
 */
#include "Storage/Cleanup/CleanupCatalog.h"

#include "Core/Bundle.h"
#include "Platform/PlatformPaths.h"
#include "Storage/Cleanup/AppCacheRules.h"
#include "Storage/Cleanup/AppOwnerIndex.h"
#include "Storage/Cleanup/StaleProjects.h"
#include "Storage/Cleanup/UnavailableSimulators.h"
#include "Storage/Walk/ChromeUpdateCopies.h"
#include "Storage/Walk/FolderListing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace sprylo::CleanupCatalog {

namespace {

using Safety = CleanupRule::Safety;
using FolderListing::join;

// The suffix is lowered before the lookup, so the set passed in has to hold lower-case extensions
// without a dot; "AppImage" in the set would match nothing. Paths are returned as the bytes on
// disk.
QList<QByteArray> entriesWithExtensions(const QString& folder, const QSet<QString>& extensions)
{
    QList<QByteArray> found;
    for (const FolderListing::Entry& entry : FolderListing::list(QFile::encodeName(folder))) {
        if (extensions.contains(entry.suffix().toLower()))
            found << entry.path;
    }
    return found;
}

// Fills the fields that all fixed rules have. Whatever only some need (label, measure, heldBy,
// needsFullDiskAccess, neverFoundBecause) is set by the caller afterwards. The texts go through
// fromUtf8 because some contain characters outside ASCII, such as the curly apostrophe.
CleanupRule make(const char* id, const char* title, const char* symbol, Safety safety, const QString& location,
                 const char* explanation, CleanupRule::Locate locate)
{
    CleanupRule rule;
    rule.id = QString::fromUtf8(id);
    rule.title = QString::fromUtf8(title);
    rule.explanation = QString::fromUtf8(explanation);
    rule.symbolName = QString::fromUtf8(symbol);
    rule.safety = safety;
    rule.location = location;
    rule.locate = std::move(locate);
    return rule;
}

// Where the rules for Apple's developer and device tools look: nowhere, since
// those tools do not run on Linux.
QString noXcode()
{
    return QStringLiteral("None on Linux: Xcode does not run here");
}

QString noSimulator()
{
    return QStringLiteral("None on Linux: the iOS Simulator does not run here");
}

QString noDeviceTools()
{
    return QStringLiteral("None on Linux: Apple’s device tools do not run here");
}

// A rule for a tool that does not run on Linux, with the reason.
CleanupRule absentHere(CleanupRule rule, const char* because)
{
    // `rule` is a copy, so the fields the caller has set are kept and the caller's own object does
    // not change. Anything added to that object after this call would be lost.
    rule.neverFoundBecause = QString::fromUtf8(because);
    return rule;
}

// Rules whose data has no place on Linux (Apple's developer tools and devices) find nothing.
CleanupRule::Locate nowhere()
{
    // A real function and not an empty one, so that locate can be called on these rules as on the
    // others; the result is an empty list for any home folder.
    return [](const QString&) { return QList<QByteArray>(); };
}

// Logs in the state folder: loose log files, and the log folders and files
// one level inside an application's own folder. The rest of the state folder
// (histories, session state) is never offered as logs.
QList<QByteArray> appLogs(const QString& home)
{
    // Compares without case and by the end of the name: "Logs" and "Main.LOG" count, while "login"
    // and "app.log.1" do not.
    const auto isLogName = [](const QString& name) {
        const QString lower = name.toLower();
        return lower == QLatin1String("log") || lower == QLatin1String("logs") || lower.endsWith(QLatin1String(".log"));
    };
    QList<QByteArray> found;
    for (const FolderListing::Entry& entry : FolderListing::list(QFile::encodeName(PlatformPaths::stateFolder(home)))) {
        // Names set aside by isSystemLog() are dropped here with all they contain, and links are
        // not followed. This test applies to the top level of the state folder only.
        if (isSystemLog(entry.fileName()) || entry.isLink)
            continue;
        // A file directly in the state folder is taken by its name alone, and there is nothing
        // inside it to look through.
        if (!entry.isFolder) {
            if (isLogName(entry.fileName()))
                found << entry.path;
            continue;
        }
        // Looks exactly one level down: "vlc/logs" is found, "vlc/data/logs" is not. The
        // application's folder itself is never added, not even when it is named "logs"; then too
        // only its children with log names are.
        for (const FolderListing::Entry& child : FolderListing::list(entry.path)) {
            if (!child.isLink && isLogName(child.fileName()))
                found << child.path;
        }
    }
    return found;
}

// The order of the statements is the order of the rules in the list. Only texts and functions are
// put together here; no place is looked up until a locate function runs, and it gets the home
// folder as its argument. That is why one list can serve any home.
QList<CleanupRule> makeRules()
{
    QList<CleanupRule> list;
    list << absentHere(
        make("xcode.derived-data", "Xcode build data", "hammer", Safety::rebuildsAutomatically, noXcode(),
             "Intermediate build products and indexes. Xcode recreates them on the next build, which is slower once.", nowhere()),
        "Xcode does not run on Linux");
    list << absentHere(
        make("xcode.device-support", "Xcode device support files", "iphone", Safety::rebuildsAutomatically, noXcode(),
             "Debug symbols copied from iPhones and other devices you have connected. Xcode copies them again the next time you connect that device.",
             nowhere()),
        "Xcode does not run on Linux");
    list << absentHere(
        make("xcode.previews", "SwiftUI preview data", "rectangle.on.rectangle", Safety::rebuildsAutomatically, noXcode(),
             "Simulator devices Xcode creates for SwiftUI previews. They are recreated when you next open a preview.", nowhere()),
        "Xcode does not run on Linux");
    list << absentHere(
        make("simulator.caches", "Simulator caches", "square.stack.3d.up", Safety::rebuildsAutomatically, noSimulator(),
             "Cached data the iOS Simulator regenerates on demand. Your simulators and their apps are not affected.", nowhere()),
        "the iOS Simulator does not run on Linux");
    // Only the "_cacache" folder inside ~/.npm is named, so whatever else npm keeps there is left
    // alone. When the folder is missing, existing() returns an empty list and the rule finds
    // nothing.
    list << make("package.npm", "npm cache", "shippingbox", Safety::rebuildsAutomatically, QStringLiteral("~/.npm/_cacache"),
                 "Copies of packages npm has downloaded. They are fetched again the next time a project needs them.",
                 [](const QString& h) { return existing({join(h, ".npm/_cacache")}); });
    // The location text names the usual place for people to read, while the search asks
    // PlatformPaths::cacheFolder() for the real one. The same holds for the other rules that
    // search below the cache folder.
    list << make("package.yarn", "Yarn cache", "shippingbox", Safety::rebuildsAutomatically, QStringLiteral("~/.cache/yarn"),
                 "Copies of packages Yarn has downloaded. They are fetched again when a project needs them.",
                 [](const QString& h) { return existing({join(PlatformPaths::cacheFolder(h), "yarn")}); });
    // Lists the entries inside the folder instead of the folder itself, because some of them have
    // to stay.
    list << make("package.homebrew", "Homebrew downloads", "mug", Safety::rebuildsAutomatically,
                 QStringLiteral("~/.cache/Homebrew, except Homebrew’s own package list and startup cache"),
                 "Installer archives Homebrew keeps after installing a package. Installed software is not affected.",
                 [](const QString& h) {
                     QList<QByteArray> found;
                     for (const FolderListing::Entry& entry :
                          FolderListing::list(QFile::encodeName(join(PlatformPaths::cacheFolder(h), "Homebrew")))) {
                         // Entries named "api", "api-source" or "bootsnap" are left out; each
                         // other entry becomes an item of its own.
                         if (!homebrewWorkingFolders().contains(entry.fileName()))
                             found << entry.path;
                     }
                     return found;
                 });
    list << make("package.pip", "pip cache", "shippingbox", Safety::rebuildsAutomatically, QStringLiteral("~/.cache/pip"),
                 "Python packages pip has downloaded. They are fetched again when needed.",
                 [](const QString& h) { return existing({join(PlatformPaths::cacheFolder(h), "pip")}); });
    list << make("package.cocoapods", "CocoaPods cache", "shippingbox", Safety::rebuildsAutomatically,
                 QStringLiteral("~/.cache/CocoaPods"),
                 "Pod sources CocoaPods has downloaded. They are fetched again on the next `pod install`.",
                 [](const QString& h) { return existing({join(PlatformPaths::cacheFolder(h), "CocoaPods")}); });
    list << make("package.gradle", "Gradle caches", "shippingbox", Safety::rebuildsAutomatically,
                 QStringLiteral("~/.gradle/caches"),
                 "Dependencies and build outputs Gradle has cached. The next Android build downloads what it needs again.",
                 [](const QString& h) { return existing({join(h, ".gradle/caches")}); });
    // Names only "go-build" in the cache folder; modules Go has downloaded lie elsewhere and are
    // not part of this rule.
    list << make("package.go", "Go build cache", "shippingbox", Safety::rebuildsAutomatically,
                 QStringLiteral("~/.cache/go-build"), "Compiled Go packages. The Go toolchain rebuilds them as needed.",
                 [](const QString& h) { return existing({join(PlatformPaths::cacheFolder(h), "go-build")}); });
    {
        CleanupRule chrome = make(
            "browser.chrome-update-copies", "Chrome update copies", "globe", Safety::rebuildsAutomatically,
            QStringLiteral("None on Linux: your package manager updates Chrome, which makes no such copies here"),
            "Copies of older Chrome versions that Chrome made to update while running, then left behind. Copies of the version you have now share its space and free nothing, so they aren’t listed. Cleared only while Chrome is closed.",
            [](const QString& h) {
                // temporaryRoot() serves only as a gate here and its value is not used. The folder
                // of copies does not depend on `h`, so for a home other than the current user's
                // the rule must find nothing.
                if (!temporaryRoot(h))
                    return QList<QByteArray>();
                return FolderListing::nativePaths(QFile::encodeName(ChromeUpdateCopies::folder()));
            });
        // This is the one rule in the catalogue with a measure of its own. Copies can share their
        // space with the installed Chrome, so adding up file sizes would promise more than is
        // freed.
        chrome.measure = [](const QStringList& paths) { return ChromeUpdateCopies::reclaimableBytes(paths); };
        // The identifier is the one AppCacheRules::browsers() uses for Chrome, so both rules name
        // the same holder.
        chrome.heldBy = HoldingApp {QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome")};
        // Has to come after measure and heldBy are set, because absentHere() takes a copy of the
        // rule.
        list << absentHere(chrome,
                           "Chrome makes these copies only where it updates itself; on Linux your package manager updates it");
    }
    list << make(
        "package.swiftpm", "Swift Package Manager cache", "swift", Safety::rebuildsAutomatically,
        QStringLiteral("~/.cache/org.swift.swiftpm"),
        "Package sources and prebuilt binaries SwiftPM has downloaded. They are fetched again the next time a package resolves.",
        [](const QString& h) { return existing({join(PlatformPaths::cacheFolder(h), "org.swift.swiftpm")}); });
    // Both folders are checked separately, so a machine with only one of them gets one item. The
    // registry's index beside them is not touched.
    list << make("package.cargo", "Cargo registry cache", "shippingbox", Safety::rebuildsAutomatically,
                 QStringLiteral("~/.cargo/registry/cache and ~/.cargo/registry/src"),
                 "Rust crates Cargo has downloaded and unpacked. They are fetched again on the next build that needs them.",
                 [](const QString& h) {
                     return existing({join(h, ".cargo/registry/cache"), join(h, ".cargo/registry/src")});
                 });
    list << make("package.uv", "uv cache", "shippingbox", Safety::rebuildsAutomatically, QStringLiteral("~/.cache/uv"),
                 "Python packages uv has downloaded and built. They are fetched again when a project needs them.",
                 [](const QString& h) {
                     // Looks in ~/.cache/uv as well as in the configured cache folder. Usually
                     // both are the same path, and the comparison then keeps the folder from being
                     // listed twice; when the cache folder is set elsewhere, both places are
                     // checked.
                     QStringList places {join(h, ".cache/uv")};
                     const QString xdg = join(PlatformPaths::cacheFolder(h), "uv");
                     if (xdg != places.first())
                         places << xdg;
                     return existing(places);
                 });
    list << make(
        "package.pnpm", "pnpm store", "shippingbox", Safety::rebuildsAutomatically, QStringLiteral("~/.local/share/pnpm/store"),
        "pnpm’s shared package store. Projects keep working until their next install, which downloads what it needs again.",
        [](const QString& h) { return existing({join(PlatformPaths::dataFolder(h), "pnpm/store")}); });
    list << make("package.bun", "Bun cache", "shippingbox", Safety::rebuildsAutomatically,
                 QStringLiteral("~/.bun/install/cache and ~/.cache/bun"),
                 "Packages Bun has downloaded. They are fetched again on the next install.", [](const QString& h) {
                     return existing({join(h, ".bun/install/cache"), join(PlatformPaths::cacheFolder(h), "bun")});
                 });
    // Marked reviewFirst, unlike the download caches above, because the folder mixes what can be
    // fetched again with artifacts that exist only there.
    list << make(
        "package.maven", "Maven repository", "shippingbox", Safety::reviewFirst, QStringLiteral("~/.m2/repository"),
        "Java dependencies Maven has downloaded, which it fetches again on the next build. It also holds anything you installed there yourself with mvn install, which can’t be downloaded again.",
        [](const QString& h) { return existing({join(h, ".m2/repository")}); });
    {
        CleanupRule simulators = make(
            "simulator.unavailable", "Unavailable Android emulators", "iphone.slash", Safety::reviewFirst,
            QStringLiteral("~/.android/avd"),
            "Android virtual devices whose system image is no longer installed, so the emulator can’t start them. Each keeps the apps and data you had in it, which come back if you install that system image again. Never ticked for you.",
            [](const QString& h) {
                // The emulator names its devices in ASCII only.
                QList<QByteArray> found;
                // The device folders come as text, while locate returns bytes, so each path is
                // encoded for the file system.
                for (const QString& folder : UnavailableSimulators::deviceFolders(h))
                    found << QFile::encodeName(folder);
                return found;
            });
        // The label comes from UnavailableSimulators, since the bare folder name would not be the
        // best description of a device.
        simulators.label = [](const QString& path) { return UnavailableSimulators::label(path); };
        list << simulators;
    }
    list << absentHere(
        make("device.update-files", "iPhone and iPad update files", "arrow.down.circle", Safety::rebuildsAutomatically,
             noDeviceTools(),
             "Copies of iOS and iPadOS that Apple’s device tools downloaded to update or restore a device. They’re downloaded again if you need them.",
             nowhere()),
        "Apple’s device tools do not run on Linux");
    {
        CleanupRule mail = make(
            "mail.downloads", "Mail attachment copies", "paperclip", Safety::reviewFirst,
            QStringLiteral("None on Linux: Apple’s Mail does not run here"),
            "Copies Mail saved when you opened or previewed attachments. The attachments stay in your email, but if you edited one after opening it, your changes are only in this copy.",
            nowhere());
        // Like the attribute on the Downloads rule below, this is not a parameter of make(), so it
        // is set on the finished rule.
        mail.needsFullDiskAccess = true;
        mail.heldBy = HoldingApp {QStringLiteral("Mail"), QStringLiteral("com.apple.mail")};
        list << absentHere(mail, "Apple’s Mail does not run on Linux");
    }
    // appLogs has the signature of a locate function and is passed as it is. The rule is marked
    // refillsWithUse because applications start new logs while they run.
    list << make(
        "logs.apps", "App logs", "doc.plaintext", Safety::refillsWithUse,
        QStringLiteral("~/.local/state: log files and log folders of apps"),
        "Records apps write about what they’re doing, for their developers. Apps start new ones as they run. The system’s own logs and crash reports are left alone.",
        appLogs);
    {
        // The time is read inside the function, at each search. The list of rules is built once
        // and kept, so a time taken while building it would grow old and the 90 days would be
        // counted from the wrong moment.
        CleanupRule projects = make(
            "projects.node-modules", "node_modules in old projects", "folder.badge.minus", Safety::reviewFirst,
            QStringLiteral("node_modules folders in projects untouched for 90 days"),
            "Dependencies of projects untouched for 90 days. Running npm install brings them back if you return to a project.",
            [](const QString& h) { return StaleProjects::nodeModules(h, QDateTime::currentDateTimeUtc()); });
        // Each item ends in "node_modules", so the name of the folder above is what tells them
        // apart: "/home/ann/site/node_modules" is shown as "site/node_modules".
        projects.label = [](const QString& path) {
            return QFileInfo(QFileInfo(path).path()).fileName() + QStringLiteral("/node_modules");
        };
        list << projects;
    }
    {
        // Goes by the extension alone and does not check whether the application is installed,
        // hence reviewFirst. A new kind needs an entry in the set, in lower case, and in the
        // location text, which lists the kinds for the user.
        CleanupRule installers = make(
            "downloads.installers", "Installers in Downloads", "arrow.down.app", Safety::reviewFirst,
            QStringLiteral("~/Downloads: .deb, .rpm, .AppImage, .flatpak, .flatpakref, .snap, .run, .iso and .img files"),
            "Disk images and installer packages. Once the app they contain is installed, these are usually no longer needed.",
            [](const QString& h) {
                // Packages, installers and disk images; compared without case ("AppImage", "ISO").
                static const QSet<QString> kinds {
                    QStringLiteral("deb"),     QStringLiteral("rpm"),        QStringLiteral("appimage"),
                    QStringLiteral("flatpak"), QStringLiteral("flatpakref"), QStringLiteral("snap"),
                    QStringLiteral("run"),     QStringLiteral("iso"),        QStringLiteral("img")};
                return entriesWithExtensions(PlatformPaths::downloadsFolder(h), kinds);
            });
        installers.needsFullDiskAccess = true;
        list << installers;
    }
    // Archives and backups may be the only copy of what they hold, so these last two are
    // reviewFirst even though they find nothing here.
    list << absentHere(
        make("xcode.archives", "Xcode archives", "archivebox", Safety::reviewFirst, noXcode(),
             "Builds you archived for distribution. They are needed to read crash reports from those builds, so keep any you still support.",
             nowhere()),
        "Xcode does not run on Linux");
    list << absentHere(
        make("device.backups", "iPhone and iPad backups", "externaldrive.badge.timemachine", Safety::reviewFirst, noDeviceTools(),
             "Local backups of iPhones and iPads made by Apple’s device tools. Only remove one if you have a newer backup elsewhere, such as iCloud.",
             nowhere()),
        "Apple’s device tools do not run on Linux");
    return list;
}

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. C++ makes
// the initialisation of a local static happen once even when several threads call this together.
const QList<CleanupRule>& rules()
{
    static const QList<CleanupRule> list = makeRules();
    return list;
}

// Unlike rules(), this reads the disk on each call, because the generated rules depend on the home
// folder and on what is installed. The fixed rules come first. The program's own identifier is
// passed along so that its own caches are not offered.
QList<CleanupRule> allRules(const QString& home, const AppOwnerIndex& owners)
{
    QList<CleanupRule> list = rules();
    list << AppCacheRules::rules(home, owners, AppCacheRules::defaultIsInstalled(owners), Bundle::identifier());
    return list;
}

// Homebrew's package list and startup cache, which the rule above promises to leave alone. The
// names are compared whole and with case.
const QSet<QString>& homebrewWorkingFolders()
{
    static const QSet<QString> names {QStringLiteral("api"), QStringLiteral("api-source"), QStringLiteral("bootsnap")};
    return names;
}

// Two prefixes and a set of exact names, all compared with case: "com.apple.foo" is held back by
// its prefix, whereas "Baseband.old" is not, since "Baseband" has to match whole. The set also
// contains the updater's log, so appLogs() does not offer it.
bool isSystemLog(const QString& name)
{
    static const QSet<QString> exact {QStringLiteral("DiagnosticReports"),
                                      QStringLiteral("Baseband"),
                                      QStringLiteral("Assistant"),
                                      QStringLiteral("SiriTTSService"),
                                      QStringLiteral("PrivacyPreservingMeasurement"),
                                      QStringLiteral("CoreSimulator"),
                                      QStringLiteral("DiscRecording.log"),
                                      QString::fromLatin1(updaterLogName)};
    return name.startsWith(QLatin1String("com.apple.")) || name.startsWith(QLatin1String("PhotosSearch")) || exact.contains(name);
}

// Keeps the order of the paths given and drops those that are missing, so an empty result means
// that none is there. QFileInfo::exists() follows links, so a link whose target is gone counts as
// missing.
QList<QByteArray> existing(const QStringList& paths)
{
    QList<QByteArray> found;
    for (const QString& path : paths) {
        if (QFileInfo::exists(path))
            found << QFile::encodeName(path);
    }
    return found;
}

// Gives a folder only for the home of the user running the program, because the temporary folder
// belongs to that user and not to a home passed in. An empty answer from the platform also becomes
// "nothing", so callers have a single case to test and never build a path from an empty string.
std::optional<QString> temporaryRoot(const QString& home)
{
    if (!PlatformPaths::isCurrentHome(home))
        return std::nullopt;
    const QString temporary = PlatformPaths::perUserTempDir();
    if (temporary.isEmpty())
        return std::nullopt;
    return temporary;
}

} // namespace sprylo::CleanupCatalog
