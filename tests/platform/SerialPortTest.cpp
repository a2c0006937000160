#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "PrinterSimulator.h"
#include "platform/serial/SerialPort.h"

namespace {

class SerialDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "serial-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        mkdir((folder_ + "/dosdevices").c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
};

TEST_F(SerialDevice, MapsComPortsToTtySWithoutALink)
{
    EXPECT_EQ(SerialDevicePath(u"\\\\.\\COM1", folder_), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath(u"\\\\.\\COM5", folder_), "/dev/ttyS4");
    EXPECT_EQ(SerialDevicePath(u"\\\\.\\COM12", folder_), "/dev/ttyS11");
    EXPECT_EQ(SerialDevicePath(u"\\\\.\\com3", folder_), "/dev/ttyS2");
}

TEST_F(SerialDevice, PrefersTheLinkInTheProgramFolder)
{
    ASSERT_EQ(symlink("/dev/ttyUSB0", (folder_ + "/dosdevices/com5").c_str()), 0);
    EXPECT_EQ(SerialDevicePath(u"\\\\.\\COM5", folder_), folder_ + "/dosdevices/com5");
    EXPECT_EQ(SerialDevicePath(u"\\\\.\\COM6", folder_), "/dev/ttyS5");
}

class NoComPort : public ::testing::TestWithParam<const char16_t*> { };

TEST_P(NoComPort, MapsToNothing)
{
    EXPECT_EQ(SerialDevicePath(GetParam(), "/tmp"), "");
}

INSTANTIATE_TEST_SUITE_P(SerialPort, NoComPort,
                         ::testing::Values(u"COM5", u"\\\\.\\COM", u"\\\\.\\COM0", u"\\\\.\\COM-1", u"\\\\.\\COM5a",
                                           u"\\\\.\\LPT1", u"\\\\.\\COM 5", u"", u"\\\\.\\COM99999999999"));

TEST(SerialPortClosed, RefusesEverything)
{
    TSerialPort port("/tmp");
    TLineSettings settings;
    size_t count = 0;
    char byte = 0;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.GetCommState(settings));
    EXPECT_FALSE(port.SetCommState(settings));
    EXPECT_FALSE(port.Write("x", 1, count));
    EXPECT_FALSE(port.Read(&byte, 1, count));
}

// A write that fails counts only the bytes that left the port, and what it left waiting is gone:
// nothing of it reaches the printer later, when the line flows again.
class SerialWrite : public SerialDevice {
protected:
    void SetUp() override
    {
        SerialDevice::SetUp();
        printer.linkAt(folder_ + "/dosdevices/com5");
        port = std::make_unique<TSerialPort>(folder_);
        ASSERT_TRUE(port->Open(u"\\\\.\\COM5"));
        TLineSettings line;
        ASSERT_TRUE(port->GetCommState(line));
        line.BaudRate = 9600, line.ByteSize = 8, line.Parity = 0, line.StopBits = 0;
        ASSERT_TRUE(port->SetCommState(line));
        TCommTimeouts timeouts;
        timeouts.WriteTotalTimeoutMultiplier = 1;
        timeouts.WriteTotalTimeoutConstant = 100;
        port->SetCommTimeouts(timeouts);
    }
    void TearDown() override
    {
        plat::testing::setOutputQueueQuery({});
        port.reset();
        SerialDevice::TearDown();
    }

    PrinterSimulator printer;
    std::unique_ptr<TSerialPort> port;
};

TEST_F(SerialWrite, AFailedWriteCountsOnlyWhatLeftAndSendsNothingLater)
{
    using namespace std::chrono_literals;
    const std::string job(40, 'J');
    size_t written = 99;

    // The printer holds the line: nothing of the job leaves.
    printer.sendToPort("\x13");  // XOFF
    ASSERT_TRUE(printer.waitForOutputHeld(true, 5s));
    EXPECT_FALSE(port->Write(job.data(), job.size(), written));
    EXPECT_EQ(written, 0u);
    printer.sendToPort("\x11");  // XON
    ASSERT_TRUE(printer.waitForOutputHeld(false, 5s));
    const std::string next = "\x1B\x40next\x10\x04\x01";
    ASSERT_TRUE(port->Write(next.data(), next.size(), written));
    EXPECT_EQ(written, next.size());
    ASSERT_TRUE(printer.waitForJobs(1, 5s));
    EXPECT_EQ(printer.received(), next) << "the held job was dropped, not sent once the line flowed";

    // A device that keeps the job's last five bytes past the deadline: the rest left.
    plat::testing::setOutputQueueQuery([](int fd) { return plat::testing::deviceOutputQueue(fd) + 5; });
    EXPECT_FALSE(port->Write(job.data(), job.size(), written));
    EXPECT_EQ(written, job.size() - 5);
    plat::testing::setOutputQueueQuery({});

    // A paced printer: the terminal takes a long job in faster than the line carries it, and the
    // deadline comes first. What the printer had not taken by then never reaches it.
    printer.clear();
    printer.setBaudRate(9600);
    TCommTimeouts shortBudget;
    shortBudget.WriteTotalTimeoutConstant = 300;
    port->SetCommTimeouts(shortBudget);
    const std::string longJob(40 * 1024, 'L');
    EXPECT_FALSE(port->Write(longJob.data(), longJob.size(), written));
    const size_t takenByThen = printer.received().size();
    printer.setBaudRate(0);
    TCommTimeouts budget;
    budget.WriteTotalTimeoutConstant = 5000;
    port->SetCommTimeouts(budget);
    ASSERT_TRUE(port->Write(next.data(), next.size(), written));
    ASSERT_TRUE(printer.waitForJobs(1, 5s));
    const std::string received = printer.received();
    ASSERT_GE(received.size(), next.size());
    EXPECT_EQ(received.substr(received.size() - next.size()), next);
    // Dropping what waits reaches the terminal's own buffer; the printer's side of a pseudo-terminal
    // keeps up to 4 KiB of its own that no flush reaches (a serial line has no such buffer), and a
    // bundle may still have been on its way when the deadline came. Without the drop, everything
    // the terminal took (some 19 KiB) would follow.
    EXPECT_LE(received.size() - next.size(), takenByThen + 4096 + 1024) << "of " << longJob.size() << " bytes";
}

}  // namespace
