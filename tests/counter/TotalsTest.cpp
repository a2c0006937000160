/*
 * These tests check the totals and the tea discount of the sales window. F11 switches a discount
 * on whose factor comes from the cashier's default digits; the discount writes the factor into
 * column 6 of the tea rows, recomputes the amounts in column 3 and sums count and amount over both
 * grids into the edit fields and the formatted labels. SetUp installs a two-page menu, so that
 * after login StringGrid1 holds T01, T02, G01 and F01 and StringGrid2 holds T03 and a vehicle.
 * Each test writes counts and amounts into the cells as the count entry would, presses F11 and
 * checks the cells and the totals.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "SalesWindowFixture.h"
#include "counter/SalesRules.h"

namespace {

using salesfx::kind;

class TotalsTest : public salesfx::SalesWindowFixture {
protected:
    void SetUp() override
    {
        SalesWindowFixture::SetUp();
        // The tea rows are rows 0 and 1 of StringGrid1 and row 0 of StringGrid2; G01, F01 and the
        // vehicle are rows that the discount leaves alone.
        sim->setMenu("71",
                     {{kind("T01", "紅玉紅茶", "500", "茶葉"), kind("T02", "包種茶", "15", "茶葉"),
                       kind("G01", "導覽手冊", "1234", "商品"), kind("F01", "免費票", "0", "免費")},
                      {kind("T03", "高山烏龍茶", "600", "茶葉"), kind("16", "小型車", "100", "車輛")}});
    }
    TStringGrid* g1() const { return MainForm->StringGrid1; }
    TStringGrid* g2() const { return MainForm->StringGrid2; }
    // The count and amount of an order line as the count entry leaves them.
    static void setLine(TStringGrid* grid, int row, const String& count, const String& amount)
    {
        grid->SetCells(2, row, count);
        grid->SetCells(3, row, amount);
    }
    // Selects row 0 of StringGrid1 and clears the recorded events before F11, so each check sees
    // only what this press did.
    void f11()
    {
        selectRow(g1(), 0);
        forgetEvents();
        command(vkF11);
    }
    // The edit fields hold the plain numbers; the labels hold them with thousands separators.
    void expectTotals(const String& count, const String& amount, const std::string& label = {})
    {
        EXPECT_EQ(MainForm->edtCount->Text(), count) << label;
        EXPECT_EQ(MainForm->edtTotal->Text(), amount) << label;
    }
};

// With the factor 0.85, row 0 becomes 2 × round(500 × 0.85) = 850. The totals are a count of 2 - 1
// + 1 = 2 and an amount of 850 - 15 + 1234 = 2069; switched off, the amount is 1000 - 15 + 1234 =
// 2219.
TEST_F(TotalsTest, F11SwitchesTheTeaDiscountOnAndOff)
{
    login();  // the cashier's default digits are 85
    ASSERT_EQ(MainForm->btnF11->Text(), u"  F11 茶葉折扣");
    ASSERT_FALSE(MainForm->layoutDisc->Visible());
    setLine(g1(), 0, u"2", u"1000");
    setLine(g1(), 1, u"-1", u"-15");  // a returned tea keeps the amount its count gave it
    setLine(g1(), 2, u"1", u"1234");

    f11();
    EXPECT_EQ(MainForm->btnF11->Text(), u"  F11 恢復原價");
    EXPECT_TRUE(MainForm->layoutDisc->Visible());
    EXPECT_EQ(MainForm->lvDisc->Text(), u"85");
    EXPECT_EQ(g1()->Cells(3, 0), u"850");
    EXPECT_EQ(g1()->Cells(6, 0), u"0.85");
    EXPECT_EQ(g1()->Cells(3, 1), u"-15");
    EXPECT_EQ(g1()->Cells(6, 1), u"0.85");
    EXPECT_EQ(g1()->Cells(3, 2), u"1234");
    EXPECT_EQ(g1()->Cells(6, 2), u"");
    EXPECT_EQ(g2()->Cells(6, 0), u"0.85");  // tea without a count: factor shown, amount kept
    EXPECT_EQ(g2()->Cells(3, 0), u"0");
    EXPECT_EQ(g2()->Cells(6, 1), u"");
    expectTotals(u"2", u"2069");
    EXPECT_EQ(MainForm->labTotalAmount->Text(), u"2,069");
    EXPECT_EQ(MainForm->labTotalCount->Text(), u"2");
    EXPECT_TRUE(g1()->IsFocused());

    f11();
    EXPECT_EQ(MainForm->btnF11->Text(), u"  F11 茶葉折扣");
    EXPECT_FALSE(MainForm->layoutDisc->Visible());
    EXPECT_EQ(MainForm->lvDisc->Text(), u"");
    EXPECT_EQ(g1()->Cells(3, 0), u"1000");
    EXPECT_EQ(g1()->Cells(6, 0), u"");
    EXPECT_EQ(g1()->Cells(3, 1), u"-15");
    EXPECT_EQ(g1()->Cells(6, 1), u"");
    EXPECT_EQ(g2()->Cells(6, 0), u"");
    expectTotals(u"2", u"2219");
    EXPECT_EQ(MainForm->labTotalAmount->Text(), u"2,219");
    // Neither press opens a box or sends a request.
    EXPECT_TRUE(plat::testing::boxes().empty());
    EXPECT_TRUE(sim->requests().empty());
}

// What the cashier sees beside a tea price is the factor as the grid paints it: each switch of
// F11 repaints the prices of the tea rows with the factor, or without it.
TEST_F(TotalsTest, TheFactorBesideTheTeaPricesIsPaintedAsF11Switches)
{
    login();
    std::map<std::pair<TStringGrid*, int>, String> painted;  // (grid, row): the factor last painted
    // Puts the original draw handlers back when the test ends, also when an ASSERT returns early,
    // because the wrappers capture locals of this test.
    struct Restore {
        TStringGrid* grid;
        decltype(TStringGrid::OnDrawColumnCell) draw;
        ~Restore() { grid->OnDrawColumnCell = draw; }
    } restore1{g1(), g1()->OnDrawColumnCell}, restore2{g2(), g2()->OnDrawColumnCell};
    for (TStringGrid* grid : {g1(), g2()}) {
        auto draw = grid->OnDrawColumnCell;
        // Wraps the grid's own drawing: when a unit price cell is painted, it records the factor
        // cell of that row as it stands at that moment, then draws as before.
        grid->OnDrawColumnCell = [draw, grid, &painted](TObject* sender, TCanvas& canvas, TStringColumn* column,
                                                        const TRectF& bounds, int row, const String& value) {
            if (column->Index == orderUnitPrice)
                painted[{grid, row}] = grid->Cells(orderFactor, row);
            draw(sender, canvas, column, bounds, row, value);
        };
    }
    // Polls up to 2000 ms until the three tea rows were last painted with the given factor and
    // G01's row without one.
    auto paintedAs = [&](const String& factor) {
        return plat::testing::waitUntil(
            [&] {
                return painted[{g1(), 0}] == factor && painted[{g1(), 1}] == factor && painted[{g2(), 0}] == factor &&
                    painted[{g1(), 2}].empty();
            },
            2000);
    };
    ASSERT_TRUE(paintedAs(u""));
    f11();
    EXPECT_TRUE(paintedAs(u"0.85")) << "switched on";
    f11();
    EXPECT_TRUE(paintedAs(u"")) << "switched off";
}

// The factor is "0." followed by the digits, and a line's amount is count × the unit price ×
// factor rounded half away from zero. Digits "085" give 500 × 0.085 = 42.5, rounded to 43; digits
// "5" give 15 × 0.5 = 7.5, rounded to 8, and × 2 = 16 rather than 15. A factor that is no number,
// or lies outside 0 to 1, such as 0.5e1 = 5, leaves price × count.
TEST_F(TotalsTest, TheDigitsGiveTheFactorAndTheRoundedUnitPrice)
{
    login();
    struct Case {
        std::string member;  // default_discount in the login reply, as JSON
        String price, count;
        String digits, factorText, amount;
    };
    const Case cases[] = {
        {R"("default_discount":"85")", u"500", u"2", u"85", u"0.85", u"850"},
        {R"("default_discount":85)", u"500", u"2", u"85", u"0.85", u"850"},
        {R"("default_discount":"9")", u"15", u"1", u"9", u"0.9", u"14"},     // 13.5 away from zero
        {R"("default_discount":"90")", u"15", u"1", u"90", u"0.90", u"14"},  // 0.90 is 0.9
        {R"("default_discount":"5")", u"15", u"2", u"5", u"0.5", u"16"},     // the unit price is rounded first
        {R"("default_discount":"085")", u"500", u"1", u"085", u"0.085", u"43"},
        {R"("default_discount":"")", u"500", u"2", u"", u"0.", u"1000"},  // no digits: factor 1
        {R"("x":0)", u"500", u"2", u"", u"0.", u"1000"},
        {R"("default_discount":"8折")", u"500", u"1", u"8折", u"0.8折", u"500"},
        // digits whose factor is no number from 0 to 1 count like text that is no number
        {R"("default_discount":"5e40")", u"500", u"2", u"5e40", u"0.5e40", u"1000"},
        {R"("default_discount":"9e9")", u"500", u"2", u"9e9", u"0.9e9", u"1000"},
        {R"("default_discount":"5e1")", u"500", u"2", u"5e1", u"0.5e1", u"1000"},
        {R"("default_discount":5e1)", u"500", u"2", u"5e1", u"0.5e1", u"1000"},
    };
    for (const auto& c : cases) {
        const std::string label = c.member;
        // Replaced before each case; the new digits take effect at the next switch-on without
        // logging in again.
        RESTDataModule->loginInfo = TJSONValue::ParseJSONValue(R"({"status":"OK","site":"71",)" + c.member + "}");
        g1()->SetCells(1, 0, c.price);
        setLine(g1(), 0, c.count, IntToStr(StrToInt(c.price) * StrToInt(c.count)));
        f11();
        ASSERT_TRUE(MainForm->layoutDisc->Visible()) << label;
        EXPECT_EQ(MainForm->lvDisc->Text(), c.digits) << label;
        EXPECT_EQ(g1()->Cells(6, 0), c.factorText) << label;
        EXPECT_EQ(g1()->Cells(3, 0), c.amount) << label;
        // Switching off must restore price × count whatever the digits were.
        f11();
        EXPECT_EQ(g1()->Cells(3, 0), IntToStr(StrToInt(c.price) * StrToInt(c.count))) << label;
    }
}

TEST_F(TotalsTest, TotalsAreSummedOverBothGridsAndFormatted)
{
    login();
    struct Line {
        int grid, row;
        String count, amount;
    };
    struct Case {
        std::vector<Line> lines;
        String count, amount, countLabel, amountLabel;
    };
    const Case cases[] = {
        {{{1, 2, u"1", u"1234"}}, u"1", u"1234", u"1", u"1,234"},
        {{{1, 2, u"1000", u"1234000"}}, u"1000", u"1234000", u"1,000", u"1,234,000"},
        {{{1, 3, u"-2", u"0"}, {1, 2, u"1", u"1234"}}, u"-1", u"1234", u"-1", u"1,234"},  // returned free admissions
        {{{1, 2, u"-1", u"-1234"}}, u"-1", u"-1234", u"-1", u"-1,234"},
        {{{1, 2, u"1", u"1234"}, {2, 1, u"3", u"300"}}, u"4", u"1534", u"4", u"1,534"},
        {{}, u"0", u"0", u"0", u"0"},
    };
    for (const auto& c : cases) {
        // Every line is zeroed first, so lines from the previous case do not count.
        for (TStringGrid* grid : {g1(), g2()})
            for (int row = 0; row < grid->RowCount(); ++row)
                setLine(grid, row, u"0", u"0");
        // All lines sit on rows that are not tea, so the discount switched on and off leaves their
        // amounts as written.
        for (const auto& line : c.lines)
            setLine(line.grid == 1 ? g1() : g2(), line.row, line.count, line.amount);
        // Switching the discount on and off again recomputes the totals twice over the same lines.
        f11();
        f11();
        const std::string label = testfx::utf8(c.amount);
        expectTotals(c.count, c.amount, label);
        EXPECT_EQ(MainForm->labTotalCount->Text(), c.countLabel) << label;
        EXPECT_EQ(MainForm->labTotalAmount->Text(), c.amountLabel) << label;
    }
}

// Row 0 is done first, 1 × round(500 × 0.85) = 425; row 2's 12.5 raises an exception box and ends
// the pass before the totals are summed.
TEST_F(TotalsTest, AnAmountThatIsNoWholeNumberStopsTheRecomputation)
{
    login();
    setLine(g1(), 0, u"1", u"500");
    setLine(g1(), 2, u"1", u"12.5");
    f11();
    ASSERT_EQ(plat::testing::boxes().size(), 1u);
    EXPECT_EQ(plat::testing::boxes()[0].kind, plat::testing::BoxKind::Exception);
    EXPECT_EQ(g1()->Cells(3, 0), u"425");  // handled before the faulty row
    expectTotals(u"0", u"0");              // the totals of the menu display
    EXPECT_EQ(MainForm->labTotalAmount->Text(), u"0");
}

// Only the two exact captions switch the discount; a missing or extra space in front or a trailing
// space makes F11 only put the focus back in StringGrid1.
TEST_F(TotalsTest, OtherCaptionsOfF11OnlyReturnTheFocus)
{
    login();
    const String captions[] = {u"  F11 ERR", u"  F11 ", u"F11 茶葉折扣", u"  F11 茶葉折扣 ", u"  F11 恢復原價 "};
    setLine(g1(), 0, u"2", u"1000");
    for (const auto& caption : captions) {
        MainForm->btnF11->SetText(caption);
        selectRow(g1(), 1);
        // The focus is moved away first so that the check can show that F11 brought it back.
        g2()->SetFocus();
        forgetEvents();
        command(vkF11);
        const std::string label = testfx::utf8(caption);
        EXPECT_TRUE(g1()->IsFocused()) << label;
        EXPECT_EQ(MainForm->btnF11->Text(), caption) << label;
        EXPECT_FALSE(MainForm->layoutDisc->Visible()) << label;
        EXPECT_EQ(g1()->Cells(6, 0), u"") << label;
        EXPECT_TRUE(plat::testing::boxes().empty()) << label;
        EXPECT_TRUE(sim->requests().empty()) << label;
    }
}

// The discount state is kept across F4: the panel and the caption stay, and the reloaded tea rows
// get the factor again.
TEST_F(TotalsTest, TheDiscountOutlivesAMenuReload)
{
    login();
    f11();
    command(vkF4);
    EXPECT_TRUE(MainForm->layoutDisc->Visible());
    EXPECT_EQ(MainForm->btnF11->Text(), u"  F11 恢復原價");
    // The rows come back from the menu and the recomputation after the next number marks the tea.
    EXPECT_EQ(g1()->Cells(6, 0), u"0.85");
    EXPECT_EQ(g1()->Cells(6, 1), u"0.85");
    EXPECT_EQ(g1()->Cells(6, 2), u"");
    EXPECT_EQ(g2()->Cells(6, 0), u"0.85");
}

}  // namespace
