#include "platform/ui/XFocus.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/FrameExtents.h"
#include "platform/ui/KeyRouting.h"
#include "platform/ui/Xcb.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program holds the X server for a moment (see showOwned): nobody else is answered meanwhile.
bool serverHeld = false;

using plat::detail::toolkitConnection;
template <class T>
using Reply = plat::detail::XcbReply<T>;

enum class FocusPlace { program, otherProgram, nowhere };

// Questions to the X server on a connection of the platform's own, and focus given there: a
// request that comes too late (the window it names was unmapped meanwhile) fails there, quietly,
// instead of in the toolkit's log.
class XQueries {
public:
    explicit XQueries(const plat::detail::OwnXConnection& own) : connection_(own.connection), root_(own.root) { }
    ~XQueries() { xcb_disconnect(connection_); }
    XQueries(const XQueries&) = delete;
    XQueries& operator=(const XQueries&) = delete;

    xcb_connection_t* connection() const { return connection_; }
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

    std::vector<xcb_window_t> childrenOf(xcb_window_t window)
    {
        const Reply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!reply)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(reply.get());
        return {children, children + xcb_query_tree_children_length(reply.get())};
    }

    bool viewable(xcb_window_t window) { return mapState(window) == XCB_MAP_STATE_VIEWABLE; }

    // XCB_MAP_STATE_UNMAPPED, _UNVIEWABLE (mapped inside a window that is not: a frame the manager
    // hides) or _VIEWABLE; unmapped also for a window that is gone.
    uint8_t mapState(xcb_window_t window)
    {
        const Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return reply ? reply->map_state : static_cast<uint8_t>(XCB_MAP_STATE_UNMAPPED);
    }

    static constexpr int kIconic = 3;  // ICCCM's IconicState, a minimised window's

    // The state a window manager gave the window (ICCCM's WM_STATE: 1 shown, 3 minimised), -1 when
    // none manages it.
    int managedState(xcb_window_t window)
    {
        if (wmState_ == XCB_ATOM_NONE)
            wmState_ = atom("WM_STATE");
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, wmState_, wmState_, 0, 1), nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) < 4)
            return -1;
        return static_cast<int>(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
    }

    // The window a window manager announces itself by (its check window), none without one.
    xcb_window_t managerWindow()
    {
        if (check_ == XCB_ATOM_NONE)
            check_ = atom("_NET_SUPPORTING_WM_CHECK");
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, check_, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return XCB_NONE;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    }

    // Whether one client made both windows: the server gives each client a range of identifiers.
    bool sameClient(xcb_window_t one, xcb_window_t other) const
    {
        const uint32_t mask = xcb_get_setup(connection_)->resource_id_mask;
        return (one & ~mask) == (other & ~mask);
    }

    // Where the X input focus is, for the program whose toolkit made `program`: on a window of the
    // program's, on a window of another program's, or fallen to nowhere: on nothing, the pointer's
    // root, the root window, or a window of the window manager's own that frames no other
    // program's window (its check window, a panel, the frame of one of the program's windows).
    FocusPlace placeOf(xcb_window_t focus, xcb_window_t program)
    {
        if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root_)
            return FocusPlace::nowhere;
        xcb_window_t top = focus;
        for (xcb_window_t w = focus; w != XCB_NONE && w != root_; w = parentOf(w)) {
            if (sameClient(w, program))
                return FocusPlace::program;
            top = w;
        }
        const xcb_window_t manager = managerWindow();
        if (manager == XCB_NONE || !sameClient(focus, manager))
            return FocusPlace::otherProgram;
        return framesAnotherProgram(top, program) ? FocusPlace::otherProgram : FocusPlace::nowhere;
    }

protected:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;

private:
    // Whether a window of the manager's holds a window it took in for another program.
    bool framesAnotherProgram(xcb_window_t frame, xcb_window_t program)
    {
        std::vector<xcb_window_t> level{frame};
        for (int depth = 0; depth < 4 && !level.empty() && level.size() <= 64; ++depth) {
            std::vector<xcb_window_t> below;
            for (const xcb_window_t w : level) {
                if (managedState(w) >= 0 && !sameClient(w, program))
                    return true;
                const std::vector<xcb_window_t> children = childrenOf(w);
                below.insert(below.end(), children.begin(), children.end());
            }
            level = std::move(below);
        }
        return false;
    }

    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    xcb_atom_t check_ = XCB_ATOM_NONE;
};

// The platform's own connection on the UI thread. The server's time is read on it, from an event
// that only this connection waits for.
class Own : public XQueries {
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

    // Waits, for a short while at most, until the window manager has mapped the window, when it has
    // not yet carried out the map the toolkit asked it for. A window withdrawn before its map went
    // through is still mapped by the manager afterwards, and a manager may give it the focus then
    // (fluxbox does), which falls to the pointer's root as the manager lets the window go again: a
    // window shown and closed again by keys typed ahead goes once the manager has it.
    void waitForThePendingMap(xcb_window_t window)
    {
        // The manager has taken it in once it shows it, or keeps it minimised: mapped inside a frame
        // not yet shown, the manager is still at it, and a state it wrote may be one it has yet to
        // take back from the window's last showing.
        waitUntil(window,
                  [&] { return mapState(window) == XCB_MAP_STATE_VIEWABLE || managedState(window) == kIconic; });
    }

    // Waits, for a short while at most, until the window manager has let the window go, when the
    // program withdrew it and shows it again before the manager got to the withdrawal (as the ICCCM
    // asks of a program): a manager that lets it go after the new map unmaps a window the program
    // shows, for good, or takes it in twice and gives the focus to it as it lets it go. The manager
    // has let it go once the window is back on the root, without a state of the manager's (a
    // manager may write that state only after it has framed the window).
    void waitForTheWithdrawal(xcb_window_t window)
    {
        waitUntil(window, [&] { return parentOf(window) == root_ && managedState(window) <= 0; });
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
    // Waits until the condition holds (looked at once the window's changes are told on this
    // connection, and again at each change), 200 ms at most; at once without a window manager, which
    // alone makes a window wait.
    template <class Condition>
    void waitUntil(xcb_window_t window, Condition holds)
    {
        if (window == XCB_NONE || managerWindow() == XCB_NONE)
            return;
        const uint32_t changes = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &changes);
        const auto deadline = Clock::now() + std::chrono::milliseconds(200);
        while (!holds()) {
            bool changed = false;
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)})
                changed = true;
            if (changed)
                continue;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_))
                return;
            pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&readable, 1, static_cast<int>(left.count()));
        }
    }

    Own() : XQueries(plat::detail::connectToDisplay(plat::detail::toolkitDisplayName()))
    {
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

// The X window the program gave the keys to last (a window of its own, or the key keeper), or none.
std::atomic<uint32_t> keysWindow{XCB_NONE};
std::atomic<uint32_t> keeperWindow{XCB_NONE};

// The X input focus taken back when it falls off the program's windows while one of them holds the
// keys: a window manager may send it to the pointer's root, the root window or a window of its own
// as a window closes (fluxbox reverts it to the root when the window it counted as focused unmaps,
// after the program has handed it on), and a key typed then reaches nobody. A window of another
// program keeps it: the cashier, or that program, chose it. It is watched from a thread of its own,
// on a connection of its own, so that the focus comes back at once, also while the UI thread is
// busy (building the sales window after the login, say).
class FocusGuard {
public:
    static void start(uint32_t programClientWindow)
    {
        auto* guard = new FocusGuard(programClientWindow);  // lives as long as the program
        if (!guard->queries_.root()) {
            delete guard;
            return;
        }
        std::thread([guard] { guard->run(); }).detach();
    }

private:
    explicit FocusGuard(uint32_t programClientWindow)
        : queries_(plat::detail::connectToDisplay(plat::detail::toolkitDisplayName())), program_(programClientWindow)
    {
    }

    void watch(xcb_window_t window)
    {
        const uint32_t focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(queries_.connection(), window, XCB_CW_EVENT_MASK, &focusChanges);
    }

    void takeBackIfFallen()
    {
        if (queries_.placeOf(queries_.focus(), program_) != FocusPlace::nowhere)
            return;
        xcb_window_t target = keysWindow.load();
        if (target == XCB_NONE)
            return;
        if (const uint8_t state = queries_.mapState(target); state != XCB_MAP_STATE_VIEWABLE) {
            // Minimised, or on another desk of the manager's: the keys are the desktop's then.
            if (state == XCB_MAP_STATE_UNVIEWABLE || queries_.managedState(target) == XQueries::kIconic)
                return;
            // Asked to show and not mapped yet: the keeper takes the keys until it is; the program
            // hands them on from there.
            target = keeperWindow.load();
            if (target == XCB_NONE)
                return;
        }
        xcb_set_input_focus(queries_.connection(), XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
        xcb_flush(queries_.connection());
    }

    void run()
    {
        xcb_connection_t* c = queries_.connection();
        // The root learns of each window made on it (the program's among them) and of the focus
        // going to the root, the pointer's root or nothing.
        const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(c, queries_.root(), XCB_CW_EVENT_MASK, &rootEvents);
        for (const xcb_window_t w : queries_.childrenOf(queries_.root()))
            if (queries_.sameClient(w, program_))
                watch(w);
        xcb_flush(c);
        while (Reply<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto* made = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
                if (made->parent == queries_.root() && queries_.sameClient(made->window, program_)) {
                    watch(made->window);
                    xcb_flush(c);
                }
                break;
            }
            case XCB_FOCUS_OUT: {
                const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(event.get());
                // A grab (the window manager's shortcut) gives the keys back when it ends; a move to
                // a window inside this one, or the pointer's, leaves them where they were.
                if (out->event != queries_.root() && out->mode == XCB_NOTIFY_MODE_NORMAL &&
                    out->detail != XCB_NOTIFY_DETAIL_INFERIOR && out->detail != XCB_NOTIFY_DETAIL_POINTER)
                    takeBackIfFallen();
                break;
            }
            case XCB_FOCUS_IN: {
                const auto* in = reinterpret_cast<const xcb_focus_in_event_t*>(event.get());
                if (in->event == queries_.root() && in->mode == XCB_NOTIFY_MODE_NORMAL)
                    takeBackIfFallen();
                break;
            }
            default: break;
            }
        }
    }

    XQueries queries_;
    const uint32_t program_;  // a window the program's toolkit made: its identifiers' range
};

// No window the program no longer shows is asked to become active: the toolkit keeps the
// activation asked for before a window was mapped and sends it once the window's map comes back,
// even when the program hid the window meanwhile, and a window manager that carries it out gives
// the focus to a window that is about to go.
class LateActivations : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
            return false;
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (map->event != map->window)
            return false;
        // Dropped, the toolkit neither counts the window mapped nor sends what it kept for it.
        for (const QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && w->winId() == map->window)
                return !w->isVisible();
        return false;
    }
};

}  // namespace

void plat::detail::installFocusKeeping()
{
    static bool installed = false;
    xcb_connection_t* toolkit = toolkitConnection();
    Own* own = toolkit ? Own::get() : nullptr;
    if (installed || !own)
        return;
    installed = true;
    qApp->installNativeEventFilter(new LateActivations());
    keeperWindow = keyKeeper(toolkit, *own);
    FocusGuard::start(keeperWindow);
}

void plat::detail::keysGoTo(QWidget* window)
{
    // Also a window about to show for the first time: its native window is made now.
    if (window && toolkitConnection())
        keysWindow = static_cast<xcb_window_t>(window->window()->winId());
}

plat::detail::FocusHandOver::FocusHandOver(QWidget* leaving, QWidget* next)
{
    xcb_connection_t* toolkit = toolkitConnection();
    if (!toolkit || windowOf(leaving) == XCB_NONE)
        return;
    Own* own = Own::get();
    if (!own)
        return;
    if (leaving->isVisible())
        own->waitForThePendingMap(windowOf(leaving));
    const xcb_window_t keeper = keyKeeper(toolkit, *own);
    // Handed on also from nowhere: the manager may be about to give the leaving window the focus
    // (it read a map or an activation late). A window of another program's keeps it.
    if (own->placeOf(own->focus(), keeper) == FocusPlace::otherProgram)
        return;
    xcb_window_t target = next && next != leaving ? windowOf(next) : static_cast<xcb_window_t>(XCB_NONE);
    if (target == XCB_NONE || !own->viewable(target))
        target = keeper;
    target_ = target;
    keysWindow = target;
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

void plat::detail::showOwned(QWidget* window, QWidget* owner, const std::function<void()>& show)
{
    xcb_connection_t* toolkit = toolkitConnection();
    const xcb_window_t id = toolkit ? static_cast<xcb_window_t>(window->winId()) : static_cast<xcb_window_t>(XCB_NONE);
    if (Own* own = id != XCB_NONE && !window->isVisible() ? Own::get() : nullptr)
        own->waitForTheWithdrawal(id);
    const xcb_window_t ownerId = id != XCB_NONE && owner && owner->window() != window
        ? windowOf(owner->window())
        : static_cast<xcb_window_t>(XCB_NONE);
    if (ownerId == XCB_NONE) {
        show();
        return;
    }
    // The toolkit writes a window's owner as it maps it, and clears it on a plain window; a window
    // manager reads it when it takes the window in, on the map. So the server carries out nobody
    // else's request from before the map until the name is written after it: the manager's look at
    // the new window comes after the name. What the window asks of the manager as it shows (the
    // frame it will have, to place itself) it asks before.
    plat::detail::frameMarginsOf(window);
    xcb_grab_server(toolkit);
    serverHeld = true;
    show();
    serverHeld = false;
    xcb_change_property(toolkit, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &ownerId);
    xcb_ungrab_server(toolkit);
    xcb_flush(toolkit);
}

bool plat::detail::holdingTheServer() { return serverHeld; }
