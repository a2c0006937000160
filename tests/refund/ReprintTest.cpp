#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "SaleFixture.h"

namespace {

using namespace salefx;
using namespace std::chrono_literals;

const String kFailedCaption = u"發票列印沒有成功，可以按【重印】鈕，再印一次!";

// Reprints through the invoice dialog, with the receipt printer on COM5.
class ReprintTest : public SaleFixture {
protected:
    bool debugMode() override { return false; }

    // The next invoice dialog: what it offers and under which caption, then a key.
    void inDialog(uint16_t code, char16_t typed, std::function<void()> before = {})
    {
        expectDialog(InvoiceForm, [this, code, typed, before](TForm* f) {
            std::string offered;
            if (InvoiceForm->btnP->Enabled())
                offered += "P";
            if (InvoiceForm->btnQ->Enabled())
                offered += "Q";
            seen.push_back(UTF8Encode(f->Caption()) + "|" + offered);
            if (before)
                before();
            plat::testing::pressKey(code, typed, 0, f);
        });
    }

    std::vector<std::string> seen;
};

// A just-issued invoice whose print failed: the dialog offers the reprint; a reprint that fails
// again brings the dialog back with the same offer; the one that succeeds is recorded as a
// reprint, and the sale ends at the menu.
TEST_F(ReprintTest, AFailedReprintBringsTheDialogBack)
{
    login();
    printer->answerStatus(0x1A);  // cover open
    sellOneFullTicket([this] {
        inDialog('P', u'p');
        inDialog('P', u'P', [this] { printer->answerStatus(0x12); });
    });
    const std::string offer = UTF8Encode(kFailedCaption) + "|PQ";
    EXPECT_EQ(seen, (std::vector<std::string>{offer, offer}));
    ASSERT_TRUE(printer->waitForJobs(3, 5s));
    const auto records = sim->requests("setPrint.php");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rawPath, "/kovent/rest/setPrint.php?invno=QQ12345600&reprint=true");
    EXPECT_TRUE(sim->invoice("QQ12345600")->printed);
    EXPECT_EQ(text(invoice(), u"printed"), "true");
    EXPECT_EQ(MainForm->currentInvNo, u"QQ12345601");
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
}

// A looked-up invoice that the backend counts as printed offers the reprint only after the
// unlock; when that reprint fails, the dialog that comes back offers it again, since the failed
// outcome replaces the backend's.
TEST_F(ReprintTest, AFailedReprintOfALookedUpInvoiceOffersItAgain)
{
    login();
    printer->answerStatus(0x1A);
    expectDialog(InvoiceForm, [this](TForm* f) {
        seen.push_back(UTF8Encode(f->Caption()) + (InvoiceForm->btnP->Enabled() ? "|P" : "|"));
        plat::testing::mouseDoubleClick(InvoiceForm->Label1);
        plat::testing::pressKey('P', u'p', 0, f);
    });
    typeInto(InputNum, u"8888");  // the unlock code
    inDialog(vkEscape, 0);
    MainForm->getInvoice(u"QQ12345596", u"");
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(seen, (std::vector<std::string>{"發票明細|", UTF8Encode(kFailedCaption) + "|PQ"}));
    EXPECT_EQ(printer->jobs().size(), 1u);
    EXPECT_TRUE(sim->requests("setPrint.php").empty());
    EXPECT_EQ(text(invoice(), u"RePrint"), "true");
}

// A stored invoice from the middle of a batch of five, as the backend's lookup gives it.
SimOverride storedBatchInvoice()
{
    SimOverride stored;
    stored.body = R"({"repeat":5,"rp_tid":"28","InvNo":"QQ12345598","SN":"","Carrier":"","Donation":"",)"
                  R"("Credit":"0","CardNo":"0000","Total":50,"UID":"1002","Site":"71","RND":"1285",)"
                  R"("items":[{"tid":"28","tname":"接駁車","count":1,"price":50}],)"
                  R"("datetime":"2025-06-15 10:20:13","printed":false,"isback":false,"back_rnd":""})";
    return stored;
}

// A looked-up batch invoice still carries its place in the batch: its reprint records the print
// and issues nothing, also when the reprint comes out only at the second try.
TEST_F(ReprintTest, AReprintOfALookedUpBatchInvoiceIssuesNothing)
{
    login(u"1002", u"5678");
    sim->setOverride("getInvoice.php", storedBatchInvoice());
    struct Case {
        const char* what;
        bool failsFirst;
    } cases[] = {{"printed at once", false}, {"printed at the second try", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->clearLog();
        printer->clear();
        plat::testing::clearBoxes();
        printer->answerStatus(c.failsFirst ? 0x1A : 0x12);
        inDialog('P', u'p');
        if (c.failsFirst)
            inDialog('P', u'p', [this] { printer->answerStatus(0x12); });
        MainForm->getInvoice(u"QQ12345598", u"");
        ASSERT_TRUE(testfx::settle());
        ASSERT_TRUE(printer->waitForJobs(c.failsFirst ? 2 : 1, 5s));
        const auto records = sim->requests("setPrint.php");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].query("reprint"), "true");
        EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
        EXPECT_FALSE(MainForm->invoiceInUse());
    }
}

// The failed print of an invoice just issued hands its reprint the batch that waits for it; that
// road ends with it. A looked-up batch invoice reprinted later in the same run, after a sale or a
// batch whose first print failed and came out at the reprint, still only records its print.
TEST_F(ReprintTest, AfterAFailedFirstPrintALookedUpBatchInvoiceStillIssuesNothing)
{
    login(u"1002", u"5678");
    struct Case {
        const char* what;
        std::function<void()> road;  // the earlier issue, its first print failing, then reprinted
        size_t issued;               // the invoices that road saves
    } cases[] = {
        {"after a sale",
         [this] {
             order(MainForm->StringGrid1, FullTicket, 1);
             expectDialog(F1_Form, [](TForm* f) { plat::testing::pressKey(vkReturn, 0, 0, f); });
             inDialog('P', u'p', [this] { printer->answerStatus(0x12); });
             command(vkF1);
         },
         1},
        {"after a batch",
         [this] {
             inDialog('P', u'p', [this] { printer->answerStatus(0x12); });
             command(vkF8);
         },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->clearLog();
        printer->clear();
        seen.clear();
        printer->answerStatus(0x1A);  // the first print fails
        c.road();
        ASSERT_TRUE(testfx::settle());
        ASSERT_EQ(sim->requests("saveInvoice.php").size(), c.issued);
        ASSERT_EQ(sim->requests("setPrint.php").size(), c.issued);
        ASSERT_EQ(seen, (std::vector<std::string>{UTF8Encode(kFailedCaption) + "|PQ"}));

        // Then a stored invoice from the middle of a batch of five, reprinted from its dialog.
        sim->clearLog();
        printer->clear();
        sim->setOverride("getInvoice.php", storedBatchInvoice());
        inDialog('P', u'p');
        MainForm->getInvoice(u"QQ12345598", u"");
        ASSERT_TRUE(testfx::settle());
        sim->clearOverride("getInvoice.php");
        ASSERT_TRUE(printer->waitForJobs(1, 5s));
        const auto records = sim->requests("setPrint.php");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].rawPath, "/kovent/rest/setPrint.php?invno=QQ12345598&reprint=true");
        EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
        EXPECT_FALSE(MainForm->invoiceInUse());
    }
}

}  // namespace
