/*
 * Runs the list service against a fake server and compares the exact query that arrives and the
 * page or error that comes back. A test registers its reply on `server` first; `fetch` then
 * derives the filter, builds the service and delivers the result, and the recorded requests are
 * read last. One test calls `execute()` directly instead of going through `fetch`.
 */
#include "omcore/collaboration/NotificationListAPIService.h"

#include <gtest/gtest.h>

#include "omcore/core/MintaraError.h"
#include "omcore/collaboration/internal/NotificationListFilter.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;

using testing::FakePlatformServer;
using testing::Reply;

// The second element has a numeric id and no "notified_by", so the page also covers the conversion
// of 77 to the text "77".
const std::string kPage = R"({"notifications":[
  {"category":1,"is_read":false,"notification_content":{"title":"T","message":"M"},"action_type":1,
   "notification_id":"n1","notification_time":"t1","notified_by":"Ann"},
  {"category":2,"is_read":true,"notification_content":{"title":"T2","message":"M2"},"action_type":0,
   "notification_id":77,"notification_time":"t2","environment":"development"}],
  "meta":{"is_saturated":false}})";

class NotificationListAPIServiceTest : public testing::ServiceTest {
 protected:
  // Takes the unread flag and the app, not a finished filter, so the expected queries also show
  // what `notificationListFilter` makes of them: unread gives value 2 with type 1, and an app
  // gives its own value with type 2.
  testing::Delivery<OMNotificationList> fetch(std::optional<AppContext> context, std::optional<std::string> lastID,
                                              bool filterUnread, std::optional<OMNotificationApp> app) {
    return deliver<OMNotificationList>([&](auto completion) {
      auto filter = detail::notificationListFilter(filterUnread, app);
      loadAPI(NotificationListAPIService(context, lastID, filter.filterType, filter.filterValue), completion);
    });
  }

  const AppContext fullContext{"app-1", 12, "sales"};
  const OMNotificationApp salesApp{"Sales", "acme", "f-77", false};
};


TEST_F(NotificationListAPIServiceTest, FetchesAndParsesOnePage) {
  host->setEnvironment(Environment::stage, "5");
  server->on("GET", "/api/v2/notifications", Reply::json(200, kPage));

  auto delivery = fetch(fullContext, "n0", false, std::nullopt);
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_TRUE(delivery.onDefaultQueue);
  const auto& page = delivery.result.value();
  EXPECT_FALSE(page.isSaturated);
  ASSERT_EQ(page.notifications.size(), 2u);
  EXPECT_EQ(page.notifications[0].notifiedBy, "Ann");
  EXPECT_EQ(page.notifications[0].actionType, OMNotification::ActionType::redirection);
  EXPECT_EQ(page.notifications[1].notificationID, "77");
  EXPECT_EQ(page.notifications[1].environment, Environment::development);

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  // No language items; the host's environment selection travels as headers.
  EXPECT_EQ(request.target, "/api/v2/notifications?last_notification_id=n0&channel=3&application_id=app-1&scope_id=12");
  EXPECT_EQ(request.header("environment"), "stage");
  EXPECT_EQ(request.header("demo_user_id"), "5");
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  EXPECT_TRUE(request.body.empty());
}

// Whole targets are compared, so order, left-out items and encoding are checked together. In the
// last case "x+y" becomes "x%2By" and "a b&c" becomes "a%20b%26c"; a bare "&" would start a new
// query item.
TEST_F(NotificationListAPIServiceTest, QueryItemsFollowTheFilterAndTheContext) {
  server->on("GET", "/api/v2/notifications", Reply::json(200, R"({"notifications":[],"meta":{"is_saturated":true}})"));
  struct Case {
    const char* title;
    std::optional<AppContext> context;
    std::optional<std::string> lastID;
    bool filterUnread;
    std::optional<OMNotificationApp> app;
    std::string target;
  };
  // Only one filter pair is ever sent: with the unread flag set, the app's "f-77" does not appear.
  // Scopes 0 and -2 go out as they stand, so zero does not count as absent, whereas a missing
  // application id drops its item.
  const std::vector<Case> cases = {
      {"unread wins over the app", std::nullopt, std::nullopt, true, salesApp,
       "/api/v2/notifications?filter_value=2&filter_type=1"},
      {"the app's filter value", std::nullopt, std::nullopt, false, salesApp,
       "/api/v2/notifications?filter_value=f-77&filter_type=2"},
      {"no filter, no id, no context: no query", std::nullopt, std::nullopt, false, std::nullopt,
       "/api/v2/notifications"},
      {"full context without portal", fullContext, std::nullopt, false, std::nullopt,
       "/api/v2/notifications?channel=3&application_id=app-1&scope_id=12"},
      {"scope 0 is sent", AppContext{"a", 0, std::nullopt}, std::nullopt, false, std::nullopt,
       "/api/v2/notifications?channel=3&application_id=a&scope_id=0"},
      {"absent application id is left out", AppContext{std::nullopt, 4, "x"}, std::nullopt, false, std::nullopt,
       "/api/v2/notifications?channel=3&scope_id=4"},
      {"everything, encoded", AppContext{"a b&c", -2, std::nullopt}, "x+y", true, std::nullopt,
       "/api/v2/notifications?filter_value=2&filter_type=1&last_notification_id=x%2By&channel=3"
       "&application_id=a%20b%26c&scope_id=-2"},
  };
  // The server keeps its requests from case to case, so the awaited count grows by one each round.
  // Without that wait, `back()` could still be the previous case's request.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto delivery = fetch(c.context, c.lastID, c.filterUnread, c.app);
    EXPECT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    ASSERT_TRUE(server->waitForRequests(++sent));
    EXPECT_EQ(server->requests().back().target, c.target);
  }
}

// The link name needs both a portal URL in the app info and a name in the context. The first fetch
// has both and gets "appLinkName=sales" at the end; the second has no name and sends the three
// usual items.
TEST_F(NotificationListAPIServiceTest, APortalAppAlsoSendsTheAppLinkName) {
  // The query is fixed in the service's constructor, so the portal setting has to be in place
  // before `fetch` builds the service.
  writeAppInfo({{"PortalURL", "https://portal.test"}});
  server->on("GET", "/api/v2/notifications", Reply::json(200, R"({"notifications":[],"meta":{"is_saturated":true}})"));
  ASSERT_TRUE(fetch(fullContext, std::nullopt, false, std::nullopt).result.isSuccess());
  ASSERT_TRUE(fetch(AppContext{"app-1", 12, std::nullopt}, std::nullopt, false, std::nullopt).result.isSuccess());
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/v2/notifications?channel=3&application_id=app-1&scope_id=12&appLinkName=sales");
  EXPECT_EQ(requests[1].target, "/api/v2/notifications?channel=3&application_id=app-1&scope_id=12");
}

TEST_F(NotificationListAPIServiceTest, WithoutAContextTheRequestGoesOutWithoutTheContextsItems) {
  server->on("GET", "/api/v2/notifications", Reply::json(200, R"({"notifications":[],"meta":{"is_saturated":true}})"));
  // Settles the promise of `execute()` itself, so this covers the direct call without `loadAPI`.
  NotificationListAPIService service(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  auto result = testing::settle(service.execute());
  EXPECT_EQ(result, Result<OMNotificationList>::success(OMNotificationList{true, {}}));
  EXPECT_EQ(onlyRequest().target, "/api/v2/notifications");
}

TEST_F(NotificationListAPIServiceTest, FailuresReachTheCallerUnchanged) {
  struct Case {
    int status;
    std::string body;
    Error expected;
  };
  // The first reply holds a complete page with status 200 and still fails, because a code with a
  // message wins over the page. Invalid JSON arrives bare at status 200 but wrapped in a
  // `CommonError` at 401. Code 4590 has no message, so the parser's error check would let it pass;
  // that error has to come from outside the parser.
  const std::vector<Case> cases = {
      {200, R"({"code":2930,"message":"No access","notifications":[],"meta":{"is_saturated":true}})",
       NotificationError::serverError("No access")},
      {500, R"({"code":500,"message":"Internal"})", NotificationError::serverError("Internal")},
      {200, R"({"notifications":[]})", ParsingError::valueNotFound("meta")},
      {200, "<html>", ResponseError::invalidJSON},
      {401, "{}", CommonError::responseError(ResponseError::invalidJSON)},
      {200, R"({"code":4590})", EnvironmentError::inPublishMode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    // Registers the same path anew each round. The expected errors differ, so the newest reply has
    // to be the one served.
    server->on("GET", "/api/v2/notifications", Reply::text(c.status, c.body));
    auto delivery = fetch(fullContext, std::nullopt, false, std::nullopt);
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(c.expected)) << testing::describe(delivery.result.error());
    EXPECT_TRUE(delivery.onDefaultQueue);
  }
}

}  // namespace
}  // namespace omcore
