// sample-platform: serves the sample account over HTTPS on 127.0.0.1 until it is stopped
// (SIGINT or SIGTERM). It prints its URL, the CA file clients must trust and the demo token.

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "tools/sample-platform/SamplePlatformServer.h"

namespace {

// The stream is the caller's choice: standard output for --help, standard error after an unknown
// option.
void usage(std::ostream& out) {
  out << "usage: sample-platform [--port N] [--data-dir DIR] [--token T] [--ca-out FILE] [--quiet]\n"
         "  --port N        listen on 127.0.0.1:N (default: a free port)\n"
         "  --data-dir DIR  the sample data (default: the source tree's tools/sample-platform/data)\n"
         "  --token T       the token to accept (default: demo-token)\n"
         "  --ca-out FILE   also write the CA certificate (PEM) to FILE\n"
         "  --quiet         do not print one line per request\n";
}

}  // namespace

// Exits with 0 after a stop signal or --help, 1 when the server or the CA file fails, and 2 for a
// bad command line.
int main(int argc, char** argv) {
  using omcore::tools::SamplePlatformServer;
  SamplePlatformServer::Options options;
  std::optional<std::filesystem::path> caOut;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves the loop's own index on, so the value is not read as an option next: with "--port
    // 8443", i goes from 1 to 2. The next argument is taken as it is, even if it starts with "--".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "sample-platform: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--port") {
      std::string text = value();
      char* end = nullptr;
      long port = std::strtol(text.c_str(), &end, 10);
      // Empty text needs its own test because strtol leaves end on the terminator there. "80x"
      // stops at the x, and a number too big for long is clamped and then fails the range.
      if (text.empty() || *end != '\0' || port < 0 || port > 65535) {
        std::cerr << "sample-platform: bad port " << text << "\n";
        return 2;
      }
      options.port = static_cast<int>(port);
    } else if (arg == "--data-dir") {
      options.dataDirectory = value();
    } else if (arg == "--token") {
      options.token = value();
    } else if (arg == "--ca-out") {
      caOut = value();
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return 0;
    } else {
      std::cerr << "sample-platform: unknown option " << arg << "\n";
      usage(std::cerr);
      return 2;
    }
  }

  // Block the stop signals before any thread starts, so only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, so it must be set before the server is created. Unblocked,
  // either signal would end the process by default, without server.stop().
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Shared by the request log and the banner below, so their lines do not mix; being static, the
  // lambda uses it without a capture.
  static std::mutex outputMutex;
  if (!quiet) {
    options.log = [](const std::string& line) {
      std::lock_guard lock(outputMutex);
      std::cout << line << std::endl;
    };
  }

  try {
    SamplePlatformServer server(options);
    server.start();
    // Written before the banner, so whoever waits for the URL finds the file complete.
    if (caOut) {
      std::ofstream out(*caOut, std::ios::binary | std::ios::trunc);
      out << server.caCertificatePEM();
      // One test covers a failed open, write or flush, since the stream keeps its failed state.
      if (!out.flush()) {
        std::cerr << "sample-platform: cannot write " << caOut->string() << "\n";
        return 1;
      }
    }
    {
      std::lock_guard lock(outputMutex);
      // A token other than the demo one is not printed. The closing endl flushes, so a reader on a
      // pipe sees the banner at once.
      std::cout << "Sample platform: " << server.baseURL() << "\n"
                << "CA certificate:  " << (caOut ? *caOut : server.caCertificatePath()).string() << "\n"
                << "Token:           " << (options.token == SamplePlatformServer::demoToken ? options.token : "(as given)")
                << "\n"
                << "Serving until stopped (Ctrl-C)." << std::endl;
    }
    int received = 0;
    // Blocks the main thread until one of the two signals arrives; both lead to the same stop.
    sigwait(&stopSignals, &received);
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "sample-platform: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
