#pragma once

#include <QIcon>
#include <QPixmap>

class QWidget;

namespace sprylo {

// Sprylo's own icon: the one installed in the desktop's icon theme, else the
// copy built into the program (a build run from its folder, a theme without
// it).
namespace ProgramIcon {

QIcon icon();
// The icon at `side` points, at the widget's pixel ratio.
QPixmap pixmap(int side, const QWidget* in);
// Gives every window of the program the icon (those that set none of their own).
void install();

} // namespace ProgramIcon
} // namespace sprylo
