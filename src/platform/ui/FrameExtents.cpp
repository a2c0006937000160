#include "platform/ui/FrameExtents.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The names this asks the X server about, looked up once for the connection: the dialogs ask for
// their frame several times each showing.
struct FrameAtoms {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t request = XCB_ATOM_NONE, extents = XCB_ATOM_NONE, supported = XCB_ATOM_NONE;
};

const FrameAtoms& frameAtoms(xcb_connection_t* connection)
{
    static FrameAtoms atoms;
    if (atoms.connection != connection) {
        atoms.connection = connection;
        atoms.request = atomNamed(connection, "_NET_REQUEST_FRAME_EXTENTS");
        atoms.extents = atomNamed(connection, "_NET_FRAME_EXTENTS");
        atoms.supported = atomNamed(connection, "_NET_SUPPORTED");
    }
    return atoms;
}

// Left, right, top and bottom, as the window manager wrote them on the window.
bool readFrameExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents, QMargins& margins)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return false;
    const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    margins = QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]), static_cast<int>(value[1]),
                       static_cast<int>(value[3]));
    return true;
}

// Whether the window manager now running says that it estimates frames for windows not yet
// shown; without one (a kiosk) nobody would answer.
bool managerEstimatesFrames(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t supported, xcb_atom_t request)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == request)
            return true;
    return false;
}

QMargins estimatedFrame(QWidget* widget)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const auto window = static_cast<xcb_window_t>(widget->winId());
    const FrameAtoms& atoms = frameAtoms(connection);
    const xcb_atom_t request = atoms.request, extents = atoms.extents;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QMargins margins;
    // A window the manager framed before and let go when it was hidden keeps the extents it was
    // left with, which may be none at all: only a real frame counts, anything else is asked anew.
    if (readFrameExtents(connection, window, extents, margins) && !margins.isNull())
        return margins;
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        !managerEstimatesFrames(connection, root, atoms.supported, request))
        return {};
    // The answer is told from what was there before by the property coming back.
    xcb_delete_property(connection, window, extents);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    // The manager answers within milliseconds; one that does not gets a bounded wait, after which
    // the window counts as frameless until it is framed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!readFrameExtents(connection, window, extents, margins)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return margins;
}

}  // namespace

QMargins plat::detail::frameMarginsOf(QWidget* widget)
{
    widget->winId();  // the platform window knows its frame once it exists
    QWindow* window = widget->windowHandle();
    if (!window)
        return {};
    const QMargins frame = window->frameMargins();
    if (!frame.isNull() || widget->isVisible())
        return frame;
    return estimatedFrame(widget);
}
