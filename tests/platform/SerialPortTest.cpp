#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
