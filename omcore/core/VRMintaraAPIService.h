#pragma once

#include <string>

#include "omcore/core/Result.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The VR edition's sign-out: revokes an access token on the accounts server.
struct OMCORE_API VRMintaraAPIService {
  VRMintaraAPIService() = delete;

  /// Sends GET https://<accountsDomain>/apiauthtoken/delete?authtoken=<authToken> (the token
  /// percent-encoded) through the library's transport, with the fixed agent and device headers and
  /// the environment headers of the host delegate when the library is configured, but without
  /// "Authorization" and without language items: the token to revoke travels in the query.
  /// `accountsDomain` is the accounts server's host, optionally with ":" and a port, no scheme.
  ///
  /// Returns at once; `completionHandler` runs later, exactly once, on the promise library's
  /// default queue:
  /// - `success(true)` for a reply with a status of 200-299 whose body is UTF-8 text (its content
  ///   is not read, so an error reported inside a 200 still counts as signed out);
  /// - `failure(HTTPStatusError{status})` for any other status the transport lets through (403,
  ///   404, 500, ...);
  /// - `failure` with the transport's error otherwise: `CommonError::networkError(noNetwork)`
  ///   without a network (nothing is sent), the status mapping of 400, 401 and 302,
  ///   `EnvironmentError::inPublishMode`, the platform error of the transfer; and
  ///   `ResponseError::invalidString` for a 2xx body that is not UTF-8.
  static void logoutVRMintaraAuthtoken(const std::string& accountsDomain, const std::string& authToken,
                                       ResultCompletion<bool> completionHandler);
};

}  // namespace omcore
