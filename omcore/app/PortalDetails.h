#pragma once

#include <optional>
#include <string>
#include <variant>

#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

/// The OAuth client registered for a portal. Both values come from the server at run time.
///
/// Encoded form: {"clientID": text, "clientSecret": text}, both required.
struct OMCORE_API PortalClientInfo {
  std::string clientID;
  std::string clientSecret;

  PortalClientInfo() = default;
  PortalClientInfo(std::string clientID, std::string clientSecret);

  JSON toJSON() const;
  /// Throws `ParsingError::valueNotFound(key)` for the first member that is missing or not text.
  static PortalClientInfo fromJSON(const JSON& object);

  friend bool operator==(const PortalClientInfo&, const PortalClientInfo&) = default;
};

/// What the library knows of one customer portal: whose app it serves, where it lives, and in
/// which data centre.
///
/// Encoded form: an object whose keys are the field names ("IAMPortalId", "selfSignup",
/// "sharedBy", "workspaceId", "portalUrl", "applicationId", "appLinkName", "appDisplayName",
/// "subdomain", "clientInfo", "dataCenterSuffix"), in that order; every member is required on
/// decoding except "clientInfo", which is written only when present.
class OMCORE_API PortalDetails {
 public:
  PortalDetails(std::string IAMPortalId, bool selfSignup, std::string workspaceID, std::string sharedBy,
                std::string portalUrl, std::string applicationId, std::string appLinkName,
                std::string appDisplayName, std::string subdomain, std::optional<PortalClientInfo> clientInfo,
                std::string dataCenterSuffix);

  /// The portal's identifier at the accounts service.
  const std::string& IAMPortalId() const noexcept { return IAMPortalId_; }
  /// Whether users may sign themselves up.
  bool selfSignup() const noexcept { return selfSignup_; }
  /// The owner (workspace) whose app the portal serves.
  const std::string& sharedBy() const noexcept { return sharedBy_; }
  const std::string& workspaceId() const noexcept { return workspaceId_; }
  void setWorkspaceId(std::string workspaceId);
  /// The portal's address.
  const std::string& portalUrl() const noexcept { return portalUrl_; }
  const std::string& applicationId() const noexcept { return applicationId_; }
  const std::string& appLinkName() const noexcept { return appLinkName_; }
  const std::string& appDisplayName() const noexcept { return appDisplayName_; }
  const std::string& subdomain() const noexcept { return subdomain_; }
  const std::optional<PortalClientInfo>& clientInfo() const noexcept { return clientInfo_; }
  void setClientInfo(std::optional<PortalClientInfo> clientInfo);
  /// The domain suffix of the portal's data centre.
  const std::string& dataCenterSuffix() const noexcept { return dataCenterSuffix_; }
  void setDataCenterSuffix(std::string suffix);

  /// The platform host for this portal: the `platformHost` of the data centre `dataCenterSuffix`
  /// names (`MintaraPortalDomains::dataCenter`). When `portalUrl` holds the development marker, or
  /// the suffix is on no centre: `MintaraPortalDomains::mintaraIDCDomain`, with the platform domain
  /// in its development form for the former, and the default suffix replaced by `dataCenterSuffix`.
  std::string mintaraDomain() const;
  /// The accounts host for this portal: the `accountsHost` of the data centre `dataCenterSuffix`
  /// names. When `portalUrl` holds the development marker, or the suffix is on no centre:
  /// `MintaraPortalDomains::accountsIDCDomain`, with the portal domain in its development form for
  /// the former, and the portal form of the default suffix replaced by that of `dataCenterSuffix`.
  /// The portal services send only to hosts `MintaraPortalDomains::isKnownAccountsHost` accepts.
  std::string accountsDomain() const;

  JSON toJSON() const;
  /// Throws `ParsingError::valueNotFound(key)` for the first member, in field order, that is
  /// missing or of the wrong type ("clientInfo" may be missing, not mistyped).
  static PortalDetails fromJSON(const JSON& object);

  friend bool operator==(const PortalDetails&, const PortalDetails&) = default;

 private:
  std::string IAMPortalId_;
  bool selfSignup_;
  std::string sharedBy_;
  std::string workspaceId_;
  std::string portalUrl_;
  std::string applicationId_;
  std::string appLinkName_;
  std::string appDisplayName_;
  std::string subdomain_;
  std::optional<PortalClientInfo> clientInfo_;
  std::string dataCenterSuffix_;
};

/// A portal record as one entry of a portal reply describes it.
///
/// Encoded form: the field names as keys ("portalID", "portalUrl", "appID", "appLinkName",
/// "appDisplayName", "workSpaceName", "subDomain", "selfSignUp"), all required.
struct OMCORE_API PortalInfo {
  std::string portalID;
  std::string portalUrl;
  std::string appID;
  std::string appLinkName;
  std::string appDisplayName;
  std::string workSpaceName;
  std::string subDomain;
  bool selfSignUp = false;

  PortalInfo(std::string portalID, std::string portalUrl, std::string appID, std::string appLinkName,
             std::string appDisplayName, std::string workSpaceName, std::string subDomain, bool selfSignUp);

  /// Reads a portal reply object: "portal_url", "app_link_name", "app_display_name",
  /// "workspace_name", "sub_domain" (text) and "self_signup" (true or false) are required, in that
  /// order, and a missing or mistyped one throws `ParsingError::valueNotFound` with its key;
  /// "portal_id" and "app_id" are read with `JSONDictionary::textAcceptingNumber` (a number as its
  /// text), the empty text when that answers nothing.
  explicit PortalInfo(const JSON& jsonDict);

  JSON toJSON() const;
  /// Throws `ParsingError::valueNotFound(key)` for the first member that is missing or mistyped.
  static PortalInfo fromJSON(const JSON& object);

  friend bool operator==(const PortalInfo&, const PortalInfo&) = default;
};

/// An error with a message, offered to hosts for their own failures.
struct OMCORE_API ErrorMessage : TaggedUnion<ErrorMessage> {
  enum class Case { string };
  struct StringCase {
    std::string message;
    friend bool operator==(const StringCase&, const StringCase&) = default;
  };
  std::variant<StringCase> value;

  static ErrorMessage string(std::string message);
  const std::string& message() const noexcept;

  friend bool operator==(const ErrorMessage&, const ErrorMessage&) = default;
};

/// "ErrorMessage.string(\"<message>\")".
OMCORE_API std::string errorDescription(const ErrorMessage& error);

}  // namespace omcore
