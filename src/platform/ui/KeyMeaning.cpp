/*
 * Turns a key of the desktop keyboard into what the toolkit expects: a key code, its modifiers,
 * the text it types and its keysym, all read from an xkb_state. keyMeaning takes the keysym and
 * UTF-8 text from the state, maps the keysym with qtKeyOf and adds the modifiers the state holds
 * in effect. With Control or Alt on a key that types no Latin letter, it looks for the key's Latin
 * letter in another layout of the same keymap (latinSymbol), and only when the keymap has no Latin
 * layout at all (hasLatinLayout) asks UsKeymap. UsKeymap compiles its US keymap once, on first
 * need, and sets its own state's modifiers afresh at every call.
 */
#include "platform/ui/KeyMeaning.h"

#include <xkbcommon/xkbcommon-names.h>

#include <QChar>
#include <utility>

namespace {

// A toolkit key code and whether it came from the keypad, which keyMeaning turns into the keypad
// modifier; the defaults, an unknown key off the keypad, are what qtKeyOf returns for a keysym it
// cannot map.
struct QtKey {
    int key = Qt::Key_unknown;
    bool keypad = false;
};

QtKey qtKeyOf(xkb_keysym_t sym)
{
    struct Named {
        xkb_keysym_t sym;
        int key;
        bool keypad;
    };
    // Built once and searched in order before the ranges and the character rule below, so a keypad
    // keysym that also types a character (the keypad's plus) still comes out with the keypad flag.
    static const Named named[] = {
        {XKB_KEY_Return, Qt::Key_Return, false},
        {XKB_KEY_Escape, Qt::Key_Escape, false},
        {XKB_KEY_Tab, Qt::Key_Tab, false},
        {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab, false},
        {XKB_KEY_BackSpace, Qt::Key_Backspace, false},
        {XKB_KEY_Delete, Qt::Key_Delete, false},
        {XKB_KEY_Insert, Qt::Key_Insert, false},
        {XKB_KEY_Home, Qt::Key_Home, false},
        {XKB_KEY_End, Qt::Key_End, false},
        {XKB_KEY_Left, Qt::Key_Left, false},
        {XKB_KEY_Up, Qt::Key_Up, false},
        {XKB_KEY_Right, Qt::Key_Right, false},
        {XKB_KEY_Down, Qt::Key_Down, false},
        {XKB_KEY_Prior, Qt::Key_PageUp, false},
        {XKB_KEY_Next, Qt::Key_PageDown, false},
        {XKB_KEY_Pause, Qt::Key_Pause, false},
        {XKB_KEY_Print, Qt::Key_Print, false},
        {XKB_KEY_Menu, Qt::Key_Menu, false},
        {XKB_KEY_Shift_L, Qt::Key_Shift, false},
        {XKB_KEY_Shift_R, Qt::Key_Shift, false},
        {XKB_KEY_Control_L, Qt::Key_Control, false},
        {XKB_KEY_Control_R, Qt::Key_Control, false},
        {XKB_KEY_Alt_L, Qt::Key_Alt, false},
        {XKB_KEY_Alt_R, Qt::Key_Alt, false},
        {XKB_KEY_Meta_L, Qt::Key_Meta, false},
        {XKB_KEY_Meta_R, Qt::Key_Meta, false},
        {XKB_KEY_Super_L, Qt::Key_Super_L, false},
        {XKB_KEY_Super_R, Qt::Key_Super_R, false},
        {XKB_KEY_Caps_Lock, Qt::Key_CapsLock, false},
        {XKB_KEY_Num_Lock, Qt::Key_NumLock, false},
        {XKB_KEY_Scroll_Lock, Qt::Key_ScrollLock, false},
        {XKB_KEY_Mode_switch, Qt::Key_Mode_switch, false},
        {XKB_KEY_ISO_Level3_Shift, Qt::Key_AltGr, false},
        {XKB_KEY_KP_Enter, Qt::Key_Enter, true},
        {XKB_KEY_KP_Space, Qt::Key_Space, true},
        {XKB_KEY_KP_Tab, Qt::Key_Tab, true},
        {XKB_KEY_KP_Equal, Qt::Key_Equal, true},
        {XKB_KEY_KP_Multiply, Qt::Key_Asterisk, true},
        {XKB_KEY_KP_Add, Qt::Key_Plus, true},
        {XKB_KEY_KP_Separator, Qt::Key_Comma, true},
        {XKB_KEY_KP_Subtract, Qt::Key_Minus, true},
        {XKB_KEY_KP_Decimal, Qt::Key_Period, true},
        {XKB_KEY_KP_Divide, Qt::Key_Slash, true},
        {XKB_KEY_KP_Home, Qt::Key_Home, true},
        {XKB_KEY_KP_End, Qt::Key_End, true},
        {XKB_KEY_KP_Left, Qt::Key_Left, true},
        {XKB_KEY_KP_Up, Qt::Key_Up, true},
        {XKB_KEY_KP_Right, Qt::Key_Right, true},
        {XKB_KEY_KP_Down, Qt::Key_Down, true},
        {XKB_KEY_KP_Prior, Qt::Key_PageUp, true},
        {XKB_KEY_KP_Next, Qt::Key_PageDown, true},
        {XKB_KEY_KP_Begin, Qt::Key_Clear, true},
        {XKB_KEY_KP_Insert, Qt::Key_Insert, true},
        {XKB_KEY_KP_Delete, Qt::Key_Delete, true},
    };
    for (const Named& n : named)
        if (n.sym == sym)
            return {n.key, n.keypad};
    // Keypad digits by offset: the keypad's 7 gives Key_0 + 7, which is Key_7, with the keypad
    // flag set.
    if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9)
        return {Qt::Key_0 + static_cast<int>(sym - XKB_KEY_KP_0), true};
    // Function keys by offset, as both sets are numbered in a row: F5 gives Key_F1 + 4, which is
    // Key_F5.
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35)
        return {Qt::Key_F1 + static_cast<int>(sym - XKB_KEY_F1), false};
    // A character's key is its capital, as the toolkit names the keys of letters.
    if (const char32_t character = xkb_keysym_to_utf32(sym); character >= 0x20)
        return {static_cast<int>(QChar::toUpper(character)), false};
    // A keysym with no character, or one below the space (a control character), stays Key_unknown.
    return {};
}

// Only the plain letters a to z and A to Z count; an accented Latin letter does not.
bool isLatinLetter(xkb_keysym_t sym)
{
    return (sym >= XKB_KEY_a && sym <= XKB_KEY_z) || (sym >= XKB_KEY_A && sym <= XKB_KEY_Z);
}

// The Latin letter of the key in another group of the keymap, at the level the modifiers choose
// there.
xkb_keysym_t latinSymbol(xkb_state* state, xkb_keycode_t code)
{
    xkb_keymap* keymap = xkb_state_get_keymap(state);
    // The layout in force is skipped: its keysym for this key is the one keyMeaning found to be no
    // Latin letter.
    const xkb_layout_index_t now = xkb_state_key_get_layout(state, code);
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, code);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        if (layout == now)
            continue;
        // The level is asked per layout, as each layout's key type decides which modifiers choose
        // which level.
        const xkb_level_index_t level = xkb_state_key_get_level(state, code, layout);
        const xkb_keysym_t* syms = nullptr;
        // Only a level with exactly one keysym counts; the first layout in index order that has a
        // Latin letter there wins.
        if (xkb_keymap_key_get_syms_by_level(keymap, code, layout, level, &syms) == 1 && isLatinLetter(syms[0]))
            return syms[0];
    }
    return XKB_KEY_NoSymbol;
}

// Whether a layout of the keymap types Latin letters on its keys, at their first level (a dozen
// of them at least, so that a stray one in a layout of another script does not count).
bool hasLatinLayout(xkb_keymap* keymap)
{
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    // Scans every key of every layout at level 0, each time it is called; it is called only when
    // latinSymbol found no letter.
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
        int letters = 0;
        for (xkb_keycode_t code = first; code <= last; ++code) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, code, layout, 0, &syms) == 1 && isLatinLetter(syms[0]) &&
                ++letters >= 12)
                return true;
        }
    }
    return false;
}

bool active(xkb_state* state, const char* modifier)
{
    // The call gives -1 for a modifier name the keymap lacks, which counts as not active.
    return xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
}

}  // namespace

// The context is referenced so that it outlives the keyboard's own holder; a null context leaves
// the US keymap never compiled and symbol always NoSymbol.
plat::detail::UsKeymap::UsKeymap(xkb_context* context) : context_(context ? xkb_context_ref(context) : nullptr) { }

xkb_keysym_t plat::detail::UsKeymap::symbol(xkb_state* state, xkb_keycode_t code)
{
    // std::exchange marks the attempt before it is made, so a failed compile leaves state_ null
    // and every later call returns NoSymbol below.
    if (!std::exchange(compiled_, true) && context_) {
        // The desktop keyboard's context reads no keymap files (the X server hands it its keymap):
        // the US layout is read from the system's.
        if (xkb_context_num_include_paths(context_.get()) == 0)
            xkb_context_include_path_append_default(context_.get());
        // Rules evdev, model pc105, layout us, with no variant and no options.
        const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
        keymap_.reset(xkb_keymap_new_from_names(context_.get(), &us, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (keymap_)
            state_.reset(xkb_state_new(keymap_.get()));
    }
    if (!state_)
        return XKB_KEY_NoSymbol;
    // The key goes over by its name, as the key codes of the two keymaps need not match; a key
    // with no name, or a name the US keymap lacks, gives no symbol.
    const char* name = xkb_keymap_key_get_name(xkb_state_get_keymap(state), code);
    const xkb_keycode_t usCode = name ? xkb_keymap_key_by_name(keymap_.get(), name) : XKB_KEYCODE_INVALID;
    if (usCode == XKB_KEYCODE_INVALID)
        return XKB_KEY_NoSymbol;
    // The modifiers go over by their names: each keymap numbers its own.
    xkb_mod_mask_t held = 0, locked = 0;
    for (const char* modifier : {XKB_MOD_NAME_SHIFT, XKB_MOD_NAME_CAPS, XKB_MOD_NAME_CTRL, XKB_MOD_NAME_ALT,
                                 XKB_MOD_NAME_NUM, XKB_MOD_NAME_LOGO}) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_.get(), modifier);
        // A mask has 32 bits: an index beyond them cannot be set in it.
        if (index == XKB_MOD_INVALID || index >= 32)
            continue;
        // Locked is asked first, so a locked Caps Lock goes only into the locked mask and a held
        // Shift into the depressed one.
        if (xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_LOCKED) > 0)
            locked |= 1u << index;
        else if (xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0)
            held |= 1u << index;
    }
    // Nothing is latched and the group is 0, the US keymap's only layout.
    xkb_state_update_mask(state_.get(), held, 0, locked, 0, 0, 0);
    const xkb_level_index_t level = xkb_state_key_get_level(state_.get(), usCode, 0);
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap_.get(), usCode, 0, level, &syms) == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

plat::detail::KeyMeaning plat::detail::keyMeaning(xkb_state* state, xkb_keycode_t code, UsKeymap& us)
{
    KeyMeaning m;
    m.sym = xkb_state_key_get_one_sym(state, code);
    char utf8[32];
    // The call gives the length the whole text needs; a text as long as the buffer or longer would
    // be cut, so it is dropped instead: a length of 32 here leaves the text empty.
    const int length = xkb_state_key_get_utf8(state, code, utf8, sizeof utf8);
    if (length > 0 && static_cast<size_t>(length) < sizeof utf8)
        m.text = QString::fromUtf8(utf8, length);
    const QtKey qt = qtKeyOf(m.sym);
    m.key = qt.key;
    if (active(state, XKB_MOD_NAME_SHIFT))
        m.modifiers |= Qt::ShiftModifier;
    if (active(state, XKB_MOD_NAME_CTRL))
        m.modifiers |= Qt::ControlModifier;
    if (active(state, XKB_MOD_NAME_ALT))
        m.modifiers |= Qt::AltModifier;
    if (qt.keypad)
        m.modifiers |= Qt::KeypadModifier;
    // Shift+Tab reaches the toolkit as Key_Backtab, its key for that combination, and types no tab
    // character.
    if (m.key == Qt::Key_Tab && (m.modifiers & Qt::ShiftModifier)) {
        m.key = Qt::Key_Backtab;
        m.text.clear();
    }
    // Only the key code changes: the text, keysym and modifiers stay those of the group in force.
    // Under a Cyrillic group with Ctrl, latinSymbol may find x in group 0, and qtKeyOf gives
    // Key_X.
    if ((m.modifiers & (Qt::ControlModifier | Qt::AltModifier)) && !isLatinLetter(m.sym)) {
        xkb_keysym_t latin = latinSymbol(state, code);
        // Only a keymap with no Latin layout: on a French keyboard, Ctrl with the comma where the
        // US keyboard has its M stays Ctrl with the comma.
        if (latin == XKB_KEY_NoSymbol && !hasLatinLayout(xkb_state_get_keymap(state)))
            if (const xkb_keysym_t usSymbol = us.symbol(state, code); isLatinLetter(usSymbol))
                latin = usSymbol;
        // No Latin letter anywhere: the key keeps the code the group in force gave it.
        if (latin != XKB_KEY_NoSymbol)
            m.key = qtKeyOf(latin).key;
    }
    return m;
}
