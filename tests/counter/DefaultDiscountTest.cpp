/*
 * Tests the dialog that edits the login's default discount, which opens when the discount badge is
 * clicked after F11 has shown the discount layout. SetUp logs in, turns the discount on and enters
 * a count of 2 on the tea row, so each test starts from an amount of 850 with an empty request
 * log, no message boxes and no recorded dialogs. The change helper drives the InputNum dialog
 * through the fixture's inDialog hook and records what the dialog showed before replacing its
 * text. The tests check the dialog's contents, the refusal of unusable values, the text kept and
 * sent for accepted values, and that a failed save stays silent.
 */
#include <gtest/gtest.h>

#include "EntryFixture.h"
#include "counter/InputNum.h"

namespace {

using namespace entryfx;

class DefaultDiscountTest : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        login();  // default discount 85
        // F11 shows the discount layout, and the badge the tests click sits on it.
        press(vkF11);
        ASSERT_TRUE(MainForm->layoutDisc->Visible());
        // typeAndPress only arms the hook, so the Return below opens the count entry, types 2 into
        // it and confirms it.
        select(MainForm->StringGrid1, Tea);
        typeAndPress(u"2");
        press(vkReturn);
        // 2 items at 500 with the discount of 85 give 1000 × 0.85 = 850.
        ASSERT_EQ(MainForm->StringGrid1->Cells(3, Tea), u"850");
        // Clearing the log, the boxes and the dialog record leaves each test seeing only what its
        // own steps cause.
        sim->clearLog();
        plat::testing::clearBoxes();
        shown.clear();
    }

    // Clicks the badge, replaces the default in the dialog by the typed text and closes it.
    void change(const String& typed, uint16_t key = vkReturn)
    {
        // Runs while the dialog is modal; the shown values are captured before the edit is emptied
        // below.
        inDialog = [this, typed, key](TForm* form) {
            shownCaption = form->Caption();
            shownTitle = InputNum->labTitle->Text();
            shownText = InputNum->edtNumber->Text();
            shownHint = InputNum->labHint->Text();
            hintVisible = InputNum->labHint->Visible();
            // End followed by one Backspace per shown character empties the edit through real
            // keys, so the dialog's key handling sees every change; for example, "85" takes two
            // Backspaces.
            plat::testing::pressKey(vkEnd, 0, 0, form);
            for (size_t i = 0; i < shownText.size(); ++i)
                plat::testing::pressKey(vkBack, 0, 0, form);
            plat::testing::typeText(typed, form);
            plat::testing::pressKey(key, 0, 0, form);
        };
        // The click opens the dialog modally, so the hook has already run and closed it by the
        // time this returns.
        plat::testing::mouseClick(MainForm->rectDisc);
        // Read after the dialog has closed, so it tells whether the busy indicator is still
        // showing right after the change.
        busyAfterClick = MainForm->AniIndicator1->Visible();
    }

    // Reads the default_discount member of the stored login reply, which the tests compare against
    // the badge text.
    String defaultDiscount() { return GetValueStr(RESTDataModule->loginInfo.get(), u"default_discount", u"?"); }

    String shownCaption, shownTitle, shownText, shownHint;
    // Both flags start at the opposite of what the tests expect, so a passing check proves the
    // hook really wrote them.
    bool hintVisible = true, busyAfterClick = true;
};

TEST_F(DefaultDiscountTest, DialogShowsTheDefaultOfTheLogin)
{
    change(u"85", vkEscape);
    // Exactly one dialog was recorded, so opening the badge shows nothing besides the discount
    // entry.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(shownCaption, u"修改預設折扣數");
    EXPECT_EQ(shownTitle, u"預設折扣");
    EXPECT_EQ(shownText, u"85");
    EXPECT_EQ(shownHint, u"請輸入折扣數");
    // The hint is hidden because the edit opens already filled with the default.
    EXPECT_FALSE(hintVisible);
    EXPECT_TRUE(MainForm->StringGrid1->IsFocused());
}

TEST_F(DefaultDiscountTest, OutOfRangeIsRefusedAndChangesNothing)
{
    // Zero and 100 bracket the accepted values, since 1 and 99 pass in the next test; text, empty
    // and negative input are refused as well.
    for (const char16_t* typed : {u"0", u"100", u"abc", u"", u"-5"}) {
        plat::testing::clearBoxes();
        change(typed);
        // Each refusal shows exactly one box, and neither the badge, the stored default nor the
        // tea amount moves.
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"折扣數不合理"}) << UTF8Encode(typed);
        EXPECT_EQ(MainForm->lvDisc->Text(), u"85");
        EXPECT_EQ(defaultDiscount(), u"85");
        EXPECT_EQ(MainForm->StringGrid1->Cells(3, Tea), u"850");
    }
    change(u"5", vkEscape);  // cancelled
    EXPECT_EQ(MainForm->lvDisc->Text(), u"85");
    // settle lets pending work finish, so an empty request list proves that neither the refusals
    // nor the cancel sent a save.
    EXPECT_TRUE(testfx::settle());
    EXPECT_TRUE(sim->requests("saveDiscount.php").empty());
}

TEST_F(DefaultDiscountTest, AcceptedValueIsKeptAsTypedAndSent)
{
    struct Case {
        const char16_t* typed;
        const char* body;
        const char16_t* factor;
        const char16_t* amount;
    } cases[] = {{u"1", R"({"default_discount":"1"})", u"0.1", u"100"},
                 {u"99", R"({"default_discount":"99"})", u"0.99", u"990"},
                 {u"5", R"({"default_discount":"5"})", u"0.5", u"500"},
                 {u"085", R"({"default_discount":"085"})", u"0.085", u"86"}};  // 42.5 per item, rounded
    for (const auto& c : cases) {
        sim->clearLog();
        change(c.typed);
        // The busy indicator is not left showing once the dialog closes, even though the save is
        // still in flight.
        EXPECT_FALSE(busyAfterClick);
        EXPECT_TRUE(plat::testing::boxes().empty());
        EXPECT_EQ(MainForm->lvDisc->Text(), c.typed);
        // Replaced as a text member at the end of the login reply.
        const TJSONObject* info = RESTDataModule->loginInfo->AsObject();
        ASSERT_NE(info, nullptr);
        // The member is expected last, so the old one is removed and the new one appended rather
        // than replaced in place.
        const TJSONPair& last = info->Pairs(info->Count() - 1);
        EXPECT_EQ(last.JsonString, u"default_discount");
        // The value stays a JSON string, not a number, which is how the leading zero of "085"
        // survives.
        EXPECT_NE(dynamic_cast<const TJSONString*>(last.JsonValue.get()), nullptr);
        EXPECT_EQ(last.JsonValue->Value(), c.typed);
        // Counting the members by name shows that no duplicate default_discount is left behind.
        int members = 0;
        for (int i = 0; i < info->Count(); ++i)
            members += info->Pairs(i).JsonString == u"default_discount";
        EXPECT_EQ(members, 1);

        // Column 6 of the tea row shows the factor and column 3 the discounted amount.
        EXPECT_EQ(MainForm->StringGrid1->Cells(6, Tea), c.factor);
        EXPECT_EQ(MainForm->StringGrid1->Cells(3, Tea), c.amount);
        // Waits up to 5000 ms, because the save is sent in the background after the dialog has
        // closed.
        ASSERT_TRUE(sim->waitForRequests("saveDiscount.php", 1, 5000));
        const auto sent = sim->requests("saveDiscount.php");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_EQ(sent[0].rawPath, "/kovent/rest/saveDiscount.php");
        EXPECT_TRUE(testfx::settle());
        // The simulated backend stored the UTF-8 form of exactly the typed text.
        EXPECT_EQ(sim->savedDiscount(), testfx::utf8(c.typed));
    }
}

TEST_F(DefaultDiscountTest, FailedSaveIsNeverShown)
{
    SimOverride down;
    // Status 503 makes every saveDiscount.php request fail.
    down.status = 503;
    sim->setOverride("saveDiscount.php", down);
    change(u"70");
    EXPECT_TRUE(sim->waitForRequests("saveDiscount.php", 1, 5000));
    EXPECT_TRUE(testfx::settle());
    // No box appears for the failed save, and the new default stays in the badge and in the login
    // info.
    EXPECT_TRUE(plat::testing::boxes().empty());
    EXPECT_EQ(MainForm->lvDisc->Text(), u"70");
    EXPECT_EQ(defaultDiscount(), u"70");
}

}  // namespace
