// Keys that need the shift key, typed through the XTEST extension as a person's keyboard sends
// them: the upper-case letters and signs of a carrier's mobile barcode.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

bool typeWithShift(const std::string& display, const std::string& text)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    bool typed = true;
    for (char c : text) {
        const std::string name = c == '/' ? "slash"
            : c == '+'                    ? "plus"
            : c == '-'                    ? "minus"
            : c == '.'                    ? "period"
                                          : std::string(1, c);
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        if (!code) {
            typed = false;
            break;
        }
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shifted)
            XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XSync(d, False);
        // A person's keys come some milliseconds apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    XCloseDisplay(d);
    return typed;
}
