// The sales amount statistics on a real X server, under a window manager and on a bare server: a
// table taller than the screen, scrolled by the keys, keeps its two header rows at its top on the
// screen itself. A fresh drawing of the window shows them whatever a scroll left behind; what the
// cashier reads is what the screen holds.

#include <algorithm>

#include "ProgramFixture.h"

namespace {

constexpr unsigned long kSteelBlue = 0x4682B4;

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

class ReportScroll : public ProgramOnX {
protected:
    std::vector<unsigned long> shot(const Area& a) { return x_->pixels(a.x, a.y, a.width, a.height); }

    // The header rows' fill on the screen: from the first row of the window that shows the
    // header's steel blue, as far left and right as that row shows it, and down the left column
    // for as long as it stays steel blue (the two-line cell of the first column).
    bool findHeader(const Area& window, Area& header)
    {
        const std::vector<unsigned long> all = shot(window);
        if (all.empty())
            return false;
        auto at = [&](int x, int y) { return all[static_cast<size_t>(y) * window.width + x]; };
        for (int y = 0; y < window.height; ++y) {
            int left = -1, right = -1;
            for (int x = 0; x < window.width; ++x) {
                if (at(x, y) == kSteelBlue) {
                    left = left < 0 ? x : left;
                    right = x;
                }
            }
            if (left < 0)
                continue;
            int bottom = y;
            while (bottom + 1 < window.height && at(left, bottom + 1) == kSteelBlue)
                ++bottom;
            header = {window.x + left, window.y + y, right - left + 1, bottom - y + 1};
            return true;
        }
        return false;
    }

    // What the area shows once it differs from `before` and has held still for a moment.
    std::vector<unsigned long> changedAndStill(const Area& a, const std::vector<unsigned long>& before,
                                               const std::string& what)
    {
        std::vector<unsigned long> now;
        waitFor(what, [&] {
            now = shot(a);
            return now != before;
        });
        waitFor(what + ", held still", [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::vector<unsigned long> again = shot(a);
            const bool still = again == now;
            now = std::move(again);
            return still;
        });
        return now;
    }

    // Sixty rows of payments under the header, shown and scrolled by the keys.
    void scrollUnderTheHeader();

    static size_t differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
    {
        if (a.size() != b.size())
            return std::max(a.size(), b.size());
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    }
};

// The same on the small screen, where the window is drawn at about its design size.
class ReportScrollSmallScreen : public ReportScroll {
protected:
    void SetUp() override
    {
        screen_ = {800, 600};
        ReportScroll::SetUp();
    }
};

TEST_P(ReportScroll, TheKeysScrollALongTableUnderItsHeaderRowsAsTheScreenShowsThem)
{
    scrollUnderTheHeader();
}

TEST_P(ReportScrollSmallScreen, TheKeysScrollALongTableUnderItsHeaderRowsAsTheScreenShowsThem)
{
    scrollUnderTheHeader();
}

void ReportScroll::scrollUnderTheHeader()
{
    backend_.setAmountTableRows(60);
    run([&] {
        login("1001", "1234");
        expectMenu();
        x_->key("F6");
        const XWindowId report = expectWindow("銷售金額統計表").id;
        // The window takes its size and place once the table has come: the header rows are
        // looked for in the window as it then stands, across the table's width.
        Area window, header;
        auto where = [&] {
            return "header rows found at " + std::to_string(header.x) + "," + std::to_string(header.y) + " " +
                std::to_string(header.width) + "x" + std::to_string(header.height) + " in a window at " +
                std::to_string(window.x) + "," + std::to_string(window.y) + " " + std::to_string(window.width) + "x" +
                std::to_string(window.height);
        };
        auto found = [&] {
            const XWindowInfo now = x_->info(report);
            window = {now.x, now.y, now.width, now.height};
            // Two rows of 22 design units and twelve columns, drawn at least at their design size.
            return findHeader(window, header) && header.height >= 40 && header.width >= 500;
        };
        waitFor("the table's header rows on the screen", found);
        std::vector<unsigned long> whole = changedAndStill(window, {}, "the table drawn");
        ASSERT_TRUE(found()) << where();
        const std::vector<unsigned long> shown = shot(header);

        for (const char* key : {"Down", "Down", "Next", "End", "Up", "Home"}) {
            x_->key(key);
            whole = changedAndStill(window, whole, std::string("the table scrolled by ") + key);
            EXPECT_EQ(differing(shot(header), shown), 0u)
                << "pixels of the header rows changed on the screen after " << key;
        }
        EXPECT_EQ(backend_.requests("getF6.php").size(), 1u);
        x_->key("Escape");
        expectSales();
    });
}

INSTANTIATE_TEST_SUITE_P(X, ReportScroll, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });
INSTANTIATE_TEST_SUITE_P(X, ReportScrollSmallScreen, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });

}  // namespace
