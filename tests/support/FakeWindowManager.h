#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace sprylo::test {

// The test's own window manager on a private X server: it keeps
// _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW, lists the top-level windows
// clients map, and passes a close request (_NET_CLOSE_WINDOW) on to the
// window as WM_DELETE_WINDOW, as a real window manager does. It also makes
// windows of its own for processes a fixture only pretends exist.
class FakeWindowManager : public QObject {
public:
    FakeWindowManager();
    ~FakeWindowManager() override;

    bool isConnected() const;
    // A window standing for a process with this pid and WM_CLASS ("instance\0Class\0").
    uint32_t createWindow(uint32_t pid, const QByteArray& wmClass);
    void activate(uint32_t window);
    // Windows a close was asked for, so far.
    QList<uint32_t> closeRequests();
    // The windows in the client list now.
    QList<uint32_t> clients();
    // The pid a window carries.
    std::optional<uint32_t> windowPid(uint32_t window);

private:
    void pump();
    void publishClients();
    bool takesDeleteWindow(uint32_t window);

    xcb_connection_t* m_c = nullptr;
    xcb_ewmh_connection_t m_ewmh {};
    int m_screen = 0;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
    std::vector<xcb_window_t> m_windows;
    QList<uint32_t> m_closed;
    QTimer m_timer;
};

} // namespace sprylo::test
