/*
 * Exercises the F5 window through the report fixture and the request simulator. A test opens
 * F5_Form or calls getF5, and the window asks getF5_new.php. The test then reads the request
 * paths, the four invoice grids, the six sum labels, the message boxes and the window's geometry.
 * A reply is either seeded or set with sim->setOverride before the request, and every check
 * follows testfx::settle or a wait. Overrides with delayMs and times show how a slow or superseded
 * reply is treated. Two more fixtures check how query values are encoded and the client size at
 * one exact scale.
 */
#include "ReportFixture.h"

namespace {

using namespace reportfx;

// Four lists, in the order of lvSum1 to lvSum4: two rows, a row whose only key is a numeric total,
// one negative row, and none. "1,000" adds nothing to its subtotal, so the sums come to 1,200,
// 500, -300 and 0. Cash totals lists 1, 3 and 4 (1200 - 300 + 0 = 900) and card is list 2 (500).
const char* const kReply = R"([
  [{"invno":"QQ00000001","sn":"","total":"1200"},{"invno":"QQ00000002","sn":"22099131","total":"1,000"}],
  [{"total":500}],
  [{"invno":"QQ00000003","sn":"","total":"-300"}],
  []
])";

class F5Test : public ReportFixture {
protected:
    // The six sum labels in a fixed order, lvSum1 to lvSum4 and then the cash and card totals;
    // every expected vector below follows this order.
    std::vector<String> sums()
    {
        return {F5_Form->lvSum1->Text(), F5_Form->lvSum2->Text(),    F5_Form->lvSum3->Text(),
                F5_Form->lvSum4->Text(), F5_Form->lvCashTot->Text(), F5_Form->lvCreditTot->Text()};
    }
};

// The cashier's view asks by uid with an empty site. Clicking the single-site button asks again by
// site with an empty uid, and clicking the already checked button once more sends nothing.
TEST_F(F5Test, EachViewAsksOnceAndNamesItself)
{
    open(F5_Form);
    EXPECT_EQ(requestedPaths("getF5_new.php"), std::vector<std::string>{"/kovent/rest/getF5_new.php?site=&uid=1001"});
    // The caption ends with the first ten characters of the sales window's date and time label,
    // since Copy counts from 1.
    EXPECT_EQ(F5_Form->Caption(), u"銷售發票統計 " + Copy(MainForm->labDateTime->Text(), 1, 10));
    EXPECT_EQ(F5_Form->labTitle->Text(), u"1001【王美玲】");
    // The seeded day of the cashier: two cash sales, a card sale and a remittance.
    EXPECT_EQ(columnTexts(F5_Form->StringGrid1, 0), std::vector<String>{u"QQ12345596"});
    EXPECT_EQ(columnTexts(F5_Form->StringGrid2, 0), (std::vector<String>{u"QQ12345597", u"QQ12345599"}));
    // Cash 380 is lvSum1 + lvSum3 + lvSum4 = 380 + 0 + 0, and card 3,000 equals lvSum2, the same
    // split that kReply follows.
    EXPECT_EQ(sums(), (std::vector<String>{u"380", u"3,000", u"0", u"0", u"380", u"3,000"}));

    // The log is cleared so the next check sees only the request the click causes.
    sim->clearLog();
    plat::testing::clickControl(F5_Form->rbSingleSite);
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(requestedPaths("getF5_new.php"), std::vector<std::string>{"/kovent/rest/getF5_new.php?site=71&uid="});
    EXPECT_EQ(F5_Form->labTitle->Text(), u"71【雲澗自然教育園區】");
    EXPECT_EQ(columnTexts(F5_Form->StringGrid3, 0), std::vector<String>{u"QQ12345598"}) << "the refund of the site";
    // lvSum3 of the site's view shows -100, that list's negative subtotal.
    EXPECT_EQ(F5_Form->lvSum3->Text(), u"-100");

    sim->clearLog();
    // A second click on the checked button leaves the view unchanged, so no request follows.
    plat::testing::clickControl(F5_Form->rbSingleSite);
    ASSERT_TRUE(testfx::settle());
    EXPECT_TRUE(sim->requests("getF5_new.php").empty());
}

TEST_F(F5Test, ListsSubtotalsTotalsAndPlace)
{
    // The override stays for every request of this test, so open receives kReply.
    sim->setOverride("getF5_new.php", simAnswer(200, kReply));
    open(F5_Form);
    // Column 2 shows each total as sent, "1,000" with its comma, though that text adds nothing to
    // lvSum1.
    EXPECT_EQ(columnTexts(F5_Form->StringGrid1, 2), (std::vector<String>{u"1200", u"1,000"}));
    // A row without invno and sn shows "ERR" in both columns, while its numeric total 500 still
    // counts in lvSum2.
    EXPECT_EQ(columnTexts(F5_Form->StringGrid2, 0), std::vector<String>{u"ERR"});
    EXPECT_EQ(columnTexts(F5_Form->StringGrid2, 1), std::vector<String>{u"ERR"});
    // An empty list leaves its grid with no rows at all.
    EXPECT_EQ(F5_Form->StringGrid4->RowCount(), 0);
    EXPECT_EQ(sums(), (std::vector<String>{u"1,200", u"500", u"-300", u"0", u"900", u"500"}));
    // The design size 670 x 534 is scaled by the sales layout's pixel height over 600 and then
    // truncated; at a height of 600 the client area is exactly 670 x 534.
    const auto [width, height] = scaledSize(670, 534);
    EXPECT_EQ(F5_Form->ClientWidth(), width);
    EXPECT_EQ(F5_Form->ClientHeight(), height);
    // The window is centred over the sales window and lowered by 10 pixels, within 2 pixels.
    expectCentred(F5_Form, 10);
    // The sales layout stays half transparent while the window is open; the late-reply test checks
    // it back at 1 after closing.
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 0.5f);
}

// Each failing reply must leave one message box with its text and keep the sums and lists of the
// last good reply. Arrays with fewer than four lists, or with a non-list among them, give the
// content message. JSON that is not an array, or no JSON at all, gives the json message. A 404
// gives its status line. A 500, even with a good body, and a dropped connection both give the
// connection message.
TEST_F(F5Test, MalformedRepliesChangeNothing)
{
    struct Case {
        SimOverride answer;
        String box;
    };
    const Case cases[] = {
        {simAnswer(200, "[]"), u"F5內容錯誤"},
        {simAnswer(200, "[[],[],[]]"), u"F5內容錯誤"},
        {simAnswer(200, R"([[],[],{},[]])"), u"F5內容錯誤"},
        {simAnswer(200, R"({"a":1})"), u"jsonF5連網失敗"},
        {simAnswer(200, "<html>"), u"jsonF5連網失敗"},
        {simAnswer(404, ""), u"選單取得網路失敗 404 Not Found"},
        {simAnswer(500, kReply), u"連線錯誤或逾時"},
        {simDropped(), u"連線錯誤或逾時"},
    };
    sim->setOverride("getF5_new.php", simAnswer(200, kReply));
    open(F5_Form);
    const std::vector<String> before = sums();
    for (const Case& c : cases) {
        // Called before each case, since each case expects exactly one box.
        forget();
        sim->setOverride("getF5_new.php", c.answer);
        // getF5 reloads the open window without showing it again.
        F5_Form->getF5();
        ASSERT_TRUE(testfx::settle());
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{c.box}) << testfx::utf8(c.box);
        EXPECT_EQ(sums(), before) << testfx::utf8(c.box);
        // The lists of the good kReply stay in grid 1.
        EXPECT_EQ(columnTexts(F5_Form->StringGrid1, 0), (std::vector<String>{u"QQ00000001", u"QQ00000002"}));
        // The busy indicator is hidden again after each failure.
        EXPECT_FALSE(F5_Form->AniIndicator1->Visible());
    }
}

// The window is shown again with a reply delayed 400 ms and closed as soon as the request is
// logged. The reply that arrives after closing must not keep the sales layout dimmed, fill the
// grids or raise a box.
TEST_F(F5Test, ALateReplyAfterClosingIsDropped)
{
    open(F5_Form);
    F5_Form->Close();
    // Called after the first close, so only the late reply could add a box.
    forget();
    SimOverride slow = simAnswer(200, kReply);
    slow.delayMs = 400;
    sim->setOverride("getF5_new.php", slow);
    F5_Form->Show();
    // Waits up to 5000 ms for the request to reach the simulator, so Close comes while the reply
    // is still delayed.
    ASSERT_TRUE(sim->waitForRequests("getF5_new.php", 1, 5000));
    F5_Form->Close();
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);
    EXPECT_EQ(columnTexts(F5_Form->StringGrid1, 0), std::vector<String>{u"QQ12345596"}) << "the previous lists stay";
    EXPECT_TRUE(testfx::boxTexts().empty());
}

// Three actions each post getInvoice.php with their row's invoice number: Enter on the selected
// row of grid 1, a double click on grid 3, and Enter on the empty grid 4. The fixture cancels each
// invoice dialog at once.
TEST_F(F5Test, RowsOpenTheirInvoiceThroughTheirGrid)
{
    sim->setOverride("getF5_new.php", simAnswer(200, kReply));
    open(F5_Form);
    F5_Form->StringGrid1->SetFocus();
    // Row 1 is the second row, QQ00000002.
    F5_Form->StringGrid1->SetSelected(1);
    plat::testing::pressKey(vkReturn, 0, 0, F5_Form);
    ASSERT_TRUE(testfx::settle());
    // The click lands on column 2, the total, yet the body carries the row's invoice number.
    plat::testing::mouseDoubleClickCell(F5_Form->StringGrid3, 2, 0);
    ASSERT_TRUE(testfx::settle());
    F5_Form->StringGrid4->SetFocus();
    plat::testing::pressKey(vkReturn, 0, 0, F5_Form);  // an empty list: an empty number, as it stands
    ASSERT_TRUE(testfx::settle());
    std::vector<std::string> bodies;
    for (const auto& r : sim->requests("getInvoice.php"))
        bodies.push_back(r.body);
    // One body per action, in order, each with an empty rnd.
    EXPECT_EQ(bodies,
              (std::vector<std::string>{R"({"invno":"QQ00000002","rnd":""})", R"({"invno":"QQ00000003","rnd":""})",
                                        R"({"invno":"","rnd":""})"}));
}

// Only the first request gets kReply, delayed 600 ms (times = 1); getF5 then asks again and gets
// the seeded answer. Grid 1 shows the seeded QQ12345596, so the slow first reply is not drawn over
// the newer one.
TEST_F(F5Test, OnlyTheLatestRequestIsFilled)
{
    SimOverride slow = simAnswer(200, kReply);
    slow.delayMs = 600;
    slow.times = 1;
    sim->setOverride("getF5_new.php", slow);
    F5_Form->Show();
    ASSERT_TRUE(sim->waitForRequests("getF5_new.php", 1, 5000));
    F5_Form->getF5();  // as the card change reloads the window
    ASSERT_TRUE(testfx::settle());
    // kReply would have put QQ00000001 here.
    EXPECT_EQ(columnTexts(F5_Form->StringGrid1, 0), std::vector<String>{u"QQ12345596"});
}

}  // namespace

namespace {

class F5RequestTest : public reportfx::ReportFixture { };

TEST_F(F5RequestTest, QueryValuesAreEncoded)
{
    // The character is sent as its three UTF-8 bytes and "=" as %3D, so the uid cannot end its own
    // parameter.
    MainForm->labUID->SetText(u"王=1");
    open(F5_Form);
    EXPECT_EQ(requestedPaths("getF5_new.php"),
              std::vector<std::string>{"/kovent/rest/getF5_new.php?site=&uid=%E7%8E%8B%3D1"});
}

}  // namespace

namespace {

class F5GeometryTest : public reportfx::ReportFixture { };

// The scale is single precision, the product double precision: 1080 / 600 lies just below 1.8.
TEST_F(F5GeometryTest, ALayoutOf1080GivesTheClientAreaCutFromTheExactProduct)
{
    // Waits up to 2000 ms until the sales layout has taken the new height, before the window is
    // sized from it.
    MainForm->SetClientSize(1440, 1080);
    ASSERT_TRUE(plat::testing::waitUntil([] { return MainForm->ScaledLayout1->PixelHeight() == 1080; }, 2000));
    open(F5_Form);
    // The float scale 1080 / 600.0f lies just under 1.8. Times 670 in double, it lands just under
    // 1206 and truncates to 1205; times 534, it lands just under 961.2 and gives 961.
    EXPECT_EQ(F5_Form->ClientWidth(), 1205);
    EXPECT_EQ(F5_Form->ClientHeight(), 961);
    reportfx::expectCentred(F5_Form, 10);
}

}  // namespace
