#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/PortalDetails.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The customer-portal sign-in: what a host app needs before a portal user has a session. Static
/// operations without state; each call builds its own request and transport.
///
/// Requests go only to the known hosts of the data centres (`MintaraPortalDomains`): the platform host for
/// the details lookup and the client registration, the portal's `accountsDomain()` for sign-in and
/// sign-out. A call whose host is not one of them fails with
/// `CommonError::requestError(RequestError::invalidURL)` and sends nothing.
///
/// Only the sign-out carries the library's access token; the other calls work before the host has
/// configured the library. The environment headers come from the host delegate when there is one.
///
/// Every completion handler is called exactly once, on the promise library's default queue, never
/// inside the call (except `convertDataToPortalDetails`, which answers before it returns).
/// Failures: the transport's errors unchanged (no network, time-out, the status mapping, platform
/// errors), `ResponseError::invalidJSON` for a reply that is not a JSON object, and the parser's
/// `ParsingError`.
struct OMCORE_API OMPortalService {
  OMPortalService() = delete;

  /// GET /api/v2/portaldetails?portal_url=<portalURL or "">[&appLinkName=<name>] on the platform
  /// host: the development host when `portalDomain` contains the development marker, else the
  /// `platformHost` of the data centre `andHostSuffix` names (the default centre when it is
  /// empty; see `MintaraPortalDomains::dataCenters`). "appLinkName" is sent only when present and not empty. Answers
  /// `PortalInfoParser::parse()` of the reply; nothing is cached.
  static void fetchPortalDetails(const std::string& portalDomain, const std::optional<std::string>& andAppLinkName,
                                 const std::string& andHostSuffix, const std::optional<std::string>& portalURL,
                                 ResultCompletion<PortalDetails> completionHandler);

  /// The details of a portal-details reply the host fetched itself, answered before returning.
  static void convertDataToPortalDetails(const Data& data, ResultCompletion<PortalDetails> completionHandler);

  /// Signs a portal user in: POST /accounts/client/authtoken on the portal's accounts host, with a
  /// form-encoded body (e-mail, password, grant type, client-portal flag, scopes, the portal's
  /// `IAMPortalId` and "desc"); the e-mail and the password never travel in the URL. Answers the
  /// reply's "data" → "token"; a reply without a non-empty text token fails with
  /// `ParsingError::valueNotFound("data")` or `("token")`. An e-mail or password that is not UTF-8
  /// fails with `CommonError::requestError(RequestError::invalidRequest)` before anything is sent.
  static void authtoken(const PortalDetails& portalInfo, const std::string& userEmail, const std::string& password,
                        ResultCompletion<std::string> completionHandler);

  /// Registers an OAuth client for a portal: GET /api/v2/register/generateClient with "oaid",
  /// "adminOuid", "clientName", "domain" (the part of `portalURL` after its last "://"),
  /// "redirectURL" and the fixed scopes, on the platform host of the data centre `hostSuffix` names
  /// (the default centre when it is empty). `hostedPageID` is not used. Answers
  /// `PortalInfoParser::parseClientInfo()` of the reply.
  static void fetchPortalClient(const std::string& portalID, const std::string& adminOuid,
                                const std::string& hostedPageID, const std::string& clientName,
                                const std::string& portalURL, const std::string& redirectURL,
                                const std::string& hostSuffix, ResultCompletion<PortalClientInfo> completionHandler);

  /// Revokes a portal user's token: POST /accounts/client/authtoken/delete on the portal's accounts
  /// host with "portal" and "authtoken" in a form-encoded body, authenticated with the library's
  /// access token (so it fails with `CommonError::authError(invalidAuthorization)` before the host
  /// has configured the library). Answers `PortalInfoParser::parseLogoutInfo()`: true only when the
  /// reply confirms the revocation, false for any other JSON object.
  static void logoutPortalAuthtoken(const PortalDetails& portalInfo, const std::string& authtoken,
                                    ResultCompletion<bool> completionHandler);

  /// Keeps `data`, the encoded form of a `PortalDetails`, as the cached portal details
  /// (`OMCacheService::fetchPortalInfoFromCache` reads it), replacing an earlier entry;
  /// synchronous. The client secret is never written: it is removed from the stored copy and kept
  /// in memory only, so a read in the same process gets it back and a read after a restart gets an
  /// empty secret. Bytes that are not a JSON object are stored as they are (and read back as
  /// nothing). A failed write is printed, not reported.
  static void savePortalDetails(const Data& data);
};

namespace detail {

/// Where the portal requests for `host` are sent: "https://" + host.
std::string portalServerURL(const std::string& host);

/// The client secret of the portal details saved last in this process, when its client id is
/// `clientID`; the cache keeps no secret, so the cached details get it from here.
std::optional<std::string> rememberedPortalClientSecret(const std::string& clientID);

/// `application/x-www-form-urlencoded` text of the pairs, every byte but ASCII letters, digits and
/// "-._~" percent-encoded; nullopt when a text is not UTF-8.
std::optional<std::string> formURLEncoded(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace detail

}  // namespace omcore
