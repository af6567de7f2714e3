#pragma once

#include "Platform/ResolvedPath.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

struct RunningApp;

// Which running application uses a path, judged by the folders an
// application of that identity and name keeps for itself: its settings and
// data in the XDG folders, its caches, its logs, its Flatpak data.
class InUseGuard {
public:
    // A running application as the in-use test sees it.
    struct OpenApp {
        QString name;                      // the application's name, or its identifier when it has none
        QString bundleIdentifier;          // desktop-file id or Flatpak id, through the alias table
        std::optional<QString> bundlePath; // where the application itself lies, when known
        QStringList otherNames;            // further names its folders may carry
        bool operator==(const OpenApp&) const = default;
    };

    // Where the running applications come from: the user's applications,
    // and the name of the application each of its processes belongs to.
    // Each function left out is the system's; tests give their own.
    struct Source {
        std::function<QList<OpenApp>()> apps;
        std::function<QHash<int32_t, QString>()> appNamesByPid;
    };
    // The user's running applications as RunningApps reads them.
    static Source systemSource();
    // The in-use view of applications read by RunningApps.
    static QList<OpenApp> fromApplications(const QList<RunningApp>& applications);

    // The running applications the source gives (the system's when it
    // gives none); those without an identifier are left out.
    static QList<OpenApp> runningApps(const Source& source = {});

    // The first application of the list that uses the path (the path lies in
    // one of its folders, is one, or holds one), or none.
    static std::optional<OpenApp> appUsing(const QString& path, const QList<OpenApp>& apps);
    // The same for a path already in its comparison form, the applications'
    // folders resolved through `table` (kept over a run of checks).
    static std::optional<OpenApp> appUsing(const QString& normalizedPath, const QList<OpenApp>& apps,
                                           const ResolvedPath::FolderTable& table);

    // The places the application is taken to use.
    static QStringList folders(const OpenApp& app);

    // The comparison form of a path: parent resolved, last name kept, lower-cased.
    static QString normalized(const QString& path);
};

} // namespace sprylo
