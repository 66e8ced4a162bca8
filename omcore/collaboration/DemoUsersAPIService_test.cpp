/*
 * Drives the demo user request against a fake platform server and checks the three results of a
 * load: the request that went out, the grouped users delivered to the caller, and the reply kept
 * in the meta table. A test registers a reply, calls the fixture's `load` and then inspects the
 * recorded requests or the stored row. Rows are found by app and environment name, so a test that
 * loads twice depends on what its earlier load stored.
 */
#include "omcore/collaboration/DemoUsersAPIService.h"

#include <gtest/gtest.h>

#include "omcore/app/AppListError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;

using testing::dataOf;
using testing::FakePlatformServer;
using testing::Reply;

// The first user has neither "user_type" nor "role_name" and the second has both, so one reply
// fills both groups and covers the joined role text.
const std::string kReply = R"({"code":3000,"users":[
  {"email_id":"me@x.test","profile_name":"Admin","user_id":"1","profile_id":"p1","user_name":"Me","is_demo_user":false},
  {"role_name":"Clerk","email_id":"c@x.test","profile_name":"Staff","user_id":"2","profile_id":"p2","user_name":"C",
   "user_type":"portal_user","is_demo_user":true}]})";

class DemoUsersAPIServiceTest : public testing::ServiceTest {
 protected:
  testing::Delivery<DemoUsers> load(DemoUserRequest request) {
    // `request` is moved out inside the callback, so the callback can serve one call; a second
    // load needs a new request.
    return deliver<DemoUsers>(
        [&](auto completion) { DemoUsersAPIService::loadDemoUsers(std::move(request), completion); });
  }
  // Reads the stored bytes straight from the table, so a test compares what was cached and not
  // what was delivered.
  std::optional<Data> cached(const std::string& app, const std::string& environment) const {
    return MintaraMetaTable().fetchMeta(MetaTableKeys::demouser(app, environment));
  }
};


TEST_F(DemoUsersAPIServiceTest, LoadsGroupsAndCachesTheReply) {
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  // Differs on purpose from the stage environment in the request below, so the header check can
  // tell which one was sent.
  host->setEnvironment(Environment::production, std::nullopt);
  server->on("GET", "/api/v2/acme/sales/demousers", Reply::json(200, kReply));

  auto delivery = load(DemoUserRequest("acme", "sales", "stage", EnvironmentInfo{Environment::stage, "42"}));
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_TRUE(delivery.onDefaultQueue);
  const auto& users = delivery.result.value();
  ASSERT_EQ(users.users.size(), 2u);
  // The outer index is the group, in step with `userGroupTitles`: 0 holds users, 1 holds portal
  // users.
  ASSERT_EQ(users.users[0].size(), 1u);
  EXPECT_TRUE(users.users[0][0].isLoginUser());
  ASSERT_EQ(users.users[1].size(), 1u);
  // The escaped bytes are the bullet character in UTF-8, which joins role name and profile name.
  EXPECT_EQ(users.users[1][0].roleAndPermissionName(), "Clerk \xE2\x80\xA2 Staff");
  EXPECT_EQ(users.userGroupTitles, (std::vector<DemoUserType>{DemoUserType::user, DemoUserType::portalUser}));

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/v2/acme/sales/demousers?om_language=fr&om_locale=de");
  // The request's own environment wins over the host's selection.
  EXPECT_EQ(request.header("environment"), "stage");
  EXPECT_EQ(request.header("demo_user_id"), "42");
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");

  EXPECT_EQ(cached("sales", "stage"), dataOf(kReply));
  // Parsing the row must give the delivered value again, so a reader of the cache sees the same
  // groups as the caller.
  EXPECT_EQ(DemoUserParser().parse(toJsonDict(*cached("sales", "stage"))), users);
}

TEST_F(DemoUsersAPIServiceTest, EachEnvironmentNameKeepsItsOwnRow) {
  const std::string second = R"({"code":3000,"users":[]})";
  server->on("GET", "/api/v2/acme/sales/demousers", Reply::json(200, kReply));
  ASSERT_TRUE(load(DemoUserRequest("acme", "sales", "stage")).result.isSuccess());
  ASSERT_TRUE(load(DemoUserRequest("acme", "sales", "development")).result.isSuccess());
  server->on("GET", "/api/v2/acme/sales/demousers", Reply::json(200, second));
  auto again = load(DemoUserRequest("acme", "sales", "stage"));
  ASSERT_TRUE(again.result.isSuccess());
  // An empty list still yields both groups, each empty, but no titles.
  EXPECT_EQ(again.result.value(), (DemoUsers{{{}, {}}, {}}));
  EXPECT_EQ(cached("sales", "stage"), dataOf(second));
  // The second stage load replaced the stage row; the development row of the same app still holds
  // the first reply.
  EXPECT_EQ(cached("sales", "development"), dataOf(kReply));
  // Without its own environment the host's selection is sent.
  host->setEnvironment(Environment::development, "9");
  // "x" names the cache row and does not reach the header, as the request carries no
  // `EnvironmentInfo`.
  ASSERT_TRUE(load(DemoUserRequest("acme", "sales", "x")).result.isSuccess());
  EXPECT_EQ(server->requests().back().header("environment"), "development");
  EXPECT_EQ(server->requests().back().header("demo_user_id"), "9");
}

TEST_F(DemoUsersAPIServiceTest, FailuresCacheNothing) {
  server->on("GET", "/api/v2/acme/sales/demousers", Reply::json(200, kReply));
  // Stores a good row first, so that each failing case can show it was left untouched.
  ASSERT_TRUE(load(DemoUserRequest("acme", "sales", "stage")).result.isSuccess());
  struct Case {
    int status;
    std::string body;
    Error expected;
  };
  // The error follows the body more than the status: a 500 with a JSON object fails on its missing
  // "users", while a 401 with unreadable text gives a wrapped `invalidJSON`. One user without
  // "profile_name" fails the whole load, even with code 3000.
  const std::vector<Case> cases = {
      {200, R"({"code":2930,"error":"Not allowed"})", AppListError::errorMessage("Not allowed")},
      {200, R"({"code":3000,"users":[{"email_id":"a"}]})", ParsingError::valueNotFound("profile_name")},
      {200, "<html/>", ResponseError::invalidJSON},
      {500, R"({"code":500})", ParsingError::valueNotFound("users")},
      {401, "nope", CommonError::responseError(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server->on("GET", "/api/v2/acme/sales/demousers", Reply::text(c.status, c.body));
    auto delivery = load(DemoUserRequest("acme", "sales", "stage"));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(c.expected)) << testing::describe(delivery.result.error());
    EXPECT_EQ(cached("sales", "stage"), dataOf(kReply));
  }
}

TEST_F(DemoUsersAPIServiceTest, NamesAreSentAsOneSegmentEach) {
  server->onAnyRequest([](const auto&) { return Reply::json(200, R"({"code":3000,"users":[]})"); });
  // Unescaped, "a/b?c" would become two path segments and start a query after "b".
  ASSERT_TRUE(load(DemoUserRequest("my team", "a/b?c", "e")).result.isSuccess());
  EXPECT_EQ(onlyRequest().path, "/api/v2/my%20team/a%2Fb%3Fc/demousers");

  // Dots are unreserved characters, so escaping cannot keep these names from being read as dot
  // segments; they are refused instead.
  for (const char* name : {".", ".."}) {
    SCOPED_TRACE(name);
    auto delivery = load(DemoUserRequest(name, "sales", "e"));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(RequestError::invalidURL))
        << testing::describe(delivery.result.error());
  }
  // The one request is the successful load above; the refused names never reached the server.
  EXPECT_EQ(server->requestCount(), 1u);
}

}  // namespace
}  // namespace omcore
