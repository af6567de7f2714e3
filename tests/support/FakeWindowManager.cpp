#include "FakeWindowManager.h"
#include "XAtom.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sprylo::test {

FakeWindowManager::FakeWindowManager()
{
    m_c = xcb_connect(nullptr, &m_screen);
    if (xcb_connection_has_error(m_c))
        return;
    xcb_ewmh_init_atoms_replies(&m_ewmh, xcb_ewmh_init_atoms(m_c, &m_ewmh), nullptr);
    m_root = m_ewmh.screens[m_screen]->root;
    m_protocols = internAtom(m_c, "WM_PROTOCOLS");
    m_deleteWindow = internAtom(m_c, "WM_DELETE_WINDOW");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    // The server outlives the window manager of a test before (it does not
    // reset): start from no clients and no active window.
    xcb_ewmh_set_active_window(&m_ewmh, m_screen, XCB_WINDOW_NONE);
    publishClients();
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &FakeWindowManager::pump);
    m_timer.start();
}

FakeWindowManager::~FakeWindowManager()
{
    if (isConnected())
        xcb_ewmh_connection_wipe(&m_ewmh);
    xcb_disconnect(m_c);
}

bool FakeWindowManager::isConnected() const
{
    return m_c && !xcb_connection_has_error(m_c);
}

uint32_t FakeWindowManager::createWindow(uint32_t pid, const QByteArray& wmClass)
{
    const xcb_window_t w = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_ewmh.screens[m_screen]->root_visual, 0, nullptr);
    xcb_ewmh_set_wm_pid(&m_ewmh, w, pid);
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(wmClass.size()),
                        wmClass.constData());
    m_windows.push_back(w);
    publishClients();
    return w;
}

void FakeWindowManager::activate(uint32_t window)
{
    xcb_ewmh_set_active_window(&m_ewmh, m_screen, window);
    xcb_flush(m_c);
}

QList<uint32_t> FakeWindowManager::closeRequests()
{
    pump();
    return m_closed;
}

QList<uint32_t> FakeWindowManager::clients()
{
    pump();
    return QList<uint32_t>(m_windows.begin(), m_windows.end());
}

std::optional<uint32_t> FakeWindowManager::windowPid(uint32_t window)
{
    uint32_t pid = 0;
    if (!xcb_ewmh_get_wm_pid_reply(&m_ewmh, xcb_ewmh_get_wm_pid(&m_ewmh, window), &pid, nullptr))
        return std::nullopt;
    return pid;
}

void FakeWindowManager::publishClients()
{
    xcb_ewmh_set_client_list(&m_ewmh, m_screen, uint32_t(m_windows.size()), m_windows.data());
    xcb_flush(m_c);
}

bool FakeWindowManager::takesDeleteWindow(uint32_t window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, m_protocols, XCB_ATOM_ATOM, 0, 32), nullptr);
    bool takes = false;
    if (reply) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        takes = std::find(atoms, atoms + count, m_deleteWindow) != atoms + count;
        std::free(reply);
    }
    return takes;
}

void FakeWindowManager::pump()
{
    if (!isConnected())
        return;
    bool changed = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
        switch (e->response_type & ~0x80) {
        case XCB_MAP_NOTIFY: {
            const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (!m->override_redirect && std::find(m_windows.begin(), m_windows.end(), m->window) == m_windows.end()) {
                m_windows.push_back(m->window);
                changed = true;
            }
            break;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t w = (e->response_type & ~0x80) == XCB_UNMAP_NOTIFY
                ? reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window
                : reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window;
            const auto at = std::find(m_windows.begin(), m_windows.end(), w);
            if (at != m_windows.end()) {
                m_windows.erase(at);
                changed = true;
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            if (m->type != m_ewmh._NET_CLOSE_WINDOW)
                break;
            m_closed << m->window;
            if (takesDeleteWindow(m->window)) {
                xcb_client_message_event_t message {};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = m->window;
                message.type = m_protocols;
                message.data.data32[0] = m_deleteWindow;
                message.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(m_c, 0, m->window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
                xcb_flush(m_c);
            }
            break;
        }
        default: break;
        }
        std::free(e);
    }
    if (changed)
        publishClients();
}

} // namespace sprylo::test
