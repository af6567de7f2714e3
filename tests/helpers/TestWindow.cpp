// A small X client that plays an application in tests: one top-level window
// carrying its pid and class, taking part in WM_DELETE_WINDOW, holding some
// memory of its own. It quits when asked to close, unless told to ignore
// the request (as an application asking to save would stay), and when the
// X server goes away. Without _NET_WM_PID it plays a classic Xlib client
// (xeyes, xterm), whose windows do not say whose they are.
//
//   sprylo-test-window [--hold-mib N] [--ignore-close] [--class NAME] [--no-wm-pid]
#include "XAtom.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

using sprylo::test::internAtom;

int main(int argc, char** argv)
{
    long holdMiB = 0;
    bool ignoreClose = false;
    bool withPid = true;
    std::string cls = "sprylo-test-window";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hold-mib" && i + 1 < argc)
            holdMiB = std::atol(argv[++i]);
        else if (arg == "--ignore-close")
            ignoreClose = true;
        else if (arg == "--class" && i + 1 < argc)
            cls = argv[++i];
        else if (arg == "--no-wm-pid")
            withPid = false;
    }

    // Touched, so it is resident and counts in the footprint.
    std::vector<char> held(size_t(holdMiB) * 1024 * 1024);
    for (size_t i = 0; i < held.size(); i += 4096)
        held[i] = char(i);

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    const uint32_t pid = uint32_t(::getpid());
    if (withPid)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const std::string wmClass = cls + '\0' + cls + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(wmClass.size()),
                        wmClass.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(cls.size()), cls.data());
    const xcb_atom_t protocols = internAtom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = internAtom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    xcb_map_window(c, window);
    xcb_flush(c);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow && !ignoreClose) {
                std::free(event);
                xcb_disconnect(c);
                return 0;
            }
        }
        std::free(event);
    }
    // The server went away.
    xcb_disconnect(c);
    return 0;
}
