#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's approvals, blueprint transitions and report push switches, read from the
/// data folder (apps/<workspace>/<app>/approvals.json and blueprints/<report>.json) when the
/// server is made. What requests change (task states, comments, stages, switches) lives here, in
/// memory, under one lock.
class SampleCollaboration {
 public:
  /// Reads and checks every app's approvals and blueprints; `SampleDataError` names a file that
  /// cannot be used. `appFolders` are the sample apps' folders by workspace and app.
  explicit SampleCollaboration(const std::map<std::pair<std::string, std::string>, std::filesystem::path>& appFolders);
  ~SampleCollaboration();

  /// The routes under "/mobileapi/v2/<w>/<a>/approvals", ".../approval-action/...",
  /// "/api/v2/<w>/<a>/report/<r>/<record>/transitions", ".../blueprint/execute" and
  /// ".../pushnotification". `serverURL` gives the server's own address for links to records.
  void installRoutes(httplib::Server& server, std::function<std::string()> serverURL);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace omcore::tools
