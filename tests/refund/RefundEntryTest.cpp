/*
 * Drives the refund entry from the sales window with real keys: Esc on the sales grid opens an
 * InputNum dialog for the invoice number and, when needed, a second one for the random code. Its
 * modal handler answers each InputNum dialog with the next scripted text and key, logging its
 * title, hint and caption; it cancels the invoice dialog at once after recording the InvNo it was
 * given. The sim records and can override replies to getInvoice.php, so the tests check the
 * request body, the message boxes, the current invoice, focus and the busy indicator. A
 * parameterized subclass repeats the barcode entry on each counter screen size.
 */
#include <gtest/gtest.h>

#include <deque>

#include "LoggedInFixture.h"

namespace {

// The refund entry driven with real keys: each dialog that opens takes the next scripted answer.
class RefundEntryTest : public testfx::LoggedInFixture {
protected:
    // One scripted reply to one InputNum dialog: the text to type, then the key that closes it.
    struct Answer {
        String text;
        uint16_t key;  // vkReturn confirms, vkEscape cancels
    };

    void SetUp() override
    {
        LoggedInFixture::SetUp();
        // Any form other than InvoiceForm is treated as the InputNum dialog, whose labels are
        // logged for every opening.
        plat::testing::setModalHandler([this](TForm* form) {
            if (form == InvoiceForm) {
                shownInvoice = GetValueStr(InvoiceForm->invoiceJson.get(), u"InvNo", u"?");
                form->SetModalResult(mrCancel);
                return;
            }
            titles.push_back(InputNum->labTitle->Text());
            hints.push_back(InputNum->labHint->Text());
            captions.push_back(form->Caption());
            // Once the script is used up, further dialogs are cancelled so the entry cannot wait
            // for input.
            if (answers.empty()) {
                form->SetModalResult(mrCancel);
                return;
            }
            Answer a = answers.front();
            answers.pop_front();
            plat::testing::typeText(a.text, form);
            plat::testing::pressKey(a.key, 0, 0, form);
        });
        // Called after the handler is installed, so any dialog shown while logging in is already
        // handled.
        loginFresh();
    }

    // Esc on the focused sales grid starts the entry; settle() then waits for the dialogs and any
    // request to finish.
    void refund(std::deque<Answer> script)
    {
        answers = std::move(script);
        MainForm->StringGrid1->SetFocus();
        press(vkEscape);
        ASSERT_TRUE(testfx::settle());
    }

    std::deque<Answer> answers;
    std::vector<String> titles, hints, captions;
    String shownInvoice;
};

TEST_F(RefundEntryTest, EntriesAndTheirOutcomes)
{
    struct Case {
        const char* name;
        std::deque<Answer> script;
        std::vector<String> boxes;
        std::string body;  // "" when nothing is sent
    };
    // A 19-character scan is split into an invoice number of 10 characters after the first 5, here
    // QQ12345596, and its last 4 characters as the code, 0417. A 10-character number prompts for
    // the code in a second dialog, which is sent as typed even with a blank in it. A code of 3
    // characters, a cancelled code, and numbers of 0, 11 and 18 characters each stop the entry
    // with a message and send nothing.
    const Case cases[] = {
        {"scanned barcode", {{u"11412QQ123455960417", vkReturn}}, {}, R"({"invno":"QQ12345596","rnd":"0417"})"},
        {"number then code",
         {{u"QQ12345596", vkReturn}, {u"a b1", vkReturn}},
         {u"隨機碼不符，無法退票"},
         R"({"invno":"QQ12345596","rnd":"a b1"})"},
        {"first cancelled", {{u"QQ12345596", vkEscape}}, {}, ""},
        {"second cancelled", {{u"QQ12345596", vkReturn}, {u"12", vkEscape}}, {u"未輸入隨機碼"}, ""},
        {"code too short", {{u"QQ12345596", vkReturn}, {u"123", vkReturn}}, {u"隨機碼長度不符"}, ""},
        {"empty number", {{u"", vkReturn}}, {u"發票號碼長度不符!"}, ""},
        {"eleven characters", {{u"QQ12345596 ", vkReturn}}, {u"發票號碼長度不符!"}, ""},
        {"eighteen characters", {{u"11412QQ12345596123", vkReturn}}, {u"發票號碼長度不符!"}, ""},
    };
    for (const auto& c : cases) {
        plat::testing::clearBoxes();
        sim->clearLog();
        refund(c.script);
        EXPECT_EQ(testfx::boxTexts(), c.boxes) << c.name;
        auto sent = sim->requests("getInvoice.php");
        if (c.body.empty()) {
            EXPECT_TRUE(sent.empty()) << c.name;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(sent[0].body, c.body) << c.name;
        }
        // Every outcome, sent or not, has to give focus back to the sales grid.
        EXPECT_TRUE(MainForm->StringGrid1->IsFocused()) << c.name;
    }
    // titles[1] is the first dialog of the second case, and titles[2] its code dialog, since the
    // log keeps growing across the cases.
    EXPECT_EQ(captions.front(), u"退票作業");
    EXPECT_EQ(titles[0], u"發票號碼");
    EXPECT_EQ(hints[0], u"建議直接刷發票上的條碼");
    EXPECT_EQ(titles[1], u"發票號碼");
    EXPECT_EQ(titles[2], u"隨機碼");
    EXPECT_EQ(hints[2], u"請輸入隨機碼");
}

TEST_F(RefundEntryTest, AFoundInvoiceBecomesCurrentAndIsShown)
{
    refund({{u"11412QQ123455960417", vkReturn}});
    EXPECT_EQ(shownInvoice, u"QQ12345596");
    EXPECT_EQ(GetValueStr(RESTDataModule->invoiceData.get(), u"InvNo", u""), u"QQ12345596");
    EXPECT_TRUE(plat::testing::boxes().empty());
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
}

TEST_F(RefundEntryTest, LookupFailuresLeaveTheCurrentInvoice)
{
    // A code that does not match RND still makes this invoice current, as the assertion checks;
    // each failing lookup below must leave it in place.
    refund({{u"11412QQ123455961234", vkReturn}});
    ASSERT_EQ(GetValueStr(RESTDataModule->invoiceData.get(), u"InvNo", u""), u"QQ12345596");
    struct Case {
        SimOverride reply;
        String message;
    };
    SimOverride gone;
    gone.status = 404;
    SimOverride teapot;
    teapot.status = 418;
    teapot.reason = "Short And Stout";
    SimOverride down;
    down.status = 503;
    SimOverride notObject;
    notObject.body = "[1,2]";
    // A 404 and a 503 give messages of their own, any other status gives the status and its reason
    // in the message, and a body that is not an object gives the unreadable-data message.
    const Case cases[] = {{gone, u"查無此發票號"},
                          {teapot, u"發票取得網路連線失敗 418 Short And Stout"},
                          {down, u"連線錯誤或逾時"},
                          {notObject, u"發票資料無法讀取"}};
    for (const auto& c : cases) {
        sim->setOverride("getInvoice.php", c.reply);
        plat::testing::clearBoxes();
        shownInvoice.clear();
        refund({{u"11412QQ999999991234", vkReturn}});
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{c.message});
        EXPECT_TRUE(shownInvoice.empty());
        EXPECT_EQ(GetValueStr(RESTDataModule->invoiceData.get(), u"InvNo", u""), u"QQ12345596");
        EXPECT_FALSE(MainForm->AniIndicator1->Visible());
    }
}

class RefundEntryOnScreen : public RefundEntryTest, public ::testing::WithParamInterface<testfx::CounterScreen> {
protected:
    void SetUp() override
    {
        // The screen size is overridden before the base SetUp, so the main form is created for
        // that screen.
        plat::testing::overrideScreenSize(GetParam().width, GetParam().height);
        RefundEntryTest::SetUp();
        MainForm->SetClientSize(GetParam().width, GetParam().salesLayoutHeight());
        ASSERT_TRUE(plat::testing::waitUntil(
            [] { return MainForm->ScaledLayout1->PixelHeight() == GetParam().salesLayoutHeight(); }, 2000));
    }
    void TearDown() override
    {
        RefundEntryTest::TearDown();
        // 0, 0 clears the override for the tests that follow.
        plat::testing::overrideScreenSize(0, 0);
    }
};

// The 19 characters of a receipt's barcode, scanned into the refund entry, show whole in its field
// on the small screen and the large ones: none is scrolled out of sight at the field's start.
TEST_P(RefundEntryOnScreen, AScannedBarcodeShowsWhole)
{
    for (const String barcode : {u"11312QQ123456781234", u"11310WM888888889999"}) {
        std::vector<plat::testing::ShownText> seen;
        // Replaces the fixture's handler: the barcode is typed, the field's shown text is
        // captured, and Esc cancels so no lookup is made.
        plat::testing::setModalHandler([&](TForm* form) {
            plat::testing::typeText(barcode, form);
            seen.push_back(plat::testing::shownEditText(InputNum->edtNumber));
            plat::testing::pressKey(vkEscape, 0, 0, form);
        });
        MainForm->StringGrid1->SetFocus();
        press(vkEscape);
        ASSERT_TRUE(testfx::settle());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, barcode);
        EXPECT_FALSE(seen[0].cut) << UTF8Encode(barcode) << " at " << seen[0].pixelSize << " pixels";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, RefundEntryOnScreen, ::testing::ValuesIn(testfx::kCounterScreens),
                         [](const auto& info) { return testfx::counterScreenName(info.param); });

}  // namespace
