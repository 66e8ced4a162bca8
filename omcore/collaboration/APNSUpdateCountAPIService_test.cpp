/*
 * Checks the exact JSON body of the reset request for each source of ids, and which replies count
 * as a confirmation. The tests arrange the host's app info and the two caches, then call sentBody,
 * which runs the service against the fake server and hands back the bytes it received. Since the
 * body is built in the service's constructor, a test has to fill the caches before that call. The
 * last test leaves sentBody aside and varies the reply instead.
 */
#include "omcore/collaboration/APNSUpdateCountAPIService.h"

#include <gtest/gtest.h>

#include "omcore/app/Application.h"
#include "omcore/app/OMPortalService.h"
#include "omcore/app/PortalDetails.h"
#include "omcore/app/internal/PortalSecretReset.h"
#include "omcore/core/MintaraError.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::FakePlatformServer;
using testing::Reply;

class ResetCountTest : public testing::ServiceTest {
 protected:
  // The cleanup of this class runs first, while everything the base fixture set up still stands;
  // the base tears down last.
  void TearDown() override {
    detail::forgetPortalClientSecret();
    testing::ServiceTest::TearDown();
  }

  /// Builds the service, answers its request with `reply` and returns the body it sent.
  std::string sentBody(const std::optional<AppContext>& context) {
    server->on("PATCH", "/api/v2/notifications/count", Reply::json(200, R"({"code":3000,"status":"success"})"));
    // Taken before sending, because a test calls sentBody several times on one server: the wait
    // below is then for this call's request and not satisfied by an earlier one.
    const auto before = server->requestCount();
    auto result = testing::settle(APNSUpdateCountAPIService(context).execute());
    EXPECT_EQ(result, Result<bool>::success(true)) << testing::describe(result.error());
    EXPECT_TRUE(server->waitForRequests(before + 1));
    // This call sends one request and has already waited for it, so the last entry is the one it
    // made.
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(request.target, "/api/v2/notifications/count");
    return request.bodyString();
  }

  static void cachePortal(const std::string& applicationId, const std::string& workspaceId) {
    const PortalDetails portal("9001", false, workspaceId, "acme", "https://acme.mintaraeuportal.example",
                               applicationId, "orders", "Orders", "acme", std::nullopt, "mintaraeu.example");
    const std::string text = portal.toJSON().dump();
    OMPortalService::savePortalDetails(Data(text.begin(), text.end()));
  }

  // Stores the raw reply text unchecked, which lets a test plant an error reply or text that is
  // not JSON. The key has no environment, matching the lookup the service makes.
  static void cacheSections(const std::string& owner, const std::string& app, const std::string& reply) {
    MintaraMetaTable().insert(Data(reply.begin(), reply.end()),
                              MetaTableKeys::sectionList(owner, app, std::nullopt));
  }
};


TEST_F(ResetCountTest, AContextGivesItsIdsButNeverTheLinkNameOrChannel) {
  writeAppInfo({{"PortalURL", "https://portal.test"}});
  // Portal details are cached on purpose: neither "p-app" nor "77" may show up once a context is
  // given, not even when that context is empty.
  cachePortal("p-app", "77");
  EXPECT_EQ(sentBody(AppContext{"app-1", 12, "sales"}), R"({"data":{"application_id":"app-1","scope_id":12}})");
  // A scope id of 0 is present, not absent, so it is sent; presence is decided by the optional and
  // not by the value.
  EXPECT_EQ(sentBody(AppContext{std::nullopt, 0, std::nullopt}), R"({"data":{"scope_id":0}})");
  EXPECT_EQ(sentBody(AppContext{}), R"({"data":{}})");
}

TEST_F(ResetCountTest, APortalAppWithoutContextUsesTheCachedPortalDetails) {
  writeAppInfo({{"PortalURL", "https://portal.test"}, {"AppOwnerName", "acme"}, {"AppLinkName", "sales"}});
  // Both app names and a readable section list are in place here, so the empty body below can only
  // come from the portal branch ending the search.
  cacheSections("acme", "sales", R"({"code":3000,"app_info":{"prod_application_id":"s-app","workspace_id":"5"}})");
  // Without cached portal details nothing is sent, not even the section list's ids.
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");
  cachePortal("p-app", "77");
  // The portal's workspace id travels as text.
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{"application_id":"p-app","scope_id":"77"}})");
}

TEST_F(ResetCountTest, AnOwnAppWithoutContextUsesItsCachedSectionList) {
  writeAppInfo({{"AppOwnerName", "acme"}, {"AppLinkName", "sales"}});
  // With no "PortalURL" in the app info these portal details must be ignored, although they are
  // cached and readable.
  cachePortal("p-app", "77");
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");  // nothing cached for the app yet

  cacheSections("acme", "sales", R"({"code":3000,"app_info":{"prod_application_id":"s-app","workspace_id":"5"}})");
  // The cached text "5" leaves as the number 5, unlike the portal's workspace id, which stays
  // text.
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{"application_id":"s-app","scope_id":5}})");

  // Takes the place of the list above under the same key. Without an application id in the reply
  // the key is left out altogether, rather than sent as an empty text.
  cacheSections("acme", "sales", R"({"code":3000,"app_info":{"workspace_id":"5"}})");
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{"scope_id":5}})");

  // Another app's list, or an entry that does not read, gives nothing.
  cacheSections("acme", "sales", R"({"code":2930,"message":"gone"})");
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");
  cacheSections("acme", "sales", "not json");
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");
}

TEST_F(ResetCountTest, WithoutBothAppNamesNothingIsLookedUp) {
  cacheSections("acme", "sales", R"({"code":3000,"app_info":{"prod_application_id":"s-app","workspace_id":"5"}})");
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");  // no plist at all
  // One name is not enough: the owner alone cannot address a cached list, so the lookup is skipped
  // although a list for "acme" and "sales" exists.
  writeAppInfo({{"AppOwnerName", "acme"}});
  EXPECT_EQ(sentBody(std::nullopt), R"({"data":{}})");
}

TEST_F(ResetCountTest, OnlyCode3000WithStatusSuccessConfirms) {
  struct Case {
    int status;
    const char* body;
    bool expected;
  };
  // The verdict rests on the body and not on the HTTP status, so a 500 with a confirming body is
  // true. The code may be the text "3000", while the status word is compared with its case:
  // "Success" fails.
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
  // A reply that is not JSON rejects with an error; it must not be mistaken for the false of a
  // readable but unconfirming object.
  server->on("PATCH", "/api/v2/notifications/count", Reply::text(200, "ok"));
  EXPECT_EQ(testing::settle(APNSUpdateCountAPIService(AppContext{}).execute()).error(),
            std::optional<Error>(ResponseError::invalidJSON));
}

}  // namespace
}  // namespace omcore
