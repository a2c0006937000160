/*
 * Checks plat::detail::keyMeaning, which turns a key press in an XKB state into a Qt key code,
 * text and modifiers. Each Case gives a keyboard as layouts, options, group and modifier names, a
 * key by its XKB name and the three expected results. The test compiles that keymap with evdev
 * rules and the pc105 model, sets the state, resolves the key, builds a UsKeymap on a second
 * context and compares. The suite runs once per case, named after its description.
 */
#include "platform/ui/KeyMeaning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>

namespace {

// A keyboard as the desktop sets it (layouts, options), in a state: the group in force, the
// modifiers held and locked.
struct Keyboard {
    std::string layouts;
    std::string options;
    // Index into the comma-separated layouts, passed to the state as the locked layout: 1 with
    // "us,ru" selects ru.
    xkb_layout_index_t group = 0;
    std::string held;    // "Shift", "Control", "Mod1" (Alt), joined by "+"
    std::string locked;  // "Mod2" (Num Lock)
};

struct Case {
    const char* what;
    Keyboard keyboard;
    const char* keyName;  // the key by its place on the keyboard, as XKB names it
    int key;
    const char* text;  // UTF-8
    Qt::KeyboardModifiers modifiers;
};

// Lets gtest print a failing parameter by its description rather than as the raw bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

const Qt::KeyboardModifiers kNone;
const Keyboard kUs{"us", "", 0, "", ""};
const Keyboard kUsShift{"us", "", 0, "Shift", ""};
const Keyboard kUsNumLock{"us", "", 0, "", "Mod2"};
const Keyboard kGerman{"de", "", 0, "", ""};
const Keyboard kRussianGroup{"us,ru", "grp:alt_shift_toggle", 1, "", ""};

// Where the same chord differs between cases, the layouts decide it: Control with AB02 gives Key_X
// and text \x18 when us is among the groups, but Key_X with the layout's own letter as text on a
// lone ru or gr layout; a digit, or a sign on a Latin layout, keeps its own key.
const Case kCases[] = {
    {"a letter", kUs, "AB01", Qt::Key_Z, "z", kNone},
    {"a capital", kUsShift, "AB01", Qt::Key_Z, "Z", Qt::ShiftModifier},
    {"the key of z on a German keyboard", kGerman, "AB01", Qt::Key_Y, "y", kNone},
    {"a sign of the German upper row", {"de", "", 0, "Shift", ""}, "AE07", Qt::Key_Slash, "/", Qt::ShiftModifier},
    {"a letter of the second group", kRussianGroup, "AB01", 0x42F, "я", kNone},
    {"Control with a letter of the second group is Control with its Latin letter",
     {"us,ru", "grp:alt_shift_toggle", 1, "Control", ""},
     "AB02",
     Qt::Key_X,
     "\x18",
     Qt::ControlModifier},
    {"Alt with a letter of the second group is Alt with its Latin letter",
     {"us,ru", "grp:alt_shift_toggle", 1, "Mod1", ""},
     "AD06",
     Qt::Key_Y,
     "н",
     Qt::AltModifier},
    {"Control with a letter of a lone Russian layout is Control with the US letter of its key",
     {"ru", "", 0, "Control", ""},
     "AB02",
     Qt::Key_X,
     "ч",
     Qt::ControlModifier},
    {"Alt with a letter of a lone Russian layout is Alt with the US letter of its key",
     {"ru", "", 0, "Mod1", ""},
     "AD06",
     Qt::Key_Y,
     "н",
     Qt::AltModifier},
    {"Control and Shift with a capital of a lone Russian layout",
     {"ru", "", 0, "Control+Shift", ""},
     "AB02",
     Qt::Key_X,
     "Ч",
     Qt::ControlModifier | Qt::ShiftModifier},
    {"Control with a letter of a lone Greek layout",
     {"gr", "", 0, "Control", ""},
     "AB02",
     Qt::Key_X,
     "χ",
     Qt::ControlModifier},
    {"Control with a sign of a lone Hebrew layout where the US keyboard has a letter",
     {"il", "", 0, "Control", ""},
     "AD01",
     Qt::Key_Q,
     "\x1f",
     Qt::ControlModifier},
    {"Control with a digit of a lone Russian layout stays the digit",
     {"ru", "", 0, "Control", ""},
     "AE03",
     Qt::Key_3,
     "\x1b",
     Qt::ControlModifier},
    {"Control with a sign of a Latin layout where the US keyboard has a letter stays the sign",
     {"fr", "", 0, "Control", ""},
     "AB07",
     Qt::Key_Comma,
     ",",
     Qt::ControlModifier},
    {"Control with a letter types its control character",
     {"us", "", 0, "Control", ""},
     "AB02",
     Qt::Key_X,
     "\x18",
     Qt::ControlModifier},
    {"Alt with a letter", {"us", "", 0, "Mod1", ""}, "AD06", Qt::Key_Y, "y", Qt::AltModifier},
    {"a digit of the main row", kUs, "AE01", Qt::Key_1, "1", kNone},
    {"the keypad's 1 without Num Lock is End", kUs, "KP1", Qt::Key_End, "", Qt::KeypadModifier},
    {"the keypad's 1 with Num Lock", kUsNumLock, "KP1", Qt::Key_1, "1", Qt::KeypadModifier},
    {"the keypad's 1 with Num Lock and Shift is End",
     {"us", "", 0, "Shift", "Mod2"},
     "KP1",
     Qt::Key_End,
     "",
     Qt::KeypadModifier | Qt::ShiftModifier},
    {"the keypad's Enter", kUs, "KPEN", Qt::Key_Enter, "\r", Qt::KeypadModifier},
    {"Shift+Tab", kUsShift, "TAB", Qt::Key_Backtab, "", Qt::ShiftModifier},
    {"Tab", kUs, "TAB", Qt::Key_Tab, "\t", kNone},
    {"Enter", kUs, "RTRN", Qt::Key_Return, "\r", kNone},
    {"Esc", kUs, "ESC", Qt::Key_Escape, "\x1b", kNone},
    {"Backspace", kUs, "BKSP", Qt::Key_Backspace, "\b", kNone},
    {"F1", kUs, "FK01", Qt::Key_F1, "", kNone},
    {"F12", kGerman, "FK12", Qt::Key_F12, "", kNone},
    {"Home", kUs, "HOME", Qt::Key_Home, "", kNone},
    {"Page Up", kUs, "PGUP", Qt::Key_PageUp, "", kNone},
    {"Page Down", kRussianGroup, "PGDN", Qt::Key_PageDown, "", kNone},
    {"an arrow", kUs, "LEFT", Qt::Key_Left, "", kNone},
    {"a dead key types nothing by itself", kGerman, "AE12", Qt::Key_unknown, "", kNone},
};

// Turns "+"-joined modifier names into a bit mask, one bit per name at the index the keymap gives
// it; an empty string gives 0.
xkb_mod_mask_t maskOf(xkb_keymap* keymap, const std::string& names)
{
    xkb_mod_mask_t mask = 0;
    size_t start = 0;
    while (start < names.size()) {
        // find gives npos after the last "+", so min ends the last name at the string's end: for
        // "Control+Shift" the names are [0,7) and [8,13), then start becomes 14 and the loop
        // stops.
        const size_t end = std::min(names.find('+', start), names.size());
        const std::string name = names.substr(start, end - start);
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name.c_str());
        EXPECT_NE(index, XKB_MOD_INVALID) << name;
        // An unknown name fails the expectation but adds no bit, so the rest of the case still
        // runs.
        if (index != XKB_MOD_INVALID)
            mask |= 1u << index;
        start = end + 1;
    }
    return mask;
}

class KeyMeaningTest : public ::testing::TestWithParam<Case> { };

TEST_P(KeyMeaningTest, IsWhatTheLayoutInForceMakesOfTheKey)
{
    const Case& c = GetParam();
    // Environment names are ignored so variables such as XKB_DEFAULT_LAYOUT cannot change the
    // rules each case asks for.
    plat::detail::XkbPtr<xkb_context> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    ASSERT_TRUE(context);
    // Rules, model, layouts, variant and options in that order; no variant is given.
    const xkb_rule_names names{"evdev", "pc105", c.keyboard.layouts.c_str(), "", c.keyboard.options.c_str()};
    plat::detail::XkbPtr<xkb_keymap> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    ASSERT_TRUE(keymap) << "no keymap for " << c.keyboard.layouts << " (is xkb-data installed?)";
    plat::detail::XkbPtr<xkb_state> state(xkb_state_new(keymap.get()));
    // Held names go in as depressed modifiers, locked names as locked ones, and group as the
    // locked layout; nothing is latched.
    xkb_state_update_mask(state.get(), maskOf(keymap.get(), c.keyboard.held), 0,
                          maskOf(keymap.get(), c.keyboard.locked), 0, 0, c.keyboard.group);
    // Resolves a name such as AB01 to its keycode in this keymap; a name the keymap lacks stops
    // the case.
    const xkb_keycode_t code = xkb_keymap_key_by_name(keymap.get(), c.keyName);
    ASSERT_NE(code, XKB_KEYCODE_INVALID) << c.keyName;

    // The US keymap on a context made as the desktop keyboard's is: one that reads no keymap files
    // for the keymaps the X server hands it.
    plat::detail::XkbPtr<xkb_context> desktopContext(xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    ASSERT_TRUE(desktopContext);
    // The cases that expect a US letter on a lone ru, gr or il layout rest on this keymap.
    plat::detail::UsKeymap us(desktopContext.get());

    const plat::detail::KeyMeaning meaning = plat::detail::keyMeaning(state.get(), code, us);
    EXPECT_EQ(meaning.key, c.key) << c.what;
    EXPECT_EQ(meaning.text.toStdString(), c.text) << c.what;
    EXPECT_EQ(meaning.modifiers, c.modifiers) << c.what;
}

// gtest accepts only letters, digits and underscores in test names, so each name is the
// description's letters and digits.
INSTANTIATE_TEST_SUITE_P(Keys, KeyMeaningTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
});

}  // namespace
