/*
 * Exercises the count service against a fake platform server, checking both the request that
 * leaves and the string or error made of the reply. Each test registers a reply, settles the
 * service's promise, and then reads the request the server recorded.
 */
#include "omcore/collaboration/APNSGetCountAPIService.h"

#include <gtest/gtest.h>

#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::FakePlatformServer;
using testing::Reply;

class NotificationCountTest : public testing::ServiceTest {};


TEST_F(NotificationCountTest, SendsTheContextAndReadsTheCount) {
  host->setEnvironment(Environment::development, std::nullopt);
  // The count is a JSON number here and the text "12" in the next test; both must come out as a
  // std::string.
  server->on("GET", "/api/v2/notifications/count", Reply::json(200, R"({"result":{"count":5}})"));
  auto count = testing::settle(APNSGetCountAPIService(AppContext{"app-1", 3, "sales"}).execute());
  EXPECT_EQ(count, Result<std::string>::success("5")) << testing::describe(count.error());
  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  // The two 3s are unrelated: scope_id is the context's 3, while the redirection request sends
  // channel=3 with scope 12 as well.
  EXPECT_EQ(request.target, "/api/v2/notifications/count?channel=3&application_id=app-1&scope_id=3");
  EXPECT_EQ(request.header("environment"), "development");
  EXPECT_TRUE(request.body.empty());
}

TEST_F(NotificationCountTest, WithoutAContextTheQueryIsEmpty) {
  server->on("GET", "/api/v2/notifications/count", Reply::json(200, R"({"result":{"count":"12"}})"));
  APNSGetCountAPIService service(std::nullopt);
  EXPECT_EQ(testing::settle(service.execute()), Result<std::string>::success("12"));
  // Without a context even channel is dropped, so no question mark remains.
  EXPECT_EQ(onlyRequest().target, "/api/v2/notifications/count");
}

TEST_F(NotificationCountTest, CountRepliesThatFail) {
  struct Case {
    const char* body;
    Error expected;
  };
  // An integer code with a text message wins over a usable count, but a code alone is no error
  // reply, so the missing result is reported instead. The body 5 is valid JSON yet not an object,
  // hence invalidJSON.
  const std::vector<Case> cases = {
      {R"({"code":3000,"message":"Try later","result":{"count":1}})", NotificationError::serverError("Try later")},
      {R"({"result":{}})", ParsingError::valueNotFound("count")},
      {R"({"result":{"count":null}})", ParsingError::valueNotFound("count")},
      {R"({"result":5})", ParsingError::valueNotFound("result")},
      {R"({"code":3000})", ParsingError::valueNotFound("result")},
      {"5", ResponseError::invalidJSON},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server->on("GET", "/api/v2/notifications/count", Reply::json(200, c.body));
    auto count = testing::settle(APNSGetCountAPIService(AppContext{}).execute());
    EXPECT_EQ(count.error(), std::optional<Error>(c.expected)) << testing::describe(count.error());
  }
}

}  // namespace
}  // namespace omcore
