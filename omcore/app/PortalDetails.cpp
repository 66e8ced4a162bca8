#include "omcore/app/PortalDetails.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

const JSON* member(const JSON& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string requiredText(const JSON& object, const char* key) {
  const JSON* value = member(object, key);
  if (!value || !value->is_string()) throw Error(ParsingError::valueNotFound(key));
  return value->get<std::string>();
}

bool requiredBool(const JSON& object, const char* key) {
  const JSON* value = member(object, key);
  if (!value || !value->is_boolean()) throw Error(ParsingError::valueNotFound(key));
  return value->get<bool>();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// PortalClientInfo

JSON PortalClientInfo::toJSON() const {
  JSON object = JSON::object();
  object["clientID"] = clientID;
  object["clientSecret"] = clientSecret;
  return object;
}

PortalClientInfo PortalClientInfo::fromJSON(const JSON& object) {
  if (!object.is_object()) throw Error(ParsingError::valueNotFound("clientID"));
  std::string id = requiredText(object, "clientID");
  std::string secret = requiredText(object, "clientSecret");
  return PortalClientInfo(std::move(id), std::move(secret));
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

std::string PortalDetails::mintaraDomain() const {
  using D = MintaraPortalDomains;
  std::string host = D::mintaraIDCDomain;
  if (portalUrl_.find(D::developmentMarker) != std::string::npos) {
    host = detail::replacingOccurrences(std::move(host), D::platformDomain, D::developmentPlatformDomain);
  }
  return detail::replacingOccurrences(std::move(host), D::defaultDataCenterSuffix, dataCenterSuffix_);
}

std::string PortalDetails::accountsDomain() const {
  using D = MintaraPortalDomains;
  std::string host = D::accountsIDCDomain;
  if (portalUrl_.find(D::developmentMarker) != std::string::npos) {
    host = detail::replacingOccurrences(std::move(host), D::portalDomain, D::developmentPortalDomain);
  }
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
  if (clientInfo_) object["clientInfo"] = clientInfo_->toJSON();
  object["dataCenterSuffix"] = dataCenterSuffix_;
  return object;
}

PortalDetails PortalDetails::fromJSON(const JSON& object) {
  if (!object.is_object()) throw Error(ParsingError::valueNotFound("IAMPortalId"));
  std::string portalId = requiredText(object, "IAMPortalId");
  const bool selfSignup = requiredBool(object, "selfSignup");
  std::string sharedBy = requiredText(object, "sharedBy");
  std::string workspaceId = requiredText(object, "workspaceId");
  std::string portalUrl = requiredText(object, "portalUrl");
  std::string applicationId = requiredText(object, "applicationId");
  std::string appLinkName = requiredText(object, "appLinkName");
  std::string appDisplayName = requiredText(object, "appDisplayName");
  std::string subdomain = requiredText(object, "subdomain");
  std::optional<PortalClientInfo> clientInfo;
  if (const JSON* client = member(object, "clientInfo"); client && !client->is_null()) {
    if (!client->is_object()) throw Error(ParsingError::valueNotFound("clientInfo"));
    clientInfo = PortalClientInfo::fromJSON(*client);
  }
  std::string suffix = requiredText(object, "dataCenterSuffix");
  return PortalDetails(std::move(portalId), selfSignup, std::move(workspaceId), std::move(sharedBy),
                       std::move(portalUrl), std::move(applicationId), std::move(appLinkName),
                       std::move(appDisplayName), std::move(subdomain), std::move(clientInfo), std::move(suffix));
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

PortalInfo::PortalInfo(const JSON& jsonDict)
    : portalUrl(requiredText(jsonDict, "portal_url")),
      appLinkName(requiredText(jsonDict, "app_link_name")),
      appDisplayName(requiredText(jsonDict, "app_display_name")),
      workSpaceName(requiredText(jsonDict, "workspace_name")),
      subDomain(requiredText(jsonDict, "sub_domain")),
      selfSignUp(requiredBool(jsonDict, "self_signup")) {
  // The required members are read in declaration order, which is the reply's reading order, so
  // the first missing key is the one reported.
  portalID = detail::portalIdentifierText(member(jsonDict, "portal_id"));
  appID = detail::portalIdentifierText(member(jsonDict, "app_id"));
}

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

PortalInfo PortalInfo::fromJSON(const JSON& object) {
  if (!object.is_object()) throw Error(ParsingError::valueNotFound("portalID"));
  std::string portalID = requiredText(object, "portalID");
  std::string portalUrl = requiredText(object, "portalUrl");
  std::string appID = requiredText(object, "appID");
  std::string appLinkName = requiredText(object, "appLinkName");
  std::string appDisplayName = requiredText(object, "appDisplayName");
  std::string workSpaceName = requiredText(object, "workSpaceName");
  std::string subDomain = requiredText(object, "subDomain");
  const bool selfSignUp = requiredBool(object, "selfSignUp");
  return PortalInfo(std::move(portalID), std::move(portalUrl), std::move(appID), std::move(appLinkName),
                    std::move(appDisplayName), std::move(workSpaceName), std::move(subDomain), selfSignUp);
}

std::string errorDescription(const ErrorMessage& error) {
  return "ErrorMessage.string(\"" + error.message() + "\")";
}

namespace detail {

std::string portalIdentifierText(const JSON* value) {
  if (!value) return {};
  switch (value->type()) {
    case JSON::value_t::string: return value->get<std::string>();
    case JSON::value_t::number_integer: return std::to_string(value->get<std::int64_t>());
    case JSON::value_t::number_unsigned: return std::to_string(value->get<std::uint64_t>());
    case JSON::value_t::number_float: {
      const double d = value->get<double>();
      constexpr double kTwoPow63 = 9223372036854775808.0;
      if (std::isfinite(d) && std::trunc(d) == d && d >= -kTwoPow63 && d < kTwoPow63) {
        return std::to_string(static_cast<std::int64_t>(d));
      }
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
      if (ec != std::errc()) return {};
      return std::string(buffer, end);
    }
    default: return {};
  }
}

}  // namespace detail

}  // namespace omcore
