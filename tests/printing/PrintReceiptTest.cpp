/*
 * Calls the receipt functions directly, without the sale screens: printReceipt composes the
 * receipt from an invoice and a config, then sends it to the COM port the config names, or in
 * debug mode writes print.json and output.bin instead, and returns the printer's code. Each test
 * gets a temporary folder whose dosdevices/com5 links to a simulated printer, so myPort 5 reaches
 * it. Expected bytes come from composeReceipt and readReceiptConfig, so these tests check what is
 * sent and written, not the layout.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ByteDiff.h"
#include "PrinterSimulator.h"
#include "TempFolder.h"
#include "platform/json/JSON.h"
#include "printing/Receipt.h"

namespace {

using namespace std::chrono_literals;

// Upper limit on waiting for the printer thread to finish a job; a passing run returns long before
// it.
const auto kBound = 5s;

// Written compactly, so that the expected print.json is this very text.
const char* const kInvoice =
    R"({"InvNo":"AB12345678","SN":"","Carrier":"","Donation":"","Credit":"0","CardNo":"0000","Tax":0,"Price":250,)"
    R"("Total":250,"UID":"A01","Site":"71","PopUp":false,"RND":"1234","items":[{"tid":"1","tname":"全票","count":1,)"
    R"("price":250}],"datetime":"2025-06-15 14:23:07","memo":"","default_memo":""})";

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which then fails the comparison that
    // uses it.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<TJSONValue> parse(const std::string& json)
{
    auto value = TJSONValue::ParseJSONValue(json);
    // A parse failure is only recorded; the value, possibly null, is still returned to the caller.
    EXPECT_TRUE(value && value->AsObject()) << json;
    return value;
}

// Runs a block in another working folder and comes back, whatever happens.
class WorkingFolder {
public:
    // The previous folder is saved before chdir so the destructor can go back to it.
    explicit WorkingFolder(const std::string& path) : previous_(std::filesystem::current_path().string())
    {
        if (chdir(path.c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << path;
    }
    ~WorkingFolder()
    {
        // Runs even when the block fails, so later tests do not run inside a deleted temporary
        // folder.
        if (chdir(previous_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << previous_;
    }

private:
    std::string previous_;
};

class PrintReceipt : public ::testing::Test {
protected:
    void SetUp() override
    {
        // dosdevices is where COMn links are looked up under the folder passed to printReceipt.
        mkdir((folder_ / "dosdevices").c_str(), 0755);
        printer_ = std::make_unique<PrinterSimulator>();
        printer_->linkAt(folder_ / "dosdevices/com5");
    }

    TempFolder folder_;
    std::unique_ptr<PrinterSimulator> printer_;
    // Parsed when the fixture is built, before SetUp, from the compact text that print.json must
    // repeat.
    std::unique_ptr<TJSONValue> invoice_ = parse(kInvoice);
};

TEST_F(PrintReceipt, SendsTheReceiptWithItsCutAndReturnsThePrinterCode)
{
    auto config = parse(R"({"debug":false,"myPort":5,"mySN":"24549210","myTitle":"嵐峰園區"})");
    // 0x32 gives code 5, but the receipt has already gone out, so the job is still checked below.
    printer_->answerStatus(0x32);
    const TDateTime before = TDateTime::Now();  // a run across midnight may print either day's deadline
    EXPECT_EQ(printReceipt(invoice_->AsObject(), config->AsObject(), folder_.path()), 5);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    std::string job = printer_->jobs().at(0);
    ASSERT_GE(job.size(), 4u);
    EXPECT_EQ(job.substr(job.size() - 4), "\x1D\x56\x41\x03");
    const ReceiptConfig settings = readReceiptConfig(config->AsObject());
    // Without its last four bytes, the cut, the job must equal the composed receipt.
    const std::string sent = job.substr(0, job.size() - 4);
    if (sent != composeReceipt(invoice_->AsObject(), settings, before)) {
        // Retried with the current time when the first try does not match, in case the day changed
        // while the test ran.
        EXPECT_TRUE(sameBytes(composeReceipt(invoice_->AsObject(), settings, TDateTime::Now()), sent));
    }
}

TEST_F(PrintReceipt, InDebugModeWritesTheFilesAndSendsNothing)
{
    auto config = parse(R"({"debug":true,"myPort":5,"mySN":"24549210","myTitle":"嵐峰園區"})");
    const TDateTime before = TDateTime::Now();
    {
        // Scoped so the folder changes back before the files are read.
        WorkingFolder inside(folder_.path());
        EXPECT_EQ(printReceipt(invoice_->AsObject(), config->AsObject(), folder_.path()), 0);
    }
    // print.json is the invoice text exactly, preceded by the UTF-8 byte order mark EF BB BF.
    EXPECT_EQ(readFile(folder_ / "print.json"), std::string("\xEF\xBB\xBF") + kInvoice);
    std::string output = readFile(folder_ / "output.bin");
    const ReceiptConfig settings = readReceiptConfig(config->AsObject());
    if (output != composeReceipt(invoice_->AsObject(), settings, before)) {
        EXPECT_TRUE(sameBytes(composeReceipt(invoice_->AsObject(), settings, TDateTime::Now()), output))
            << "output.bin is the stream without the cut";
    }

    // Nothing went to the printer: the next real print is its first job.
    auto real = parse(R"({"myPort":5})");
    EXPECT_EQ(printReceipt(invoice_->AsObject(), real->AsObject(), folder_.path()), 0);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_EQ(printer_->jobs().size(), 1u);
    EXPECT_EQ(printer_->received().substr(0, 2), "\x1B\x40");
}

TEST_F(PrintReceipt, DebugFilesOverwriteEarlierOnes)
{
    writeDebugFiles(invoice_->AsObject(), std::string(100, 'x'), folder_.path());
    // A 2-byte stream after a 100-byte one reads back as "ab" only if the file was truncated, not
    // written over in place.
    writeDebugFiles(invoice_->AsObject(), "ab", folder_.path());
    EXPECT_EQ(readFile(folder_ / "output.bin"), "ab");
}

TEST_F(PrintReceipt, ADebugFileThatCannotBeWrittenIsAComposingFailure)
{
    // A folder path that is a file: no file can be made inside it, not even by root.
    const std::string notAFolder = folder_ / "plain-file";
    std::ofstream(notAFolder).close();
    try {
        writeDebugFiles(invoice_->AsObject(), "stream", notAFolder);
        FAIL() << "wrote into a file as if it were a folder";
    } catch (const Exception& e) {
        // The exception's message must name print.json, the file that could not be made.
        EXPECT_NE(e.Message().find(u"print.json"), String::npos) << e.what();
    }
}

TEST_F(PrintReceipt, AComposingFailureSendsNothing)
{
    // This invoice lacks items and other fields, and its datetime has no time part, so composing
    // throws.
    auto broken = parse(R"({"InvNo":"AB12345678","RND":"1234","Total":250,"datetime":"2025-06-15"})");
    auto config = parse(R"({"myPort":5})");
    EXPECT_THROW(printReceipt(broken->AsObject(), config->AsObject(), folder_.path()), Exception);

    EXPECT_EQ(printReceipt(invoice_->AsObject(), config->AsObject(), folder_.path()), 0);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_EQ(printer_->jobs().size(), 1u);
    // A date line without a time could only come from the broken invoice, so its absence shows
    // that nothing of it was sent.
    EXPECT_EQ(printer_->received().find("2025-06-15\n"), std::string::npos);
}

TEST_F(PrintReceipt, AMissingPortIsCodeOne)
{
    // com6 links to a device that does not exist, so the port cannot be opened, which is code 1.
    ASSERT_EQ(symlink("/nonexistent/ttyUSB9", (folder_ / "dosdevices/com6").c_str()), 0);
    auto config = parse(R"({"myPort":6})");
    EXPECT_EQ(printReceipt(invoice_->AsObject(), config->AsObject(), folder_.path()), 1);
}

}  // namespace
