#pragma once

#include "Apps/InstalledApp.h"
#include "Apps/Leftover.h"
#include "Platform/ToolRunner.h"
#include "Storage/Trash/Controllers/TrashController.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/OpenFiles.h"
#include "Storage/Trash/Service/TrashService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sprylo {

// Removes one application with the programs and leftovers the user kept
// ticked, and says beforehand whether it may go at all. Only what the user
// owns goes: an AppImage or an application of the user's own under ~/.local
// goes to the Trash (with the entries that launch it), a Flatpak of the
// user's own installation is uninstalled by Flatpak; what the system
// installed for every user is refused. Every move goes through the
// program's Trash road, which checks each item just before it moves. Nothing is run
// through a shell or with administrator rights, and nothing else moves
// unless the application went.
namespace AppUninstaller {

struct Removability {
    enum class Kind { notAllowed, removable, running };
    Kind kind = Kind::removable;
    QString reason; // notAllowed only: the sentence shown

    static Removability notAllowed(QString reason) { return {Kind::notAllowed, std::move(reason)}; }
    static Removability removable() { return {Kind::removable, {}}; }
    static Removability running() { return {Kind::running, {}}; }
    bool operator==(const Removability&) const = default;
};

inline const QString notInAppFolder = QStringLiteral("It isn’t in an Applications folder.");
inline const QString isLink = QStringLiteral("It’s a link to an app kept somewhere else. Remove that app itself instead.");
inline const QString partOfSystem = QStringLiteral("It’s part of the system.");

struct Outcome {
    bool removedApp = false;
    int movedLeftovers = 0;
    uint64_t movedBytes = 0;       // the bytes of everything that went to the Trash, the application's among them
    uint64_t uninstalledBytes = 0; // the application's bytes when a package tool removed it instead
    QStringList failures;
    bool canPutBack = true;
    bool wasCancelled = false;
    bool operator==(const Outcome&) const = default;
};

// Where the uninstaller reads the machine and what it acts through; the
// program's are this machine's, tests give fixtures.
struct Sources {
    // The folders the user's own applications lie in (directly or one folder
    // down): ~/Applications, ~/.local/share/applications, the user's Flatpak apps.
    QStringList userFolders;
    // Whether the application runs now.
    std::function<bool(const InstalledApp&)> isRunning;
    const ToolRunner* runner = nullptr; // null: the system's
    // Handed to the Trash road's checks (absent: read by them).
    std::optional<QList<InUseGuard::OpenApp>> runningApps;
    std::optional<OpenFiles> openFiles;
    // The road every move takes; none: nothing moves and the uninstall fails.
    TrashController* trash = nullptr;
    // What the moves belong to: once it is gone, they call nothing of the
    // uninstall's; none: the uninstall itself.
    QObject* owner = nullptr;
};

// Whether the application may go now.
Removability removability(const InstalledApp& app, const Sources& sources);

// How an application that was installed for every user is removed instead
// (by the package manager, Flatpak or snap, naming the package); empty for
// the user's own.
QString removalRoad(const InstalledApp& app);

// Removes the application, then hands the entries that launch it, the
// programs the user ticked (paths of its program companions; any other path
// is left alone) and the leftovers to the Trash road. Call on the main
// thread; `done` is called there once, after every move.
void uninstall(const InstalledApp& app, const QStringList& programs, const QList<Leftover>& leftovers, const Sources& sources,
               std::function<void(const Outcome&)> done);

// Directly in one of the folders, or one folder below.
bool isInAppFolder(const QString& path, const QStringList& roots);

} // namespace AppUninstaller
} // namespace sprylo
