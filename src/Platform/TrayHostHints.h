#pragma once

#include <QByteArray>

#include <optional>

namespace sprylo {

// What the tray's host says about the panel the icon sits on. An X11 system
// tray may name the colours it wants its icons drawn in
// (_NET_SYSTEM_TRAY_COLORS on the owner of _NET_SYSTEM_TRAY_Sn); a light
// foreground means a dark panel. Absent where the host says nothing: no X11
// tray, or a StatusNotifier host, which draws the panel its own way.
namespace TrayHostHints {

// Blocking: one short round trip to the X server (default: $DISPLAY).
std::optional<bool> panelIsDark(const QByteArray& display = {});

} // namespace TrayHostHints
} // namespace sprylo
