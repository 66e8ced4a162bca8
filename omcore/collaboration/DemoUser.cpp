#include "omcore/collaboration/DemoUser.h"

#include <nlohmann/json.hpp>

#include "omcore/app/AppListError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

std::string_view rawValue(DemoUserType type) noexcept {
  return type == DemoUserType::portalUser ? "portal_user" : "user";
}

std::optional<DemoUserType> demoUserTypeFromRawValue(std::string_view text) noexcept {
  if (text == "user") return DemoUserType::user;
  if (text == "portal_user") return DemoUserType::portalUser;
  return std::nullopt;
}

std::string DemoUser::roleAndPermissionName() const {
  if (!isDemoUser) return emailID;
  if (userRoleName) return *userRoleName + " \xE2\x80\xA2 " + profileName;
  return profileName;
}

namespace {

std::optional<std::string> optionalText(const JSON& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string requiredText(const JSON& object, const char* key) {
  auto text = optionalText(object, key);
  if (!text) throw Error(ParsingError::valueNotFound(key));
  return std::move(*text);
}

bool requiredBool(const JSON& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) throw Error(ParsingError::valueNotFound(key));
  return found->get<bool>();
}

DemoUser demoUser(const JSON& element) {
  auto roleName = optionalText(element, "role_name");
  auto emailID = requiredText(element, "email_id");
  auto profileName = requiredText(element, "profile_name");
  auto userID = requiredText(element, "user_id");
  auto roleId = optionalText(element, "role_id");
  auto profileID = requiredText(element, "profile_id");
  auto userName = requiredText(element, "user_name");
  const auto userType = optionalText(element, "user_type").value_or("user");
  const bool isDemoUser = requiredBool(element, "is_demo_user");
  // An unknown kind is not an error: such users join the ordinary users.
  const auto kind = userType == "portal_user" ? DemoUserType::portalUser : DemoUserType::user;
  return DemoUser(std::move(roleName), std::move(emailID), std::move(profileName), std::move(userID),
                  std::move(roleId), std::move(profileID), std::move(userName), isDemoUser, kind);
}

bool isSuccessCode(const JSON& reply) {
  auto code = reply.find("code");
  if (code == reply.end()) return false;
  if (code->is_number_unsigned()) return code->get<std::uint64_t>() == 3000;
  if (code->is_number_integer()) return code->get<std::int64_t>() == 3000;
  return false;
}

}  // namespace

DemoUsers DemoUserParser::parse(const JSON& reply) const {
  if (!reply.is_object()) throw Error(ParsingError::valueNotFound("users"));
  if (!isSuccessCode(reply)) {
    if (auto error = optionalText(reply, "error")) throw Error(AppListError::errorMessage(std::move(*error)));
    throw Error(ParsingError::valueNotFound("users"));
  }
  auto list = reply.find("users");
  if (list == reply.end() || !list->is_array()) throw Error(ParsingError::valueNotFound("users"));
  for (const auto& element : *list) {
    if (!element.is_object()) throw Error(ParsingError::valueNotFound("users"));
  }

  std::vector<DemoUser> users;
  std::vector<DemoUser> portalUsers;
  for (const auto& element : *list) {
    auto user = demoUser(element);
    (user.demouserType == DemoUserType::user ? users : portalUsers).push_back(std::move(user));
  }

  DemoUsers result;
  result.userGroupTitles.push_back(DemoUserType::user);
  if (!portalUsers.empty()) result.userGroupTitles.push_back(DemoUserType::portalUser);
  if (users.empty() && portalUsers.empty()) result.userGroupTitles.erase(result.userGroupTitles.begin());
  result.users.push_back(std::move(users));
  result.users.push_back(std::move(portalUsers));
  return result;
}

}  // namespace omcore
