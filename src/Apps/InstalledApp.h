#pragma once

#include "Platform/ListedItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sprylo {

// A file or folder of the user's that goes to the Trash with an
// application: an entry that launches it, which always goes, or the program
// its entry runs, which goes only when the user ticks it.
struct AppCompanion {
    enum class Role {
        entry,   // launches this application and nothing else
        program, // the program its entry runs: a file or a ~/.local/opt folder, and a link to it
    };
    QString path;
    uint64_t bytes = 0; // allocated size, measured off the main thread
    Role role = Role::entry;
    // Why the program may serve more than this application; it is then
    // listed unticked with this sentence and never moved unless ticked.
    std::optional<QString> sharedReason;
    // A link in the home folder that leads to the program
    // (~/.local/bin/tool): the link itself goes, never what it leads to.
    bool isLink = false;
    ListedItem listed {}; // as it was found: only that very item is ever moved

    bool operator==(const AppCompanion&) const = default;
};

// A Debian package whose installed size an application's size counts.
struct CountedPackage {
    QString name;
    uint64_t bytes = 0; // its installed size
    bool operator==(const CountedPackage&) const = default;
};

// One installed application of the user's desktop.
struct InstalledApp {
    // Where it came from, which decides how it is measured, updated and removed.
    enum class Kind {
        appImage,      // an AppImage in ~/Applications (or one folder below)
        userEntry,     // a desktop entry of the user's own (~/.local/share/applications)
        flatpak,       // a Flatpak application (user or system installation)
        snap,          // a snap with applications in the desktop's list
        debianPackage, // a desktop entry of an installed Debian package
        systemEntry,   // a desktop entry in a system folder that no package owns
    };

    QUrl url;                          // where it is: the AppImage, the entry, the Flatpak or snap folder; its identity
    QString name;                      // the name shown
    std::optional<QString> bundleName; // a second, shorter name its data may be kept under
    QString bundleIdentifier;          // its id through the alias table (the rules' names)
    std::optional<QString> version;
    uint64_t bytes = 0; // allocated size, with the programs only it runs (for a package: its installed size)
    std::optional<QDateTime> lastUsedDate;

    Kind kind = Kind::systemEntry;
    bool systemWide = true;              // installed for every user (needs an administrator to remove)
    QString linuxId;                     // desktop-file id, Flatpak id or snap name
    std::optional<QString> desktopEntry; // the entry that launches it
    QList<AppCompanion> companions;      // the user's files that may go to the Trash with it
    // A shortcut that runs another installed application (a browser's web
    // app, "flatpak run", "gtk-launch", "xdg-open"): it owns nothing but its
    // entry; what it opens belongs to that application.
    bool opensAnotherApp = false;
    std::optional<QString> appStreamId; // its AppStream component id, from the installed metainfo
    std::optional<QString> icon;        // the entry's Icon: a theme name or a path
    std::optional<QString> package;     // the Debian package that installed it
    // The packages `bytes` counts (its program's, then its entry's): one
    // package often installs several entries (XTerm and UXTerm), each an
    // application of its own, and a sum over applications counts it once.
    QList<CountedPackage> packages;
    std::optional<QString> origin;  // the Flatpak remote it came from
    std::optional<QString> branch;  // its Flatpak branch
    std::optional<QUrl> updateFeed; // the appcast its entry names (read only over https)
    // Whether the desktop keeps a record of this application's use; without
    // one, no last-used date says nothing about the user.
    bool usageRecorded = false;
    // Names its folders may carry: its program's, its entry's id (and that
    // id without an AppImage integrator's prefix), its window class, an
    // AppImage's file name without version and machine.
    QStringList otherNames;
    // The user's login entries (~/.config/autostart) that start its own
    // program: its data, offered with it.
    QStringList loginEntries;
    // The AppImage or entry as it was found (the user's own kinds): only
    // that very file is ever moved.
    ListedItem listed;

    const QUrl& id() const { return url; }
    QString path() const { return url.toLocalFile(); }
    // The companions' paths of one role, in order.
    QStringList companionPaths(AppCompanion::Role role) const;
    // Its size without the programs counted in `bytes`: what goes when no
    // program is ticked.
    uint64_t bytesWithoutPrograms() const;
    // Every name it is known by, each once (compared without case): the name
    // shown, its second name, its identifier and Linux id, its package and
    // the other names above. Data named after any of them is its own.
    QStringList knownNames() const;

    // The unused rule: not opened in the 90 days before `now`, or never
    // opened by the desktop's record. Never true without a record.
    bool isUnused(const QDateTime& now) const;
    // One short sentence for the user about its last use.
    QString lastOpenedText(const QDateTime& now) const;

    bool operator==(const InstalledApp&) const = default;
};

// Seconds in 90 days: the "not opened in 3 months" limit.
inline constexpr qint64 unusedAfterSeconds = 7'776'000;

// The applications of a list that are unused at `now`, in its order.
QList<InstalledApp> unusedAmong(const QList<InstalledApp>& apps, const QDateTime& now);

// What the applications take together: each one's size, with every Debian
// package counted once however many of them it installed.
uint64_t totalBytes(const QList<InstalledApp>& apps);
// Whether `a` was last used before `b`; no last use counts as the distant past.
bool lastUsedEarlier(const InstalledApp& a, const InstalledApp& b);

} // namespace sprylo
