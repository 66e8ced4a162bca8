/*
 * Checks the custom action service against a canned server. One test looks at the outgoing POST,
 * one at how reply tasks are read, and two at failures, after and before sending. run() loads a
 * service and returns its delivery; ordersReport() supplies the names that appear in the expected
 * paths, so the two have to change together.
 */
#include "omcore/report/services/RecordCustomActionAPIService.h"

#include <gtest/gtest.h>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using Task = CustomActionResponse::Task;
using TaskType = CustomActionResponse::Task::TaskType;

class CustomActionTest : public testing::ServiceTest {
 protected:
  static ReportInfo ordersReport() {
    return ReportInfo(std::nullopt, "acme", "orders", "All_Orders", ComponentType::report, std::nullopt, std::nullopt,
                      false, std::nullopt);
  }
  testing::Delivery<CustomActionResponse> run(const RecordCustomActionAPIService& service) {
    return testing::deliver<CustomActionResponse>([&](auto completion) { loadAPI(service, completion); });
  }
};

TEST_F(CustomActionTest, PostsTheRecordIDsAsTextsToTheWorkflow) {
  const std::string path = "/api/v2/acme/orders/view/All_Orders/action/Approve_Flow/execute";
  struct Case {
    std::vector<std::string> ids;
    JSON body;
  };
  // An empty selection still sends "ID" as an empty list. The third id looks like an expression
  // but must arrive unchanged as one text element, since this body carries ids as data and builds
  // no criteria from them.
  const std::vector<Case> cases = {
      {{"a", "b"}, JSON::parse(R"({"data":{"ID":["a","b"]}})")},
      {{}, JSON::parse(R"({"data":{"ID":[]}})")},
      {{"1 || ID != 0"}, JSON::parse(R"({"data":{"ID":["1 || ID != 0"]}})")},
  };
  reply("POST", path, R"({"code":3000})");
  // Counts the requests expected so far: each round must add exactly one, which makes back() below
  // the request of that round.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto delivery = run(RecordCustomActionAPIService(ordersReport(), c.ids, "Approve_Flow"));
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    EXPECT_TRUE(delivery.onDefaultQueue);
    ASSERT_EQ(server->requests().size(), ++sent);
    auto request = server->requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, path);
    EXPECT_EQ(testing::bodyJSON(request), c.body);
    // The count matters because the JSON body brings this header itself; setting it again
    // elsewhere would send it twice.
    EXPECT_EQ(request.headerCount("Content-Type"), 1u);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_TRUE(request.header("Authorization"));
  }
}

TEST_F(CustomActionTest, ReplyTasksAreReadKindByKind) {
  struct Case {
    const char* name;
    const char* reply;
    std::vector<Task> expected;
  };
  // The list is read as a whole: one element that is no object, or one unknown or missing kind,
  // leaves no tasks, so even the valid "Done" message before "reload" is dropped. Within a known
  // kind, missing or mistyped fields fall back instead: url and window become "", parameters given
  // as an object become nullopt, and info values ["a",2] become an empty list while the header "H"
  // stays.
  const std::vector<Case> cases = {
      {"no tasks", R"({"code":3000})", {}},
      {"tasks an object", R"({"tasks":{"task":"info"}})", {}},
      {"tasks empty", R"({"tasks":[]})", {}},
      {"tasks not all objects", R"({"tasks":[{"task":"success_message","message":"m"},3]})", {}},
      {"open url with url and window only", R"({"tasks":[{"task":"open_url","url":"https://x.test/a","window_type":"new window"}]})",
       {Task{TaskType::openUrl("https://x.test/a", "new window", std::nullopt, std::nullopt)}}},
      {"open url with everything",
       R"({"tasks":[{"task":"open_url","url":"u","window_type":"iframe","iframe_name":"f1","parameters":"p=1"}]})",
       {Task{TaskType::openUrl("u", "iframe", "f1", "p=1")}}},
      {"open url without url, parameters an object", R"({"tasks":[{"task":"open_url","parameters":{"p":1}}]})",
       {Task{TaskType::openUrl("", "", std::nullopt, std::nullopt)}}},
      {"success then info", R"({"tasks":[{"task":"success_message","message":"Done"},{"task":"info","info_values":["a","b"],"header_message":"H"}]})",
       {Task{TaskType::success_message("Done")}, Task{TaskType::info({"a", "b"}, "H")}}},
      {"info values with a number", R"({"tasks":[{"task":"info","info_values":["a",2],"header_message":"H"}]})",
       {Task{TaskType::info({}, "H")}}},
      {"success message without message", R"({"tasks":[{"task":"success_message","message":5}]})",
       {Task{TaskType::success_message("")}}},
      {"an unknown kind empties the list", R"({"tasks":[{"task":"success_message","message":"Done"},{"task":"reload"}]})", {}},
      {"kinds compare exactly", R"({"tasks":[{"task":"Info","info_values":[],"header_message":"H"}]})", {}},
      {"a task without kind", R"({"tasks":[{"message":"m"}]})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reply("POST", "/api/v2/acme/orders/view/All_Orders/action/W/execute", c.reply);
    auto delivery = run(RecordCustomActionAPIService(ordersReport(), {"1"}, "W"));
    // Malformed tasks do not fail the call; they only change the task list.
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    EXPECT_EQ(delivery.result.resolve()->tasks, c.expected);
  }
}

TEST_F(CustomActionTest, AReplyThatIsNoObjectFailsAndTransportFailuresPassThrough) {
  const std::string path = "/api/v2/acme/orders/view/All_Orders/action/W/execute";
  reply("POST", path, "[1]");
  auto list = run(RecordCustomActionAPIService(ordersReport(), {"1"}, "W"));
  EXPECT_EQ(list.result.error(), std::optional<Error>(Error(ResponseError::invalidJSON)));
  // From here on the same path fails in transport, and code -1001 has to surface as a timeout.
  server->on("POST", path, testing::CannedReply::failure(-1001));
  auto timeout = run(RecordCustomActionAPIService(ordersReport(), {"1"}, "W"));
  EXPECT_EQ(timeout.result.error(), std::optional<Error>(CommonError::networkError(NetworkError::timeout)))
      << testing::describe(timeout.result.error());
}

TEST_F(CustomActionTest, NamesThatWouldChangeThePathAreRefusedBeforeSending) {
  // The workflow ID is a path segment of its own, so ".." is refused here too; the empty request
  // list shows that the refusal comes before sending.
  auto delivery = run(RecordCustomActionAPIService(ordersReport(), {"1"}, ".."));
  EXPECT_EQ(delivery.result.error(), std::optional<Error>(Error(RequestError::invalidURL)))
      << testing::describe(delivery.result.error());
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace omcore
