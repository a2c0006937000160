/*
 * Tests the cash dialog F1_Form, the card dialog F2_Form and the InputNum number entry they open,
 * all driven while each dialog is modal. SetUp logs in first. show() registers an action with
 * expectDialog and then runs the dialog with ShowModal. Each action reads labels, captions and
 * opacity inside its callback, because that state can only be seen while the dialog is still open.
 * The forms persist from case to case, so each case clears the fields it checks before it shows
 * the dialog again.
 */
#include <gtest/gtest.h>

#include "SaleFixture.h"

namespace {

using plat::testing::pressKey;
using salefx::SaleFixture;

class PaymentDialogs : public SaleFixture {
protected:
    void SetUp() override
    {
        SaleFixture::SetUp();
        login();
    }

    // Shows a dialog as its caller does and returns its modal result.
    int show(TForm* dialog, std::function<void(TForm*)> act)
    {
        // The action has to be registered before ShowModal, because ShowModal blocks and returns
        // only after the action has closed the dialog, for example with Esc.
        expectDialog(dialog, std::move(act));
        return dialog->ShowModal();
    }

    // Counts the showings of the entry dialog that the fixture has recorded in shown; the refusal
    // test expects one showing per typed entry.
    int inputNumShown() const { return static_cast<int>(std::count(shown.begin(), shown.end(), InputNum)); }
};

TEST_F(PaymentDialogs, CashEntryShowsReceivedAndChangeAndKeepsTheDialogOpen)
{
    struct Case {
        const char16_t* typed;
        const char16_t* cash;
        const char16_t* change;
    };
    const Case cases[] = {
        {u"1000", u"1,000", u"150"}, {u"800", u"800", u"-50"},         {u"abc", u"0", u"-850"},
        {u"", u"0", u"-850"},        {u"12345", u"12,345", u"11,495"},
    };
    // The amount due is reset to 850 for every case. Typing 1000 then gives cash 1,000 and change
    // 1000 − 850 = 150, while text that is no number, such as "abc" or empty, counts as 0 and
    // gives −850.
    for (const Case& c : cases) {
        F1_Form->lvAR->SetText(u"850");
        F1_Form->lvCash->SetText(u"");
        F1_Form->lvChange->SetText(u"");
        String cash, change, title, caption;
        // typeInto prepares the entry's text and F1 opens the entry. The labels are read while the
        // cash dialog is still modal, then Esc closes it, so the result must be mrCancel.
        const int result = show(F1_Form, [&](TForm* f) {
            typeInto(InputNum, c.typed);
            pressKey(vkF1, 0, 0, f);
            title = InputNum->labTitle->Text();
            caption = InputNum->Caption();
            cash = F1_Form->lvCash->Text();
            change = F1_Form->lvChange->Text();
            EXPECT_TRUE(F1_Form->IsModal()) << "the cash entry closed the dialog";
            pressKey(vkEscape, 0, 0, f);
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(title, u"請輸入收到的現金");
        EXPECT_EQ(caption, u"收現找零");
        EXPECT_EQ(cash, c.cash) << UTF8Encode(c.typed);
        EXPECT_EQ(change, c.change) << UTF8Encode(c.typed);
    }
}

TEST_F(PaymentDialogs, ACancelledCashEntryLeavesTheLabels)
{
    F1_Form->lvAR->SetText(u"850");
    F1_Form->lvCash->SetText(u"");
    F1_Form->lvChange->SetText(u"");
    // Here the entry is opened only by clicking btnF1, never by F1. It is cancelled with Esc after
    // 1000 is typed, so neither label may change.
    show(F1_Form, [this](TForm* f) {
        typeInto(InputNum, u"1000", vkEscape);
        plat::testing::clickControl(F1_Form->btnF1);  // the button runs the same entry
        pressKey(vkEscape, 0, 0, f);
    });
    EXPECT_EQ(F1_Form->lvCash->Text(), u"");
    EXPECT_EQ(F1_Form->lvChange->Text(), u"");
}

TEST_F(PaymentDialogs, CashDialogKeysAndButtons)
{
    struct Case {
        const char* what;
        std::function<void(TForm*)> act;
        int result;
    };
    // Only Esc and the cancel button give mrCancel, and F2 and btnF2 give 3. Every other key
    // listed gives mrOk, typed letters and digits included.
    const Case cases[] = {
        {"Enter", [](TForm* f) { pressKey(vkReturn, 0, 0, f); }, mrOk},
        {"typed letter", [](TForm* f) { pressKey(0, u'q', 0, f); }, mrOk},
        {"typed digit", [](TForm* f) { pressKey(0, u'4', 0, f); }, mrOk},
        {"F5", [](TForm* f) { pressKey(vkF5, 0, 0, f); }, mrOk},
        {"Down", [](TForm* f) { pressKey(vkDown, 0, 0, f); }, mrOk},
        {"Esc", [](TForm* f) { pressKey(vkEscape, 0, 0, f); }, mrCancel},
        {"F2", [](TForm* f) { pressKey(vkF2, 0, 0, f); }, 3},
        {"click 確定列印", [](TForm*) { plat::testing::clickControl(F1_Form->btnOK); }, mrOk},
        {"click 取消", [](TForm*) { plat::testing::clickControl(F1_Form->btnCancel); }, mrCancel},
        {"click 改刷信用卡", [](TForm*) { plat::testing::clickControl(F1_Form->btnF2); }, 3},
    };
    // Each case shows the dialog afresh, so one case's result cannot leak into the next.
    for (const Case& c : cases)
        EXPECT_EQ(show(F1_Form, c.act), c.result) << c.what;
}

TEST_F(PaymentDialogs, CardDialogKeysAndButtons)
{
    struct Case {
        const char* what;
        std::function<void(TForm*)> act;
        int result;
    };
    // On the card dialog both F1 and btnF2 give 3.
    const Case cases[] = {
        {"F1", [](TForm* f) { pressKey(vkF1, 0, 0, f); }, 3},
        {"Esc", [](TForm* f) { pressKey(vkEscape, 0, 0, f); }, mrCancel},
        {"click 改收現金", [](TForm*) { plat::testing::clickControl(F2_Form->btnF2); }, 3},
        {"click 取消", [](TForm*) { plat::testing::clickControl(F2_Form->btnCancel); }, mrCancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(F2_Form, c.act), c.result) << c.what;
}

TEST_F(PaymentDialogs, EveryOtherCardKeyStartsTheCardEntryWhichACancelLeavesOpen)
{
    struct Case {
        const char* what;
        std::function<void(TForm*)> start;
    };
    // None of these keys closes the card dialog; each one opens the card-number entry instead.
    const Case cases[] = {
        {"F2", [](TForm* f) { pressKey(vkF2, 0, 0, f); }},
        {"Enter", [](TForm* f) { pressKey(vkReturn, 0, 0, f); }},
        {"typed digit", [](TForm* f) { pressKey(0, u'7', 0, f); }},
        {"click 確定列印", [](TForm*) { plat::testing::clickControl(F2_Form->btnOK); }},
    };
    for (const Case& c : cases) {
        F2_Form->lvCardNo->SetText(u"");
        String title, caption, hint;
        bool stillOpen = false;
        const int result = show(F2_Form, [&](TForm* f) {
            // The entry's handler is registered before c.start opens it. It types 1234 and then
            // cancels, so the card number must stay empty even though digits were typed.
            expectDialog(InputNum, [&](TForm* entry) {
                title = InputNum->labTitle->Text();
                caption = InputNum->Caption();
                hint = InputNum->labHint->Text();
                plat::testing::typeText(u"1234", entry);
                pressKey(vkEscape, 0, 0, entry);
            });
            c.start(f);
            // This is read before the closing Esc; afterwards the dialog is no longer modal.
            stillOpen = F2_Form->IsModal();
            pressKey(vkEscape, 0, 0, f);
        });
        EXPECT_TRUE(stillOpen) << c.what;
        EXPECT_EQ(result, mrCancel) << c.what;
        EXPECT_EQ(F2_Form->lvCardNo->Text(), u"") << c.what;
        EXPECT_EQ(title, u"請輸入信用卡卡號後4碼");
        EXPECT_EQ(caption, u"卡號後4碼");
        EXPECT_EQ(hint, u"卡號後4碼");
    }
}

// Each refusal brings the entry back empty with its hint, the four digits asked for, shown again;
// the next card entry starts as the first did.
TEST_F(PaymentDialogs, CardEntryAsksAgainUntilFourDigits)
{
    F2_Form->lvCardNo->SetText(u"");
    std::vector<std::string> entries;  // entry text|hint|hint visible, at each showing of the entry
    auto entry = [&](const String& typed) {
        expectDialog(InputNum, [&entries, typed](TForm* e) {
            entries.push_back(UTF8Encode(InputNum->edtNumber->Text() + u"|" + InputNum->labHint->Text()) +
                              (InputNum->labHint->Visible() ? "|shown" : "|hidden"));
            plat::testing::typeText(typed, e);
            pressKey(vkReturn, 0, 0, e);
        });
    };
    const int result = show(F2_Form, [&](TForm* f) {
        // Each of the first five entries is refused and brings the entry back: two digits, five
        // digits, a letter, nothing, and full-width digits. "0042" is accepted with its leading
        // zeros kept, which makes six showings in all. F2 then closes with mrOk.
        for (const char16_t* typed : {u"42", u"12345", u"12a4", u"", u"１２３４", u"0042"})
            entry(typed);
        pressKey(vkF2, 0, 0, f);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(F2_Form->lvCardNo->Text(), u"0042");
    EXPECT_EQ(inputNumShown(), 6);
    ASSERT_EQ(entries.size(), 6u);
    // Only the first showing's text and hint are checked; rfind drops the visibility part.
    EXPECT_EQ(entries[0].substr(0, entries[0].rfind('|')), "|卡號後4碼");
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i], "|卡號後4碼|shown") << "after refusal " << i;

    // A second card entry must start like the first, so the refusals must not carry over.
    entries.clear();
    show(F2_Form, [&](TForm* f) {
        entry(u"9999");
        pressKey(vkF2, 0, 0, f);
    });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].substr(0, entries[0].rfind('|')), "|卡號後4碼");
}

TEST_F(PaymentDialogs, SizedFromTheSalesWindowRaisedAboveItsCentreAndUndimmed)
{
    // A layout 900 high scales by 1.5: the card dialog's 412.5 is cut to 412.
    MainForm->SetClientSize(1200, 900);
    // The layout resizes after SetClientSize, so the test waits for it to reach 900 before the
    // dialogs are measured.
    ASSERT_TRUE(plat::testing::waitUntil([] { return MainForm->ScaledLayout1->PixelHeight() == 900; }, 2000));
    // The layout is dimmed beforehand so the test can see each dialog set the opacity back to 1.0.
    MainForm->ScaledLayout1->SetOpacity(0.3f);
    struct Case {
        TForm* dialog;
        int clientWidth;
        int clientHeight;
        int raise;
    };
    // The cash dialog's 300 × 1.5 gives 450. The raise is subtracted from the centred top: 30 for
    // the cash dialog and 15 for the card dialog.
    for (const Case& c : {Case{F1_Form, 825, 450, 30}, Case{F2_Form, 825, 412, 15}}) {
        int width = 0, height = 0, left = 0, top = 0, outerWidth = 0, outerHeight = 0;
        float opacity = 0, dimmedByEntry = 0;
        show(c.dialog, [&](TForm* f) {
            width = f->ClientWidth(), height = f->ClientHeight();
            left = f->FormLeft(), top = f->FormTop();
            outerWidth = f->FormWidth(), outerHeight = f->FormHeight();
            opacity = MainForm->ScaledLayout1->Opacity();
            // Only the cash dialog's F1 opens the entry. The entry dims the layout to 0.5, and
            // closing it restores 1.0 while the cash dialog stays open.
            if (f == F1_Form) {
                expectDialog(InputNum, [&](TForm* entry) {
                    dimmedByEntry = MainForm->ScaledLayout1->Opacity();
                    pressKey(vkEscape, 0, 0, entry);
                });
                pressKey(vkF1, 0, 0, f);
                EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f) << "the entry's close undims";
            }
            pressKey(vkEscape, 0, 0, f);
        });
        EXPECT_EQ(width, c.clientWidth);
        EXPECT_EQ(height, c.clientHeight);
        // Centring uses outer widths with integer division. The outer size is printed on failure
        // to help find an off-by-one.
        EXPECT_EQ(left, MainForm->FormLeft() + (MainForm->FormWidth() - c.dialog->FormWidth()) / 2) << outerWidth;
        EXPECT_EQ(top, MainForm->FormTop() + (MainForm->FormHeight() - c.dialog->FormHeight()) / 2 - c.raise)
            << outerHeight;
        EXPECT_EQ(opacity, 1.0f);
        if (c.dialog == F1_Form) {
            EXPECT_EQ(dimmedByEntry, 0.5f);
        }
        EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);
    }
}

}  // namespace
