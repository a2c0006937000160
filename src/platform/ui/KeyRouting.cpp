#include "platform/ui/KeyRouting.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <vector>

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
// as it will once the dialog is active), otherwise the window the keys were last given to. A key's
// handler opens or closes its dialog before the next key is handed on, so the holder changes
// between keys exactly where it would for keys typed slowly. The X server's keyboard map turns a
// key into what it types, as the toolkit's would (the toolkit's own key composition, for accented
// letters, is not used: the counter types digits, letters and commands).

namespace {

bool routing = false;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* xConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The X server's keyboard map: the symbols of each key, and the modifiers that choose among them.
class Keymap {
public:
    void load(xcb_connection_t* connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        first_ = setup->min_keycode;
        const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        const Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
        symbols_.clear();
        perKey_ = 0;
        if (mapping) {
            perKey_ = mapping->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
            symbols_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
        }
        numLock_ = modeSwitch_ = 0;
        const Reply<xcb_get_modifier_mapping_reply_t> modifiers(
            xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
        if (!modifiers)
            return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        const int perModifier = modifiers->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                for (int level = 0; level < perKey_; ++level) {
                    const xcb_keysym_t sym = symbolAt(codes[modifier * perModifier + i], level);
                    if (sym == XK_Num_Lock)
                        numLock_ |= static_cast<uint16_t>(1 << modifier);
                    if (sym == XK_Mode_switch)
                        modeSwitch_ |= static_cast<uint16_t>(1 << modifier);
                }
    }

    // The symbol a key gives with the modifiers of `state`, by the core protocol's rules.
    xcb_keysym_t symbol(xcb_keycode_t code, uint16_t state) const
    {
        const int group = (state & modeSwitch_) && perKey_ > 2 ? 2 : 0;
        xcb_keysym_t lower = symbolAt(code, group), upper = symbolAt(code, group + 1);
        if (upper == XCB_NO_SYMBOL) {
            upper = toUpper(lower);
            lower = toLower(lower);
        }
        const bool shift = state & XCB_MOD_MASK_SHIFT, capsLock = state & XCB_MOD_MASK_LOCK;
        if ((state & numLock_) && isKeypad(upper))
            return shift ? lower : upper;
        if (!shift && !capsLock)
            return lower;
        if (!shift)
            return toUpper(lower);
        return capsLock ? toUpper(upper) : upper;
    }

private:
    xcb_keysym_t symbolAt(xcb_keycode_t code, int level) const
    {
        const size_t index = static_cast<size_t>(code - first_) * perKey_ + level;
        return code >= first_ && level < perKey_ && index < symbols_.size() ? symbols_[index] : XCB_NO_SYMBOL;
    }
    static bool isKeypad(xcb_keysym_t sym) { return sym >= XK_KP_Space && sym <= XK_KP_Equal; }
    static bool isLatinLetter(xcb_keysym_t sym) { return sym < 0x100 && QChar(sym).isLetter(); }
    static xcb_keysym_t toUpper(xcb_keysym_t sym)
    {
        // Latin-1's letters only: ß and ÿ have no capital of their own there.
        return isLatinLetter(sym) && sym != XK_ssharp && sym != XK_ydiaeresis ? QChar(sym).toUpper().unicode() : sym;
    }
    static xcb_keysym_t toLower(xcb_keysym_t sym) { return isLatinLetter(sym) ? QChar(sym).toLower().unicode() : sym; }

    xcb_keycode_t first_ = 0;
    int perKey_ = 0;
    std::vector<xcb_keysym_t> symbols_;
    uint16_t numLock_ = 0, modeSwitch_ = 0;
};

Keymap keymap;

// The toolkit's key code and text for a symbol.
struct KeyMeaning {
    int key = Qt::Key_unknown;
    QString text;
    bool keypad = false;
};

KeyMeaning meaningOf(xcb_keysym_t sym)
{
    KeyMeaning m;
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) {
        m.text = QChar(sym);
        m.key = QChar(sym).toUpper().unicode();
        return m;
    }
    if (sym >= 0x1000100 && sym <= 0x110FFFF) {  // a character by its Unicode number
        const char32_t code = sym - 0x1000000;
        m.text = QString::fromUcs4(&code, 1);
        m.key = static_cast<int>(QChar::toUpper(code));
        return m;
    }
    if (sym >= XK_F1 && sym <= XK_F35) {
        m.key = Qt::Key_F1 + static_cast<int>(sym - XK_F1);
        return m;
    }
    if (sym >= XK_KP_0 && sym <= XK_KP_9) {
        m.keypad = true;
        m.key = Qt::Key_0 + static_cast<int>(sym - XK_KP_0);
        m.text = QChar(static_cast<char16_t>(u'0' + (sym - XK_KP_0)));
        return m;
    }
    struct Named {
        xcb_keysym_t sym;
        int key;
        const char16_t* text;
        bool keypad;
    };
    static const Named named[] = {
        {XK_Return, Qt::Key_Return, u"\r", false},
        {XK_Escape, Qt::Key_Escape, u"\x1b", false},
        {XK_Tab, Qt::Key_Tab, u"\t", false},
        {XK_ISO_Left_Tab, Qt::Key_Backtab, u"", false},
        {XK_BackSpace, Qt::Key_Backspace, u"\b", false},
        {XK_Delete, Qt::Key_Delete, u"\x7f", false},
        {XK_Insert, Qt::Key_Insert, u"", false},
        {XK_Home, Qt::Key_Home, u"", false},
        {XK_End, Qt::Key_End, u"", false},
        {XK_Left, Qt::Key_Left, u"", false},
        {XK_Up, Qt::Key_Up, u"", false},
        {XK_Right, Qt::Key_Right, u"", false},
        {XK_Down, Qt::Key_Down, u"", false},
        {XK_Prior, Qt::Key_PageUp, u"", false},
        {XK_Next, Qt::Key_PageDown, u"", false},
        {XK_Pause, Qt::Key_Pause, u"", false},
        {XK_Print, Qt::Key_Print, u"", false},
        {XK_Menu, Qt::Key_Menu, u"", false},
        {XK_Shift_L, Qt::Key_Shift, u"", false},
        {XK_Shift_R, Qt::Key_Shift, u"", false},
        {XK_Control_L, Qt::Key_Control, u"", false},
        {XK_Control_R, Qt::Key_Control, u"", false},
        {XK_Alt_L, Qt::Key_Alt, u"", false},
        {XK_Alt_R, Qt::Key_Alt, u"", false},
        {XK_Meta_L, Qt::Key_Meta, u"", false},
        {XK_Meta_R, Qt::Key_Meta, u"", false},
        {XK_Super_L, Qt::Key_Super_L, u"", false},
        {XK_Super_R, Qt::Key_Super_R, u"", false},
        {XK_Caps_Lock, Qt::Key_CapsLock, u"", false},
        {XK_Num_Lock, Qt::Key_NumLock, u"", false},
        {XK_Scroll_Lock, Qt::Key_ScrollLock, u"", false},
        {XK_Mode_switch, Qt::Key_Mode_switch, u"", false},
        {XK_ISO_Level3_Shift, Qt::Key_AltGr, u"", false},
        {XK_KP_Enter, Qt::Key_Enter, u"\r", true},
        {XK_KP_Space, Qt::Key_Space, u" ", true},
        {XK_KP_Tab, Qt::Key_Tab, u"\t", true},
        {XK_KP_Equal, Qt::Key_Equal, u"=", true},
        {XK_KP_Multiply, Qt::Key_Asterisk, u"*", true},
        {XK_KP_Add, Qt::Key_Plus, u"+", true},
        {XK_KP_Separator, Qt::Key_Comma, u",", true},
        {XK_KP_Subtract, Qt::Key_Minus, u"-", true},
        {XK_KP_Decimal, Qt::Key_Period, u".", true},
        {XK_KP_Divide, Qt::Key_Slash, u"/", true},
        {XK_KP_Home, Qt::Key_Home, u"", true},
        {XK_KP_End, Qt::Key_End, u"", true},
        {XK_KP_Left, Qt::Key_Left, u"", true},
        {XK_KP_Up, Qt::Key_Up, u"", true},
        {XK_KP_Right, Qt::Key_Right, u"", true},
        {XK_KP_Down, Qt::Key_Down, u"", true},
        {XK_KP_Prior, Qt::Key_PageUp, u"", true},
        {XK_KP_Next, Qt::Key_PageDown, u"", true},
        {XK_KP_Begin, Qt::Key_Clear, u"", true},
        {XK_KP_Insert, Qt::Key_Insert, u"", true},
        {XK_KP_Delete, Qt::Key_Delete, u"", true},
    };
    for (const Named& n : named)
        if (n.sym == sym) {
            m.key = n.key;
            m.text = QString::fromUtf16(n.text);
            m.keypad = n.keypad;
            return m;
        }
    return m;
}

// A key as read from the connection, waiting for the keys before it.
struct TypedKey {
    QEvent::Type type;
    xcb_keycode_t code;
    uint16_t state;
    xcb_timestamp_t time;
    bool repeated;  // made by the keyboard's own repeat while the key is held
};

std::deque<TypedKey> typedKeys;
bool handingOnPosted = false;

QKeyEvent eventFor(const TypedKey& typed)
{
    const xcb_keysym_t sym = keymap.symbol(typed.code, typed.state);
    KeyMeaning m = meaningOf(sym);
    Qt::KeyboardModifiers modifiers;
    if (typed.state & XCB_MOD_MASK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (typed.state & XCB_MOD_MASK_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (typed.state & XCB_MOD_MASK_1)
        modifiers |= Qt::AltModifier;
    if (m.keypad)
        modifiers |= Qt::KeypadModifier;
    if (m.key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)) {
        m.key = Qt::Key_Backtab;
        m.text.clear();
    }
    // A letter with Control types its control character, as a terminal's keyboard does.
    if ((modifiers & Qt::ControlModifier) && m.text.size() == 1 && m.text[0].unicode() < 0x80 && m.text[0].isLetter())
        m.text = QChar(static_cast<char16_t>(m.text[0].toUpper().unicode() & 0x1F));
    return QKeyEvent(typed.type, m.key, modifiers, typed.code, sym, typed.state, m.text, typed.repeated);
}

void handOnNextKey();

void postHandingOn()
{
    if (handingOnPosted)
        return;
    handingOnPosted = true;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            handingOnPosted = false;
            handOnNextKey();
        },
        Qt::QueuedConnection);
}

// One key at a time, each on a turn of the event loop of its own: a dialog that a key closes
// ends its wait before the next key is looked at, as it would before a key typed slowly.
void handOnNextKey()
{
    if (typedKeys.empty())
        return;
    const TypedKey typed = typedKeys.front();
    typedKeys.pop_front();
    // The key's handler may open a dialog and wait in it: the keys after it are handed on
    // meanwhile, from within that wait.
    if (!typedKeys.empty())
        postHandingOn();
    QWidget* holder = plat::detail::keyHolder();
    QWindow* target = holder ? holder->windowHandle() : QGuiApplication::focusWindow();
    if (!target)
        return;
    QKeyEvent event = eventFor(typed);
    event.setTimestamp(typed.time);
    QCoreApplication::sendEvent(target, &event);
}

class KeyReader : public QAbstractNativeEventFilter {
    // A held key repeats as further presses without a release between them, or, where the server
    // reports repeats in the old way, as a release and a press at the same moment: both are the
    // repeat, as the toolkit tells them (a button then clicks once, not at every repeat).
    bool isRepeat(uint8_t kind, const xcb_key_press_event_t* key)
    {
        if (kind == XCB_KEY_RELEASE) {
            down_.erase(key->detail);
            return false;
        }
        bool repeated = !down_.insert(key->detail).second;
        if (!typedKeys.empty()) {
            TypedKey& before = typedKeys.back();
            if (before.type == QEvent::KeyRelease && before.code == key->detail && before.time == key->time)
                repeated = before.repeated = true;
        }
        return repeated;
    }
    std::set<xcb_keycode_t> down_;

public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & ~0x80;
        if (kind == XCB_MAPPING_NOTIFY) {
            const auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (mapping->request != XCB_MAPPING_POINTER)
                if (xcb_connection_t* connection = xConnection())
                    keymap.load(connection);
            return false;
        }
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);  // a release is laid out alike
        typedKeys.push_back({kind == XCB_KEY_PRESS ? QEvent::KeyPress : QEvent::KeyRelease, key->detail, key->state,
                             key->time, isRepeat(kind, key)});
        postHandingOn();
        // The toolkit still takes the key's time and modifiers from the event (it stamps the
        // windows it shows with the time of the last key, which a window manager looks at), but
        // addressed to no window it hands nothing on itself.
        key->event = XCB_WINDOW_NONE;
        return false;
    }
};

}  // namespace

void plat::detail::installKeyRouting()
{
    if (routing || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t* connection = xConnection();
    if (!connection)
        return;
    routing = true;
    keymap.load(connection);
    qApp->installNativeEventFilter(new KeyReader());
}
