#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "ByteDiff.h"
#include "PrinterSimulator.h"
#include "TempFolder.h"
#include "platform/serial/SerialPort.h"
#include "platform/threading/Threading.h"
#include "printing/PrinterPort.h"

namespace {

using namespace std::chrono_literals;

const auto kBound = 5s;  // generous: only a broken transfer ever comes near it

// A job with line feeds, a carriage return, Big5 bytes and a cut: nothing may be translated.
const std::string kJob = std::string("\x1B\x40", 2) + "AB12345678\n" + "\xB9\x71\xA4\x6C\r\n" + "\x1D\x56\x41\x03";

class PrinterPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        mkdir((folder_ / "dosdevices").c_str(), 0755);
        startPrinter(PrinterSimOptions{});
    }

    void startPrinter(PrinterSimOptions options)
    {
        printer_.reset();
        printer_ = std::make_unique<PrinterSimulator>(options);
        printer_->linkAt(folder_ / "dosdevices/com5");
    }

    int send(const std::string& stream, const String& port = u"COM5")
    {
        return sendToPrinter(stream, port, folder_.path());
    }

    void TearDown() override { plat::testing::setOutputQueueQuery({}); }

    // True when nobody holds the printer's lock nor the terminal's exclusive mode, that is the
    // port was closed.
    bool portIsFree() const
    {
        int fd = open(printer_->devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        bool free = flock(fd, LOCK_EX | LOCK_NB) == 0 && !exclusiveMode();
        close(fd);
        return free;
    }

    bool exclusiveMode() const
    {
        int fd = open(printer_->devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        int exclusive = 0;
        bool set = fd >= 0 && ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
        if (fd >= 0)
            close(fd);
        return set;
    }

    TempFolder folder_;
    std::unique_ptr<PrinterSimulator> printer_;
};

struct StatusCase {
    uint8_t status;
    int code;
};

class PrinterStatus : public PrinterPort, public ::testing::WithParamInterface<StatusCase> { };

TEST_P(PrinterStatus, MapsTheStatusByteToItsCode)
{
    printer_->answerStatus(GetParam().status);
    EXPECT_EQ(send(kJob), GetParam().code);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_TRUE(sameBytes(kJob, printer_->jobs().at(0)));
    EXPECT_EQ(printer_->received(), kJob + "\x10\x04\x01");
    EXPECT_TRUE(portIsFree());
}

INSTANTIATE_TEST_SUITE_P(PrinterPort, PrinterStatus,
    ::testing::Values(StatusCase{0x12, 0}, StatusCase{0x00, 0}, StatusCase{0x97, 0}, StatusCase{0x32, 5},
        StatusCase{0x1A, 6}, StatusCase{0x52, 7}, StatusCase{0x7A, 5}, StatusCase{0x5A, 6}, StatusCase{0x60, 5}));

TEST_F(PrinterPort, SilenceCountsAsReady)
{
    printer_->answerSilence();
    EXPECT_EQ(send(kJob), 0);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_TRUE(sameBytes(kJob, printer_->jobs().at(0)));
    EXPECT_TRUE(portIsFree());
}

TEST_F(PrinterPort, AnAnswerAfterTheReadWindowIsNotTakenForTheNextJob)
{
    printer_->answerLate(0x7A, 1000ms);
    EXPECT_EQ(send(kJob), 0);
    // The late answer now waits unread on the line.
    ASSERT_TRUE(printer_->waitForAnswers(1, kBound));
    ASSERT_TRUE(printer_->waitForUnreadInput(1, kBound));
    printer_->answerSilence();
    EXPECT_EQ(send(kJob), 0);
}

TEST_F(PrinterPort, NoiseBeforeTheRequestIsNotTheStatus)
{
    printer_->sendToPort("\x28");  // offline and cover open, if it were read as the status
    ASSERT_TRUE(printer_->waitForUnreadInput(1, kBound));
    printer_->answerSilence();
    EXPECT_EQ(send(kJob), 0);
}

TEST_F(PrinterPort, SendsALongStreamWhole)
{
    std::string stream;
    for (int i = 0; i < 20000; ++i)
        stream.push_back(static_cast<char>(i * 7 % 251 + 5));  // no DLE EOT 1 inside
    EXPECT_EQ(send(stream), 0);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_TRUE(sameBytes(stream, printer_->jobs().at(0)));
}

// The terminal takes about 19 KiB before it holds a writer back; at 9600 baud the rest of this job
// keeps the port busy for about two seconds, far beyond a fixed write time-out of 110 ms.
TEST_F(PrinterPort, AJobLargerThanTheTerminalsBufferTakesTheLinesTimeWithinItsBudget)
{
    const plat::testing::RealWaits realWaits;  // the write budget's length is checked here
    PrinterSimOptions options;
    options.baudRate = 9600;
    startPrinter(options);
    std::string stream;
    for (int i = 0; i < 21000; ++i)
        stream.push_back(static_cast<char>(i * 7 % 251 + 5));  // no DLE EOT 1 inside
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send(stream), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 500ms) << "the job no longer exceeds what the terminal holds, so the pace was not felt";
    EXPECT_LT(took, 10ms * stream.size() + 100ms);

    printer_->setBaudRate(0);  // the rest need not take its time
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_TRUE(sameBytes(stream, printer_->jobs().at(0)));
}

TEST_F(PrinterPort, APacedPrinterTakesTenBitsAByteAndNothingWhileItHoldsTheLine)
{
    const plat::testing::RealWaits realWaits;  // the write budget's length is checked here
    PrinterSimOptions options;
    options.baudRate = 9600;
    startPrinter(options);
    const std::string job(189, 'x');  // with the status request 192 bytes: 200 ms on the line
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send(job), 0);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 195ms);

    printer_->stopReading();
    EXPECT_EQ(send(job), 0);  // the terminal takes the bytes, the printer not yet
    EXPECT_FALSE(printer_->waitForJobs(2, 300ms));
    printer_->resumeReading();
    ASSERT_TRUE(printer_->waitForJobs(2, kBound));
    EXPECT_EQ(printer_->jobs().at(1), job);
}

struct QueueCase {
    const char* name;
    std::chrono::milliseconds keptFor;  // how long the device reports bytes still queued
    int code;
};

class QueuedBytes : public PrinterPort, public ::testing::WithParamInterface<QueueCase> { };

// A pseudo-terminal reports nothing left to send at once; a real port counts the bytes down as
// they leave, and a printer that holds the line keeps them there.
TEST_P(QueuedBytes, CountAsSentOnlyOnceTheyLeftThePort)
{
    const plat::testing::RealWaits realWaits;  // the write budget's length is checked here
    const std::string job = "\x1B\x40queued";  // a budget of 10 ms a byte plus 100 ms: 180 ms
    std::atomic<int> asked{0};
    std::chrono::steady_clock::time_point firstAsked;
    const auto keptFor = GetParam().keptFor;
    plat::testing::setOutputQueueQuery([&](int fd) {
        if (asked++ == 0)
            firstAsked = std::chrono::steady_clock::now();
        const int real = plat::testing::deviceOutputQueue(fd);
        return std::chrono::steady_clock::now() - firstAsked < keptFor ? real + 5 : real;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send(job), GetParam().code);
    const auto took = std::chrono::steady_clock::now() - start;
    // The deadline counts in whole milliseconds.
    EXPECT_GE(took, std::min<std::chrono::milliseconds>(keptFor, 179ms)) << "the send waited for the bytes";
    EXPECT_LT(took, kBound);
    EXPECT_TRUE(portIsFree());
}

INSTANTIATE_TEST_SUITE_P(PrinterPort, QueuedBytes,
    ::testing::Values(QueueCase{"LeavingWithinTheBudget", 60ms, 0}, QueueCase{"KeptPastTheDeadline", 10s, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterPort, AHeldLineFailsTheWriteAndLeavesNothingBehind)
{
    printer_->sendToPort("\x13");  // XOFF: the printer cannot take more
    ASSERT_TRUE(printer_->waitForOutputHeld(true, kBound));
    EXPECT_EQ(send("\x1B\x40held"), 4);
    EXPECT_TRUE(portIsFree());

    printer_->sendToPort("\x11");  // XON
    ASSERT_TRUE(printer_->waitForOutputHeld(false, kBound));
    EXPECT_EQ(send(kJob), 0);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_TRUE(sameBytes(kJob + "\x10\x04\x01", printer_->received()));
}

struct BusyCase {
    const char* name;
    bool lock;       // holds the lock that every opener here honours
    bool exclusive;  // holds the terminal's exclusive mode, as a program without that lock does
};

class BusyPort : public PrinterPort, public ::testing::WithParamInterface<BusyCase> { };

TEST_P(BusyPort, IsNotOpenedUntilItsHolderLetsGo)
{
    int holder = open(printer_->devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    if (GetParam().lock) {
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    if (GetParam().exclusive) {
        ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    }
    EXPECT_EQ(send(kJob), 1);
    EXPECT_TRUE(exclusiveMode() == GetParam().exclusive) << "the holder's mode is left as it was";
    if (GetParam().exclusive)
        ioctl(holder, TIOCNXCL);
    close(holder);

    EXPECT_EQ(send(kJob), 0);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    // Only the second transfer reached the printer.
    EXPECT_TRUE(sameBytes(kJob + "\x10\x04\x01", printer_->received()));
    EXPECT_TRUE(portIsFree());
}

INSTANTIATE_TEST_SUITE_P(PrinterPort, BusyPort,
    ::testing::Values(
        BusyCase{"Locked", true, false}, BusyCase{"InExclusiveMode", false, true}, BusyCase{"Both", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterPort, HoldsTheTerminalsExclusiveModeWhileTheJobGoesOut)
{
    printer_->sendToPort("\x13");  // XOFF keeps the port open until the write's deadline
    ASSERT_TRUE(printer_->waitForOutputHeld(true, kBound));
    // Looked at from within the write, while it waits for its bytes to leave the port.
    bool lookedAt = false, seen = false;
    plat::testing::setOutputQueueQuery([&](int fd) {
        if (!lookedAt)
            seen = exclusiveMode();
        lookedAt = true;
        return plat::testing::deviceOutputQueue(fd);
    });
    EXPECT_EQ(send("\x1B\x40held"), 4);
    plat::testing::setOutputQueueQuery({});
    ASSERT_TRUE(lookedAt);
    EXPECT_TRUE(seen) << "another program could still open the port and write into the receipt";
    EXPECT_FALSE(exclusiveMode()) << "the mode outlives the port when it is not given back";
    printer_->sendToPort("\x11");
}

struct MissingCase {
    const char* name;
    const char16_t* port;
    const char* link;  // what dosdevices/com5 points at; nullptr keeps the printer
};

class MissingPort : public PrinterPort, public ::testing::WithParamInterface<MissingCase> { };

TEST_P(MissingPort, CannotBeOpened)
{
    if (GetParam().link) {
        unlink((folder_ / "dosdevices/com5").c_str());
        ASSERT_EQ(symlink(GetParam().link, (folder_ / "dosdevices/com5").c_str()), 0);
    }
    EXPECT_EQ(send(kJob, GetParam().port), 1);
}

INSTANTIATE_TEST_SUITE_P(PrinterPort, MissingPort,
    ::testing::Values(MissingCase{"DanglingLink", u"COM5", "/nonexistent/ttyUSB9"},
        MissingCase{"NoLinkNoDevice", u"COM999", nullptr}, MissingCase{"NegativeNumber", u"COM-1", nullptr},
        MissingCase{"NumberZero", u"COM0", nullptr}, MissingCase{"NoNumber", u"COM", nullptr},
        MissingCase{"NoComPort", u"LPT1", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterPort, ADeviceThatIsNoTerminalFailsItsSettings)
{
    const std::string file = folder_ / "not-a-port";
    std::ofstream(file).close();
    unlink((folder_ / "dosdevices/com5").c_str());
    ASSERT_EQ(symlink(file.c_str(), (folder_ / "dosdevices/com5").c_str()), 0);

    EXPECT_EQ(send(kJob), 2);
    struct stat info { };
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0) << "nothing may be written to a port whose settings failed";
}

struct LineCase {
    const char* name;
    PrinterSimOptions options;
};

class LineSettings : public PrinterPort, public ::testing::WithParamInterface<LineCase> { };

TEST_P(LineSettings, Are9600EightNoneOneRawWithFlowControlKept)
{
    startPrinter(GetParam().options);
    EXPECT_EQ(send(kJob), 0);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_TRUE(sameBytes(kJob, printer_->jobs().at(0)));

    termios t = printer_->lineSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ((t.c_iflag & IXON) != 0, GetParam().options.xonXoff);
}

INSTANTIATE_TEST_SUITE_P(PrinterPort, LineSettings,
    ::testing::Values(LineCase{"XonXoffOn", {true, false}}, LineCase{"XonXoffOff", {false, false}},
        LineCase{"LeftTranslatingNewlines", {true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Paper cut ------------------------------------------------------------------------------

TEST_F(PrinterPort, CutPaperFeedsSevenLinesThenCuts)
{
    const std::string cut("\x0A\x0A\x0A\x0A\x0A\x0A\x0A\x1D\x56\x41\x03", 11);
    EXPECT_EQ(cutPaperCommand(), cut);
    EXPECT_EQ(receiptCut(), cut.substr(7));

    printer_->answerStatus(0x1A);  // cover open: the cut still went out
    EXPECT_EQ(send(cutPaperCommand()), 6);
    ASSERT_TRUE(printer_->waitForJobs(1, kBound));
    EXPECT_TRUE(sameBytes(cut, printer_->jobs().at(0)));
}

// ---- Texts ----------------------------------------------------------------------------------

struct MessageCase {
    int code;
    const char16_t* text;
};

class PrinterMessage : public ::testing::TestWithParam<MessageCase> { };

TEST_P(PrinterMessage, NamesTheFailure)
{
    EXPECT_EQ(printerMessage(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(PrinterPort, PrinterMessage,
    ::testing::Values(MessageCase{0, u""}, MessageCase{1, u"COM port 無法開啟"},
        MessageCase{2, u"COM port 讀取狀態失敗"}, MessageCase{3, u"COM port 設定失敗"},
        MessageCase{4, u"COM port 資料傳送失敗"}, MessageCase{5, u"印表機離線"}, MessageCase{6, u"印表機蓋子打開"},
        MessageCase{7, u"印表機錯誤"}, MessageCase{9, u"不明原因錯誤 vsta=9"},
        MessageCase{-1, u"不明原因錯誤 vsta=-1"}));

TEST(PrinterTexts, AskWhetherTheReceiptCameOut)
{
    EXPECT_EQ(printFailureQuestion(7), u"印表機錯誤\n\n請問有列印成功嗎? 若沒有成功請按N");
    EXPECT_EQ(kCuttingPaperNotice, u"Cutting Paper");
    EXPECT_EQ(kCutPaperFailed, u"切紙失敗");
}

TEST(PrinterTexts, PortNameIsComWithTheNumber)
{
    EXPECT_EQ(printerPortName(5), u"COM5");
    EXPECT_EQ(printerPortName(12), u"COM12");
    EXPECT_EQ(printerPortName(-1), u"COM-1");
}

}  // namespace

namespace {

// The demo's printer window: what a person reads there must match what was sent.
TEST(PrinterSimulatorRendering, NamesCommandsAndDecodesText)
{
    const std::string job = std::string("\x1B\x40\x1B\x61\x01", 5) + "\xB9\x71\xA4\x6C\n" +
        std::string(
            "\x1D\x6B\x04"
            "11406AB123456781234\x00",
            23) +
        std::string("\x1D\x28\x6B\x0E\x00\x31\x50\x30**", 10) + "\xE2\x80\x8B\xE2\x80\x8B\xE2\x80\x8B" +
        "\x1D\x56\x41\x03";
    EXPECT_EQ(renderPrinterJob(job),
        "[ESC @ initialise][ESC a centre]電子\n[GS k Code 39 \"11406AB123456781234\"]"
        "[QR data \"**<3 x ZWSP>\"][GS V 65 3 feed and cut]");
}

}  // namespace
