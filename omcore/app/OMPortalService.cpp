/*
 * Builds the portal requests, sends them and turns each reply into a typed answer for the
 * completion handler. The request methods share one path: work out the host, refuse it unless
 * MintaraPortalDomains knows it, build the parameters or form body, then pass the request and a
 * reader for the reply to send(). Early refusals go through fail(), which uses the same delivery
 * as a real reply. Saving portal details splits them: the client secret goes to a mutex-guarded
 * slot in memory, the rest to the database.
 */
#include "omcore/app/OMPortalService.h"

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/app/PortalInfoParser.h"
#include "omcore/app/internal/PortalSecretReset.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

namespace detail {

namespace {

// A single slot for the client saved last, not a table by id: remembering another client drops the
// earlier secret. The whole client is kept so that a lookup can compare the id.
struct SecretMemory {
  std::mutex mutex;
  std::optional<PortalClientInfo> client;
};

SecretMemory& secretMemory() {
  // A function-local static is built on first use, and the language makes that safe when several
  // threads arrive at once.
  static SecretMemory memory;
  return memory;
}

}  // namespace

std::string portalServerURL(const std::string& host) { return "https://" + host; }

std::optional<std::string> rememberedPortalClientSecret(const std::string& clientID) {
  auto& memory = secretMemory();
  std::lock_guard lock(memory.mutex);
  // The id must match, so that cached details never get a secret that belongs to another client. A
  // match can still answer an empty string, when the saved details had an id but no text secret.
  if (!memory.client || memory.client->clientID != clientID) return std::nullopt;
  return memory.client->clientSecret;
}

void forgetPortalClientSecret() {
  auto& memory = secretMemory();
  std::lock_guard lock(memory.mutex);
  memory.client.reset();
}

// Encodes names and values separately, then joins them, so "&" or "=" inside a value cannot be
// taken for a separator: the pair "a b", "x&y" becomes "a%20b=x%26y". A space is sent as "%20" and
// a plus sign as "%2B". One text that cannot be encoded discards the whole body.
std::optional<std::string> formURLEncoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
  static const CharacterSet unreserved = CharacterSet::alphanumerics().inserting("-._~");
  std::string body;
  for (const auto& [name, value] : pairs) {
    auto encodedName = addingPercentEncoding(name, unreserved);
    auto encodedValue = addingPercentEncoding(value, unreserved);
    if (!encodedName || !encodedValue) return std::nullopt;
    // After the first pair the body holds at least its "=", so this test puts the separator
    // between pairs and never in front of the first.
    if (!body.empty()) body += '&';
    body += *encodedName;
    body += '=';
    body += *encodedValue;
  }
  return body;
}

void rememberPortalClient(PortalClientInfo client) {
  auto& memory = secretMemory();
  std::lock_guard lock(memory.mutex);
  memory.client = std::move(client);
}

}  // namespace detail

namespace {

constexpr const char* kTokenScopes = "OrvoContacts/photoapi,OrvoMintara/mintaraapi";
constexpr const char* kClientScopes =
    "OrvoMintara.meta.READ,OrvoMintara.data.READ,OrvoMintara.meta.CREATE,OrvoMintara.data.CREATE,"
    "vexserver.profile.READ";

// Asked again for each request, so a call uses the delegate set at that moment. Without a manager
// the request is built with a null authService.
std::shared_ptr<OMCoreFrameworkDelegate> hostDelegate() {
  auto manager = SDKManager::shared();
  return manager ? manager->sdkDelegate() : nullptr;
}

/// Sends one portal request and answers what `read` makes of the reply object. The sign-in calls
/// go through the portal fetch (no request count, no "code" 4590 check); the sign-out, which
/// carries the library's token, through the standard one.
template <class T>
void send(Request request, std::function<T(const JSON&)> read, ResultCompletion<T> completion,
          detail::Sending sending = detail::Sending::portalFetch) {
  detail::deliverOutcome(detail::RequestService<T>{.request = std::move(request),
                                                   .reader = detail::ReplyReader<T>::jsonObject(std::move(read)),
                                                   .sending = sending}
                             .execute(),
                         std::move(completion));
}

/// A POST body of form fields, or nothing when a text is not UTF-8.
std::optional<HTTPBody> formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto text = detail::formURLEncoded(fields);
  if (!text) return std::nullopt;
  // The encoded text is plain ASCII, so copying it character by character gives exactly the bytes
  // to send.
  return HTTPBody::data(Data(text->begin(), text->end()));
}

// Both form posts send this header, which tells the server to read the raw bytes as name=value
// pairs.
const HTTPHeader kFormContentType{"Content-Type", "application/x-www-form-urlencoded"};

std::string platformHost(std::string host, const std::string& hostSuffix) {
  if (hostSuffix.empty()) return host;
  // Replaces the default suffix wherever it stands in the host; a host that does not contain it
  // comes back unchanged.
  return detail::replacingOccurrences(std::move(host), MintaraPortalDomains::defaultDataCenterSuffix, hostSuffix);
}

/// The platform host of the data centre `hostSuffix` names (the default centre for an empty one).
/// A suffix that is not on the list gives the host its name would have, which the known-host check
/// then refuses.
std::string dataCenterPlatformHost(const std::string& hostSuffix) {
  if (hostSuffix.empty()) return MintaraPortalDomains::defaultDataCenter().platformHost;
  // A listed centre's own host is used as it stands and not derived from the suffix, because a
  // centre set by the host app may have another name or a port.
  if (auto center = MintaraPortalDomains::dataCenter(hostSuffix)) return center->platformHost;
  // For an unlisted "other.example" this turns "app.mintara.example" into "app.other.example". The
  // result is only a candidate, so callers must pass it to isKnownPlatformHost before they send.
  return platformHost(MintaraPortalDomains::mintaraIDCDomain, hostSuffix);
}

template <class T>
void fail(Error error, ResultCompletion<T> completion) {
  // An already rejected promise takes the same delivery route as a sent request, so the handler
  // sees an early refusal in the same way as a transport failure.
  detail::deliverOutcome(Promise<T>::rejected(std::move(error)), std::move(completion));
}

std::string tokenFromReply(const JSON& reply) {
  auto found = reply.find("data");
  if (found == reply.end() || !found->is_object()) throw Error(ParsingError::valueNotFound("data"));
  auto token = found->find("token");
  // The type test must come before get_ref, which throws the JSON library's own exception for a
  // value that is not a string instead of the Error this reader reports.
  if (token == found->end() || !token->is_string() || token->get_ref<const std::string&>().empty()) {
    // An empty token is no sign-in: the host would go on with a session that cannot work.
    throw Error(ParsingError::valueNotFound("token"));
  }
  return token->get<std::string>();
}

/// The part of `url` after its last "://", all of it when it has none.
std::string domainOf(const std::string& url) {
  const auto separator = url.rfind("://");
  return separator == std::string::npos ? url : url.substr(separator + 3);
}

}  // namespace

void OMPortalService::fetchPortalDetails(const std::string& portalDomain,
                                         const std::optional<std::string>& andAppLinkName,
                                         const std::string& andHostSuffix, const std::optional<std::string>& portalURL,
                                         ResultCompletion<PortalDetails> completionHandler) {
  // The marker may stand anywhere in portalDomain. The development host does not contain the
  // default suffix, so platformHost returns it unchanged whatever andHostSuffix is.
  const std::string host = portalDomain.find(MintaraPortalDomains::developmentMarker) != std::string::npos
                               ? platformHost(MintaraPortalDomains::developmentHost, andHostSuffix)
                               : dataCenterPlatformHost(andHostSuffix);
  if (!MintaraPortalDomains::isKnownPlatformHost(host)) {
    return fail(CommonError::requestError(RequestError::invalidURL), std::move(completionHandler));
  }

  Parameters parameters;
  // Always sent, as an empty value when there is no URL, whereas an absent or empty link name
  // leaves its parameter out.
  parameters.set("portal_url", portalURL.value_or(""));
  if (andAppLinkName && !andAppLinkName->empty()) parameters.set("appLinkName", *andAppLinkName);
  // No authentication is asked for, since this lookup runs before the portal user has a session.
  send<PortalDetails>(Request(Request::WithServerURL{.serverURL = detail::portalServerURL(host),
                                                     .path = "/api/v2/portaldetails",
                                                     .parameters = std::move(parameters),
                                                     .authService = hostDelegate(),
                                                     .isAuthenticationRequired = false,
                                                     .isLanguageRequired = false}),
                      [](const JSON& reply) { return PortalInfoParser(reply).parse(); }, std::move(completionHandler));
}

void OMPortalService::convertDataToPortalDetails(const Data& data, ResultCompletion<PortalDetails> completionHandler) {
  // Declared outside the try so that the handler runs after it: an Error thrown by the handler
  // itself is then not caught here and answered a second time as a parse failure.
  std::optional<Result<PortalDetails>> result;
  try {
    result = Result<PortalDetails>::success(PortalInfoParser(toJsonDict(data)).parse());
  } catch (const Error& error) {
    result = Result<PortalDetails>::failure(error);
  }
  detail::deliverResult(completionHandler, std::move(*result));
}

void OMPortalService::authtoken(const PortalDetails& portalInfo, const std::string& userEmail,
                                const std::string& password, ResultCompletion<std::string> completionHandler) {
  const std::string host = portalInfo.accountsDomain();
  // Checked before the body is built, because the host comes from the portal details passed in and
  // the request would carry the user's password to it.
  if (!MintaraPortalDomains::isKnownAccountsHost(host)) {
    return fail(CommonError::requestError(RequestError::invalidURL), std::move(completionHandler));
  }
  // The credentials go into the body and not into Parameters. Each value is percent-encoded, so a
  // password such as "a&b=c" stays one field, "a%26b%3Dc".
  auto body = formBody({
      {"email", userEmail},
      {"password", password},
      {"grant_type", "password"},
      {"client_portal", "true"},
      {"scopes", kTokenScopes},
      {"portal", portalInfo.IAMPortalId()},
      {"desc", "desc"},
  });
  // Reached when a text could not be encoded; nothing has been sent at this point.
  if (!body) return fail(CommonError::requestError(RequestError::invalidRequest), std::move(completionHandler));

  send<std::string>(Request(Request::WithServerURL{.serverURL = detail::portalServerURL(host),
                                                   .path = "/accounts/client/authtoken",
                                                   .bodyParams = std::move(*body),
                                                   .httpMethod = HTTPMethod::post,
                                                   .httpHeaders = {kFormContentType},
                                                   .authService = hostDelegate(),
                                                   .isAuthenticationRequired = false,
                                                   .isLanguageRequired = false}),
                    tokenFromReply, std::move(completionHandler));
}

void OMPortalService::fetchPortalClient(const std::string& portalID, const std::string& adminOuid,
                                        const std::string& /*hostedPageID*/, const std::string& clientName,
                                        const std::string& portalURL, const std::string& redirectURL,
                                        const std::string& hostSuffix,
                                        ResultCompletion<PortalClientInfo> completionHandler) {
  // There is no development branch here, unlike in fetchPortalDetails: the host depends on
  // hostSuffix alone.
  const std::string host = dataCenterPlatformHost(hostSuffix);
  if (!MintaraPortalDomains::isKnownPlatformHost(host)) {
    return fail(CommonError::requestError(RequestError::invalidURL), std::move(completionHandler));
  }
  Parameters parameters;
  parameters.set("oaid", portalID);
  parameters.set("adminOuid", adminOuid);
  parameters.set("clientName", clientName);
  // Only the scheme is cut off, so a path or port in portalURL is sent along with the domain.
  parameters.set("domain", domainOf(portalURL));
  parameters.set("redirectURL", redirectURL);
  parameters.set("scope", kClientScopes);
  // The query starts after the path: a "?" written into the path would be sent as "%3F".
  send<PortalClientInfo>(Request(Request::WithServerURL{.serverURL = detail::portalServerURL(host),
                                                        .path = "/api/v2/register/generateClient",
                                                        .parameters = std::move(parameters),
                                                        .authService = hostDelegate(),
                                                        .isAuthenticationRequired = false,
                                                        .isLanguageRequired = false}),
                         [](const JSON& reply) { return PortalInfoParser(reply).parseClientInfo(); },
                         std::move(completionHandler));
}

void OMPortalService::logoutPortalAuthtoken(const PortalDetails& portalInfo, const std::string& authtoken,
                                            ResultCompletion<bool> completionHandler) {
  const std::string host = portalInfo.accountsDomain();
  // The same check as for sign-in, made before the user's token is put into a request.
  if (!MintaraPortalDomains::isKnownAccountsHost(host)) {
    return fail(CommonError::requestError(RequestError::invalidURL), std::move(completionHandler));
  }
  auto body = formBody({{"portal", portalInfo.IAMPortalId()}, {"authtoken", authtoken}});
  if (!body) return fail(CommonError::requestError(RequestError::invalidRequest), std::move(completionHandler));

  // Unlike the other requests, this one leaves isAuthenticationRequired at the request's default
  // and uses the standard fetch, because the sign-out carries the library's own token. The portal
  // user's token travels in the body.
  send<bool>(Request(Request::WithServerURL{.serverURL = detail::portalServerURL(host),
                                            .path = "/accounts/client/authtoken/delete",
                                            .bodyParams = std::move(*body),
                                            .httpMethod = HTTPMethod::post,
                                            .httpHeaders = {kFormContentType},
                                            .authService = hostDelegate(),
                                            .isLanguageRequired = false}),
             [](const JSON& reply) { return PortalInfoParser(reply).parseLogoutInfo(); }, std::move(completionHandler),
             detail::Sending::fetch);
}

// Takes the client secret out of the JSON, updates the memory slot and then writes the remaining
// object. The slot is set before the write, so by the time the new entry can be read, its secret
// is already in memory.
void OMPortalService::savePortalDetails(const Data& data) {
  JSON object;
  try {
    object = toJsonDict(data);
  } catch (const Error&) {
    // Not a JSON object: nothing the cache can read back; stored as given, so it still replaces the
    // earlier entry.
    DBManager::shared()->updateMeta(data, MetaTableKeys::portalInfo());
    return;
  }
  // The secret stays in memory; the stored copy goes without it.
  std::optional<PortalClientInfo> client;
  if (auto info = object.find("clientInfo"); info != object.end() && info->is_object()) {
    const auto id = info->find("clientID");
    const auto secret = info->find("clientSecret");
    // A missing or non-text id or secret becomes an empty string, so incomplete client details are
    // still saved and do not throw.
    client = PortalClientInfo(id != info->end() && id->is_string() ? id->get<std::string>() : std::string(),
                              secret != info->end() && secret->is_string() ? secret->get<std::string>() : std::string());
    // Erased whatever its type. This must follow the construction of the client, which reads
    // through the same iterator that the erase makes invalid.
    if (secret != info->end()) info->erase(secret);
  }
  if (client) {
    detail::rememberPortalClient(std::move(*client));
  } else {
    // Details without a client object also clear the slot, so that the secret of the portal saved
    // before does not outlive its entry.
    detail::forgetPortalClientSecret();
  }
  // Written compactly on one line. With the default error handler, dump throws on text that is not
  // valid UTF-8; "replace" puts the replacement character there, so the entry can still be stored.
  const std::string text = object.dump(-1, ' ', false, JSON::error_handler_t::replace);
  DBManager::shared()->updateMeta(Data(text.begin(), text.end()), MetaTableKeys::portalInfo());
}

}  // namespace omcore
