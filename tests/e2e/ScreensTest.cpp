// The report windows and the carrier's confirmation on the screens of the counters: a small one, a
// square one and a wide one, under a window manager (whose frames take room and place windows) and
// on a bare server. A report window stands centred over the sales window whether its request was
// answered or failed. With TICKET_E2E_SHOTS naming a folder, each step leaves a picture of the
// screen there, for a person to look at.

#include <algorithm>
#include <cstdlib>

#include "ProgramFixture.h"

namespace {

// Today's invoices with both print states and the longest remark that the backend writes.
const char* const kTodaysInvoices = R"([
  ["09:01","QQ12345678","12348135","","1,200","71","成功","刷卡:5566 已退票"],
  ["09:02","QQ12345679","","/ABC9XY1","500","71","失敗","匯款 已退票"],
  ["23:59","WW87654321","99999999","/+-.ZZZ9","-12345","71","成功","刷卡:4321"]
])";

class ScreensOnX : public ProgramOnX {
protected:
    // Letters of either case, digits and the signs of a mobile barcode, at a person's pace.
    void typeCode(const std::string& text)
    {
        std::vector<std::string> keys;
        for (char c : text)
            keys.push_back(c == '/'       ? "slash"
                               : c == '+' ? "plus"
                               : c == '-' ? "minus"
                               : c == '.' ? "period"
                                          : std::string(1, c));
        x_->typeAt(keys, std::chrono::milliseconds(15));
    }

    // The report window shown over the sales window, centred on it as a dialog is: its client
    // area's centre at the sales window's, within the difference of their frames, and its client
    // size the design size at the sales window's scale.
    void expectCentredOver(const XWindowInfo& sales, const std::string& title, int designWidth, int designHeight,
                           int lowered)
    {
        XWindowInfo report;
        for (const auto& w : x_->windowsOf(program_->pid()))
            if (titled(title)(w))
                report = w;
        ASSERT_NE(report.id, 0u) << title << " is not shown: " << describe();
        const double scale = static_cast<float>(sales.height) / 600.0f;
        EXPECT_NEAR(report.width, static_cast<int>(scale * designWidth), 1) << title;
        EXPECT_NEAR(report.height, static_cast<int>(scale * designHeight), 1) << title;
        // Centred by outer sizes: under a window manager the two frames differ (the sales window's
        // is that of a maximised window), and the client areas' centres by up to a title bar.
        const int frame = x_->hasWindowManager() ? 16 : 3;
        EXPECT_NEAR(report.x + report.width / 2, sales.x + sales.width / 2, 3) << title << " at " << report.x;
        EXPECT_NEAR(report.y + report.height / 2, sales.y + sales.height / 2 + lowered, frame)
            << title << " at " << report.y;
    }

    // Whether the report window shows its busy indicator: a dark arc turning at its centre, over
    // the window's face (darker than it, of its hue), where neither the grids' black on white nor
    // the face's light texts have such a colour.
    bool busyShown(const XWindowInfo& report)
    {
        const int side = report.width * 60 / 670;
        const std::vector<unsigned long> square =
            x_->pixels(report.x + (report.width - side) / 2, report.y + (report.height - side) / 2, side, side);
        return std::any_of(square.begin(), square.end(), [](unsigned long c) {
            const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF),
                      b = static_cast<int>(c & 0xFF);
            return r < 200 && r >= g + 20 && std::abs(g - b) <= 12;
        });
    }

    // The report window titled so, once its reply is in and it has stood still for a moment: where
    // its fill put it. The reply is in once the window shows its own face and no busy indicator.
    XWindowInfo settledReport(const std::string& title, const std::string& endpoint, size_t requests)
    {
        waitFor(title + "'s request", [&] { return backend_.requests(endpoint).size() == requests; });
        const auto shownReport = [&] {
            XWindowInfo now;
            for (const auto& w : x_->windowsOf(program_->pid()))
                if (titled(title)(w))
                    now = w;
            return now;
        };
        waitFor(title + "'s reply shown", [&] {
            const XWindowInfo now = shownReport();
            return now.id != 0 && x_->pixel(now.x + 3, now.y + 3) == kReportFace && !busyShown(now);
        });
        XWindowInfo last;
        waitFor(title + " standing still", [&] {
            const XWindowInfo now = shownReport();
            const bool still = now.id != 0 && now.x == last.x && now.y == last.y && now.width == last.width &&
                now.height == last.height;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return still;
        });
        return last;
    }

    // Each report window stands at every showing where it stood at its first: the window manager
    // lets a window go when it is hidden and frames it again a moment after it is shown, and the
    // window is placed by its outer rectangle all the same.
    void reportsShownAgain()
    {
        run([&] {
            login("1001", "1234");
            const XWindowInfo sales = expectMenu();
            const struct Report {
                const char* key;
                const char* title;
                const char* endpoint;
                int lowered;
            } reports[] = {
                {"F3", "本日發票明細", "getF3.php", 0},
                {"F5", "銷售發票統計", "getF5_new.php", 10},
                {"F6", "銷售金額統計表", "getF6.php", 0},
            };
            for (const Report& r : reports) {
                XWindowInfo first;
                for (size_t showing = 1; showing <= 3; ++showing) {
                    x_->key(r.key);
                    expectWindow(r.title);
                    const XWindowInfo shown = settledReport(r.title, r.endpoint, showing);
                    if (showing == 1) {
                        first = shown;
                        const int frame = x_->hasWindowManager() ? 16 : 3;
                        EXPECT_NEAR(shown.x + shown.width / 2, sales.x + sales.width / 2, 3) << r.title;
                        EXPECT_NEAR(shown.y + shown.height / 2, sales.y + sales.height / 2 + r.lowered, frame)
                            << r.title;
                    }
                    EXPECT_EQ(shown.x, first.x) << r.title << " at its showing " << showing;
                    EXPECT_EQ(shown.y, first.y) << r.title << " at its showing " << showing;
                    x_->key("Escape");
                    expectSales();
                }
            }
        });
    }

    // A box whose code does not fit the toolkit's widest box at this screen's font: made wider,
    // within the screen, centred on the screen, and the code's line is followed by the text's empty
    // line, not by the rest of the code.
    void theLongCodeInItsBox()
    {
        run([&] {
            login("1001", "1234");
            expectMenu();
            x_->key("F7");
            expectWindow("輸入載具或捐贈碼");
            typeCode("/ABC9XY1-TOO-LONG+CODE.2026/12345");
            x_->key("Return");
            XWindowInfo box = expectBox();
            // The box takes the keys before it has painted: its face at two corners of its own, then
            // its text the same at two reads in a row, and only then its text measured.
            int left = 0, width = 0;
            std::vector<unsigned long> area, before;
            waitFor("the box's own paint", [&] {
                box = x_->info(box.id);
                if (x_->pixel(box.x + 3, box.y + 3) != kBoxFace ||
                    x_->pixel(box.x + 3, box.y + box.height - 4) != kBoxFace)
                    return false;
                left = box.x + box.width / 8;
                width = box.width * 3 / 4;
                before = area;
                area = x_->pixels(left, box.y, width, box.height / 2);
                return !area.empty() && area == before;
            });
            shot("7-long-code");
            EXPECT_GT(box.width, 800) << "the toolkit's own limit on this screen";
            EXPECT_LE(box.width, screen_.width);
            EXPECT_NEAR(box.x + box.width / 2, screen_.width / 2, 2);
            EXPECT_NEAR(box.y + box.height / 2, screen_.height / 2, x_->hasWindowManager() ? 12 : 2);
            // The rows of the text right of the icon: the first line, then a gap of at least a line.
            std::vector<bool> inked;
            for (int row = 0; row < box.height / 2; ++row) {
                bool dark = false;
                for (int col = 0; col < width && !dark; ++col) {
                    const unsigned long c = area[static_cast<size_t>(row * width + col)];
                    dark = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 80;
                }
                inked.push_back(dark);
            }
            const auto firstInk = std::find(inked.begin(), inked.end(), true);
            ASSERT_NE(firstInk, inked.end());
            const auto lineEnd = std::find(firstInk, inked.end(), false);
            const auto nextInk = std::find(lineEnd, inked.end(), true);
            EXPECT_GE(nextInk - lineEnd, (lineEnd - firstInk) * 4 / 5) << "the code's line goes on at once";
            x_->key("Return");
            expectSales();
        });
    }

    // A reply of today's invoices that is a code too long for the widest box, and Chinese lines
    // after it: the box stands at its width inside the screen, centred on it, and its text is broken
    // and wrapped inside it, clear of its right edge (where a text wider than the box is cut).
    void theTooLongCodeInItsBox()
    {
        run([&] {
            login("1001", "1234");
            expectMenu();
            std::string token;
            for (int i = 0; i < 300; ++i)
                token += "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789/+-."[i % 38];
            backend_.setOverride(
                "getF3.php",
                simAnswer(200,
                          token +
                              "\n退票失敗：此發票已於本期申報，不得於本機作廢或折讓，請洽管理人員於後台"
                              "辦理，並請顧客保留收據正本以便日後查對。\n如有疑問請撥打客服專線，謝謝"
                              "您的耐心等候與配合，造成不便敬請見諒，我們將盡快為您處理完畢並通知您。"));
            x_->key("F3");
            const XWindowInfo box = expectBoxDrawn(expectBox());
            shot("9-too-long-code");
            EXPECT_GE(box.x, 0);
            EXPECT_GE(box.y, 0);
            EXPECT_LE(box.x + box.width, screen_.width);
            EXPECT_LE(box.y + box.height, screen_.height);
            EXPECT_NEAR(box.x + box.width / 2, screen_.width / 2, x_->hasWindowManager() ? 6 : 2);
            EXPECT_NEAR(box.y + box.height / 2, screen_.height / 2, x_->hasWindowManager() ? 12 : 2);
            // The text in rows of ink, more than the lines the reply has; none of it in the box's
            // margin at its right edge.
            const std::vector<unsigned long> area = x_->pixels(box.x, box.y, box.width, box.height);
            ASSERT_EQ(area.size(), static_cast<size_t>(box.width * box.height));
            const auto dark = [](unsigned long c) {
                return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 80;
            };
            int inkAtEdge = 0, inkRuns = 0;
            bool inRun = false;
            for (int row = 0; row < box.height; ++row) {
                bool inked = false;
                for (int col = 0; col < box.width; ++col) {
                    const bool ink = dark(area[static_cast<size_t>(row * box.width + col)]);
                    inked = inked || ink;
                    if (ink && col >= box.width - 5)
                        ++inkAtEdge;
                }
                inkRuns += inked && !inRun;
                inRun = inked;
            }
            EXPECT_EQ(inkAtEdge, 0) << "the text runs to the box's right edge";
            EXPECT_GT(inkRuns, 4) << "the reply's code and Chinese lines are not wrapped";
            x_->key("Return");
            expectWindow("本日發票明細");
            x_->key("Escape");
            expectSales();
        });
    }

    // The refund entry's field shows the 19 characters of a scanned barcode whole: the field centres
    // its text, and cuts at its left edge a text too wide for it (showing its end, where the cursor
    // is). So the text stands clear of both edges, as far from the one as from the other.
    void theScannedBarcodeWhole()
    {
        run([&] {
            login("1001", "1234");
            expectMenu();
            x_->key("Escape");
            const XWindowInfo entry = expectWindow("退票作業");
            const std::string code = "11312QQ123456781234";
            typeCode(code);
            // The field's place in the dialog's design of 374 x 220; its white face found along a row
            // inside its frame, above the text, once the dialog has drawn it: white from the design
            // centre on, bounded on both sides within a few pixels of the design edges.
            const double scale = entry.width / 374.0;
            const int designLeft = entry.x + static_cast<int>(83 * scale), designWidth = static_cast<int>(207 * scale),
                      designTop = entry.y + static_cast<int>(74 * scale), designHeight = static_cast<int>(41 * scale);
            int faceLeft = 0, faceRight = 0;
            waitFor("the field drawn at its design place", [&] {
                const std::vector<unsigned long> row = x_->pixels(designLeft - 8, designTop + 3, designWidth + 16, 1);
                const int centre = static_cast<int>(row.size()) / 2;
                if (row.empty() || row[static_cast<size_t>(centre)] != 0xFFFFFF)
                    return false;
                faceLeft = faceRight = centre;
                while (faceLeft > 0 && row[static_cast<size_t>(faceLeft - 1)] == 0xFFFFFF)
                    --faceLeft;
                while (faceRight + 1 < static_cast<int>(row.size()) &&
                       row[static_cast<size_t>(faceRight + 1)] == 0xFFFFFF)
                    ++faceRight;
                return faceLeft > 0 && faceRight + 1 < static_cast<int>(row.size());
            });
            const int fieldLeft = designLeft - 8 + faceLeft, fieldWidth = faceRight - faceLeft + 1,
                      fieldTop = designTop + 4, fieldHeight = designHeight - 8;
            // The runs of columns of the field's area that show ink, [first, last] each: a glyph each,
            // and the cursor's line after the text while it blinks on.
            const auto inkRuns = [&](const std::vector<unsigned long>& area) {
                std::vector<std::pair<int, int>> runs;
                for (int col = 0; col < fieldWidth; ++col) {
                    bool inked = false;
                    for (int row = 0; row < fieldHeight && !inked; ++row) {
                        const unsigned long c = area[static_cast<size_t>(row * fieldWidth + col)];
                        inked = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 100;
                    }
                    if (inked && !runs.empty() && runs.back().second == col - 1)
                        runs.back().second = col;
                    else if (inked)
                        runs.push_back({col, col});
                }
                return runs;
            };
            // The keys come faster than the field may draw them: the whole code is in once the field
            // shows a glyph for each character and draws no more.
            std::vector<unsigned long> area, before;
            std::vector<std::pair<int, int>> runs;
            waitFor("the code's " + std::to_string(code.size()) + " glyphs drawn in the field", [&] {
                before = area;
                area = x_->pixels(fieldLeft, fieldTop, fieldWidth, fieldHeight);
                if (area.empty() || area != before)
                    return false;
                runs = inkRuns(area);
                return runs.size() == code.size() || runs.size() == code.size() + 1;
            });
            shot("8-barcode");
            const int left = runs.front().first, right = fieldWidth - 1 - runs[code.size() - 1].second;
            EXPECT_GT(left, 0) << "the text touches the field's left edge";
            EXPECT_GT(right, 0) << "the text touches the field's right edge";
            EXPECT_NEAR(left, right, 2) << "the text is not centred in the field";
            x_->key("Escape");
            expectSales();
        });
    }

    void reportsAndTheCarrierBox()
    {
        run([&] {
            login("1001", "1234");
            const XWindowInfo sales = expectMenu();
            shot("0-sales");

            backend_.setOverride("getF3.php", simAnswer(200, kTodaysInvoices));
            x_->key("F3");
            expectWindow("本日發票明細");
            settledReport("本日發票明細", "getF3.php", 1);
            shot("1-f3");
            expectCentredOver(sales, "本日發票明細", 670, 495, 0);
            x_->key("Escape");
            expectSales();

            x_->key("F5");
            expectWindow("銷售發票統計");
            settledReport("銷售發票統計", "getF5_new.php", 1);
            shot("2-f5");
            expectCentredOver(sales, "銷售發票統計", 670, 534, 10);
            x_->key("Escape");
            expectSales();

            x_->key("F6");
            expectWindow("銷售金額統計表");
            settledReport("銷售金額統計表", "getF6.php", 1);
            shot("3-f6");
            x_->key("Escape");
            expectSales();

            // The backend is down: the report opens with its message over it.
            for (const char* endpoint : {"getF3.php", "getF5_new.php", "getF6.php"})
                backend_.setOverride(endpoint, simDropped());
            const struct Failed {
                const char* key;
                const char* title;
                const char* endpoint;
                int width, height, lowered;
            } failed[] = {
                {"F3", "本日發票明細", "getF3.php", 670, 495, 0},  // its last fill's size
                {"F5", "銷售發票統計", "getF5_new.php", 670, 534, 10},
                {"F6", "銷售金額統計表", "getF6.php", 0, 0, 0},  // its last table's size
            };
            for (const Failed& f : failed) {
                x_->key(f.key);
                expectBoxDrawn(expectBox());
                settledReport(f.title, f.endpoint, 2);
                shot(std::string("4-") + f.key + "-failed");
                if (f.width > 0)
                    expectCentredOver(sales, f.title, f.width, f.height, f.lowered);
                x_->key("Return");
                expectWindow(f.title);
                x_->key("Escape");
                expectSales();
            }

            x_->key("F7");
            expectWindow("輸入載具或捐贈碼");
            typeCode("/ABC9XY1");
            x_->key("Return");
            expectBoxDrawn(expectBox());
            shot("5-carrier");
            x_->key("Return");
            expectSales();
        });
    }
};

// A report window whose request failed, before any reply of the run: at its design size.
class FirstFailure : public ScreensOnX {
protected:
    void firstReportsFail()
    {
        run([&] {
            for (const char* endpoint : {"getF3.php", "getF5_new.php", "getF6.php"})
                backend_.setOverride(endpoint, simDropped());
            login("1001", "1234");
            const XWindowInfo sales = expectMenu();
            const struct Failed {
                const char* key;
                const char* title;
                const char* endpoint;
                int width, height, lowered;
            } failed[] = {
                {"F3", "本日發票明細", "getF3.php", 670, 500, 0},
                {"F5", "銷售發票統計", "getF5_new.php", 670, 534, 10},
                {"F6", "銷售金額統計表", "getF6.php", 670, 400, 0},
            };
            for (const Failed& f : failed) {
                x_->key(f.key);
                expectBoxDrawn(expectBox());
                settledReport(f.title, f.endpoint, 1);
                shot(std::string("6-first-") + f.key + "-failed");
                expectCentredOver(sales, f.title, f.width, f.height, f.lowered);
                x_->key("Return");
                expectWindow(f.title);
                x_->key("Escape");
                expectSales();
            }
        });
    }
};

class SmallScreen : public ScreensOnX {
public:
    SmallScreen() { screen_ = {800, 600}; }
};
class SquareScreen : public ScreensOnX {
public:
    SquareScreen() { screen_ = {1280, 1024}; }
};
class WideScreen : public ScreensOnX {
public:
    WideScreen() { screen_ = {1920, 1080}; }
};
class FirstFailureSmall : public FirstFailure {
public:
    FirstFailureSmall() { screen_ = {800, 600}; }
};

TEST_P(SmallScreen, ReportsAndTheCarrierBox)
{
    reportsAndTheCarrierBox();
}
TEST_P(SquareScreen, ReportsAndTheCarrierBox)
{
    reportsAndTheCarrierBox();
}
TEST_P(WideScreen, ReportsAndTheCarrierBox)
{
    reportsAndTheCarrierBox();
}
TEST_P(SquareScreen, EachReportStandsWhereItStoodAtItsFirstShowing)
{
    reportsShownAgain();
}
TEST_P(SmallScreen, EachReportStandsWhereItStoodAtItsFirstShowing)
{
    reportsShownAgain();
}
TEST_P(SquareScreen, ALongCodeStaysOnOneLineInACentredBox)
{
    theLongCodeInItsBox();
}
TEST_P(SmallScreen, ACodeTooLongForAnyBoxIsBrokenInACentredBox)
{
    theTooLongCodeInItsBox();
}
TEST_P(SquareScreen, ACodeTooLongForAnyBoxIsBrokenInACentredBox)
{
    theTooLongCodeInItsBox();
}
TEST_P(WideScreen, ACodeTooLongForAnyBoxIsBrokenInACentredBox)
{
    theTooLongCodeInItsBox();
}
TEST_P(SmallScreen, TheScannedBarcodeShowsWhole)
{
    theScannedBarcodeWhole();
}
TEST_P(SquareScreen, TheScannedBarcodeShowsWhole)
{
    theScannedBarcodeWhole();
}
TEST_P(WideScreen, TheScannedBarcodeShowsWhole)
{
    theScannedBarcodeWhole();
}
TEST_P(FirstFailureSmall, EachReportStandsOverTheSalesWindowBesideItsMessage)
{
    firstReportsFail();
}

const auto kDisplays = ::testing::Values(true, false);
const auto kDisplayName = [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; };
INSTANTIATE_TEST_SUITE_P(X, SmallScreen, kDisplays, kDisplayName);
INSTANTIATE_TEST_SUITE_P(X, SquareScreen, kDisplays, kDisplayName);
INSTANTIATE_TEST_SUITE_P(X, WideScreen, kDisplays, kDisplayName);
INSTANTIATE_TEST_SUITE_P(X, FirstFailureSmall, kDisplays, kDisplayName);

}  // namespace
