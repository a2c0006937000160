#pragma once
// The serial port as the system knows it from Windows: a port path "\\.\COMn", line settings of
// which the system changes four, time-outs in milliseconds, whole writes and bounded reads.
//
// Where "\\.\COMn" lives here: the link dosdevices/comN in the program's folder when there is
// one (a USB printer at /dev/ttyUSB0, a test pseudo-terminal), otherwise /dev/ttyS(N-1).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/text/SysUtils.h"

struct termios;

// The device behind a Windows port path; empty when the text names no COM port (COM0, COM-1,
// a missing number). A link that exists counts even when its target does not, so a printer
// mapped to an unplugged device fails to open instead of reaching a stranger's ttyS port.
std::string SerialDevicePath(const String& windowsPath, const std::string& programFolder);

// The four fields the system sets; everything else the port has stays as it is.
struct TLineSettings {
    int BaudRate = 0;
    int ByteSize = 0;
    int Parity = 0;    // 0 none, 1 odd, 2 even
    int StopBits = 0;  // 0 one, 2 two
};

struct TCommTimeouts {
    int ReadIntervalTimeout = 0;
    int ReadTotalTimeoutMultiplier = 0;
    int ReadTotalTimeoutConstant = 0;
    int WriteTotalTimeoutMultiplier = 0;
    int WriteTotalTimeoutConstant = 0;
};

class TSerialPort {
public:
    // An empty folder stands for the program's folder (ProgramFolder of IOUtils).
    explicit TSerialPort(std::string programFolder = {});
    ~TSerialPort();  // closes the port
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // Opens for reading and writing, for this opener alone: a second opener, in this process or
    // another, is refused while the port is open, and so is a port that another program holds in
    // the terminal's exclusive mode.
    bool Open(const String& windowsPath);
    bool IsOpen() const { return fd_ >= 0; }

    // Reads the line settings; false when the device is no serial line.
    bool GetCommState(TLineSettings& settings);
    // Applies the four fields on top of the settings read last, in raw mode (no translation of
    // line ends, no echo, no signals), keeping the port's flow control and its start and stop
    // characters. False when the port refuses them or does not take all four.
    bool SetCommState(const TLineSettings& settings);
    void SetCommTimeouts(const TCommTimeouts& timeouts);

    // Writes the bytes and waits until they have left the port, all within the write time-out
    // (multiplier per byte plus constant). `written` counts the bytes that went out; false when
    // the port failed or the time ran out, in which case what still waits is discarded.
    bool Write(const void* data, size_t size, size_t& written);
    // Reads up to `size` bytes within the read time-outs; `read` counts them. Silence is no
    // failure: it returns true with `read` 0.
    bool Read(void* data, size_t size, size_t& read);
    // Drops received bytes that nobody read, so an answer read next belongs to the last request.
    void PurgeInput();
    void Close();

private:
    std::string programFolder_;
    int fd_ = -1;
    bool exclusive_ = false;  // the terminal's exclusive mode was set by this opener
    TCommTimeouts timeouts_;
    std::unique_ptr<termios> settings_;  // as read last by GetCommState
};

namespace plat::testing {

// How many written bytes the device still holds, asked while a write waits for its bytes to
// leave; -1 when the device cannot tell. A test sets a stand-in device here (a printer that keeps
// bytes queued); an empty function restores the device's own answer.
using OutputQueueQuery = std::function<int(int fd)>;
void setOutputQueueQuery(OutputQueueQuery query);
// The device's own answer (TIOCOUTQ), for a stand-in that builds on it.
int deviceOutputQueue(int fd);
// The shortest time a read waits for its bytes, 0 by default (the port's own time-outs alone). A
// test whose printer answers at once, and whose subject is not how long a read waits, sets a long
// one: the printer's answer then counts however busy the machine is when it comes.
void setReadWindowFloor(int milliseconds);

}  // namespace plat::testing
