#include "platform/ui/KeyRouting.h"

#include <xcb/xcb.h>
// The XKB protocol's header names a member "explicit", a word of C++.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>

#include "platform/ui/Forms.h"
#include "platform/ui/KeyMeaning.h"
#include "platform/ui/Widgets.h"
#include "platform/ui/Xcb.h"

// Why the keys take a way of their own on an X display. The X server sends a key to the window
// holding its input focus when the key is typed. The toolkit reads every key waiting on the
// connection before it handles the first of them, addresses each to the window it counts as
// focused at that moment, and drops it if, when its turn comes, a dialog blocks that window. A
// dialog opened by a key gets the focus only once it is mapped and activated, some milliseconds
// later: keys typed in that time (a scanner's, a quick hand's) were dropped for the window beneath
// the dialog before anything of the program saw them, and keys typed while a dialog closes reached
// the closed dialog.
//
// So each key is taken off the connection as it is read, kept in order, and handed on when the
// keys before it have been handled, to the window that holds the keys at that moment: the
// innermost dialog shown, from the moment it is asked to show (its focused control takes the key,
// as it will once the dialog is active), otherwise the window the keys were last given to. A key
// that opens or closes a dialog does so before the next key is handed on, so the holder changes
// between keys exactly where it would for keys typed slowly.
//
// A key means what the desktop's keyboard makes of it, as in every other program there: it is
// read with libxkbcommon (the toolkit's own keyboard library) from the X server's keymap and
// keyboard state, which follow the layouts, the layout group in force, Num Lock and any change
// made while the program runs. The toolkit's composition of accented letters from dead keys, and
// input methods, are not used: the counter types digits, letters and commands.

namespace {

bool routing = false;

template <class T>
using Reply = plat::detail::XcbReply<T>;

// A key as read from the connection, with what it meant at that moment, waiting for the keys
// before it.
struct TypedKey {
    QEvent::Type type;
    plat::detail::KeyMeaning meaning;
    xcb_keycode_t code;
    uint16_t state;
    xcb_timestamp_t time;
    bool repeated;  // made by the keyboard's own repeat while the key is held
};

// The desktop's keyboard as the X server keeps it: its keymap (layouts and their levels, the keypad
// with and without Num Lock) and its state (the modifiers held or locked, the layout group in
// force), both followed through the server's XKB notifications, read in their order among the
// keys, so that every key means what it meant when it was typed.
class DesktopKeyboard {
public:
    bool start(xcb_connection_t* connection)
    {
        connection_ = connection;
        if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent_, nullptr))
            return false;
        context_.reset(xkb_context_new(
            static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
        if (!context_ || !load())
            return false;
        us_ = std::make_unique<plat::detail::UsKeymap>(context_.get());
        // A held key repeats as presses alone, without a release before each: a release is then
        // always the key let go, and a button takes its click from it once.
        const uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        const Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0),
            nullptr));
        if (!flags || !(flags->value & detectable))
            return false;
        // The same notifications, with the same details, as the toolkit selects on this connection:
        // a selection of its own would replace the toolkit's.
        const uint16_t events =
            XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
            XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
            XCB_XKB_MAP_PART_KEY_BEHAVIORS | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, mapParts, mapParts, nullptr);
        return true;
    }

    // Follows an XKB notification; false for any other event.
    bool follow(const xcb_generic_event_t* event)
    {
        if ((event->response_type & ~0x80) != firstEvent_)
            return false;
        // Every XKB notification carries its kind in the second byte and the device at the ninth.
        const auto* bytes = reinterpret_cast<const uint8_t*>(event);
        const uint8_t kind = bytes[1];
        if (bytes[8] != device_)
            return true;
        if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) {
            load();
        } else if (kind == XCB_XKB_STATE_NOTIFY) {
            const auto* s = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
            xkb_state_update_mask(state_.get(), s->baseMods, s->latchedMods, s->lockedMods,
                                  static_cast<xkb_layout_index_t>(s->baseGroup),
                                  static_cast<xkb_layout_index_t>(s->latchedGroup), s->lockedGroup);
        }
        return true;
    }

    // A key of the event, with what it means in the keyboard's present state.
    TypedKey typed(QEvent::Type type, const xcb_key_press_event_t* key, bool repeated) const
    {
        const plat::detail::KeyMeaning meaning = plat::detail::keyMeaning(state_.get(), key->detail, *us_);
        return {type, meaning, key->detail, key->state, key->time, repeated};
    }

private:
    bool load()
    {
        device_ = xkb_x11_get_core_keyboard_device_id(connection_);
        if (device_ < 0)
            return false;
        plat::detail::XkbPtr<xkb_keymap> keymap(
            xkb_x11_keymap_new_from_device(context_.get(), connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap)
            return false;
        plat::detail::XkbPtr<xkb_state> state(xkb_x11_state_new_from_device(keymap.get(), connection_, device_));
        if (!state)
            return false;
        keymap_ = std::move(keymap);
        state_ = std::move(state);
        return true;
    }

    xcb_connection_t* connection_ = nullptr;
    uint8_t firstEvent_ = 0;
    int32_t device_ = -1;
    plat::detail::XkbPtr<xkb_context> context_;
    plat::detail::XkbPtr<xkb_keymap> keymap_;
    plat::detail::XkbPtr<xkb_state> state_;
    std::unique_ptr<plat::detail::UsKeymap> us_;  // for a keymap with no Latin layout
};

DesktopKeyboard keyboard;

std::deque<TypedKey> typedKeys;
bool handingOnPosted = false;

void handOnKeys();

void postHandingOn()
{
    if (handingOnPosted)
        return;
    handingOnPosted = true;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            handingOnPosted = false;
            handOnKeys();
        },
        Qt::QueuedConnection);
}

// A dialog whose wait a key has ended: it is still on screen, but the keys after are no longer its.
bool isClosing(QWidget* holder)
{
    const TForm* form = holder ? plat::detail::formOf(holder) : nullptr;
    return form && form->IsModal() && form->ModalResult() != mrNone;
}

// The keys waiting, in one turn of the event loop as long as they go to the same window, so that
// a scanner's code is drawn once. A key that opens or closes a dialog ends the turn: the dialog's
// wait begins or ends before the next key is looked at, as it would before a key typed slowly.
void handOnKeys()
{
    const QPointer<QWidget> holder = plat::detail::keyHolder();
    while (!typedKeys.empty()) {
        if (plat::detail::keyHolder() != holder.data() || isClosing(holder.data())) {
            // The next turn, once the dialog's wait has begun or ended, hands them to the next holder.
            postHandingOn();
            return;
        }
        const TypedKey typed = std::move(typedKeys.front());
        typedKeys.pop_front();
        // The key's handler may open a dialog and wait in it: the keys after it are handed on
        // meanwhile, from within that wait.
        if (!typedKeys.empty())
            postHandingOn();
        QWindow* target = holder ? holder->windowHandle() : QGuiApplication::focusWindow();
        if (!target)
            continue;
        const plat::detail::KeyMeaning& m = typed.meaning;
        QKeyEvent event(typed.type, m.key, m.modifiers, typed.code, m.sym, typed.state, m.text, typed.repeated);
        event.setTimestamp(typed.time);
        QCoreApplication::sendEvent(target, &event);
    }
}

class KeyReader : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if (keyboard.follow(event))
            return false;  // the toolkit follows the keyboard as well
        const uint8_t kind = event->response_type & ~0x80;
        if (kind == XCB_FOCUS_OUT) {
            const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
            // Another program (the window manager, for its own shortcut) has taken the keyboard:
            // the keys held now are released to it.
            if (focus->mode == XCB_NOTIFY_MODE_GRAB)
                down_.clear();
            // Gone to another program's window, or to none: a key may be let go there.
            else if (focus->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                askWhereTheFocusWent();
            return false;
        }
        if (kind == XCB_FOCUS_IN) {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            learnWhereTheFocusWent();
            if (away_ && (focus->mode == XCB_NOTIFY_MODE_NORMAL || focus->mode == XCB_NOTIFY_MODE_WHILE_GRABBED) &&
                comesFromElsewhere(focus->detail))
                rebuildHeldKeys();
            return false;
        }
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);  // a release is laid out alike
        settle(key->detail, kind == XCB_KEY_PRESS, event->full_sequence);
        // The toolkit still takes the key's time and modifiers from the event (it stamps the
        // windows it shows with the time of the last key, which a window manager looks at), but
        // addressed to no window it hands nothing on itself.
        const xcb_keycode_t code = key->detail;
        key->event = XCB_WINDOW_NONE;
        if (kind == XCB_KEY_RELEASE) {
            // A release without its press is the end of a key that went elsewhere: the window
            // manager's Alt+Tab lets go of its grab while Tab is still down.
            if (down_.erase(code) == 0)
                return false;
            typedKeys.push_back(keyboard.typed(QEvent::KeyRelease, key, false));
        } else {
            // A held key repeats as further presses without a release between them.
            const bool repeated = !down_.insert(code).second;
            typedKeys.push_back(keyboard.typed(QEvent::KeyPress, key, repeated));
        }
        postHandingOn();
        return false;
    }

private:
    // The details of a FocusIn whose focus was before on no window of the receiving window's own
    // line of parents and children: on another top-level window (the program's own or another
    // program's), on the pointer's root, or on nothing.
    static bool comesFromElsewhere(uint8_t detail)
    {
        return detail == XCB_NOTIFY_DETAIL_NONLINEAR || detail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL ||
            detail == XCB_NOTIFY_DETAIL_POINTER || detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
            detail == XCB_NOTIFY_DETAIL_NONE;
    }

    // Where the input focus is, a moment after it left one of the program's windows: a FocusOut
    // reads the same whether the focus went to a window of the program's or to another program's.
    // Keys stay the program's while the focus moves among its own windows; elsewhere, they may be
    // let go in another program, or while nothing holds the focus. The answer is read when the
    // focus comes back, so that nothing waits for it while windows close and open.
    void askWhereTheFocusWent()
    {
        xcb_connection_t* connection = plat::detail::toolkitConnection();
        if (focusAsked_)
            learnWhereTheFocusWent();
        focusQuestion_ = xcb_get_input_focus(connection);
        focusAsked_ = true;
    }

    void learnWhereTheFocusWent()
    {
        if (!focusAsked_)
            return;
        focusAsked_ = false;
        xcb_connection_t* connection = plat::detail::toolkitConnection();
        const Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(connection, focusQuestion_, nullptr));
        if (!reply)
            return;
        for (const QWindow* window : QGuiApplication::allWindows())
            if (window->handle() && window->winId() == reply->focus)
                return;
        away_ = true;
    }

    // The focus is back from elsewhere: of the keys pressed here, those let go meanwhile sent
    // their release to another program (or to none), and the next press of one is a new press,
    // not the keyboard's repeat. Only the keys the server still holds down stay held. A key
    // pressed elsewhere is not added: its release is not the program's, as a window runs a
    // command when its key is let go. The server answers with the keys held when it reads the
    // question; keys typed before that are still on their way here (see settle()).
    void rebuildHeldKeys()
    {
        xcb_connection_t* connection = plat::detail::toolkitConnection();
        const xcb_query_keymap_cookie_t cookie = xcb_query_keymap(connection);
        const Reply<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(connection, cookie, nullptr));
        away_ = false;
        if (!reply)
            return;
        if (!settling_) {
            before_ = down_;
            settled_.clear();
        }
        settling_ = true;
        asked_ = cookie.sequence;
        // A key already read since the focus came back (should it come back twice before the
        // keys after it are read) is what its events made of it.
        std::set<xcb_keycode_t> held;
        for (const xcb_keycode_t code : down_)
            if (settled_.count(code))
                held.insert(code);
        for (const xcb_keycode_t code : before_)
            if (settled_.count(code) == 0 && (reply->keys[code / 8] & (1u << (code % 8))))
                held.insert(code);
        down_ = std::move(held);
    }

    // A key event read after the keys held were asked for. Those the server made before it
    // answered are counted in its answer already, so the first of them for a key tells what the
    // key was before: a release, held (the program's if it was pressed here); a press, up. (The
    // server's repeat of a key held since before the focus came back reads alike and is taken for
    // a new press: the key may as well have been let go elsewhere and pressed again.)
    void settle(xcb_keycode_t code, bool press, uint32_t sequence)
    {
        if (!settling_)
            return;
        if (static_cast<int32_t>(sequence - asked_) >= 0) {
            settling_ = false;
            settled_.clear();
            before_.clear();
            return;
        }
        if (!settled_.insert(code).second)
            return;
        if (!press && before_.count(code))
            down_.insert(code);
        else
            down_.erase(code);
    }

    std::set<xcb_keycode_t> down_;
    // The focus went to no window of the program's since it last came back.
    bool away_ = true;
    bool focusAsked_ = false;
    xcb_get_input_focus_cookie_t focusQuestion_{};
    // Until the first event the server made after it answered which keys are held: that request,
    // the keys pressed here before the focus came back, and the keys already read since.
    bool settling_ = false;
    uint32_t asked_ = 0;
    std::set<xcb_keycode_t> before_;
    std::set<xcb_keycode_t> settled_;
};

}  // namespace

void plat::detail::installKeyRouting()
{
    if (routing || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t* connection = plat::detail::toolkitConnection();
    if (!connection)
        return;
    // A server without the keyboard extension (none in use today) leaves the keys to the toolkit.
    if (!keyboard.start(connection)) {
        std::fprintf(stderr, "keys: the X server's keyboard extension cannot be used; the toolkit reads the keys\n");
        return;
    }
    routing = true;
    qApp->installNativeEventFilter(new KeyReader());
}
