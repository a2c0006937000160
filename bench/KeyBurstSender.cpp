/*
 * Sends a burst of digit keys through XTEST: prepare looks up each digit's keycode once, and send
 * then presses and releases each in turn and flushes, so the whole burst leaves together.
 */
#include "KeyBurstSender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

KeyBurstSender::KeyBurstSender() : display_(XOpenDisplay(nullptr)) { }

KeyBurstSender::~KeyBurstSender()
{
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
}

void KeyBurstSender::prepare(const std::string& digits)
{
    codes_.clear();
    for (char digit : digits)
        codes_ += static_cast<char>(XKeysymToKeycode(static_cast<Display*>(display_), XK_0 + (digit - '0')));
}

void KeyBurstSender::send()
{
    auto* d = static_cast<Display*>(display_);
    for (char code : codes_) {
        XTestFakeKeyEvent(d, static_cast<unsigned char>(code), True, CurrentTime);
        XTestFakeKeyEvent(d, static_cast<unsigned char>(code), False, CurrentTime);
    }
    // The fake events sit in Xlib's output buffer until this flush sends them to the server.
    XFlush(d);
}
