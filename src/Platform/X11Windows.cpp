#include "Platform/X11Windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>

namespace sprylo {

struct X11Windows::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh {};
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = 0;

    ~Connection()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (connection)
            xcb_disconnect(connection);
    }
};

std::unique_ptr<X11Windows> X11Windows::open(const QByteArray& display)
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return nullptr;
    auto c = std::make_unique<Connection>();
    c->connection = xcb_connect(name.constData(), &c->screen);
    if (!c->connection || xcb_connection_has_error(c->connection))
        return nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c->connection, &c->ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&c->ewmh, cookies, nullptr))
        return nullptr;
    c->ewmhReady = true;
    if (c->screen < 0 || c->screen >= c->ewmh.nb_screens)
        return nullptr;
    c->root = c->ewmh.screens[c->screen]->root;
    std::unique_ptr<X11Windows> windows(new X11Windows);
    windows->d = std::move(c);
    return windows;
}

X11Windows::~X11Windows() = default;

int X11Windows::fileDescriptor() const
{
    return xcb_get_file_descriptor(d->connection);
}

bool X11Windows::isConnected() const
{
    return xcb_connection_has_error(d->connection) == 0;
}

std::optional<uint32_t> X11Windows::activeWindow() const
{
    xcb_window_t window = 0;
    if (!xcb_ewmh_get_active_window_reply(&d->ewmh, xcb_ewmh_get_active_window(&d->ewmh, d->screen), &window, nullptr)
        || window == XCB_WINDOW_NONE)
        return std::nullopt;
    return window;
}

QList<uint32_t> X11Windows::clientWindows() const
{
    xcb_ewmh_get_windows_reply_t reply;
    QList<uint32_t> windows;
    if (!xcb_ewmh_get_client_list_reply(&d->ewmh, xcb_ewmh_get_client_list(&d->ewmh, d->screen), &reply, nullptr))
        return windows;
    for (uint32_t i = 0; i < reply.windows_len; ++i)
        windows.append(reply.windows[i]);
    xcb_ewmh_get_windows_reply_wipe(&reply);
    return windows;
}

std::optional<int32_t> X11Windows::processId(uint32_t window) const
{
    uint32_t pid = 0;
    if (!xcb_ewmh_get_wm_pid_reply(&d->ewmh, xcb_ewmh_get_wm_pid(&d->ewmh, window), &pid, nullptr) || pid == 0)
        return std::nullopt;
    return int32_t(pid);
}

std::optional<QPair<QString, QString>> X11Windows::windowClass(uint32_t window) const
{
    const auto cookie = xcb_get_property(d->connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(d->connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply);
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)), length);
    std::free(reply);
    if (value.isEmpty())
        return std::nullopt;
    const QList<QByteArray> parts = value.split('\0');
    return QPair<QString, QString>(QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1)));
}

bool X11Windows::requestClose(uint32_t window)
{
    // Source indication 2: a pager or similar tool acting for the user.
    const auto cookie = xcb_ewmh_request_close_window(&d->ewmh, d->screen, window, XCB_CURRENT_TIME,
                                                      XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    if (xcb_generic_error_t* error = xcb_request_check(d->connection, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

void X11Windows::watchActiveWindow()
{
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(d->connection, d->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d->connection);
}

bool X11Windows::takeActiveWindowChange()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(d->connection)) {
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == d->root && property->atom == d->ewmh._NET_ACTIVE_WINDOW)
                changed = true;
        }
        std::free(event);
    }
    return changed;
}

} // namespace sprylo
