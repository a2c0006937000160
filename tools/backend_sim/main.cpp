// The backend simulator on its own, for running the counter against it by hand.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "BackendSimulator.h"

namespace {

// Prints to stderr; main calls it with exit status 0 for --help or -h and 2 for an unknown option
// or a missing value.
void usage(const char* program) {
  std::cerr << "usage: " << program
            << " [--port N] [--db FILE] [--ca-out FILE] [--ready-file FILE] [--no-seed] [--plain-json] [--verbose]\n"
               "  --port N          port on 127.0.0.1 (default 0: a free one)\n"
               "  --db FILE         SQLite database file (default: in memory)\n"
               "  --ca-out FILE     where the CA certificate goes (default: a temporary folder)\n"
               "  --ready-file FILE gets the port once the simulator listens\n"
               "  --no-seed         start without users, menus and invoice ranges\n"
               "  --plain-json      replies in plain UTF-8 instead of PHP's \\u escapes\n"
               "  --verbose         libmicrohttpd's error messages on stderr\n";
}

// Written under another name first, so that a watcher never reads half a port number.
void writeReadyFile(const std::string& path, int port) {
  // The temporary file sits beside the target, so the rename stays on one file system; a .tmp left
  // by an earlier run is truncated.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << '\n';
    // A failed write or a failed rename throws; main catches either and exits with 1.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  BackendSimOptions options;
  std::string readyFile;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Takes the argument after the option and advances i past it, so the loop skips it; if the
    // option is last, it prints usage and exits with 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage(argv[0]);
        std::exit(2);
      }
      return argv[++i];
    };
    if (argument == "--port") {
      const std::string text = value();
      char* end = nullptr;
      const long port = std::strtol(text.c_str(), &end, 10);
      // The empty-text check is needed because strtol("") leaves end at the terminator; "80x"
      // fails the end check, and "0" is accepted as "any free port".
      if (text.empty() || *end != '\0' || port < 0 || port > 65535) {
        std::cerr << "bad port: " << text << '\n';
        return 2;
      }
      options.port = static_cast<int>(port);
    } else if (argument == "--db") {
      options.databasePath = value();
    } else if (argument == "--ca-out") {
      options.caFile = value();
    } else if (argument == "--ready-file") {
      readyFile = value();
    } else if (argument == "--no-seed") {
      options.seed = false;
    } else if (argument == "--plain-json") {
      options.phpEscapes = false;
    } else if (argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "--help" || argument == "-h") {
      usage(argv[0]);
      return 0;
    } else {
      usage(argv[0]);
      return 2;
    }
  }

  // The simulator's threads inherit this mask, so only sigwait below sees the stop signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Without this, writing to a client that has already closed its connection would end the process
  // instead of failing that write.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    BackendSimulator simulator(options);
    std::cout << "backend simulator listening on " << simulator.baseUrl() << '\n'
              << "port " << simulator.port() << '\n'
              << "CA certificate " << simulator.caFile() << " (export SSL_CERT_FILE=" << simulator.caFile() << ")\n"
              << std::flush;
    if (!readyFile.empty()) writeReadyFile(readyFile, simulator.port());
    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives, storing its number in received (for example 15 for
    // SIGTERM).
    sigwait(&stopSignals, &received);
    std::cout << "stopping on signal " << received << '\n' << std::flush;
    if (!readyFile.empty()) {
      // This overload reports a missing file through the error code instead of throwing; the
      // simulator itself is destroyed only after this, when the try block ends.
      std::error_code ignored;
      std::filesystem::remove(readyFile, ignored);
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
