/*
 * Tests the save step of an F1 sale: the saveInvoice.php request, how its reply is handled, and
 * what follows it (setPrint.php, print.json and the next invoice number). SetUp logs in and then
 * clears the simulator log and the boxes, so each test sees only its own traffic. A failed save
 * shows one message and stops the chain with the order and number kept. A successful reply adds
 * its members to the invoice, can replace the number, and applies to the invoice that was sold
 * even if another one has been installed meanwhile.
 */
#include <gtest/gtest.h>

#include "SaleFixture.h"

namespace {

using namespace salefx;
using plat::testing::pressKey;

class InvoiceSave : public SaleFixture {
protected:
    void SetUp() override
    {
        SaleFixture::SetUp();
        login();
        sim->clearLog();
        plat::testing::clearBoxes();
    }

    // Member names in their stored order, used to check where reply members land in the invoice.
    std::vector<String> memberNames(const TJSONObject* object)
    {
        std::vector<String> names;
        for (int i = 0; i < object->Count(); ++i)
            names.push_back(object->Pairs(i).JsonString);
        return names;
    }
};

TEST_F(InvoiceSave, EveryFailureIsShownAndEndsTheChainWithTheOrderKept)
{
    struct Case {
        const char* what;
        SimOverride reply;
        const char16_t* message;
    };
    const SimOverride dropped = simDropped();
    // 404 and 403 put the status and the reason into the network message. A 200 reply that is not
    // JSON, not an object, has no status, or has a status other than exactly "OK" shows the
    // generic save failure. "ERR" with an error text shows that text. 503 and a dropped connection
    // share the timeout message.
    const Case cases[] = {
        {"404", simAnswer(404, "", "Not Found"), u"發票儲存網路失敗 404 Not Found"},
        {"403 own reason", simAnswer(403, "", "Go Away"), u"發票儲存網路失敗 403 Go Away"},
        {"HTML page", simAnswer(200, "<html>oops</html>"), u"發票儲存失敗"},
        {"JSON but no object", simAnswer(200, R"(["OK"])"), u"發票儲存失敗"},
        {"status in lower case", simAnswer(200, R"({"status":"ok"})"), u"發票儲存失敗"},
        {"refused with a reason", simAnswer(200, R"({"status":"ERR","error":"發票號碼重複"})"), u"發票號碼重複"},
        {"no status", simAnswer(200, R"({"invno":"QQ12345600"})"), u"發票儲存失敗"},
        {"503", simAnswer(503, "busy"), u"連線錯誤或逾時"},
        {"dropped", dropped, u"連線錯誤或逾時"},
    };
    // Two full tickets, total 300; each case reuses this order because a failed save keeps it.
    order(MainForm->StringGrid1, FullTicket, 2);
    for (const Case& c : cases) {
        sim->setOverride("saveInvoice.php", c.reply);
        sim->clearLog();
        plat::testing::clearBoxes();
        // Confirms the F1 dialog with Return so that the save request goes out.
        expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
        select(MainForm->StringGrid1, 0);
        command(vkF1);
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{c.message}) << c.what;
        // None of the later steps run: no print record, no new number and no print.json.
        EXPECT_EQ(sim->requests("setPrint.php").size(), 0u) << c.what;
        EXPECT_EQ(sim->requests("getInvNo.php").size(), 0u) << c.what;
        EXPECT_FALSE(MainForm->AniIndicator1->Visible()) << c.what;
        EXPECT_FALSE(MainForm->invoiceInUse()) << c.what;
        EXPECT_EQ(MainForm->labTotalAmount->Text(), u"300") << c.what;
        EXPECT_EQ(MainForm->currentInvNo, u"QQ12345600") << c.what;
        EXPECT_EQ(text(invoice(), u"datetime"), "<missing>") << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder / "print.json")) << c.what;
        // Picks the HTML case: a reply that is not JSON adds no memo member either.
        if (c.reply.status == 200 && c.reply.body[0] == '<') {
            EXPECT_EQ(text(invoice(), u"memo"), "<missing>") << "a reply that is no JSON leaves no value";
        }
    }
    // The same order goes through once the backend takes it.
    sim->clearOverride("saveInvoice.php");
    plat::testing::clearBoxes();
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
    select(MainForm->StringGrid1, 0);
    command(vkF1);
    EXPECT_TRUE(plat::testing::boxes().empty());
    // Exactly one print, from the order kept through every failure.
    EXPECT_EQ(sim->prints().size(), 1u);
}

// datetime, memo and default_memo are appended after the existing members, and printed comes last.
// print.json is parsed after skipping its first three bytes.
TEST_F(InvoiceSave, TheReplyCompletesTheInvoiceBeforePrinting)
{
    SimOverride reply;
    reply.body = R"({"status":"OK","datetime":"2025-06-15 14:23:07","memo":"限當日","default_memo":false})";
    sim->setOverride("saveInvoice.php", reply);
    sellOneFullTicket();
    const std::vector<String> names = memberNames(invoice());
    const std::vector<String> tail(names.end() - 4, names.end());
    EXPECT_EQ(tail, (std::vector<String>{u"datetime", u"memo", u"default_memo", u"printed"}));
    EXPECT_EQ(text(invoice(), u"datetime"), "2025-06-15 14:23:07");
    EXPECT_EQ(text(invoice(), u"memo"), "限當日");
    // The reply's boolean is stored as text, so text() reads "false".
    EXPECT_EQ(text(invoice(), u"default_memo"), "false");  // a boolean arrives as its text
    EXPECT_EQ(memberNames(invoice()).front(), u"InvNo") << "no invno in the reply: the number keeps its place";
    auto printed = parse(readFile(folder / "print.json").substr(3));
    EXPECT_EQ(text(printed.get(), u"memo"), "限當日");
}

// The save is delayed so that the invoice object in RESTDataModule can be replaced while it is
// out. Print, setPrint and print.json still carry the sold invoice's number, and the new object
// gets no members. The save therefore completes the object it started with, not whatever
// invoiceData holds when the reply arrives.
TEST_F(InvoiceSave, TheSaveCompletesAndPrintsItsOwnInvoiceWhenAnotherBecameCurrentMeanwhile)
{
    sim->setOverride("saveInvoice.php", simDelayed(300));
    order(MainForm->StringGrid1, FullTicket, 1);
    expectDialog(F1_Form, [](TForm* f) { pressKey(vkReturn, 0, 0, f); });
    press(vkF1);
    // Makes sure the request is out before the swap, so the swap happens during the save.
    ASSERT_TRUE(sim->waitForRequests("saveInvoice.php", 1, 5000));
    // Whatever puts another invoice in place while the save is out: the one sold stays whole.
    auto other = std::make_shared<TJSONObject>();
    other->AddPair(u"InvNo", u"QQ99999999");
    RESTDataModule->invoiceData = other;
    ASSERT_TRUE(testfx::settle());
    EXPECT_TRUE(plat::testing::boxes().empty());
    auto printed = parse(readFile(folder / "print.json").substr(3));
    EXPECT_EQ(text(printed.get(), u"InvNo"), "QQ12345600");
    EXPECT_EQ(sim->requests("setPrint.php").at(0).rawPath, "/kovent/rest/setPrint.php?invno=QQ12345600&reprint=false");
    EXPECT_EQ(memberNames(other.get()), std::vector<String>{u"InvNo"}) << "the other invoice is left as it was";
}

// A reply with only a status still adds the three members, as empty texts. A free pass uses "free"
// as its number in the print record.
TEST_F(InvoiceSave, AReplyWithOnlyTheStatusAddsEmptyTexts)
{
    SimOverride reply;
    reply.body = R"({"status":"OK"})";
    sim->setOverride("saveInvoice.php", reply);
    order(MainForm->StringGrid1, DisabledFree, 1);  // a free pass prints without a date of issue
    command(vkF1);
    for (const char16_t* name : {u"datetime", u"memo", u"default_memo"})
        EXPECT_EQ(text(invoice(), name), "") << UTF8Encode(name);
    EXPECT_EQ(text(invoice(), u"InvNo"), "free");
    EXPECT_EQ(sim->requests("setPrint.php").at(0).rawPath, "/kovent/rest/setPrint.php?invno=free&reprint=false");
}

// The simulator stores the next save under the following number, QQ12345601. The invoice's InvNo
// is removed and added again after default_memo, so it appears once, before printed. setPrint,
// print.json and the next draw (QQ12345602) all follow the new number.
TEST_F(InvoiceSave, AnotherNumberFromTheBackendReplacesItEverywhere)
{
    sim->assignOtherNumberOnNextSaves(1);
    sellOneFullTicket();
    // The number sent counted as taken: stored as the next one, which the counter now carries.
    ASSERT_TRUE(sim->invoice("QQ12345601"));
    EXPECT_FALSE(sim->invoice("QQ12345600"));
    EXPECT_EQ(memberNames(invoice()).back(), u"printed");
    const std::vector<String> names = memberNames(invoice());
    EXPECT_EQ(names[names.size() - 2], u"InvNo") << "the number moves behind default_memo";
    EXPECT_EQ(std::count(names.begin(), names.end(), u"InvNo"), 1);
    EXPECT_EQ(text(invoice(), u"InvNo"), "QQ12345601");
    EXPECT_EQ(sim->requests("setPrint.php").at(0).rawPath, "/kovent/rest/setPrint.php?invno=QQ12345601&reprint=false");
    auto printed = parse(readFile(folder / "print.json").substr(3));
    EXPECT_EQ(text(printed.get(), u"InvNo"), "QQ12345601");
    // The next sale takes the number after it.
    EXPECT_EQ(MainForm->currentInvNo, u"QQ12345602");
}

// The number draw fails after the save, so the window keeps showing the stored number QQ12345601,
// not QQ12345600.
TEST_F(InvoiceSave, TheStoredNumberIsShownEvenWhenTheNextNumberCannotBeDrawn)
{
    sim->assignOtherNumberOnNextSaves(1);
    SimOverride refused;
    refused.status = 404;
    refused.reason = "Not Found";
    sim->setOverride("getInvNo.php", refused);
    sellOneFullTicket();
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"發票號取得網路失敗 404 Not Found"});
    EXPECT_EQ(MainForm->currentInvNo, u"QQ12345601");
    EXPECT_EQ(MainForm->edtInvNo->Text(), u"QQ12345601");
}

// getInvNo.php always answers QQ12345600, so every sale starts from the same number. A reply invno
// of "free", or the same number, leaves it; any other number replaces it in the invoice and in
// setPrint. setPrint.php is fixed to answer OK for every print.
TEST_F(InvoiceSave, FreeFromTheBackendLeavesTheNumberAndAFreePassTakesAnyOther)
{
    struct Case {
        const char* reply;
        const char* invNo;
    };
    const Case cases[] = {
        {R"({"status":"OK","datetime":"2025-06-15 14:23:07","invno":"free"})", "QQ12345600"},
        {R"({"status":"OK","datetime":"2025-06-15 14:23:07","invno":"QQ12345600"})", "QQ12345600"},
        {R"({"status":"OK","datetime":"2025-06-15 14:23:07","invno":"QQ99999999"})", "QQ99999999"},
    };
    SimOverride same;
    same.body = R"({"InvNo":"QQ12345600"})";
    sim->setOverride("getInvNo.php", same);
    SimOverride recorded;
    recorded.body = R"({"status":"OK"})";
    sim->setOverride("setPrint.php", recorded);
    for (const Case& c : cases) {
        SimOverride reply;
        reply.body = c.reply;
        sim->setOverride("saveInvoice.php", reply);
        sellOneFullTicket();
        EXPECT_EQ(text(invoice(), u"InvNo"), c.invNo) << c.reply;
        EXPECT_EQ(MainForm->edtInvNo->Text(), u"QQ12345600") << "the next number was drawn after the sale";
        EXPECT_EQ(sim->requests("setPrint.php").back().query("invno"), c.invNo) << c.reply;
    }
    // A free pass whose reply names a number other than the one in use takes that number.
    SimOverride reply;
    reply.body = R"({"status":"OK","datetime":"2025-06-15 14:23:07","invno":"QQ77777777"})";
    sim->setOverride("saveInvoice.php", reply);
    // A free pass carries "free" as its own number, so any number in the reply differs from it and
    // is taken.
    order(MainForm->StringGrid1, DisabledFree, 1);
    command(vkF1);
    EXPECT_EQ(text(invoice(), u"InvNo"), "QQ77777777");
}

}  // namespace
