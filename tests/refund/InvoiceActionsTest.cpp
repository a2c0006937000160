/*
 * Drives the refund and the cash-to-card change through the main window, the invoice dialog and
 * the input dialog, against the simulator's stored invoices and its request log. Each test queues
 * its answers first: typed input with typeInto, a script for the invoice dialog with expectDialog,
 * or a reply override on the simulator. Only then does it start the action, by a key, a command or
 * a direct call on MainForm. testfx::settle waits for the replies, and the checks read the request
 * bodies sent, the message boxes shown in order, and the simulator's stored invoice.
 */
#include <gtest/gtest.h>

#include <string>

#include "SaleFixture.h"

namespace {

using namespace salefx;

// The cash question is a plain second confirmation of the refund; the card question asks whether
// the card terminal's refund already succeeded. The tests tell the two cases apart by these texts.
const String kCashQuestion = u"請再次確認要退票嗎?";
const String kCardQuestion = u"本發票為刷卡發票, 請問您確定刷卡機的部份已退款成功嗎?";

// The refund and the change to card payment, started as the invoice dialog starts them, against
// the simulator's stored invoices.
class InvoiceActionsTest : public SaleFixture {
protected:
    // The base setup has to run before login. The box and log clearing comes last, so that nothing
    // shown or sent while logging in counts toward a test's expectations.
    void SetUp() override
    {
        SaleFixture::SetUp();
        login();
        plat::testing::clearBoxes();
        sim->clearLog();
    }

    // parse yields a generic value, and the cast treats it as an object. Every caller passes
    // object text. A text that fails to parse gives a null pointer.
    static std::unique_ptr<TJSONObject> document(const std::string& json)
    {
        auto value = parse(json);
        return std::unique_ptr<TJSONObject>(value ? static_cast<TJSONObject*>(value.release()) : nullptr);
    }

    // Esc, the scanned barcode of an invoice, and a key pressed in the invoice dialog.
    void lookUpAndPress(const String& barcode, uint16_t code, char16_t typed = 0)
    {
        typeInto(InputNum, barcode);
        expectDialog(InvoiceForm, [code, typed](TForm* f) { plat::testing::pressKey(code, typed, 0, f); });
        select(MainForm->StringGrid1, 0);
        command(vkEscape);
    }

    // A wrong count returns a readable placeholder instead of a body. Two requests give "<2
    // requests>", and the comparison then fails showing that count.
    std::string body(const std::string& endpoint)
    {
        const auto sent = sim->requests(endpoint);
        return sent.size() == 1 ? sent[0].body : "<" + std::to_string(sent.size()) + " requests>";
    }
};

TEST_F(InvoiceActionsTest, ACashInvoiceRefundedFromEsc)
{
    // The barcode holds the invoice number that the refund body carries, QQ12345596. Enter
    // confirms the refund in the dialog, and the fixture's question answer confirms the cash
    // question.
    lookUpAndPress(u"11412QQ123455960417", vkReturn);
    EXPECT_EQ(body("reFund.php"),
              R"({"invno":"QQ12345596","uid":"1001","site":"71","total":"380","credit":"0","cardno":"0000"})");
    EXPECT_EQ(testfx::boxTexts(), (std::vector<String>{kCashQuestion, u"退票成功"}));
    const auto stored = sim->invoice("QQ12345596");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isback);
    EXPECT_EQ(stored->bkUid, "1001");
    EXPECT_EQ(stored->bkSite, "71");
    // Only the length is checked, because the refund time is set by the simulator when the request
    // arrives.
    EXPECT_EQ(stored->bkDatetime.size(), 19u);
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
    // The refund changes only the simulator's invoice. The program's own invoice document still
    // reads false.
    EXPECT_EQ(text(invoice(), u"isback"), "false") << "the program keeps nothing of the refund";

    // Looked up again, the invoice is refunded: its details and nothing to do but back out.
    plat::testing::clearBoxes();
    std::string shown;
    typeInto(InputNum, u"11412QQ123455960417");
    expectDialog(InvoiceForm, [&shown](TForm* f) {
        // Builds caption, refund details, a "void" marker when the void label is visible, and "+"
        // when any of the three action buttons is enabled. The expected text has no "+", so all
        // three are disabled.
        shown = UTF8Encode(f->Caption()) + "|" + UTF8Encode(InvoiceForm->lvBkDetail->Text()) + "|" +
            (InvoiceForm->lvIsBack->Visible() ? "void" : "") +
            (InvoiceForm->btnOK->Enabled() || InvoiceForm->btnP->Enabled() || InvoiceForm->btnQ->Enabled() ? "+" : "");
        plat::testing::pressKey(vkReturn, 0, 0, f);  // does nothing now
        plat::testing::pressKey(vkEscape, 0, 0, f);
    });
    command(vkEscape);
    // The refund details read time, site and user id, separated by spaces, as stored by the first
    // refund.
    EXPECT_EQ(shown, "退票作業|" + stored->bkDatetime + " 71 1001|void");
    EXPECT_EQ(sim->requests("reFund.php").size(), 1u);
    EXPECT_TRUE(plat::testing::boxes().empty());
}

// The dialog works on its own invoiceJson. Replacing RESTDataModule->invoiceData while it is open
// does not change which invoice the refund body names.
TEST_F(InvoiceActionsTest, TheChoiceActsOnTheInvoiceShownWhenAnotherBecameCurrentMeanwhile)
{
    typeInto(InputNum, u"11412QQ123455960417");
    expectDialog(InvoiceForm, [](TForm* f) {
        // Another invoice becomes the current one while the dialog shows this one.
        RESTDataModule->invoiceData = std::make_shared<TJSONObject>();
        EXPECT_EQ(GetValueStr(InvoiceForm->invoiceJson.get(), u"InvNo", u""), u"QQ12345596");
        plat::testing::pressKey(vkReturn, 0, 0, f);
    });
    select(MainForm->StringGrid1, 0);
    command(vkEscape);
    EXPECT_EQ(body("reFund.php"),
              R"({"invno":"QQ12345596","uid":"1001","site":"71","total":"380","credit":"0","cardno":"0000"})");
    EXPECT_EQ(testfx::boxTexts(), (std::vector<String>{kCashQuestion, u"退票成功"}));
}

TEST_F(InvoiceActionsTest, ACardInvoiceRefundedFromEscAsksAboutTheCardTerminal)
{
    typeInto(InputNum, u"QQ12345597");
    typeInto(InputNum, u"3920");
    // Clicking btnOK takes the same path as Enter in the earlier test, and the card sale's credit
    // and card digits reach the body.
    expectDialog(InvoiceForm, [](TForm*) { plat::testing::clickControl(InvoiceForm->btnOK); });
    select(MainForm->StringGrid1, 0);
    command(vkEscape);
    EXPECT_EQ(body("reFund.php"),
              R"({"invno":"QQ12345597","uid":"1001","site":"71","total":"600","credit":"1","cardno":"5566"})");
    EXPECT_EQ(testfx::boxTexts(), (std::vector<String>{kCardQuestion, u"退票成功"}));
    EXPECT_TRUE(sim->invoice("QQ12345597")->isback);
}

// Only a card sale asks about the card terminal; cash, remittance and an invoice that names no
// payment kind ask the plain question.
TEST_F(InvoiceActionsTest, TheRefundQuestionFollowsThePaymentKind)
{
    // Only a Credit of "1" or the number 1 counts as a card sale. The text " 1" with a leading
    // space gives the cash question, so the value is not trimmed.
    const struct Case {
        const char* document;
        const String& question;
    } cases[] = {
        {R"({"InvNo":"QQ12345596","Credit":"0"})", kCashQuestion},
        {R"({"InvNo":"QQ12345596","Credit":"2"})", kCashQuestion},
        {R"({"InvNo":"QQ12345596"})", kCashQuestion},
        {R"({"InvNo":"QQ12345596","Credit":""})", kCashQuestion},
        {R"({"InvNo":"QQ12345596","Credit":" 1"})", kCashQuestion},
        {R"({"InvNo":"QQ12345596","Credit":"1"})", kCardQuestion},
        {R"({"InvNo":"QQ12345596","Credit":1})", kCardQuestion},
    };
    // Declining the question stops each case before any request. The check after the loop relies
    // on this.
    questionAnswer = mrNo;
    for (const auto& c : cases) {
        plat::testing::clearBoxes();
        const auto doc = document(c.document);
        MainForm->doRefund(doc.get());
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{c.question}) << c.document;
    }
    EXPECT_TRUE(sim->requests("reFund.php").empty());
}

// Only "OK" in upper case counts as success. A server refusal shows its error text as it is, even
// an empty one. 404 shows the code and reason, and 503 shows the same message as a dropped
// connection.
TEST_F(InvoiceActionsTest, RefundOutcomes)
{
    struct Case {
        const char* name;
        SimOverride reply;
        int answer;  // to the question
        std::vector<String> boxes;
    };
    const Case cases[] = {
        {"refused with its text",
         simAnswer(200, R"({"status":"ERR","error":"已過退票期限"})"),
         mrYes,
         {kCashQuestion, u"已過退票期限"}},
        {"refused with an empty text", simAnswer(200, R"({"status":"ERR","error":""})"), mrYes, {kCashQuestion, u""}},
        {"ok in lower case", simAnswer(200, R"({"status":"ok"})"), mrYes, {kCashQuestion, u"退票儲存失敗"}},
        {"no JSON", simAnswer(200, "<html>"), mrYes, {kCashQuestion, u"退票儲存失敗"}},
        {"JSON but no object", simAnswer(200, R"(["OK"])"), mrYes, {kCashQuestion, u"退票儲存失敗"}},
        {"404", simAnswer(404, "", "Gone Away"), mrYes, {kCashQuestion, u"退票[網路失敗] 404 Gone Away"}},
        {"503", simAnswer(503, ""), mrYes, {kCashQuestion, u"連線錯誤或逾時"}},
        {"dropped", simDropped(), mrYes, {kCashQuestion, u"連線錯誤或逾時"}},
        {"success", simAnswer(200, R"({"status":"OK"})"), mrYes, {kCashQuestion, u"退票成功"}},
        {"declined", simAnswer(200, R"({"status":"OK"})"), mrNo, {kCashQuestion}},
    };
    const auto doc = document(R"({"InvNo":"QQ12345596","Total":380,"Credit":"0","CardNo":"0000"})");
    // Kept to prove that doRefund never alters the document it was given, whatever the reply.
    const String before = doc->ToJSON();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearLog();
        plat::testing::clearBoxes();
        sim->setOverride("reFund.php", c.reply);
        questionAnswer = c.answer;
        MainForm->doRefund(doc.get());
        // ASSERT stops the case if the reply never settles, rather than checking boxes from an
        // unfinished request.
        ASSERT_TRUE(testfx::settle());
        EXPECT_EQ(testfx::boxTexts(), c.boxes);
        EXPECT_EQ(sim->requests("reFund.php").size(), c.answer == mrYes ? 1u : 0u);
        EXPECT_FALSE(MainForm->AniIndicator1->Visible());
        EXPECT_EQ(doc->ToJSON(), before);
    }
    // Every reply came from an override, so the simulator's own refund handling never ran.
    EXPECT_FALSE(sim->invoice("QQ12345596")->isback) << "only overridden replies: the stored invoice is untouched";
}

// uid and site come from the main window's labels, not from the document's UID and Site. A missing
// InvNo, Total and CardNo are sent as empty texts, and the numeric Credit 1 as "1".
TEST_F(InvoiceActionsTest, ARefundBodyCarriesAllSixMembersAndThisCountersCashier)
{
    MainForm->labUID->SetText(u"A01");
    MainForm->labSite->SetText(u"7A");
    sim->setOverride("reFund.php", simAnswer(200, R"({"status":"OK"})"));
    const auto doc = document(R"({"UID":"1002","Site":"71","Credit":1})");
    MainForm->doRefund(doc.get());
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(body("reFund.php"), R"({"invno":"","uid":"A01","site":"7A","total":"","credit":"1","cardno":""})");
    EXPECT_EQ(testfx::boxTexts(), (std::vector<String>{kCardQuestion, u"退票成功"}));
}

TEST_F(InvoiceActionsTest, CardDigitsAreAskedForUntilTheyAreFourDigits)
{
    // Each entry is refused and the input dialog asks again: empty, a letter, three or five
    // digits, surrounding spaces, a sign, and full-width digits. Only "0007" is accepted, with its
    // leading zeros kept.
    for (const char16_t* wrong : {u"", u"12a4", u"123", u"12345", u" 1234", u"1234 ", u"+123", u"１２３４"})
        typeInto(InputNum, wrong);
    typeInto(InputNum, u"0007");
    MainForm->labUID->SetText(u"A01");
    MainForm->labSite->SetText(u"7A");
    const auto doc = document(R"({"InvNo":"AB12345678","Total":150,"Credit":"0"})");
    MainForm->toCredit(doc.get());
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(InputNum->labTitle->Text(), u"請輸入信用卡卡號後4碼");
    EXPECT_EQ(InputNum->Caption(), u"卡號後4碼");
    EXPECT_EQ(body("toCredit.php"), R"({"invno":"AB12345678","cardno":"0007","total":"150","uid":"A01","site":"7A"})");

    // Cancelled: nothing is sent and nothing shown.
    sim->clearLog();
    plat::testing::clearBoxes();
    // Escape cancels the input dialog after "12" is typed, so toCredit stops before sending.
    typeInto(InputNum, u"12", vkEscape);
    MainForm->toCredit(doc.get());
    ASSERT_TRUE(testfx::settle());
    EXPECT_TRUE(sim->requests("toCredit.php").empty());
    EXPECT_TRUE(plat::testing::boxes().empty());

    // A document without number and total sends both as empty texts.
    typeInto(InputNum, u"4321");
    const auto bare = document("{}");
    MainForm->toCredit(bare.get());
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(body("toCredit.php"), R"({"invno":"","cardno":"4321","total":"","uid":"A01","site":"7A"})");
}

// Unlike the refund, a refusal's own error text is never shown. Any status other than 200, even
// 201 with an OK body, is reported as a network failure with code and reason, while 503 and a
// dropped connection share the connection message.
TEST_F(InvoiceActionsTest, CardChangeOutcomes)
{
    struct Case {
        const char* name;
        SimOverride reply;
        String message;
    };
    const Case cases[] = {
        {"ok in lower case", simAnswer(200, R"({"status":"ok"})"), u"現金改刷卡[儲存失敗]"},
        {"refused: its text is never shown", simAnswer(200, R"({"status":"ERR","error":"不可改刷卡"})"),
         u"現金改刷卡[儲存失敗]"},
        {"empty reply", simAnswer(200, ""), u"現金改刷卡[儲存失敗]"},
        {"JSON but no object", simAnswer(200, "[1]"), u"現金改刷卡[儲存失敗]"},
        {"404", simAnswer(404, "", "Not Here"), u"現金改刷卡[網路失敗] 404 Not Here"},
        {"201", simAnswer(201, R"({"status":"OK"})"), u"現金改刷卡[網路失敗] 201 Created"},
        {"503", simAnswer(503, ""), u"連線錯誤或逾時"},
        {"dropped", simDropped(), u"連線錯誤或逾時"},
        {"success", simAnswer(200, R"({"status":"OK"})"), u"現金改刷卡成功"},
    };
    const auto doc = document(R"({"InvNo":"QQ12345596","Total":380,"Credit":"0","CardNo":"0000"})");
    const String before = doc->ToJSON();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::testing::clearBoxes();
        sim->setOverride("toCredit.php", c.reply);
        // Each toCredit asks for the card digits again, so every case queues its own answer.
        typeInto(InputNum, u"5678");
        MainForm->toCredit(doc.get());
        ASSERT_TRUE(testfx::settle());
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{c.message});
        EXPECT_FALSE(MainForm->AniIndicator1->Visible());
        // Only the simulator would record the new payment. The document passed in keeps Credit
        // "0".
        EXPECT_EQ(doc->ToJSON(), before) << "the document keeps its old payment kind";
    }
    EXPECT_EQ(sim->invoice("QQ12345596")->credit, "0") << "only overridden replies: the stored invoice is untouched";
}

TEST_F(InvoiceActionsTest, ACardChangeFromEscIsStoredAndShownAtTheNextLookup)
{
    typeInto(InputNum, u"QQ12345599");
    typeInto(InputNum, u"6054");
    // Opened from Escape with a random code, the dialog is in refund mode and offers no card
    // change. Escape closes it with nothing sent.
    expectDialog(InvoiceForm, [](TForm* f) { plat::testing::pressKey(vkEscape, 0, 0, f); });  // refund mode: no Q
    select(MainForm->StringGrid1, 0);
    command(vkEscape);
    EXPECT_TRUE(sim->requests("toCredit.php").empty());

    // Opened without a random code, as the report windows open it: viewing offers the change.
    expectDialog(InvoiceForm, [](TForm* f) { plat::testing::pressKey(0, u'q', 0, f); });
    // Queued after the dialog script but before getInvoice, because pressing 'q' in the dialog
    // opens the input dialog for the digits.
    typeInto(InputNum, u"0042");
    MainForm->getInvoice(u"QQ12345599", u"");
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(body("toCredit.php"),
              R"({"invno":"QQ12345599","cardno":"0042","total":"2400","uid":"1001","site":"71"})");
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"現金改刷卡成功"});
    const auto stored = sim->invoice("QQ12345599");
    EXPECT_EQ(stored->credit, "1");
    EXPECT_EQ(stored->cardno, "0042");

    String payment;
    bool cardChangeOffered = true;
    expectDialog(InvoiceForm, [&](TForm* f) {
        // Read at the third lookup, after the change is stored: the payment text now names the
        // card digits, and btnQ is no longer enabled.
        payment = InvoiceForm->lvCrType->Text();
        cardChangeOffered = InvoiceForm->btnQ->Enabled();
        plat::testing::pressKey(vkEscape, 0, 0, f);
    });
    MainForm->getInvoice(u"QQ12345599", u"");
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(payment, u"刷卡(後4碼:0042)");
    EXPECT_FALSE(cardChangeOffered);
}

// The today's-invoices window gets the card digits in the row of the changed invoice, whichever
// row is selected; the sales invoice statistics are reloaded only while that window is closed.
TEST_F(InvoiceActionsTest, AChangedInvoiceIsMarkedInItsOwnRowOfTodaysInvoices)
{
    sim->setOverride("toCredit.php", simAnswer(200, R"({"status":"OK"})"));
    F3_Form->Show();
    ASSERT_TRUE(testfx::settle());
    TStringGrid* grid = F3_Form->StringGrid1;
    // Column 1 holds the invoice number and column 7 the payment text. Only the third row starts
    // with text, so the check can see that the card note is appended to it.
    grid->SetRowCount(3);
    const char16_t* numbers[] = {u"QQ12345596", u"QQ12345597", u"QQ12345599"};
    for (int row = 0; row < 3; ++row) {
        grid->SetCells(1, row, numbers[row]);
        grid->SetCells(7, row, row == 2 ? u"匯款" : u"");
    }
    // Row 0 is selected on purpose: the mark must follow the invoice number, not the selection.
    grid->SetSelected(0);

    typeInto(InputNum, u"0007");
    auto doc = document(R"({"InvNo":"QQ12345599","Total":2400})");
    MainForm->toCredit(doc.get());
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(grid->Cells(7, 2), u"匯款刷卡:0007");
    EXPECT_EQ(grid->Cells(7, 0), u"");
    EXPECT_EQ(grid->Cells(7, 1), u"");

    // An invoice without a row changes no row.
    typeInto(InputNum, u"1234");
    doc = document(R"({"InvNo":"QQ99999999","Total":1})");
    MainForm->toCredit(doc.get());
    ASSERT_TRUE(testfx::settle());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(grid->Cells(7, row), row == 2 ? u"匯款刷卡:0007" : u"") << row;
    // The unmatched number still reports success; only the grid is left as it was.
    EXPECT_EQ(testfx::boxTexts(), (std::vector<String>{u"現金改刷卡成功", u"現金改刷卡成功"}));

    // With both open the statistics are not asked for again.
    F5_Form->Show();
    ASSERT_TRUE(testfx::settle());
    sim->clearLog();
    typeInto(InputNum, u"1234");
    MainForm->toCredit(doc.get());
    ASSERT_TRUE(testfx::settle());
    // With the today's-invoices window open, the statistics are not fetched, even though F5_Form
    // is showing.
    EXPECT_TRUE(sim->requests("getF5_new.php").empty());
    F3_Form->Hide();

    // With only the statistics open the success still shows, and they are asked for once more.
    plat::testing::clearBoxes();
    sim->clearLog();
    typeInto(InputNum, u"1234");
    MainForm->toCredit(doc.get());
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"現金改刷卡成功"});
    EXPECT_EQ(sim->requests("getF5_new.php").size(), 1u);
    F5_Form->Hide();
}

// The lookup's own indicator goes off when its dialog and action are over, but the refund it
// started is still out: the indicator stays on until that reply has come.
TEST_F(InvoiceActionsTest, TheIndicatorStaysOnWhileTheRefundStartedFromALookupIsOut)
{
    // A 600 ms delay keeps the refund reply out long enough to see the indicator while it waits.
    SimOverride slow = simDelayed(600);
    sim->setOverride("reFund.php", slow);
    typeInto(InputNum, u"11412QQ123455960417");
    expectDialog(InvoiceForm, [](TForm* f) { plat::testing::pressKey(vkReturn, 0, 0, f); });
    select(MainForm->StringGrid1, 0);
    // press is used here rather than command, so the test can look at the indicator while the
    // refund reply is still out.
    press(vkEscape);
    ASSERT_TRUE(plat::testing::waitUntil([this] { return sim->requests("reFund.php").size() == 1; }));
    EXPECT_TRUE(MainForm->AniIndicator1->Visible());
    EXPECT_TRUE(MainForm->AniIndicator1->Enabled());
    ASSERT_TRUE(testfx::settle());
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
    EXPECT_EQ(testfx::boxTexts(), (std::vector<String>{kCashQuestion, u"退票成功"}));
}

// Lookups asked for while one is out, or while its dialog is open, are dropped rather than queued.
// The single request and the single dialog count show this, and the later lookup at the end does
// go out.
TEST_F(InvoiceActionsTest, OneLookupAtATime)
{
    sim->setOverride("getInvoice.php", simDelayed(300));
    int dialogs = 0;
    expectDialog(InvoiceForm, [&dialogs](TForm* f) {
        ++dialogs;
        MainForm->getInvoice(u"QQ12345597", u"");  // while its dialog is open
        plat::testing::pressKey(vkEscape, 0, 0, f);
    });
    MainForm->getInvoice(u"QQ12345596", u"");
    MainForm->getInvoice(u"QQ12345597", u"");  // while the first is out
    press(vkEscape);                           // the refund entry waits too
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(sim->requests("getInvoice.php").size(), 1u);
    // An empty random code is still sent, as an empty "rnd" member.
    EXPECT_EQ(sim->requests("getInvoice.php")[0].body, R"({"invno":"QQ12345596","rnd":""})");
    EXPECT_EQ(text(invoice(), u"InvNo"), "QQ12345596");
    // Over, the next lookup goes out.
    expectDialog(InvoiceForm, [](TForm* f) { plat::testing::pressKey(vkEscape, 0, 0, f); });
    MainForm->getInvoice(u"QQ12345597", u"");
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(sim->requests("getInvoice.php").size(), 2u);
}

// A sale started while a lookup is out would have its invoice replaced by the lookup's reply
// while its own save and print still work on it: the sale keys wait for the lookup to end.
TEST_F(InvoiceActionsTest, NoSaleWhileALookupIsOut)
{
    // One full ticket is ordered first, so F1, F2 and F8 have a sale to act on. The shown list is
    // cleared so that only forms opened after this point are recorded.
    order(MainForm->StringGrid1, FullTicket, 1);
    shown.clear();
    sim->setOverride("getInvoice.php", simDelayed(400));
    expectDialog(InvoiceForm, [](TForm* f) { plat::testing::pressKey(vkEscape, 0, 0, f); });
    MainForm->getInvoice(u"QQ12345596", u"");
    select(MainForm->StringGrid1, FullTicket);
    for (uint16_t key : {vkF1, vkF2, vkF8})
        press(key);
    ASSERT_TRUE(testfx::settle());
    EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
    EXPECT_EQ(text(invoice(), u"InvNo"), "QQ12345596");
    // Only the lookup's dialog appeared; no sale key opened a form or sent a save.
    EXPECT_EQ(shown, std::vector<TForm*>{InvoiceForm});
}

// What the simulator's lookup answers: the stored random code when the one sent matches, the
// one sent when it does not, nothing when none was sent; 404 for an unknown number.
TEST_F(InvoiceActionsTest, TheSimulatorsLookupReply)
{
    struct Case {
        String rnd;
        String backRnd;
    };
    // A matching code "0417", a wrong code "0418" and no code. Each case expects back_rnd to equal
    // the code sent, as the simulator's rule gives for these three.
    const Case cases[] = {{u"0417", u"0417"}, {u"0418", u"0418"}, {u"", u""}};
    for (const auto& c : cases) {
        String seen = u"?";
        expectDialog(InvoiceForm, [&seen](TForm* f) {
            seen = GetValueStr(InvoiceForm->invoiceJson.get(), u"back_rnd", u"<missing>");
            // Cancelling closes the dialog without any action, so nothing is sent after the
            // lookup.
            f->SetModalResult(mrCancel);
        });
        MainForm->getInvoice(u"QQ12345596", c.rnd);
        ASSERT_TRUE(testfx::settle());
        EXPECT_EQ(seen, c.backRnd);
    }
    plat::testing::clearBoxes();
    // The number is unknown to the simulator, which answers 404, and the program shows its
    // not-found message box.
    MainForm->getInvoice(u"QQ00000000", u"");
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"查無此發票號"});
}

}  // namespace
