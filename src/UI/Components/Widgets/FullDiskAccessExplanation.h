#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace sprylo {

// What reading the whole home folder gives and why Sprylo may be without it.
// On Linux only a Flatpak sandbox that was not given the home folder keeps
// Sprylo out of the user's own folders, so the texts speak of that.
namespace FullDiskAccessExplanation {

// (title, text) in order.
const QList<QPair<QString, QString>>& points();
// Each point as "<title>: <text>", one blank line between them.
QString text();
// The subject of the info button that shows `text`.
QString subject();
// The command that gives the sandboxed program the home folder; shown and
// copied for the user, never run by Sprylo.
QString grantCommand();
// What granting it means here: the command on the clipboard, and the title
// of the button that puts it there.
void copyGrantCommand();
QString grantButtonTitle();

} // namespace FullDiskAccessExplanation
} // namespace sprylo
