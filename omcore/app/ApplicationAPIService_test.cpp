/*
 * Runs the service against a scripted server and checks both ends: the request that arrived, and
 * the result or error the promise settles with. The cached row is inspected as well, because what
 * a failed call leaves behind matters as much as what a good one stores. A test scripts its reply
 * first, then creates the service, then settles `execute()`; the temporary `shared_ptr` lives
 * until that full expression ends, so the service outlasts the wait.
 */
#include "omcore/app/ApplicationAPIService.h"

#include <gtest/gtest.h>

#include <atomic>

#include "omcore/app/AppListError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::queryItems;
using testing::Reply;

class ApplicationAPIServiceTest : public testing::EndToEndTest {};
OMCORE_END_TO_END_SCHEMES(ApplicationAPIServiceTest);

// `is_super_admin` is true so that a test can tell a parsed reply from a default-made list. The
// cache test also compares the stored text with this string, so the raw reply is what must be
// kept.
constexpr const char* oneApp =
    R"({"code":3000,"applications":[{"link_name":"crm","workspace_name":"acme"}],"is_super_admin":true})";

TEST_P(ApplicationAPIServiceTest, AskForTheAppsOfAllWorkspacesOrOfOne) {
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  struct Case {
    std::optional<std::string> workSpace;
    const char* path;
  };
  // In "my ws?x" the space becomes %20 and the question mark %3F; left bare, the question mark
  // would end the path and start the query.
  const Case cases[] = {
      {std::nullopt, "/api/v2/applications"},
      {"acme", "/api/v2/acme/applications"},
      {"my ws?x", "/api/v2/my%20ws%3Fx/applications"},
      // An empty name still addresses a workspace: the path keeps its empty segment.
      {"", "/api/v2//applications"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    reply("GET", c.path, oneApp);
    // The server keeps counting across the loop, so each case is measured from its own start: the
    // third goes from 2 to 3.
    const std::size_t before = server->requestCount();
    auto service = std::make_shared<ApplicationAPIService>(c.workSpace, false);
    EXPECT_EQ(service->workSpaceName, c.workSpace);
    auto result = testing::settle(service->execute());
    ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
    EXPECT_TRUE(result.value().isSuperAdmin);
    ASSERT_EQ(server->requestCount(), before + 1);
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, c.path);
    // The service's items in order, then the language; no device locale.
    EXPECT_EQ(queryItems(request),
              (QueryList{{"complete", "true"}, {"id_required", "true"}, {"omversion", "2.1"}, {"om_language", "fr"}}));
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
    EXPECT_TRUE(request.body.empty());
  }
  // All four services were created with caching off, so even good replies must leave no row.
  EXPECT_EQ(cachedRows(), 0);
}

TEST_P(ApplicationAPIServiceTest, OnlyAListThatParsesReplacesTheCachedOne) {
  reply("GET", "/api/v2/applications", oneApp);
  ASSERT_TRUE(testing::settle(std::make_shared<ApplicationAPIService>(std::nullopt, true)->execute()).resolve());
  EXPECT_EQ(cached(MetaTableKeys::application()), std::string(oneApp));

  // A refusal and a body that is not JSON fail and leave the good list in place.
  reply("GET", "/api/v2/acme/applications", R"({"code":2930,"message":"Session expired"})");
  // The refusal is valid JSON, so it reaches the parser, which turns `message` into the error. The
  // HTML body below fails earlier, when the reader looks for a JSON object.
  auto refused = testing::settle(std::make_shared<ApplicationAPIService>("acme", true)->execute());
  EXPECT_EQ(refused.error(), Error(AppListError::errorMessage("Session expired")));
  server->on("GET", "/api/v2/acme/applications", Reply::text(200, "<html>maintenance</html>"));
  auto garbled = testing::settle(std::make_shared<ApplicationAPIService>("acme", true)->execute());
  EXPECT_EQ(garbled.error(), Error(ResponseError::invalidJSON));
  EXPECT_EQ(cached(MetaTableKeys::application()), std::string(oneApp));

  // The key is the same for every workspace: the last good list wins.
  const std::string other = R"({"code":3000,"applications":[]})";
  // An empty list still parses, so it replaces the stored one although it holds no apps and comes
  // from another workspace.
  reply("GET", "/api/v2/beta/applications", other);
  ASSERT_TRUE(testing::settle(std::make_shared<ApplicationAPIService>("beta", true)->execute()).resolve());
  EXPECT_EQ(cached(MetaTableKeys::application()), other);
  EXPECT_EQ(cachedRows(), 1);
}

TEST_P(ApplicationAPIServiceTest, ALostConnectionIsTriedOnceMore) {
  // The counter is atomic and shared with the handler, which may run on another thread. `++*calls`
  // yields 1 for the first request, which is dropped, and 2 for the retry, which gets the list.
  auto calls = std::make_shared<std::atomic<int>>(0);
  server->onAnyRequest([calls](const testing::RecordedRequest&) {
    return ++*calls == 1 ? Reply::drop() : Reply::json(200, oneApp);
  });
  auto result = testing::settle(std::make_shared<ApplicationAPIService>(std::nullopt, false)->execute());
  EXPECT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(server->requestCount(), 2u);
}

// The error is already in the request when `execute()` runs, so the promise rejects and the
// server's count stays at 0.
TEST_P(ApplicationAPIServiceTest, ADotWorkspaceIsNotSent) {
  for (const char* name : {".", ".."}) {
    auto result = testing::settle(std::make_shared<ApplicationAPIService>(name, true)->execute());
    EXPECT_EQ(result.error(), Error(RequestError::invalidURL)) << name;
  }
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_P(ApplicationAPIServiceTest, TheEnvironmentTheHostSelectedTravelsWithTheRequest) {
  // The host is set before the service is created, so the selection is in place whether it is read
  // at construction or at sending.
  host->setEnvironment(Environment::development, "u-7");
  reply("GET", "/api/v2/applications", oneApp);
  ASSERT_TRUE(testing::settle(std::make_shared<ApplicationAPIService>(std::nullopt, false)->execute()).resolve());
  const auto request = onlyRequest();
  EXPECT_EQ(request.header("environment"), "development");
  EXPECT_EQ(request.header("demo_user_id"), "u-7");
}

}  // namespace
}  // namespace omcore
