/*
 * Simulates a serial printer on a pseudo-terminal: the program under test opens the terminal
 * device (devicePath_ or a link made by linkAt), while a thread of the simulator reads the other
 * side. That thread splits what arrives into jobs at each status request, optionally paces its
 * reads to a baud rate, and writes back a one-byte status at once, after a delay or never. All
 * state shared with the thread sits under mutex_; changed_ wakes the wait methods, and a pipe
 * wakes the thread's poll when a setting changes. renderPrinterJob turns a job's bytes into
 * readable text: CP950 text as UTF-8 and control sequences in brackets.
 */
#include "PrinterSimulator.h"

#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/text/Encoding.h"

namespace {

// receive ends a job at each occurrence of these bytes; they are cut off and not kept in the job.
const std::string kStatusRequest("\x10\x04\x01", 3);

// Ten bits go over the line for every byte: a start bit, eight data bits, a stop bit.
std::chrono::nanoseconds byteTimeAt(int baudRate) {
  // At 9600 baud: 10,000,000,000 / 9600 = 1,041,666 ns, about 1.04 ms per byte. A rate of zero or
  // less gives zero, which run() treats as an unpaced line.
  return std::chrono::nanoseconds(baudRate > 0 ? 10'000'000'000LL / baudRate : 0);
}

// errno is read as the message is built, so this must be called straight after the failing system
// call.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("printer simulator: " + what + ": " + std::strerror(errno));
}

}  // namespace

// A printer that answers at once is waited for as long as it takes, in this process: its answer,
// written by this simulator's thread, may come only after the port's own short window on a busy
// machine, and a test then saw the silence of a printer that is not silent. One that answers late
// or never is waited for by the port's own window, which is then what is looked at.
const int kAnsweringPrinterWaitMs = 10000;

// The terminal, its settings and the wake pipe must all exist before the thread starts, because
// run() uses masterFd_, wakeRead_ and byteTime_ at once. The read window floor starts as
// answerStatus sets it.
PrinterSimulator::PrinterSimulator(PrinterSimOptions options) {
  char name[256] = {};
  if (openpty(&masterFd_, &slaveFd_, name, nullptr, nullptr) != 0) fail("openpty");
  devicePath_ = name;
  // Close-on-exec keeps both ends out of any process the test starts, so none holds the terminal
  // open.
  fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
  fcntl(slaveFd_, F_SETFD, FD_CLOEXEC);
  // A non-blocking master lets a read in run() come back short, which is how the paced line
  // notices the program sent less, and lets writeToPort see EAGAIN when the terminal is full.
  fcntl(masterFd_, F_SETFL, fcntl(masterFd_, F_GETFL) | O_NONBLOCK);

  // No echo, no line editing: the simulator must see exactly what the program sends and the
  // program exactly what the simulator answers.
  termios t{};
  // Settings go on the side the program opens; the master sees their effect.
  tcgetattr(slaveFd_, &t);
  cfmakeraw(&t);
  // With IXON, a stop character the simulator sends through sendToPort holds the program's output,
  // which waitForOutputHeld observes.
  if (options.xonXoff) t.c_iflag |= IXON;
  // ONLCR turns each newline the program writes into CR LF before the simulator receives it.
  if (options.translateNewlines) t.c_oflag |= OPOST | ONLCR;
  if (tcsetattr(slaveFd_, TCSANOW, &t) != 0) fail("tcsetattr");

  byteTime_ = byteTimeAt(options.baudRate);

  // wake() writes into this pipe so that run()'s poll returns; non-blocking so wake never blocks
  // and the drain loop in run() ends.
  int wakePipe[2];
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe");
  wakeRead_ = wakePipe[0];
  wakeWrite_ = wakePipe[1];
  thread_ = std::thread([this] { run(); });
  plat::testing::setReadWindowFloor(kAnsweringPrinterWaitMs);
}

// The floor goes back to zero first, so tests after this one do not keep the long window. The
// thread is joined before the descriptors it polls are closed.
PrinterSimulator::~PrinterSimulator() {
  plat::testing::setReadWindowFloor(0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  // Links are removed so a path does not go on pointing at a closed terminal.
  for (const auto& link : links_) unlink(link.c_str());
  close(wakeRead_);
  close(wakeWrite_);
  close(slaveFd_);
  close(masterFd_);
}

void PrinterSimulator::linkAt(const std::string& linkPath) {
  // Anything already at the path is removed so symlink does not fail on an existing name.
  unlink(linkPath.c_str());
  if (symlink(devicePath_.c_str(), linkPath.c_str()) != 0) fail("symlink " + linkPath);
  std::lock_guard<std::mutex> lock(mutex_);
  links_.push_back(linkPath);
}

// An immediate answer: no delay, and the port waits long enough for this thread to write it.
void PrinterSimulator::answerStatus(uint8_t status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
  delay_ = std::chrono::milliseconds(0);
  plat::testing::setReadWindowFloor(kAnsweringPrinterWaitMs);
}

void PrinterSimulator::answerLate(uint8_t status, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
  delay_ = delay;
  // The port's own window decides again whether the answer counts as late.
  plat::testing::setReadWindowFloor(0);
}

// Status requests still end jobs but queue no answer; answers already queued in pending_ still go
// out.
void PrinterSimulator::answerSilence() {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.reset();
  plat::testing::setReadWindowFloor(0);
}

void PrinterSimulator::sendToPort(const std::string& bytes) { writeToPort(bytes); }

// Partial writes advance done; EINTR retries at once; EAGAIN, a full terminal, waits up to 100 ms
// for room and retries, so this blocks for as long as the program reads nothing. Any other error
// throws.
void PrinterSimulator::writeToPort(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(masterFd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      fail("write to the terminal");
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{masterFd_, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

// A copy made under the lock, so the caller sees no half-received bundle.
std::string PrinterSimulator::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<std::string> PrinterSimulator::jobs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

std::size_t PrinterSimulator::answersSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_;
}

// The partly received job goes as well, so bytes after clear start a new job; pending answers and
// settings remain.
void PrinterSimulator::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
  current_.clear();
  jobs_.clear();
  answers_ = 0;
}

// Returns true once count jobs exist, false when bound passes first; receive notifies changed_.
bool PrinterSimulator::waitForJobs(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return jobs_.size() >= count; });
}

bool PrinterSimulator::waitForAnswers(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return answers_ >= count; });
}

// FIONREAD on the program's side counts bytes the simulator wrote that the program has not read
// yet. Nothing signals a change in it, so it is polled each millisecond.
bool PrinterSimulator::waitForUnreadInput(std::size_t count, std::chrono::milliseconds bound) const {
  auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int unread = 0;
    if (ioctl(slaveFd_, FIONREAD, &unread) == 0 && static_cast<std::size_t>(unread) >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    poll(nullptr, 0, 1);  // the kernel hands input to the terminal side on a worker of its own
  }
}

// Returns true as soon as writability differs from held: with held true, once the program's side
// offers no room to write.
bool PrinterSimulator::waitForOutputHeld(bool held, std::chrono::milliseconds bound) const {
  auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // A held terminal offers no room to write.
    pollfd p{slaveFd_, POLLOUT, 0};
    bool writable = poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
    if (writable != held) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    poll(nullptr, 0, 1);
  }
}

// Reads the settings the program has put on its side of the terminal.
termios PrinterSimulator::lineSettings() const {
  termios t{};
  tcgetattr(slaveFd_, &t);
  return t;
}

// receive copies the callback under the lock and calls it outside, so the callback may call into
// the simulator.
void PrinterSimulator::onJob(std::function<void(const std::string&)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  onJob_ = std::move(callback);
}

// While stopped, the thread leaves the program's output in the terminal; the wake redoes a poll
// that may be waiting on the master.
void PrinterSimulator::stopReading() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    readingStopped_ = true;
  }
  wake();
}

void PrinterSimulator::resumeReading() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    readingStopped_ = false;
  }
  wake();
}

// run() sees the new pace on its next turn and drops the running line.
void PrinterSimulator::setBaudRate(int baudRate) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    byteTime_ = byteTimeAt(baudRate);
  }
  wake();
}

void PrinterSimulator::wake() {
  char byte = 0;
  (void)!write(wakeWrite_, &byte, 1);
}

// Each byte goes to received_ and current_; when current_ ends with the status request, what
// precedes it becomes a job and, if a status is set, an answer is queued for now plus delay_.
// Example: "AB", the request, "C" gives job "AB" and leaves "C" in current_.
void PrinterSimulator::receive(const char* bytes, std::size_t count) {
  std::vector<std::string> finished;
  std::function<void(const std::string&)> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
      received_.push_back(bytes[i]);
      current_.push_back(bytes[i]);
      const size_t tail = kStatusRequest.size();
      if (current_.size() >= tail && current_.compare(current_.size() - tail, tail, kStatusRequest) == 0) {
        current_.resize(current_.size() - kStatusRequest.size());
        jobs_.push_back(current_);
        finished.push_back(current_);
        current_.clear();
        if (status_) pending_.push_back({std::chrono::steady_clock::now() + delay_, *status_});
      }
    }
    // Copied under the lock and called after it is released, in the order the jobs finished.
    callback = onJob_;
    changed_.notify_all();
  }
  if (callback)
    for (const auto& job : finished) callback(job);
}

// Each turn: answers that are due are written first, then the master is read, either at once or
// paced to byteTime_. poll sleeps until the soonest pending answer, the next bundle's time, new
// input or a wake.
void PrinterSimulator::run() {
  using Clock = std::chrono::steady_clock;
  // The paced line: busy from lineStart on, having carried one byte per byteTime_ since then,
  // of which lineCarried were read. It falls idle when the program sends less than it carries.
  // Bytes are taken in small bundles, so that the thread does not wake for every byte.
  const std::size_t bundle = 8;
  std::chrono::nanoseconds byteTime{0};
  bool lineBusy = false;
  Clock::time_point lineStart;
  std::size_t lineCarried = 0;
  char buffer[4096];

  for (;;) {
    int timeout = -1;
    std::vector<uint8_t> dueNow;
    bool stopped = false;
    auto now = Clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->due <= now) {
          dueNow.push_back(it->status);
          it = pending_.erase(it);
        } else {
          // duration_cast truncates: 2.4 ms left gives 2, plus 1 makes 3, so poll returns no
          // earlier than the answer is due.
          auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(it->due - now).count() + 1;
          timeout = timeout < 0 ? static_cast<int>(wait) : std::min(timeout, static_cast<int>(wait));
          ++it;
        }
      }
      stopped = readingStopped_;
      // A changed pace drops the running line, so lineStart and lineCarried are never mixed across
      // rates.
      if (byteTime_ != byteTime) lineBusy = false;  // a new pace starts afresh
      byteTime = byteTime_;
    }
    for (uint8_t status : dueNow) {
      writeToPort(std::string(1, static_cast<char>(status)));
      std::lock_guard<std::mutex> lock(mutex_);
      ++answers_;
      changed_.notify_all();
    }
    // Settings are read again before any reading, in case they changed while answers went out.
    if (!dueNow.empty()) continue;

    bool watchLine = !stopped;
    if (stopped) {
      lineBusy = false;  // the line starts afresh when reading resumes
    } else if (byteTime.count() > 0 && lineBusy) {
      // At 1 ms a byte and 20 ms after lineStart, carried is 20; with lineCarried 8 the allowance
      // is 12, at least a bundle, so up to 12 bytes are read. Reads never exceed the allowance, so
      // carried stays at or above lineCarried.
      const auto carried = static_cast<std::size_t>((now - lineStart) / byteTime);
      const std::size_t allowance = carried - lineCarried;
      if (allowance >= bundle) {
        const std::size_t wanted = std::min(allowance, sizeof buffer);
        ssize_t n = read(masterFd_, buffer, wanted);
        if (n > 0) {
          lineCarried += static_cast<std::size_t>(n);
          receive(buffer, static_cast<std::size_t>(n));
        }
        // A short read means the line fell idle; the next input on the master starts a new line.
        if (n < static_cast<ssize_t>(wanted)) lineBusy = false;  // the program sent less than the line carries
        continue;
      }
      // Not a bundle's worth on the line yet: wait for it, without looking at the terminal.
      auto due = lineStart + byteTime * static_cast<long long>(lineCarried + bundle);
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
      timeout = timeout < 0 ? static_cast<int>(wait) : std::min(timeout, static_cast<int>(wait));
      watchLine = false;
    }

    // poll ignores a negative descriptor, so an unwatched master only leaves the wake pipe and the
    // timeout.
    pollfd fds[2] = {{watchLine ? masterFd_ : -1, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    int ready = poll(fds, 2, timeout);
    // Any poll error other than an interrupt ends the thread.
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    if (!(fds[0].revents & POLLIN)) continue;
    // On a paced line, the first input only starts the clock; bytes are read once a bundle has had
    // time to cross.
    if (byteTime.count() > 0) {
      // The first byte starts across the line now; the read waits until it has arrived.
      lineBusy = true;
      lineStart = Clock::now();
      lineCarried = 0;
      continue;
    }
    // Unpaced: everything available is read at once.
    ssize_t n = read(masterFd_, buffer, sizeof buffer);
    if (n > 0) receive(buffer, static_cast<std::size_t>(n));
  }
}

// ---- Rendering -------------------------------------------------------------------------------

namespace {

std::string hex(unsigned value) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", value);
  return b;
}

// A run of zero-width spaces becomes a count: three in a row render as "<3 x ZWSP>".
std::string showQrData(const std::string& utf8) {
  // Zero-width spaces are invisible; count them instead.
  static const std::string zwsp = "\xE2\x80\x8B";
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    if (utf8.compare(i, zwsp.size(), zwsp) == 0) {
      size_t count = 0;
      while (utf8.compare(i, zwsp.size(), zwsp) == 0) {
        ++count;
        i += zwsp.size();
      }
      out += "<" + std::to_string(count) + " x ZWSP>";
    } else {
      out.push_back(utf8[i++]);
    }
  }
  return out;
}

// Walks the bytes with i_: printable bytes gather in text_ until a control byte or the end, and
// each known command consumes its own length. byte() gives 0 past the end, so a cut-off command
// reads zeros instead of leaving the string.
class Renderer {
 public:
  explicit Renderer(const std::string& bytes) : b_(bytes) {}

  std::string run() {
    while (i_ < b_.size()) {
      unsigned char c = byte(i_);
      // With 0xA4 0xA4 0xA4 0x40, the pairs are A4 A4 and A4 40: taking the trail byte along keeps
      // it from being read as a lead byte itself.
      if (c >= 0x20 && c != 0x7F) {
        text_.push_back(static_cast<char>(c));
        unsigned char trail = byte(i_ + 1);
        bool isTrail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
        if (c >= 0x81 && c <= 0xFE && isTrail)  // a Big5 lead byte takes its trail byte along
          text_.push_back(b_[++i_]);
        ++i_;
        continue;
      }
      flushText();
      switch (c) {
        case 0x0A:
          out_ += "\n";
          ++i_;
          break;
        case 0x0D:
          out_ += "[CR]";
          ++i_;
          break;
        case 0x09:
          out_ += "[HT]";
          ++i_;
          break;
        case 0x0C:
          out_ += "[FF print page]";
          ++i_;
          break;
        case 0x10:
          dle();
          break;
        case 0x1B:
          esc();
          break;
        case 0x1C:
          fs();
          break;
        case 0x1D:
          gs();
          break;
        default:
          out_ += "[" + hex(c) + "]";
          ++i_;
          break;
      }
    }
    flushText();
    return out_;
  }

 private:
  unsigned char byte(size_t at) const { return at < b_.size() ? static_cast<unsigned char>(b_[at]) : 0; }
  // Little-endian: bytes 0x10 0x02 give 0x0210, which is 528.
  unsigned word(size_t at) const { return byte(at) | (byte(at + 1) << 8); }
  void flushText() {
    if (text_.empty()) return;
    out_ += UTF8Encode(CP950Decode(text_));
    text_.clear();
  }
  // length counts from the command's first byte, so i_ lands on the byte after it.
  void command(size_t length, const std::string& shown) {
    out_ += "[" + shown + "]";
    i_ += length;
  }

  void dle() {
    if (byte(i_ + 1) == 0x04)
      command(3, "DLE EOT " + std::to_string(byte(i_ + 2)) + " status request");
    else
      command(1, "DLE");
  }

  void esc() {
    unsigned char c = byte(i_ + 1);
    unsigned n = byte(i_ + 2);
    switch (c) {
      case '@':
        command(2, "ESC @ initialise");
        break;
      case '2':
        command(2, "ESC 2 default line spacing");
        break;
      case 'L':
        command(2, "ESC L page mode");
        break;
      case 'S':
        command(2, "ESC S standard mode");
        break;
      case 'a': {
        static const char* const alignments[] = {"left", "centre", "right"};
        // 0 to 2 are named; any other value is shown as its number.
        command(3, std::string("ESC a ") + (n <= 2 ? alignments[n] : std::to_string(n)));
        break;
      }
      case '3':
        command(3, "ESC 3 line spacing " + std::to_string(n));
        break;
      case 'G':
        command(3, std::string("ESC G double-strike ") + (n & 1 ? "on" : "off"));
        break;
      case '$':
        command(4, "ESC $ x=" + std::to_string(word(i_ + 2)));
        break;
      case 'W':
        command(10, "ESC W area x=" + std::to_string(word(i_ + 2)) + " y=" + std::to_string(word(i_ + 4)) +
                        " w=" + std::to_string(word(i_ + 6)) + " h=" + std::to_string(word(i_ + 8)));
        break;
      default:
        command(2, "ESC " + hex(c));
        break;
    }
  }

  void fs() {
    if (byte(i_ + 1) == 'p')
      command(4, "FS p stored image " + std::to_string(byte(i_ + 2)) + " mode " + std::to_string(byte(i_ + 3)));
    else
      command(2, "FS " + hex(byte(i_ + 1)));
  }

  void gs() {
    unsigned char c = byte(i_ + 1);
    unsigned n = byte(i_ + 2);
    switch (c) {
      case '!':
        // n = 0x11 gives w2 h2: the high nibble plus one is the width, the low nibble plus one the
        // height.
        command(3, "GS ! size w" + std::to_string((n >> 4) + 1) + " h" + std::to_string((n & 15) + 1));
        break;
      case 'P':
        command(4, "GS P motion units " + std::to_string(n) + " " + std::to_string(byte(i_ + 3)));
        break;
      case 'H':
        command(3, "GS H barcode text " + std::to_string(n));
        break;
      case 'w':
        command(3, "GS w barcode module " + std::to_string(n));
        break;
      case 'h':
        command(3, "GS h barcode height " + std::to_string(n));
        break;
      case '$':
        command(4, "GS $ y=" + std::to_string(word(i_ + 2)));
        break;
      case 'V':
        // From 65 on, the command carries one more byte, so four bytes are consumed instead of
        // three.
        if (n >= 65)
          command(4, "GS V " + std::to_string(n) + " " + std::to_string(byte(i_ + 3)) + " feed and cut");
        else
          command(3, "GS V " + std::to_string(n) + " cut");
        break;
      case 'k':
        barcode();
        break;
      case '(':
        function();
        break;
      default:
        command(2, "GS " + hex(c));
        break;
    }
  }

  // For m 0 to 6 the data runs to a NUL, which is consumed too; with no NUL, i_ ends one past the
  // end, which still ends run()'s loop. Other m give a length byte: GS k, m, 3, "abc" consumes 7
  // bytes.
  void barcode() {
    unsigned m = byte(i_ + 2);
    static const char* kinds[] = {"UPC-A", "UPC-E", "EAN13", "EAN8", "Code 39", "ITF", "Codabar"};
    if (m <= 6) {
      size_t end = b_.find('\0', i_ + 3);
      if (end == std::string::npos) end = b_.size();
      std::string data = b_.substr(i_ + 3, end - (i_ + 3));
      command(end + 1 - i_, std::string("GS k ") + kinds[m] + " \"" + data + "\"");
    } else {
      size_t length = byte(i_ + 3);
      command(4 + length, "GS k " + std::to_string(m) + " \"" + b_.substr(i_ + 4, length) + "\"");
    }
  }

  // GS ( takes a function byte, a two-byte length and that many bytes, 5 + length in all. For k,
  // the data after cn, fn and m is length - 3 bytes from i_ + 8: a length of 8 shows 5 bytes.
  void function() {
    if (byte(i_ + 2) != 'k') {
      command(5 + word(i_ + 3), "GS ( " + hex(byte(i_ + 2)));
      return;
    }
    size_t length = word(i_ + 3);
    unsigned fn = byte(i_ + 6);
    unsigned n = byte(i_ + 7);
    std::string shown;
    switch (fn) {
      case 0x41:
        shown = "QR model " + std::to_string(n - 0x30);
        break;
      case 0x43:
        shown = "QR module " + std::to_string(n) + " dots";
        break;
      case 0x45: {
        static const char* levels = "LMQH";
        const bool known = n >= 0x30 && n <= 0x33;
        // Only 0x30 to 0x33 map to the letters; anything else is shown in hex.
        shown = std::string("QR error level ") + (known ? std::string(1, levels[n - 0x30]) : hex(n));
        break;
      }
      case 0x50:
        shown = "QR data \"" + showQrData(b_.substr(i_ + 8, length >= 3 ? length - 3 : 0)) + "\"";
        break;
      case 0x51:
        shown = "QR print";
        break;
      default:
        shown = "GS ( k function " + hex(fn);
        break;
    }
    command(5 + length, shown);
  }

  const std::string& b_;
  size_t i_ = 0;
  std::string text_;
  std::string out_;
};

}  // namespace

// Renderer keeps a reference to bytes, which lives for the whole call.
std::string renderPrinterJob(const std::string& bytes) { return Renderer(bytes).run(); }
