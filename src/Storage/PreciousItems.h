#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// The files and folders Sprylo never moves to the Trash, whoever asks: keys
// and saved passwords, media libraries, mail, and the desktop's own data.
// Each answer is a sentence the user sees, naming what the item is.
namespace PreciousItems {

// Whether the item is itself precious or lies inside something precious.
// Paths are compared by lower-cased components, so letter case never matters.
std::optional<QString> reason(const QString& path, const QString& home);

// Whether moving this folder would take something precious along: it lies
// above a precious place of the home folder, or holds a media library.
std::optional<QString> reasonInside(const QString& path, const QString& home);

// A path's components, lower-cased.
QStringList components(const QString& path);

// The rules for the data folders, given the components below the Library
// (the first one naming the kind: "caches", "logs", "application support",
// "containers").
std::optional<QString> macOSDataReason(const QStringList& belowLibrary);

} // namespace PreciousItems
} // namespace sprylo
