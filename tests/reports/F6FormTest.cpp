/*
 * Exercises the F6 window, a twelve-column amount grid, through the report fixture. getF6.php
 * returns an array of rows that fills the grid cell by cell, and the window is sized to those
 * rows. Pixels read from the grid check the painting rules, and the helpers pixel and pixelLeftOf
 * turn design units into grid pixels through the layout's child scales. Each test sets its
 * override before the window asks and reads results after settle. Further cases cover failures,
 * scrolling by keys, modal closing, a second site with hidden columns, superseded replies and
 * query encoding.
 */
#include <cmath>

#include "ReportFixture.h"

namespace {

using namespace reportfx;

// Two header rows, a cash row whose values cover every JSON kind plus a thirteenth value, and a
// total row. The cash row shows 2, true and null as text, two empty cells for the object and the
// array, the strings as sent, and nothing of the thirteenth value.
const char* const kTable = R"([
  ["付","款","門票人數","","","","","","車輛","商品","發票","銷售"],
  ["方","式","全票","半票","優待","團體","敬老","免費","台數","件數","張數","金額"],
  ["現","金",2,true,null,{"a":1},[1],"0","1.50","0","3","480","thirteenth"],
  ["合","計","2","1","0","0","0","0","1","0","3","480"]
])";

// Colours as the painting rules give them. Cornsilk and light cyan fill body cells, steel blue and
// sea green fill header cells, azure is the header text and border colour, and grey is the body
// border colour.
constexpr uint32_t kSteelBlue = 0xFF4682B4, kSeaGreen = 0xFF2E8B57, kLightCyan = 0xFFE0FFFF, kCornsilk = 0xFFFFF8DC;
constexpr uint32_t kGrey = 0xFF808080, kAzure = 0xFFF0FFFF;

class F6Test : public ReportFixture {
protected:
    // A pixel of the grid at a point given in design units.
    uint32_t pixel(float x, float y)
    {
        // Rounds design units times the child scale to the nearest pixel; at a scale of 1.8 the
        // point (4, 6) becomes pixel (7, 11).
        const float sx = F6_Form->ScaledLayout1->childScaleX(), sy = F6_Form->ScaledLayout1->childScaleY();
        return plat::testing::pixelAt(F6_Form->StringGrid1, static_cast<int>(std::lround(x * sx)),
                                      static_cast<int>(std::lround(y * sy)));
    }
    // The last pixel column of the column that ends at x (design units), at height y.
    uint32_t pixelLeftOf(float x, float y)
    {
        const float sx = F6_Form->ScaledLayout1->childScaleX(), sy = F6_Form->ScaledLayout1->childScaleY();
        // Reads one pixel to the left of where x lands, so it sees the right border of the column
        // ending at x rather than the next column's first pixel.
        return plat::testing::pixelAt(F6_Form->StringGrid1, static_cast<int>(std::lround(x * sx)) - 1,
                                      static_cast<int>(std::lround(y * sy)));
    }
};

// Checks the design widths before any request, then the cashier's request and the single-site
// request, and finally that a repeated click asks nothing.
TEST_F(F6Test, TwelveColumnsAndOneRequestPerView)
{
    TStringGrid* grid = F6_Form->StringGrid1;
    ASSERT_EQ(grid->ColumnCount(), 12);
    // Together 30 + 30 + 9 × 50 + 60 = 570, the grid width checked when the table fits.
    const float widths[] = {30, 30, 50, 50, 50, 50, 50, 50, 50, 50, 50, 60};
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(grid->Columns(c)->Width, widths[c]) << c;

    open(F6_Form);
    // The cashier's view sends seller=uid with an empty site; the site view sends the reverse.
    EXPECT_EQ(requestedPaths("getF6.php"), std::vector<std::string>{"/kovent/rest/getF6.php?seller=1001&site="});
    EXPECT_EQ(F6_Form->Caption(), u"銷售金額統計表 " + Copy(MainForm->labDateTime->Text(), 1, 10));
    EXPECT_EQ(F6_Form->labTitle->Text(), u"1001【王美玲】");
    // The simulator's table: two header rows, cash, card, remittance and the total.
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(grid->Cells(0, 5), u"合");
    // Cell (11, 5) is the last column of the total row.
    EXPECT_EQ(grid->Cells(11, 5), u"3,380");

    sim->clearLog();
    plat::testing::clickControl(F6_Form->rbSingleSite);
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(requestedPaths("getF6.php"), std::vector<std::string>{"/kovent/rest/getF6.php?seller=&site=71"});
    EXPECT_EQ(F6_Form->labTitle->Text(), u"71【雲澗自然教育園區】");
    sim->clearLog();
    plat::testing::clickControl(F6_Form->rbSingleSite);
    ASSERT_TRUE(testfx::settle());
    // Clicking the checked button again asks nothing.
    EXPECT_TRUE(sim->requests("getF6.php").empty());
}

// Heights follow the rows: four rows of 22 give a grid of 88 and a client area of 130 + 88 = 218
// design units, scaled as for F5. An empty array keeps the grid visible with no rows, and the
// client height drops to the scaled 130.
TEST_F(F6Test, TheTableAsSentSizedToItsRows)
{
    sim->setOverride("getF6.php", simAnswer(200, kTable));
    open(F6_Form);
    TStringGrid* grid = F6_Form->StringGrid1;
    ASSERT_TRUE(grid->Visible());
    EXPECT_EQ(columnTexts(grid, 2), (std::vector<String>{u"門票人數", u"全票", u"2", u"2"}));
    const std::vector<String> third = {u"現", u"金", u"2",    u"true", u"null", u"",
                                       u"",   u"0",  u"1.50", u"0",    u"3",    u"480"};
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(grid->Cells(c, 2), third[c]) << c;
    // All four rows fit, so there are no scroll bars and the grid keeps its design width of 570.
    EXPECT_FALSE(grid->ShowScrollBars());
    EXPECT_EQ(grid->Width(), 570);
    EXPECT_EQ(grid->Height(), 88);
    const auto [width, height] = scaledSize(670, 218);
    EXPECT_EQ(F6_Form->ClientWidth(), width);
    EXPECT_EQ(F6_Form->ClientHeight(), height);
    expectCentred(F6_Form, 0);
    // The grid's pixel height is its design height times the child scale, rounded.
    EXPECT_EQ(grid->PixelHeight(), static_cast<int>(std::lround(88 * F6_Form->ScaledLayout1->childScaleY())));

    // "[]" is a valid table of no rows, unlike the failures below, which hide the grid.
    sim->setOverride("getF6.php", simAnswer(200, "[]"));
    F6_Form->getF6();
    ASSERT_TRUE(testfx::settle());
    EXPECT_TRUE(grid->Visible());
    EXPECT_EQ(grid->RowCount(), 0);
    EXPECT_EQ(F6_Form->ClientHeight(), scaledSize(670, 130).second);
}

// Each case reads one pixel at a design point. Columns end at 30, 60, 110, 160 and so on, up to
// 360 for column 7, and rows are 22 high. So x = 110 lies inside the group header, which shows no
// line between its columns, while x = 360 is the group's end and shows the azure border.
TEST_F(F6Test, CellsArePaintedByTheirRules)
{
    sim->setOverride("getF6.php", simAnswer(200, kTable));
    open(F6_Form);
    struct Case {
        const char* what;
        float x, y;
        bool leftOf;  // the last pixel column before x
        uint32_t colour;
    };
    const Case cases[] = {
        {"header fill, column 0", 4, 6, false, kSteelBlue},
        {"header left border", 0, 11, false, kAzure},
        {"header top border", 15, 0, false, kAzure},
        {"no line inside the two-line header", 4, 22, false, kSteelBlue},
        {"right border of the two-line header", 30, 30, true, kAzure},
        {"group header, no line between its columns", 110, 3, true, kSeaGreen},
        {"group header, its own end", 360, 3, true, kAzure},
        {"second header line, column 3", 114, 30, false, kSeaGreen},
        {"second header line, line between columns", 160, 40, true, kAzure},
        {"cash row, cornsilk", 3, 46, false, kCornsilk},
        {"cash row, light cyan", 63, 46, false, kLightCyan},
        {"cash row, grey line after column 0", 30, 46, true, kGrey},
        {"total row, no line between 合 and 計", 30, 68, true, kCornsilk},
        {"total row, line after 計", 60, 68, true, kGrey},
        {"total row, bottom line", 3, 87.6f, false, kGrey},
    };
    // pixelLeftOf serves the cases that look at a column's last pixel, and pixel serves the rest.
    for (const Case& c : cases)
        EXPECT_EQ(c.leftOf ? pixelLeftOf(c.x, c.y) : pixel(c.x, c.y), c.colour) << c.what;
}

// Every case first opens with kTable to record the laid-out height, then reopens with a bad reply.
// A 404 gives its status line, and a non-array or non-JSON reply gives the json message. A row
// with three values, or a row that is not an array, gives the range message of amountTableCell,
// and a 502 gives the connection message. In every case the grid and the indicator hide and the
// height stays.
TEST_F(F6Test, FailureTexts)
{
    struct Case {
        SimOverride answer;
        String box;
    };
    const Case cases[] = {
        {simAnswer(404, ""), u"選單取得網路失敗 404 Not Found"},
        {simAnswer(200, R"({"rows":[]})"), u"jsonF6連網失敗"},
        {simAnswer(200, "x"), u"jsonF6連網失敗"},
        {simAnswer(200, R"([["a","b","c"]])"), u"Argument out of range"},
        {simAnswer(200, R"([["a","b","c","d","e","f","g","h","i","j","k","l"],"row"])"), u"Argument out of range"},
        {simAnswer(502, ""), u"連線錯誤或逾時"},
    };
    for (const Case& c : cases) {
        sim->setOverride("getF6.php", simAnswer(200, kTable));
        open(F6_Form);
        // The height of a good table, against which the failed reopen is compared.
        const int height = F6_Form->ClientHeight();
        F6_Form->Close();
        // Clears the boxes of the good open, so only the failure's text is compared.
        forget();
        sim->setOverride("getF6.php", c.answer);
        open(F6_Form);
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{c.box}) << testfx::utf8(c.box);
        EXPECT_FALSE(F6_Form->StringGrid1->Visible()) << testfx::utf8(c.box);
        EXPECT_FALSE(F6_Form->AniIndicator1->Visible());
        EXPECT_EQ(F6_Form->ClientHeight(), height) << "the window keeps its size";
        F6_Form->Close();
    }
}

// Sixty rows of 22 design units are too tall for the work area, so the grid scrolls. The window
// fits the work area, the grid is shorter than its rows, and it widens past 570 to make room for
// the scroll bar.
TEST_F(F6Test, ATableTallerThanTheScreenScrolls)
{
    std::string rows = "[";
    for (int r = 0; r < 60; ++r)
        rows += std::string(r ? "," : "") + R"(["1","2","3","4","5","6","7","8","9","10","11","12"])";
    rows += "]";
    sim->setOverride("getF6.php", simAnswer(200, rows));
    open(F6_Form);
    EXPECT_TRUE(F6_Form->StringGrid1->ShowScrollBars());
    EXPECT_LE(F6_Form->FormHeight(), Screen::WorkAreaHeight());
    EXPECT_LT(F6_Form->StringGrid1->Height(), 60 * 22);
    EXPECT_GT(F6_Form->StringGrid1->Width(), 570) << "room for the scroll bar";
}

// A cashier at the keyboard reaches every row of a long table, its total row included, while the
// two header rows stay at the top. What the screen itself holds after the scroll is read on a real
// X server, by the end-to-end tests.
TEST_F(F6Test, ALongTableScrollsByTheKeysUnderItsHeader)
{
    // The table has 2 header rows, 57 cash rows and a total row, 60 rows in all, so the last index
    // is 59.
    std::string rows = R"([["付","款","門票人數","","","","","","車輛","商品","發票","銷售"],)"
                       R"(["方","式","全票","半票","優待","團體","敬老","免費","台數","件數","張數","金額"])";
    for (int r = 0; r < 57; ++r)
        rows += R"(,["現","金","1","0","0","0","0","0","0","0","1","100"])";
    rows += R"(,["合","計","57","0","0","0","0","0","0","0","57","5,700"]])";
    sim->setOverride("getF6.php", simAnswer(200, rows));
    open(F6_Form);
    TStringGrid* grid = F6_Form->StringGrid1;
    ASSERT_TRUE(grid->ShowScrollBars());
    const int last = grid->RowCount() - 1;
    ASSERT_EQ(last, 59);
    // The two header rows are fixed, so the first scrolling row, index 2, is at the top.
    ASSERT_EQ(grid->TopRow(), 2);
    // shown counts the rows visible at once; PageDown is expected to move the top row by shown -
    // 1.
    const int shown = grid->LastRowShown() - grid->TopRow() + 1;
    ASSERT_GT(shown, 2);
    ASSERT_LT(grid->LastRowShown(), last) << "the table fits: nothing to scroll";

    // The expected top row after each key. Down and Up move it by one, PageDown by shown - 1, and
    // PageUp moves it back. End brings the last row to the bottom, and Down there changes nothing.
    // Home returns to row 2, and Up there stays.
    struct Step {
        uint16_t key;
        int topRow;  // -1: the last row shows at the bottom
    } steps[] = {
        {vkDown, 3},  {vkDown, 4}, {vkUp, 3}, {vkNext, 3 + shown - 1}, {vkPrior, 3}, {vkEnd, -1},
        {vkDown, -1}, {vkHome, 2}, {vkUp, 2},
    };
    // A pixel of the first header cell taken before any key, compared after each key.
    const uint32_t before = plat::testing::pixelAt(grid, 4, 4);
    for (const Step& step : steps) {
        plat::testing::pressKey(step.key, 0, 0, F6_Form);
        if (step.topRow >= 0)
            EXPECT_EQ(grid->TopRow(), step.topRow) << step.key;
        else
            EXPECT_EQ(grid->LastRowShown(), last) << step.key;
        // The two header rows stay where they were, painted as header rows.
        EXPECT_EQ(pixel(4, 6), kSteelBlue) << step.key;
        EXPECT_EQ(pixel(114, 30), kSeaGreen) << step.key;
        EXPECT_EQ(plat::testing::pixelAt(grid, 4, 4), before) << step.key;
    }
    // Scrolling sends nothing beyond the one request of open.
    EXPECT_EQ(sim->requests("getF6.php").size(), 1u) << "the keys changed the view";
}

// Both Enter and Escape end the modal window with mrOk and restore the sales layout's opacity to
// 1. onModal runs once the modal window is up and settles before the key, so the request has been
// answered first.
TEST_F(F6Test, EnterAndEscPressReturn)
{
    for (uint16_t key : {vkReturn, vkEscape}) {
        int result = -1;
        onModal = [key](TForm* form) {
            ASSERT_EQ(form, F6_Form);
            ASSERT_TRUE(testfx::settle());
            plat::testing::pressKey(key, 0, 0, F6_Form);
        };
        result = F6_Form->ShowModal();
        EXPECT_EQ(result, mrOk);
        EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);
    }
}

// Confirmations are answered Yes. F9 on the sales grid then shows F6 modally while labUID still
// holds the cashier, and the request goes out by that seller. Afterwards the sales window is
// hidden.
TEST_F(F6Test, TheLogoutAtTheFirstSiteShowsIt)
{
    plat::testing::setBoxHandler([](const plat::testing::Box& box) {
        return box.kind == plat::testing::BoxKind::Confirmation ? mrYes : plat::testing::answerDefault(box);
    });
    String uidWhileShown;
    onModal = [&uidWhileShown](TForm* form) {
        ASSERT_TRUE(testfx::settle());
        uidWhileShown = MainForm->labUID->Text();
        plat::testing::pressKey(vkEscape, 0, 0, form);
    };
    MainForm->StringGrid1->SetFocus();
    plat::testing::pressKey(vkF9, 0, 0, MainForm);
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(shown, std::vector<TForm*>{F6_Form});
    EXPECT_EQ(uidWhileShown, u"1001");
    EXPECT_EQ(requestedPaths("getF6.php"), std::vector<std::string>{"/kovent/rest/getF6.php?seller=1001&site="});
    EXPECT_FALSE(MainForm->Visible());
}

// The second site: four of the admission columns take no room.
class F6SecondSiteTest : public ReportFixture {
protected:
    // These overrides replace the site file and, through cashier(), the uid and password that
    // SetUp logs in with.
    std::string siteFileName() override { return "tea.ini"; }
    std::string siteFileBody() override { return "PLACEID=7C\r\nPort=1\r\nDB=vuq\r\n"; }
    Cashier cashier() const override { return {u"2001", u"2468"}; }
};

// Four hidden columns of 50 narrow the grid to 570 - 200 = 370 and the design client width to 670
// - 200 = 470.
TEST_F(F6SecondSiteTest, ColumnsThreeToSixTakeNoRoom)
{
    sim->setOverride("getF6.php", simAnswer(200, kTable));
    open(F6_Form);
    EXPECT_EQ(F6_Form->StringGrid1->Width(), 370);
    EXPECT_EQ(F6_Form->ClientWidth(), scaledSize(470, 218).first);
    // The group header's fill reaches from column 2 across the hidden columns into column 7.
    const float sx = F6_Form->ScaledLayout1->childScaleX(), sy = F6_Form->ScaledLayout1->childScaleY();
    // x = 110 is the end of column 2, so its last pixel is still sea green, with no border before
    // the hidden columns.
    EXPECT_EQ(plat::testing::pixelAt(F6_Form->StringGrid1, static_cast<int>(std::lround(110 * sx)) - 1,
                                     static_cast<int>(std::lround(3 * sy))),
              kSeaGreen);
}

}  // namespace

namespace {

using namespace reportfx;

class F6RequestTest : public ReportFixture { };

// The first request is delayed 600 ms, and the click on rbSingleSite asks again and gets the
// simulator's site table. Cell (11, 1) tells the two tables apart, since kTable holds a shorter
// text there.
TEST_F(F6RequestTest, OnlyTheLatestRequestIsLaidOut)
{
    SimOverride slow = simAnswer(200, kTable);
    slow.delayMs = 600;
    slow.times = 1;
    sim->setOverride("getF6.php", slow);
    F6_Form->Show();
    ASSERT_TRUE(sim->waitForRequests("getF6.php", 1, 5000));
    plat::testing::clickControl(F6_Form->rbSingleSite);
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(F6_Form->StringGrid1->RowCount(), 6) << "the simulator's table of the site, not the slow reply";
    EXPECT_EQ(F6_Form->StringGrid1->Cells(2, 0), u"門票人數");
    EXPECT_EQ(F6_Form->StringGrid1->Cells(11, 1), u"銷售金額");
}

// Each value is encoded within its parameter. In the uid, "&" and "=" become %26 and %3D, so the
// site stays empty; in the site, a space and "#" become %20 and %23. The three requests come from
// open, the click and getF6.
TEST_F(F6RequestTest, QueryValuesAreEncoded)
{
    MainForm->labUID->SetText(u"1001&site=71");
    open(F6_Form);
    plat::testing::clickControl(F6_Form->rbSingleSite);
    ASSERT_TRUE(testfx::settle());
    MainForm->labSite->SetText(u"7 1#");
    F6_Form->getF6();
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(requestedPaths("getF6.php"),
              (std::vector<std::string>{
                  "/kovent/rest/getF6.php?seller=1001%26site%3D71&site=", "/kovent/rest/getF6.php?seller=&site=71",
                  "/kovent/rest/getF6.php?seller=&site=7%201%23"}));
}

}  // namespace
