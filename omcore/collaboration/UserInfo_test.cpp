/*
 * Checks the two readers of user data on JSON values, without any request. UserInfoParser is
 * strict about "details", "email_id" and "ouid" and lenient about the other keys, while User never
 * fails and falls back to empty text. The tables go through the value types for each key, because
 * the rules differ in which types count as text, integer or flag.
 */
#include "omcore/collaboration/UserInfo.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

// Turns a throw into a value that the tables can compare; nullopt means that the parse succeeded.
std::optional<Error> userInfoParseError(const JSON& reply) {
  try {
    UserInfoParser().parse(reply);
  } catch (...) {
    return exported::errorFromCurrentException();
  }
  return std::nullopt;
}

// Wraps the fields in the "details" object the parser requires, so that a table row states only
// what it varies.
JSON withDetails(JSON details) { return JSON{{"details", std::move(details)}}; }

TEST(UserInfoParserTest, ReadsEveryField) {
  const auto info = UserInfoParser().parse(JSON::parse(R"({"details":{
      "display_name":"Ann","full_name":"Ann Lee","install_app":"Yes","locale_info":"en_GB",
      "LOGIN_USERNAME":"ann","email_id":"ann@example.test","ouid":"9001","gender":2,"extra":[1]}})"));
  UserInfo expected;
  expected.displayName = "Ann";
  expected.fullName = "Ann Lee";
  expected.installApp = true;
  expected.localeInfo = "en_GB";
  expected.userName = "ann";
  expected.gender = "2";
  expected.email = "ann@example.test";
  expected.ouid = "9001";
  EXPECT_EQ(info, expected);
}

// The e-mail and ouid are valid here because a bad value in either would throw before the optional
// fields could be checked.
TEST(UserInfoParserTest, OptionalKeysOfAnotherTypeReadAsAbsent) {
  const auto info = UserInfoParser().parse(JSON::parse(R"({"details":{
      "display_name":5,"full_name":null,"locale_info":true,"LOGIN_USERNAME":["a"],
      "email_id":"e@x.test","ouid":"1","gender":"2"}})"));
  EXPECT_EQ(info.displayName, std::nullopt);
  EXPECT_EQ(info.fullName, std::nullopt);
  EXPECT_EQ(info.localeInfo, std::nullopt);
  EXPECT_EQ(info.userName, std::nullopt);
  // The digit given as text is not the numeric code.
  EXPECT_EQ(info.gender, std::nullopt);
  EXPECT_FALSE(info.installApp);
}

TEST(UserInfoParserTest, InstallAppIsTrueOnlyForFourWordsInAnyCase) {
  struct Case {
    JSON value;
    bool expected;
  };
  // The value must be text that matches a whole word: " true" is not trimmed and "truee" is not
  // cut short. The JSON values true and 1 give false because they are not text, although the text
  // "1" gives true.
  const std::vector<Case> cases = {
      {"true", true}, {"TRUE", true}, {"tRuE", true}, {"1", true},   {"yes", true},   {"YES", true},
      {"On", true},   {"", false},    {"0", false},   {"no", false}, {" true", false}, {"truee", false},
      {true, false},  {1, false},     {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto info = UserInfoParser().parse(withDetails({{"install_app", c.value}, {"email_id", "e"}, {"ouid", "o"}}));
    EXPECT_EQ(info.installApp, c.expected);
  }
  // A missing key reads as false too.
  EXPECT_FALSE(UserInfoParser().parse(withDetails({{"email_id", "e"}, {"ouid", "o"}})).installApp);
}

TEST(UserInfoParserTest, GenderIsAJSONIntegerWrittenAsDecimalText) {
  struct Case {
    JSON value;
    std::optional<std::string> expected;
  };
  // Zero and negative integers are kept, so "0" is a real value, distinct from an absent one. A
  // fraction is dropped, not rounded: 2.5 gives nullopt rather than "2".
  const std::vector<Case> cases = {
      {2, "2"}, {0, "0"}, {-1, "-1"}, {"2", std::nullopt}, {2.5, std::nullopt}, {true, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto info = UserInfoParser().parse(withDetails({{"gender", c.value}, {"email_id", "e"}, {"ouid", "o"}}));
    EXPECT_EQ(info.gender, c.expected);
  }
}

TEST(UserInfoParserTest, RequiredKeysFailInOrder) {
  struct Case {
    const char* title;
    JSON reply;
    ParsingError expected;
  };
  // The row with an empty "details" pins the order: both keys are missing and the error names
  // "email_id". The e-mail must therefore be valid in the rows that test "ouid". A numeric ouid is
  // an error here, whereas User below accepts one as decimal text.
  const std::vector<Case> cases = {
      {"no details", JSON::object(), ParsingError::valueNotFound("details")},
      {"details not an object", JSON{{"details", "x"}}, ParsingError::valueNotFound("details")},
      {"details an array", JSON{{"details", JSON::array()}}, ParsingError::valueNotFound("details")},
      {"reply not an object", JSON::array(), ParsingError::valueNotFound("details")},
      {"neither e-mail nor ouid: e-mail first", withDetails(JSON::object()), ParsingError::valueNotFound("email_id")},
      {"e-mail a number", withDetails({{"email_id", 1}, {"ouid", "o"}}), ParsingError::valueNotFound("email_id")},
      {"no ouid", withDetails({{"email_id", "e"}}), ParsingError::valueNotFound("ouid")},
      {"numeric ouid", withDetails({{"email_id", "e"}, {"ouid", 42}}), ParsingError::valueNotFound("ouid")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(userInfoParseError(c.reply), std::optional<Error>(c.expected));
  }
}

TEST(UserTest, ReadsEachFieldByItsRule) {
  struct Case {
    const char* title;
    const char* json;
    User expected;
  };
  // The three arguments have the same type, so a swapped pair would still compile; the order is
  // ouid, userID, email.
  auto user = [](std::string ouid, std::string userID, std::string email) {
    User u;
    u.ouid = std::move(ouid);
    u.userID = std::move(userID);
    u.email = std::move(email);
    return u;
  };
  // The fallback from "useremail" to "email" depends on whether the value is usable: null falls
  // back, while the number 7 wins as "7". The ids take text or an integer, so 1.5 and true give
  // empty text. The last id is 2^64 - 1, above the signed 64-bit maximum of 9223372036854775807,
  // and it gives empty text rather than a wrapped negative number.
  const std::vector<Case> cases = {
      {"empty object", "{}", user("", "", "")},
      {"email text, numeric ouid, no userid", R"({"email":"a@x.test","userouid":42})", user("42", "", "a@x.test")},
      {"useremail wins over email", R"({"useremail":"u@x.test","email":"e@x.test"})", user("", "", "u@x.test")},
      {"numeric useremail as decimal text", R"({"useremail":7})", user("", "", "7")},
      {"unusable useremail falls back to email", R"({"useremail":null,"email":"e@x.test"})", user("", "", "e@x.test")},
      {"texts", R"({"userouid":"o1","userid":"u1"})", user("o1", "u1", "")},
      {"negative id", R"({"userid":-3})", user("", "-3", "")},
      {"ids of other types", R"({"userouid":1.5,"userid":true})", user("", "", "")},
      {"id beyond 64 bits", R"({"userouid":18446744073709551615})", user("", "", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(User(JSONDictionary(JSON::parse(c.json))), c.expected);
  }
}

}  // namespace
}  // namespace omcore
