/*
 * Feeds JSON texts to `WorkSpaceParser` and checks either the parsed workspaces or the error
 * thrown. Successful replies go through `parseWorkSpaces`; failing ones go through `parseFailure`,
 * which wraps it and captures the error. The failures form a table run by one parameterised test.
 */
#include "omcore/app/WorkSpaceParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/app/AppListError.h"
#include "omcore/core/Parser.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// The build fails here if the parser stops meeting the `Parser` concept.
static_assert(Parser<WorkSpaceParser>);

using testing::thrownError;

WorkSpaces parseWorkSpaces(const std::string& reply) {
  return WorkSpaceParser{JSONDictionary(JSON::parse(reply))}.parse();
}

std::optional<Error> parseFailure(const std::string& reply) {
  return thrownError([&] { parseWorkSpaces(reply); });
}

TEST(WorkSpaceParser, ReadsEveryElementInOrderWithItsFlags) {
  auto result = parseWorkSpaces(R"({"code":3000,"workspaces":[
      {"name":"acme","id":11,"my_workspace":true,"is_q6_workspace":true,"isdefault":false},
      {"name":"beta","id":12,"isdefault":true},
      {"name":"gamma","id":13,"isdefault":true,"my_workspace":"true","is_q6_workspace":1}]})");
  ASSERT_EQ(result.workSpaces.size(), 3u);
  // The values after the id follow the member order of `WorkSpace`: own, default, Q6. The JSON
  // above lists default last, so "acme" with true, true, false there becomes true, false, true
  // here.
  EXPECT_EQ(result.workSpaces[0], (WorkSpace{"acme", 11, true, false, true}));
  EXPECT_EQ(result.workSpaces[1], (WorkSpace{"beta", 12, false, true, false}));
  // Flags of another type than Boolean read as false.
  EXPECT_EQ(result.workSpaces[2], (WorkSpace{"gamma", 13, false, true, false}));
  // Of two defaults the first one is the default workspace.
  EXPECT_EQ(result.defaultWorkSpace(), result.workSpaces[1]);
}

TEST(WorkSpaceParser, AnEmptyListGivesNoWorkspacesAndNoDefault) {
  // An empty list is a success, unlike a missing one, which the failure cases below cover.
  auto result = parseWorkSpaces(R"({"code":3000,"workspaces":[]})");
  EXPECT_TRUE(result.workSpaces.empty());
  EXPECT_EQ(result.defaultWorkSpace(), std::nullopt);
}

// A reply the parser must refuse, with the exact error it must throw.
struct WorkSpaceFailureCase {
  const char* title;
  const char* reply;
  Error expected;
};

class WorkSpaceParserFailure : public ::testing::TestWithParam<WorkSpaceFailureCase> {};

TEST_P(WorkSpaceParserFailure, FailsTheWholeReply) {
  auto error = parseFailure(GetParam().reply);
  // Stops the test before the dereference below when the parse unexpectedly succeeds.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, GetParam().expected) << error->description();
}

// "IdAsText" puts a good element before the bad one to show that no partial list comes back.
// "EmptyElementFailsOnNameFirst" lacks both required values and so fixes the order in which they
// are checked. The titles become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, WorkSpaceParserFailure,
    ::testing::Values(
        WorkSpaceFailureCase{"IdAsText", R"({"code":3000,"workspaces":[{"name":"a","id":1},{"name":"b","id":"12"}]})",
                    ParsingError::valueNotFound("id")},
        WorkSpaceFailureCase{"NameAsNumber", R"({"code":3000,"workspaces":[{"name":5,"id":1}]})", ParsingError::valueNotFound("name")},
        WorkSpaceFailureCase{"EmptyElementFailsOnNameFirst", R"({"code":3000,"workspaces":[{}]})", ParsingError::valueNotFound("name")},
        WorkSpaceFailureCase{"ElementThatIsNoObject", R"({"code":3000,"workspaces":[{"name":"a","id":1},7]})",
                    ParsingError::valueNotFound("workspaces")},
        WorkSpaceFailureCase{"SuccessWithoutList", R"({"code":3000})", ParsingError::valueNotFound("workspaces")},
        WorkSpaceFailureCase{"SuccessWithoutListButError", R"({"code":3000,"error":"no access"})", AppListError::errorMessage("no access")},
        WorkSpaceFailureCase{"OtherCodeWithError", R"({"code":3100,"error":"denied","workspaces":[]})", AppListError::errorMessage("denied")},
        WorkSpaceFailureCase{"CodeAsText", R"({"code":"3000","workspaces":[]})", ParsingError::valueNotFound("workspaces")},
        // Unlike the app list, a "message" is not read here.
        WorkSpaceFailureCase{"MessageIsNotRead", R"({"code":2000,"message":"later"})", ParsingError::valueNotFound("workspaces")},
        WorkSpaceFailureCase{"ErrorThatIsNoText", R"({"code":2000,"error":{"text":"x"}})", ParsingError::valueNotFound("workspaces")}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace omcore
