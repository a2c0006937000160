/*
 * Tests MainForm->setPrint, which records a printed invoice document with setPrint.php on the
 * simulated backend, along with what follows from it. That includes the invoices grid row, notice
 * boxes, fetching the next number with getInvNo.php, storing further batch invoices, and the
 * message shown on failure. SetUp logs in, makes setPrint.php answer OK, and then clears the
 * request log and message boxes, so each test counts only its own requests. record() parses a
 * document, keeps it as the fixture's member, passes it to setPrint and waits until everything has
 * settled.
 */
#include <gtest/gtest.h>

#include "SaleFixture.h"

namespace {

using namespace salefx;

class PrintRecord : public SaleFixture {
protected:
    void SetUp() override
    {
        SaleFixture::SetUp();
        login(u"1002", u"5678");
        recordsSucceed();
        sim->clearLog();
        plat::testing::clearBoxes();
    }

    void recordsSucceed()
    {
        // Tests that need a failing record replace this override with their own.
        SimOverride ok;
        ok.body = R"({"status":"OK"})";
        sim->setOverride("setPrint.php", ok);
    }

    // Records a print of the document and waits for everything it leads to.
    void record(const std::string& json)
    {
        auto parsed = parse(json);
        // An ASSERT inside this helper returns only from record, not from the test.
        ASSERT_TRUE(parsed && parsed->AsObject()) << json;
        // The document is kept beyond the call so tests can compare the request body with
        // document->ToJSON().
        document.reset(parsed.release()->AsObject());
        MainForm->setPrint(document.get());
        ASSERT_TRUE(testfx::settle());
    }

    std::unique_ptr<TJSONObject> document;
};

TEST_F(PrintRecord, QueryAndBodyFollowTheNumberAndTheReprintFlag)
{
    struct Case {
        std::string document;
        std::string path;
        bool body;
    };
    // invno comes from InvNo and is empty when InvNo is missing. reprint is true only for RePrint
    // "true", and with a duplicate key the first value wins. A body is sent only for the exact
    // number "free", so "FREE" sends none.
    const Case cases[] = {
        {R"({"InvNo":"free","RND":"1234","items":[{"tname":"免費票"}],"printed":true})",
         "/kovent/rest/setPrint.php?invno=free&reprint=false", true},
        {R"({"InvNo":"QQ12345600","printed":true})", "/kovent/rest/setPrint.php?invno=QQ12345600&reprint=false", false},
        {R"({"InvNo":"QQ12345600","RePrint":"true","printed":false,"printed":true})",
         "/kovent/rest/setPrint.php?invno=QQ12345600&reprint=true", false},
        {R"({"InvNo":"QQ12345600","RePrint":"true","RePrint":"false"})",
         "/kovent/rest/setPrint.php?invno=QQ12345600&reprint=true", false},
        {R"({"SN":""})", "/kovent/rest/setPrint.php?invno=&reprint=false", false},
        {R"({"InvNo":"FREE"})", "/kovent/rest/setPrint.php?invno=FREE&reprint=false", false},
        // A value that would end its own pair or the query goes out encoded.
        {R"({"InvNo":"QQ1&reprint=true#x 號"})",
         "/kovent/rest/setPrint.php?invno=QQ1%26reprint%3Dtrue%23x%20%E8%99%9F&reprint=false", false},
        {R"({"InvNo":"QQ12345600","RePrint":"true&invno=QQ0#x 是"})",
         "/kovent/rest/setPrint.php?invno=QQ12345600&reprint=true%26invno%3DQQ0%23x%20%E6%98%AF", false},
    };
    for (const Case& c : cases) {
        sim->clearLog();
        record(c.document);
        const auto requests = sim->requests("setPrint.php");
        ASSERT_EQ(requests.size(), 1u) << c.document;
        EXPECT_EQ(requests[0].rawPath, c.path) << c.document;
        EXPECT_EQ(requests[0].body, c.body ? UTF8Encode(document->ToJSON()) : "") << c.document;
        if (c.body) {
            EXPECT_NE(requests[0].body.find(R"("tname":"\u514D\u8CBB\u7968")"), std::string::npos)
                << "escaped as on the wire";
        }
    }
}

TEST_F(PrintRecord, TheTodaysInvoicesRowOfAReprintTurnsToSuccess)
{
    struct Case {
        const char* what;
        bool visible;
        int selected;
        const char16_t* before;
        const char16_t* after;
    };
    // Only the selected row changes, and only from exactly 失敗 to 成功, with the window visible. A
    // trailing space, no selection or a hidden window leaves the text as it is.
    const Case cases[] = {
        {"failed row, window open", true, 1, u"失敗", u"成功"},
        {"printed row", true, 1, u"成功", u"成功"},
        {"other text", true, 1, u"失敗 ", u"失敗 "},
        {"nothing selected", true, -1, u"失敗", u"失敗"},
        {"window closed", false, 1, u"失敗", u"失敗"},
    };
    TStringGrid* grid = F3_Form->StringGrid1;
    ASSERT_EQ(grid->ColumnCount(), 8);
    for (const Case& c : cases) {
        // The window fills itself from the backend when shown; the rows of the case come after.
        if (c.visible) {
            // Showing the window refills the grid, so the case's rows are written afterwards.
            F3_Form->Show();
            ASSERT_TRUE(testfx::settle());
        }
        grid->SetRowCount(3);
        for (int row = 0; row < 3; ++row)
            grid->SetCells(6, row, c.before);
        grid->SetSelected(c.selected);
        record(R"({"InvNo":"QQ12345598","RePrint":"true","printed":true})");
        EXPECT_EQ(grid->Cells(6, 1), c.after) << c.what;
        EXPECT_EQ(grid->Cells(6, 0), c.before) << c.what << ": only the selected row";
        EXPECT_EQ(grid->Cells(6, 2), c.before) << c.what << ": only the selected row";
        F3_Form->Hide();
    }
}

TEST_F(PrintRecord, ANoticeOnlyWhenTheInvoiceAsksForOne)
{
    struct Case {
        const char* document;
        std::vector<String> boxes;
    };
    // A box appears only for PopUp true, or for the string "true" in any case and with surrounding
    // spaces. "yes" gives none, and the number free gets its own, longer text.
    const Case cases[] = {
        {R"({"InvNo":"QQ12345600","PopUp":false})", {}},
        {R"({"InvNo":"QQ12345600"})", {}},
        {R"({"InvNo":"QQ12345600","PopUp":true})", {u"發票列印成功"}},
        {R"({"InvNo":"free","PopUp":true})", {u"免費票列印成功\n\n若免費票印錯，不需退票，可再開立負數的免費票沖抵"}},
        {R"({"InvNo":"free","PopUp":" TRUE "})",
         {u"免費票列印成功\n\n若免費票印錯，不需退票，可再開立負數的免費票沖抵"}},
        {R"({"InvNo":"QQ12345600","PopUp":"yes"})", {}},
    };
    for (const Case& c : cases) {
        plat::testing::clearBoxes();
        record(c.document);
        EXPECT_EQ(testfx::boxTexts(), c.boxes) << c.document;
        // Exactly one next-number request follows each record, after any box.
        EXPECT_EQ(sim->requests("getInvNo.php").size(), 1u) << c.document << ": the menu comes back after the box";
        sim->clearLog();
    }
}

TEST_F(PrintRecord, OnlyAFirstPrintWithMoreToComeGoesOnWithItsBatch)
{
    struct Case {
        const char* document;
        size_t furtherInvoices;
    };
    // A repeat of n, as a number or a numeric string, stores n − 1 further invoices. Their repeat
    // counts down: repeat 3 stores "2" and then "1", and makes three getInvNo.php requests. A
    // repeat of one or less, a missing one or one that is no number stores nothing.
    const Case cases[] = {
        {R"({"InvNo":"QQ12345600","repeat":3,"rp_tid":"28"})", 2},
        {R"({"InvNo":"QQ12345600","repeat":"2","rp_tid":"28"})", 1},
        {R"({"InvNo":"QQ12345600","repeat":1,"rp_tid":"28"})", 0},
        {R"({"InvNo":"QQ12345600","repeat":0,"rp_tid":"28"})", 0},
        {R"({"InvNo":"QQ12345600","repeat":-4,"rp_tid":"28"})", 0},
        {R"({"InvNo":"QQ12345600","repeat":"many","rp_tid":"28"})", 0},
        {R"({"InvNo":"QQ12345600","rp_tid":"28"})", 0},
        // A reprint of a stored batch invoice records the print and nothing more.
        {R"({"InvNo":"QQ12345600","repeat":5,"rp_tid":"28","RePrint":"true"})", 0},
    };
    for (const Case& c : cases) {
        sim->clearLog();
        record(c.document);
        const auto saves = storedDocuments();
        EXPECT_EQ(saves.size(), c.furtherInvoices) << c.document;
        for (size_t i = 0; i < saves.size(); ++i) {
            EXPECT_EQ(text(saves[i].get(), u"repeat"), std::to_string(c.furtherInvoices - i)) << c.document;
            EXPECT_EQ(text(saves[i].get(), u"rp_tid"), "28") << c.document;
        }
        // Whatever came before, the counter ends at a fresh menu with the next number.
        EXPECT_EQ(sim->requests("getInvNo.php").size(), c.furtherInvoices + 1) << c.document;
        // The first grid cell showing 全票 is how the test sees that the menu is back.
        EXPECT_EQ(MainForm->StringGrid1->Cells(0, 0), u"全票") << c.document;
    }
}

TEST_F(PrintRecord, AFailedRecordIsShownAndStartsNothingMore)
{
    struct Case {
        const char* what;
        SimOverride reply;
        const char16_t* message;
    };
    const SimOverride dropped = simDropped();
    // An HTTP error shows its code and text. A 200 reply that is no object, or that lacks status
    // OK, shows the error text when it has one and a fixed message otherwise. A 500 reply or a
    // dropped connection shows the connection message.
    const Case cases[] = {
        {"404", simAnswer(404, "", "Not Found"), u"列印[網路失敗] 404 Not Found"},
        {"HTML page", simAnswer(200, "<html></html>"), u"列印儲存失敗"},
        {"JSON but no object", simAnswer(200, "true"), u"列印儲存失敗"},
        {"refused without reason", simAnswer(200, R"({"status":"ERR"})"), u"列印儲存失敗"},
        {"refused with reason", simAnswer(200, R"({"status":"NG","error":"查無此發票號碼，列印記錄失敗"})"),
         u"查無此發票號碼，列印記錄失敗"},
        {"no status", simAnswer(200, R"({"error":"?"})"), u"?"},
        {"500", simAnswer(500, "down"), u"連線錯誤或逾時"},
        {"dropped", dropped, u"連線錯誤或逾時"},
    };
    for (const Case& c : cases) {
        sim->setOverride("setPrint.php", c.reply);
        sim->clearLog();
        plat::testing::clearBoxes();
        // The document asks for a batch and a notice, so an empty follow-up and a single box show
        // that the failure stopped both.
        record(R"({"InvNo":"QQ12345600","repeat":5,"rp_tid":"28","PopUp":true})");
        EXPECT_EQ(testfx::boxTexts(), std::vector<String>{c.message}) << c.what;
        EXPECT_TRUE(sim->requests("getInvNo.php").empty()) << c.what;
        EXPECT_TRUE(sim->requests("saveInvoice.php").empty()) << c.what;
        EXPECT_FALSE(MainForm->AniIndicator1->Visible()) << c.what;
        EXPECT_FALSE(MainForm->invoiceInUse()) << c.what;
    }
}

}  // namespace
