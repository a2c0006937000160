#pragma once

// A receipt printer on a pseudo-terminal: the program opens the terminal side as its serial port
// (through a dosdevices/comN link), the simulator holds the other side. It records every byte,
// answers the status request DLE EOT 1 with a chosen status byte, late, or not at all, and can
// act like a busy printer that sent XOFF. It can read at the pace of a real serial line and stop
// reading altogether, as a printer that holds the line does. All members are safe to call from
// any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <termios.h>

struct PrinterSimOptions {
  // The line as the program finds it when it opens the port. A fresh Linux terminal has XON/XOFF
  // output flow control on; a port left by another program may still turn LF into CR LF.
  bool xonXoff = true;
  bool translateNewlines = false;
  // The pace at which the printer takes bytes off the line: 10 bits a byte (start, 8 data, stop)
  // at this rate, so 960 bytes a second at 9600 baud. 0 takes them as fast as the terminal
  // hands them over, for tests that do not look at the pace.
  int baudRate = 0;
};

class PrinterSimulator {
 public:
  explicit PrinterSimulator(PrinterSimOptions options = {});
  ~PrinterSimulator();  // removes the link it made and closes the terminal
  PrinterSimulator(const PrinterSimulator&) = delete;
  PrinterSimulator& operator=(const PrinterSimulator&) = delete;

  // The terminal side, for example /dev/pts/7.
  const std::string& devicePath() const { return devicePath_; }
  // Makes linkPath a symbolic link to the terminal side, replacing what stands there.
  void linkAt(const std::string& linkPath);

  // How the next status requests are answered: a status byte at once (the default, 0x12: ready),
  // a status byte after a delay, or silence.
  void answerStatus(uint8_t status);
  void answerLate(uint8_t status, std::chrono::milliseconds delay);
  void answerSilence();

  // A printer that holds the line (paper out, flow control) reads nothing until it resumes; what
  // the program writes meanwhile waits in the terminal until the terminal's buffer is full.
  void stopReading();
  void resumeReading();
  // Changes the pace from now on (see PrinterSimOptions::baudRate); 0 takes what waits at once.
  void setBaudRate(int baudRate);

  // Bytes the printer sends on its own: XOFF (0x13) when busy, XON (0x11) to go on, noise.
  void sendToPort(const std::string& bytes);

  std::string received() const;           // every byte, status requests included
  std::vector<std::string> jobs() const;  // the bytes before each status request
  std::size_t answersSent() const;
  void clear();

  // Each wait ends when the condition holds (true) or after the bound (false).
  bool waitForJobs(std::size_t count, std::chrono::milliseconds bound) const;
  bool waitForAnswers(std::size_t count, std::chrono::milliseconds bound) const;
  // Until the terminal side holds at least `count` received bytes that no one has read yet.
  bool waitForUnreadInput(std::size_t count, std::chrono::milliseconds bound) const;

  // Until output on the terminal side is held (an XOFF took effect) or flows again.
  bool waitForOutputHeld(bool held, std::chrono::milliseconds bound) const;

  // The terminal's line settings as they are now (after the program set them).
  termios lineSettings() const;

  // Called on the simulator's thread with each job as it completes.
  void onJob(std::function<void(const std::string&)> callback);

 private:
  struct PendingAnswer {
    std::chrono::steady_clock::time_point due;
    uint8_t status;
  };
  void run();
  void writeToPort(const std::string& bytes);
  void wake();
  void receive(const char* bytes, std::size_t count);

  int masterFd_ = -1;
  int slaveFd_ = -1;  // held open so that the terminal outlives every program-side close
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::string devicePath_;
  std::vector<std::string> links_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::chrono::nanoseconds byteTime_{0};  // the line carries one byte in this time; zero: no pace
  bool readingStopped_ = false;

  std::optional<uint8_t> status_ = 0x12;
  std::chrono::milliseconds delay_{0};
  std::string received_;
  std::string current_;
  std::vector<std::string> jobs_;
  std::vector<PendingAnswer> pending_;
  std::size_t answers_ = 0;
  std::function<void(const std::string&)> onJob_;
  bool stopping_ = false;
  std::thread thread_;
};

// A job as a person reads it: code page 950 text decoded, commands named in brackets, QR data
// shown as text (UTF-8). The result is UTF-8.
std::string renderPrinterJob(const std::string& bytes);
