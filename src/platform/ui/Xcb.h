#pragma once
// What the platform's X code shares: replies freed as libxcb hands them out, atoms by name, the
// toolkit's own connection, and connections of the platform's own to the toolkit's display.
// Internal to the platform.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace plat::detail {

struct FreeXcbReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeXcbReply>;

// The atom of that name (made when the server has none yet); XCB_ATOM_NONE when it gives none.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name);

// The toolkit's connection to its X display; null on another platform.
xcb_connection_t* toolkitConnection();

// The name of the toolkit's X display, for a connection of the platform's own to it; empty on
// another platform.
std::string toolkitDisplayName();

// A connection of the platform's own to a display (the default one when the name is empty), and
// the root window of its screen. A connection that failed is still there to be disconnected, with
// no root (0).
struct OwnXConnection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};
OwnXConnection connectToDisplay(const std::string& display);

}  // namespace plat::detail
