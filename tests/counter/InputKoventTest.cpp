/*
 * Tests the count entry dialog that Return opens on a row of the first grid: its plus and minus
 * buttons, its hint, the price lock with its double-click unlock at the tea site, the centred
 * price row and the price preview while the discount is on. insideDialog selects the row, sets the
 * fixture's inDialog hook to run the given steps and then press Escape if the form is still modal,
 * and finally presses Return. Each call therefore opens and closes exactly one dialog. Values are
 * read from the controls inside the steps, while the dialog is still showing.
 */
#include <gtest/gtest.h>

#include "EntryFixture.h"
#include "counter/InputKovent.h"

namespace {

using namespace entryfx;

class InputKoventTest : public EntryFixture {
protected:
    // Opens the count entry on a row of the first grid and runs the steps inside it; then cancels.
    void insideDialog(int row, std::function<void(TForm*)> steps)
    {
        select(MainForm->StringGrid1, row);
        inDialog = [steps](TForm* form) {
            steps(form);
            // Steps that already closed the form are not followed by a stray Escape.
            if (form->IsModal())
                plat::testing::pressKey(vkEscape, 0, 0, form);
        };
        press(vkReturn);
    }
};

TEST_F(InputKoventTest, PlusAndMinus)
{
    struct Case {
        const char16_t* start;
        // A pointer to a member button lets one loop drive both buttons of the same dialog.
        TButton* TInputKovent::*button;
        const char16_t* result;
    } cases[] = {{u"0", &TInputKovent::Button2, u"0"},   {u"-3", &TInputKovent::Button2, u"0"},
                 {u"abc", &TInputKovent::Button1, u"1"}, {u"5", &TInputKovent::Button1, u"6"},
                 {u"5", &TInputKovent::Button2, u"4"},   {u"", &TInputKovent::Button1, u"1"}};
    login();
    for (const auto& c : cases) {
        String after;
        bool hintVisible = true, countFocused = false;
        insideDialog(Adult, [&](TForm* form) {
            plat::testing::typeText(c.start, form);
            plat::testing::clickControl(InputKovent->*c.button);
            after = InputKovent->edtCount->Text();
            hintVisible = InputKovent->labHint->Visible();
            countFocused = InputKovent->edtCount->IsFocused();
        });
        EXPECT_EQ(after, c.result) << UTF8Encode(c.start);
        // After each click the hint is hidden and focus has returned to the count edit.
        EXPECT_FALSE(hintVisible) << UTF8Encode(c.start);
        EXPECT_TRUE(countFocused) << UTF8Encode(c.start);
    }
}

TEST_F(InputKoventTest, HintHidesOnceTheCountIsNotEmpty)
{
    login();
    std::vector<bool> seen;
    insideDialog(Adult, [&](TForm* form) {
        seen.push_back(InputKovent->labHint->Visible());
        plat::testing::typeText(u"1", form);
        seen.push_back(InputKovent->labHint->Visible());
        plat::testing::pressKey(vkBack, 0, 0, form);
        seen.push_back(InputKovent->labHint->Visible());
    });
    // The hint shows while the edit is empty, hides after one typed character and shows again once
    // Backspace empties the edit.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(InputKoventTest, PriceStaysLockedAwayFromTheTeaSite)
{
    login();  // site 71
    bool enabled = true;
    String price;
    insideDialog(Adult, [&](TForm* form) {
        // At site 71 the double-click does not unlock the price, so the typed 9 never reaches the
        // price edit.
        plat::testing::mouseDoubleClick(InputKovent->Layout1);
        plat::testing::typeText(u"9", form);
        enabled = InputKovent->edtPrice->Enabled();
        price = InputKovent->edtPrice->Text();
    });
    EXPECT_FALSE(enabled);
    // 150 is the price of the Adult kind in the fixture's menu.
    EXPECT_EQ(price, u"150");
}

TEST_F(InputKoventTest, PriceRowIsCentredUnderTheKindName)
{
    login();
    auto row = [&](int gridRow) {
        std::vector<float> x;
        insideDialog(gridRow, [&](TForm* form) {
            // The window's outer width in the layout's design units.
            const float windowWidth = form->FormWidth() * 376.0f / form->ClientWidth();
            x = {InputKovent->labTitle->Left(),           InputKovent->labTitle->Width(),
                 InputKovent->edtPrice->Left(),           InputKovent->Layout1->Left(),
                 InputKovent->labDollar->Left(),          windowWidth,
                 static_cast<float>(form->ClientWidth()), static_cast<float>(form->ClientHeight())};
        });
        return x;
    };
    const auto shortName = row(Adult);
    const auto longName = row(Goods);
    for (const auto& x : {shortName, longName}) {
        // The row's width is the title width plus the fixed widths and gaps that the checks below
        // also use, truncated to an integer.
        const int w = static_cast<int>(x[1] + 8 + 65 + 8 + 39 + 20);
        // The left edge is half the remaining space, with integer division: for example, a window
        // of 390 and a row of 201 give 189 / 2 = 94.
        EXPECT_EQ(x[0], static_cast<float>((static_cast<int>(x[5]) - w) / 2));
        const float scale = static_cast<float>(MainForm->ScaledLayout1->PixelHeight()) / 600.0f;
        // The client size is the scale times the design size of 376 × 238, truncated; at a pixel
        // height of 600 the scale is 1.
        EXPECT_EQ(x[6], static_cast<float>(static_cast<int>(static_cast<double>(scale) * 376)));
        EXPECT_EQ(x[7], static_cast<float>(static_cast<int>(static_cast<double>(scale) * 238)));
        // The price edit follows the title after 8 units, the layout lies exactly over the edit,
        // and the dollar label comes 65 + 8 units later.
        EXPECT_EQ(x[2], x[0] + x[1] + 8);
        EXPECT_EQ(x[3], x[2]);
        EXPECT_EQ(x[4], x[2] + 65 + 8);
    }
    EXPECT_GT(longName[1], shortName[1]);
    // A longer kind name widens the title, so the centred row starts further left.
    EXPECT_LT(longName[0], shortName[0]);
}

class TeaSiteInputKoventTest : public InputKoventTest { };

TEST_F(TeaSiteInputKoventTest, DoubleClickUnlocksThePriceUntilTheDialogCloses)
{
    // This login lands on site 7C, where the price can be unlocked.
    login(u"2001", u"2468");  // site 7C
    bool enabled = false, focused = false;
    String price;
    insideDialog(Adult, [&](TForm* form) {
        plat::testing::mouseDoubleClick(InputKovent->Layout1);
        enabled = InputKovent->edtPrice->Enabled();
        focused = InputKovent->edtPrice->IsFocused();
        // Clicks now reach the edit instead of the layout above it.
        plat::testing::mouseClick(InputKovent->Layout1);
        plat::testing::pressKey(vkEnd, 0, 0, form);
        plat::testing::typeText(u"5", form);
        price = InputKovent->edtPrice->Text();
    });
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(focused);
    // End followed by typing 5 appends to the unlocked price 150, giving 1505.
    EXPECT_EQ(price, u"1505");
    // Once the dialog has closed, the edit is disabled again and the layout takes hits again.
    EXPECT_FALSE(InputKovent->edtPrice->Enabled());
    EXPECT_TRUE(InputKovent->Layout1->HitTest());

    bool lockedAgain = false;
    // Reopening the dialog confirms that the unlock lasted only for the dialog that was closed.
    insideDialog(Adult, [&](TForm*) { lockedAgain = !InputKovent->edtPrice->Enabled(); });
    EXPECT_TRUE(lockedAgain);
}

TEST_F(TeaSiteInputKoventTest, TypedPricePreviewsWhileTheDiscountIsOn)
{
    login(u"2001", u"2468");  // default discount 90
    auto typedPreview = [&](const String& typed) {
        String preview;
        insideDialog(Adult, [&](TForm* form) {
            plat::testing::mouseDoubleClick(InputKovent->Layout1);
            // End and three Backspaces clear the three digits of the preset price 150 before the
            // new price is typed.
            plat::testing::pressKey(vkEnd, 0, 0, form);
            for (int i = 0; i < 3; ++i)
                plat::testing::pressKey(vkBack, 0, 0, form);
            plat::testing::typeText(typed, form);
            preview = InputKovent->lvPrice->Text();
        });
        return preview;
    };
    // Discount off: the preview stays as the entry left it (empty for a ticket row).
    EXPECT_EQ(typedPreview(u"500"), u"");
    press(vkF11);
    ASSERT_TRUE(MainForm->layoutDisc->Visible());
    // Discount on: any kind gets a preview of the typed price, though the row is no tea.
    EXPECT_EQ(typedPreview(u"500"), u"90折 = 450");
    // Text that is no number previews as a price of 0.
    EXPECT_EQ(typedPreview(u"abc"), u"90折 = 0");
}

}  // namespace
