/*
 * Tests the count dialog InputKovent, opened with Return or a double click on a selected grid row.
 * It shows the row's name and unit price and takes a count; on acceptance it writes count and
 * amount into columns 2 and 3 and recomputes the totals. recordAndType sets inDialog so that the
 * opened dialog is recorded and then receives typed text and a key. Parameterised tables cover
 * accepted, refused and questioned counts and a category reminder, a second entry on a filled row,
 * the discount preview, and a login whose price field can be unlocked and edited.
 */
#include <gtest/gtest.h>

#include "EntryFixture.h"
#include "counter/InputKovent.h"

namespace {

using namespace entryfx;
using plat::testing::BoxKind;

class CountEntryTest : public EntryFixture {
protected:
    // What the dialog showed when it opened.
    struct Opened {
        String caption, title, price, count, preview, hint;
        // These defaults are the opposite of what the tests expect, so a dialog that never opened
        // fails the checks instead of passing them.
        bool hintVisible = false, priceEnabled = true;
        float salesOpacity = 1;
    };

    void recordAndType(const String& text, uint16_t key = vkReturn)
    {
        inDialog = [this, text, key](TForm* form) {
            ASSERT_EQ(form, InputKovent);
            opened.caption = InputKovent->Caption();
            opened.title = InputKovent->labTitle->Text();
            opened.price = InputKovent->edtPrice->Text();
            opened.count = InputKovent->edtCount->Text();
            opened.preview = InputKovent->lvPrice->Text();
            opened.hint = InputKovent->labHint->Text();
            opened.hintVisible = InputKovent->labHint->Visible();
            opened.priceEnabled = InputKovent->edtPrice->Enabled();
            // Read inside the dialog because the sale layout is dimmed to 0.5 only while the
            // dialog is open; after it closes, the tests expect 1 again.
            opened.salesOpacity = MainForm->ScaledLayout1->Opacity();
            plat::testing::typeText(text, form);
            plat::testing::pressKey(key, 0, 0, form);
        };
    }

    Opened opened;
};

struct EntryCase {
    const char* name;
    int row;
    const char16_t* typed;
    int answer;  // to the question for 101 and more
    const char16_t* count;
    const char16_t* amount;
    std::vector<std::pair<BoxKind, String>> boxes;
    const char16_t* totalCount;
};

class CountEntryCases : public CountEntryTest, public ::testing::WithParamInterface<EntryCase> { };

TEST_P(CountEntryCases, EnterOnTheSelectedRow)
{
    const EntryCase& c = GetParam();
    login();
    // The reply is set before the press because the question for 101 and more comes while the
    // entry is handled.
    answerQuestions(c.answer);
    plat::testing::clearBoxes();
    select(MainForm->StringGrid1, c.row);
    recordAndType(c.typed);
    // Return on the focused grid opens the dialog; recordAndType only prepared what happens inside
    // it.
    press(vkReturn);

    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(opened.caption, u"請輸入數量");
    // Title and price come from columns 0 and 1 of the selected row, so these checks follow
    // whichever row the case picks.
    EXPECT_EQ(opened.title, u"【" + MainForm->StringGrid1->Cells(0, c.row) + u"】單價");
    EXPECT_EQ(opened.price, MainForm->StringGrid1->Cells(1, c.row));
    EXPECT_EQ(opened.count, u"");
    EXPECT_EQ(opened.hint, u"請輸入數量");
    EXPECT_TRUE(opened.hintVisible);
    EXPECT_FALSE(opened.priceEnabled);
    EXPECT_EQ(opened.salesOpacity, 0.5f);
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);

    EXPECT_EQ(MainForm->StringGrid1->Cells(2, c.row), c.count);
    EXPECT_EQ(MainForm->StringGrid1->Cells(3, c.row), c.amount);
    std::vector<std::pair<BoxKind, String>> boxes;
    for (const auto& b : plat::testing::boxes())
        boxes.emplace_back(b.kind, b.text);
    EXPECT_EQ(boxes, c.boxes);
    for (const auto& b : plat::testing::boxes())
        if (b.kind == BoxKind::Confirmation) {
            EXPECT_EQ(b.defaultButton, mbYes);
        }
    EXPECT_EQ(MainForm->labTotalCount->Text(), c.totalCount);
    EXPECT_TRUE(MainForm->StringGrid1->IsFocused());
}

const String kNegative = u"除免費票之外，正常票種不得輸入負數!!";
const String kReminder = u"提醒: 環保票!! 請確實扣抵環保點數後才能列印!!";

// Adult costs 150: 2 gives 300, and 100 gives 15000 without a question, while 101 asks and on Yes
// gives 15150. Empty text, letters and 3000000000, which is beyond int32, all become 0. Negatives
// are refused only on priced rows, and Free and GuidedFree keep them at amount 0. GuidedFree
// reminds for positive counts, before the 101 question, but not for 0 or -1.
INSTANTIATE_TEST_SUITE_P(
    Entries, CountEntryCases,
    ::testing::Values(
        EntryCase{"two", Adult, u"2", mrYes, u"2", u"300", {}, u"2"},
        EntryCase{"empty", Adult, u"", mrYes, u"0", u"0", {}, u"0"},
        EntryCase{"letters", Adult, u"abc", mrYes, u"0", u"0", {}, u"0"},
        EntryCase{"hundred_without_question", Adult, u"100", mrYes, u"100", u"15000", {}, u"100"},
        EntryCase{"hundred_and_one_yes",
                  Adult,
                  u"101",
                  mrYes,
                  u"101",
                  u"15150",
                  {{BoxKind::Confirmation, u"數量101張?? 確定這麼多嗎?"}},
                  u"101"},
        EntryCase{"hundred_and_one_no",
                  Adult,
                  u"101",
                  mrNo,
                  u"0",
                  u"0",
                  {{BoxKind::Confirmation, u"數量101張?? 確定這麼多嗎?"}},
                  u"0"},
        EntryCase{"negative_priced", Adult, u"-2", mrYes, u"0", u"0", {{BoxKind::Information, kNegative}}, u"0"},
        EntryCase{"negative_free", Free, u"-2", mrYes, u"-2", u"0", {}, u"-2"},
        EntryCase{
            "guided_free_reminder", GuidedFree, u"3", mrYes, u"3", u"0", {{BoxKind::Information, kReminder}}, u"3"},
        EntryCase{"guided_free_reminder_before_question",
                  GuidedFree,
                  u"101",
                  mrYes,
                  u"101",
                  u"0",
                  {{BoxKind::Information, kReminder}, {BoxKind::Confirmation, u"數量101張?? 確定這麼多嗎?"}},
                  u"101"},
        EntryCase{"guided_free_zero", GuidedFree, u"0", mrYes, u"0", u"0", {}, u"0"},
        EntryCase{"guided_free_negative", GuidedFree, u"-1", mrYes, u"-1", u"0", {}, u"-1"},
        EntryCase{"beyond_whole_numbers", Adult, u"3000000000", mrYes, u"0", u"0", {}, u"0"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// A row that already holds a count, beside a line whose amount the totals do not know yet: only
// an accepted or cancelled entry recomputes the totals; a refusal or a No keeps row and totals.
struct SecondEntryCase {
    const char* name;
    const char16_t* typed;
    uint16_t key;
    int answer;
    const char16_t* count;
    const char16_t* amount;
    const char16_t* totalAmount;
};

class SecondEntryCases : public CountEntryTest, public ::testing::WithParamInterface<SecondEntryCase> { };

TEST_P(SecondEntryCases, RefusalsKeepTheRowAndTheTotals)
{
    const SecondEntryCase& c = GetParam();
    login();
    select(MainForm->StringGrid1, Adult);
    recordAndType(u"2");
    press(vkReturn);
    ASSERT_EQ(MainForm->labTotalAmount->Text(), u"300");
    // Goods gets its count and amount written straight into the cells, so the total of 300 leaves
    // out its 120 until something recomputes the totals.
    MainForm->StringGrid1->SetCells(2, Goods, u"1");
    MainForm->StringGrid1->SetCells(3, Goods, u"120");

    answerQuestions(c.answer);
    recordAndType(c.typed, c.key);
    press(vkReturn);
    EXPECT_EQ(MainForm->StringGrid1->Cells(2, Adult), c.count);
    EXPECT_EQ(MainForm->StringGrid1->Cells(3, Adult), c.amount);
    EXPECT_EQ(MainForm->labTotalAmount->Text(), c.totalAmount);
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);
    EXPECT_TRUE(MainForm->StringGrid1->IsFocused());
}

// Accepted: 3 × 150 = 450, plus Goods 120 makes 570. Cancelled: the row stays 300, but the totals
// are recomputed to 300 + 120 = 420. A refusal or a No leaves the stale total of 300.
INSTANTIATE_TEST_SUITE_P(
    Entries, SecondEntryCases,
    ::testing::Values(SecondEntryCase{"accepted", u"3", vkReturn, mrYes, u"3", u"450", u"570"},
                      SecondEntryCase{"cancelled", u"7", vkEscape, mrYes, u"2", u"300", u"420"},
                      SecondEntryCase{"negative_refused", u"-2", vkReturn, mrYes, u"2", u"300", u"300"},
                      SecondEntryCase{"hundred_and_one_no", u"101", vkReturn, mrNo, u"2", u"300", u"300"}),
    [](const ::testing::TestParamInfo<SecondEntryCase>& info) { return std::string(info.param.name); });

TEST_F(CountEntryTest, SecondGridAndTheTotalsOfBoth)
{
    login();
    select(MainForm->StringGrid1, Goods);
    recordAndType(u"11");
    press(vkReturn);
    select(MainForm->StringGrid2, 0);
    recordAndType(u"3");
    press(vkReturn);
    EXPECT_EQ(opened.title, u"【小型車】單價");
    // The count of 3 on this row gives 300, so its unit price is 100.
    EXPECT_EQ(MainForm->StringGrid2->Cells(3, 0), u"300");
    // The totals span both grids: 11 Goods plus 3 makes 14, and 11 × 120 + 300 = 1,620. The label
    // groups thousands, while edtTotal holds plain digits.
    EXPECT_EQ(MainForm->labTotalCount->Text(), u"14");
    EXPECT_EQ(MainForm->labTotalAmount->Text(), u"1,620");
    EXPECT_EQ(MainForm->edtTotal->Text(), u"1620");
    EXPECT_TRUE(MainForm->StringGrid2->IsFocused());
}

TEST_F(CountEntryTest, DoubleClickEntersTheRowItSelected)
{
    login();
    select(MainForm->StringGrid1, Adult);
    recordAndType(u"4");
    // The double click on Goods both selects that row and opens the dialog for it, so the typed 4
    // lands on Goods and Adult stays 0.
    plat::testing::mouseDoubleClickCell(MainForm->StringGrid1, 2, Goods);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(MainForm->StringGrid1->Selected(), Goods);
    EXPECT_EQ(opened.title, u"【園區導覽手冊】單價");
    EXPECT_EQ(MainForm->StringGrid1->Cells(2, Goods), u"4");
    EXPECT_EQ(MainForm->StringGrid1->Cells(2, Adult), u"0");
}

TEST_F(CountEntryTest, NoSelectedRowOpensNothing)
{
    login();
    // Neither grid has a selected row, so Return has nothing to enter.
    MainForm->StringGrid1->SetSelected(-1);
    MainForm->StringGrid2->SetSelected(-1);
    MainForm->StringGrid1->SetFocus();
    press(vkReturn);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(MainForm->StringGrid2->IsFocused());  // the focus rule
}

TEST_F(CountEntryTest, TeaDiscountPreviewAndAmount)
{
    login();  // default discount 85
    // The checks below rely on F11 having shown the discount layout.
    press(vkF11);
    ASSERT_TRUE(MainForm->layoutDisc->Visible());
    select(MainForm->StringGrid1, Tea);
    recordAndType(u"2");
    press(vkReturn);
    // The preview shows the discounted unit price, 425, so the row amount is 2 × 425 = 850 and
    // column 6 keeps the factor 0.85.
    EXPECT_EQ(opened.preview, u"85折 = 425");
    EXPECT_EQ(MainForm->StringGrid1->Cells(3, Tea), u"850");
    EXPECT_EQ(MainForm->StringGrid1->Cells(6, Tea), u"0.85");

    // Another category: no preview, no factor, whatever the discount.
    select(MainForm->StringGrid1, Goods);
    recordAndType(u"2");
    press(vkReturn);
    EXPECT_EQ(opened.preview, u"");
    EXPECT_EQ(MainForm->StringGrid1->Cells(3, Goods), u"240");
    EXPECT_EQ(MainForm->StringGrid1->Cells(6, Goods), u"");
    // The total adds both rows: 850 + 240 = 1,090.
    EXPECT_EQ(MainForm->labTotalAmount->Text(), u"1,090");

    // Halves away from zero: 0.85 x 45 = 38.25, 0.5 x 45 = 22.5.
    select(MainForm->StringGrid2, 1);
    recordAndType(u"1");
    press(vkReturn);
    EXPECT_EQ(opened.preview, u"85折 = 38");
    // The next entry reads the new digits from lvDisc, so the same row now previews at 5 instead
    // of 85.
    MainForm->lvDisc->SetText(u"5");
    recordAndType(u"1");
    press(vkReturn);
    EXPECT_EQ(opened.preview, u"5折 = 23");
    EXPECT_EQ(MainForm->StringGrid2->Cells(3, 1), u"23");

    // Empty digits count as the factor 1.
    MainForm->lvDisc->SetText(u"");
    recordAndType(u"1");
    press(vkReturn);
    EXPECT_EQ(opened.preview, u"折 = 45");
    EXPECT_EQ(MainForm->StringGrid2->Cells(3, 1), u"45");
}

class PriceSiteCountEntryTest : public CountEntryTest {
protected:
    void unlockAndType(const String& price, const String& count)
    {
        inDialog = [price, count](TForm* form) {
            // The double click on Layout1 unlocks the price field before it is edited.
            plat::testing::mouseDoubleClick(InputKovent->Layout1);
            plat::testing::pressKey(vkEnd, 0, 0, form);
            // End then eight Backspaces empty the price field, whose starting value 150 has only
            // three characters, before the new price is typed.
            for (size_t i = 0; i < 8; ++i)
                plat::testing::pressKey(vkBack, 0, 0, form);
            plat::testing::typeText(price, form);
            // Focus moves to the count field explicitly, so the typed count does not land in the
            // price field.
            InputKovent->edtCount->SetFocus();
            plat::testing::typeText(count, form);
            plat::testing::pressKey(vkReturn, 0, 0, form);
        };
    }
};

TEST_F(PriceSiteCountEntryTest, TypedPriceIsTakenAsAWholeNumberEvenWhenTheCountIsRefused)
{
    struct Case {
        const char16_t* price;
        const char16_t* count;
        std::vector<String> boxes;
        std::vector<String> cells;  // columns 1 to 3 afterwards
    };
    const Case cases[] = {
        {u"012", u"3", {}, {u"12", u"3", u"36"}},          // written without leading zeros
        {u"80", u"-1", {kNegative}, {u"80", u"0", u"0"}},  // a refused count keeps the new price
        {u"x", u"2", {}, {u"0", u"2", u"0"}},              // a price that is no number becomes 0
    };
    login(u"2001", u"2468");
    for (const auto& c : cases) {
        // Column 1 is reset to 150 and columns 2 and 3 to 0 before each case, so a price typed by
        // one case does not carry into the next.
        for (int col = 1; col <= 3; ++col)
            MainForm->StringGrid1->SetCells(col, Adult, col == 1 ? u"150" : u"0");
        plat::testing::clearBoxes();
        select(MainForm->StringGrid1, Adult);
        unlockAndType(c.price, c.count);
        press(vkReturn);
        EXPECT_EQ(testfx::boxTexts(), c.boxes) << UTF8Encode(c.price);
        EXPECT_EQ((std::vector<String>{MainForm->StringGrid1->Cells(1, Adult), MainForm->StringGrid1->Cells(2, Adult),
                                       MainForm->StringGrid1->Cells(3, Adult)}),
                  c.cells)
            << UTF8Encode(c.price);
    }
}

}  // namespace
