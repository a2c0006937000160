#include "platform/serial/SerialPort.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/text/IOUtils.h"
#include "platform/threading/Threading.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex queueQueryMutex;
plat::testing::OutputQueueQuery queueQuery;
std::atomic<int> readWindowFloor{0};

// The bytes written to the port that have not left it yet; -1 when the device cannot tell.
int outputQueue(int fd)
{
    plat::testing::OutputQueueQuery query;
    {
        std::lock_guard<std::mutex> lock(queueQueryMutex);
        query = queueQuery;
    }
    return query ? query(fd) : plat::testing::deviceOutputQueue(fd);
}

int millisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits for the event or the deadline; false when the deadline came first or the port failed.
bool waitFor(int fd, short event, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, event, 0};
        int ready = poll(&p, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return (p.revents & event) != 0;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

// Waits until the port takes more bytes, or a few milliseconds: a pseudo-terminal reports room
// in its buffer only once the buffer is nearly empty, so a write to a slow reader tries again
// in small steps and keeps the reader's pace. False when the deadline came or the port failed.
bool waitForRoom(int fd, Clock::time_point deadline)
{
    if (Clock::now() >= deadline)
        return false;
    const auto step = std::min(deadline, Clock::now() + std::chrono::milliseconds(10));
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        int ready = poll(&p, 1, millisecondsLeft(step));
        if (ready > 0)
            return (p.revents & POLLOUT) != 0;
        if (ready == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

speed_t speedOf(int baudRate)
{
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

int baudOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

tcflag_t sizeFlag(int byteSize)
{
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    case 8: return CS8;
    default: return 0;
    }
}

TLineSettings fieldsOf(const termios& t)
{
    TLineSettings s;
    s.BaudRate = baudOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: s.ByteSize = 5; break;
    case CS6: s.ByteSize = 6; break;
    case CS7: s.ByteSize = 7; break;
    default: s.ByteSize = 8; break;
    }
    s.Parity = !(t.c_cflag & PARENB) ? 0 : (t.c_cflag & PARODD) ? 1 : 2;
    s.StopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    return s;
}

}  // namespace

std::string SerialDevicePath(const String& windowsPath, const std::string& programFolder)
{
    const String prefix = u"\\\\.\\";
    if (windowsPath.size() <= prefix.size() + 3 || windowsPath.compare(0, prefix.size(), prefix) != 0)
        return {};
    String name = UpperCase(windowsPath.substr(prefix.size()));
    if (name.compare(0, 3, u"COM") != 0)
        return {};
    String digits = name.substr(3);
    long long number = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9' || number > 1000000)
            return {};
        number = number * 10 + (c - u'0');
    }
    if (number < 1)
        return {};
    std::string link = programFolder + "/dosdevices/com" + std::to_string(number);
    struct stat info { };
    if (lstat(link.c_str(), &info) == 0)
        return link;
    return "/dev/ttyS" + std::to_string(number - 1);
}

TSerialPort::TSerialPort(std::string programFolder)
    : programFolder_(programFolder.empty() ? UTF8Encode(ProgramFolder()) : std::move(programFolder))
{
}

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::Open(const String& windowsPath)
{
    Close();
    std::string device = SerialDevicePath(windowsPath, programFolder_);
    if (device.empty())
        return false;
    // Non-blocking, so that no open, write or read can outlast its deadline; no controlling
    // terminal, so that a hang-up of the line never signals the program.
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Windows opens a port for one user at a time; flock is the lock every opener here honours
    // (exclusive-open ioctls do not hold back root).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // Programs that take no lock are kept out by the terminal's exclusive mode. Root passes that
    // mode, so a port someone else holds in it is refused here as busy. A device that is no
    // terminal has no such mode; its settings fail later.
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        flock(fd, LOCK_UN);
        close(fd);
        return false;
    }
    exclusive_ = ioctl(fd, TIOCEXCL) == 0;
    fd_ = fd;
    return true;
}

bool TSerialPort::GetCommState(TLineSettings& settings)
{
    if (fd_ < 0)
        return false;
    auto t = std::make_unique<termios>();
    if (tcgetattr(fd_, t.get()) != 0)
        return false;
    settings = fieldsOf(*t);
    settings_ = std::move(t);
    return true;
}

bool TSerialPort::SetCommState(const TLineSettings& settings)
{
    if (fd_ < 0 || !settings_)
        return false;
    speed_t speed = speedOf(settings.BaudRate);
    tcflag_t size = sizeFlag(settings.ByteSize);
    if (speed == B0 || size == 0 || settings.Parity < 0 || settings.Parity > 2 ||
        (settings.StopBits != 0 && settings.StopBits != 2))
        return false;

    const termios& reported = *settings_;
    termios t = reported;
    // A Windows port has no line discipline: bytes go out and come in as they are. Without raw
    // mode a line feed would leave as CR LF and a status byte could wait for a line end.
    cfmakeraw(&t);
    // What the Windows settings keep besides the four fields: flow control (XON/XOFF and RTS/CTS),
    // its characters, and how the line treats modem signals and hang-ups.
    const tcflag_t keptInput = IXON | IXOFF | IXANY;
    t.c_iflag = (t.c_iflag & ~keptInput) | (reported.c_iflag & keptInput);
    const tcflag_t keptControl = CRTSCTS | CLOCAL | HUPCL;
    t.c_cflag = (t.c_cflag & ~keptControl) | (reported.c_cflag & keptControl);
    t.c_cc[VSTART] = reported.c_cc[VSTART];
    t.c_cc[VSTOP] = reported.c_cc[VSTOP];
    t.c_cflag |= CREAD;
    // Reads are bounded by poll deadlines, never by the line discipline.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    t.c_cflag = (t.c_cflag & ~CSIZE) | size;
    t.c_cflag &= ~(PARENB | PARODD | CSTOPB);
    if (settings.Parity == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (settings.Parity == 2)
        t.c_cflag |= PARENB;
    if (settings.StopBits == 2)
        t.c_cflag |= CSTOPB;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0)
        return false;
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
        return false;

    // tcsetattr succeeds when any one change was made; the line is right only when all were.
    termios applied{};
    if (tcgetattr(fd_, &applied) != 0)
        return false;
    TLineSettings now = fieldsOf(applied);
    return now.BaudRate == settings.BaudRate && now.ByteSize == settings.ByteSize && now.Parity == settings.Parity &&
        now.StopBits == settings.StopBits && (applied.c_oflag & OPOST) == 0 && (applied.c_lflag & ICANON) == 0;
}

void TSerialPort::SetCommTimeouts(const TCommTimeouts& timeouts) { timeouts_ = timeouts; }

bool TSerialPort::Write(const void* data, size_t size, size_t& written)
{
    written = 0;
    if (fd_ < 0)
        return false;
    // The budget shrinks only where a test asked for shorter waits.
    auto budget = std::chrono::milliseconds(
        static_cast<long long>((static_cast<double>(timeouts_.WriteTotalTimeoutMultiplier) * static_cast<double>(size) +
                                timeouts_.WriteTotalTimeoutConstant) *
                               plat::testing::waitScale()));
    auto deadline = Clock::now() + budget;
    const char* bytes = static_cast<const char*>(data);
    size_t accepted = 0;
    bool failed = false;
    while (accepted < size) {
        ssize_t n = ::write(fd_, bytes + accepted, size - accepted);
        if (n > 0) {
            accepted += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            failed = true;
            break;
        }
        if (!waitForRoom(fd_, deadline)) {
            failed = true;
            break;
        }
    }
    // write() returns once the kernel holds the bytes; at 9600 baud they need about a
    // millisecond each to leave. They count as written only when the port has sent them.
    int pending = 0;
    while (!failed) {
        pending = outputQueue(fd_);
        if (pending <= 0) {
            pending = 0;  // a device that cannot tell has nothing to wait for
            break;
        }
        if (millisecondsLeft(deadline) == 0) {
            failed = true;
            break;
        }
        poll(nullptr, 0, std::min(millisecondsLeft(deadline), 2));
    }
    if (failed) {
        pending = std::clamp(outputQueue(fd_), 0, static_cast<int>(std::min<size_t>(accepted, INT_MAX)));
        tcflush(fd_, TCOFLUSH);  // or closing would wait for bytes the line cannot send
    }
    written = accepted - static_cast<size_t>(pending);
    return !failed && written == size;
}

bool TSerialPort::Read(void* data, size_t size, size_t& read)
{
    read = 0;
    if (fd_ < 0)
        return false;
    auto total = std::max(std::chrono::milliseconds(static_cast<long long>(timeouts_.ReadTotalTimeoutMultiplier) *
                                                        static_cast<long long>(size) +
                                                    timeouts_.ReadTotalTimeoutConstant),
                          std::chrono::milliseconds(readWindowFloor.load()));
    auto deadline = Clock::now() + total;
    char* bytes = static_cast<char*>(data);
    while (read < size) {
        auto until = deadline;
        // Once bytes arrive, a pause longer than the interval time-out ends the read.
        if (read > 0 && timeouts_.ReadIntervalTimeout > 0)
            until = std::min(deadline, Clock::now() + std::chrono::milliseconds(timeouts_.ReadIntervalTimeout));
        if (!waitFor(fd_, POLLIN, until))
            break;
        ssize_t n = ::read(fd_, bytes + read, size - read);
        if (n > 0)
            read += static_cast<size_t>(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
    return true;
}

void TSerialPort::PurgeInput()
{
    if (fd_ >= 0)
        tcflush(fd_, TCIFLUSH);
}

void TSerialPort::Close()
{
    if (fd_ < 0)
        return;
    // The exclusive mode lasts as long as the terminal stays open anywhere, so it is given back
    // before the port is closed.
    if (exclusive_)
        ioctl(fd_, TIOCNXCL);
    exclusive_ = false;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
    settings_.reset();
}

namespace plat::testing {

void setReadWindowFloor(int milliseconds) { readWindowFloor = std::max(0, milliseconds); }

void setOutputQueueQuery(OutputQueueQuery query)
{
    std::lock_guard<std::mutex> lock(queueQueryMutex);
    queueQuery = std::move(query);
}

int deviceOutputQueue(int fd)
{
    int pending = 0;
    return ioctl(fd, TIOCOUTQ, &pending) == 0 ? pending : -1;
}

}  // namespace plat::testing
