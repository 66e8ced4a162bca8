/*
 * Checks the mark and delete operations end to end: a table of operations runs through loadAPI
 * against the fake server, and the delivered result is compared along with the recorded request.
 * Operations are stored as functions and run later, so host settings and replies can be put in
 * place between building a case and running it. The remaining tests cover the extra key of a
 * portal app and replies that carry no usable status.
 */
#include "omcore/collaboration/APNSNotificationOperationAPIService.h"

#include <gtest/gtest.h>

#include <functional>

#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;

using testing::FakePlatformServer;
using testing::Reply;

class NotificationOperationTest : public testing::ServiceTest {
 protected:
  using Operation = std::function<void(ResultCompletion<std::string>)>;
  using Action = APNSNotificationOperationAPIService::APNSNotificationAction;
  using Ids = std::vector<std::string>;

  /// Runs the service as the façade's operation of the same name does: "mark all read" is
  /// `markAsRead` without ids.
  static Operation operation(std::optional<AppContext> context, Action action,
                             std::optional<std::vector<std::string>> ids) {
    // The arguments are captured by value and the service is built only when the operation runs. A
    // host environment or app info set after the operation was created is therefore already in
    // force when the request is built.
    return [context, action, ids](ResultCompletion<std::string> completion) {
      loadAPI(APNSNotificationOperationAPIService(context, action, ids), std::move(completion));
    };
  }

  testing::Delivery<std::string> run(const Operation& operation) { return deliver<std::string>(operation); }

  // Answers both methods alike, so an operation sent with the wrong one still completes and shows
  // up in the check of request.method.
  void replyToBoth(Reply reply) {
    server->on("PATCH", "/api/v2/notifications", reply);
    server->on("DELETE", "/api/v2/notifications", reply);
  }
};


TEST_F(NotificationOperationTest, EachOperationSendsItsMethodAndBody) {
  replyToBoth(Reply::json(200, R"({"status":"success"})"));
  const AppContext context{"app-1", 12, "sales"};
  struct Case {
    const char* title;
    Operation operation;
    const char* method;
    const char* body;
  };
  // Bodies are compared as text, so key order matters: ids, is_read, application_id, scope_id. The
  // first and third cases separate absent ids, which leave the key out, from an empty list, which
  // is sent as [].
  const std::vector<Case> cases = {
      {"mark all read", operation(context, Action::markAsRead, std::nullopt), "PATCH",
       R"({"data":{"is_read":true,"application_id":"app-1","scope_id":12}})"},
      {"mark read", operation(context, Action::markAsRead, Ids{"a", "b"}), "PATCH",
       R"({"data":{"notification_ids":["a","b"],"is_read":true,"application_id":"app-1","scope_id":12}})"},
      {"mark unread with an empty list", operation(context, Action::markAsUnRead, Ids{}),
       "PATCH", R"({"data":{"notification_ids":[],"is_read":false,"application_id":"app-1","scope_id":12}})"},
      {"delete", operation(context, Action::delete_, Ids{"9"}), "DELETE",
       R"({"data":{"notification_ids":["9"],"application_id":"app-1","scope_id":12}})"},
      {"only a scope", operation(AppContext{std::nullopt, 12, "s"}, Action::markAsRead, Ids{"x"}),
       "PATCH", R"({"data":{"notification_ids":["x"],"is_read":true,"scope_id":12}})"},
      {"no context", operation(std::nullopt, Action::delete_, Ids{"x"}), "DELETE",
       R"({"data":{"notification_ids":["x"]}})"},
  };
  // The host's environment selection is not sent: these always address production.
  host->setEnvironment(Environment::stage, "5");
  // The server keeps the requests of earlier passes, so the loop waits for a running total: 1 in
  // the first pass, 6 in the last.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto delivery = run(c.operation);
    EXPECT_EQ(delivery.result, Result<std::string>::success("success")) << testing::describe(delivery.result.error());
    EXPECT_TRUE(delivery.onDefaultQueue);
    // Stops the test if the request never arrived, because back() on an empty list is undefined
    // and on an older list would show the previous case's request.
    ASSERT_TRUE(server->waitForRequests(++sent));
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, "/api/v2/notifications");
    EXPECT_EQ(request.bodyString(), c.body);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.headerCount("environment"), 0u);
    EXPECT_EQ(request.headerCount("demo_user_id"), 0u);
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  }
}

TEST_F(NotificationOperationTest, APortalAppAddsTheAppLinkName) {
  // Has to be written before the operation runs, since the constructor asks whether the app is for
  // customers while it builds the body. The added appLinkName takes its value from the context's
  // third field, "sales".
  writeAppInfo({{"PortalURL", "https://portal.test"}});
  replyToBoth(Reply::json(200, R"({"status":"done"})"));
  auto delivery = run(operation(AppContext{"a", 1, "sales"}, Action::markAsRead, std::nullopt));
  EXPECT_EQ(delivery.result, Result<std::string>::success("done"));
  EXPECT_EQ(onlyRequest().bodyString(), R"({"data":{"is_read":true,"application_id":"a","scope_id":1,"appLinkName":"sales"}})");
}

TEST_F(NotificationOperationTest, AReplyWithoutATextStatusFails) {
  struct Case {
    int status;
    std::string body;
    Error expected;
  };
  // The first three replies are objects, so the service's own reader rejects them with the error
  // wrapped in CommonError. An array is refused before that reader is called and gives the bare
  // ResponseError. An empty body with status 400 is reported as a network error instead.
  const std::vector<Case> cases = {
      {200, R"({"result":"success"})", CommonError::responseError(ResponseError::invalidJSON)},
      {200, R"({"status":1})", CommonError::responseError(ResponseError::invalidJSON)},
      {200, R"({"status":null})", CommonError::responseError(ResponseError::invalidJSON)},
      {200, "[]", ResponseError::invalidJSON},
      {400, "", CommonError::networkError(NetworkError::emptyResponse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each pass counts on the reply registered last being the one served, for the same method and
    // path.
    replyToBoth(Reply::text(c.status, c.body));
    auto delivery = run(operation(AppContext{}, Action::delete_, Ids{"1"}));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(c.expected)) << testing::describe(delivery.result.error());
  }
  // A failure status with a text status is still the server's answer.
  replyToBoth(Reply::json(500, R"({"status":"failure"})"));
  auto delivery = run(operation(AppContext{}, Action::markAsRead, std::nullopt));
  EXPECT_EQ(delivery.result, Result<std::string>::success("failure"));
}

}  // namespace
}  // namespace omcore
