#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sprylo {

// Dependency folders ("node_modules") of projects nobody touched for 90 days,
// looked for only in the usual project folders of the home folder.
namespace StaleProjects {

inline const QStringList projectFolders {QStringLiteral("Developer"), QStringLiteral("Projects"), QStringLiteral("Code"),
                                         QStringLiteral("code"),      QStringLiteral("src"),      QStringLiteral("dev"),
                                         QStringLiteral("GitHub"),    QStringLiteral("repos"),    QStringLiteral("workspace"),
                                         QStringLiteral("Sites")};
inline constexpr double stalenessWindow = 7'776'000.0; // 90 days
inline constexpr int searchDepthLimit = 5;

// The project roots that exist, in table order, each folder once.
QStringList existingProjectFolders(const QString& home);
// The "node_modules" folders of stale projects under those roots, as the
// file system's bytes.
QList<QByteArray> nodeModules(const QString& home, const QDateTime& now);
// Whether nothing in the project (outside node_modules and inside .git) changed since the window.
bool isStale(const QString& project, const QDateTime& now);
bool isStale(const QByteArray& project, const QDateTime& now);

} // namespace StaleProjects
} // namespace sprylo
