/*
 * Tests how the menu from getMenu.php fills the two grids. StringGrid1 shows the first page;
 * StringGrid2 shows the page held in its Tag. F4 reloads from the backend, clears both grids at
 * once and selects the first row half a second after it starts. F12 moves StringGrid2 to the next
 * page after the first, wrapping around, and refills it from the menu already held, without a
 * request. Failures of the request keep the grids, while failures of the display empty them or
 * fill them only in part. Whether an invoice number is then asked for also depends on the kind of
 * failure.
 */
#include <gtest/gtest.h>

#include "SalesWindowFixture.h"

namespace {

using salesfx::admissions;
using salesfx::columnTexts;

class MenuTest : public salesfx::SalesWindowFixture {
protected:
    // F4 from the first grid, answered and settled, with the events before it forgotten.
    void reload()
    {
        // Starts each reload from the first row of StringGrid1.
        selectRow(MainForm->StringGrid1, 0);
        forgetEvents();
        command(vkF4);
    }
    // Forgets earlier events so that the request log checked after F12 holds only F12's traffic.
    void f12()
    {
        forgetEvents();
        command(vkF12);
    }
    // The shape a grid takes when nothing was filled: ten rows, and all seven columns empty.
    static bool tenEmptyRows(TStringGrid* grid)
    {
        if (grid->RowCount() != 10)
            return false;
        for (int row = 0; row < 10; ++row)
            for (int col = 0; col < 7; ++col)
                if (!grid->Cells(col, row).empty())
                    return false;
        return true;
    }
    // Converts a list of literals to the vector<String> that columnTexts returns.
    static std::vector<String> ids(std::initializer_list<const char16_t*> list) { return {list.begin(), list.end()}; }
    size_t invoiceNumberRequests() const { return sim->requests("getInvNo.php").size(); }
};

TEST_F(MenuTest, ReloadEmptiesTheGridsAtOnceAndSelectsTheFirstRowHalfASecondAfterTheStart)
{
    // The slow case shows the half-second selection firing while the grids are still empty.
    const plat::testing::RealWaits realWaits;  // the half second is what this test checks
    login();
    // The site sent is the one from the login.
    EXPECT_EQ(sim->requests("getMenu.php").at(0).rawPath, "/kovent/rest/getMenu.php?mySite=71");
    EXPECT_EQ(MainForm->StringGrid1->Selected(), 0);
    EXPECT_TRUE(MainForm->StringGrid1->IsFocused());

    // Fast answer: the delayed selection lands on the filled grid.
    selectRow(MainForm->StringGrid2, 2);
    forgetEvents();
    command(vkF4);
    // The fast reply comes before the delayed selection, which then selects row 0 of StringGrid1
    // and clears StringGrid2's selection.
    EXPECT_EQ(MainForm->StringGrid1->Selected(), 0);
    EXPECT_EQ(MainForm->StringGrid2->Selected(), -1);
    EXPECT_TRUE(MainForm->StringGrid1->IsFocused());

    // Slow answer: the grids are empty and the indicator runs until it comes, and the selection
    // half a second after the start finds no row to select.
    sim->setOverride("getMenu.php", simDelayed(1500));
    selectRow(MainForm->StringGrid2, 2);
    press(vkF4);
    EXPECT_EQ(MainForm->StringGrid1->RowCount(), 0);
    EXPECT_EQ(MainForm->StringGrid2->RowCount(), 0);
    EXPECT_TRUE(MainForm->AniIndicator1->Visible());
    EXPECT_TRUE(MainForm->AniIndicator1->Enabled());
    ASSERT_TRUE(testfx::settle());
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
    EXPECT_EQ(MainForm->StringGrid1->RowCount(), 9);
    // The grid is filled by the time the reply arrives, but the selection has already fired on
    // zero rows, so nothing is selected.
    EXPECT_EQ(MainForm->StringGrid1->Selected(), -1);
    EXPECT_EQ(MainForm->StringGrid2->Selected(), -1);
}

// F12 cycles through the pages after the first one, starting from page 1. Three pages give 2, 1,
// 2, 1; four pages give 2, 3, 1; two pages stay on 1. StringGrid2's count, amount and factor
// columns are reset on each change. StringGrid1's count and amount stay, so the totals come from
// it alone (200 and 2).
TEST_F(MenuTest, F12CyclesTheFurtherPagesAndRefillsFromTheMenu)
{
    struct Case {
        const char* name;
        std::vector<SimMenuPage> menu;
        std::vector<int64_t> pages;  // StringGrid2's page after each F12
    };
    const Case cases[] = {
        {"three pages", {admissions("A", 2), admissions("B", 2), admissions("C", 3)}, {2, 1, 2, 1}},
        {"four pages", {admissions("A", 2), admissions("B", 2), admissions("C", 3), admissions("D", 1)}, {2, 3, 1}},
        {"two pages", {admissions("A", 2), admissions("B", 2)}, {1, 1}},
    };
    // Column 5 holds the kind id, and each page's first id is its letter followed by "0".
    const char* prefixes = "ABCD";
    login();
    for (const auto& c : cases) {
        sim->setMenu("71", c.menu);
        // Each case starts from page 1, whatever page the case before left.
        MainForm->StringGrid2->Tag = 1;
        reload();
        for (int64_t page : c.pages) {
            // Work on both grids: a count on the page left, a count that stays in StringGrid1.
            MainForm->StringGrid1->SetCells(2, 0, u"2");
            MainForm->StringGrid1->SetCells(3, 0, u"200");
            MainForm->StringGrid2->SetCells(2, 0, u"3");
            MainForm->StringGrid2->SetCells(3, 0, u"300");
            MainForm->StringGrid2->SetCells(6, 0, u"0.85");
            selectRow(MainForm->StringGrid1, 1);
            f12();
            const std::string label = std::string(c.name) + " page " + std::to_string(page);
            EXPECT_EQ(MainForm->StringGrid2->Tag, page) << label;
            // The Tag is a zero-based index into the menu's pages.
            const auto& kinds = c.menu[page];
            ASSERT_EQ(MainForm->StringGrid2->RowCount(), static_cast<int>(kinds.size())) << label;
            EXPECT_EQ(testfx::utf8(MainForm->StringGrid2->Cells(5, 0)), std::string(1, prefixes[page]) + "0") << label;
            EXPECT_EQ(MainForm->StringGrid2->Cells(2, 0), u"0") << label;
            EXPECT_EQ(MainForm->StringGrid2->Cells(3, 0), u"0") << label;
            EXPECT_EQ(MainForm->StringGrid2->Cells(6, 0), u"") << label;
            // The totals follow the page change and the focus goes back to the selected row.
            EXPECT_EQ(MainForm->labTotalAmount->Text(), u"200") << label;
            EXPECT_EQ(MainForm->edtCount->Text(), u"2") << label;
            EXPECT_EQ(MainForm->StringGrid1->Selected(), 1) << label;
            EXPECT_TRUE(MainForm->StringGrid1->IsFocused()) << label;
            EXPECT_TRUE(plat::testing::boxes().empty()) << label;
            EXPECT_TRUE(sim->requests().empty()) << label;  // F12 works on the menu at hand
        }
    }
}

TEST_F(MenuTest, OnlyTheFirstTenKindsOfAPageAreShown)
{
    // With Tag 3 set before login, F12 then steps 1, 2, 3: the default menu has four pages, and
    // page 3 comes back capped at ten rows.
    MainForm->StringGrid2->Tag = 3;  // the first site's goods page holds fourteen kinds
    login();
    EXPECT_EQ(MainForm->StringGrid2->RowCount(), 10);
    EXPECT_EQ(MainForm->StringGrid2->Cells(5, 9), u"G04");
    for (int64_t page : {1, 2, 3}) {
        f12();
        EXPECT_EQ(MainForm->StringGrid2->Tag, page);
    }
    EXPECT_EQ(MainForm->StringGrid2->RowCount(), 10);
    EXPECT_EQ(MainForm->StringGrid2->Cells(5, 9), u"G04");
}

// Columns are item, price, count, total, category, id and factor. After a reload, a missing item,
// category or id shows "ERR", and a missing price or count shows "0". After a page change, all of
// them are empty. Numeric JSON values show as their digits in both cases.
TEST_F(MenuTest, MissingMembersTakeTheDefaultsOfTheDisplayThatReadsThem)
{
    sim->setMenuReply("71",
                      R"([{"data":[{"id":"01","item":"全票","price":"150","count":"0","total":"0","cat":"門票"}]},)"
                      R"({"data":[)"
                      R"({"price":"10","count":"0","total":"0","cat":"門票","id":"K0"},)"
                      R"({"item":"無價","count":"0","total":"0","cat":"門票","id":"K1"},)"
                      R"({"item":"無數","price":"10","total":"0","cat":"門票","id":"K2"},)"
                      R"({"item":"無類","price":"10","count":"0","total":"0","id":"K3"},)"
                      R"({"item":"無碼","price":"10","count":"0","total":"0","cat":"門票"},)"
                      R"({"item":"數字","price":120,"count":2,"total":240,"cat":"商品","id":"K5"}]}])");
    struct Case {
        int row, col;
        String afterReload, afterPageChange;
    };
    const Case cases[] = {
        {0, 0, u"ERR", u""}, {1, 1, u"0", u""},      {2, 2, u"0", u""},  {3, 4, u"ERR", u""},
        {4, 5, u"ERR", u""}, {5, 1, u"120", u"120"}, {5, 2, u"2", u"2"}, {5, 3, u"240", u"240"},
    };
    login();
    for (const auto& c : cases)
        EXPECT_EQ(MainForm->StringGrid2->Cells(c.col, c.row), c.afterReload) << c.row << "," << c.col;
    f12();  // two pages: the same page again, read by the page change
    EXPECT_TRUE(plat::testing::boxes().empty());
    for (const auto& c : cases)
        EXPECT_EQ(MainForm->StringGrid2->Cells(c.col, c.row), c.afterPageChange) << c.row << "," << c.col;
}

// A missing total shows "0" in column 3. An empty second page leaves StringGrid2 with no rows and
// no error, and the number is still asked for once.
TEST_F(MenuTest, AKindWithoutAmountShowsZeroAfterAReload)
{
    sim->setMenuReply("71",
                      R"([{"data":[{"id":"01","item":"全票","price":"150","count":"0","cat":"門票"}]},)"
                      R"({"data":[]}])");
    login();
    EXPECT_EQ(MainForm->StringGrid1->Cells(3, 0), u"0");
    EXPECT_EQ(MainForm->StringGrid2->RowCount(), 0);
    EXPECT_EQ(invoiceNumberRequests(), 1u);
}

// A failed reload, each case in a test of its own so that they run side by side.
struct MenuFailure {
    const char* name;  // also the test's name
    SimOverride reply;
    int64_t page;  // StringGrid2's page when the reload starts
    std::vector<String> boxes;
    // Whether getInvNo.php is requested after this reload.
    bool numberAsked;
    std::vector<String> grid1, grid2;  // kind ids shown; empty: ten unfilled rows
};

// Network failures show their box, ask for a number and keep the previous grids. A reply that is
// not JSON empties both grids silently but still asks for a number. A reply that is not an array
// of page objects, or that lacks the page shown, shows the display failure and asks for no number.
// StringGrid1 is filled only when page 0 is usable. A page without data leaves StringGrid2 empty
// with no box.
std::vector<MenuFailure> menuFailures()
{
    const auto answer = [](int status, const std::string& reason, const std::string& body) {
        return simAnswer(status, body, reason);
    };
    const std::vector<String> previous1 = {u"A0", u"A1", u"A2"};
    const std::vector<String> previous2 = {u"B0", u"B1"};
    const std::string page0 =
        R"({"data":[{"id":"N0","item":"新票","price":"10","count":"0","total":"0","cat":"門票"}]})";
    return {
        {"NotFound", answer(404, "", ""), 1, {u"選單取得網路失敗 404 Not Found"}, true, previous1, previous2},
        {"ForbiddenWithItsOwnReason",
         answer(403, "Site Locked", "no"),
         1,
         {u"選單取得網路失敗 403 Site Locked"},
         true,
         previous1,
         previous2},
        {"Unavailable", answer(503, "", ""), 1, {u"連線錯誤或逾時"}, true, previous1, previous2},
        {"NoAnswer", simSilent(), 1, {u"連線錯誤或逾時"}, true, previous1, previous2},
        {"DroppedConnection", simDropped(), 1, {u"連線錯誤或逾時"}, true, previous1, previous2},
        {"NotJson", answer(200, "", "<html>maintenance</html>"), 1, {}, true, {}, {}},
        {"NoArrayOfPages", answer(200, "", R"({"status":"ERR"})"), 1, {u"選單顯示失敗"}, false, {}, {}},
        {"PagesThatAreNoObjects", answer(200, "", R"(["A","B"])"), 1, {u"選單顯示失敗"}, false, {}, {}},
        {"OnePageOnly", answer(200, "", "[" + page0 + "]"), 1, {u"選單顯示失敗"}, false, {u"N0"}, {}},
        {"MenuShrankBelowThePageShown",
         answer(200, "", "[" + page0 + "," + page0 + "]"),
         2,
         {u"選單顯示失敗"},
         false,
         {u"N0"},
         {}},
        {"PageWithoutData", answer(200, "", "[" + page0 + R"(,{"page":"2"}])"), 1, {}, true, {u"N0"}, {}},
    };
}

// A parameterized form of MenuTest, so that each MenuFailure runs as a test of its own.
class MenuFailures : public MenuTest, public ::testing::WithParamInterface<MenuFailure> { };

// Loads a known three-page menu, fails one reload with the case's reply, checks the grids and
// boxes, then shows that a normal reload brings back the known menu.
TEST_P(MenuFailures, OfTheRequestAndOfTheDisplay)
{
    const MenuFailure& c = GetParam();
    const std::vector<SimMenuPage> known = {admissions("A", 3), admissions("B", 2), admissions("C", 2)};
    sim->setMenu("71", known);
    login();
    sim->clearOverrides();
    MainForm->StringGrid2->Tag = 1;
    reload();  // the known menu again
    ASSERT_EQ(columnTexts(MainForm->StringGrid1, 5), ids({u"A0", u"A1", u"A2"}));
    // Set after the known reload so that the known menu is always shown from page 1.
    MainForm->StringGrid2->Tag = c.page;
    sim->setOverride("getMenu.php", c.reply);
    RESTDataModule->RESTClient1->ReadTimeout = 400;  // short only for the test
    reload();
    RESTDataModule->RESTClient1->ReadTimeout = 30000;
    sim->releaseHeldRequests();
    EXPECT_EQ(testfx::boxTexts(), c.boxes);
    EXPECT_EQ(invoiceNumberRequests(), c.numberAsked ? 1u : 0u);
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
    // An empty list of ids stands for ten unfilled rows.
    EXPECT_TRUE(c.grid1.empty() ? tenEmptyRows(MainForm->StringGrid1)
                                : columnTexts(MainForm->StringGrid1, 5) == c.grid1)
        << testfx::utf8(MainForm->StringGrid1->Cells(5, 0));
    EXPECT_TRUE(c.grid2.empty() ? tenEmptyRows(MainForm->StringGrid2)
                                : columnTexts(MainForm->StringGrid2, 5) == c.grid2)
        << testfx::utf8(MainForm->StringGrid2->Cells(5, 0));

    // The next reload after the failure shows the known menu again.
    sim->clearOverrides();
    MainForm->StringGrid2->Tag = 1;
    reload();
    EXPECT_EQ(columnTexts(MainForm->StringGrid1, 5), ids({u"A0", u"A1", u"A2"}));
}

// The name generator uses each case's name, which is why the names are written as plain
// identifiers without spaces.
INSTANTIATE_TEST_SUITE_P(Replies, MenuFailures, ::testing::ValuesIn(menuFailures()),
                         [](const ::testing::TestParamInfo<MenuFailure>& info) {
                             return std::string(info.param.name);
                         });

// When the menu request fails at login, both grids get ten empty rows. The number is still drawn,
// so the counter can sell once a menu arrives.
TEST_F(MenuTest, AFailedFirstRequestShowsTenUnfilledRowsAndStillAsksForANumber)
{
    SimOverride notFound;
    notFound.status = 404;
    sim->setOverride("getMenu.php", notFound);
    login();
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"選單取得網路失敗 404 Not Found"});
    EXPECT_TRUE(tenEmptyRows(MainForm->StringGrid1));
    EXPECT_TRUE(tenEmptyRows(MainForm->StringGrid2));
    EXPECT_EQ(invoiceNumberRequests(), 1u);
    EXPECT_EQ(MainForm->currentInvNo, u"QQ12345600");
}

// When F12 finds no next page, or the next page's data is not a list, it shows the display
// failure. The Tag, ids, names and counts of StringGrid2 stay as they were, and the focus still
// goes to StringGrid1. A reply that is not JSON shows no box on either step.
TEST_F(MenuTest, F12ThatFindsNoPageLeavesTheGridAsItWas)
{
    const std::string pageA = R"({"data":[{"id":"A0","item":"甲","price":"10","count":"0","total":"0","cat":"門票"}]})";
    const std::string pageB = R"({"data":[{"id":"B0","item":"乙","price":"20","count":"0","total":"0","cat":"門票"},)"
                              R"({"id":"B1","item":"丙","price":"30","count":"0","total":"0","cat":"門票"}]})";
    struct Case {
        const char* name;
        std::string reply;
        int64_t page;  // StringGrid2's page at the reload
        std::vector<String> reloadBoxes;
        std::vector<String> f12Boxes;
    };
    const Case cases[] = {
        {"one page", "[" + pageA + "]", 1, {u"選單顯示失敗"}, {u"選單顯示失敗"}},
        {"menu shrank below the page shown", "[" + pageA + "," + pageB + "]", 2, {u"選單顯示失敗"}, {u"選單顯示失敗"}},
        {"next page without data", "[" + pageA + "," + pageB + R"(,{"page":"3"}])", 1, {}, {u"選單顯示失敗"}},
        {"next page with data that is no list",
         "[" + pageA + "," + pageB + R"(,{"data":{"id":"X"}}])",
         1,
         {},
         {u"選單顯示失敗"}},
        {"no menu", "<html>busy</html>", 1, {}, {}},
    };
    login();
    for (const auto& c : cases) {
        sim->setMenuReply("71", c.reply);
        MainForm->StringGrid2->Tag = c.page;
        reload();
        EXPECT_EQ(testfx::boxTexts(), c.reloadBoxes) << c.name;
        MainForm->StringGrid2->SetCells(2, 0, u"5");  // a count the cashier keeps
        const auto before = std::vector<std::vector<String>>{columnTexts(MainForm->StringGrid2, 0),
                                                             columnTexts(MainForm->StringGrid2, 2),
                                                             columnTexts(MainForm->StringGrid2, 5)};
        selectRow(MainForm->StringGrid1, 0);
        // Focus is put on StringGrid2, so that the check below shows F12 moving it back to
        // StringGrid1.
        MainForm->StringGrid2->SetFocus();
        f12();
        EXPECT_EQ(testfx::boxTexts(), c.f12Boxes) << c.name;
        EXPECT_EQ(MainForm->StringGrid2->Tag, c.page) << c.name;
        const auto after = std::vector<std::vector<String>>{columnTexts(MainForm->StringGrid2, 0),
                                                            columnTexts(MainForm->StringGrid2, 2),
                                                            columnTexts(MainForm->StringGrid2, 5)};
        EXPECT_EQ(after, before) << c.name;
        EXPECT_TRUE(MainForm->StringGrid1->IsFocused()) << c.name;  // the focus rule
    }
}

}  // namespace
