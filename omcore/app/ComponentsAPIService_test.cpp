/*
 * Runs the service against a scripted test server and checks both ends: the request that went out
 * and the components or error that came back. A test sets up the server's answer first, runs
 * `execute` through `testing::settle` to get a finished result, and only then looks at the
 * recorded requests.
 */
#include "omcore/app/ComponentsAPIService.h"

#include <gtest/gtest.h>

#include <atomic>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/URLError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::queryItems;
using testing::Reply;

class ComponentsAPIServiceTest : public testing::ServiceTest {};

const auto crm = std::make_shared<const Application>("acme", "crm");
// Has to stay in step with the names of `crm`: workspace first, then app.
constexpr const char* componentsPath = "/api/v2/acme/crm/components";

TEST_F(ComponentsAPIServiceTest, AsksForTheNamedComponents) {
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  reply("GET", componentsPath, R"({"code":3000,"components":{"orders":{"type":1},"stores":{"type":2,"report_type":5}}})");
  const EnvironmentInfo development{Environment::development, std::nullopt};
  ComponentsAPIService service(crm, {"stores", "missing", "orders", "stores"}, development);
  auto result = testing::settle(service.execute());
  ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
  // Four names were asked for. "missing" is not in the reply and is skipped, and the repeated
  // "stores" is answered twice, which leaves stores, orders, stores: the order of the request, not
  // of the reply.
  ASSERT_EQ(result.value().size(), 3u);
  // Type 2 is a report and its report type 5 makes it a map.
  EXPECT_EQ(result.value()[0].type(), ComponentType::map);
  EXPECT_EQ(result.value()[1].type(), ComponentType::form);
  EXPECT_EQ(result.value()[2].componentLinkName(), "stores");

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, componentsPath);
  // Repeated and unknown names are sent as given. "om_language" appears because a language was set
  // above; the next test sets none and expects only "om_locale".
  EXPECT_EQ(queryItems(request), (QueryList{{"id_required", "true"},
                                            {"complete", "true"},
                                            {"components", "stores,missing,orders,stores"},
                                            {"om_language", "fr"},
                                            {"om_locale", "de"}}));
  EXPECT_EQ(request.header("environment"), "development");
  // The environment carries no demo user, so that header has to be left out altogether, not sent
  // empty.
  EXPECT_EQ(request.headerCount("demo_user_id"), 0u);
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  // Nothing is cached.
  EXPECT_EQ(cachedRows(), 0);
}

TEST_F(ComponentsAPIServiceTest, NoNamesSendAnEmptyItem) {
  reply("GET", componentsPath, R"({"code":3000,"components":{"orders":{"type":1}}})");
  auto result = testing::settle(ComponentsAPIService(crm, {}, std::nullopt).execute());
  ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
  // The reply does hold "orders", but it was not asked for, so it is not returned.
  EXPECT_TRUE(result.value().empty());
  EXPECT_EQ(queryItems(onlyRequest()),
            (QueryList{{"id_required", "true"}, {"complete", "true"}, {"components", ""}, {"om_locale", "de"}}));
}

TEST_F(ComponentsAPIServiceTest, ALostConnectionIsNotRetried) {
  server->onAnyRequest([](const testing::RecordedRequest&) { return Reply::drop(); });
  auto result = testing::settle(ComponentsAPIService(crm, {"a"}, std::nullopt).execute());
  ASSERT_TRUE(result.isFailure());
  ASSERT_TRUE(result.error()->is<URLError>()) << testing::describe(result.error());
  EXPECT_EQ(result.error()->as<URLError>().code, URLError::networkConnectionLost);
  // A single recorded request shows that the dropped connection led to no second attempt.
  EXPECT_EQ(server->requestCount(), 1u);
}

TEST_F(ComponentsAPIServiceTest, BadRepliesAndAppsFail) {
  server->on("GET", componentsPath, Reply::text(200, "components"));
  EXPECT_EQ(testing::settle(ComponentsAPIService(crm, {"a"}, std::nullopt).execute()).error(),
            Error(ResponseError::invalidJSON));
  // The null application was turned into a build error by the constructor, and `execute` rejects
  // with it before anything is sent.
  EXPECT_EQ(testing::settle(ComponentsAPIService(nullptr, {"a"}, std::nullopt).execute()).error(),
            Error(CommonError::requestError(RequestError::invalidRequest)));
  // The one request counted is that of the invalid reply above.
  EXPECT_EQ(server->requestCount(), 1u);
}

}  // namespace
}  // namespace omcore
