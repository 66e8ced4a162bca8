#include "omcore/collaboration/APNSUpdateCountAPIService.h"

#include <gtest/gtest.h>

#include "omcore/collaboration/CollaborationFixture_test.h"
#include "omcore/core/MintaraError.h"

namespace omcore {
namespace {

using testing::FakePlatformServer;
using testing::Reply;

class ResetCountTest : public testing::CollaborationTest {
 protected:
  void TearDown() override {
    detail::setNotificationCountCacheLookups({});
    CollaborationTest::TearDown();
  }

  /// Builds the service, answers its request with `reply` and returns the body it sent.
  std::string sentBody(const std::optional<AppContext>& context) {
    server->on("PATCH", "/api/v2/notifications/count", Reply::json(200, R"({"code":3000,"status":"success"})"));
    const auto before = server->requestCount();
    auto result = testing::settle(APNSUpdateCountAPIService(context).execute());
    EXPECT_EQ(result, Result<bool>::success(true)) << testing::describe(result.error());
    EXPECT_TRUE(server->waitForRequests(before + 1));
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(request.target, "/api/v2/notifications/count");
    return request.bodyString();
  }

  /// Lookups that answer as given and count their calls.
  void registerLookups(std::optional<std::pair<std::string, std::string>> portal, std::optional<AppContext> sections) {
    detail::setNotificationCountCacheLookups({
        .portalIds = [this, portal] {
          ++portalLookups;
          return portal;
        },
        .sectionListIds = [this, sections](const std::string& owner, const std::string& app) {
          askedFor = owner + "/" + app;
          return sections;
        },
    });
  }

  int portalLookups = 0;
  std::string askedFor;
};

INSTANTIATE_TEST_SUITE_P(Schemes, ResetCountTest,
                         ::testing::Values(FakePlatformServer::Scheme::http, FakePlatformServer::Scheme::https),
                         [](const auto& info) { return testing::schemeName(info.param); });

TEST_P(ResetCountTest, AContextGivesItsIdsButNeverTheLinkNameOrChannel) {
  writeAppInfo({{"PortalURL", "https://portal.test"}});
  registerLookups(std::pair<std::string, std::string>{"p-app", "p-ws"}, std::nullopt);
  EXPECT_EQ(sentBody(AppContext{"app-1", 12, "sales"}), R"({"data":{"application_id":"app-1","scope_id":12}})");
  EXPECT_EQ(sentBody(AppContext{std::nullopt, 0, std::nullopt}), R"({"data":{"scope_id":0}})");
  EXPECT_EQ(sentBody(AppContext{}), R"({"data":{}})");
  EXPECT_EQ(portalLookups, 0);
}

TEST_P(ResetCountTest, APortalAppWithoutContextUsesTheCachedPortalDetails) {
  writeAppInfo({{"PortalURL", "https://portal.test"}, {"AppOwnerName", "acme"}, {"AppLinkName", "sales"}});
  registerLookups(std::pair<std::string, std::string>{"p-app", "77"}, AppContext{"s-app", 5, std::nullopt});
  // The portal's workspace id travels as text.
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{"application_id":"p-app","scope_id":"77"}})");
  EXPECT_EQ(askedFor, "");

  registerLookups(std::nullopt, AppContext{"s-app", 5, std::nullopt});
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");
  EXPECT_EQ(askedFor, "");

  detail::setNotificationCountCacheLookups({});
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");
}

TEST_P(ResetCountTest, AnOwnAppWithoutContextUsesItsCachedSectionList) {
  writeAppInfo({{"AppOwnerName", "acme"}, {"AppLinkName", "sales"}});
  registerLookups(std::pair<std::string, std::string>{"p-app", "77"}, AppContext{"s-app", 5, "ignored"});
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{"application_id":"s-app","scope_id":5}})");
  EXPECT_EQ(askedFor, "acme/sales");
  EXPECT_EQ(portalLookups, 0);

  registerLookups(std::nullopt, AppContext{std::nullopt, 5, std::nullopt});
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{"scope_id":5}})");

  registerLookups(std::nullopt, std::nullopt);
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");
}

TEST_P(ResetCountTest, WithoutBothAppNamesNothingIsLookedUp) {
  registerLookups(std::nullopt, AppContext{"s-app", 5, std::nullopt});
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");  // no plist at all
  writeAppInfo({{"AppOwnerName", "acme"}});
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");
  EXPECT_EQ(askedFor, "");
}

TEST_P(ResetCountTest, OnlyCode3000WithStatusSuccessConfirms) {
  struct Case {
    int status;
    const char* body;
    bool expected;
  };
  const std::vector<Case> cases = {
      {200, R"({"code":3000,"status":"success"})", true},
      {200, R"({"code":"3000","status":"success"})", true},
      {500, R"({"code":3000,"status":"success"})", true},
      {200, R"({"code":3000,"status":"failed"})", false},
      {200, R"({"code":3000,"status":"Success"})", false},
      {200, R"({"code":3001,"status":"success"})", false},
      {200, R"({"status":"success"})", false},
      {200, R"({"code":3000})", false},
      {200, R"({})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server->on("PATCH", "/api/v2/notifications/count", Reply::json(c.status, c.body));
    EXPECT_EQ(testing::settle(APNSUpdateCountAPIService(AppContext{}).execute()), Result<bool>::success(c.expected));
  }
  server->on("PATCH", "/api/v2/notifications/count", Reply::text(200, "ok"));
  EXPECT_EQ(testing::settle(APNSUpdateCountAPIService(AppContext{}).execute()).error(),
            std::optional<Error>(ResponseError::invalidJSON));
}

}  // namespace
}  // namespace omcore
