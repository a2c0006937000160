// The keyboard as the desktop gives it, on a real X server under a window manager (a desktop) and
// on a bare one (a kiosk): a key types what the layout in force makes of it, also after the layout
// or its group changed while the program runs; the keypad types digits with Num Lock on and moves
// the cursor without it; a held key repeats without clicking a button at every repeat; and a key
// the window manager takes for its own shortcut is not the program's.

#include "BackendSimJson.h"
#include "ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

// A layout as a person sets it on the desktop, and what the same physical keys type under it.
struct Layout {
    std::vector<std::string> setxkbmap;  // none: the server's own US layout
    bool beforeStart;                    // set before the program starts, else at its login dialog
    bool secondGroup;                    // its second group switched on (Alt+Shift) at the login dialog
    std::string typed;                   // UTF-8: what the US keys "zy&Q" type under it
    // The keys that answer a box's No and Yes: plain letters where the layout types Latin ones.
    std::vector<std::string> no, yes;
    // Ctrl-X, by the symbol its second key bears under the layout.
    std::vector<std::string> cut{"Control_L", "x"};
};

const Layout kUs{{}, false, false, "zy&Q", {"n"}, {"Alt_L", "y"}};
const Layout kGermanAtStart{{"de"}, true, false, "yz/Q", {"Alt_L", "n"}, {"y"}};
const Layout kGermanWhileRunning{{"de"}, false, false, "yz/Q", {"Alt_L", "n"}, {"y"}};
const Layout kRussianGroup{
    {"us,ru", "-option", "grp:alt_shift_toggle"}, false, true, "ян?Й", {"Alt_L", "n"}, {"Alt_L", "y"}};
// A Russian layout alone: no Latin letter anywhere in the keymap, the keys of N, Y and X bear Т, Н
// and Ч.
const Layout kRussianAlone{
    {"ru"}, false, false, "ян?Й", {"Alt_L", "Cyrillic_te"}, {"Alt_L", "Cyrillic_en"}, {"Control_L", "Cyrillic_che"}};

// The keypad's keys by what they are without Num Lock, the digit each bears.
const char* const kKeypadDigits[] = {"KP_Insert", "KP_End",   "KP_Down", "KP_Next", "KP_Left",
                                     "KP_Begin",  "KP_Right", "KP_Home", "KP_Up",   "KP_Prior"};

class Keyboard : public ProgramOnX {
protected:
    void keypad(const std::string& digits)
    {
        for (char digit : digits)
            x_->physicalKey(kKeypadDigits[digit - '0']);
    }

    std::string loginMember(size_t attempt, const char* name)
    {
        waitFor("login attempt " + std::to_string(attempt + 1),
                [&] { return backend_.requests("checkLogin.php").size() > attempt; });
        return backendsim::memberText(backendsim::parseJson(backend_.requests("checkLogin.php")[attempt].body), name);
    }

    // The saved invoices' bodies, once there are `count` of them.
    std::vector<std::string> savedInvoiceBodies(size_t count)
    {
        waitFor("the sale's save", [&] { return savedInvoices() >= count; });
        std::vector<std::string> bodies;
        for (const auto& request : backend_.requests("saveInvoice.php"))
            bodies.push_back(request.body);
        return bodies;
    }

    // The counter's keys under a layout: letters and signs as the layout types them, digits of the
    // main row and of the keypad, Tab and Shift+Tab, a held Backspace, Enter and Esc, the arrows
    // and Home and End, the boxes' Yes and No, Ctrl+X and the F-keys.
    void counterKeysUnder(const Layout& layout)
    {
        x_->setAutoRepeat(100ms, 30ms);
        expectLogin();
        if (!layout.beforeStart && !layout.setxkbmap.empty())
            x_->setLayout(layout.setxkbmap);
        if (layout.secondGroup)
            x_->chord({"Alt_L", "Shift_L"});
        x_->physicalType("555");
        x_->hold("BackSpace", 600ms);  // repeats to the field's start
        x_->physicalType("1001");
        x_->key("Tab");
        for (char c : std::string("zy&Q"))
            x_->physicalKey(c == '&' ? "ampersand" : std::string(1, c));
        x_->chord({"Shift_L", "Tab"});
        x_->physicalType("9");
        x_->key("Return");
        EXPECT_EQ(loginMember(0, "myUID"), "10019");
        EXPECT_EQ(loginMember(0, "myPASS"), layout.typed);
        expectBox();
        x_->key("Return");
        expectLogin();  // its number field holds the keys
        x_->key("BackSpace");
        x_->key("Tab");
        x_->hold("BackSpace", 600ms);
        x_->physicalType("1234");
        x_->key("Return");
        expectMenu();

        // The second kind of the first grid; 150 of it on the keypad, refused in the box that asks
        // whether so many are meant, then typed again on the main row around the cursor's moves.
        x_->key("Down");
        x_->key("Return");
        expectWindow("請輸入數量");
        x_->key("Num_Lock");
        keypad("150");
        x_->key("KP_Enter");
        expectBox();
        x_->chord(layout.no);
        expectSales();
        x_->key("Num_Lock");
        x_->key("Return");
        expectWindow("請輸入數量");
        x_->physicalType("50");
        x_->key("Home");
        x_->physicalType("1");
        x_->key("End");
        x_->key("Left");
        x_->key("Right");
        x_->key("Return");
        expectBox();
        x_->chord(layout.yes);
        expectSales();

        const size_t printed = printer_->received().size();
        x_->chord(layout.cut);
        waitFor("the paper cut", [&] { return printer_->received().size() > printed; });

        x_->key("F1");
        expectWindow("現金列印");
        x_->key("Return");
        const std::string saved = savedInvoiceBodies(1).front();
        EXPECT_NE(saved.find(R"("tid":"02")"), std::string::npos) << saved;
        EXPECT_NE(saved.find(R"("count":150)"), std::string::npos) << saved;
        expectSales();
        x_->key("F5");
        expectWindow("銷售發票統計");
        x_->key("Escape");
        expectSales();
    }
};

TEST_P(Keyboard, TheCountersKeysOnTheUsLayout)
{
    run([&] { counterKeysUnder(kUs); });
}

TEST_P(Keyboard, TheCountersKeysOnAGermanLayoutSetWhileTheProgramRuns)
{
    run([&] { counterKeysUnder(kGermanWhileRunning); });
}

TEST_P(Keyboard, TheCountersKeysOnTheRussianGroupOfTwoLayoutsSwitchedWhileTheProgramRuns)
{
    run([&] { counterKeysUnder(kRussianGroup); });
}

TEST_P(Keyboard, TheCountersKeysOnARussianLayoutAloneSetWhileTheProgramRuns)
{
    run([&] { counterKeysUnder(kRussianAlone); });
}

class KeyboardGermanAtStart : public Keyboard {
protected:
    KeyboardGermanAtStart() { layoutAtStart_ = kGermanAtStart.setxkbmap; }
};

TEST_P(KeyboardGermanAtStart, TheCountersKeys)
{
    run([&] { counterKeysUnder(kGermanAtStart); });
}

// The keypad types an amount with Num Lock on (and moves the cursor with Shift held); without Num
// Lock its keys are the cursor's and type nothing.
TEST_P(Keyboard, TheKeypadTypesDigitsWithNumLockOnOnly)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        // Num Lock off: End and Home, then a 2 of the main row.
        x_->key("Return");
        expectWindow("請輸入數量");
        keypad("17");
        x_->physicalKey("2");
        x_->key("KP_Enter");
        expectSales();
        x_->key("F1");
        expectWindow("現金列印");
        x_->key("KP_Enter");
        EXPECT_NE(savedInvoiceBodies(1)[0].find(R"("count":2,)"), std::string::npos);
        expectSales();
        expectNextInvoiceNumber();

        x_->key("Num_Lock");
        x_->key("Return");
        expectWindow("請輸入數量");
        keypad("179");
        x_->chord({"Shift_L", "KP_Left"});  // Shift+4: the cursor's left
        x_->key("KP_Enter");
        expectBox();  // so many?
        x_->key("KP_Enter");
        expectSales();
        x_->key("Tab");
        expectWindow("輸入統一編號");
        keypad("24536806");
        x_->key("KP_Enter");
        expectSales();
        x_->key("F1");
        expectWindow("現金列印");
        x_->key("KP_Enter");
        const std::string saved = savedInvoiceBodies(2)[1];
        EXPECT_NE(saved.find(R"("count":179,)"), std::string::npos) << saved;
        EXPECT_NE(saved.find(R"("SN":"24536806")"), std::string::npos) << saved;
        expectSales();
    });
}

// Space held on a box's button, the X server repeating it meanwhile: the button is clicked once,
// when the key is let go, and nothing of the repeats reaches the window beneath.
TEST_P(Keyboard, ASpaceHeldOnABoxsButtonClicksItOnce)
{
    run([&] {
        x_->setAutoRepeat(100ms, 30ms);
        login("1001", "9999");
        expectBox();
        x_->press("space");
        std::this_thread::sleep_for(500ms);
        expectBox();
        x_->release("space");
        expectLogin();
        x_->key("Return");
        EXPECT_EQ(loginMember(1, "myUID"), "1001");
        EXPECT_EQ(loginMember(1, "myPASS"), "9999");
        expectBox();
        x_->key("Return");
        expectLogin();
    });
}

INSTANTIATE_TEST_SUITE_P(X, Keyboard, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });
INSTANTIATE_TEST_SUITE_P(X, KeyboardGermanAtStart, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });

// Alt+Tab is the window manager's: it takes the keyboard while Tab is down, and the program must
// not take Tab (which opens the buyer-number entry at the sales window) for its own, whichever key
// the hand lets go of first. A key typed after it is the program's again, in its order.
class WindowManagerKeys : public ProgramOnX {
protected:
    // Alt+Tab as a hand types it (a key every 40 ms), letting go of Alt or of Tab first; done once
    // the window manager has handled the four keys and let go of the keyboard, so that the next key
    // typed is the program's.
    void altTab(bool altFirst)
    {
        x_->press("Alt_L");
        std::this_thread::sleep_for(40ms);
        x_->press("Tab");
        std::this_thread::sleep_for(40ms);
        x_->release(altFirst ? "Alt_L" : "Tab");
        std::this_thread::sleep_for(40ms);
        x_->release(altFirst ? "Tab" : "Alt_L");
        // The keyboard is free as soon as Tab is up unless the manager has taken it meanwhile: it
        // must first have handled the keys, only then is a free keyboard its letting go.
        waitFor("the window manager handling Alt+Tab", [&] { return x_->windowManagerCaughtUp(); });
        waitFor("the window manager letting go of the keyboard", [&] { return x_->keyboardFree(); });
    }
};

TEST_P(WindowManagerKeys, AltTabAtTheSalesWindowIsNotTheSalesWindowsTab)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        for (const bool altFirst : {false, true}) {
            altTab(altFirst);
            x_->key("F5");
            expectWindow("銷售發票統計");
            x_->key("Escape");
            expectSales();
            // The report may stand a moment after the sales window took the keys back; a window
            // opened by a Tab taken would stay.
            waitFor("the sales window alone", [&] { return x_->windowsOf(program_->pid()).size() == 1; });
        }
        x_->key("Tab");
        expectWindow("輸入統一編號");
        x_->key("Escape");
        expectSales();
    });
}

// A key held while another program took the keyboard, and let go meanwhile, is up when the
// keyboard comes back: its release went to that program, and a later release of the same key
// without its press (the window manager's Alt+Tab again) is still not the program's.
TEST_P(WindowManagerKeys, AKeyLetGoWhileAnotherProgramHeldTheKeyboardIsUpAfterwards)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        x_->press("Tab");
        x_->grabKeyboard();
        x_->release("Tab");
        x_->ungrabKeyboard();
        altTab(true);
        x_->key("F5");
        expectWindow("銷售發票統計");
        x_->key("Escape");
        expectSales();
        waitFor("the sales window alone", [&] { return x_->windowsOf(program_->pid()).size() == 1; });
    });
}

INSTANTIATE_TEST_SUITE_P(X, WindowManagerKeys, ::testing::Values(true), [](const auto&) { return "Desktop"; });

}  // namespace

// A key pressed in the program and let go while another program's window held the X input focus
// sent its release there: when the focus comes back, the key is up, and its next press is a new
// one, not the keyboard's repeat of a key still held (which a button does not take). So Space on
// a box's button clicks it, at the first press: typed once the box holds the keys again, and
// typed at once as the focus comes back, before the program has seen the focus come.
namespace {

class KeysLetGoElsewhere : public ProgramOnX {
protected:
    std::vector<unsigned long> looks(const XWindowInfo& w) { return x_->pixels(w.x, w.y, w.width, w.height); }
};

TEST_P(KeysLetGoElsewhere, ASpaceLetGoInAnotherProgramIsUpWhenTheFocusComesBack)
{
    run([&] {
        const XWindowId other = x_->showOwnWindow("another program");
        for (const bool atOnce : {false, true}) {
            SCOPED_TRACE(atOnce ? "typed at once" : "typed once the box holds the keys");
            login("1001", "9999");
            const XWindowInfo box = expectBoxDrawn(expectBox());
            const std::vector<unsigned long> idle = looks(box);
            x_->press("space");
            waitFor("the box's button drawn pressed", [&] { return looks(box) != idle; });
            x_->focusWindow(other);
            // The toolkit lets go of a button whose window lost the focus, once no focus came
            // back at once: the button is drawn as before the press.
            waitFor("the box's button let go with the focus", [&] { return looks(box) == idle; });
            x_->release("space");
            x_->focusWindow(box.id);
            if (!atOnce)
                expectBox();
            x_->press("space");
            waitFor("the box's button drawn pressed again", [&] { return looks(box) != idle; });
            x_->release("space");
            expectLogin();
        }
        x_->closeOwnWindow(other);
    });
}

INSTANTIATE_TEST_SUITE_P(X, KeysLetGoElsewhere, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });

}  // namespace
