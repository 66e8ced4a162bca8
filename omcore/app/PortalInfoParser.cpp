#include "omcore/app/PortalInfoParser.h"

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

std::string optionalText(const JSON& object, const char* key) {
  const JSON* value = member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool lenientBool(const JSON* value) {
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number_integer() || value->is_number_unsigned()) return value->get<std::int64_t>() == 1;
  if (value->is_string()) return value->get<std::string>() == "true";
  return false;
}

}  // namespace

PortalInfoParser::PortalInfoParser(JSON jsonDict)
    : jsonDict_(std::make_shared<const JSON>(jsonDict.is_object() ? std::move(jsonDict) : JSON::object())) {}

PortalDetails PortalInfoParser::parse() const {
  const JSON* result = member(*jsonDict_, "result");
  if (!result || !result->is_object()) throw Error(ParsingError::valueNotFound("result"));
  return portalInfo(*result, false);
}

PortalClientInfo PortalInfoParser::parseClientInfo() const {
  const JSON* secret = member(*jsonDict_, "client_secret");
  if (!secret || !secret->is_string()) throw Error(ParsingError::valueNotFound("client_secret"));
  return PortalClientInfo(optionalText(*jsonDict_, "client_id"), secret->get<std::string>());
}

bool PortalInfoParser::parseLogoutInfo() const noexcept {
  const JSON* data = member(*jsonDict_, "Data");
  if (!data || !data->is_object()) return false;
  const JSON* response = member(*data, "response");
  return response && response->is_string();
}

PortalDetails PortalInfoParser::portalInfo(const JSON& from, bool dictFromCache) const {
  const auto key = [dictFromCache](const char* server, const char* cache) { return dictFromCache ? cache : server; };

  std::string appDisplayName = requiredText(from, key("app_display_name", "appDisplayName"));
  std::string sharedBy = requiredText(from, key("workspace_name", "sharedBy"));
  std::string workspaceId = optionalText(from, key("workspace_id", "workspaceId"));
  std::string portalUrl = requiredText(from, key("portal_url", "portalUrl"));
  std::string appLinkName = requiredText(from, key("app_link_name", "appLinkName"));
  std::string subdomain = requiredText(from, key("sub_domain", "subdomain"));
  const bool selfSignup = lenientBool(member(from, key("self_signup", "selfSignup")));

  PortalClientInfo clientInfo;
  if (const JSON* client = member(from, "clientInfo"); client && client->is_object()) {
    clientInfo = cachedClientInfo(*client);
  }
  std::string portalId = detail::portalIdentifierText(member(from, key("portal_id", "IAMPortalId")));
  std::string applicationId = detail::portalIdentifierText(member(from, key("app_id", "applicationId")));

  std::string suffix = optionalText(from, "dataCenterSuffix");
  if (suffix.empty()) suffix = MintaraPortalDomains::defaultDataCenterSuffix;
  if (!MintaraPortalDomains::isKnownDataCenterSuffix(suffix)) throw Error(ParsingError::valueNotFound("dataCenterSuffix"));

  return PortalDetails(std::move(portalId), selfSignup, std::move(workspaceId), std::move(sharedBy),
                       std::move(portalUrl), std::move(applicationId), std::move(appLinkName),
                       std::move(appDisplayName), std::move(subdomain), std::move(clientInfo), std::move(suffix));
}

PortalClientInfo PortalInfoParser::cachedClientInfo(const JSON& from) const {
  return PortalClientInfo(optionalText(from, "clientID"), optionalText(from, "clientSecret"));
}

}  // namespace omcore
