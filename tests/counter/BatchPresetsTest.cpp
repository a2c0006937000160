/*
 * Drives the sale screen through SaleFixture to check the preset keys F8 and F11, whose button
 * caption names a preset. One press asks a single confirmation, then issues that preset's invoices
 * one at a time through the simulated server, saving, printing and fetching the next number for
 * each. Every test logs in as cashier 1002 and starts from an empty request log and box list. It
 * then reads back the simulator's requests, its stored invoices and the message boxes the run
 * left.
 */
#include <gtest/gtest.h>

#include "SaleFixture.h"

namespace {

using namespace salefx;

// Cashier 1002 has F8 "連印5接駁" and F11 "連印5小型車".
class BatchPresets : public SaleFixture {
protected:
    // The log and the boxes are cleared after login, so the counts checked later, such as five
    // saves and five prints, hold only what the preset caused.
    void SetUp() override
    {
        SaleFixture::SetUp();
        login(u"1002", u"5678");
        sim->clearLog();
        plat::testing::clearBoxes();
    }

    // Keeps only confirmation boxes, so an information or error box shown in the same run does not
    // change the list of questions asked.
    std::vector<String> questions()
    {
        std::vector<String> texts;
        for (const auto& box : plat::testing::boxes())
            if (box.kind == plat::testing::BoxKind::Confirmation)
                texts.push_back(box.text);
        return texts;
    }
};

TEST_F(BatchPresets, FiveInARowFromOneKeyEachSavedPrintedAndRecorded)
{
    ASSERT_EQ(MainForm->btnF8->Text(), u"  F8 連印5接駁");
    order(MainForm->StringGrid1, FullTicket, 2);  // an order in the grids is not touched
    plat::testing::clearBoxes();
    // Delaying each save reply keeps the batch running long enough for the extra F8 and F11
    // presses below to arrive while it is still in progress.
    sim->setOverride("saveInvoice.php", simDelayed(150));
    select(MainForm->StringGrid1, 0);
    press(vkF8);
    // While the batch runs, neither preset key starts another.
    ASSERT_TRUE(plat::testing::waitUntil([this] { return !sim->requests("saveInvoice.php").empty(); }));
    press(vkF8);
    press(vkF11);
    ASSERT_TRUE(testfx::settle());

    // One question and one box in all prove that the later presses neither asked again nor showed
    // anything, and that the question defaults to Yes.
    EXPECT_EQ(questions(), std::vector<String>{u"確定連印5接駁?"});
    EXPECT_EQ(plat::testing::boxes().at(0).defaultButton, mbYes);
    EXPECT_EQ(plat::testing::boxes().size(), 1u);
    const auto saves = sim->requests("saveInvoice.php");
    ASSERT_EQ(saves.size(), 5u);
    // The i-th save carries the i-th number of the range and a countdown in repeat: for i = 0 it
    // is QQ12345600 with repeat 5, and for i = 4 it is QQ12345604 with repeat 1. RND differs per
    // request, so the expected body copies it from the body itself.
    for (size_t i = 0; i < saves.size(); ++i) {
        const std::string number = "QQ1234560" + std::to_string(i);
        EXPECT_EQ(saves[i].body,
                  R"({"repeat":)" + std::to_string(5 - i) + R"(,"rp_tid":"28","InvNo":")" + number +
                      R"(","SN":"","Carrier":"","Donation":"","Credit":"0","Tax":"0","Price":50,"Total":50,)"
                      R"("UID":"1002","Site":"71","PopUp":false,"RND":")" +
                      text(parse(saves[i].body).get(), u"RND") +
                      R"(","items":[{"tid":"28","tname":"\u63A5\u99C1\u8ECA","count":1,"price":50}]})");
        // Each number must also be stored by the simulator and marked printed, which matches the
        // five setPrint requests checked after the loop.
        const auto stored = sim->invoice(number);
        ASSERT_TRUE(stored) << number;
        EXPECT_TRUE(stored->printed) << number;
    }
    EXPECT_EQ(sim->requests("setPrint.php").size(), 5u);
    // Each record asked for the next number of the batch, the last one for the next sale's.
    EXPECT_EQ(sim->requests("getInvNo.php").size(), 5u);
    // Numbers 00 to 04 went to the batch, so the form now holds 05 for the next sale.
    EXPECT_EQ(MainForm->currentInvNo, u"QQ12345605");
    EXPECT_EQ(MainForm->labTotalCount->Text(), u"0") << "the menu is shown again after the batch";
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
}

TEST_F(BatchPresets, EveryPresetOfBothKeysAsksAndIssuesItsKind)
{
    struct Case {
        const char16_t* caption;
        const char16_t* question;
        const char* kind;
        size_t invoices;
        const char* invNo;  // "free" for the charity pass
        const char* count;
        const char* price;
    };
    const Case cases[] = {
        {u"連印5接駁", u"確定連印5接駁?", "28", 5, "", "1", "50"},
        {u"連印5小型車", u"確定連印5小型車?", "16", 5, "", "1", "100"},
        {u"單印愛心票2人", u"確定單印愛心票2人?", "F04", 1, "free", "2", "0"},
        {u"單印1小型車", u"確定單印1小型車?", "16", 1, "", "1", "100"},
        {u"連印5特惠", u"確定連印5特惠?", "07", 5, "", "1", "100"},
    };
    // Every caption is put on each key in turn, so both keys must read the preset from their own
    // caption rather than from a fixed assignment per key.
    for (uint16_t key : {vkF8, vkF11}) {
        for (const Case& c : cases) {
            const String prefix = key == vkF8 ? u"  F8 " : u"  F11 ";
            (key == vkF8 ? MainForm->btnF8 : MainForm->btnF11)->SetText(prefix + c.caption);
            sim->clearLog();
            plat::testing::clearBoxes();
            select(MainForm->StringGrid2, 1);
            command(key);
            const std::string what = UTF8Encode(prefix + c.caption);
            EXPECT_EQ(questions(), std::vector<String>{c.question}) << what;
            const auto documents = storedDocuments();
            // The number of stored documents is the number of invoices the preset issued: five for
            // a batch, one for a single print.
            ASSERT_EQ(documents.size(), c.invoices) << what;
            for (const auto& doc : documents) {
                const TJSONValue* item = doc->AsObject()->GetValue(u"items")->AsArray()->Items(0);
                EXPECT_EQ(text(item, u"tid"), c.kind) << what;
                EXPECT_EQ(text(item, u"count"), c.count) << what;
                EXPECT_EQ(text(item, u"price"), c.price) << what;
                // Price and Total equal the item price in every case: counts of 1 give the price,
                // and the pass with count 2 is priced 0.
                EXPECT_EQ(text(doc.get(), u"Price"), c.price) << what;
                EXPECT_EQ(text(doc.get(), u"Total"), c.price) << what;
            }
            // The charity pass is the only case whose stored invoice number is checked, and it
            // must be the literal text free.
            if (std::string(c.invNo) == "free") {
                EXPECT_EQ(text(documents[0].get(), u"InvNo"), "free") << what;
            }
            EXPECT_EQ(sim->requests("setPrint.php").size(), c.invoices) << what;
            // Focus must return to one of the two grids after each preset, so the next key press
            // reaches the sale screen.
            EXPECT_TRUE(MainForm->StringGrid1->IsFocused() || MainForm->StringGrid2->IsFocused()) << what;
        }
    }
}

TEST_F(BatchPresets, NoAnswersNothingAndUnknownCaptionsDoNothing)
{
    // A No answer must stop the preset before anything is saved, as the empty save log at the end
    // confirms.
    questionAnswer = mrNo;
    select(MainForm->StringGrid2, 1);
    command(vkF8);
    EXPECT_EQ(questions(), std::vector<String>{u"確定連印5接駁?"});
    EXPECT_TRUE(MainForm->StringGrid2->IsFocused());
    // Captions that are not exactly a preset name, including an empty name and one with only a
    // trailing space added, must not even ask the question.
    for (const char16_t* caption : {u"  F8 ERR", u"  F8 ", u"  F8 連印5接駁 "}) {
        plat::testing::clearBoxes();
        MainForm->btnF8->SetText(caption);
        command(vkF8);
        EXPECT_TRUE(plat::testing::boxes().empty()) << UTF8Encode(caption);
    }
    EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
}

TEST_F(BatchPresets, AKindMissingFromTheMenuOrAMenuThatCannotBeReadIssuesNothing)
{
    // A fresh invoice object is installed and its address kept, so each case can check that a
    // failed preset left that very object in place instead of building another.
    auto previous = std::make_unique<TJSONObject>();
    TJSONObject* before = previous.get();
    RESTDataModule->invoiceData = std::move(previous);
    struct Case {
        const char* menu;
        std::vector<String> boxes;
    };
    // A kind missing from every group and a kind with an empty item name give the same error after
    // the question. A menu with an empty group and a non-object entry gives a different error, and
    // text that is no JSON gives no box beyond the question.
    const Case cases[] = {
        {R"([{"data":[{"id":"01","item":"全票","price":"150"}]},{"data":[{"id":"16","item":"小型車","price":"100"}]}])",
         {u"確定連印5接駁?", u"錯誤: 沒有此票種"}},
        {R"([{"data":[{"id":"01","item":"全票","price":"150"}]},{"data":[{"id":"28","item":"","price":"50"}]}])",
         {u"確定連印5接駁?", u"錯誤: 沒有此票種"}},
        {R"([{"data":[{"id":"01","item":"全票","price":"150"}]},{"data":[]},7])",
         {u"確定連印5接駁?", u"錯誤: 找不到票價資訊!!"}},
        {"not a menu", {u"確定連印5接駁?"}},  // no menu at all: the preset stops without a word
    };
    for (const Case& c : cases) {
        sim->setMenuReply("71", c.menu);
        // F4 runs after the new menu reply is set, so the preset that follows sees that reply.
        command(vkF4);
        plat::testing::clearBoxes();
        select(MainForm->StringGrid2, 0);
        command(vkF8);
        EXPECT_EQ(testfx::boxTexts(), c.boxes) << c.menu;
        EXPECT_EQ(invoice(), before) << c.menu;
    }
    EXPECT_TRUE(sim->requests("saveInvoice.php").empty());
}

TEST_F(BatchPresets, TheBatchEndsWhenTheNumbersRunOutAndKeepsWhatWasIssued)
{
    // The range holds only 12345600 and 12345601, so the five-invoice batch issues two, with
    // repeat 5 and 4, then stops with the second box and keeps both invoices.
    sim->setInvoiceRange("71", "QQ", 12345600, 12345601);
    command(vkF8);
    std::vector<std::string> issued;
    for (const auto& doc : storedDocuments())
        issued.push_back(text(doc.get(), u"InvNo") + "/" + text(doc.get(), u"repeat"));
    EXPECT_EQ(issued, (std::vector<std::string>{"QQ12345600/5", "QQ12345601/4"}));
    EXPECT_EQ(sim->requests("setPrint.php").size(), 2u);
    EXPECT_EQ(testfx::boxTexts(), (std::vector<String>{u"確定連印5接駁?", u"本站台未分配當期發票字軌(或已用完)"}));
    // With the range used up, no number is kept for the next sale.
    EXPECT_EQ(MainForm->currentInvNo, u"");
}

}  // namespace
