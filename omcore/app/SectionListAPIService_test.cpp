/*
 * Runs the section list service against a scripted test server and checks both what is sent and
 * what is kept. Each test scripts a reply for the sections path, settles the promise from
 * execute(), then inspects the result, the recorded requests or the cache rows. Together they
 * cover the query and headers, the cache key, failed replies, the retry and the escaping of names
 * in the path.
 */
#include "omcore/app/SectionListAPIService.h"

#include <gtest/gtest.h>

#include <atomic>

#include "omcore/app/SectionListError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/URLError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::queryItems;
using testing::Reply;

class SectionListAPIServiceTest : public testing::EndToEndTest {};
OMCORE_END_TO_END_SCHEMES(SectionListAPIServiceTest);

const Application crmApplication("acme", "crm");
constexpr const char* sectionsPath = "/api/v2/acme/crm/sections";
// Holds one section with one component and only the keys the parser insists on, plus an
// application name that differs from what crmApplication was built with, so a test can see that
// the reply was applied.
constexpr const char* goodReply =
    R"({"code":3000,"sections":[{"link_name":"s","display_name":"S","components":[{"type":1,"link_name":"c","display_name":"C"}]}],"app_info":{"application_name":"CRM"}})";

TEST_P(SectionListAPIServiceTest, SendsTheSectionsRequest) {
  // A language other than the default makes om_language in the query traceable to this call.
  host->setLanguage(LanguageCode::userChoiceLanguage("ar"));
  reply("GET", sectionsPath, goodReply);
  // Stage with a user id makes both the environment and the demo_user_id header appear, which the
  // checks below rely on.
  const EnvironmentInfo stage{Environment::stage, "u-9"};
  auto result = testing::settle(std::make_shared<SectionListAPIService>(crmApplication, stage, false)->execute());
  ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
  EXPECT_EQ(result.value().application.appDisplayName(), "CRM");
  EXPECT_EQ(result.value().environmentInfo, stage);
  ASSERT_EQ(result.value().sections().size(), 1u);

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, sectionsPath);
  EXPECT_EQ(queryItems(request), (QueryList{{"complete", "true"},
                                            {"id_required", "true"},
                                            {"isRTLRequired", "true"},
                                            {"omversion", "2.1"},
                                            {"om_language", "ar"},
                                            {"om_locale", "de"}}));
  // The service's own device header and the fixed one travel as one field.
  const std::string deviceInfo = Request::Constants::deviceInfoHeader(true).value;
  EXPECT_EQ(request.headerCount("om_device_info"), 1u);
  EXPECT_EQ(request.header("om_device_info"), deviceInfo + "," + deviceInfo);
  EXPECT_EQ(request.header("environment"), "stage");
  EXPECT_EQ(request.header("demo_user_id"), "u-9");
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  // The service was created with shouldCacheResponse false, so even a reply that parses leaves no
  // row behind.
  EXPECT_EQ(cachedRows(), 0);
}

TEST_P(SectionListAPIServiceTest, CacheKeysFollowTheEnvironmentAndTheUser) {
  reply("GET", sectionsPath, goodReply);
  struct Case {
    std::optional<EnvironmentInfo> environment;
    const char* key;
  };
  // Production gives the same key as no environment, and its user id "7" is left out. The other
  // environments append their name and then the user id if there is one, as in "_development_42".
  const Case cases[] = {
      {std::nullopt, "sections_v2_acme_crm"},
      {EnvironmentInfo{Environment::production, "7"}, "sections_v2_acme_crm"},
      {EnvironmentInfo{Environment::stage, std::nullopt}, "sections_v2_acme_crm_stage"},
      {EnvironmentInfo{Environment::development, "42"}, "sections_v2_acme_crm_development_42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto key = MetaTableKeys::sectionList(crmApplication.workSpaceName(), crmApplication.appLinkName(), c.environment);
    EXPECT_EQ(key.uniqueKey(), c.key);
    ASSERT_TRUE(testing::settle(std::make_shared<SectionListAPIService>(crmApplication, c.environment, true)->execute()).resolve());
    EXPECT_EQ(cached(key), std::string(goodReply));
  }
  // Four fetches leave three rows, because the first two cases share the key
  // "sections_v2_acme_crm" and the second overwrites the first.
  EXPECT_EQ(cachedRows(), 3);
}

TEST_P(SectionListAPIServiceTest, AFailedReplyNeverReplacesTheCachedList) {
  reply("GET", sectionsPath, goodReply);
  // Fills the cache with a good list first; without it the loop below could not tell a kept row
  // from one that was never written.
  ASSERT_TRUE(testing::settle(std::make_shared<SectionListAPIService>(crmApplication, std::nullopt, true)->execute()).resolve());

  struct Case {
    const char* title;
    Reply reply;
    Error expected;
  };
  // The cases fail at different stages: a refusal code, a section without its required display
  // name, a body that is not JSON, and an HTTP status that rejects the reply although its code is
  // 3000.
  const Case cases[] = {
      {"refusal", Reply::json(200, R"({"code":2930,"error":"User is not active"})"),
       SectionListError::errorMessage("User is not active")},
      {"broken section", Reply::json(200, R"({"code":3000,"sections":[{"link_name":"s"}]})"),
       ParsingError::valueNotFound("display_name")},
      {"not JSON", Reply::text(200, "<html>gateway</html>"), ResponseError::invalidJSON},
      {"status 400", Reply::json(400, R"({"code":3000})"), CommonError::networkError(NetworkError::emptyResponse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    server->on("GET", sectionsPath, c.reply);
    auto result = testing::settle(std::make_shared<SectionListAPIService>(crmApplication, std::nullopt, true)->execute());
    EXPECT_EQ(result.error(), c.expected) << testing::describe(result.error());
    EXPECT_EQ(cached(MetaTableKeys::sectionList(crmApplication.workSpaceName(), crmApplication.appLinkName(), std::nullopt)), std::string(goodReply));
  }
  // One row in total also shows that no failed reply was stored under some other key.
  EXPECT_EQ(cachedRows(), 1);
}

TEST_P(SectionListAPIServiceTest, ALostConnectionIsTriedOnceMore) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  server->onAnyRequest([calls](const testing::RecordedRequest&) {
    // The counter is incremented before the comparison, so the first request sees 1 and is
    // dropped, and the second sees 2 and gets the good reply. The handler shares ownership of the
    // counter.
    return ++*calls == 1 ? Reply::drop() : Reply::json(200, goodReply);
  });
  auto result = testing::settle(std::make_shared<SectionListAPIService>(crmApplication, std::nullopt, false)->execute());
  EXPECT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(server->requestCount(), 2u);
}

TEST_P(SectionListAPIServiceTest, NamesAreOnePathSegmentEach) {
  // The slash, space and question mark would split or end the path if sent as they are, so they
  // must arrive as %2F, %20 and %3F. The equals sign stays as it is.
  const Application odd("team/a b", "app?x=1");
  server->on("GET", "/api/v2/team%2Fa%20b/app%3Fx=1/sections", Reply::json(200, R"({"code":3000})"));
  auto result = testing::settle(std::make_shared<SectionListAPIService>(odd, std::nullopt, false)->execute());
  EXPECT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(onlyRequest().path, "/api/v2/team%2Fa%20b/app%3Fx=1/sections");

  // A workspace named ".." is refused with invalidURL before anything is sent, which is why the
  // server's request count stays at 1 from the earlier call.
  auto dots = testing::settle(std::make_shared<SectionListAPIService>(Application("..", "crm"), std::nullopt, false)->execute());
  EXPECT_EQ(dots.error(), Error(RequestError::invalidURL));
  EXPECT_EQ(server->requestCount(), 1u);
}

}  // namespace
}  // namespace omcore
