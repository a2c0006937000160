// The daily closing page takes the cashier's keys like any page in a browser: typed into a field
// of the page on a real X server, with and without a window manager, what the page receives is what
// was typed, and Esc still closes the window afterwards.

#include "ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

class DailyPageKeys : public ProgramOnX {
protected:
    DailyPageKeys() { secondSite_ = true; }
};

TEST_P(DailyPageKeys, WhatIsTypedIntoAFieldOfThePageReachesIt)
{
    // A field that has the focus once the page is there, whose form asks the backend for what it
    // holds; the page tells the backend when it is ready for keys.
    backend_.setOverride("F10_page.php",
                         simPage("<!DOCTYPE html><html><body><form action=\"typed.php\" method=\"get\">"
                                 "<input id=\"field\" name=\"t\"></form><script>"
                                 "addEventListener('load', () => { document.getElementById('field').focus();"
                                 " fetch('ready.php'); });</script></body></html>"));
    run([&] {
        login("2001", "2468");
        expectMenu();
        x_->key("F10");
        const XWindowInfo window = expectWindow("日結報表");
        waitFor("the page ready for keys", [&] { return !backend_.requests("ready.php").empty(); });
        // The cashier clicks into the field, as into any page: the window itself keeps the keys
        // (Esc, Enter) until then. The browser stands at (40, 56) of the 670-wide design, the
        // field at the page's top left, both drawn at the window's scale.
        const double scale = window.width / 670.0;
        x_->doubleClick(window.x + static_cast<int>((40 + 60) * scale), window.y + static_cast<int>((56 + 18) * scale));
        x_->type("0417");
        x_->typeAt({"Q", "q", "9"}, 50ms);  // a capital with Shift held
        x_->key("BackSpace");
        x_->key("Return");
        waitFor("the page's form sent", [&] { return !backend_.requests("typed.php").empty(); });
        EXPECT_EQ(backend_.requests("typed.php").front().query("t"), "0417Qq");
        x_->key("Escape");
        expectSales();
    });
}

INSTANTIATE_TEST_SUITE_P(X, DailyPageKeys, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });

}  // namespace
