// A minimal host: proves the installed headers compile on their own and the library links and runs.
#include <cstdio>
#include <string>

#include "omcore/OMCoreFramework.h"

int main() {
  omcore::Error err = omcore::URLError{omcore::URLError::timedOut, "idle"};
  if (!err.is<omcore::URLError>() || err.description().find("-1001") == std::string::npos) {
    std::puts("unexpected error value");
    return 1;
  }
  std::printf("OMCoreFramework %s\n", OMCORE_VERSION);
  return 0;
}
