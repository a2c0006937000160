/*
 * Tests how MainForm->getInvNo draws the next invoice number from the simulated backend. In the
 * table test, each case first resets to the simulator's normal number and then installs one reply
 * for getInvNo.php. It then checks the boxes shown, the number left in currentInvNo and edtInvNo,
 * the busy indicator, the recomputed totals and the cleared buyer fields. The other two tests show
 * that the site sent is read from labSite, and that a site without a number range leaves the
 * number empty until an F4 menu display draws again.
 */
#include <gtest/gtest.h>

#include "SalesWindowFixture.h"

namespace {

// Adds helpers that fill and check the three buyer fields, which every call of getInvNo is
// expected to empty.
class InvoiceNumberTest : public salesfx::SalesWindowFixture {
protected:
    void fillBuyerFields()
    {
        // Non-empty values, so that clearing them is visible in expectBuyerFieldsEmpty.
        MainForm->edtSN->SetText(u"24536806");
        MainForm->edtCarrier->SetText(u"/ABC9XY1");
        MainForm->edtDonation->SetText(u"8585");
    }
    void expectBuyerFieldsEmpty(const std::string& label)
    {
        EXPECT_EQ(MainForm->edtSN->Text(), u"") << label;
        EXPECT_EQ(MainForm->edtCarrier->Text(), u"") << label;
        EXPECT_EQ(MainForm->edtDonation->Text(), u"") << label;
    }
};

TEST_F(InvoiceNumberTest, EveryOutcomeOfTheRequest)
{
    login();
    ASSERT_EQ(MainForm->currentInvNo, u"QQ12345600");
    // Reorders the arguments so the table reads status, reason, body, while simAnswer takes
    // status, body, reason.
    const auto answer = [](int status, const std::string& reason, const std::string& body) {
        return simAnswer(status, body, reason);
    };
    const SimOverride silent = simSilent();
    const SimOverride dropped = simDropped();
    struct Case {
        const char* name;
        SimOverride reply;
        std::vector<String> boxes;
        String number;  // afterwards; "kept" cases keep the number drawn before
    };
    // The number login drew (asserted above); the network failure cases leave it in place.
    const String kept = u"QQ12345600";
    const String noTrack = u"本站台未分配當期發票字軌(或已用完)";
    // A 200 reply with a non-empty InvNo is taken whatever its status. A 200 reply whose number is
    // empty, missing, or not inside an object shows the noTrack box and empties the number. A 404
    // puts the status and the reason in the box, using "Not Found" when the reply gives none. 503,
    // silence and a dropped connection share one message and keep the number.
    const Case cases[] = {
        {"a number", answer(200, "", R"({"status":"OK","InvNo":"QQ12345678"})"), {}, u"QQ12345678"},
        {"a number beside a failed status",
         answer(200, "", R"({"status":"ERR","InvNo":"QQ12345679"})"),
         {},
         u"QQ12345679"},
        {"an empty number", answer(200, "", R"({"status":"ERR","InvNo":""})"), {noTrack}, u""},
        {"no number", answer(200, "", R"({"status":"OK"})"), {noTrack}, u""},
        {"no JSON", answer(200, "", "<html>502</html>"), {noTrack}, u""},
        {"no object", answer(200, "", R"(["QQ12345678"])"), {noTrack}, u""},
        {"404", answer(404, "", ""), {u"發票號取得網路失敗 404 Not Found"}, kept},
        {"404 with its own reason", answer(404, "Track Closed", ""), {u"發票號取得網路失敗 404 Track Closed"}, kept},
        {"503", answer(503, "", ""), {u"連線錯誤或逾時"}, kept},
        {"no answer", silent, {u"連線錯誤或逾時"}, kept},
        {"dropped connection", dropped, {u"連線錯誤或逾時"}, kept},
    };
    for (const auto& c : cases) {
        // Without clearing, the reset request below would get the previous case's reply instead of
        // the simulator's own number.
        sim->clearOverrides();
        MainForm->getInvNo(u"", 0);  // back to the number of the simulator's track
        // Waits for the reset to finish, so that no reply from it can land inside the case being
        // checked.
        ASSERT_TRUE(testfx::settle());
        ASSERT_EQ(MainForm->currentInvNo, kept) << c.name;

        sim->setOverride("getInvNo.php", c.reply);
        RESTDataModule->RESTClient1->ReadTimeout = 400;  // short only for the test
        fillBuyerFields();
        // A value that can only become "0" if the totals are recomputed (checked below).
        MainForm->edtTotal->SetText(u"stale");
        // Forgets earlier events so that the single request and the boxes checked below belong to
        // this case alone.
        forgetEvents();
        MainForm->getInvNo(u"", 0);
        // The buyer data of the sale before is gone as soon as the request has started.
        expectBuyerFieldsEmpty(c.name);
        // Checked before settling: the indicator shows while the request is still out.
        EXPECT_TRUE(MainForm->AniIndicator1->Visible()) << c.name;
        ASSERT_TRUE(testfx::settle());
        // Restores the normal timeout before any later request goes out.
        RESTDataModule->RESTClient1->ReadTimeout = 30000;
        // Lets go of any request the simulator still holds, so none is left over for the next
        // case.
        sim->releaseHeldRequests();

        ASSERT_EQ(sim->requests("getInvNo.php").size(), 1u) << c.name;
        // Site 71 is the one the login put on the sales window.
        EXPECT_EQ(sim->requests("getInvNo.php")[0].rawPath, "/kovent/rest/getInvNo.php?site=71") << c.name;
        EXPECT_EQ(testfx::boxTexts(), c.boxes) << c.name;
        EXPECT_EQ(MainForm->currentInvNo, c.number) << c.name;
        EXPECT_EQ(MainForm->edtInvNo->Text(), c.number) << c.name;
        EXPECT_FALSE(MainForm->AniIndicator1->Visible()) << c.name;
        EXPECT_FALSE(MainForm->AniIndicator1->Enabled()) << c.name;
        EXPECT_EQ(MainForm->edtTotal->Text(), u"0") << c.name;  // the totals are recomputed in every case
        expectBuyerFieldsEmpty(c.name);
    }
}

TEST_F(InvoiceNumberTest, TheSiteIsTheOneTheSalesWindowShows)
{
    login();
    // Site 7Q gets prefix ZZ and the range 10000000 to 10000009, so its first number is
    // ZZ10000000.
    sim->addInvoiceRange("7Q", "ZZ", 10000000, 10000009);
    // Only the label changes, which shows that the site query is taken from labSite when the
    // request is made.
    MainForm->labSite->SetText(u"7Q");
    forgetEvents();
    MainForm->getInvNo(u"", 0);
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(sim->requests("getInvNo.php").at(0).rawPath, "/kovent/rest/getInvNo.php?site=7Q");
    EXPECT_EQ(MainForm->currentInvNo, u"ZZ10000000");
}

TEST_F(InvoiceNumberTest, ASiteWithoutNumbersLeavesTheNumberEmptyAfterEveryMenuDisplay)
{
    // The range is cleared before login, so the draw made by the login finds no number and shows
    // the no-track message once.
    sim->clearInvoiceRanges("71");
    login();
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"本站台未分配當期發票字軌(或已用完)"});
    EXPECT_EQ(MainForm->currentInvNo, u"");
    EXPECT_EQ(MainForm->edtInvNo->Text(), u"");
    // With a range in place, the F4 menu display draws again: the first number of the range, and
    // no box.
    sim->setInvoiceRange("71", "QQ", 12345700, 12345799);
    forgetEvents();
    command(vkF4);
    EXPECT_TRUE(plat::testing::boxes().empty());
    EXPECT_EQ(MainForm->edtInvNo->Text(), u"QQ12345700");
}

}  // namespace
