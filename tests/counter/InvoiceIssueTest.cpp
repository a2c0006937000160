/*
 * Tests issuing an invoice from the sales window with F1 for cash, F2 for card and F8 for
 * remittance, along with the matching buttons. SetUp logs in and clears the request log and the
 * boxes, and orderOfFour builds an order totalling 410. expectDialog registers a handler for each
 * dialog expected, in the order the dialogs appear. The tests follow one sale from the dialog
 * through the saveInvoice body, the setPrint record, the print files and the next number, then
 * cover refusals, cancellations, free passes, card tax and the hold-back while an earlier sale or
 * a number request is still under way.
 */
#include <gtest/gtest.h>

#include <regex>

#include "SaleFixture.h"

namespace {

using namespace salefx;
using plat::testing::pressKey;

class InvoiceIssue : public SaleFixture {
protected:
    void SetUp() override
    {
        SaleFixture::SetUp();
        login();
        sim->clearLog();
        plat::testing::clearBoxes();
    }

    // Two full tickets and one half ticket in the first grid, one motorbike in the second: 410.
    void orderOfFour()
    {
        order(MainForm->StringGrid1, FullTicket, 2);
        order(MainForm->StringGrid1, HalfTicket, 1);
        order(MainForm->StringGrid2, Motorbike, 1);
        // 2 × 150 + 80 + 30 = 410, matching the prices in the saved items below.
        ASSERT_EQ(MainForm->labTotalAmount->Text(), u"410");
    }

    // Pulls the four-digit RND value out of a body, or returns empty when it is absent, so the
    // exact body comparison can splice it in.
    static std::string rndOf(const std::string& body)
    {
        std::smatch m;
        return std::regex_search(body, m, std::regex(R"re("RND":"(\d{4})")re")) ? m[1].str() : "";
    }
};

TEST_F(InvoiceIssue, CashSaleFromKeysToTheNextNumber)
{
    orderOfFour();
    const String number = MainForm->currentInvNo;
    // QQ12345600 is the first number the simulated backend hands out.
    ASSERT_EQ(number, u"QQ12345600");
    String invNo, buyerCaption, count, due;
    expectDialog(F1_Form, [&](TForm* f) {
        invNo = F1_Form->lvInvNo->Text();
        buyerCaption = F1_Form->labSN_Carrier->Text();
        count = F1_Form->lvCount->Text();
        due = F1_Form->lvAR->Text();
        EXPECT_EQ(F1_Form->Caption(), u"現金列印");
        EXPECT_EQ(F1_Form->lvCash->Text(), u"");
        // A plain character key confirms the cash dialog here: the sale is issued afterwards.
        pressKey(0, u'x', 0, f);
    });
    command(vkF1);
    EXPECT_EQ(invNo, number);
    EXPECT_EQ(buyerCaption, u"統一編號");
    // The count 4 is the 2 + 1 + 1 items of the order.
    EXPECT_EQ(count, u"4");
    EXPECT_EQ(due, u"410");

    // The body on the wire: members in order, non-ASCII and "/" escaped.
    const auto saves = sim->requests("saveInvoice.php");
    ASSERT_EQ(saves.size(), 1u);
    const std::string rnd = rndOf(saves[0].body);
    ASSERT_EQ(rnd.size(), 4u) << saves[0].body;
    EXPECT_NE(rnd, "0000");
    // The members come in a fixed order; without a buyer number Tax is 0 and Price equals Total.
    EXPECT_EQ(saves[0].body,
              R"({"InvNo":"QQ12345600","SN":"","Carrier":"","Donation":"","Credit":"0","CardNo":"0000","Tax":0,)"
              R"("Price":410,"Total":410,"UID":"1001","Site":"71","PopUp":false,"RND":")" +
                  rnd +
                  R"(","items":[{"tid":"01","tname":"\u5168\u7968","count":2,"price":150},)"
                  R"({"tid":"02","tname":"\u534A\u7968","count":1,"price":80},)"
                  R"({"tid":"18","tname":"\u6A5F\u8ECA","count":1,"price":30}]})");
    EXPECT_EQ(saves[0].header("Content-Type").substr(0, 16), "application/json");

    // Saved, printed into the debug files, recorded, and the next number drawn.
    const auto stored = sim->invoice("QQ12345600");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->printed);
    const auto prints = sim->prints();
    ASSERT_EQ(prints.size(), 1u);
    // The print is recorded with reprint=false in the query and an empty body.
    EXPECT_EQ(sim->requests("setPrint.php").at(0).rawPath, "/kovent/rest/setPrint.php?invno=QQ12345600&reprint=false");
    EXPECT_EQ(sim->requests("setPrint.php").at(0).body, "");
    const std::string printJson = readFile(folder / "print.json");
    // print.json starts with the UTF-8 byte order mark, which is stripped before parsing.
    ASSERT_EQ(printJson.substr(0, 3), "\xEF\xBB\xBF");
    auto printed = parse(printJson.substr(3));
    EXPECT_EQ(text(printed.get(), u"InvNo"), "QQ12345600");
    EXPECT_EQ(text(printed.get(), u"datetime"), stored->datetime);
    // print.json is written before the printer reports back, while the stored invoice does carry
    // printed true.
    EXPECT_EQ(text(printed.get(), u"printed"), "<missing>") << "print.json is written before the outcome";
    EXPECT_EQ(text(invoice(), u"printed"), "true");
    EXPECT_FALSE(readFile(folder / "output.bin").empty());
    // The next number is the previous one plus one, shown in both the field and the edit.
    EXPECT_EQ(MainForm->currentInvNo, u"QQ12345601");
    EXPECT_EQ(MainForm->edtInvNo->Text(), u"QQ12345601");
    EXPECT_EQ(MainForm->labTotalCount->Text(), u"0") << "the menu display refilled the grids";
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
    EXPECT_TRUE(plat::testing::boxes().empty()) << UTF8Encode(testfx::boxTexts().at(0));
}

TEST_F(InvoiceIssue, CardSaleWithABuyerNumberSplitsTheTax)
{
    orderOfFour();
    // Typing into the number entry with a buyer number and then Tab puts the value into the buyer
    // field.
    typeInto(InputNum, u"22099131");
    plat::testing::pressKey(vkTab, 0, 0, MainForm);
    plat::testing::processEvents();
    ASSERT_EQ(MainForm->edtSN->Text(), u"22099131");
    String buyerCaption, buyer;
    expectDialog(F2_Form, [&](TForm* f) {
        buyerCaption = F2_Form->labSN_Carrier->Text();
        buyer = F2_Form->lvSN_Carrier->Text();
        EXPECT_EQ(F2_Form->Caption(), u"刷卡列印");
        EXPECT_EQ(F2_Form->lvCardNo->Text(), u"");
        // The card number is entered through the number entry nested inside the card dialog.
        typeInto(InputNum, u"0042");
        pressKey(vkReturn, 0, 0, f);
    });
    select(MainForm->StringGrid1, 0);
    command(vkF2);
    EXPECT_EQ(buyerCaption, u"統一編號");
    EXPECT_EQ(buyer, u"22099131");
    auto documents = storedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    const TJSONValue* doc = documents[0].get();
    EXPECT_EQ(text(doc, u"SN"), "22099131");
    EXPECT_EQ(text(doc, u"Credit"), "1");
    EXPECT_EQ(text(doc, u"CardNo"), "0042");
    // With a buyer number the total is split: Price 390 plus Tax 20 makes the Total of 410.
    EXPECT_EQ(text(doc, u"Tax"), "20");
    EXPECT_EQ(text(doc, u"Price"), "390");
    EXPECT_EQ(text(doc, u"Total"), "410");
    EXPECT_EQ(sim->prints().size(), 1u);
}

TEST_F(InvoiceIssue, SwitchingBetweenTheDialogsToAnyDepthIssuesOnceWithTheLastKind)
{
    orderOfFour();
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkF2, 0, 0, f); });
    expectDialog(F2_Form, [](TForm* f) { pressKey(vkF1, 0, 0, f); });
    // Keys and the dialogs' own buttons both switch between the two dialogs, and only the last
    // dialog confirmed decides the kind.
    expectDialog(F1_Form, [](TForm*) { plat::testing::clickControl(F1_Form->btnF2); });
    expectDialog(F2_Form, [](TForm*) { plat::testing::clickControl(F2_Form->btnF2); });
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
    command(vkF1);
    auto documents = storedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(text(documents[0].get(), u"Credit"), "0");
    EXPECT_EQ(text(documents[0].get(), u"CardNo"), "0000");
    // Focus returns to one of the two grids after the issue.
    EXPECT_TRUE(MainForm->StringGrid1->IsFocused() || MainForm->StringGrid2->IsFocused());
}

TEST_F(InvoiceIssue, ACancelledDialogIssuesNothingAndKeepsTheOrder)
{
    orderOfFour();
    // A marker document is planted so that the check below can prove a cancel neither builds nor
    // replaces the invoice document.
    auto previous = std::make_unique<TJSONObject>();
    TJSONObject* before = previous.get();
    RESTDataModule->invoiceData = std::move(previous);
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkEscape, 0, 0, f); });
    command(vkF1);
    expectDialog(F2_Form, [](TForm*) { plat::testing::clickControl(F2_Form->btnCancel); });
    command(vkF2);
    EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
    EXPECT_EQ(invoice(), before);
    EXPECT_EQ(MainForm->labTotalAmount->Text(), u"410");
}

TEST_F(InvoiceIssue, AnEmptyOrderIsRefusedByEveryPaymentKey)
{
    struct Case {
        uint16_t key;
        const char* what;
    };
    // Grid 2 is selected with nothing ordered, so each key should stop at the same box and leave
    // focus on that grid.
    for (const Case& c : {Case{vkF1, "F1"}, Case{vkF2, "F2"}, Case{vkF8, "F8 remittance"}}) {
        plat::testing::clearBoxes();
        select(MainForm->StringGrid2, 1);
        command(c.key);
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"尚未選擇任何票種"}) << c.what;
        EXPECT_TRUE(MainForm->StringGrid2->IsFocused()) << c.what;
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
}

TEST_F(InvoiceIssue, AFreeOrderIsIssuedAtOnceByF1AndRefusedByCard)
{
    order(MainForm->StringGrid1, DisabledFree, 2);
    ASSERT_EQ(MainForm->labTotalAmount->Text(), u"0");
    command(vkF2);
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"免費票列印請按F1"});
    EXPECT_TRUE(sim->requests("saveInvoice.php").empty());

    // A total of 0 is issued straight away without a dialog, under the number "free".
    command(vkF1);  // no dialog
    auto documents = storedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    const TJSONValue* doc = documents[0].get();
    EXPECT_EQ(text(doc, u"InvNo"), "free");
    EXPECT_EQ(text(doc, u"Credit"), "0");
    EXPECT_EQ(text(doc, u"CardNo"), "0000");
    EXPECT_EQ(text(doc, u"Tax"), "0");
    EXPECT_EQ(text(doc, u"Total"), "0");
    // A free pass has no number: the record carries the whole document, printed included.
    const auto records = sim->requests("setPrint.php");
    ASSERT_EQ(records.size(), 1u);
    // The record is made under invno=free, and its body holds the whole document, including the
    // printed flag and the same RND.
    EXPECT_EQ(records[0].rawPath, "/kovent/rest/setPrint.php?invno=free&reprint=false");
    auto body = parse(records[0].body);
    EXPECT_EQ(text(body.get(), u"printed"), "true");
    EXPECT_EQ(text(body.get(), u"RND"), text(doc, u"RND"));
    EXPECT_EQ(MainForm->currentInvNo, u"QQ12345600") << "a free pass leaves the number for the next sale";
}

TEST_F(InvoiceIssue, RemittanceIssuesTheOrderWithoutDialog)
{
    ASSERT_EQ(MainForm->btnF8->Text(), u"  F8 匯款發票");
    order(MainForm->StringGrid1, FullTicket, 2);
    command(vkF8);
    auto documents = storedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    // Remittance is saved with Credit 2; Price 300 is 2 × 150.
    EXPECT_EQ(text(documents[0].get(), u"Credit"), "2");
    EXPECT_EQ(text(documents[0].get(), u"CardNo"), "0000");
    EXPECT_EQ(text(documents[0].get(), u"Price"), "300");
    EXPECT_TRUE(shown.size() == 1 && shown[0] == InputKovent);  // the count entry only

    // A free order issued by F8 becomes a free pass but keeps Credit 2.
    order(MainForm->StringGrid1, DisabledFree, 1);  // a free order by remittance is a free pass
    command(vkF8);
    documents = storedDocuments();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(text(documents[1].get(), u"InvNo"), "free");
    EXPECT_EQ(text(documents[1].get(), u"Credit"), "2");
}

TEST_F(InvoiceIssue, TheButtonsRunTheSameCommands)
{
    orderOfFour();
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkEscape, 0, 0, f); });
    plat::testing::clickControl(MainForm->btnF1);
    expectDialog(F2_Form, [](TForm* f) { pressKey(vkEscape, 0, 0, f); });
    plat::testing::clickControl(MainForm->btnF2);
    plat::testing::clickControl(MainForm->btnF8);
    ASSERT_TRUE(testfx::settle());
    // Five dialogs: three count entries from orderOfFour, then cash and card; F8 adds none but
    // issues the one document.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[3], F1_Form);
    EXPECT_EQ(shown[4], F2_Form);
    EXPECT_EQ(storedDocuments().size(), 1u);
}

TEST_F(InvoiceIssue, NoSecondIssueWhileTheSaleBeforeIsUnderWay)
{
    orderOfFour();
    // Each save is delayed by 600 ms, which keeps the first sale under way while the keys below
    // are pressed.
    sim->setOverride("saveInvoice.php", simDelayed(600));
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
    press(vkF1);
    ASSERT_TRUE(sim->waitForRequests("saveInvoice.php", 1, 5000));
    // Every issuing key while the save runs: no dialog, no question, no second save.
    for (uint16_t key : {vkF1, vkF2, vkF8})
        press(key);
    plat::testing::clickControl(MainForm->btnF1);
    EXPECT_TRUE(MainForm->invoiceInUse());
    ASSERT_TRUE(testfx::settle());
    EXPECT_FALSE(MainForm->invoiceInUse());
    EXPECT_EQ(sim->requests("saveInvoice.php").size(), 1u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), F1_Form), 1);

    // Also while the next number is on its way.
    sim->setOverride("getInvNo.php", simDelayed(600));
    sim->clearOverride("saveInvoice.php");
    press(vkF4);
    // The menu's reply is handled on this thread, which must go on running its events.
    ASSERT_TRUE(plat::testing::waitUntil([this] { return sim->requests("getInvNo.php").size() == 2; }));
    order(MainForm->StringGrid1, FullTicket, 1);
    // The order is ready, but the pending number request still holds the invoice in use, so F1
    // opens no dialog.
    ASSERT_TRUE(MainForm->invoiceInUse());
    press(vkF1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), F1_Form), 1);
    ASSERT_TRUE(testfx::settle());
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
    command(vkF1);  // the number has come: the sale goes through
    EXPECT_EQ(sim->requests("saveInvoice.php").size(), 2u);
}

// Keys and buttons share one way in: what waits for the sale under way waits from both, and a
// command that does not touch the invoice still runs meanwhile.
TEST_F(InvoiceIssue, WhileTheSaleIsUnderWayKeysAndButtonsHoldBackTheSameCommands)
{
    orderOfFour();
    sim->setOverride("saveInvoice.php", simDelayed(600));
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
    press(vkF1);
    ASSERT_TRUE(sim->waitForRequests("saveInvoice.php", 1, 5000));
    plat::testing::clearBoxes();
    const size_t dialogsBefore = shown.size();
    struct Case {
        const char* what;
        uint16_t key;
        TButton* button;
        const char16_t* caption;  // set on the button first, when given
    };
    // Some keys act according to the button caption, so F8 and F11 are tried with each caption,
    // both by key and by button.
    const Case held[] = {
        {"Esc", vkEscape, MainForm->btnESC, nullptr},
        {"F1", vkF1, MainForm->btnF1, nullptr},
        {"F2", vkF2, MainForm->btnF2, nullptr},
        {"F8 remittance", vkF8, MainForm->btnF8, u"  F8 匯款發票"},
        {"F8 preset", vkF8, MainForm->btnF8, u"  F8 連印5接駁"},
        {"F11 preset", vkF11, MainForm->btnF11, u"  F11 單印1小型車"},
    };
    for (const Case& c : held) {
        for (bool byKey : {true, false}) {
            if (c.caption)
                c.button->SetText(c.caption);
            if (byKey)
                press(c.key);
            else
                plat::testing::clickControl(c.button);
            ASSERT_TRUE(MainForm->invoiceInUse()) << c.what;
            EXPECT_TRUE(plat::testing::boxes().empty()) << c.what << (byKey ? " key" : " button");
        }
    }
    EXPECT_EQ(shown.size(), dialogsBefore) << "no dialog while the sale is under way";

    // The tea discount leaves the invoice alone and is not held back.
    MainForm->btnF11->SetText(u"  F11 茶葉折扣");
    press(vkF11);
    EXPECT_EQ(MainForm->btnF11->Text(), u"  F11 恢復原價");
    plat::testing::clickControl(MainForm->btnF11);
    EXPECT_EQ(MainForm->btnF11->Text(), u"  F11 茶葉折扣");
    ASSERT_TRUE(MainForm->invoiceInUse());

    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(sim->requests("saveInvoice.php").size(), 1u);
    // No getInvoice.php request is made, so no held command ran late once the sale had finished.
    EXPECT_TRUE(sim->requests("getInvoice.php").empty());
}

TEST_F(InvoiceIssue, WithoutANumberAPaidSaleIsSentWithAnEmptyOne)
{
    // With no ranges left for site 71, F4 reports that no number is available and leaves the
    // current number empty.
    sim->clearInvoiceRanges("71");
    command(vkF4);
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"本站台未分配當期發票字軌(或已用完)"});
    ASSERT_EQ(MainForm->currentInvNo, u"");
    plat::testing::clearBoxes();
    order(MainForm->StringGrid1, FullTicket, 1);
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
    command(vkF1);
    auto documents = storedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    // The sale is still sent, with an empty InvNo, and the backend's refusal keeps the order.
    EXPECT_EQ(text(documents[0].get(), u"InvNo"), "");
    // The backend refuses it; the order stays for another try.
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"本站台發票號碼已用完，無法開立發票"});
    EXPECT_EQ(MainForm->labTotalAmount->Text(), u"150");
}

TEST_F(InvoiceIssue, ACardPaymentOfNothingIsRefusedAfterTheDocumentWasStarted)
{
    order(MainForm->StringGrid1, DisabledFree, 1);
    // Issuing with kind 1 and card 1234 on a free order builds a document holding only InvNo
    // "free", then refuses it.
    MainForm->issueInvoice(1, u"1234");
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"免費票列印請按F1"});
    EXPECT_EQ(UTF8Encode(invoice()->ToJSON()), R"({"InvNo":"free"})");
    ASSERT_TRUE(testfx::settle());
    EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
}

TEST_F(InvoiceIssue, ACountThatIsNoWholeNumberStopsTheIssueInTheExceptionBox)
{
    order(MainForm->StringGrid1, FullTicket, 1);
    // Column 2 holds the count, and "1x" makes the issue fail while building its items.
    MainForm->StringGrid2->SetCells(2, 0, u"1x");  // no command writes this; the issue must not send it
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
    command(vkF1);
    const auto boxes = plat::testing::boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The failure shows as an exception box, nothing is sent, and the invoice is released again.
    EXPECT_EQ(boxes[0].kind, plat::testing::BoxKind::Exception);
    EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
    EXPECT_EQ(invoice()->GetValue(u"items"), nullptr) << "the document holds what was built before the failure";
    EXPECT_EQ(text(invoice(), u"InvNo"), "QQ12345600");
    EXPECT_FALSE(MainForm->invoiceInUse());
}

}  // namespace
