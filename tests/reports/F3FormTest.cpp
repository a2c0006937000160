/*
 * Tests the F3 invoice list window against a simulated backend (sim). Each test opens the form,
 * drives it with simulated clicks and keys, and then checks three things: the getF3.php and
 * getInvoice.php requests, the grid, total and title texts, and the message boxes shown. An
 * override set on sim replaces the answer for one path. It can be delayed, held or used a limited
 * number of times. Without an override the fixture's seeded data answers. Checks that depend on
 * finished requests run after testfx::settle returns true.
 */
#include "ReportFixture.h"

namespace {

using namespace reportfx;

// Three rows whose fields land in the grid columns of the same index: 1 is the invoice number, 4
// the amount text, 6 the status and 7 the note. The middle row has status 失敗, so it is left out of
// the totals the tests expect.
const char* const kReply = R"([
  ["09:01","QQ00000001","12348135","","500","71","成功","刷卡:4321"],
  ["09:02","QQ00000002","","/ABC9XY1","1,200","71","失敗","退"],
  ["09:03","QQ00000003","","","-300","71","成功","已退票"]
])";

class F3Test : public ReportFixture { };

TEST_F(F3Test, EachViewAsksOnceAndNamesItself)
{
    open(F3_Form);
    // The caption must end with the first ten characters of the main form's date label.
    const String date = Copy(MainForm->labDateTime->Text(), 1, 10);
    // The default view asks per cashier: an empty site and the uid from the main form.
    EXPECT_EQ(requestedPaths("getF3.php"), std::vector<std::string>{"/kovent/rest/getF3.php?site=&uid=1001"});
    EXPECT_EQ(F3_Form->Caption(), u"本日發票明細 " + date);
    EXPECT_EQ(F3_Form->labTitle->Text(), u"1001【王美玲】");
    // Column 6's header names the other party of the view, so it switches between 站台 and 售票員 with
    // the radio buttons.
    EXPECT_EQ(F3_Form->StringColumn6->Header, u"站台");
    // The seeded invoices of the cashier, as the backend keeps them.
    EXPECT_EQ(columnTexts(F3_Form->StringGrid1, 1), (std::vector<String>{u"QQ12345596", u"QQ12345597", u"QQ12345599"}));
    EXPECT_EQ(columnTexts(F3_Form->StringGrid1, 7), (std::vector<String>{u"", u"刷卡:5566", u"匯款"}));
    // The total is formatted with a thousands separator.
    EXPECT_EQ(F3_Form->lvTotal->Text(), u"3,380");

    // The log is cleared so that requestedPaths sees only the request caused by the switch.
    sim->clearLog();
    plat::testing::clickControl(F3_Form->rbSingleSite);
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(requestedPaths("getF3.php"), std::vector<std::string>{"/kovent/rest/getF3.php?site=71&uid="});
    EXPECT_EQ(F3_Form->labTitle->Text(), u"71【雲澗自然教育園區】");
    EXPECT_EQ(F3_Form->StringColumn6->Header, u"售票員");
    // The site view lists a fourth seeded row that the cashier view did not show.
    EXPECT_EQ(columnTexts(F3_Form->StringGrid1, 7), (std::vector<String>{u"", u"刷卡:5566", u"已退票", u"匯款"}));

    sim->clearLog();
    plat::testing::clickControl(F3_Form->rbSingleSite);
    ASSERT_TRUE(testfx::settle());
    // Clicking the radio button that is already checked must not refetch.
    EXPECT_TRUE(sim->requests("getF3.php").empty()) << "the checked view asks nothing";

    // The view chosen last holds for the next showing.
    F3_Form->Close();
    open(F3_Form);
    EXPECT_EQ(requestedPaths("getF3.php"), std::vector<std::string>{"/kovent/rest/getF3.php?site=71&uid="});
    // The main layout stays dimmed to half opacity while the window shows, and is restored on
    // close.
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 0.5f);
    F3_Form->Close();
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);
}

TEST_F(F3Test, FiltersFromTheEditsAndButtons)
{
    sim->setOverride("getF3.php", simAnswer(200, kReply));
    open(F3_Form);
    TStringGrid* grid = F3_Form->StringGrid1;
    ASSERT_TRUE(grid->Visible());
    // 500 + (-300) = 200; the failed row's 1,200 is not added.
    EXPECT_EQ(F3_Form->lvTotal->Text(), u"200");
    EXPECT_EQ(grid->Selected(), 0);
    EXPECT_TRUE(grid->IsFocused());

    // Edit2 gets text first so the test can see it cleared by the search from Edit1.
    F3_Form->Edit2->SetText(u"4321");
    F3_Form->Edit1->SetFocus();
    plat::testing::typeText(u"8135", F3_Form);
    // Return in Edit1 searches for "8135", which only the first row's third field contains.
    plat::testing::pressKey(vkReturn, 0, 0, F3_Form);
    EXPECT_EQ(columnTexts(grid, 1), std::vector<String>{u"QQ00000001"});
    EXPECT_EQ(F3_Form->Edit2->Text(), u"") << "a search from the first edit empties the second";
    EXPECT_EQ(F3_Form->lvTotal->Text(), u"500");

    F3_Form->Edit2->SetFocus();
    plat::testing::typeText(u"退", F3_Form);
    plat::testing::pressKey(vkReturn, 0, 0, F3_Form);
    // "退" matches the note "退" and the note "已退票". The total is -300 because the first match is
    // the failed row.
    EXPECT_EQ(columnTexts(grid, 1), (std::vector<String>{u"QQ00000002", u"QQ00000003"}));
    EXPECT_EQ(F3_Form->Edit1->Text(), u"");
    EXPECT_EQ(F3_Form->lvTotal->Text(), u"-300");

    F3_Form->Edit2->SetText(u"typed");
    // btnCrt keeps only the first row here, and btnBack below gives the same rows as typing 退.
    plat::testing::clickControl(F3_Form->btnCrt);
    EXPECT_EQ(columnTexts(grid, 1), std::vector<String>{u"QQ00000001"});
    EXPECT_EQ(F3_Form->Edit2->Text(), u"typed") << "the filter buttons leave the second edit";
    plat::testing::clickControl(F3_Form->btnBack);
    EXPECT_EQ(columnTexts(grid, 1), (std::vector<String>{u"QQ00000002", u"QQ00000003"}));

    F3_Form->Edit1->SetText(u"AB");
    plat::testing::clickControl(F3_Form->EditButton1);
    // "AB" appears only in the fourth field of the failed row, so the total drops to 0.
    EXPECT_EQ(columnTexts(grid, 1), std::vector<String>{u"QQ00000002"});
    EXPECT_EQ(F3_Form->lvTotal->Text(), u"0");
    EXPECT_TRUE(sim->requests("getF3.php").size() == 1) << "filters ask the backend nothing";

    // Writes into the grid change the grid only: the next fill shows the stored texts.
    grid->SetCells(6, 0, u"成功");
    plat::testing::clickControl(F3_Form->EditButton1);
    EXPECT_EQ(grid->Cells(6, 0), u"失敗");
}

TEST_F(F3Test, UpAndDownFromTheEdits)
{
    sim->setOverride("getF3.php", simAnswer(200, kReply));
    open(F3_Form);
    TStringGrid* grid = F3_Form->StringGrid1;
    struct Step {
        TEdit* edit;
        uint16_t key;
        int selected;
    };
    // Down or Up from either edit moves the selection by one row and focuses the grid. With three
    // rows the selection stops at 2 and at 0.
    const Step steps[] = {{F3_Form->Edit1, vkDown, 1}, {F3_Form->Edit2, vkDown, 2}, {F3_Form->Edit1, vkDown, 2},
                          {F3_Form->Edit2, vkUp, 1},   {F3_Form->Edit1, vkUp, 0},   {F3_Form->Edit1, vkUp, 0}};
    for (const Step& s : steps) {
        s.edit->SetFocus();
        plat::testing::pressKey(s.key, 0, 0, F3_Form);
        EXPECT_EQ(grid->Selected(), s.selected);
        EXPECT_TRUE(grid->IsFocused());
    }
    // In the grid itself the keys move the selection too.
    plat::testing::pressKey(vkEnd, 0, 0, F3_Form);
    EXPECT_EQ(grid->Selected(), 2);
    plat::testing::pressKey(vkUp, 0, 0, F3_Form);
    EXPECT_EQ(grid->Selected(), 1);
}

TEST_F(F3Test, RowsOpenTheirInvoiceWithoutRandomCode)
{
    open(F3_Form);
    TStringGrid* grid = F3_Form->StringGrid1;
    grid->SetFocus();
    // Row 1 of the seeded cashier view is QQ12345597, and grid row 2 is QQ12345599.
    grid->SetSelected(1);
    plat::testing::pressKey(vkReturn, 0, 0, F3_Form);
    ASSERT_TRUE(testfx::settle());
    plat::testing::mouseDoubleClickCell(grid, 3, 2);
    ASSERT_TRUE(testfx::settle());
    std::vector<std::string> bodies;
    for (const auto& r : sim->requests("getInvoice.php"))
        bodies.push_back(r.body);
    // Return on a selected row and a double-click on a cell both post the row's invoice number
    // with an empty rnd.
    EXPECT_EQ(bodies,
              (std::vector<std::string>{R"({"invno":"QQ12345597","rnd":""})", R"({"invno":"QQ12345599","rnd":""})"}));
    EXPECT_EQ(opened, (std::vector<String>{u"QQ12345597", u"QQ12345599"}));
}

TEST_F(F3Test, NothingToDoWithoutRowsOrReply)
{
    sim->setOverride("getF3.php", simAnswer(200, "[]"));
    open(F3_Form);
    EXPECT_EQ(F3_Form->StringGrid1->RowCount(), 0);
    EXPECT_EQ(F3_Form->lvTotal->Text(), u"0");
    // Even with no rows the window keeps its scaled 670 by 495 client size and is centred.
    const auto [width, height] = scaledSize(670, 495);
    EXPECT_EQ(F3_Form->ClientWidth(), width);
    EXPECT_EQ(F3_Form->ClientHeight(), height);
    expectCentred(F3_Form, 0);
    F3_Form->StringGrid1->SetFocus();
    plat::testing::pressKey(vkReturn, 0, 0, F3_Form);
    F3_Form->Edit1->SetFocus();
    plat::testing::pressKey(vkUp, 0, 0, F3_Form);
    EXPECT_TRUE(F3_Form->Edit1->IsFocused()) << "Up without rows does nothing";
    plat::testing::pressKey(vkDown, 0, 0, F3_Form);
    EXPECT_TRUE(F3_Form->StringGrid1->IsFocused()) << "Down focuses the grid";
    // With no rows, Down only moves focus: nothing is selected, and Return asks for no invoice.
    EXPECT_EQ(F3_Form->StringGrid1->Selected(), -1);
    ASSERT_TRUE(testfx::settle());
    EXPECT_TRUE(sim->requests("getInvoice.php").empty());

    // A reply that is no array leaves nothing to filter: the buttons do nothing.
    F3_Form->Close();
    // A JSON object instead of an array clears the stored reply, so the grid stays hidden.
    sim->setOverride("getF3.php", simAnswer(200, R"({"rows":[]})"));
    open(F3_Form);
    EXPECT_EQ(RESTDataModule->f3Data, nullptr);
    EXPECT_FALSE(F3_Form->StringGrid1->Visible());
    F3_Form->Edit2->SetText(u"x");
    plat::testing::clickControl(F3_Form->btnBack);
    EXPECT_FALSE(F3_Form->StringGrid1->Visible());
    // btnBack changes neither the grid nor Edit2 when there is no stored reply.
    EXPECT_EQ(F3_Form->Edit2->Text(), u"x");
}

TEST_F(F3Test, FailureTexts)
{
    struct Case {
        SimOverride answer;
        String box;
        bool keepsReply;
    };
    // Error statuses produce "F3取得網路失敗" with the code and a reason: the answer's own reason if
    // given, otherwise the standard one. A 200 with a body that is not a JSON array produces
    // "F3內容錯誤:" plus the body. Status 500 and a dropped connection both give the connection
    // message. keepsReply tells whether the earlier reply stays in f3Data.
    const Case cases[] = {
        {simAnswer(404, "gone"), u"F3取得網路失敗 404 Not Found", true},
        {simAnswer(403, "", "Nope"), u"F3取得網路失敗 403 Nope", true},
        {simAnswer(200, "not json"), u"F3內容錯誤:not json", false},
        {simAnswer(200, R"({"a":"甲"})"), u"F3內容錯誤:{\"a\":\"甲\"}", false},
        {simAnswer(500, "[]"), u"連線錯誤或逾時", true},
        {simDropped(), u"連線錯誤或逾時", true},
    };
    for (const Case& c : cases) {
        // A first open with kReply stores a reply, so each case can check whether the failure
        // keeps it.
        sim->setOverride("getF3.php", simAnswer(200, kReply));
        open(F3_Form);
        F3_Form->Close();
        forget();
        sim->setOverride("getF3.php", c.answer);
        open(F3_Form);
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{c.box}) << testfx::utf8(c.box);
        EXPECT_FALSE(F3_Form->AniIndicator1->Visible());
        EXPECT_FALSE(F3_Form->StringGrid1->Visible()) << "the grid stays hidden until a reply is filled in";
        EXPECT_EQ(RESTDataModule->f3Data != nullptr, c.keepsReply) << testfx::utf8(c.box);
        // A kept reply can still be filtered even though the grid was hidden by the failure.
        if (c.keepsReply) {
            plat::testing::clickControl(F3_Form->btnBack);
            EXPECT_EQ(columnTexts(F3_Form->StringGrid1, 1), (std::vector<String>{u"QQ00000002", u"QQ00000003"}));
        }
        F3_Form->Close();
    }
}

TEST_F(F3Test, OnlyTheLatestRequestIsShown)
{
    // The first request is answered after 600 ms, and only once. The radio click then gets the
    // default answer without delay.
    SimOverride slow = simAnswer(200, kReply);
    slow.delayMs = 600;
    slow.times = 1;
    sim->setOverride("getF3.php", slow);
    F3_Form->Show();
    ASSERT_TRUE(sim->waitForRequests("getF3.php", 1, 5000));
    plat::testing::clickControl(F3_Form->rbSingleSite);  // the default answer, at once
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(sim->requests("getF3.php").size(), 2u);
    // The four site-view rows and the site title show, and no box appears, so the late kReply
    // answer is dropped.
    EXPECT_EQ(columnTexts(F3_Form->StringGrid1, 1),
              (std::vector<String>{u"QQ12345596", u"QQ12345597", u"QQ12345598", u"QQ12345599"}));
    EXPECT_EQ(F3_Form->labTitle->Text(), u"71【雲澗自然教育園區】");
    EXPECT_TRUE(testfx::boxTexts().empty());
}

TEST_F(F3Test, QueryValuesAreEncoded)
{
    // The uid contains characters that are special in a query.
    MainForm->labUID->SetText(u"A&uid=B #號");
    open(F3_Form);
    EXPECT_EQ(requestedPaths("getF3.php"),
              std::vector<std::string>{"/kovent/rest/getF3.php?site=&uid=A%26uid%3DB%20%23%E8%99%9F"});
    // Decoding the sent query gives back the exact uid.
    EXPECT_EQ(sim->requests("getF3.php")[0].query("uid"), "A&uid=B #號");
}

TEST_F(F3Test, OpenedByTheF3KeyAndLeftByEsc)
{
    // Any other modal form is cancelled. Once the F3 window has settled, it gets Escape.
    onModal = [](TForm* form) {
        if (form != F3_Form) {
            form->SetModalResult(mrCancel);
            return;
        }
        ASSERT_TRUE(testfx::settle());
        plat::testing::pressKey(vkEscape, 0, 0, F3_Form);
    };
    MainForm->StringGrid1->SetFocus();
    // F3 pressed on the main grid opens the window modally, and Escape closes it after a single
    // request.
    plat::testing::pressKey(vkF3, 0, 0, MainForm);
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(shown, std::vector<TForm*>{F3_Form});
    EXPECT_FALSE(F3_Form->Visible());
    EXPECT_EQ(sim->requests("getF3.php").size(), 1u);
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);
}

}  // namespace

namespace {

class F3BusyTest : public reportfx::ReportFixture { };

// An earlier request that ends while a later one still runs leaves the indicator on: the window
// is still waiting for the reply that it will show.
TEST_F(F3BusyTest, AnEarlierReplyLeavesTheIndicatorOnWhileTheLatestRuns)
{
    // The first request gets no answer until it is released.
    SimOverride held;
    held.noAnswer = true;
    held.times = 1;
    sim->setOverride("getF3.php", held);
    F3_Form->Show();
    ASSERT_TRUE(sim->waitForRequests("getF3.php", 1, 5000));
    // The second request goes to the default answer after 1.5 s.
    SimOverride slow;
    slow.passThrough = true;
    slow.delayMs = 1500;
    slow.times = 1;
    sim->setOverride("getF3.php", slow);
    plat::testing::clickControl(F3_Form->rbSingleSite);
    ASSERT_TRUE(sim->waitForRequests("getF3.php", 2, 5000));
    sim->releaseHeldRequests();  // the first request ends without an answer
    // Once only the second call runs, the indicator must still show and no error box may appear.
    ASSERT_TRUE(plat::testing::waitUntil([] { return plat::runningCalls() == 1; }, 5000));
    EXPECT_TRUE(F3_Form->AniIndicator1->Visible());
    EXPECT_TRUE(testfx::boxTexts().empty());
    ASSERT_TRUE(testfx::settle());
    EXPECT_FALSE(F3_Form->AniIndicator1->Visible());
    EXPECT_EQ(F3_Form->StringGrid1->RowCount(), 4);
    EXPECT_TRUE(testfx::boxTexts().empty());
}

}  // namespace
