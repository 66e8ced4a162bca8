#pragma once

#include "omcore/app/PortalDetails.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// Reads the replies of the customer-portal services, and the portal details kept in the
/// metadata cache. Holds one decoded JSON object; a value of another shape reads as an empty
/// object.
class OMCORE_API PortalInfoParser {
 public:
  explicit PortalInfoParser(const JSON& jsonDict);

  /// The portal of a portal-details reply: its "result" object read with the server's keys.
  /// Throws `ParsingError::valueNotFound("result")` when "result" is missing or not an object, and
  /// what `portalInfo` throws.
  PortalDetails parse() const;

  /// The client of a client-registration reply: "client_secret" must be text (else
  /// `ParsingError::valueNotFound("client_secret")`); "client_id" is the empty text when missing
  /// or not text.
  PortalClientInfo parseClientInfo() const;

  /// Whether a sign-out reply confirms the revocation: its "Data" is an object whose "response"
  /// is text. Never fails.
  bool parseLogoutInfo() const noexcept;

  /// One portal object, read with the server's keys, or with the encoded form's field names when
  /// `dictFromCache` is true:
  ///
  /// | field            | server key         | cache key          | value |
  /// |------------------|--------------------|--------------------|-------|
  /// | appDisplayName   | "app_display_name" | "appDisplayName"   | text, required |
  /// | sharedBy         | "workspace_name"   | "sharedBy"         | text, required |
  /// | workspaceId      | "workspace_id"     | "workspaceId"      | text, else empty |
  /// | portalUrl        | "portal_url"       | "portalUrl"        | text, required |
  /// | appLinkName      | "app_link_name"    | "appLinkName"      | text, required |
  /// | subdomain        | "sub_domain"       | "subdomain"        | text, required |
  /// | selfSignup       | "self_signup"      | "selfSignup"       | `isTrueAcceptingOneOrText`: true, the integer 1 or "true"; else false |
  /// | clientInfo       | "clientInfo"       | "clientInfo"       | `cachedClientInfo`; two empty texts when not an object |
  /// | IAMPortalId      | "portal_id"        | "IAMPortalId"      | `textAcceptingNumber`, else empty |
  /// | applicationId    | "app_id"           | "applicationId"    | as IAMPortalId |
  /// | dataCenterSuffix | "dataCenterSuffix" | "dataCenterSuffix" | text; the default centre's suffix when missing, not text or empty |
  ///
  /// A required text that is missing or not text throws `ParsingError::valueNotFound` with its
  /// key. A data-centre suffix that is not one of `MintaraPortalDomains::dataCenterSuffixes()`
  /// throws `ParsingError::valueNotFound("dataCenterSuffix")`: the suffix decides where the user's
  /// password is sent, so an unknown one is refused rather than trusted or replaced.
  PortalDetails portalInfo(const JSON& from, bool dictFromCache) const;

  /// {"clientID", "clientSecret"} of a client object, each the empty text when missing or not text.
  PortalClientInfo cachedClientInfo(const JSON& from) const;

 private:
  JSONDictionary reply_;
};

}  // namespace omcore
