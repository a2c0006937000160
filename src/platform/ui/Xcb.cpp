/*
 * Reaches the toolkit's own X connection and display name, interns atoms by name, and opens
 * connections of the platform's own to that display. toolkitDisplayName relies on
 * toolkitConnection having confirmed the xcb platform before it reads the X11 native interface.
 */
#include "platform/ui/Xcb.h"

#include <QGuiApplication>
#include <cstring>

// Last: Xlib's macros would rename what Qt's headers declare. Only the display's name is read.
#include <X11/Xlib.h>

xcb_atom_t plat::detail::atomNamed(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to make the atom when it has none; a failed request leaves the reply
    // null, hence XCB_ATOM_NONE.
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_connection_t* plat::detail::toolkitConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::string plat::detail::toolkitDisplayName()
{
    if (!toolkitConnection())
        return {};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The display Xlib opened comes first; without one, the DISPLAY environment variable.
    const char* name = x11->display() ? DisplayString(x11->display()) : std::getenv("DISPLAY");
    return name ? name : "";
}

plat::detail::OwnXConnection plat::detail::connectToDisplay(const std::string& display)
{
    OwnXConnection own;
    int screen = 0;
    own.connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
    // A failed connection still goes back, root 0, for the caller to disconnect.
    if (xcb_connection_has_error(own.connection))
        return own;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(own.connection));
    // Steps to the screen xcb_connect chose, e.g. screen 1 skips the first root; too few screens
    // leave no root.
    for (int i = 0; i < screen && roots.rem; ++i)
        xcb_screen_next(&roots);
    if (roots.rem)
        own.root = roots.data->root;
    return own;
}
