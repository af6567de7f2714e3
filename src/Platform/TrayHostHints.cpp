/*
 * Opens its own short-lived xcb connection, finds the window that owns the default screen's tray
 * selection, reads the colours set on it and turns the foreground into a brightness. Each request
 * needs the reply to the one before, and a missing or unusable reply ends the query without an
 * answer. Smart pointers hold the connection and replies, so the early returns release them.
 */
#include "Platform/TrayHostHints.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace sprylo::TrayHostHints {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Passes only_if_exists as 1, so a name that nobody has interned is not created and comes back as
// XCB_ATOM_NONE, as does a failed request.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

std::optional<bool> panelIsDark(const QByteArray& display)
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return std::nullopt;
    int screen = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(name.constData(), &screen));
    if (!c || xcb_connection_has_error(c.get()))
        return std::nullopt;
    const xcb_atom_t selection = atom(c.get(), "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    const xcb_atom_t colors = atom(c.get(), "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE)
        return std::nullopt;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c.get(), xcb_get_selection_owner(c.get(), selection), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    // Twelve cardinals: foreground, error, warning and success as red, green
    // and blue of 16 bits each. Only the foreground matters here.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(c.get(), xcb_get_property(c.get(), 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &std::free);
    // Twelve bytes are enough: a host that sets only the foreground still gets an answer.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < int(3 * sizeof(uint32_t)))
        return std::nullopt;
    const auto* rgb = static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
    // White (65535 three times) gives about 1, so a dark panel; black gives 0.
    const double luma = (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]) / 65535.0;
    return luma > 0.5;
}

} // namespace sprylo::TrayHostHints
