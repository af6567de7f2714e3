#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace sprylo::test {

// The atom of a name on the X server, interned when missing; none on failure.
inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

} // namespace sprylo::test
