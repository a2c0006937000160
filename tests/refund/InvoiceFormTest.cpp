/*
 * Drives the invoice dialog inside its modal loop, on invoice documents built by the test, with
 * real key and mouse events. SetUp installs one modal handler that sends InvoiceForm to the test's
 * inDialog callback and InputNum to inEntry, and cancels any other form. show() parses a JSON text
 * into RESTDataModule->invoiceData, hands the same invoice to the form, stores the callback and
 * returns ShowModal's result. The tests check which buttons each kind of invoice offers, the
 * result each key or click closes with, the dialog's size and place, the self-closing mismatch
 * showing, and the unlock code entry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LoggedInFixture.h"

namespace {

// A printed cash invoice with two item rows: 150 × 2 gives the first row's amount of 300, and
// adding 80 × 1 gives the Total of 380.
const std::string kCash = R"({"InvNo":"QQ12345596","RND":"0417","Credit":"0","printed":true,"Total":380,)"
                          R"("items":[{"tname":"全票","price":150,"count":2},{"tname":"半票","price":80,"count":1}]})";
// back_rnd equals RND, so the dialog opens in refund mode and offers only OK.
const std::string kRefund = R"({"InvNo":"QQ12345596","RND":"0417","back_rnd":"0417","Credit":"0","printed":true})";
// printed is false, so the dialog offers P as well as Q.
const std::string kUnprinted = R"({"InvNo":"QQ12345600","RND":"1111","Credit":"0","printed":false})";
// back_rnd differs from RND, which gives the mismatch showing that closes itself.
const std::string kMismatch = R"({"InvNo":"QQ12345596","RND":"0417","back_rnd":"9999","Credit":"0","printed":false})";

// The invoice dialog on a document of the test's making, acted on inside its modal loop with real
// key and mouse events.
class InvoiceFormTest : public testfx::LoggedInFixture {
protected:
    // The handler is installed after the base SetUp and the fresh login, so it is the one the
    // tests' modal forms reach.
    void SetUp() override
    {
        LoggedInFixture::SetUp();
        loginFresh();  // the login reply's secret is 8888
        // The handler runs for each form shown modally; a form without a matching callback is
        // cancelled at once, so an unexpected dialog cannot block the test.
        plat::testing::setModalHandler([this](TForm* form) {
            // The std::function is checked before the call, because calling an empty one throws
            // std::bad_function_call.
            if (form == InvoiceForm && inDialog)
                inDialog(form);
            else if (form == InputNum && inEntry)
                inEntry(form);
            else
                form->SetModalResult(mrCancel);
        });
    }

    int show(const std::string& json, std::function<void(TForm*)> act)
    {
        auto value = TJSONValue::ParseJSONValue(json);
        // A failed parse leaves invoiceData null; otherwise release() passes ownership of the
        // parsed value to the data module.
        RESTDataModule->invoiceData.reset(value ? static_cast<TJSONObject*>(value.release()) : nullptr);
        // The form reads the invoice through invoiceJson, so this must happen before ShowModal.
        InvoiceForm->invoiceJson = RESTDataModule->invoiceData;
        inDialog = std::move(act);
        // ShowModal calls the modal handler inside its loop and returns whatever modal result
        // closed the dialog.
        return InvoiceForm->ShowModal();
    }

    // typed stays 0 for keys that type no character, such as Esc and Enter.
    static void key(uint16_t code, char16_t typed = 0) { plat::testing::pressKey(code, typed, 0, InvoiceForm); }

    // Which actions the dialog offers: each button visible and enabled together with its hint.
    static std::string offers()
    {
        std::string s;
        // Each button is checked against its own enabled state and its hint label, so a button
        // shown but disabled, or shown without its hint, fails here rather than counting as an
        // offer.
        auto one = [&s](const char* name, TButton* b, TLabel* hint) {
            EXPECT_EQ(b->Visible(), b->Enabled()) << name;
            EXPECT_EQ(b->Visible(), hint->Visible()) << name;
            // Offered names are joined by single blanks in the order OK, P, Q; an invoice offering
            // P and Q gives "P Q".
            if (b->Visible() && b->Enabled())
                s += s.empty() ? name : std::string(" ") + name;
        };
        one("OK", InvoiceForm->btnOK, InvoiceForm->labOK);
        one("P", InvoiceForm->btnP, InvoiceForm->labP);
        one("Q", InvoiceForm->btnQ, InvoiceForm->labQ);
        return s;
    }

    // Each test sets these before the dialog or the entry opens; they stay set for later showings
    // in the same test.
    std::function<void(TForm*)> inDialog, inEntry;
};

TEST_F(InvoiceFormTest, KeysCloseWithTheirResultsOnlyWhereOffered)
{
    // keys runs first and must leave ModalResult at mrNone; close then ends the dialog, and result
    // is what ShowModal must return.
    struct Case {
        const char* name;
        const std::string& invoice;
        std::string offered;
        std::function<void()> keys;  // keys that must leave the dialog open, checked after each
        std::function<void()> close;
        int result;
    };
    // For cases where no key is expected to do nothing.
    const auto none = [] {};
    const Case cases[] = {
        {"Q in view", kCash, "Q", none, [] { key('Q', u'Q'); }, 3},
        {"q in lower case", kCash, "Q", none, [] { key('Q', u'q'); }, 3},
        {"P without the reprint offer does nothing, Esc backs out", kCash, "Q", [] { key('P', u'p'); },
         [] { key(vkEscape); }, 2},
        {"Enter in view mode does nothing", kCash, "Q", [] { key(vkReturn); }, [] { key(vkEscape); }, 2},
        {"P after a failed print", kUnprinted, "P Q", none, [] { key('P', u'p'); }, 4},
        {"Enter refunds in refund mode", kRefund, "OK", none, [] { key(vkReturn); }, 1},
        {"Q and P do nothing in refund mode", kRefund, "OK",
         [] {
             key('Q', u'q');
             // Checked between the two keys so that each one is shown to leave the dialog open on
             // its own.
             EXPECT_EQ(InvoiceForm->ModalResult(), mrNone) << "after Q";
             key('P', u'P');
         },
         [] { key(vkReturn); }, 1},
        {"the refund button", kRefund, "OK", none, [] { plat::testing::clickControl(InvoiceForm->btnOK); }, 1},
        {"the back button", kRefund, "OK", none, [] { plat::testing::clickControl(InvoiceForm->btnCancel); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string offered;
        // Starts at -1 so that a callback that never ran also fails the mrNone check.
        int afterKeys = -1;
        // The callback records the offers before any key, so keys cannot change what is reported
        // as offered.
        const int result = show(c.invoice, [&](TForm*) {
            offered = offers();
            c.keys();
            afterKeys = InvoiceForm->ModalResult();
            c.close();
        });
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(afterKeys, mrNone) << "a key that does nothing leaves the dialog open";
        EXPECT_EQ(result, c.result);
        // While the dialog is shown the sales layout is dimmed to 0.5, as the next test checks;
        // each close must put it back to 1.
        EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f) << "closing undims the sales window";
    }
    // No case may raise a message box.
    EXPECT_TRUE(plat::testing::boxes().empty());
}

TEST_F(InvoiceFormTest, ShowsTheInvoiceOverTheDimmedSalesWindow)
{
    float opacity = 0;
    String caption, payment;
    int rows = -1;
    std::vector<String> firstRow;
    show(kCash, [&](TForm* f) {
        // Read inside the callback, while the dialog is still shown.
        opacity = MainForm->ScaledLayout1->Opacity();
        caption = f->Caption();
        payment = InvoiceForm->lvCrType->Text();
        rows = InvoiceForm->StringGrid1->RowCount();
        // Four columns per row: name, price, count and amount; kCash's first row gives 150 × 2 =
        // 300.
        for (int col = 0; col < 4; ++col)
            firstRow.push_back(InvoiceForm->StringGrid1->Cells(col, 0));
        f->SetModalResult(mrCancel);
    });
    EXPECT_EQ(opacity, 0.5f);
    EXPECT_EQ(caption, u"發票明細");
    EXPECT_EQ(payment, u"現金");
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(firstRow, (std::vector<String>{u"全票", u"150", u"2", u"300"}));
    // Read after the dialog has closed; the total is the document's Total of 380, not a sum the
    // test computes.
    EXPECT_EQ(InvoiceForm->lvTotal->Text(), u"380");
    // Sized by the sales window's layout height over 600, centred over the sales window.
    const float scale = static_cast<float>(MainForm->ScaledLayout1->PixelHeight()) / 600.0f;
    // The scale is a float but is widened to double before the multiplication and then cut toward
    // zero; at a layout height of 600 it is exactly 550 × 322.
    EXPECT_EQ(InvoiceForm->ClientWidth(), static_cast<int>(static_cast<double>(scale) * 550));
    EXPECT_EQ(InvoiceForm->ClientHeight(), static_cast<int>(static_cast<double>(scale) * 322));
    // Integer division centres the dialog; an odd difference in widths leaves the extra pixel on
    // the right.
    EXPECT_EQ(InvoiceForm->FormLeft(), MainForm->FormLeft() + (MainForm->FormWidth() - InvoiceForm->FormWidth()) / 2);
    EXPECT_EQ(InvoiceForm->FormTop(), MainForm->FormTop() + (MainForm->FormHeight() - InvoiceForm->FormHeight()) / 2);

    // The next invoice's rows replace the earlier ones.
    show(R"({"InvNo":"QQ1","printed":true,"items":[{"tname":"機車","price":"30","count":"1"}]})", [&](TForm* f) {
        rows = InvoiceForm->StringGrid1->RowCount();
        f->SetModalResult(mrCancel);
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(InvoiceForm->StringGrid1->Cells(0, 0), u"機車");
}

// The scale is a single-precision value, but the size is its product in double precision, cut
// toward zero: a layout 528 high scales by 0.88 in single precision, just below 0.88, so the
// width is 483, where a single-precision product would round up to 484.
TEST_F(InvoiceFormTest, SizedByTheScaleTimesTheDesignSizeInDoublePrecision)
{
    // The main form's size is saved so the other tests see it again after the resize.
    const int width = MainForm->ClientWidth(), height = MainForm->ClientHeight();
    MainForm->SetClientSize(1000, 528);
    // The layout follows the resize asynchronously, so the test waits up to 2000 for the new
    // height before showing the dialog.
    ASSERT_TRUE(plat::testing::waitUntil([] { return MainForm->ScaledLayout1->PixelHeight() == 528; }, 2000));
    show(kCash, [](TForm* f) { f->SetModalResult(mrCancel); });
    // 0.88f × 550 in double is just under 484 and is cut to 483; 0.88f × 322 is about 283.4 and is
    // cut to 283.
    EXPECT_EQ(InvoiceForm->ClientWidth(), 483);
    EXPECT_EQ(InvoiceForm->ClientHeight(), 283);
    MainForm->SetClientSize(width, height);
}

// A mismatch shows nothing but its message and closes itself 300 ms after it; nothing the earlier
// showing offered acts meanwhile, and the next showing shows its own invoice again.
TEST_F(InvoiceFormTest, AMismatchClosesItselfAndNothingOfAnEarlierShowingActs)
{
    // The dialog's own timer is what this checks: a shortened one could close the dialog before
    // the key that this test presses first arrives.
    plat::testing::RealWaits realWaits;
    // This earlier showing offered P and Q; the mismatch showing below must not act on either of
    // them.
    show(kUnprinted, [](TForm*) { key(vkEscape); });  // P and Q were offered here
    bool armedAtMessage = true;
    bool emptyDialogBeneath = false;
    // The handler runs when the message appears and records whether the timer was already running
    // then and whether the dialog was modal with its content hidden.
    plat::testing::setBoxHandler([&](const plat::testing::Box& box) {
        armedAtMessage = InvoiceForm->Timer1->Enabled();
        emptyDialogBeneath = InvoiceForm->IsModal() && !InvoiceForm->ScaledLayout1->Visible();
        // Answers the box as its default button would, so the showing goes on.
        return plat::testing::answerDefault(box);
    });
    bool contentShown = true;
    bool armedAfterMessage = false;
    std::string offered = "?";
    // This callback runs after the message has been answered; every key and click in it must do
    // nothing.
    const int result = show(kMismatch, [&](TForm*) {
        contentShown = InvoiceForm->ScaledLayout1->Visible();
        armedAfterMessage = InvoiceForm->Timer1->Enabled() && InvoiceForm->Timer1->Interval() == 300;
        offered = offers();
        key('P', u'p');
        key('Q', u'q');
        key(vkReturn);
        plat::testing::clickControl(InvoiceForm->btnP);
        plat::testing::clickControl(InvoiceForm->btnQ);
    });
    // 8 is what the timer closes with; none of the keys pressed here produces it.
    EXPECT_EQ(result, 8);
    EXPECT_FALSE(contentShown);
    EXPECT_EQ(offered, "");
    EXPECT_FALSE(armedAtMessage) << "the 300 ms count from the cashier's OK";
    EXPECT_TRUE(emptyDialogBeneath) << "the message stands over the emptied dialog";
    EXPECT_TRUE(armedAfterMessage);
    // Checked after the close: the timer has switched itself off after firing once.
    EXPECT_FALSE(InvoiceForm->Timer1->Enabled()) << "the timer fires once";
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"隨機碼不符，無法退票"});
    EXPECT_EQ(InvoiceForm->Caption(), u"發票明細");

    // Esc during the mismatch closes at once, and its timer does not close the next showing.
    EXPECT_EQ(show(kMismatch, [](TForm*) { key(vkEscape); }), mrCancel);
    bool shownAgain = false;
    const int next = show(kRefund, [&](TForm* f) {
        shownAgain = InvoiceForm->ScaledLayout1->Visible() && offers() == "OK";
        // The predicate never holds, so this only waits 400, past the earlier showing's timer,
        // before the test closes the dialog itself.
        plat::testing::waitUntil([] { return false; }, 400);  // longer than the mismatch's timer
        f->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(shownAgain);
    // mrCancel here, and not the timer's 8, shows the earlier timer did not close this showing.
    EXPECT_EQ(next, mrCancel);
}

TEST_F(InvoiceFormTest, TheUnlockCodeIsTheLoginsSecretExactly)
{
    struct Case {
        const char* name;
        String typed;
        uint16_t confirm;  // vkReturn or vkEscape
        bool unlocked;
        std::vector<String> boxes;
    };
    // Only the exact text of the login secret unlocks: a trailing blank or another code gives the
    // wrong-code message, and cancelling the entry gives no message.
    const Case cases[] = {
        {"the secret", u"8888", vkReturn, true, {}},
        {"with an extra blank", u"8888 ", vkReturn, false, {u"密碼錯誤"}},
        {"another code", u"1234", vkReturn, false, {u"密碼錯誤"}},
        {"cancelled", u"8888", vkEscape, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::testing::clearBoxes();
        // Runs inside the InputNum dialog that the double click below opens.
        inEntry = [&](TForm* f) {
            plat::testing::typeText(c.typed, f);
            plat::testing::pressKey(c.confirm, 0, 0, f);
        };
        String entryCaption, entryTitle;
        bool unlocked = false;
        const int result = show(kCash, [&](TForm*) {
            // A double click on Label1 opens the unlock entry modally; the entry has closed again
            // by the time this call returns.
            plat::testing::mouseDoubleClick(InvoiceForm->Label1);
            entryCaption = InputNum->Caption();
            entryTitle = InputNum->labTitle->Text();
            unlocked = InvoiceForm->btnP->Visible() && InvoiceForm->btnP->Enabled() && InvoiceForm->labP->Visible();
            // An unlocked dialog closes on P with result 4; otherwise P does nothing and Esc
            // closes it with mrCancel.
            key('P', u'P');
            if (InvoiceForm->ModalResult() == mrNone)
                key(vkEscape);
        });
        EXPECT_EQ(entryCaption, u"輸入解鎖密碼");
        EXPECT_EQ(entryTitle, u"解鎖密碼");
        // The hint is read after the dialog has closed, so it still holds the text set by the last
        // entry.
        EXPECT_EQ(InputNum->labHint->Text(), u"請輸入8位數字");
        EXPECT_EQ(unlocked, c.unlocked);
        EXPECT_EQ(result, c.unlocked ? 4 : mrCancel);
        EXPECT_EQ(testfx::boxTexts(), c.boxes);
        // Every message box raised in this case must be a plain one.
        for (const auto& box : plat::testing::boxes())
            EXPECT_EQ(box.kind, plat::testing::BoxKind::Plain);
    }
    // The unlock lasts for its showing only.
    std::string offered;
    // A fresh showing of the same invoice without an unlock offers only Q again.
    show(kCash, [&](TForm*) {
        offered = offers();
        key(vkEscape);
    });
    EXPECT_EQ(offered, "Q");
}

TEST_F(InvoiceFormTest, NoExpectedCodeUnlocksNothing)
{
    // A login reply without a secret, then none at all.
    RESTDataModule->loginInfo = TJSONValue::ParseJSONValue(std::string(R"({"status":"OK","uid":"1001"})"));
    // Round 0 uses the reply without a secret; round 1 uses no login reply at all, after the reset
    // at the end of round 0.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        plat::testing::clearBoxes();
        // Enter with nothing typed, so the entry holds an empty string.
        inEntry = [](TForm* f) { plat::testing::pressKey(vkReturn, 0, 0, f); };  // an empty entry
        bool unlocked = true;
        show(kCash, [&](TForm*) {
            plat::testing::mouseDoubleClick(InvoiceForm->Label1);
            unlocked = InvoiceForm->btnP->Enabled();
            key(vkEscape);
        });
        // Even an empty entry, which cannot match a missing secret, must leave P disabled and give
        // the wrong-code message.
        EXPECT_FALSE(unlocked);
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"密碼錯誤"});
        RESTDataModule->loginInfo.reset();
    }
}

}  // namespace
