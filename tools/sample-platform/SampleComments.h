#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/sample-platform/SampleAppFolders.h"

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's record comments, kept per record, and the small services beside them:
/// push registration, translation and per-app feedback.
///
/// Comments are seeded from each app's comments/<report>.json ({"users": [...], "records":
/// {"<record id>": [comment, ...]}}, a comment being {"commentid", "author" (an e-mail of
/// "users"), "createddate", "text", "mentions", "replies"}), checked when the server is made
/// (`SampleDataError` names the file). What requests add and delete lives in memory, per server,
/// under one lock. The signed-in user (account.json's "user") writes new comments and may delete
/// only their own: deleting another's is answered 403 in the platform's error shape.
class SampleComments {
 public:
  SampleComments(const AppFolders& appFolders, nlohmann::ordered_json signedInUser);
  ~SampleComments();

  /// "/api/v2/<w>/<a>/view/<r>/users", ".../<record>/comments[/<id>]" (GET, POST, DELETE),
  /// "/api/v2/pushnotification[/installid]", "/api/v2/temp/mobile/sendfeedbackmail" and
  /// "/api/google/translate/v1/oauth/querytranslate".
  void installRoutes(httplib::Server& server);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace omcore::tools
