// A minimal host: proves the installed headers compile on their own and the library links and runs,
// the parts with private dependencies (SQLite, OpenSSL) included, which a static link must bring.
// Usage: consumer [DATA_DIR [SERVER_URL TOKEN CA_FILE]]: with a server, it also lists the
// workspaces the server gives that token, over HTTPS, as a host's first request does.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "omcore/OMCoreFramework.h"

namespace {

class ConsumerDelegate : public omcore::OMCoreFrameworkDelegate {
 public:
  ConsumerDelegate(std::string server, std::string token) : server_(std::move(server)), token_(std::move(token)) {}
  void fetchAccessToken(omcore::AccessTokenCompletion completion) override { completion(token_, std::nullopt); }
  omcore::MintaraConfiguration configuration() override { return {server_, std::nullopt, std::nullopt}; }

 private:
  const std::string server_, token_;
};

// Sends one request through the whole library (headers, token, TLS with the given CA) and prints
// the answer; any failure is printed with its type.
int listWorkspaces(const char* server, const char* token, const char* caFile) {
  if (auto problem = omcore::URLSession::setAdditionalTrustedCAFile(std::string(caFile))) {
    std::printf("the CA file was refused: %s\n", problem->description().c_str());
    return 1;
  }
  omcore::Reachability::setOverride(true);  // the server is on this machine
  omcore::Mintara::configure(std::make_shared<ConsumerDelegate>(server, token));
  try {
    omcore::Mintara::startedUp().wait();
  } catch (const omcore::Error& error) {
    std::printf("start-up failed: %s\n", error.description().c_str());
    return 1;
  }
  std::promise<omcore::Result<omcore::WorkSpaces>> answer;
  omcore::OMAPIService::fetchWorkSpaceInfo(
      false, [&answer](omcore::Result<omcore::WorkSpaces> result) { answer.set_value(std::move(result)); });
  auto future = answer.get_future();
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::puts("no answer within 60 s");
    return 1;
  }
  const omcore::Result<omcore::WorkSpaces> result = future.get();
  if (auto error = result.error()) {
    std::printf("%s: %s\n", error->typeName().c_str(), error->description().c_str());
    return 1;
  }
  if (result.value().workSpaces.empty()) {
    std::puts("the server listed no workspace");
    return 1;
  }
  for (const omcore::WorkSpace& workspace : result.value().workSpaces) {
    std::printf("workspace %s\n", workspace.name.c_str());
  }
  return 0;
}

}  // namespace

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
  // Record values compare through the library's exported comparisons, names and addresses too.
  const omcore::RecordName name{"Ada Lovelace", {}};
  const omcore::RecordAddress address{"1 Main Street", std::nullopt, std::nullopt, {}};
  if (!(name == omcore::RecordName{"Ada Lovelace", {}}) || name == omcore::RecordName{"Ada", {}} ||
      !(address == address) || address == omcore::RecordAddress{"2 Main Street", std::nullopt, std::nullopt, {}}) {
    std::puts("record values compare wrongly");
    return 1;
  }
  std::printf("OMCoreFramework %s\n", OMCORE_VERSION);
  if (argc > 4) return listWorkspaces(argv[2], argv[3], argv[4]);
  return 0;
}
