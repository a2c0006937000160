/*
 * Tests printing during a sale through the whole program: the fixture logs in, sells tickets
 * through MainForm and plays a printer on COM5 and a server simulator, and each test reads back
 * what reached the printer, the printed and RePrint members of the invoice, the setPrint.php calls
 * and the questions shown to the cashier. A failed print, a port that cannot be opened or a
 * receipt that cannot be composed all lead to one Yes/No question whose default is No. Yes records
 * the print as done. No opens InvoiceForm, whose button 4 prints again and records a reprint.
 * Every question is expected after the busy indicator is off.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "SaleFixture.h"
#include "platform/serial/SerialPort.h"
#include "printing/PrinterPort.h"
#include "printing/Receipt.h"

namespace {

using namespace salefx;
using namespace std::chrono_literals;

// Each print-failure question is the printer's message followed by this tail, so tests compare
// against message + kQuestionTail.
const String kQuestionTail = u"\n\n請問有列印成功嗎? 若沒有成功請按N";

// A cashier at the first site with the receipt printer on COM5.
class PrintInvoice : public SaleFixture {
protected:
    // False sends receipts to the simulated printer on COM5; PrintInvoiceInDebugMode keeps the
    // fixture's own setting, under which the receipt is written to output.bin and no cut is sent.
    bool debugMode() override { return false; }

    void SetUp() override
    {
        SaleFixture::SetUp();
        // Each question is recorded with whether the busy indicator was still on when it came.
        plat::testing::setBoxHandler([this](const plat::testing::Box& box) {
            // Read at the moment the box appears, so a true entry means the question came while
            // the indicator still showed.
            busyAtBox.push_back(MainForm->AniIndicator1->Visible());
            // Only a Confirmation gets the test's answer, and only once questionAnswer has been
            // set; any other box, or a confirmation before that, gets the fixture's default
            // answer.
            return box.kind == plat::testing::BoxKind::Confirmation && questionAnswer
                ? questionAnswer
                : plat::testing::answerDefault(box);
        });
    }

    // Collects the members in document order as name=value, so a member that is added again
    // instead of replaced shows up twice and fails the single-entry comparisons below.
    std::vector<String> printedMembers()
    {
        std::vector<String> values;
        const TJSONObject* doc = invoice();
        for (int i = 0; i < doc->Count(); ++i)
            if (doc->Pairs(i).JsonString == u"printed" || doc->Pairs(i).JsonString == u"RePrint")
                values.push_back(doc->Pairs(i).JsonString + u"=" + doc->Pairs(i).JsonValue->Value());
        return values;
    }

    std::vector<bool> busyAtBox;
};

TEST_F(PrintInvoice, AGoodPrintIsMarkedAndRecorded)
{
    login();
    sellOneFullTicket();
    // The printer is read on its own thread, so the job is awaited rather than read at once.
    ASSERT_TRUE(printer->waitForJobs(1, 5s));
    const std::string job = printer->jobs().at(0);
    EXPECT_EQ(job.substr(0, 2), "\x1B\x40");
    // The last four bytes are the cut command GS V A 3, sent after the receipt body.
    EXPECT_EQ(job.substr(job.size() - 4), "\x1D\x56\x41\x03");
    EXPECT_NE(job.find("QQ12345600"), std::string::npos);
    EXPECT_EQ(printedMembers(), std::vector<String>{u"printed=true"});
    EXPECT_EQ(sim->requests("setPrint.php").at(0).query("reprint"), "false");
    EXPECT_TRUE(plat::testing::boxes().empty());
    // print.json is a debug-mode file; a real print must not leave one behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "print.json"));
    // The next invoice number is only taken after the good print, advancing QQ12345600 to
    // QQ12345601.
    EXPECT_EQ(MainForm->currentInvNo, u"QQ12345601");
}

TEST_F(PrintInvoice, AFailureAsksWithNoAsDefaultAndYesRecordsThePrint)
{
    login();
    struct Case {
        const char* what;
        std::function<void()> breakPrinter;
        const char16_t* message;
    };
    // Status 0x32, 0x1A and 0x52 are answered as offline, cover open and error; the last case
    // removes the COM5 link so the port cannot be opened at all.
    const Case cases[] = {
        {"offline", [this] { printer->answerStatus(0x32); }, u"印表機離線"},
        {"cover open", [this] { printer->answerStatus(0x1A); }, u"印表機蓋子打開"},
        {"error", [this] { printer->answerStatus(0x52); }, u"印表機錯誤"},
        {"no port", [this] { std::filesystem::remove(folder / "dosdevices/com5"); }, u"COM port 無法開啟"},
    };
    // Yes means the cashier saw the receipt come out, so each case expects printed=true and a
    // setPrint.php call with reprint=false.
    questionAnswer = mrYes;
    for (const Case& c : cases) {
        c.breakPrinter();
        // Logs, boxes and indicator records are cleared per case so each check sees only this
        // sale.
        sim->clearLog();
        plat::testing::clearBoxes();
        busyAtBox.clear();
        sellOneFullTicket();
        const auto boxes = plat::testing::boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].kind, plat::testing::BoxKind::Confirmation) << c.what;
        EXPECT_EQ(boxes[0].text, c.message + kQuestionTail) << c.what;
        EXPECT_EQ(boxes[0].defaultButton, mbNo) << c.what;
        EXPECT_EQ(boxes[0].buttons, static_cast<TMsgDlgButtons>(mbYes | mbNo)) << c.what;
        EXPECT_EQ(busyAtBox, std::vector<bool>{false}) << c.what << ": the indicator is off before the question";
        EXPECT_EQ(printedMembers(), std::vector<String>{u"printed=true"}) << c.what;
        ASSERT_EQ(sim->requests("setPrint.php").size(), 1u) << c.what;
        EXPECT_EQ(sim->requests("setPrint.php")[0].query("reprint"), "false") << c.what;
        // Status 0x12 is a ready printer; restoring it and the link leaves a working printer for
        // the next case.
        printer->answerStatus(0x12);
        printer->linkAt((folder / "dosdevices/com5").string());
    }
}

// A printer that holds the line keeps the receipt's last bytes in the port: the receipt is not
// counted as printed, and the cashier is asked as after any failed print.
TEST_F(PrintInvoice, BytesKeptInThePortPastTheDeadlineAskWhetherTheReceiptCameOut)
{
    login();
    size_t asked = 0;
    size_t askedWhileBusy = 0;
    // Adds five bytes to whatever the device reports, so the port never looks drained and the send
    // reaches its deadline, which gives code 4 and its transfer-failure message.
    plat::testing::setOutputQueueQuery([&](int fd) {
        ++asked;
        askedWhileBusy += MainForm->AniIndicator1->Visible() ? 1 : 0;
        return plat::testing::deviceOutputQueue(fd) + 5;
    });
    // Clears the hook on scope exit, including when an ASSERT ends the test early, so later tests
    // see the real queue.
    struct Restore {
        ~Restore() { plat::testing::setOutputQueueQuery({}); }
    } restore;
    busyAtBox.clear();
    // The question is left to its default, No, so InvoiceForm opens and is cancelled.
    sellOneFullTicket([this] { expectDialog(InvoiceForm, [](TForm* f) { f->SetModalResult(mrCancel); }); });

    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"COM port 資料傳送失敗" + kQuestionTail});
    EXPECT_EQ(busyAtBox, std::vector<bool>{false});
    EXPECT_GT(asked, 0u);
    // Every queue query came while the indicator showed, so it stayed on for the whole send.
    EXPECT_EQ(askedWhileBusy, asked) << "the busy indicator shows while the receipt goes out";
    EXPECT_EQ(printedMembers(), std::vector<String>{u"printed=false"});
    EXPECT_TRUE(sim->requests("setPrint.php").empty());
}

TEST_F(PrintInvoice, NoOpensTheInvoiceDialogAndItsBackButtonReturnsToTheMenu)
{
    login();
    printer->answerStatus(0x1A);
    const TJSONObject* shownInvoice = nullptr;
    std::vector<String> membersWhenShown;
    sellOneFullTicket([&] {
        expectDialog(InvoiceForm, [&](TForm* f) {
            // The dialog must hold the fixture's own invoice object, checked by pointer below, so
            // its printed member is the one the sale wrote.
            shownInvoice = InvoiceForm->invoiceJson.get();
            membersWhenShown = printedMembers();
            f->SetModalResult(mrCancel);
        });
    });
    EXPECT_EQ(shownInvoice, invoice());
    EXPECT_EQ(membersWhenShown, std::vector<String>{u"printed=false"});
    EXPECT_TRUE(sim->requests("setPrint.php").empty()) << "a print the cashier calls failed is not recorded";
    // getInvNo.php is asked once at login and once more when the sale menu returns.
    EXPECT_EQ(sim->requests("getInvNo.php").size(), 2u) << "the menu was shown again";
    EXPECT_EQ(MainForm->labTotalCount->Text(), u"0");
    EXPECT_FALSE(MainForm->invoiceInUse());
}

TEST_F(PrintInvoice, AReprintFromTheDialogPrintsAgainAndRecordsItAsAReprint)
{
    login();
    printer->answerStatus(0x1A);
    sellOneFullTicket([this] {
        expectDialog(InvoiceForm, [this](TForm* f) {
            printer->answerStatus(0x12);  // the cashier closed the cover
            // Result 4 is the dialog's reprint choice; the cover is closed first so the second
            // print succeeds.
            f->SetModalResult(4);
        });
    });
    ASSERT_TRUE(printer->waitForJobs(2, 5s));
    EXPECT_EQ(printer->jobs()[0], printer->jobs()[1]) << "the reprint is the same receipt";
    // Each outcome replaces the one before: one member of each name, the latest.
    EXPECT_EQ(printedMembers(), (std::vector<String>{u"RePrint=true", u"printed=true"}));
    const auto records = sim->requests("setPrint.php");
    ASSERT_EQ(records.size(), 1u);
    // The failed first print recorded nothing, so the only record is the reprint, with
    // reprint=true.
    EXPECT_EQ(records[0].rawPath, "/kovent/rest/setPrint.php?invno=QQ12345600&reprint=true");
    EXPECT_TRUE(sim->invoice("QQ12345600")->printed);
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"印表機蓋子打開" + kQuestionTail});
}

// A batch waits for the print of each invoice: when the first print fails and the reprint from
// the invoice dialog comes out, the batch goes on from there.
TEST_F(PrintInvoice, AReprintAfterAFailedPrintGoesOnWithItsBatch)
{
    login(u"1002", u"5678");  // F8 連印5接駁
    printer->answerStatus(0x1A);
    expectDialog(InvoiceForm, [this](TForm* f) {
        printer->answerStatus(0x12);
        f->SetModalResult(4);
    });
    // F8 on the selected row runs the user's preset, which prints five invoices one after another.
    select(MainForm->StringGrid1, 0);
    command(vkF8);
    ASSERT_TRUE(testfx::settle());
    const auto saves = storedDocuments();
    ASSERT_EQ(saves.size(), 5u);
    // The stored documents count repeat down from 5 to 1, one per invoice of the batch.
    for (size_t i = 0; i < saves.size(); ++i)
        EXPECT_EQ(text(saves[i].get(), u"repeat"), std::to_string(5 - i));
    const auto records = sim->requests("setPrint.php");
    ASSERT_EQ(records.size(), 5u);
    // Only the first invoice needed the reprint; the four after it printed on the first try.
    EXPECT_EQ(records[0].query("reprint"), "true");
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i].query("reprint"), "false");
    // Six jobs: the failed first print, its reprint and one for each of the other four invoices.
    ASSERT_TRUE(printer->waitForJobs(6, 10s));
    EXPECT_EQ(printer->jobs().size(), 6u) << "the first invoice twice, then one of each";
    const auto boxes = testfx::boxTexts();
    ASSERT_EQ(boxes.size(), 2u) << "the preset's question, then the printer's";
    EXPECT_EQ(boxes[1], u"印表機蓋子打開" + kQuestionTail);
    EXPECT_FALSE(MainForm->invoiceInUse());
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
}

// The saveInvoice.php reply is replaced so the receipt cannot be built; the sale must then ask the
// same question as after a failed print, while nothing reaches the printer.
TEST_F(PrintInvoice, AReceiptThatCannotBeComposedGoesTheWayOfAFailedPrint)
{
    login();
    struct Case {
        const char* what;
        std::string reply;
        String reason;  // part of the question
    } cases[] = {
        {"a date the proof copy cannot use",
            R"({"status":"OK","datetime":"15/06/2025","memo":"","default_memo":"true"})", u"15/06/2025"},
        // Sent as it stands, this memo alone would hold the printer line for over an hour.
        {"a memo larger than any receipt",
            R"({"status":"OK","datetime":"2025-06-15 14:23:07","memo":")" + std::string(4 << 20, 'M') +
                R"(","default_memo":"true"})",
            u"65536"},
    };
    for (const Case& c : cases) {
        // Tags every failure below with the case that produced it.
        SCOPED_TRACE(c.what);
        SimOverride reply;
        reply.body = c.reply;
        sim->setOverride("saveInvoice.php", reply);
        plat::testing::clearBoxes();
        busyAtBox.clear();
        // Clearing the printer's log makes received() show only this case's bytes.
        printer->clear();
        sellOneFullTicket([this] { expectDialog(InvoiceForm, [](TForm* f) { f->SetModalResult(mrCancel); }); });
        const auto boxes = plat::testing::boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, plat::testing::BoxKind::Confirmation);
        EXPECT_EQ(boxes[0].defaultButton, mbNo);
        // Asserted first so the substr below cannot start before the text's beginning.
        ASSERT_GT(boxes[0].text.size(), kQuestionTail.size());
        EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - kQuestionTail.size()), kQuestionTail);
        // On failure, prints only the first 200 characters, since the memo case may put a very
        // long text in the question.
        EXPECT_NE(boxes[0].text.find(c.reason), String::npos) << UTF8Encode(boxes[0].text.substr(0, 200));
        EXPECT_EQ(busyAtBox, std::vector<bool>{false});
        EXPECT_TRUE(printer->received().empty()) << "nothing reached the printer";
        EXPECT_EQ(printedMembers(), std::vector<String>{u"printed=false"});
    }
}

TEST_F(PrintInvoice, CutPaperSendsFeedAndCutAndReportsAFailure)
{
    login();
    struct Case {
        const char* what;
        uint8_t status;
        std::function<void()> command;
        size_t jobs;
        std::vector<String> boxes;
    };
    // Ctrl with X, with or without Shift, and the button cut; X alone must send nothing. Status
    // 0x08 lets the cut go out but reports failure, shown as the cut-failure box.
    const Case cases[] = {
        {"Ctrl-X", 0x12, [this] { press('X', ssCtrl); }, 1, {}},
        {"Ctrl-Shift-X", 0x12, [this] { press('X', ssCtrl | ssShift); }, 1, {}},
        {"button", 0x12, [] { plat::testing::clickControl(MainForm->btnCutPaper); }, 1, {}},
        {"X alone", 0x12, [this] { press('X'); }, 0, {}},
        {"cover open", 0x08, [this] { press('X', ssCtrl); }, 1, {u"切紙失敗"}},
    };
    for (const Case& c : cases) {
        printer->clear();
        printer->answerStatus(c.status);
        plat::testing::clearBoxes();
        select(MainForm->StringGrid1, 0);
        c.command();
        // Waiting is skipped when no job is expected, so the X-alone case does not wait for the
        // full five seconds.
        if (c.jobs) {
            ASSERT_TRUE(printer->waitForJobs(c.jobs, 5s)) << c.what;
        }
        EXPECT_EQ(printer->jobs().size(), c.jobs) << c.what;
        if (c.jobs) {
            // Seven line feeds then GS V A 3: the paper is fed past the cutter before the cut.
            EXPECT_EQ(printer->jobs()[0], "\n\n\n\n\n\n\n\x1D\x56\x41\x03") << c.what;
        }
        EXPECT_EQ(testfx::boxTexts(), c.boxes) << c.what;
    }
    EXPECT_FALSE(MainForm->AniIndicator1->Visible());
}

// No debugMode override: the fixture's own setting is used, under which receipts go to files.
class PrintInvoiceInDebugMode : public SaleFixture { };

TEST_F(PrintInvoiceInDebugMode, CutPaperOnlyTellsAndTheFilesTakeThePrintersPlace)
{
    login();
    select(MainForm->StringGrid1, 0);
    press('X', ssCtrl);
    // In this mode a cut only shows a notice and sends nothing.
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"Cutting Paper"});
    plat::testing::clearBoxes();

    sellOneFullTicket();
    const std::string output = readFile(folder / "output.bin");
    ASSERT_GE(output.size(), 4u);
    EXPECT_NE(output.substr(output.size() - 4), "\x1D\x56\x41\x03") << "the debug stream has no cut";
    // The print is still recorded on the server even though no printer was used.
    EXPECT_EQ(sim->requests("setPrint.php").size(), 1u);
    EXPECT_TRUE(plat::testing::boxes().empty());
}

}  // namespace
