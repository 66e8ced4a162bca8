#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// Which demo users of an application to list.
struct OMCORE_API DemoUserRequest {
  DemoUserRequest(std::string scopeName, std::string applinkName, std::string environment,
                  std::optional<EnvironmentInfo> environmentInfo = std::nullopt);

  /// The workspace (owner) part of the path.
  const std::string& scopeName() const noexcept { return scopeName_; }
  /// The app link name.
  const std::string& applinkName() const noexcept { return applinkName_; }
  /// The environment's name; only the second half of the cache key.
  const std::string& environment() const noexcept { return environment_; }

  /// Sent with the request to select the environment; absent: the host's selection.
  std::optional<EnvironmentInfo> environmentInfo;

 private:
  std::string scopeName_;
  std::string applinkName_;
  std::string environment_;
};

/// The kind of a demo user.
enum class DemoUserType { user, portalUser };

/// "user", "portal_user".
OMCORE_API std::string_view rawValue(DemoUserType type) noexcept;
/// Exactly those texts (case-sensitive); nothing for any other.
OMCORE_API std::optional<DemoUserType> demoUserTypeFromRawValue(std::string_view text) noexcept;

/// One user an application can be previewed as, or the signed-in user's own entry.
struct OMCORE_API DemoUser {
  DemoUser(std::optional<std::string> userRoleName, std::string emailID, std::string profileName, std::string userID,
           std::optional<std::string> roleId, std::string profileID, std::string userName, bool isDemoUser,
           DemoUserType demouserType);

  std::optional<std::string> userRoleName;
  std::string emailID;
  std::string profileName;
  std::string userID;
  std::optional<std::string> roleId;
  std::string profileID;
  std::string userName;
  bool isDemoUser;
  DemoUserType demouserType;

  const std::optional<std::string>& userRole() const noexcept { return userRoleName; }
  const std::string& permission() const noexcept { return profileName; }
  bool isLoginUser() const noexcept { return !isDemoUser; }

  /// A demo user: "role • profile" (U+2022 between blanks), or the profile alone without a role.
  /// The login user: the e-mail address.
  std::string roleAndPermissionName() const;

  friend bool operator==(const DemoUser&, const DemoUser&) = default;
};

/// The demo users of an application in two groups: `users[0]` the users of kind `user`,
/// `users[1]` those of kind `portalUser`, each in reply order. `userGroupTitles[i]` is the title of
/// `users[i]`: no titles when both groups are empty, `user` when only the first has users, `user`
/// and `portalUser` otherwise.
struct OMCORE_API DemoUsers {
  std::vector<std::vector<DemoUser>> users;
  std::vector<DemoUserType> userGroupTitles;

  friend bool operator==(const DemoUsers&, const DemoUsers&) = default;
};

/// Reads the demo-user reply (and the copy kept in the metadata cache).
struct OMCORE_API DemoUserParser {
  /// With "code" the JSON integer 3000: "users" must be a list of objects (else
  /// `ParsingError::valueNotFound("users")`), each element with the texts "email_id",
  /// "profile_name", "user_id", "profile_id", "user_name" and the JSON Boolean "is_demo_user"
  /// (else `ParsingError::valueNotFound` of the first one missing or of another type, in that
  /// order); "role_name" and "role_id" are optional texts; "user_type" "portal_user" makes a portal
  /// user, anything else a user. One bad element fails the whole list.
  /// Otherwise: `AppListError::errorMessage` with the reply's "error" text when it has one, else
  /// `ParsingError::valueNotFound("users")`.
  DemoUsers parse(const JSON& reply) const;
};

}  // namespace omcore
