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
// Cyrillic layout.
KeyMeaning keyMeaning(xkb_state* state, xkb_keycode_t code);

}  // namespace plat::detail
