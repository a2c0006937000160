// A receipt printer for the demo run: a pseudo-terminal behind the link given with --link (for
// example <program folder>/dosdevices/com5), printing each received job readably to stdout. It
// takes the bytes at the pace of a 9600-baud line, as the receipt printer does; --baud 0 takes
// them as fast as they come.
//
//   printer_sim --link PATH [--status HEX | --silent] [--baud N]
//
// Runs until interrupted; the link is removed on the way out.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "PrinterSimulator.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s --link PATH [--status HEX | --silent] [--baud N]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link;
  long status = 0x12;
  bool silent = false;
  PrinterSimOptions options;
  options.baudRate = 9600;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--link" && i + 1 < argc) {
      link = argv[++i];
    } else if (arg == "--status" && i + 1 < argc) {
      char* end = nullptr;
      status = std::strtol(argv[++i], &end, 16);
      if (*end != '\0' || status < 0 || status > 0xFF) return usage(argv[0]);
    } else if (arg == "--baud" && i + 1 < argc) {
      char* end = nullptr;
      long baud = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || baud < 0 || baud > 4000000) return usage(argv[0]);
      options.baudRate = static_cast<int>(baud);
    } else if (arg == "--silent") {
      silent = true;
    } else {
      return usage(argv[0]);
    }
  }
  if (link.empty()) return usage(argv[0]);

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // Blocked here, so the simulator's thread inherits the block and only sigsuspend below takes
  // the signals, with no gap between testing the flag and waiting.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  try {
    PrinterSimulator printer(options);
    if (silent)
      printer.answerSilence();
    else
      printer.answerStatus(static_cast<uint8_t>(status));
    int jobNumber = 0;
    printer.onJob([&jobNumber](const std::string& job) {
      ++jobNumber;
      std::cout << "=== job " << jobNumber << " (" << job.size() << " bytes) ===\n"
                << renderPrinterJob(job) << "\n=== end of job " << jobNumber << " ===" << std::endl;
    });
    printer.linkAt(link);
    std::cout << "printer on " << printer.devicePath() << ", linked at " << link;
    if (options.baudRate > 0) std::cout << ", reading at " << options.baudRate << " baud";
    std::cout << std::endl;
    while (!stopRequested) sigsuspend(&previous);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
