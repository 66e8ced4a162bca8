/*
 * Turns a demo-user reply into two groups of users, ordinary and portal, together with the group
 * titles. `DemoUserParser::parse` first decides by the reply's code whether to read users or
 * report an error, then has `demoUser()` read the elements one at a time and sorts them by kind.
 * Failures leave as a thrown `Error`, so a caller gets either the complete result or none. The
 * rest builds the request and user values and the text shown for a user.
 */
#include "omcore/collaboration/DemoUser.h"

#include "omcore/app/AppListError.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

DemoUserRequest::DemoUserRequest(std::string scopeName, std::string applinkName, std::string environment,
                                 std::optional<EnvironmentInfo> environmentInfo)
    : environmentInfo(std::move(environmentInfo)),
      scopeName_(std::move(scopeName)),
      applinkName_(std::move(applinkName)),
      environment_(std::move(environment)) {}

DemoUser::DemoUser(std::optional<std::string> userRoleName, std::string emailID, std::string profileName,
                   std::string userID, std::optional<std::string> roleId, std::string profileID,
                   std::string userName, bool isDemoUser, DemoUserType demouserType)
    : userRoleName(std::move(userRoleName)),
      emailID(std::move(emailID)),
      profileName(std::move(profileName)),
      userID(std::move(userID)),
      roleId(std::move(roleId)),
      profileID(std::move(profileID)),
      userName(std::move(userName)),
      isDemoUser(isDemoUser),
      demouserType(demouserType) {}

// The view refers to a string literal, so it stays valid for the whole run of the program.
std::string_view rawValue(DemoUserType type) noexcept {
  return type == DemoUserType::portalUser ? "portal_user" : "user";
}

// Stricter than the parser: an unknown text gives nothing here, while `demoUser()` makes such a
// user an ordinary one.
std::optional<DemoUserType> demoUserTypeFromRawValue(std::string_view text) noexcept {
  if (text == "user") return DemoUserType::user;
  if (text == "portal_user") return DemoUserType::portalUser;
  return std::nullopt;
}

std::string DemoUser::roleAndPermissionName() const {
  // This test comes first, so a login user shows the e-mail address even when a role is set.
  if (!isDemoUser) return emailID;
  // Only an absent role drops the bullet; a role that is present but empty still yields " • Admin"
  // for the profile "Admin".
  if (userRoleName) return *userRoleName + " \xE2\x80\xA2 " + profileName;
  return profileName;
}

namespace {

DemoUser demoUser(const JSONDictionary& element) {
  // The members are read in separate statements because their order decides which missing key is
  // reported. As constructor arguments they would be evaluated in an unspecified order.
  auto roleName = element.text("role_name");
  auto emailID = element.requiredText("email_id");
  auto profileName = element.requiredText("profile_name");
  auto userID = element.requiredText("user_id");
  auto roleId = element.text("role_id");
  auto profileID = element.requiredText("profile_id");
  auto userName = element.requiredText("user_name");
  // A "user_type" that is absent or not a text becomes "user" and is not an error.
  const auto userType = element.text("user_type").value_or("user");
  const bool isDemoUser = element.requiredBoolean("is_demo_user");
  // An unknown kind is not an error: such users join the ordinary users.
  const auto kind = userType == "portal_user" ? DemoUserType::portalUser : DemoUserType::user;
  return DemoUser(std::move(roleName), std::move(emailID), std::move(profileName), std::move(userID),
                  std::move(roleId), std::move(profileID), std::move(userName), isDemoUser, kind);
}

/// "code" is the number 3000 written as an integer (3000.0 is not success here).
bool isSuccessCode(const JSONDictionary& reply) { return reply.integer("code") == 3000; }

}  // namespace

DemoUsers DemoUserParser::parse(const JSON& json) const {
  const std::optional<JSONDictionary> reply = JSONDictionary::ifObject(json);
  if (!reply) throw Error(ParsingError::valueNotFound("users"));
  // The code is checked before anything else, so an "error" text beside the code 3000 is not
  // looked at.
  if (!isSuccessCode(*reply)) {
    if (auto error = reply->text("error")) throw Error(AppListError::errorMessage(std::move(*error)));
    throw Error(ParsingError::valueNotFound("users"));
  }
  // A list of objects only.
  const auto list = reply->array<JSONDictionary>("users");
  // One element that is not an object leaves no list at all, so the reply fails as a whole.
  if (!list) throw Error(ParsingError::valueNotFound("users"));

  std::vector<DemoUser> users;
  std::vector<DemoUser> portalUsers;
  for (const auto& element : *list) {
    // Throws on the first bad element, which discards the users gathered so far.
    auto user = demoUser(element);
    (user.demouserType == DemoUserType::user ? users : portalUsers).push_back(std::move(user));
  }

  DemoUsers result;
  result.userGroupTitles.push_back(DemoUserType::user);
  if (!portalUsers.empty()) result.userGroupTitles.push_back(DemoUserType::portalUser);
  // With both groups empty the single `user` title goes again. With portal users alone it stays,
  // so that `portalUser` remains at index 1, in step with `users[1]`.
  if (users.empty() && portalUsers.empty()) result.userGroupTitles.erase(result.userGroupTitles.begin());
  // Both groups are added even when empty, so `users[0]` and `users[1]` exist in every result.
  result.users.push_back(std::move(users));
  result.users.push_back(std::move(portalUsers));
  return result;
}

}  // namespace omcore
