/*
 * Checks the parsing of demo-user replies, the texts of `DemoUserType` and the name shown for a
 * user. The parser tests take a complete element from `userElement()`, change a few members and
 * wrap the elements with `success()`; `parseError()` turns a thrown failure into a value that a
 * table row can compare. The tables cover grouping with its titles and the choice of error when
 * several things are wrong.
 */
#include "omcore/collaboration/DemoUser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/app/AppListError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

// Builds a readable element whose e-mail, user id and user name derive from `id`, so elements in
// one list can be told apart. Members of `changes` replace the defaults, and a null removes the
// member, which is how a missing key is written.
JSON userElement(const std::string& id, JSON changes = JSON::object()) {
  JSON e = {{"role_name", "Manager"}, {"email_id", id + "@x.test"}, {"profile_name", "Admin"},
            {"user_id", id},          {"role_id", "r1"},            {"profile_id", "p1"},
            {"user_name", "User " + id}, {"user_type", "user"},      {"is_demo_user", true}};
  for (auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      e.erase(key);
    } else {
      e[key] = value;
    }
  }
  return e;
}

// A one-element list is written JSON::array({x}): braces around one JSON value copy it under clang
// and make a list of it under g++.
JSON success(JSON users) { return JSON{{"code", 3000}, {"users", std::move(users)}}; }

std::string describeError(const std::optional<Error>& error) { return error ? error->description() : "no error"; }

// Gives the error of a failed parse, or `nullopt` when the reply reads, so that an unexpected
// success shows as a mismatch in the comparison.
std::optional<Error> parseError(const JSON& reply) {
  try {
    DemoUserParser().parse(reply);
  } catch (...) {
    // Has to be called inside the handler, since there is a current exception only while one is
    // being handled.
    return exported::errorFromCurrentException();
  }
  return std::nullopt;
}

// Reduces a group to its user ids, in order, which is enough to check both membership and reply
// order.
std::vector<std::string> ids(const std::vector<DemoUser>& group) {
  std::vector<std::string> result;
  for (const auto& user : group) result.push_back(user.userID);
  return result;
}

TEST(DemoUserTypeTest, RawValuesAreExact) {
  EXPECT_EQ(rawValue(DemoUserType::user), "user");
  EXPECT_EQ(rawValue(DemoUserType::portalUser), "portal_user");
  EXPECT_EQ(demoUserTypeFromRawValue("portal_user"), DemoUserType::portalUser);
  EXPECT_EQ(demoUserTypeFromRawValue("user"), DemoUserType::user);
  // Neither another case nor the empty text is accepted, and there is no fallback to `user`.
  EXPECT_EQ(demoUserTypeFromRawValue("User"), std::nullopt);
  EXPECT_EQ(demoUserTypeFromRawValue(""), std::nullopt);
}

TEST(DemoUserParserTest, ReadsAFullElement) {
  auto users = DemoUserParser().parse(success(JSON::array({userElement("1")})));
  // An assertion, not an expectation: the lines below index into the groups, which would be out of
  // range if the size were wrong.
  ASSERT_EQ(users.users.size(), 2u);
  ASSERT_EQ(users.users[0].size(), 1u);
  EXPECT_EQ(users.users[0][0], DemoUser("Manager", "1@x.test", "Admin", "1", "r1", "p1", "User 1", true,
                                        DemoUserType::user));
  EXPECT_TRUE(users.users[1].empty());
  EXPECT_EQ(users.userGroupTitles, std::vector<DemoUserType>{DemoUserType::user});
}

TEST(DemoUserParserTest, GroupsAndTitles) {
  struct Case {
    const char* title;
    JSON users;
    std::vector<std::string> userIDs;
    std::vector<std::string> portalIDs;
    std::vector<DemoUserType> titles;
  };
  const JSON portal = {{"user_type", "portal_user"}};
  // Portal users alone still get both titles, because the titles are matched to the groups by
  // index and the empty first group keeps its place. In the mixed row the reply order 1, p1, 2, p2
  // splits into 1, 2 and p1, p2. The last row shows that a missing kind, one in another case and a
  // number all lead to the ordinary users.
  const std::vector<Case> cases = {
      {"no users", JSON::array(), {}, {}, {}},
      {"users only", {userElement("1"), userElement("2")}, {"1", "2"}, {}, {DemoUserType::user}},
      {"portal users only", JSON::array({userElement("p", portal)}), {}, {"p"}, {DemoUserType::user, DemoUserType::portalUser}},
      {"both, in reply order",
       {userElement("1"), userElement("p1", portal), userElement("2"), userElement("p2", portal)},
       {"1", "2"},
       {"p1", "p2"},
       {DemoUserType::user, DemoUserType::portalUser}},
      {"missing or unknown kinds join the users",
       {userElement("a", {{"user_type", nullptr}}), userElement("b", {{"user_type", "PORTAL_USER"}}),
        userElement("c", {{"user_type", 5}})},
       {"a", "b", "c"},
       {},
       {DemoUserType::user}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto users = DemoUserParser().parse(success(c.users));
    ASSERT_EQ(users.users.size(), 2u);
    EXPECT_EQ(ids(users.users[0]), c.userIDs);
    EXPECT_EQ(ids(users.users[1]), c.portalIDs);
    EXPECT_EQ(users.userGroupTitles, c.titles);
  }
}

TEST(DemoUserParserTest, OptionalRoleFields) {
  // A number as "role_id" counts as absent, just like the removed "role_name". The same mistake in
  // "user_id" is an error, as the failure table shows.
  auto users = DemoUserParser().parse(success(JSON::array({userElement("1", {{"role_name", nullptr}, {"role_id", 7}})})));
  EXPECT_EQ(users.users[0][0].userRoleName, std::nullopt);
  EXPECT_EQ(users.users[0][0].roleId, std::nullopt);
}

TEST(DemoUserParserTest, Failures) {
  struct Case {
    const char* title;
    JSON reply;
    Error expected;
  };
  // The rows fix which error wins. With both "email_id" and "user_name" missing, "email_id" is
  // reported because it is read first. The integer 3000 commits the parser to reading users, so a
  // missing list is reported even beside the error text "Denied". The text "3000" is not that
  // code: its "error" text is used when there is one, and its "users" list is ignored. An "error"
  // that is not a text counts as none and leads back to "users".
  const std::vector<Case> cases = {
      {"is_demo_user as text", success(JSON::array({userElement("1", {{"is_demo_user", "true"}})})),
       ParsingError::valueNotFound("is_demo_user")},
      {"missing email first", success(JSON::array({userElement("1", {{"email_id", nullptr}, {"user_name", nullptr}})})),
       ParsingError::valueNotFound("email_id")},
      {"numeric user id", success(JSON::array({userElement("1", {{"user_id", 1}})})), ParsingError::valueNotFound("user_id")},
      {"missing profile id", success(JSON::array({userElement("1", {{"profile_id", nullptr}})})),
       ParsingError::valueNotFound("profile_id")},
      {"one bad element fails the list", success({userElement("1"), userElement("2", {{"user_name", nullptr}})}),
       ParsingError::valueNotFound("user_name")},
      {"users not a list", success("x"), ParsingError::valueNotFound("users")},
      {"users holding a non-object", success({userElement("1"), 5}), ParsingError::valueNotFound("users")},
      {"3000 without users, even with an error text", JSON{{"code", 3000}, {"error", "Denied"}},
       ParsingError::valueNotFound("users")},
      {"code as text", JSON{{"code", "3000"}, {"error", "Denied"}, {"users", JSON::array()}},
       AppListError::errorMessage("Denied")},
      {"code as text without error", JSON{{"code", "3000"}, {"users", JSON::array()}},
       ParsingError::valueNotFound("users")},
      {"other code with error", JSON{{"code", 2930}, {"error", "Not in this environment"}},
       AppListError::errorMessage("Not in this environment")},
      {"no code, error not text", JSON{{"error", 5}}, ParsingError::valueNotFound("users")},
      {"not an object", JSON::array(), ParsingError::valueNotFound("users")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Parses a second time for the message, so a mismatch prints the description of the actual
    // error.
    EXPECT_EQ(parseError(c.reply), std::optional<Error>(c.expected)) << describeError(parseError(c.reply));
  }
}

TEST(DemoUserTest, RoleAndPermissionName) {
  const DemoUser demo("Manager", "m@x.test", "Admin", "1", std::nullopt, "p", "m", true, DemoUserType::user);
  EXPECT_EQ(demo.roleAndPermissionName(), "Manager \xE2\x80\xA2 Admin");
  const DemoUser noRole(std::nullopt, "m@x.test", "Admin", "1", std::nullopt, "p", "m", true, DemoUserType::user);
  EXPECT_EQ(noRole.roleAndPermissionName(), "Admin");
  // Has a role and a profile like the first user, so the e-mail address in the result comes from
  // `isDemoUser` being false.
  const DemoUser login("Manager", "me@x.test", "Admin", "1", "r", "p", "m", false, DemoUserType::user);
  EXPECT_EQ(login.roleAndPermissionName(), "me@x.test");
  EXPECT_TRUE(login.isLoginUser());
  EXPECT_FALSE(demo.isLoginUser());
  EXPECT_EQ(demo.userRole(), "Manager");
  EXPECT_EQ(demo.permission(), "Admin");
}

}  // namespace
}  // namespace omcore
