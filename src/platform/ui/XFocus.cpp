#include "platform/ui/XFocus.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ui/Xcb.h"

namespace {

using Clock = std::chrono::steady_clock;

using plat::detail::toolkitConnection;
template <class T>
using Reply = plat::detail::XcbReply<T>;

// A connection of the platform's own to the toolkit's display. The focus requests go out on it:
// a request that comes too late (the window it names was unmapped meanwhile) fails there, quietly,
// instead of in the toolkit's log; and the server's time is read on it, from an event that only
// this connection waits for.
class Own {
public:
    static Own* get()
    {
        static std::unique_ptr<Own> own;
        if (!own || xcb_connection_has_error(own->connection_)) {
            own.reset(new Own());
            if (!own->clock_)
                own.reset();
        }
        return own.get();
    }
    ~Own() { xcb_disconnect(connection_); }

    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const char* name) { return plat::detail::atomNamed(connection_, name); }

    xcb_window_t focus()
    {
        const Reply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
    }

    xcb_window_t parentOf(xcb_window_t window)
    {
        const Reply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        return reply ? reply->parent : static_cast<xcb_window_t>(XCB_NONE);
    }

    bool viewable(xcb_window_t window)
    {
        const Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The server's time now: the time of a property change of our own (the way the ICCCM gives a
    // client a timestamp), or the server's current time when none comes.
    xcb_timestamp_t serverTime()
    {
        drain();
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clock_, clockAtom_, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection_);
        const auto deadline = Clock::now() + std::chrono::milliseconds(200);
        for (;;) {
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                    if (change->window == clock_)
                        return change->time;
                }
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_))
                return XCB_CURRENT_TIME;
            pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&readable, 1, static_cast<int>(left.count()));
        }
    }

    // Gives the focus to the window, to go back to the window's parent (the screen's root window
    // for a top-level one) should that window unmap without handing it on. Done when it returns.
    void giveFocus(xcb_window_t window)
    {
        const xcb_timestamp_t now = serverTime();
        Reply<xcb_generic_error_t> refused(xcb_request_check(
            connection_, xcb_set_input_focus_checked(connection_, XCB_INPUT_FOCUS_PARENT, window, now)));
    }

private:
    Own()
    {
        const plat::detail::OwnXConnection own = plat::detail::connectToDisplay(plat::detail::toolkitDisplayName());
        connection_ = own.connection;
        root_ = own.root;
        if (!root_)
            return;
        clockAtom_ = atom("_TICKET_COUNTER_CLOCK");
        if (clockAtom_ == XCB_ATOM_NONE)
            return;
        const xcb_window_t clock = xcb_generate_id(connection_);
        const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, clock, root_, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &propertyChanges);
        clock_ = clock;
    }

    void drain()
    {
        while (Reply<xcb_generic_event_t> stale{xcb_poll_for_event(connection_)}) {
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t clock_ = XCB_NONE;
    xcb_atom_t clockAtom_ = XCB_ATOM_NONE;
};

// A window of the program's own that takes the focus when a window holding it closes and none of
// the program's windows is left on screen to take it, until the next one shows (the sales window
// after the login dialog, the login dialog after the logout). It is mapped for the run, out of the
// screen and of the window manager's hands, invisible and without size; the keys it receives come
// to the toolkit's connection like any other, where the program reads them. It carries the
// program's process number, as the program's other windows do.
xcb_window_t keyKeeper(xcb_connection_t* toolkit, Own& own)
{
    static xcb_window_t keeper = XCB_NONE;
    if (keeper == XCB_NONE) {
        keeper = xcb_generate_id(toolkit);
        const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(toolkit, XCB_COPY_FROM_PARENT, keeper, own.root(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(toolkit, XCB_PROP_MODE_REPLACE, keeper, own.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        xcb_map_window(toolkit, keeper);
        // Mapped before anyone is asked to give it the focus from the other connection.
        Reply<xcb_get_input_focus_reply_t> done(
            xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
    }
    return keeper;
}

xcb_window_t windowOf(QWidget* widget)
{
    return widget && widget->internalWinId() ? static_cast<xcb_window_t>(widget->internalWinId())
                                             : static_cast<xcb_window_t>(XCB_NONE);
}

// The program's window (a top-level, or the key keeper) that the X window is or lies in; none
// when it is no window of the program.
xcb_window_t programWindowHolding(Own& own, xcb_window_t window, xcb_window_t keeper)
{
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (int depth = 0; depth < 32 && window > XCB_INPUT_FOCUS_POINTER_ROOT && window != own.root(); ++depth) {
        if (window == keeper)
            return window;
        for (QWidget* top : topLevels)
            if (windowOf(top) == window)
                return window;
        window = own.parentOf(window);
    }
    return XCB_NONE;
}

}  // namespace

plat::detail::FocusHandOver::FocusHandOver(QWidget* leaving, QWidget* next)
{
    xcb_connection_t* toolkit = toolkitConnection();
    if (!toolkit || windowOf(leaving) == XCB_NONE)
        return;
    Own* own = Own::get();
    if (!own)
        return;
    const xcb_window_t keeper = keyKeeper(toolkit, *own);
    if (programWindowHolding(*own, own->focus(), keeper) == XCB_NONE)
        return;
    xcb_window_t target = next && next != leaving ? windowOf(next) : static_cast<xcb_window_t>(XCB_NONE);
    if (target == XCB_NONE || !own->viewable(target))
        target = keeper;
    target_ = target;
    own->giveFocus(target);
    // The manager may still give the leaving window the focus back (an earlier activation of it)
    // before it unmaps, and the unmap then sends the focus to the pointer's root. So the focus is
    // given on once more and the window unmapped in one write on the toolkit's connection: the
    // server carries the two out together, with no key and no request of the manager's between
    // them. The toolkit's own unmap that follows finds the window unmapped already.
    xcb_set_input_focus(toolkit, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
    xcb_unmap_window(toolkit, windowOf(leaving));
    xcb_flush(toolkit);
}

void plat::detail::FocusHandOver::unmapped()
{
    xcb_connection_t* toolkit = toolkitConnection();
    Own* own = toolkit ? Own::get() : nullptr;
    if (target_ == XCB_NONE || !own)
        return;
    // The toolkit's unmap request has been carried out once a reply on its connection came back.
    Reply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
    own->giveFocus(target_);
}

bool plat::detail::holdsXFocus(QWidget* window)
{
    xcb_connection_t* toolkit = toolkitConnection();
    const xcb_window_t id = windowOf(window);
    Own* own = toolkit && id != XCB_NONE ? Own::get() : nullptr;
    if (!own)
        return false;
    xcb_window_t focus = own->focus();
    for (int depth = 0; depth < 32 && focus > XCB_INPUT_FOCUS_POINTER_ROOT && focus != own->root(); ++depth) {
        if (focus == id)
            return true;
        focus = own->parentOf(focus);
    }
    return false;
}

void plat::detail::nameOwner(QWidget* window, QWidget* owner)
{
    xcb_connection_t* toolkit = toolkitConnection();
    const xcb_window_t id = windowOf(window);
    if (!toolkit || id == XCB_NONE)
        return;
    const xcb_window_t ownerId = owner && owner != window ? windowOf(owner) : static_cast<xcb_window_t>(XCB_NONE);
    if (ownerId == XCB_NONE)
        return;
    xcb_change_property(toolkit, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &ownerId);
    xcb_flush(toolkit);
}
