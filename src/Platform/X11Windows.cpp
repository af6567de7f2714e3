/*
 * Wraps one xcb connection and asks the window manager's and clients' properties over it. open()
 * builds the Connection step by step and hands it over only when complete, so every other method
 * may use d without checking it. Each query sends its request and waits for the reply, and a
 * failed reply becomes an absent or empty result. Changes of the active window arrive as events
 * instead: watchActiveWindow() has to select them before takeActiveWindowChange() can find any.
 */
#include "Platform/X11Windows.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>

namespace sprylo {

// Owns the xcb resources, so each early return in open() releases what it had reached so far.
struct X11Windows::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh {};
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = 0;
    bool clientIds = false; // the server answers X-Resource 1.2's client-id query

    ~Connection()
    {
        // Set only after the atom replies succeeded, so a half-made EWMH state is not wiped here.
        // The wipe comes before the disconnect because that state belongs to the connection.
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
    // xcb_connect() returns an object even when it fails, so the error has to be asked for; that
    // object still needs the disconnect in ~Connection().
    if (!c->connection || xcb_connection_has_error(c->connection))
        return nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c->connection, &c->ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&c->ewmh, cookies, nullptr))
        return nullptr;
    c->ewmhReady = true;
    // The screen number comes from the display name, as 1 from ":0.1", and indexes the EWMH screen
    // array below.
    if (c->screen < 0 || c->screen >= c->ewmh.nb_screens)
        return nullptr;
    c->root = c->ewmh.screens[c->screen]->root;
    // X-Resource 1.2 tells which process owns a client's resources, for the
    // windows that carry no _NET_WM_PID (xeyes, xterm and other classic
    // clients built on Xlib alone).
    if (const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c->connection, &xcb_res_id);
        extension && extension->present) {
        if (xcb_res_query_version_reply_t* version = xcb_res_query_version_reply(
                c->connection, xcb_res_query_version(c->connection, 1, 2), nullptr)) {
            // 1.2 and 2.0 pass, 1.1 does not.
            c->clientIds = version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2);
            std::free(version);
        }
    }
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
    // The reply is filled only on success, so the failure path must not wipe it. The ids are
    // copied out before the wipe frees them.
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
    // A pid of 0 counts as not set and falls through to the server's own record.
    if (xcb_ewmh_get_wm_pid_reply(&d->ewmh, xcb_ewmh_get_wm_pid(&d->ewmh, window), &pid, nullptr) && pid != 0)
        return int32_t(pid);
    return clientProcessId(window);
}

std::optional<int32_t> X11Windows::clientProcessId(uint32_t window) const
{
    if (!d->clientIds)
        return std::nullopt;
    // The server's own record of the client that created the window; it
    // knows the pid only of clients on this machine.
    xcb_res_client_id_spec_t spec {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(
        d->connection, xcb_res_query_client_ids(d->connection, 1, &spec), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<int32_t> pid;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem > 0 && !pid; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || xcb_res_client_id_value_value_length(it.data) < 1)
            continue;
        // Takes the first value that fits a positive int32_t. The iterator points into the reply,
        // which may be freed only after the loop.
        if (const uint32_t value = *xcb_res_client_id_value_value(it.data); value > 0 && value <= uint32_t(INT32_MAX))
            pid = int32_t(value);
    }
    std::free(reply);
    return pid;
}

std::optional<QPair<QString, QString>> X11Windows::windowClass(uint32_t window) const
{
    // The length is in units of four bytes, so at most 1024 bytes of the property are fetched.
    const auto cookie = xcb_get_property(d->connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(d->connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply);
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)), length);
    std::free(reply);
    if (value.isEmpty())
        return std::nullopt;
    // "gimp", NUL, "Gimp", NUL splits into "gimp", "Gimp" and an empty part. value() gives an
    // empty name instead of failing when the second one is missing.
    const QList<QByteArray> parts = value.split('\0');
    return QPair<QString, QString>(QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1)));
}

bool X11Windows::requestClose(uint32_t window)
{
    // Source indication 2: a pager or similar tool acting for the user.
    const auto cookie = xcb_ewmh_request_close_window(&d->ewmh, d->screen, window, XCB_CURRENT_TIME,
                                                      XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    // Waits until the server has dealt with the request. True means that no error came back, not
    // that the window has closed.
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
    // No reply is awaited here, so without the flush the request could stay in xcb's output
    // buffer.
    xcb_flush(d->connection);
}

bool X11Windows::takeActiveWindowChange()
{
    bool changed = false;
    // Drains the queue instead of stopping at the first match: events left in xcb's memory would
    // not make the socket readable again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(d->connection)) {
        // The top bit marks events sent by another client, so 0x9c and 0x1c are both a
        // PropertyNotify.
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
