#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// Data folders of simulator devices whose runtime is no longer installed, as
// the developer directory's simulator tool reports them. Where no such tool
// exists (every Linux machine), nothing is found.
namespace UnavailableSimulators {

std::optional<QString> simctlPath();
QStringList deviceFolders();
// Identifiers of the installed runtimes; nothing when either output is not of the expected shape.
std::optional<QSet<QString>> knownRuntimes(const QByteArray& runtimes, const QByteArray& images);
QStringList parse(const QByteArray& devices, const QSet<QString>& knownRuntimes);
QString osVersion(const QString& runtime);
QString label(const QString& deviceFolder);

} // namespace UnavailableSimulators
} // namespace sprylo
