/*
 * Exercises the push notification calls against a canned HTTP server: a call's result is compared
 * with the expected one, and the request the server recorded last is checked for method, target,
 * headers or body. Calls go through `run`, which also checks how the completion is delivered. The
 * fixture sets French and a development environment, so that tests can show which of these
 * settings reach a request. App info and a cached user written in a test change the query of the
 * calls that follow, so the order of steps inside a test matters.
 */
#include "omcore/collaboration/PushRegistration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;

// These values have to agree with `kRegistrationBody`: "17.2" is expected as "sinfo", "iPhone" as
// "dinfo", development as "SBX", "42" as "insid" and "tok" as "nfid".
APNSActionInfo pushInfo() { return APNSActionInfo("17.2", "iPhone", "com.acme.app", APNSMode::development, "42", "tok"); }

// Compared after parsing, so key order and spacing do not matter but value types do:
// "allow_new_notification" is a JSON boolean while "notification_version" is the text "1".
const char* kRegistrationBody =
    R"({"data":{"nfchannel":"CNS","sinfo":"17.2","dinfo":"iPhone","appid":"com.acme.app","apnsmode":"SBX",)"
    R"("insid":"42","nfid":"tok","appos":"IOS","allow_new_notification":true,"notification_version":"1"}})";

class PushRegistrationTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // With neither app info nor a cached user in place, this language is the whole query of a
    // registration: "?om_language=fr".
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
    // Registration goes to production whatever the host selected.
    host->setEnvironment(Environment::development, "u9");
  }
  // Pastes the id into the JSON text unescaped, so `ouid` must hold no quote or backslash. A
  // failed ASSERT here returns from this helper only; the calling test goes on.
  static void cacheUser(const std::string& ouid) {
    const std::string reply = R"({"details":{"email_id":"ann@example.test","ouid":")" + ouid + R"("}})";
    ASSERT_TRUE(DBManager::shared()->updateMeta(Data(reply.begin(), reply.end()), MetaTableKeys::userInfo()));
  }
  // Returns the result the completion received, after checking that it came on the default queue
  // and not inline. Callers must name `T`, as in `run<std::string>`, because it cannot be deduced
  // from a lambda.
  template <class T>
  Result<T> run(std::function<void(ResultCompletion<T>)> call) {
    auto delivery = testing::deliver<T>(call);
    EXPECT_TRUE(delivery.onDefaultQueue);
    EXPECT_FALSE(delivery.inline_);
    return delivery.result;
  }
};

TEST(APNSKinds, RawValuesAndTheInitialiser) {
  EXPECT_STREQ(rawValue(APNSMode::development), "SBX");
  EXPECT_STREQ(rawValue(APNSMode::release), "PRD");
  // Reading a raw value is exact and case-sensitive: "SBX" gives a mode, while "sbx" gives
  // nullopt, just as "Register" does for the action below.
  EXPECT_EQ(apnsModeFromRawValue("SBX"), APNSMode::development);
  EXPECT_EQ(apnsModeFromRawValue("PRD"), APNSMode::release);
  EXPECT_EQ(apnsModeFromRawValue("sbx"), std::nullopt);
  EXPECT_STREQ(rawValue(APNSAction::unRegister), "unregister");
  EXPECT_EQ(apnsActionFromRawValue("register"), APNSAction::register_);
  EXPECT_EQ(apnsActionFromRawValue("Register"), std::nullopt);
  // The channel and operating system are not among the arguments of `pushInfo`; `APNSActionInfo`
  // supplies them itself.
  EXPECT_EQ(pushInfo().nfChannel, "CNS");
  EXPECT_EQ(pushInfo().operatingSystem, "IOS");
}

// Both calls are held to the same target, body and headers, so the HTTP method alone tells
// registering from unregistering.
TEST_F(PushRegistrationTest, RegisterAndUnregisterSendOneBodyWithTheirMethods) {
  struct Case {
    std::function<void(ResultCompletion<std::string>)> call;
    const char* method;
  };
  const std::vector<Case> cases = {
      {[](auto done) { OMNotificationServiceUtil::registerAPNS(pushInfo(), done); }, "POST"},
      {[](auto done) { OMNotificationServiceUtil::unRegisterAPNS(pushInfo(), done); }, "DELETE"},
  };
  // Answers whatever method and path arrive, so a wrong one shows up in the comparisons below.
  server->onAnyRequest([](const testing::CannedRequest&) {
    return testing::CannedReply(Reply::json(200, R"({"code":3000,"message":"done"})"));
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(run<std::string>(c.call), Result<std::string>::success("done"));
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, "/api/v2/pushnotification?om_language=fr");
    EXPECT_EQ(JSON::parse(request.bodyString()), JSON::parse(kRegistrationBody));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The fixture selected development for "u9", so the absence of both headers proves that the
    // host's environment is not passed on.
    EXPECT_EQ(request.header("environment"), std::nullopt);
    EXPECT_EQ(request.header("demo_user_id"), std::nullopt);
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  }
}

TEST_F(PushRegistrationTest, TheQueryNamesThePortalAppOrTheCachedUser) {
  server->on("POST", "/api/v2/pushnotification", Reply::json(200, R"({"message":"ok"})"));
  cacheUser("u-77");
  ASSERT_TRUE(run<std::string>([](auto done) { OMNotificationServiceUtil::registerAPNS(pushInfo(), done); }).isSuccess());
  EXPECT_EQ(server->requests().back().target, "/api/v2/pushnotification?sharedBy=u-77&om_language=fr");

  // The test leaves the cached user in place, which makes this a check of precedence too:
  // "appLinkName=sales" replaces "sharedBy=u-77" and does not join it.
  writeAppInfo({{"PortalURL", "https://portal.test"}, {"AppOwnerName", "acme"}, {"AppLinkName", "sales"}});
  ASSERT_TRUE(run<std::string>([](auto done) { OMNotificationServiceUtil::registerAPNS(pushInfo(), done); }).isSuccess());
  EXPECT_EQ(server->requests().back().target, "/api/v2/pushnotification?appLinkName=sales&om_language=fr");
}

TEST_F(PushRegistrationTest, RegistrationReplies) {
  struct Case {
    const char* body;
    Result<std::string> expected;
  };
  // The integer code 2900 fails with the server's message, but the text "2900" or no code at all
  // does not stop the message from being used. An object without a text message gives
  // `invalidJSON` wrapped in `CommonError`, while a reply that is an array gives the bare
  // `ResponseError`.
  const std::vector<Case> cases = {
      {R"({"message":"registered"})", Result<std::string>::success("registered")},
      {R"({"code":3000,"message":"registered"})", Result<std::string>::success("registered")},
      {R"({"code":"2900","message":"text code"})", Result<std::string>::success("text code")},
      {R"({"code":2900,"message":"Not allowed"})", Result<std::string>::failure(NotificationError::serverError("Not allowed"))},
      {R"({"code":3000})", Result<std::string>::failure(CommonError::responseError(ResponseError::invalidJSON))},
      {R"({"message":5})", Result<std::string>::failure(CommonError::responseError(ResponseError::invalidJSON))},
      {R"(["message"])", Result<std::string>::failure(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each round relies on this reply taking the place of the one set for the same method and path
    // in the round before.
    server->on("POST", "/api/v2/pushnotification", Reply::json(200, c.body));
    EXPECT_EQ(run<std::string>([](auto done) { OMNotificationServiceUtil::registerAPNS(pushInfo(), done); }), c.expected);
  }
}

TEST_F(PushRegistrationTest, InstallId) {
  struct Case {
    const char* body;
    Result<std::string> expected;
  };
  const auto invalid = Result<std::string>::failure(CommonError::responseError(ResponseError::invalidJSON));
  // The id counts only as text inside the "result" object: the number 42 is not converted, and an
  // "installId" at the top level is not looked at.
  const std::vector<Case> cases = {
      {R"({"result":{"installId":"42"}})", Result<std::string>::success("42")},
      {R"({"result":{"installId":42}})", invalid},
      {R"({"result":"42"})", invalid},
      {R"({"installId":"42"})", invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server->on("POST", "/api/v2/pushnotification/installid", Reply::json(200, c.body));
    EXPECT_EQ(run<std::string>([](auto done) { OMNotificationServiceUtil::fetchINSId(done); }), c.expected);
    const auto request = server->requests().back();
    EXPECT_EQ(request.target, "/api/v2/pushnotification/installid?om_language=fr");
    EXPECT_EQ(request.header("environment"), std::nullopt);
    EXPECT_TRUE(request.body.empty());
  }
  // The failing reply of the last case is still registered, so the next call's result is dropped
  // and only its target is checked.
  writeAppInfo({{"PortalURL", "https://portal.test"}, {"AppOwnerName", "acme"}, {"AppLinkName", "sales"}});
  (void)run<std::string>([](auto done) { OMNotificationServiceUtil::fetchINSId(done); });
  EXPECT_EQ(server->requests().back().target, "/api/v2/pushnotification/installid?appLinkName=sales&om_language=fr");
}

TEST_F(PushRegistrationTest, TheCountCallsSendTheirServicesRequests) {
  server->on("GET", "/api/v2/notifications/count", Reply::json(200, R"({"result":{"count":5}})"));
  server->on("PATCH", "/api/v2/notifications/count", Reply::json(200, R"({"code":3000,"status":"success"})"));
  const AppContext context{"app-1", 3, "sales"};
  // The server sends the number 5 and the caller receives the text "5".
  EXPECT_EQ(run<std::string>([&](auto done) { OMNotificationServiceUtil::getnotificationCount(context, done); }),
            Result<std::string>::success("5"));
  EXPECT_EQ(server->requests().back().target, "/api/v2/notifications/count?channel=3&application_id=app-1&scope_id=3");
  EXPECT_EQ(run<bool>([&](auto done) { OMNotificationServiceUtil::resetNotificationCountToZero(context, done); }),
            Result<bool>::success(true));
  const auto reset = server->requests().back();
  EXPECT_EQ(reset.method, "PATCH");
  // The reset carries the context's app id and scope in the body, where the count call has them in
  // the query; the scope stays a JSON number.
  EXPECT_EQ(JSON::parse(reset.bodyString()), JSON::parse(R"({"data":{"application_id":"app-1","scope_id":3}})"));
}

}  // namespace
}  // namespace omcore
