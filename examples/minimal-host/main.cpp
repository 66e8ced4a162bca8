// minimal-host: the smallest complete host. Usage: minimal-host SERVER_URL TOKEN [CA_FILE]
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "omcore/OMCoreFramework.h"

using namespace omcore;

// The library asks its host for the server, the token and the language whenever it builds a request.
class HostDelegate : public OMCoreFrameworkDelegate {
 public:
  HostDelegate(std::string server, std::string token) : server_(std::move(server)), token_(std::move(token)) {}
  void fetchAccessToken(AccessTokenCompletion completion) override { completion(token_, std::nullopt); }
  MintaraConfiguration configuration() override { return {server_, std::nullopt, std::nullopt}; }

 private:
  const std::string server_, token_;
};

// Everything after the command line was read, with the library's files in `folder`.
int listWorkspaces(int argc, char** argv, const std::string& folder) {
  // Settings are checked when they are set: one that cannot work answers why, and the library's
  // diagnostics (on stderr unless the host sets its own sink) have said so already.
  if (FileLocations::setRoot(folder)) return 3;
  if (argc > 3 && URLSession::setAdditionalTrustedCAFile(argv[3])) return 3;
  // The network check looks at routes off this machine; a server on it is reachable without one.
  if (std::string(argv[1]).find("://127.0.0.1") != std::string::npos) Reachability::setOverride(true);

  // So is the server address, when the library is configured.
  if (Mintara::configure(std::make_shared<HostDelegate>(argv[1], argv[2]))) return 3;
  try {
    Mintara::startedUp().wait();  // the local database is open and its tables made
  } catch (const Error& error) {
    std::cerr << "start-up failed: " << error.description() << '\n';
    return 3;
  }

  // One façade call; its completion runs once, on the library's default queue.
  std::promise<Result<WorkSpaces>> answer;
  OMAPIService::fetchWorkSpaceInfo(false, [&answer](Result<WorkSpaces> result) { answer.set_value(std::move(result)); });
  auto future = answer.get_future();
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::cerr << "no answer within 60 s\n";
    return 1;
  }
  const Result<WorkSpaces> result = future.get();
  if (auto error = result.error()) {
    std::cerr << error->typeName() << ": " << error->description() << '\n';
    // A server that speaks HTTPS closes a connection that speaks plain HTTP to it without a reply.
    const URLError* url = error->getIf<URLError>();
    const std::string server = argv[1];
    if (url != nullptr && url->code == URLError::networkConnectionLost && server.rfind("http://", 0) == 0) {
      std::cerr << "the server may speak HTTPS: try https://" << server.substr(7) << '\n';
    }
    return 1;
  }
  for (const WorkSpace& workspace : result.value().workSpaces) {
    std::cout << workspace.name << (workspace.isDefault ? " (default)" : "") << '\n';
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: minimal-host SERVER_URL TOKEN [CA_FILE]\n";
    return 2;
  }
  // The library's files go to a new folder of this run under the temporary folder, removed at the
  // end: another run, or another user, neither sees nor blocks them.
  std::string folder = (std::filesystem::temp_directory_path() / "minimal-host.XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::cerr << "cannot make a folder in " << std::filesystem::temp_directory_path() << '\n';
    return 3;
  }
  const int status = listWorkspaces(argc, argv, folder);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
