#pragma once

#include <memory>

#include "tools/sample-platform/SampleAppFolders.h"

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's connections of an app: authorised links to outside services, read from
/// the app's connections.json ({"connections": [connection, ...]}) and checked when the server is
/// made (`SampleDataError` names the file). A connection is the object the list reply shows
/// ("link_name", "display_name", "type" 1 to 3, "is_environment_based", "connection_id",
/// "auth_account_name" (optional), "connected", "permit_auth" {"allowed", "reason"},
/// "service_info" {"is_deprecated", "display_name", "link_name", "logo_url"}, "is_q6_workspace"),
/// plus, never shown in it, its "components" (the components that reference it) and "matched"
/// ({"authorizations": [{"name", "auth_id"}], "connections": [...]}, the authorisations it may
/// reuse). Which authorisation a connection uses lives in memory, per server, under one lock.
///
/// Behind the "/api/" token check, every reply in the platform's shape ({"code": 3000, ...}, or
/// a code and a "message"):
/// - GET "/api/v2/<w>/<a>/connection/references": the app's connections (none without a file);
/// - GET ".../connection/<c>/references": {"components": [...]};
/// - GET ".../connection/<c>/authorisation": {"authorizations": [...], "connections": [...]};
/// - POST ".../connection/<c>/authorisation/<id>" with a JSON object body whose "auth_name" is an
///   optional text: the connection is connected with that authorisation, under the name given or
///   the authorisation's own. A connection the user may not authorise is refused (403, code 2945,
///   the connection's reason), an id it does not match (404, 2951) and a body that is no such
///   object (400, 2999); an unknown connection is 404 with code 2944.
/// An app the platform does not have is 404 with code 2893 on every route, as its other app routes
/// answer it.
class SampleConnections {
 public:
  explicit SampleConnections(const AppFolders& appFolders);
  ~SampleConnections();

  void installRoutes(httplib::Server& server);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace omcore::tools
