/*
 * These tests drive the sales window through the shared fixture: after login they press keys or
 * click controls, then check the selection and focus of its two grids, the forms recorded as
 * shown, the message boxes, the requests seen by the simulated backend, and which keys reached the
 * window's own key-down handler unconsumed. They cover arrow-key navigation, the F-key commands
 * and their buttons, the F10 search for the free admission across StringGrid2's pages, the clock
 * label, the caption and the background fill. Subclasses override siteFileBody to add Debug or
 * Title to the site file before login. Most tests are tables whose cases carry a label, so a
 * failure names its case.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <regex>

#include "SalesWindowFixture.h"

namespace {

using salesfx::admissions;
using salesfx::kind;

class SalesWindowTest : public salesfx::SalesWindowFixture {
protected:
    // Any number other than 1 gives StringGrid2; callers pass only 1 or 2, so grid(3 - n) is
    // always the other grid.
    TStringGrid* grid(int number) const { return number == 1 ? MainForm->StringGrid1 : MainForm->StringGrid2; }
};

// With nine rows in StringGrid1, Up from row 0 wraps to row 8 and Down from row 8 wraps to row 0;
// with no selection (-1), Up goes to the last row and Down to the first.
TEST_F(SalesWindowTest, UpAndDownWrapWithinTheFocusedGridAndAreConsumed)
{
    login();  // the first site's menu: nine kinds in StringGrid1, five in StringGrid2
    ASSERT_EQ(MainForm->StringGrid1->RowCount(), 9);
    ASSERT_EQ(MainForm->StringGrid2->RowCount(), 5);
    watchUnconsumedKeys();
    struct Case {
        int grid, from;
        uint16_t key;
        int to;
    };
    const Case cases[] = {
        {1, 0, vkUp, 8},   {1, -1, vkUp, 8}, {1, 5, vkUp, 4},  {1, 8, vkDown, 0}, {1, -1, vkDown, 0},
        {1, 3, vkDown, 4}, {2, 0, vkUp, 4},  {2, -1, vkUp, 4}, {2, 4, vkDown, 0}, {2, 2, vkDown, 3},
    };
    for (const auto& c : cases) {
        // Clearing the other grid first lets the later check prove that the key left it unselected
        // rather than finding an old selection.
        grid(3 - c.grid)->SetSelected(-1);
        selectRow(grid(c.grid), c.from);
        press(c.key);
        const std::string label =
            "grid " + std::to_string(c.grid) + " from " + std::to_string(c.from) + " key " + std::to_string(c.key);
        EXPECT_EQ(grid(c.grid)->Selected(), c.to) << label;
        EXPECT_EQ(grid(3 - c.grid)->Selected(), -1) << label;
        EXPECT_TRUE(grid(c.grid)->IsFocused()) << label;
    }
    // Checked once after all cases: no arrow key of the table reached the window's handler.
    EXPECT_TRUE(unconsumed.empty());
}

// Left and Right both move to the other grid whatever the direction, keep the row index but clamp
// it to the target's last row, and clear the source's selection; from row 7 into a three-row grid
// the target gets min(7, 2) = 2.
TEST_F(SalesWindowTest, LeftAndRightSwitchGridsKeepingTheRowWhereTheTargetHasIt)
{
    // Set before login so that the login loads it: A0 to A9 fill StringGrid1 and B0 to B2 fill
    // StringGrid2.
    sim->setMenu("71", {admissions("A", 10), admissions("B", 3)});
    login();
    watchUnconsumedKeys();
    struct Case {
        int from, row;
        uint16_t key;
        int targetRow;
    };
    const Case cases[] = {
        {1, 7, vkRight, 2},  // beyond the three rows of StringGrid2: its last row
        {2, 2, vkLeft, 2},  {1, 1, vkLeft, 1},    {2, 0, vkRight, 0},
        {1, 9, vkLeft, 2},  {1, -1, vkRight, -1}, {2, -1, vkLeft, -1},
    };
    for (const auto& c : cases) {
        TStringGrid* source = grid(c.from);
        TStringGrid* target = grid(3 - c.from);
        target->SetSelected(-1);
        selectRow(source, c.row);
        press(c.key);
        const std::string label = "from grid " + std::to_string(c.from) + " row " + std::to_string(c.row);
        EXPECT_TRUE(target->IsFocused()) << label;
        EXPECT_EQ(target->Selected(), c.targetRow) << label;
        EXPECT_EQ(source->Selected(), -1) << label;
    }
    EXPECT_TRUE(unconsumed.empty());
}

// Login leaves row 0 of StringGrid1 selected, so the first click also proves that a selection
// existing before the click is removed.
TEST_F(SalesWindowTest, AMouseSelectionInOneGridRemovesTheOthersRow)
{
    login();
    ASSERT_EQ(MainForm->StringGrid1->Selected(), 0);
    plat::testing::mouseClick(MainForm->StringGrid2);
    EXPECT_GE(MainForm->StringGrid2->Selected(), 0);
    EXPECT_EQ(MainForm->StringGrid1->Selected(), -1);
    plat::testing::mouseClick(MainForm->StringGrid1);
    EXPECT_GE(MainForm->StringGrid1->Selected(), 0);
    EXPECT_EQ(MainForm->StringGrid2->Selected(), -1);
}

TEST_F(SalesWindowTest, AResizeGivesTheFocusToTheGridHoldingTheSelection)
{
    login();
    // Two widths one after the other, so that every pass really changes the size; focus is polled
    // for up to 2000 ms because it may move only after the resize is handled.
    for (int width : {1000, 1100}) {
        selectRow(MainForm->StringGrid2, 2);
        MainForm->StringGrid1->SetFocus();
        ASSERT_TRUE(MainForm->StringGrid1->IsFocused());
        MainForm->SetClientSize(width, 700);
        EXPECT_TRUE(plat::testing::waitUntil([] { return MainForm->StringGrid2->IsFocused(); }, 2000)) << width;
    }
}

// Each command runs once by its key and once by its button; by key, the key must still reach the
// window's handler exactly once.
TEST_F(SalesWindowTest, CommandKeysAndButtonsReachTheirCommandsWithoutConsumingTheKey)
{
    login();
    watchUnconsumedKeys();
    struct Command {
        const char* name;
        uint16_t key;
        TButton* button;
        std::function<void()> prepare;
        std::function<bool()> reached;
    };
    // A check that exactly the given form was recorded as shown and that the focus came back to
    // StringGrid1.
    auto onlyShown = [this](TForm* form) {
        return [this, form] { return shown == std::vector<TForm*>{form} && MainForm->StringGrid1->IsFocused(); };
    };
    const Command commands[] = {
        {"F3", vkF3, MainForm->btnF3, [] {}, onlyShown(F3_Form)},
        {"F4", vkF4, MainForm->btnF4, [] {}, [this] { return sim->requests("getMenu.php").size() == 1; }},
        {"F5", vkF5, MainForm->btnF5, [] {}, onlyShown(F5_Form)},
        {"F6", vkF6, MainForm->btnF6, [] {}, onlyShown(F6_Form)},
        {"F9", vkF9, MainForm->btnF9, [] {},
         [] { return testfx::boxTexts() == std::vector<String>{u"確定要登出嗎?"} && MainForm->Visible(); }},
        {"F10", vkF10, MainForm->btnF10, [] { MainForm->btnF10->SetText(u"  F10 日結報表"); }, onlyShown(F10_Form)},
        {"F11", vkF11, MainForm->btnF11, [] { MainForm->btnF11->SetText(u"  F11 茶葉折扣"); },
         [] { return MainForm->btnF11->Text() == u"  F11 恢復原價" && MainForm->layoutDisc->Visible(); }},
        {"F12", vkF12, MainForm->btnF12, [] { MainForm->StringGrid2->Tag = 1; },
         [] { return MainForm->StringGrid2->Tag == 2; }},
    };
    for (const auto& c : commands) {
        for (bool byKey : {true, false}) {
            // Run before each of the two ways because the first run changes the state it sets up:
            // F11 leaves the other caption on its button and F12 moves the page Tag from 1 to 2,
            // so without this the button run would take the other branch.
            c.prepare();
            selectRow(MainForm->StringGrid1, 0);
            // Cleared after selecting, so the checks see only what the command did.
            forgetEvents();
            if (byKey)
                command(c.key);
            else {
                plat::testing::clickControl(c.button);
                // The click path waits for the program to settle before checking what the command
                // did.
                ASSERT_TRUE(testfx::settle());
            }
            EXPECT_TRUE(c.reached()) << c.name << (byKey ? " key" : " button");
            // A button click goes through no key handler, so the unconsumed keys are checked only
            // for the key run.
            if (byKey) {
                EXPECT_EQ(unconsumed, std::vector<uint16_t>{c.key}) << c.name;
            }
        }
    }
}

// Home, End, the page keys, Delete, Backspace, letters and a digit change nothing visible and
// reach the window's handler unchanged.
TEST_F(SalesWindowTest, OtherKeysDoNothing)
{
    login();
    watchUnconsumedKeys();
    const uint16_t keys[] = {vkHome, vkEnd, vkPrior, vkNext, vkDelete, vkBack, 'A', 'X', '5'};
    for (uint16_t key : keys) {
        selectRow(MainForm->StringGrid1, 3);
        forgetEvents();
        command(key);
        EXPECT_EQ(MainForm->StringGrid1->Selected(), 3) << key;
        EXPECT_TRUE(MainForm->StringGrid1->IsFocused()) << key;
        EXPECT_TRUE(plat::testing::boxes().empty()) << key;
        EXPECT_TRUE(shown.empty()) << key;
        EXPECT_TRUE(sim->requests().empty()) << key;
        EXPECT_EQ(unconsumed, std::vector<uint16_t>{key}) << key;
    }
}

// In debug mode the paper cut only tells the cashier, which shows that it ran.
class DebugSalesWindowTest : public SalesWindowTest {
protected:
    // The same site file with Debug=1 added; it is read when the fixture logs in.
    std::string siteFileBody() override { return "PLACEID=71\r\nPort=1\r\nDB=movrel\r\nDebug=1\r\n"; }
};

// Ctrl decides alone: Shift or Alt added to Ctrl still cuts, and Shift or Alt without Ctrl does
// not; in every case X also reaches the window's handler.
TEST_F(DebugSalesWindowTest, XCutsThePaperOnlyWithCtrlHeld)
{
    login();
    watchUnconsumedKeys();
    struct Case {
        TShiftState shift;
        bool cuts;
    };
    const Case cases[] = {
        {ssCtrl, true}, {ssCtrl | ssShift, true}, {ssCtrl | ssAlt, true}, {0, false}, {ssShift, false}, {ssAlt, false},
    };
    for (const auto& c : cases) {
        selectRow(MainForm->StringGrid1, 0);
        forgetEvents();
        press('X', c.shift);
        ASSERT_TRUE(testfx::settle());
        EXPECT_EQ(testfx::boxTexts(), c.cuts ? std::vector<String>{u"Cutting Paper"} : std::vector<String>{})
            << "shift " << c.shift;
        EXPECT_EQ(unconsumed, std::vector<uint16_t>{'X'}) << "shift " << c.shift;
    }
    // Cleared so that the box checked afterwards can come only from the button.
    forgetEvents();
    plat::testing::clickControl(MainForm->btnCutPaper);
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"Cutting Paper"});
}

// Pages are numbered by StringGrid2's Tag: Tag n shows menu[n], and StringGrid1 always shows
// menu[0]. In "behind the wrap to page 1" the search starts on page 2, goes on to page 3, wraps to
// page 1 and finds the free admission at row 1 there, so Tag ends at 1.
TEST_F(SalesWindowTest, F10FindsTheFreeAdmissionAcrossTheGridsAndPages)
{
    login();
    struct Case {
        const char* name;
        std::vector<SimMenuPage> menu;
        int64_t startPage;
        String caption;
        int grid, row;  // where the selection ends; grid 0: left where it was
        int64_t page;   // StringGrid2's page afterwards
        std::vector<String> boxes;
        std::vector<TForm*> shown;
    };
    const SimMenuPage withFree = {kind("05", "敬老票", "50", "門票"), kind("F01", "免費票", "0", "免費")};
    const Case cases[] = {
        {"in both grids the first grid wins", {withFree, withFree}, 1, u"  F10 游標瞬移免費票", 1, 1, 1, {}, {}},
        {"on a later page",
         {admissions("A", 3), admissions("B", 2), admissions("C", 2), withFree},
         1,
         u"  F10 游標瞬移免費票",
         2,
         1,
         3,
         {},
         {}},
        {"on the page shown",
         {admissions("A", 3), admissions("B", 2), withFree, admissions("D", 2)},
         2,
         u"  F10 游標瞬移免費票",
         2,
         1,
         2,
         {},
         {}},
        {"behind the wrap to page 1",
         {admissions("A", 3), withFree, admissions("C", 2), admissions("D", 2)},
         2,
         u"  F10 游標瞬移免費票",
         2,
         1,
         1,
         {},
         {}},
        {"any other caption searches too", {admissions("A", 3), withFree}, 1, u"  F10 ERR", 2, 1, 1, {}, {}},
        {"nowhere",
         {admissions("A", 3), admissions("B", 2), admissions("C", 4)},
         2,
         u"  F10 游標瞬移免費票",
         1,
         0,
         2,
         {u"找不到免費票"},
         {}},
        {"daily closing caption only shows the report",
         {withFree, withFree},
         1,
         u"  F10 日結報表",
         1,
         0,
         1,
         {},
         {F10_Form}},
    };
    for (const auto& c : cases) {
        sim->setMenu("71", c.menu);
        // Set before F4 so that the reload fills StringGrid2 from this page of the case's menu.
        MainForm->StringGrid2->Tag = c.startPage;
        command(vkF4);
        MainForm->btnF10->SetText(c.caption);
        // A count entered on the page shown is lost when the search has to turn the pages.
        MainForm->StringGrid2->SetCells(2, 0, u"4");
        selectRow(MainForm->StringGrid1, 0);
        forgetEvents();
        command(vkF10);
        TStringGrid* found = grid(c.grid);
        EXPECT_EQ(found->Selected(), c.row) << c.name;
        EXPECT_EQ(grid(3 - c.grid)->Selected(), -1) << c.name;
        EXPECT_TRUE(found->IsFocused()) << c.name;
        EXPECT_EQ(MainForm->StringGrid2->Tag, c.page) << c.name;
        EXPECT_EQ(testfx::boxTexts(), c.boxes) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        if (c.grid == 2) {
            // Column 5 holds the kind's id, which proves the selected row is the free admission.
            EXPECT_EQ(found->Cells(5, c.row), u"F01") << c.name;
        }
        // Compared as strings, because c.name is a character pointer.
        if (c.name == std::string("nowhere")) {
            // The start page is shown again, refilled from the menu.
            EXPECT_EQ(salesfx::columnTexts(MainForm->StringGrid2, 5),
                      (std::vector<String>{u"C0", u"C1", u"C2", u"C3"}));
            // The 4 written before F10 is back to 0, which shows that the page was refilled rather
            // than left as it was.
            EXPECT_EQ(MainForm->StringGrid2->Cells(2, 0), u"0");
        }
    }
}

TEST_F(SalesWindowTest, F10WithoutAMenuFindsNothingAndDoesNotLoop)
{
    // A reply that is no menu leaves every page empty; the test checks that F10 ends with the
    // not-found box and that Tag stays at 1.
    sim->setMenuReply("71", "<html>busy</html>");
    login();
    forgetEvents();
    command(vkF10);
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"找不到免費票"});
    EXPECT_EQ(MainForm->StringGrid2->Tag, 1);
}

TEST_F(SalesWindowTest, ClockWritesTheLocalDateAndTime)
{
    // The clock runs from creation on, also while the window is hidden.
    ASSERT_FALSE(MainForm->Visible());
    // In this fixed-width format a later time is a larger text.
    const std::regex format(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    // Taken before waiting, so a shown text greater than it must come from a tick after this
    // moment.
    const std::string before = testfx::localNow();
    auto shownText = [] { return testfx::utf8(MainForm->labDateTime->Text()); };
    EXPECT_TRUE(
        plat::testing::waitUntil([&] { return std::regex_match(shownText(), format) && shownText() > before; }, 3000))
        << shownText();
    // The shown time is never ahead of the local clock.
    EXPECT_LE(shownText(), testfx::localNow());
}

// The label holds the date and time from the window's creation, before the clock's first tick: what
// a report opened at once reads there is now, not the design text.
TEST(SalesWindowClock, ShowsTheDateAndTimeFromTheWindowsCreation)
{
    const std::string before = testfx::localNow();
    // Constructed without Show or login; its label is read at once, before any clock tick.
    TMainForm form;
    const std::string shown = testfx::utf8(form.labDateTime->Text());
    EXPECT_TRUE(std::regex_match(shown, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << shown;
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, testfx::localNow());
}

class TitledSalesWindowTest : public SalesWindowTest {
protected:
    // The same site with a Title entry, which the window shows in labTitle.
    std::string siteFileBody() override { return "PLACEID=71\r\nPort=1\r\nDB=movrel\r\nTitle=North Gate Counter\r\n"; }
};

TEST_F(TitledSalesWindowTest, CaptionAndTitleComeFromTheConfiguration)
{
    EXPECT_EQ(MainForm->Caption(), u"嵐峰園務署售票系統 v12.62.19");
    EXPECT_EQ(MainForm->labTitle->Text(), u"North Gate Counter");
}

// By width × 3 against height × 4: 1280 × 960 gives 3840 against 3840, and 1280 × 1024 gives 3840
// against 4096. The cases place the limit between differences of 9 (1021) and 12 (1020).
TEST(SalesWindowFill, SteelBlueOnlyOnFourThreeDesktops)
{
    struct Case {
        int width, height;
        uint32_t fill;
    };
    const uint32_t steelBlue = 0xFF4682B4, mediumAquamarine = 0xFF66CDAA;
    const Case cases[] = {
        {1024, 768, steelBlue},         {1280, 960, steelBlue},        {1023, 768, steelBlue},  // |3069 - 3072| = 3
        {1021, 768, steelBlue},                                                                 // 9
        {1020, 768, mediumAquamarine},                                                          // 12
        {1280, 1024, mediumAquamarine}, {1366, 768, mediumAquamarine}, {1920, 1080, mediumAquamarine},
    };
    for (const auto& c : cases) {
        plat::testing::overrideScreenSize(c.width, c.height);
        // A new window for each case, since the fill is checked after construction under the
        // overridden screen size.
        TMainForm form;
        EXPECT_EQ(form.Fill(), c.fill) << c.width << "x" << c.height;
    }
    plat::testing::overrideScreenSize(0, 0);
}

}  // namespace
