/*
 * Checks the application list service through loadAPI and the fake server: which entries survive,
 * in what order, and which replies count as errors. Each call of the shared fetch helper sends a
 * new request, so a test can change the registered reply between calls.
 */
#include "omcore/collaboration/APNSOMNotificationAppListAPIService.h"

#include <gtest/gtest.h>

#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;

using testing::FakePlatformServer;
using testing::Reply;

class NotifiedAppListTest : public testing::ServiceTest {
 protected:
  // Goes through loadAPI rather than the promise, so the delivery also records whether the
  // completion ran on the default queue.
  testing::Delivery<std::vector<OMNotificationApp>> fetch() {
    return deliver<std::vector<OMNotificationApp>>(
        [](auto completion) { loadAPI(APNSOMNotificationAppListAPIService(), completion); });
  }
};


TEST_F(NotifiedAppListTest, ReadsTheCompleteEntriesInOrder) {
  // Two of the four entries are incomplete: the second has no scope_name and the last no
  // display_name. Sales and HR remain in their order, and HR's numeric filter 7 is read as "7".
  server->on("GET", "/api/v2/notifications/apps", Reply::json(200, R"({"notified_apps":[
      {"display_name":"Sales","filter_value":"f1","scope_name":"acme"},
      {"display_name":"No scope","filter_value":"f2"},
      {"display_name":"HR","filter_value":7,"scope_name":"acme","extra":true},
      {"filter_value":"f4","scope_name":"acme"}]})"));
  auto delivery = fetch();
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_TRUE(delivery.onDefaultQueue);
  const std::vector<OMNotificationApp> expected = {{"Sales", "acme", "f1", false}, {"HR", "acme", "7", false}};
  EXPECT_EQ(delivery.result.value(), expected);

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/v2/notifications/apps");
  EXPECT_TRUE(request.body.empty());
}

TEST_F(NotifiedAppListTest, ErrorRepliesAndMissingList) {
  struct Case {
    const char* body;
    Error expected;
  };
  // An error reply wins even though its list is a valid empty array. In the third case an element
  // that is not an object fails the whole list, whereas an object lacking a key is merely skipped.
  const std::vector<Case> cases = {
      {R"({"code":2930,"message":"No apps","notified_apps":[]})", NotificationError::serverError("No apps")},
      {R"({"notified_apps":{}})", ParsingError::valueNotFound("notified_apps")},
      {R"({"notified_apps":["x"]})", ParsingError::valueNotFound("notified_apps")},
      {R"({})", ParsingError::valueNotFound("notified_apps")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server->on("GET", "/api/v2/notifications/apps", Reply::json(200, c.body));
    auto delivery = fetch();
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(c.expected)) << testing::describe(delivery.result.error());
  }
  // An empty array is a success with no entries, unlike a missing list.
  server->on("GET", "/api/v2/notifications/apps", Reply::json(200, R"({"notified_apps":[]})"));
  EXPECT_EQ(fetch().result, Result<std::vector<OMNotificationApp>>::success({}));
}

}  // namespace
}  // namespace omcore
