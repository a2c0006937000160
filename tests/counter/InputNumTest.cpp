/*
 * Tests the plain number entry dialog, which is opened here directly with ShowModal. fill sets its
 * caption, title and hint and the starting text, showing the hint only when the start is empty.
 * The parameterised cases close the dialog in five ways and check the modal result, that typed
 * text is kept unfiltered, that the main layout is dimmed to half opacity only while the dialog is
 * open, the client size scaled from its design size, and its centring over the main form. A second
 * test checks that the hint follows typing but ignores text set by code.
 */
#include <gtest/gtest.h>

#include "EntryFixture.h"
#include "counter/InputNum.h"

namespace {

using namespace entryfx;

class InputNumTest : public EntryFixture {
protected:
    void fill(const String& start)
    {
        InputNum->SetCaption(u"測試");
        InputNum->labTitle->SetText(u"標題");
        InputNum->labHint->SetText(u"請輸入");
        InputNum->labHint->SetVisible(start.empty());
        InputNum->edtNumber->SetText(start);
    }
};

struct CloseCase {
    const char* name;
    std::function<void(TForm*)> close;
    int result;
};

// Each CloseCase names one way of closing the dialog and the modal result it must produce.
class InputNumCloseCases : public InputNumTest, public ::testing::WithParamInterface<CloseCase> { };

TEST_P(InputNumCloseCases, ResultTextGeometryAndDimming)
{
    login();
    fill(u"");
    String typed;
    // Starting at 1 means a reading of 0.5 can only come from inside the open dialog.
    float opacityWhileOpen = 1;
    int width = 0, height = 0, left = 0, top = 0;
    inDialog = [&](TForm* form) {
        opacityWhileOpen = MainForm->ScaledLayout1->Opacity();
        width = form->ClientWidth(), height = form->ClientHeight();
        left = form->FormLeft(), top = form->FormTop();
        // A scanner types into the edit like a keyboard; nothing is filtered.
        plat::testing::typeText(u"AB/12 中", form);
        typed = InputNum->edtNumber->Text();
        GetParam().close(form);
    };
    const int result = InputNum->ShowModal();
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(typed, u"AB/12 中");
    // The text survives the close, even after a cancel.
    EXPECT_EQ(InputNum->edtNumber->Text(), u"AB/12 中");
    EXPECT_EQ(opacityWhileOpen, 0.5f);
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);

    const float scale = static_cast<float>(MainForm->ScaledLayout1->PixelHeight()) / 600.0f;
    // The client size is the scale times the design size of 374 × 220, truncated; with a pixel
    // height of 600 it is exactly 374 × 220.
    EXPECT_EQ(width, static_cast<int>(static_cast<double>(scale) * 374));
    EXPECT_EQ(height, static_cast<int>(static_cast<double>(scale) * 220));
    // The dialog is centred over the main form, using integer division of the width and height
    // differences.
    EXPECT_EQ(left, MainForm->FormLeft() + (MainForm->FormWidth() - InputNum->FormWidth()) / 2);
    EXPECT_EQ(top, MainForm->FormTop() + (MainForm->FormHeight() - InputNum->FormHeight()) / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, InputNumCloseCases,
    ::testing::Values(CloseCase{"enter", [](TForm* f) { plat::testing::pressKey(vkReturn, 0, 0, f); }, mrOk},
                      CloseCase{"ok_button", [](TForm*) { plat::testing::clickControl(InputNum->btnOK); }, mrOk},
                      CloseCase{"escape", [](TForm* f) { plat::testing::pressKey(vkEscape, 0, 0, f); }, mrCancel},
                      CloseCase{"cancel_button", [](TForm*) { plat::testing::clickControl(InputNum->btnCancel); },
                                mrCancel},
                      CloseCase{"close_box", [](TForm* f) { plat::testing::requestClose(f); }, mrCancel}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(InputNumTest, HintFollowsTypingOnly)
{
    login();
    fill(u"85");
    InputNum->labHint->SetVisible(false);
    std::vector<bool> seen;
    inDialog = [&](TForm* form) {
        auto hint = [&] { seen.push_back(InputNum->labHint->Visible()); };
        hint();                                       // a filled edit opens without the hint
        plat::testing::pressKey(vkBack, 0, 0, form);  // "8"
        hint();
        plat::testing::pressKey(vkBack, 0, 0, form);  // ""
        hint();
        plat::testing::typeText(u"9", form);
        hint();
        InputNum->edtNumber->SetText(u"");  // text set by code leaves the hint alone
        hint();
        plat::testing::pressKey(vkEscape, 0, 0, form);
    };
    InputNum->ShowModal();
    // Traced step by step: filled "85" hides the hint, "8" keeps it hidden, empty shows it, "9"
    // hides it, and SetText("") leaves it hidden.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false, false}));
}

}  // namespace
