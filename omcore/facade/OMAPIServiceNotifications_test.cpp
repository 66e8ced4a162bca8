// The façade operations of the signed-in user and the notification centre: each builds its service
// from the caller's arguments as the façade promises and answers once on the default queue. The
// services themselves are tested in collaboration/.

#include "omcore/facade/OMAPIService.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/Await.h"
#include "testing/ServiceTest.h"
#include "omcore/collaboration/UserInfoAPIService.h"

namespace omcore {
namespace {

using testing::deliver;
using testing::FakePlatformServer;
using testing::Reply;

class NotificationFacadeTest : public testing::EndToEndTest {
 protected:
  /// A façade call reduced to what every operation shares: it reports its failure, if any.
  using Done = std::function<void(std::optional<Error>)>;
  using Call = std::function<void(Done)>;

  // Adapts a typed completion to `Done`, so operations with different value types fit in one
  // table. The value is dropped: a success reports nullopt, a failure its error.
  template <class T>
  static ResultCompletion<T> reporting(Done done) {
    // `done` is captured by value because the answer arrives after the façade call has returned,
    // when a reference to the parameter would dangle.
    return [done](Result<T> result) { done(result.error()); };
  }

  // The base set-up runs first, since the routes are added to its server. Each route answers with
  // a well-formed success, so a case in the table differs from the others only by the request it
  // sends. Routes are registered by path without a query, and serve requests whatever their query
  // is.
  void SetUp() override {
    EndToEndTest::SetUp();
    server->on("GET", "/api/v2/user",
               Reply::json(200, R"({"details":{"display_name":"Ann","email_id":"ann@example.test","ouid":"9001"}})"));
    server->on("GET", "/api/v2/notifications", Reply::json(200, R"({"notifications":[],"meta":{"is_saturated":true}})"));
    server->on("PATCH", "/api/v2/notifications", Reply::json(200, R"({"status":"success"})"));
    server->on("DELETE", "/api/v2/notifications", Reply::json(200, R"({"status":"success"})"));
    server->on("GET", "/api/v2/notifications/apps", Reply::json(200, R"({"notified_apps":[]})"));
    server->on("GET", "/api/v2/notifications/details",
               Reply::json(200, R"({"redirection_details":{"target_url":"https://x.test/a"}})"));
  }
};

// One scheme is enough here, as the checks concern the request's method, target and body and the
// delivery, not the transport.
INSTANTIATE_TEST_SUITE_P(Schemes, NotificationFacadeTest, ::testing::Values(FakePlatformServer::Scheme::http),
                         [](const auto& info) { return testing::schemeName(info.param); });

TEST_P(NotificationFacadeTest, EachOperationSendsTheRequestOfItsService) {
  // "app-1" and 12 show up in the requests as `application_id` and `scope_id`; "sales" appears in
  // none of the expected targets or bodies.
  const AppContext context{"app-1", 12, "sales"};
  // "f-77" is the value that reaches the query as `filter_value` when the app is the filter in
  // force.
  const OMNotificationApp salesApp{"Sales", "acme", "f-77", false};
  struct Case {
    const char* title;
    Call call;
    const char* method;
    const char* target;
    const char* body;
    bool queryFromHost = false;  // the query holds the host's language items: compare the path only
  };
  const std::vector<Case> cases = {
      {"user info", [](Done d) { OMAPIService::fetchUserInfo(false, reporting<UserInfo>(d)); }, "GET",
       "/api/v2/user", "", true},
      {"unread wins over the app",
       [&](Done d) {
         // Both filters are given: unread yields `filter_value=2&filter_type=1`, and the app's
         // "f-77" with type 2 must not appear. The context adds the channel, application and scope
         // items.
         OMAPIService::fetchNewNotifications(context, "n0", true, salesApp, reporting<OMNotificationList>(d));
       },
       "GET",
       "/api/v2/notifications?filter_value=2&filter_type=1&last_notification_id=n0&channel=3&application_id=app-1"
       "&scope_id=12",
       ""},
      {"the app's filter value",
       [&](Done d) {
         // With no context and no last id, the query holds the two filter items alone.
         OMAPIService::fetchNewNotifications(std::nullopt, std::nullopt, false, salesApp,
                                             reporting<OMNotificationList>(d));
       },
       "GET", "/api/v2/notifications?filter_value=f-77&filter_type=2", ""},
      {"no filter",
       [&](Done d) {
         OMAPIService::fetchNewNotifications(std::nullopt, std::nullopt, false, std::nullopt,
                                             reporting<OMNotificationList>(d));
       },
       "GET", "/api/v2/notifications", ""},
      {"notified apps",
       [](Done d) { OMAPIService::fetchNotifiedApplist(reporting<std::vector<OMNotificationApp>>(d)); }, "GET",
       "/api/v2/notifications/apps", ""},
      {"mark all read sends no ids",
       [&](Done d) { OMAPIService::notificationMarkAllRead(context, reporting<std::string>(d)); }, "PATCH",
       "/api/v2/notifications", R"({"data":{"is_read":true,"application_id":"app-1","scope_id":12}})"},
      {"mark read", [&](Done d) { OMAPIService::notificationMarkAsRead(context, {"a"}, reporting<std::string>(d)); },
       "PATCH", "/api/v2/notifications",
       R"({"data":{"notification_ids":["a"],"is_read":true,"application_id":"app-1","scope_id":12}})"},
      {"mark unread",
       [&](Done d) { OMAPIService::notificationMarkAsUnRead(context, {}, reporting<std::string>(d)); }, "PATCH",
       "/api/v2/notifications",
       R"({"data":{"notification_ids":[],"is_read":false,"application_id":"app-1","scope_id":12}})"},
      {"delete", [&](Done d) { OMAPIService::notificationDelete(std::nullopt, {"9"}, reporting<std::string>(d)); },
       "DELETE", "/api/v2/notifications", R"({"data":{"notification_ids":["9"]}})"},
      {"redirection",
       [&](Done d) {
         // The space in "n 1" must arrive percent-encoded as `n%201`, which is why the raw target
         // is compared and not decoded items.
         OMAPIService::fetchNewNotificationRedirectionInfo(context, "n 1", OMNotification::Category::approval,
                                                           reporting<OMNotificationRedirection>(d));
       },
       "GET", "/api/v2/notifications/details?notification_id=n%201&channel=3&application_id=app-1&scope_id=12", ""},
  };
  // Counts over the whole table, because the server keeps the requests of earlier cases.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The operation's own outcome travels as the success value of an outer result. `deliver` then
    // has one type to wait for in every case, and a failed operation still completes the wait.
    auto delivery = deliver<std::optional<Error>>([&](ResultCompletion<std::optional<Error>> completion) {
      c.call([completion](std::optional<Error> error) {
        completion(Result<std::optional<Error>>::success(std::move(error)));
      });
    });
    // Holds for a failed operation too, as the wrapper above always wraps in success; the next
    // check is the one that looks at the operation's error.
    ASSERT_TRUE(delivery.result.isSuccess());
    EXPECT_EQ(delivery.result.value(), std::nullopt) << testing::describe(delivery.result.value());
    EXPECT_TRUE(delivery.onDefaultQueue);
    // Waiting for the running total makes `back()` the request of this case and not the one before
    // it.
    ASSERT_TRUE(server->waitForRequests(++sent));
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(c.queryFromHost ? request.path : request.target, c.target);
    // The bodies tell two cases apart: marking all read leaves `notification_ids` out, while
    // marking unread with an empty list sends `[]`. GET cases expect an empty body.
    EXPECT_EQ(request.bodyString(), c.body);
  }
}

// Covers both ways to hand over a service: by value, and by shared pointer, where a null pointer
// is answered with `invalidRequest` through the completion instead of being dereferenced.
TEST_P(NotificationFacadeTest, LoadAPIOnTheFacadeRunsAServiceLikeTheRunner) {
  auto delivery = deliver<UserInfo>(
      [](ResultCompletion<UserInfo> completion) { OMAPIService::loadAPI(UserInfoAPIService(false), completion); });
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_TRUE(delivery.onDefaultQueue);
  EXPECT_EQ(onlyRequest().path, "/api/v2/user");

  auto none = deliver<UserInfo>([](ResultCompletion<UserInfo> completion) {
    OMAPIService::loadAPI(std::shared_ptr<UserInfoAPIService>(), completion);
  });
  EXPECT_EQ(none.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
}

}  // namespace
}  // namespace omcore
