#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace sprylo {

// Whether the desktop session's display answers, asked before any window
// exists: Qt aborts the whole program when it cannot open one.
namespace DisplayConnection {

// True when the display Qt will use can be reached: the X server named by
// DISPLAY, or the Wayland compositor named by WAYLAND_DISPLAY when Qt has
// its Wayland plugin. A platform chosen in QT_QPA_PLATFORM that needs no
// desktop display (offscreen, vnc, …) counts as reachable.
bool isReachable(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The X server named `display` accepts a connection.
bool x11Answers(const QByteArray& display);
// The Wayland socket named `display` (a name in `runtimeDir`, or a path) accepts a connection.
bool waylandAnswers(const QString& display, const QString& runtimeDir);

} // namespace DisplayConnection
} // namespace sprylo
