/*
 * Runs the workspace-list and make-default services against a test server and checks what was
 * sent, what came back and what reached the cache. The tests follow one pattern: register a reply
 * for a method and path, settle the promise of `execute()`, then inspect the result, the recorded
 * request and the cached rows. The last test goes through `loadAPI` instead, to cover delivery by
 * callback.
 */
#include "omcore/app/WorkSpaceAPIService.h"

#include <gtest/gtest.h>

#include <future>

#include "omcore/app/AppListError.h"
#include "omcore/app/DefaultWorkSpaceAPIService.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::queryItems;

class WorkSpaceAPIServiceTest : public testing::ServiceTest {};

// "beta" is the default though "acme" comes first and is the user's own, so a lookup by position
// or by ownership would give the wrong name.
constexpr const char* twoWorkspaces =
    R"({"code":3000,"workspaces":[{"name":"acme","id":1,"my_workspace":true},{"name":"beta","id":2,"isdefault":true}]})";

TEST_F(WorkSpaceAPIServiceTest, SendsTheWorkspacesRequestAndParsesTheReply) {
  // The language has to be set before `execute()`, which builds the request from the host's
  // settings at that moment.
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  reply("GET", "/api/v2/myworkspaces", twoWorkspaces);
  auto result = testing::settle(std::make_shared<WorkSpaceAPIService>(false)->execute());
  ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
  EXPECT_EQ(result.value().workSpaces.size(), 2u);
  EXPECT_EQ(result.value().defaultWorkSpace()->name, "beta");

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/api/v2/myworkspaces");
  // No items of its own: the language and the device locale only.
  EXPECT_EQ(queryItems(request), (QueryList{{"om_language", "fr"}, {"om_locale", "de"}}));
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  // Without caching nothing is stored.
  EXPECT_EQ(cachedRows(), 0);
}

TEST_F(WorkSpaceAPIServiceTest, AParsedReplyIsCachedOnceAndAFailedOneNever) {
  reply("GET", "/api/v2/myworkspaces", twoWorkspaces);
  ASSERT_TRUE(testing::settle(std::make_shared<WorkSpaceAPIService>(true)->execute()).resolve());
  // The row is compared with the reply's own text, so a re-serialised form with other key order or
  // spacing would not pass.
  EXPECT_EQ(cached(MetaTableKeys::workSpace()), std::string(twoWorkspaces));
  EXPECT_EQ(cachedRows(), 1);

  // A refusal and a body that is not JSON both fail and leave the good reply in place.
  reply("GET", "/api/v2/myworkspaces", R"({"code":3000,"workspaces":[{"name":"x","id":"1"}]})");
  // The body is valid JSON, but its id is the text "1", which the parser refuses. Storing must
  // therefore wait for the parser, not just for readable JSON.
  auto refused = testing::settle(std::make_shared<WorkSpaceAPIService>(true)->execute());
  EXPECT_EQ(refused.error(), Error(ParsingError::valueNotFound("id")));
  // Status 200 leaves the transport nothing to reject, so the failure comes from reading the body.
  server->on("GET", "/api/v2/myworkspaces", testing::Reply::text(200, "<html>busy</html>"));
  auto garbled = testing::settle(std::make_shared<WorkSpaceAPIService>(true)->execute());
  EXPECT_EQ(garbled.error(), Error(ResponseError::invalidJSON));
  // Caching was on for both failed calls, so an early write would have replaced this row.
  EXPECT_EQ(cached(MetaTableKeys::workSpace()), std::string(twoWorkspaces));
}

TEST_F(WorkSpaceAPIServiceTest, TransportFailuresArriveUnchanged) {
  // Caching is on here too, which gives the empty cache below its meaning: a failed transport
  // stores nothing.
  reply("GET", "/api/v2/myworkspaces", R"({"code":1030})", 401);
  auto result = testing::settle(std::make_shared<WorkSpaceAPIService>(true)->execute());
  EXPECT_EQ(result.error(), Error(CommonError::authError(AuthError::invalidToken)));
  EXPECT_EQ(cachedRows(), 0);
}

TEST_F(WorkSpaceAPIServiceTest, WithoutConfigurationNothingIsSent) {
  // This has to come before `execute()`, since the request is built from the shared configuration.
  SDKManager::setShared(nullptr);
  auto result = testing::settle(std::make_shared<WorkSpaceAPIService>(false)->execute());
  EXPECT_EQ(result.error(), Error(CommonError::authError(AuthError::invalidAuthorization)));
  // The call is rejected before anything reaches the network.
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(WorkSpaceAPIServiceTest, MakeDefaultPostsToTheWorkspacePath) {
  // The reply is registered under the escaped path. An unescaped "/" would split the name into two
  // segments and address another path.
  reply("POST", "/api/v2/my%20team%2Fsub/makedefault", R"({"code":3000})");
  auto result = testing::settle(std::make_shared<DefaultWorkSpaceAPIService>("my team/sub")->execute());
  EXPECT_EQ(result.resolve(), std::optional<bool>(true)) << testing::describe(result.error());
  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  // The name is one path segment: its "/" and space are escaped.
  EXPECT_EQ(request.path, "/api/v2/my%20team%2Fsub/makedefault");
  EXPECT_EQ(queryItems(request), (QueryList{{"om_locale", "de"}}));
  EXPECT_TRUE(request.body.empty());
  EXPECT_EQ(cachedRows(), 0);
}

// One make-default reply and its outcome. Each row sets either `answer` or `error`: false means
// that the server replied with an object lacking the success code, while no answer means that the
// call itself failed.
struct MakeDefaultCase {
  const char* title;
  const char* body;
  std::optional<bool> answer;
  std::optional<Error> error;
};

TEST_F(WorkSpaceAPIServiceTest, MakeDefaultAnswersTrueOnlyForCode3000) {
  const MakeDefaultCase cases[] = {
      {"success", R"({"code":3000})", true, std::nullopt},
      {"other code", R"({"code":3001,"error":"not yours"})", false, std::nullopt},
      {"no code", R"({"message":"ok"})", false, std::nullopt},
      {"code as text", R"({"code":"3000"})", false, std::nullopt},
      {"not JSON", "done", std::nullopt, Error(ResponseError::invalidJSON)},
      {"a JSON list", "[3000]", std::nullopt, Error(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The status is 200 in each row, so the body alone decides the outcome.
    server->on("POST", "/api/v2/acme/makedefault", testing::Reply::json(200, c.body));
    auto result = testing::settle(std::make_shared<DefaultWorkSpaceAPIService>("acme")->execute());
    EXPECT_EQ(result.resolve(), c.answer);
    // Checking both sides keeps a false answer distinct from a failure: code 3001 must give false
    // and no error, even though that reply has an "error" text.
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(WorkSpaceAPIServiceTest, RunsThroughTheRequestRunner) {
  reply("GET", "/api/v2/myworkspaces", twoWorkspaces);
  // `loadAPI` reports through a callback, so a promise carries the result back to the test.
  std::promise<Result<WorkSpaces>> delivered;
  loadAPI(std::make_shared<WorkSpaceAPIService>(false),
                        [&delivered](Result<WorkSpaces> result) { delivered.set_value(std::move(result)); });
  auto future = delivered.get_future();
  // The wait is bounded, so a callback that never comes fails the test instead of hanging it.
  ASSERT_EQ(future.wait_for(testing::kSettleTimeout), std::future_status::ready);
  EXPECT_EQ(future.get().value().workSpaces.front().name, "acme");
}

}  // namespace
}  // namespace omcore
