/*
 * Holds portal descriptions, converts them to and from JSON, and derives host names from them.
 * `PortalDetails` works out its platform and accounts hosts from the portal URL and the data
 * center suffix on each call, so nothing derived is stored. `PortalInfo` is filled either from a
 * service reply with snake_case keys or from its own saved camelCase form, and the two are not
 * interchangeable. Each `toJSON` writes the keys its `fromJSON` reads, so a key must be renamed on
 * both sides. Required keys are read one by one in a fixed order, which decides the key named in
 * an error.
 */
#include "omcore/app/PortalDetails.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

/// The reader over `object`; an empty one when it is not an object, so that the first required
/// key is the one reported.
JSONDictionary reader(const JSON& object) { return JSONDictionary::ifObject(object).value_or(JSONDictionary()); }

// Shared by both `fromJSON` paths that read a client. The locals fix the reading order: as
// constructor arguments the two reads would have no guaranteed order, and with both keys missing
// the reported one could vary.
PortalClientInfo clientFrom(const JSONDictionary& object) {
  std::string id = object.requiredText("clientID");
  std::string secret = object.requiredText("clientSecret");
  return PortalClientInfo(std::move(id), std::move(secret));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// PortalClientInfo

PortalClientInfo::PortalClientInfo(std::string clientID, std::string clientSecret)
    : clientID(std::move(clientID)), clientSecret(std::move(clientSecret)) {}

JSON PortalClientInfo::toJSON() const {
  JSON object = JSON::object();
  object["clientID"] = clientID;
  object["clientSecret"] = clientSecret;
  return object;
}

PortalClientInfo PortalClientInfo::fromJSON(const JSON& object) {
  // A value that is not an object is reported as a missing "clientID", the same key an empty
  // object would fail on.
  if (!object.is_object()) throw Error(ParsingError::valueNotFound("clientID"));
  return clientFrom(JSONDictionary(object));
}

// ---------------------------------------------------------------------------------------------
// PortalDetails

PortalDetails::PortalDetails(std::string IAMPortalId, bool selfSignup, std::string workspaceID, std::string sharedBy,
                             std::string portalUrl, std::string applicationId, std::string appLinkName,
                             std::string appDisplayName, std::string subdomain,
                             std::optional<PortalClientInfo> clientInfo, std::string dataCenterSuffix)
    : IAMPortalId_(std::move(IAMPortalId)),
      selfSignup_(selfSignup),
      sharedBy_(std::move(sharedBy)),
      workspaceId_(std::move(workspaceID)),
      portalUrl_(std::move(portalUrl)),
      applicationId_(std::move(applicationId)),
      appLinkName_(std::move(appLinkName)),
      appDisplayName_(std::move(appDisplayName)),
      subdomain_(std::move(subdomain)),
      clientInfo_(std::move(clientInfo)),
      dataCenterSuffix_(std::move(dataCenterSuffix)) {}

void PortalDetails::setWorkspaceId(std::string workspaceId) { workspaceId_ = std::move(workspaceId); }

// Passing an empty optional removes the client, after which `toJSON` leaves the "clientInfo" key
// out.
void PortalDetails::setClientInfo(std::optional<PortalClientInfo> clientInfo) { clientInfo_ = std::move(clientInfo); }

// Takes effect on the next call of `mintaraDomain` or `accountsDomain`, since both read the suffix
// afresh.
void PortalDetails::setDataCenterSuffix(std::string suffix) { dataCenterSuffix_ = std::move(suffix); }

// Chooses the platform host in two ways. Outside development, a suffix known to the data center
// table returns that center's host directly. An unknown suffix, or any development portal, gets a
// host built from the default one by text replacement.
std::string PortalDetails::mintaraDomain() const {
  using D = MintaraPortalDomains;
  // Development is recognised solely by the marker occurring anywhere in the portal URL. It skips
  // the table, so even a listed suffix goes through the replacements below.
  const bool development = portalUrl_.find(D::developmentMarker) != std::string::npos;
  if (!development) {
    if (auto center = D::dataCenter(dataCenterSuffix_)) return center->platformHost;
  }
  std::string host = D::mintaraIDCDomain;
  if (development) {
    host = detail::replacingOccurrences(std::move(host), D::platformDomain, D::developmentPlatformDomain);
  }
  // Runs last, so it also applies to text brought in by the development replacement. When the
  // portal's suffix equals the default one, the host stays as it is.
  return detail::replacingOccurrences(std::move(host), D::defaultDataCenterSuffix, dataCenterSuffix_);
}

// Follows the same steps as `mintaraDomain` and must agree with it on what counts as development,
// or one portal would mix development and production hosts. It differs in its starting host, in
// the domain pair it swaps and in the form of the suffix.
std::string PortalDetails::accountsDomain() const {
  using D = MintaraPortalDomains;
  const bool development = portalUrl_.find(D::developmentMarker) != std::string::npos;
  if (!development) {
    if (auto center = D::dataCenter(dataCenterSuffix_)) return center->accountsHost;
  }
  std::string host = D::accountsIDCDomain;
  if (development) {
    host = detail::replacingOccurrences(std::move(host), D::portalDomain, D::developmentPortalDomain);
  }
  // Both suffixes pass through `portalForm` before the replacement, unlike in `mintaraDomain`, so
  // the text searched for and the text put in have the same form.
  return detail::replacingOccurrences(std::move(host), D::portalForm(D::defaultDataCenterSuffix),
                                      D::portalForm(dataCenterSuffix_));
}

JSON PortalDetails::toJSON() const {
  JSON object = JSON::object();
  object["IAMPortalId"] = IAMPortalId_;
  object["selfSignup"] = selfSignup_;
  object["sharedBy"] = sharedBy_;
  object["workspaceId"] = workspaceId_;
  object["portalUrl"] = portalUrl_;
  object["applicationId"] = applicationId_;
  object["appLinkName"] = appLinkName_;
  object["appDisplayName"] = appDisplayName_;
  object["subdomain"] = subdomain_;
  // An absent client is left out rather than written as null; `fromJSON` accepts the missing key.
  if (clientInfo_) object["clientInfo"] = clientInfo_->toJSON();
  object["dataCenterSuffix"] = dataCenterSuffix_;
  return object;
}

// Reads the keys in the order `toJSON` assigns them, and the first one missing is reported: an
// object holding just "IAMPortalId" fails on "selfSignup". Apart from "clientInfo", each key is
// required.
PortalDetails PortalDetails::fromJSON(const JSON& object) {
  if (!object.is_object()) throw Error(ParsingError::valueNotFound("IAMPortalId"));
  const JSONDictionary fields(object);
  std::string portalId = fields.requiredText("IAMPortalId");
  const bool selfSignup = fields.requiredBoolean("selfSignup");
  std::string sharedBy = fields.requiredText("sharedBy");
  std::string workspaceId = fields.requiredText("workspaceId");
  std::string portalUrl = fields.requiredText("portalUrl");
  std::string applicationId = fields.requiredText("applicationId");
  std::string appLinkName = fields.requiredText("appLinkName");
  std::string appDisplayName = fields.requiredText("appDisplayName");
  std::string subdomain = fields.requiredText("subdomain");
  std::optional<PortalClientInfo> client;
  // May be missing, not mistyped.
  if (fields.hasValue("clientInfo")) client = clientFrom(fields.jsonDictionary("clientInfo"));
  std::string suffix = fields.requiredText("dataCenterSuffix");
  // The constructor takes the workspace before the sharer, the reverse of the reading order above.
  // Most arguments are plain strings, so a swapped pair would compile without complaint.
  return PortalDetails(std::move(portalId), selfSignup, std::move(workspaceId), std::move(sharedBy),
                       std::move(portalUrl), std::move(applicationId), std::move(appLinkName),
                       std::move(appDisplayName), std::move(subdomain), std::move(client), std::move(suffix));
}

// ---------------------------------------------------------------------------------------------
// PortalInfo

PortalInfo::PortalInfo(std::string portalID, std::string portalUrl, std::string appID, std::string appLinkName,
                       std::string appDisplayName, std::string workSpaceName, std::string subDomain, bool selfSignUp)
    : portalID(std::move(portalID)),
      portalUrl(std::move(portalUrl)),
      appID(std::move(appID)),
      appLinkName(std::move(appLinkName)),
      appDisplayName(std::move(appDisplayName)),
      workSpaceName(std::move(workSpaceName)),
      subDomain(std::move(subDomain)),
      selfSignUp(selfSignUp) {}

// Builds the portal from a service reply. A reply that is not an object is read as an empty one
// and so fails on "portal_url". The identifiers are more lenient than the other members: when no
// text can be had for one, it becomes an empty string instead of an error.
PortalInfo::PortalInfo(const JSON& jsonDict) {
  const JSONDictionary reply = reader(jsonDict);
  // The required members are read in the reply's reading order, so the first missing key is the
  // one reported.
  portalUrl = reply.requiredText("portal_url");
  appLinkName = reply.requiredText("app_link_name");
  appDisplayName = reply.requiredText("app_display_name");
  workSpaceName = reply.requiredText("workspace_name");
  subDomain = reply.requiredText("sub_domain");
  selfSignUp = reply.requiredBoolean("self_signup");
  // Identifiers may come as numbers.
  portalID = reply.textAcceptingNumber("portal_id").value_or("");
  appID = reply.textAcceptingNumber("app_id").value_or("");
}

// Writes the member names as keys, not the reply's names, so the result is meant for `fromJSON`
// and not for the constructor that takes a reply.
JSON PortalInfo::toJSON() const {
  JSON object = JSON::object();
  object["portalID"] = portalID;
  object["portalUrl"] = portalUrl;
  object["appID"] = appID;
  object["appLinkName"] = appLinkName;
  object["appDisplayName"] = appDisplayName;
  object["workSpaceName"] = workSpaceName;
  object["subDomain"] = subDomain;
  object["selfSignUp"] = selfSignUp;
  return object;
}

// Stricter than reading a reply: both identifiers are required and must be text. That fits
// `toJSON`, which writes them as text even if the reply gave numbers.
PortalInfo PortalInfo::fromJSON(const JSON& object) {
  if (!object.is_object()) throw Error(ParsingError::valueNotFound("portalID"));
  const JSONDictionary fields(object);
  std::string portalID = fields.requiredText("portalID");
  std::string portalUrl = fields.requiredText("portalUrl");
  std::string appID = fields.requiredText("appID");
  std::string appLinkName = fields.requiredText("appLinkName");
  std::string appDisplayName = fields.requiredText("appDisplayName");
  std::string workSpaceName = fields.requiredText("workSpaceName");
  std::string subDomain = fields.requiredText("subDomain");
  const bool selfSignUp = fields.requiredBoolean("selfSignUp");
  return PortalInfo(std::move(portalID), std::move(portalUrl), std::move(appID), std::move(appLinkName),
                    std::move(appDisplayName), std::move(workSpaceName), std::move(subDomain), selfSignUp);
}

ErrorMessage ErrorMessage::string(std::string message) { return ErrorMessage{{}, StringCase{std::move(message)}}; }

// Relies on `StringCase` being the active alternative. `std::get` throws for any other, and an
// exception leaving a `noexcept` function ends the program, so a further case would need handling
// here first.
const std::string& ErrorMessage::message() const noexcept { return std::get<StringCase>(value).message; }

// Gives the case name with its quoted message: "no access" becomes ErrorMessage.string("no
// access"). Quotes inside the message are not escaped, so the text is for reading, not for parsing
// back.
std::string errorDescription(const ErrorMessage& error) {
  return "ErrorMessage.string(\"" + error.message() + "\")";
}

}  // namespace omcore
