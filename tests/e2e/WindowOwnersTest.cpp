// Every dialog, report window and message box of the program names the window it was opened over
// as its owner (WM_TRANSIENT_FOR), on a real X server under a window manager and bare: a window
// manager keeps the two together, the dialog above its owner, minimised and shown again with it.
// So a report the cashier minimises takes the sales window with it: no key reaches the sales window
// while the report is open, and both come back together.

#include <cstdio>
#include <cstring>

#include "ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

class WindowOwners : public ProgramOnX {
protected:
    WindowOwners() { secondSite_ = true; }

    // A window by what the road calls it: the sales or the login window, a message box, or a title.
    WindowTest named(const std::string& name) const
    {
        if (name == "sales")
            return salesWindow();
        if (name == "login")
            return loginDialog();
        if (name == "box")
            return messageBox();
        return titled(name);
    }

    XWindowInfo shown(const std::string& name)
    {
        const WindowTest test = named(name);
        for (const XWindowInfo& w : x_->windowsOf(program_->pid()))
            if (test(w))
                return w;
        return {};
    }

    // The keys, typed one after the other, open the window named, which holds the keys and names
    // as its owner the window named `over`.
    void opens(const std::vector<std::string>& keys, const std::string& window, const std::string& over)
    {
        for (const std::string& key : keys)
            x_->key(key);
        expectFocus(window, named(window));
        const WindowTest owner = named(over);
        waitFor(window + " named as belonging to " + over, [&] {
            const XWindowId id = x_->ownerOf(shown(window).id);
            return id != 0 && owner(x_->info(id));
        });
        // The manager learnt the owner as it took the window in, not later: the stand-in says what
        // it read then.
        if (GetParam().manager == WindowManager::slowFallback) {
            char line[64];
            std::snprintf(line, sizeof line, "taken in 0x%lx owner 0x%lx\n", shown(window).id,
                          x_->ownerOf(shown(window).id));
            const std::string said = x_->managerSaid();
            char taken[40];
            std::snprintf(taken, sizeof taken, "taken in 0x%lx owner", shown(window).id);
            const size_t last = said.rfind(taken);
            EXPECT_EQ(last == std::string::npos ? "" : said.substr(last, std::strlen(line)), line)
                << window << " was taken in before it named its owner";
        }
    }

    // The keys bring the keys back to the window named.
    void backTo(const std::vector<std::string>& keys, const std::string& window)
    {
        for (const std::string& key : keys)
            x_->key(key);
        expectFocus(window, named(window));
    }
};

TEST_P(WindowOwners, EveryDialogReportAndBoxNamesTheWindowItWasOpenedOver)
{
    run([&] {
        login("2001", "0000");
        opens({}, "box", "login");
        backTo({"Return"}, "login");
        x_->key("Tab");
        for (int i = 0; i < 4; ++i)
            x_->key("BackSpace");
        x_->type("2468");
        x_->key("Return");
        expectMenu();
        opens({"Return"}, "請輸入數量", "sales");
        backTo({"1", "Return"}, "sales");
        opens({"F1"}, "現金列印", "sales");
        opens({"F1"}, "收現找零", "現金列印");
        backTo({"Escape"}, "現金列印");
        backTo({"Escape"}, "sales");
        opens({"F2"}, "刷卡列印", "sales");
        opens({"Return"}, "卡號後4碼", "刷卡列印");
        backTo({"Escape"}, "刷卡列印");
        backTo({"Escape"}, "sales");
        opens({"Tab"}, "輸入統一編號", "sales");
        backTo({"Escape"}, "sales");
        opens({"F7"}, "輸入載具或捐贈碼", "sales");
        // The box asks about the code once its dialog has closed.
        opens({"8", "5", "8", "5", "Return"}, "box", "sales");
        backTo({"Return"}, "sales");
        opens({"Escape"}, "退票作業", "sales");
        backTo({"Escape"}, "sales");
        opens({"F5"}, "銷售發票統計", "sales");
        backTo({"Escape"}, "sales");
        opens({"F6"}, "銷售金額統計表", "sales");
        backTo({"Escape"}, "sales");
        opens({"F10"}, "日結報表", "sales");
        backTo({"Escape"}, "sales");
        opens({"F3"}, "本日發票明細", "sales");
        expectTodaysInvoicesListed();
        opens({"Return"}, "發票明細", "本日發票明細");
        const XWindowInfo dialog = shown("發票明細");
        // The key symbol in the dialog's top-left corner, at its place in the 550 x 322 design.
        x_->doubleClick(dialog.x + dialog.width * 40 / 550, dialog.y + dialog.height * 40 / 322);
        opens({}, "輸入解鎖密碼", "發票明細");
        opens({"1", "1", "1", "1", "Return"}, "box", "發票明細");
        backTo({"Return"}, "發票明細");
        backTo({"Escape"}, "本日發票明細");
        backTo({"Escape"}, "sales");
    });
}

// Also under the stand-in window manager, which says what owner each window named as it took it in.
INSTANTIATE_TEST_SUITE_P(X, WindowOwners, ::testing::Values(Desk(true), Desk(false), Desk(WindowManager::slowFallback)),
                         [](const auto& info) {
                             return info.param.manager == WindowManager::slowFallback ? "StandInDesktop"
                                 : info.param                                         ? "Desktop"
                                                                                      : "Kiosk";
                         });

// Under a window manager the cashier may minimise a report with its window's button: the manager
// minimises the sales window with it, since the report belongs to it. A key typed then opens
// nothing beneath the report; shown again, the two come back together, the report holding the keys,
// and once it is left the sales window takes them as before.
class MinimisedReport : public WindowOwners { };

TEST_P(MinimisedReport, GoesWithTheSalesWindowAndComesBackWithIt)
{
    const struct Report {
        const char* key;
        const char* title;
        const char* probe;        // a key that opens a window of the sales window
        const char* probeWindow;  // and that window
    } reports[] = {
        {"F10", "日結報表", "F3", "本日發票明細"},
        {"F3", "本日發票明細", "F5", "銷售發票統計"},
    };
    run([&] {
        login("2001", "2468");
        expectMenu();
        for (const Report& r : reports) {
            SCOPED_TRACE(r.title);
            opens({r.key}, r.title, "sales");
            const XWindowInfo report = shown(r.title), sales = shown("sales");
            // The toolkit asks the window manager to activate a window shown only once the window
            // is exposed, which may be after the manager gave it the focus: the request, handled
            // after the minimise, would bring the window back. The report is exposed once it
            // shows its face, and the request handled once the manager has caught up.
            waitFor("the report drawn", [&] { return x_->pixel(report.x + 3, report.y + 3) == kReportFace; });
            ASSERT_TRUE(x_->windowManagerCaughtUp());
            x_->askToMinimise(report.id);
            waitFor("the report minimised", [&] { return x_->minimised(report.id); });
            waitFor("the sales window minimised with it", [&] { return x_->minimised(sales.id); });
            x_->key(r.probe);
            x_->askToActivate(report.id);
            expectWindow(r.title);
            waitFor("the sales window shown again, beside the report only",
                    [&] { return !x_->minimised(sales.id) && x_->windowsOf(program_->pid()).size() == 2; });
            // Esc at the report comes after the probe: once the sales window holds the keys again,
            // the probe key has been handled wherever it went, and what it opened the window
            // manager has shown.
            backTo({"Escape"}, "sales");
            ASSERT_TRUE(x_->windowManagerCaughtUp());
            waitFor("the report gone, nothing left beside the sales window",
                    [&] { return x_->windowsOf(program_->pid()).size() == 1; });
            opens({r.probe}, r.probeWindow, "sales");
            backTo({"Escape"}, "sales");
        }
    });
}

INSTANTIATE_TEST_SUITE_P(X, MinimisedReport, ::testing::Values(true), [](const auto&) { return "Desktop"; });

}  // namespace
