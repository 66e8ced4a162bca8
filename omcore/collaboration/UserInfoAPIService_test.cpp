/*
 * Runs the user-details call end to end against a fake platform server, over each scheme, and then
 * looks at the metadata cache. The tests pair each outcome with the state of the cached row: a
 * parsed reply is stored byte for byte, while a failed or uncached call leaves the earlier row
 * alone. The last test removes the shared manager to show that no request goes out without it.
 */
#include "omcore/collaboration/UserInfoAPIService.h"

#include <gtest/gtest.h>

#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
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

const std::string kUserReply =
    R"({"details":{"display_name":"Ann","email_id":"ann@example.test","ouid":"9001","gender":1}})";

class UserInfoAPIServiceTest : public testing::EndToEndTest {
 protected:
  // The service is created inside the callback, so its request picks up the shared manager and
  // host settings as they are at the time of the call.
  testing::Delivery<UserInfo> fetch(bool shouldCache) {
    return deliver<UserInfo>([&](auto completion) { loadAPI(UserInfoAPIService(shouldCache), completion); });
  }
  // Reads the raw row under the key the service writes, so that bytes and not parsed fields are
  // compared; nullopt means no row.
  std::optional<Data> cached() const { return MintaraMetaTable().fetchMeta(MetaTableKeys::userInfo()); }
};

OMCORE_END_TO_END_SCHEMES(UserInfoAPIServiceTest);

TEST_P(UserInfoAPIServiceTest, FetchesParsesAndCachesTheReplyByteForByte) {
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  server->on("GET", "/api/v2/user", Reply::json(200, kUserReply));

  auto delivery = fetch(true);
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_TRUE(delivery.onDefaultQueue);
  EXPECT_EQ(delivery.result.value().displayName, "Ann");
  EXPECT_EQ(delivery.result.value().email, "ann@example.test");
  EXPECT_EQ(delivery.result.value().ouid, "9001");
  EXPECT_EQ(delivery.result.value().gender, "1");

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  // The language items follow the host's choice and the device locale.
  EXPECT_EQ(request.target, "/api/v2/user?om_language=fr&om_locale=de");
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  EXPECT_TRUE(request.body.empty());

  // Equality with the original text shows that the reply is not re-serialised, which could reorder
  // keys or change spacing.
  EXPECT_EQ(cached(), dataOf(kUserReply));
  // The stored bytes read back with the same parser.
  EXPECT_EQ(UserInfoParser().parse(toJsonDict(*cached())), delivery.result.value());
}

TEST_P(UserInfoAPIServiceTest, WithoutCachingTheEarlierEntrySurvives) {
  server->on("GET", "/api/v2/user", Reply::json(200, kUserReply));
  ASSERT_TRUE(fetch(true).result.isSuccess());

  // A different user is served the second time. If the uncached call wrote its reply, the row
  // would hold bob and the last check would fail.
  const std::string other = R"({"details":{"email_id":"bob@example.test","ouid":"2"}})";
  server->on("GET", "/api/v2/user", Reply::json(200, other));
  auto delivery = fetch(false);
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_EQ(delivery.result.value().email, "bob@example.test");
  EXPECT_EQ(cached(), dataOf(kUserReply));
}

TEST_P(UserInfoAPIServiceTest, FailuresReachTheCallerAndCacheNothing) {
  // A good row is stored first, so the loop can tell a failure that leaves the cache alone from
  // one that overwrites or clears it.
  server->on("GET", "/api/v2/user", Reply::json(200, kUserReply));
  ASSERT_TRUE(fetch(true).result.isSuccess());

  struct Case {
    int status;
    std::string body;
    Error expected;
  };
  // The status alone does not decide the error. The 500 reply has a JSON object as its body, so it
  // reaches the parser and fails on "details", which is text there. The 401 with code 1030 becomes
  // an invalid token, and the 400 with no body an empty response. In the third row ouid is the
  // number 7, which is refused because it must be text.
  const std::vector<Case> cases = {
      {200, R"({"message":"no details"})", ParsingError::valueNotFound("details")},
      {200, R"({"details":{"ouid":"1"}})", ParsingError::valueNotFound("email_id")},
      {200, R"({"details":{"email_id":"a","ouid":7}})", ParsingError::valueNotFound("ouid")},
      {200, "not json", ResponseError::invalidJSON},
      {200, "[1,2]", ResponseError::invalidJSON},
      {500, R"({"details":"oops"})", ParsingError::valueNotFound("details")},
      {401, R"({"code":1030})", CommonError::authError(AuthError::invalidToken)},
      {400, "", CommonError::networkError(NetworkError::emptyResponse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    // Registers the same route again so that each case gets its own reply; caching is requested in
    // the next call, so a stored failure would show.
    server->on("GET", "/api/v2/user", Reply::text(c.status, c.body));
    auto delivery = fetch(true);
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(c.expected)) << testing::describe(delivery.result.error());
    EXPECT_TRUE(delivery.onDefaultQueue);
    EXPECT_EQ(cached(), dataOf(kUserReply));
  }
}

TEST_P(UserInfoAPIServiceTest, BeforeConfigurationTheCallFailsWithoutARequest) {
  // This must come before fetch, because the service builds its request in its constructor. The
  // failure then arrives through the completion, not as a throw.
  SDKManager::setShared(nullptr);
  auto delivery = fetch(true);
  EXPECT_EQ(delivery.result.error(),
            std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)))
      << testing::describe(delivery.result.error());
  EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace
}  // namespace omcore
