#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace sprylo {

// The top-level windows an X11 window manager lists (EWMH), through xcb:
// the active window, each window's process and class, and the polite close
// request. Only windows of X11 clients exist here: under Wayland, XWayland
// shows none of the native Wayland windows.
class X11Windows {
public:
    // A connection to the display (default: $DISPLAY); null when no X
    // server answers.
    static std::unique_ptr<X11Windows> open(const QByteArray& display = {});
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    // The connection's socket, for a notifier that calls takeActiveWindowChange().
    int fileDescriptor() const;
    // False once the server has gone away.
    bool isConnected() const;

    std::optional<uint32_t> activeWindow() const; // _NET_ACTIVE_WINDOW, absent for none
    QList<uint32_t> clientWindows() const;        // _NET_CLIENT_LIST
    // The window's process: its _NET_WM_PID, else the pid the X server
    // records for the client that made it (X-Resource); absent for a remote
    // client or a server without the extension.
    std::optional<int32_t> processId(uint32_t window) const;
    // WM_CLASS: instance and class names.
    std::optional<QPair<QString, QString>> windowClass(uint32_t window) const;

    // Asks the window manager to close the window (_NET_CLOSE_WINDOW), as the
    // window's close button would; the application may ask to save first.
    bool requestClose(uint32_t window);

    // Starts watching the root window's properties.
    void watchActiveWindow();
    // Reads pending events, those already taken from the socket first; true
    // when the active window changed.
    bool takeActiveWindowChange();

private:
    X11Windows() = default;
    std::optional<int32_t> clientProcessId(uint32_t window) const;
    struct Connection;
    std::unique_ptr<Connection> d;
};

} // namespace sprylo
