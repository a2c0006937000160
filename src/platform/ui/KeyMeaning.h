#pragma once
// What a key of the desktop's keyboard means to the toolkit, read with libxkbcommon from the
// keyboard's state as the X server keeps it. Internal to the platform.

#include <xkbcommon/xkbcommon.h>

#include <QString>
#include <Qt>
#include <memory>

namespace plat::detail {

// libxkbcommon's objects, each let go of once.
struct UnrefXkb {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
template <class T>
using XkbPtr = std::unique_ptr<T, UnrefXkb>;

// The US layout's keymap, for a keyboard whose keymap has no layout that types Latin letters (a
// lone Russian, Greek or Hebrew layout): its letter on the same physical key is the one a shortcut
// takes. Compiled from names on the keyboard's own context the first time a key needs it, then
// kept; never compiled on a keyboard that types Latin letters.
class UsKeymap {
public:
    explicit UsKeymap(xkb_context* context);
    // The symbol the US layout gives the key (by its name in the keymap of `state`, so the same
    // physical key whatever numbering of keys the keyboard's keymap has), at the level the
    // modifiers held and locked in `state` choose; none when no US keymap could be compiled.
    xkb_keysym_t symbol(xkb_state* state, xkb_keycode_t code);

private:
    XkbPtr<xkb_context> context_;
    XkbPtr<xkb_keymap> keymap_;
    XkbPtr<xkb_state> state_;
    bool compiled_ = false;  // tried: a failure is not tried again at every key
};

struct KeyMeaning {
    int key = Qt::Key_unknown;  // the toolkit's key code
    Qt::KeyboardModifiers modifiers;
    QString text;  // what the key types; none for a command key, a dead key or Shift+Tab
    xkb_keysym_t sym = XKB_KEY_NoSymbol;
};

// The meaning of a key in the keyboard's state before it: the layout group and level the state
// chooses (Num Lock choosing the keypad's digits), Control making a letter its control character.
// With Control or Alt held, a key typing no Latin letter in the group in force is the Latin letter
// it bears in another group, as the toolkit takes its shortcuts: Ctrl+X stays Ctrl+X under a
// Cyrillic layout. A keymap with no Latin layout at all takes the letter of the US layout's same
// key: Ctrl+X stays Ctrl+X under a Russian layout alone.
KeyMeaning keyMeaning(xkb_state* state, xkb_keycode_t code, UsKeymap& us);

}  // namespace plat::detail
