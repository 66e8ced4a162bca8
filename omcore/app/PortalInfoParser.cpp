/*
 * Turns service replies and cached objects into portal and client values. Both `parse` and
 * `portalInfo` end in one shared reader, which picks the server's or the cache's key names by a
 * flag, so the two sources obey the same defaults and the same suffix check. Required members
 * throw an error naming their key; optional ones fall back to a default.
 */
#include "omcore/app/PortalInfoParser.h"

#include <utility>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

PortalClientInfo clientInfo(const JSONDictionary& from) {
  return PortalClientInfo(from.text("clientID").value_or(""), from.text("clientSecret").value_or(""));
}

PortalDetails portal(const JSONDictionary& from, bool dictFromCache) {
  // The server's name comes first, the cache's second. "clientInfo" and "dataCenterSuffix" are
  // spelled alike in both sources and so bypass this choice.
  const auto key = [dictFromCache](const char* server, const char* cache) { return dictFromCache ? cache : server; };

  // The order of these reads decides which key is reported when several are unusable.
  std::string appDisplayName = from.requiredText(key("app_display_name", "appDisplayName"));
  std::string sharedBy = from.requiredText(key("workspace_name", "sharedBy"));
  std::string workspaceId = from.text(key("workspace_id", "workspaceId")).value_or("");
  std::string portalUrl = from.requiredText(key("portal_url", "portalUrl"));
  std::string appLinkName = from.requiredText(key("app_link_name", "appLinkName"));
  std::string subdomain = from.requiredText(key("sub_domain", "subdomain"));
  const bool selfSignup = from.isTrueAcceptingOneOrText(key("self_signup", "selfSignup"));

  // Without a usable object this stays a pair of empty texts, so the result holds a client rather
  // than `std::nullopt`.
  PortalClientInfo client;
  if (auto object = from.object("clientInfo")) client = clientInfo(*object);
  std::string portalId = from.textAcceptingNumber(key("portal_id", "IAMPortalId")).value_or("");
  std::string applicationId = from.textAcceptingNumber(key("app_id", "applicationId")).value_or("");

  std::string suffix = from.text("dataCenterSuffix").value_or("");
  if (suffix.empty()) suffix = MintaraPortalDomains::defaultDataCenter().suffix;
  // Checked after the default is filled in, so both sources and the default itself pass through
  // the same list.
  if (!MintaraPortalDomains::isKnownDataCenterSuffix(suffix)) throw Error(ParsingError::valueNotFound("dataCenterSuffix"));

  // The workspace id goes before the owner, as the constructor expects; both are strings.
  return PortalDetails(std::move(portalId), selfSignup, std::move(workspaceId), std::move(sharedBy),
                       std::move(portalUrl), std::move(applicationId), std::move(appLinkName),
                       std::move(appDisplayName), std::move(subdomain), std::move(client), std::move(suffix));
}

}  // namespace

PortalInfoParser::PortalInfoParser(const JSON& jsonDict)
    : reply_(JSONDictionary::ifObject(jsonDict).value_or(JSONDictionary())) {}

PortalDetails PortalInfoParser::parse() const {
  const auto result = reply_.object("result");
  if (!result) throw Error(ParsingError::valueNotFound("result"));
  return portal(*result, false);
}

PortalClientInfo PortalInfoParser::parseClientInfo() const {
  std::string secret = reply_.requiredText("client_secret");
  return PortalClientInfo(reply_.text("client_id").value_or(""), std::move(secret));
}

bool PortalInfoParser::parseLogoutInfo() const noexcept {
  const auto data = reply_.object("Data");
  // Only the type counts: an empty "response" still confirms.
  return data && data->text("response").has_value();
}

PortalDetails PortalInfoParser::portalInfo(const JSON& from, bool dictFromCache) const {
  // Anything but an object reads as an empty one: the first required key is then reported.
  return portal(JSONDictionary::ifObject(from).value_or(JSONDictionary()), dictFromCache);
}

PortalClientInfo PortalInfoParser::cachedClientInfo(const JSON& from) const {
  return clientInfo(JSONDictionary::ifObject(from).value_or(JSONDictionary()));
}

}  // namespace omcore
