#pragma once

// The request services of an app's connections: the connections the app references, the
// components that reference one connection, the authorisations that match it, and reusing one of
// them for it. Each is made for one call (held by `std::shared_ptr`, as `OMAPIService` runs it) and
// builds its request at once; `execute()` sends it on `networkService` and reads the reply on the
// promise library's default queue.
//
// Replies are JSON objects whose "code" is 3000 on success (see
// omcore/collaboration/internal/ConnectionReplies.h for their members): a reply without an integer
// "code" fails with `ParsingError::valueNotFound("code")`, another code with
// `AuthorizeConnectionError::errorMessage` of the reply's "message" and that code, a member the
// result needs that is missing with `ParsingError::valueNotFound(member)`, a body that is no JSON
// object with `ResponseError::invalidJSON`; transport failures arrive unchanged.
//
// A null application, connection or authorisation gives a request that fails with
// `CommonError::requestError(RequestError::invalidRequest)`; a name or id that is "." or ".." one
// that fails with `RequestError::invalidURL`; nothing is sent for either. Every name and id is one
// encoded path segment. The requests carry the language items and follow the host's selected
// environment.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/collaboration/AuthorizeConnection.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// GET "api/v2/<workspace>/<app>/connection/references": the connections an app references, each
/// carrying the app. Retried once when the connection is lost.
class OMCORE_API AuthorizeConnectionListAPIService {
 public:
  using ResultType = std::vector<AuthorizeConnection>;

  explicit AuthorizeConnectionListAPIService(std::shared_ptr<const ApplicationProtocol> application);
  AuthorizeConnectionListAPIService(const AuthorizeConnectionListAPIService&) = delete;
  AuthorizeConnectionListAPIService& operator=(const AuthorizeConnectionListAPIService&) = delete;

  Promise<std::vector<AuthorizeConnection>> execute();

  /// Replaceable before `execute()`; a null one fails with `RequestError::invalidRequest`.
  std::shared_ptr<NetworkServiceProtocol> networkService;
  Request customUrlRequest;
  std::shared_ptr<const ApplicationProtocol> application;
};

/// GET ".../connection/<connection>/references": the components that reference the connection.
/// Retried once when the connection is lost.
class OMCORE_API AuthorizeConnectionComponentAPIService {
 public:
  using ResultType = std::vector<AuthorizeConnectionComponent>;

  explicit AuthorizeConnectionComponentAPIService(std::shared_ptr<const AuthorizeConnectionProtocol> connection);
  AuthorizeConnectionComponentAPIService(const AuthorizeConnectionComponentAPIService&) = delete;
  AuthorizeConnectionComponentAPIService& operator=(const AuthorizeConnectionComponentAPIService&) = delete;

  Promise<std::vector<AuthorizeConnectionComponent>> execute();

  std::shared_ptr<NetworkServiceProtocol> networkService;
  Request customUrlRequest;
  std::shared_ptr<const AuthorizeConnectionProtocol> connection;
};

/// GET ".../connection/<connection>/authorisation": the authorisations and connections that match
/// the connection, with the connection itself. Retried once when the connection is lost.
class OMCORE_API AuthorizeConnectionMatchedAuthorizationAPIService {
 public:
  using ResultType = MatchedAuthorizations;

  explicit AuthorizeConnectionMatchedAuthorizationAPIService(
      std::shared_ptr<const AuthorizeConnectionProtocol> connection);
  AuthorizeConnectionMatchedAuthorizationAPIService(const AuthorizeConnectionMatchedAuthorizationAPIService&) = delete;
  AuthorizeConnectionMatchedAuthorizationAPIService& operator=(
      const AuthorizeConnectionMatchedAuthorizationAPIService&) = delete;

  Promise<MatchedAuthorizations> execute();

  std::shared_ptr<NetworkServiceProtocol> networkService;
  Request customUrlRequest;
  std::shared_ptr<const AuthorizeConnectionProtocol> connection;
};

/// POST ".../connection/<connection>/authorisation/<authID>" with the JSON body {"auth_name":
/// authName}, or {} without a name: the authorisation is reused for the connection. Never retried
/// (the platform may have acted on a request whose answer was lost).
class OMCORE_API AuthorizeConnectionReuseAuthorizationAPIService {
 public:
  using ResultType = ReuseAthorizationStatus;

  AuthorizeConnectionReuseAuthorizationAPIService(std::shared_ptr<const AuthorizeConnectionProtocol> connection,
                                                  std::shared_ptr<const AuthorizationProtocol> authorization,
                                                  std::optional<std::string> authName);
  AuthorizeConnectionReuseAuthorizationAPIService(const AuthorizeConnectionReuseAuthorizationAPIService&) = delete;
  AuthorizeConnectionReuseAuthorizationAPIService& operator=(const AuthorizeConnectionReuseAuthorizationAPIService&) =
      delete;

  Promise<ReuseAthorizationStatus> execute();

  std::shared_ptr<NetworkServiceProtocol> networkService;
  Request customUrlRequest;
  std::shared_ptr<const AuthorizeConnectionProtocol> connection;
  std::shared_ptr<const AuthorizationProtocol> authorization;
};

}  // namespace omcore
