// A minimal host: proves the installed headers compile on their own and the library links and runs,
// the parts with private dependencies (SQLite, OpenSSL) included, which a static link must bring.
#include <cstdio>
#include <optional>
#include <string>

#include "omcore/OMCoreFramework.h"

int main(int argc, char** argv) {
  omcore::Error err = omcore::URLError{omcore::URLError::timedOut, "idle"};
  if (!err.is<omcore::URLError>() || err.description().find("-1001") == std::string::npos) {
    std::puts("unexpected error value");
    return 1;
  }
  // The data folder is checked when it is set (a file write); a missing CA file is refused.
  if (argc > 1 && omcore::FileLocations::setRoot(argv[1])) {
    std::puts("the data folder was refused");
    return 1;
  }
  auto refused = omcore::URLSession::setAdditionalTrustedCAFile("/nonexistent/ca.pem");
  if (!refused || !refused->is<omcore::SettingError>()) {
    std::puts("a missing CA file was not refused");
    return 1;
  }
  (void)omcore::URLSession::setAdditionalTrustedCAFile(std::nullopt);
  if (omcore::Mintara::startUpStatus().state != omcore::Mintara::StartUpStatus::State::notStarted) {
    std::puts("start-up ran before configure");
    return 1;
  }
  // An absent value names the caller's file and line, whichever compiler built the host (the
  // call stays on the line that takes __LINE__).
  std::optional<omcore::Error> absent;
  const int line = __LINE__; try { (void)omcore::required(std::optional<int>{}); } catch (const omcore::Error& e) { absent = e; }
  const std::string where = "main.cpp[line:" + std::to_string(line) + "]";
  if (!absent || !absent->is<omcore::UsageError>() || absent->description().find(where) == std::string::npos) {
    std::printf("the absent value's report does not name %s: %s\n", where.c_str(), absent ? absent->what() : "none");
    return 1;
  }
  std::printf("OMCoreFramework %s\n", OMCORE_VERSION);
  return 0;
}
