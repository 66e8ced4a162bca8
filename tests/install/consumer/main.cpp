// A minimal host: proves the installed headers compile on their own and the library links and runs,
// the parts with private dependencies (SQLite, OpenSSL) included, which a static link must bring.
#include <cstdio>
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
  std::printf("OMCoreFramework %s\n", OMCORE_VERSION);
  return 0;
}
