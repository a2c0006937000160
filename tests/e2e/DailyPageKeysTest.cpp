// The daily closing page takes the cashier's keys like any page in a browser, on a real X server
// with and without a window manager: what is typed into a field reaches it, Tab and Shift+Tab move
// between the page's fields, Enter and Esc answer the page's own boxes, and Esc with no box open
// closes the window. The page is laid out at the window's size and scale from its first script.

#include <algorithm>
#include <cmath>
#include <thread>

#include "ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

// The page's own colour, which its boxes (white) cover while they are shown.
const char* const kPageColour = "#3050a0";
const unsigned long kPageRgb = 0x3050a0;

class DailyPageKeys : public ProgramOnX {
protected:
    DailyPageKeys() { secondSite_ = true; }
    int boxesShown_ = 0;

    // Where the page is drawn on the screen: the browser at (40, 56) of the window's 670 x 500
    // design, 593 x 409, at the window's scale.
    struct PageArea {
        int x, y, width, height;
        float scaleX, scaleY;
    };
    static PageArea pageArea(const XWindowInfo& window)
    {
        PageArea area;
        area.scaleX = static_cast<float>(window.width) / 670.0f;
        area.scaleY = static_cast<float>(window.height) / 500.0f;
        area.x = window.x + static_cast<int>(std::lround(40 * area.scaleX));
        area.y = window.y + static_cast<int>(std::lround(56 * area.scaleY));
        area.width = static_cast<int>(std::lround(593 * area.scaleX));
        area.height = static_cast<int>(std::lround(409 * area.scaleY));
        return area;
    }

    // F10 with the page given, once the page has told the backend it is ready.
    XWindowInfo showPage(const std::string& html)
    {
        backend_.setOverride("F10_page.php", simPage(html));
        backend_.clearLog();
        x_->key("F10");
        const XWindowInfo window = expectWindow("日結報表");
        waitFor("the page ready", [&] { return !backend_.requests("ready.php").empty(); });
        return window;
    }

    // How much of the band across the middle of the page where its boxes stand shows the page's
    // own colour: all of it with no box, none of it while a box covers it.
    double pageColourInBoxBand(const PageArea& area)
    {
        const auto colours =
            x_->pixels(area.x + area.width * 2 / 5, area.y + area.height * 3 / 10, area.width / 5, area.height / 10);
        if (colours.empty())
            return 0;
        size_t page = 0;
        for (unsigned long c : colours)
            page += c == kPageRgb;
        return static_cast<double>(page) / static_cast<double>(colours.size());
    }

    // The page on the screen, then its box over it: the page asks for its box once the backend
    // answers the request it holds back until then.
    void expectBoxShown(const PageArea& area)
    {
        waitFor("the page on the screen", [&] { return pageColourInBoxBand(area) == 1; });
        waitFor("the page's request for its box", [&] { return !backend_.requests("box.php").empty(); });
        backend_.releaseHeldRequests();
        waitFor("the page's box on the screen", [&] { return pageColourInBoxBand(area) == 0; });
        shot("daily-page-box-" + std::to_string(++boxesShown_));
    }
    void expectBoxGone(const PageArea& area)
    {
        waitFor("the page's box gone from the screen", [&] { return pageColourInBoxBand(area) == 1; });
    }

    // The page's answer, as it told the backend.
    std::string answer()
    {
        waitFor("the page's answer", [&] { return !backend_.requests("answer.php").empty(); });
        return backend_.requests("answer.php").front().query("r");
    }

    // Esc with no box of the page open closes the window: the keys are back in the sales window,
    // and nothing else of the program is on the screen (no refund entry). The closed window may
    // stand a moment after the sales window took the keys back; a refund entry would stay.
    void expectEscClosesTheWindow()
    {
        x_->key("Escape");
        expectSales();
        waitFor("the sales window alone", [&] { return x_->windowsOf(program_->pid()).size() == 1; });
    }
};

// A page whose box (alert, confirm or prompt) opens once its request for box.php has ended, and
// whose answer the page sends to the backend.
std::string boxPage(const std::string& call)
{
    return std::string("<!DOCTYPE html><html><body style=\"margin:0;background:") + kPageColour +
        "\"><p>日結</p><script>addEventListener('load', () => { fetch('ready.php');"
        " fetch('box.php').catch(() => {}).finally(() => { const r = " +
        call + "; fetch('answer.php?r=' + encodeURIComponent(String(r))); }); });</script></body></html>";
}

TEST_P(DailyPageKeys, EnterAndEscAnswerThePagesBoxesAndEscThenClosesTheWindow)
{
    const struct Case {
        const char* name;
        std::string call;
        std::vector<std::string> keys;  // typed while the box is shown
        const char* answer;
    } cases[] = {
        {"Esc in an alert", "alert('請確認日結')", {"Escape"}, "undefined"},
        {"Esc in a confirm", "confirm('確定日結嗎?')", {"Escape"}, "false"},
        {"Esc in a prompt", "prompt('備註', '預設')", {"Escape"}, "null"},
        {"Enter in an alert", "alert('請確認日結')", {"Return"}, "undefined"},
        {"Enter in a confirm", "confirm('確定日結嗎?')", {"Return"}, "true"},
        {"Enter in a prompt", "prompt('備註', '預設')", {"Return"}, "預設"},
        {"typing over a prompt's default", "prompt('備註', '預設')", {"a", "b", "c", "Return"}, "abc"},
        {"Tab to a confirm's 取消, then Enter", "confirm('確定日結嗎?')", {"Tab", "Return"}, "false"},
        {"Tab round a confirm's buttons, then Enter", "confirm('確定日結嗎?')", {"Tab", "Tab", "Return"}, "true"},
        {"Tab in an alert, then Enter", "alert('請確認日結')", {"Tab", "Return"}, "undefined"},
    };
    run([&] {
        login("2001", "2468");
        expectMenu();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Held until the page is seen on the screen; a request made again after the held one
            // was dropped is answered at once.
            SimOverride held = simSilent();
            held.times = 1;
            backend_.setOverride("box.php", held);
            const XWindowInfo window = showPage(boxPage(c.call));
            const PageArea area = pageArea(window);
            expectBoxShown(area);
            for (const std::string& key : c.keys)
                x_->key(key);
            EXPECT_EQ(answer(), c.answer);
            // The window stays, holding the keys, until the next Esc.
            expectWindow("日結報表");
            expectBoxGone(area);
            expectEscClosesTheWindow();
        }
    });
}

// A form of two fields and a button, the first field focused by the page.
const char* const kFormPage =
    "<!DOCTYPE html><html><body><form action=\"sent.php\" method=\"get\">"
    "<input id=\"a\" name=\"a\"> <input id=\"b\" name=\"b\"> <button>送出</button></form><script>"
    "addEventListener('load', () => { document.getElementById('a').focus(); fetch('ready.php'); });"
    "</script></body></html>";

TEST_P(DailyPageKeys, TabAndShiftTabMoveBetweenThePagesFields)
{
    const struct Case {
        const char* name;
        std::vector<std::string> keys;
        const char *a, *b;
    } cases[] = {
        {"Tab to the next field", {"1", "2", "Tab", "3", "4", "Return"}, "12", "34"},
        // Back in a field by the keyboard, its text is selected, as in any browser: typed over.
        {"Shift+Tab back", {"1", "2", "Tab", "3", "4", "ISO_Left_Tab", "5", "6", "Return"}, "56", "34"},
        // Space sends the form only from its button.
        {"Tab past the last field to the button", {"1", "Tab", "2", "Tab", "space"}, "1", "2"},
    };
    run([&] {
        login("2001", "2468");
        expectMenu();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const XWindowInfo window = showPage(kFormPage);
            // The cashier clicks into the first field, as into any page.
            const PageArea area = pageArea(window);
            x_->doubleClick(area.x + static_cast<int>(60 * area.scaleX), area.y + static_cast<int>(18 * area.scaleY));
            for (const std::string& key : c.keys)
                x_->key(key);
            waitFor("the page's form sent", [&] { return !backend_.requests("sent.php").empty(); });
            const SimRequest sent = backend_.requests("sent.php").front();
            EXPECT_EQ(sent.query("a"), c.a) << sent.rawPath;
            EXPECT_EQ(sent.query("b"), c.b) << sent.rawPath;
            expectEscClosesTheWindow();
        }
    });
}

TEST_P(DailyPageKeys, WhatIsTypedIntoAFieldOfThePageReachesIt)
{
    // A field that has the focus once the page is there, whose form asks the backend for what it
    // holds; the page tells the backend when it is ready for keys.
    run([&] {
        login("2001", "2468");
        expectMenu();
        const XWindowInfo window = showPage(
            "<!DOCTYPE html><html><body><form action=\"typed.php\" method=\"get\">"
            "<input id=\"field\" name=\"t\"></form><script>"
            "addEventListener('load', () => { document.getElementById('field').focus();"
            " fetch('ready.php'); });</script></body></html>");
        // The cashier clicks into the field, as into any page; it stands at the page's top left.
        const PageArea area = pageArea(window);
        x_->doubleClick(area.x + static_cast<int>(60 * area.scaleX), area.y + static_cast<int>(18 * area.scaleY));
        x_->type("0417");
        x_->typeAt({"Q", "q", "9"}, 50ms);  // a capital with Shift held
        x_->key("BackSpace");
        x_->key("Return");
        waitFor("the page's form sent", [&] { return !backend_.requests("typed.php").empty(); });
        EXPECT_EQ(backend_.requests("typed.php").front().query("t"), "0417Qq");
        expectEscClosesTheWindow();
    });
}

// The mouse's back and forward buttons (8 and 9) go through the pages the page showed, as in a
// browser, and never to the empty page the showing began on, which would leave the area white.
TEST_P(DailyPageKeys, TheMousesBackButtonGoesOnlyThroughWhatThePageShowed)
{
    const unsigned long nextRgb = 0xa03050;
    run([&] {
        login("2001", "2468");
        expectMenu();
        backend_.setOverride("next.php",
                             simPage("<!DOCTYPE html><html><body style=\"margin:0;background:#a03050\">"
                                     "<p>第二頁</p></body></html>"));
        // A link over the whole page, so that a click in its middle follows it.
        const XWindowInfo window =
            showPage(std::string("<!DOCTYPE html><html><body style=\"margin:0;background:") + kPageColour +
                     "\"><a href=\"next.php\" style=\"position:fixed;left:0;top:0;width:100%;height:100%\">往下</a>"
                     "<script>addEventListener('load', () => fetch('ready.php'));</script></body></html>");
        const PageArea area = pageArea(window);
        const int x = area.x + area.width / 2, y = area.y + area.height / 2;
        const auto shows = [&](unsigned long rgb) {
            const auto colours = x_->pixels(x - 20, y + 20, 40, 20);
            return !colours.empty() &&
                std::all_of(colours.begin(), colours.end(), [rgb](unsigned long c) { return c == rgb; });
        };
        // With nothing to go to, the page stays on the screen as it is.
        const auto staysOn = [&](unsigned long rgb, const std::string& what) {
            const auto until = std::chrono::steady_clock::now() + 1500ms;
            while (std::chrono::steady_clock::now() < until) {
                ASSERT_TRUE(shows(rgb)) << what;
                std::this_thread::sleep_for(20ms);
            }
        };
        waitFor("the daily page on the screen", [&] { return shows(kPageRgb); });
        x_->click(x, y, 8);
        staysOn(kPageRgb, "back on the fresh page");
        x_->click(x, y, 1);
        waitFor("the linked page on the screen", [&] { return shows(nextRgb); });
        x_->click(x, y, 8);
        waitFor("the daily page again", [&] { return shows(kPageRgb); });
        x_->click(x, y, 8);
        staysOn(kPageRgb, "back again");
        x_->click(x, y, 9);
        waitFor("the linked page again", [&] { return shows(nextRgb); });
        x_->click(x, y, 9);
        staysOn(nextRgb, "forward again");
        expectEscClosesTheWindow();
    });
}

// The page's first script, inline and run before anything of the page is drawn, sees the page's
// area of the window at the window's scale, at every showing from the first after start on.
class DailyPageSize : public DailyPageKeys {
protected:
    void everyShowingSizedBeforeItLoads()
    {
        const std::string page =
            "<!DOCTYPE html><html><head><script>fetch('size.php?w=' + innerWidth + '&h=' + "
            "innerHeight + '&r=' + devicePixelRatio);</script></head><body><p>日結</p><script>"
            "addEventListener('load', () => fetch('ready.php'));</script></body></html>";
        run([&] {
            login("2001", "2468");
            expectMenu();
            for (int showing = 1; showing <= 3; ++showing) {
                SCOPED_TRACE("showing " + std::to_string(showing));
                const XWindowInfo window = showPage(page);
                const PageArea area = pageArea(window);
                waitFor("the page's size", [&] { return !backend_.requests("size.php").empty(); });
                const SimRequest size = backend_.requests("size.php").front();
                const double ratio = std::stod(size.query("r"));
                EXPECT_NEAR(ratio, area.scaleY, 0.01) << size.rawPath;
                EXPECT_NEAR(std::stoi(size.query("w")), area.width / area.scaleY, 1.0) << size.rawPath;
                EXPECT_NEAR(std::stoi(size.query("h")), area.height / area.scaleY, 1.0) << size.rawPath;
                expectEscClosesTheWindow();
            }
        });
    }
};

class DailyPageSizeSmall : public DailyPageSize {
public:
    DailyPageSizeSmall() { screen_ = {800, 600}; }
};
class DailyPageSizeWide : public DailyPageSize {
public:
    DailyPageSizeWide() { screen_ = {1920, 1080}; }
};

TEST_P(DailyPageSize, EveryShowingIsSizedBeforeThePageLoads)
{
    everyShowingSizedBeforeItLoads();
}
TEST_P(DailyPageSizeSmall, EveryShowingIsSizedBeforeThePageLoads)
{
    everyShowingSizedBeforeItLoads();
}
TEST_P(DailyPageSizeWide, EveryShowingIsSizedBeforeThePageLoads)
{
    everyShowingSizedBeforeItLoads();
}

const auto kDisplays = ::testing::Values(true, false);
const auto kDisplayName = [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; };
INSTANTIATE_TEST_SUITE_P(X, DailyPageKeys, kDisplays, kDisplayName);
INSTANTIATE_TEST_SUITE_P(X, DailyPageSize, kDisplays, kDisplayName);
INSTANTIATE_TEST_SUITE_P(X, DailyPageSizeSmall, kDisplays, kDisplayName);
INSTANTIATE_TEST_SUITE_P(X, DailyPageSizeWide, kDisplays, kDisplayName);

}  // namespace
