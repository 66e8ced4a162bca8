#pragma once

#include <functional>
#include <optional>
#include <string>

#include "omcore/core/Environment.h"
#include "omcore/core/LanguageCode.h"
#include "omcore/core/MintaraConfiguration.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The host's answer to a token request: the token, or an error, or neither (which the framework
/// reports as `CommonError::authError(AuthError::invalidToken)`). An error wins over a token given
/// with it.
using AccessTokenCompletion = std::function<void(std::optional<std::string> token, std::optional<Error> error)>;

/// The user's language. Asked afresh whenever a request is built.
class OMCORE_API ApplicationLocalicationDelegate {
 public:
  virtual ~ApplicationLocalicationDelegate() = default;
  /// Default: `LanguageCode::default_()` (no "om_language" item is sent).
  virtual LanguageCode languageCode();
};

/// Who the user is, and the OAuth access token for each request.
class OMCORE_API AuthenticationDelegate {
 public:
  virtual ~AuthenticationDelegate() = default;
  /// Called on a background global queue each time an authenticated request is sent; `completion`
  /// may be called on any thread, once. There is no default: every host implements it.
  virtual void fetchAccessToken(AccessTokenCompletion completion) = 0;
  /// The admin user id; `OMCoreFrameworkDelegate` supplies the default (the empty text).
  virtual std::string ouid() = 0;
  /// Default: absent.
  virtual std::optional<std::string> userName();
  /// Default: absent.
  virtual std::optional<std::string> loginUserId();
};

/// The environment (and demo user) the host selected; used where a request or component carries
/// no environment information of its own.
class OMCORE_API EnvironmentDelegate {
 public:
  virtual ~EnvironmentDelegate() = default;
  /// Default: absent (production behaviour, no header).
  virtual std::optional<Environment> selectedEnvironment();
  /// The selected demo user's id. Default: absent.
  virtual std::optional<std::string> selectedUserID();
};

/// Adopted by the host as part of the whole; no requirements of its own.
class OMCORE_API VersionManagementDelegate {
 public:
  virtual ~VersionManagementDelegate() = default;
};

/// The host's delegate, handed to `Mintara::configure` and held by `std::shared_ptr`. Only
/// `fetchAccessToken` must be implemented; every other function has the default documented at its
/// declaration. Nothing the delegate answers is cached: the framework asks again at every use, from
/// whatever thread the use happens on, so implementations must be thread-safe.
class OMCORE_API OMCoreFrameworkDelegate : public ApplicationLocalicationDelegate,
                                public AuthenticationDelegate,
                                public EnvironmentDelegate,
                                public VersionManagementDelegate {
 public:
  /// Default: the empty text.
  std::string ouid() override;

  /// The server base URLs. Default: `defaultConfiguration()`, built from "OMAppInfo.plist".
  virtual MintaraConfiguration configuration();

  /// The configuration described by the main bundle's "OMAppInfo.plist" (see `AppConstants`):
  /// "https://" followed by the host of "PortalURL" when the file has that key, else by
  /// "MintaraDomain" as it stands; `crmURL` and `mapsURL` from `PlatformDefaults`.
  ///
  /// Throws `ConfigurationError` with one of three fixed messages when the bundle has no
  /// "OMAppInfo.plist", when "PortalURL" has no host, or when neither key can be used (this includes
  /// a file that exists but cannot be read).
  static MintaraConfiguration defaultConfiguration();
};

}  // namespace omcore
