#pragma once
// Keys sent through XTEST on a connection of their own to the display named by DISPLAY, kept apart
// from the toolkit's headers (Xlib's names clash with them).

#include <string>

class KeyBurstSender {
public:
    KeyBurstSender();
    ~KeyBurstSender();
    KeyBurstSender(const KeyBurstSender&) = delete;
    KeyBurstSender& operator=(const KeyBurstSender&) = delete;

    bool connected() const { return display_ != nullptr; }
    // Looks up the keys of the digits; the sending itself then does nothing else.
    void prepare(const std::string& digits);
    // Each prepared key pressed and released, all in one go, as a scanner sends a code.
    void send();

private:
    void* display_ = nullptr;  // Display*
    std::string codes_;
};
