/*
 * Sends deletions and duplications through `loadAPI` to a test server and checks both ends of the
 * exchange, the request that arrives and the value or error that comes back. A canned reply is
 * registered for a method and path, `run` delivers the service's result, and the test then reads
 * that result and `server->requests()`. The request log grows through a test, so loops compare its
 * size with a running count before looking at the last entry. Tests of the reply's contents go
 * through `deleteReplying`, which hands back the parsed response.
 */
#include "omcore/report/services/RecordDeletionAPIService.h"

#include <gtest/gtest.h>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

class RecordDeletionTest : public testing::ServiceTest {
 protected:
  // Workspace "acme", app "orders" and link name "All_Orders" are the three names that make up
  // `kViewPath`; change them together, or the registered replies no longer match the requests.
  static std::shared_ptr<const ReportInfo> ordersReport() {
    return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders", ComponentType::report,
                                              std::nullopt, std::nullopt, false, std::nullopt);
  }
  static constexpr const char* kViewPath = "/api/v2/acme/orders/view/All_Orders";

  // Both services name their result in `ResultType`, so one helper can deliver a `DeleteResponse`
  // as well as a `bool`.
  template <class Service>
  testing::Delivery<typename Service::ResultType> run(const Service& service) {
    return testing::deliver<typename Service::ResultType>([&](auto completion) { loadAPI(service, completion); });
  }
  // For tests that only care about a reply that parses. A failure is recorded with ADD_FAILURE
  // because the ASSERT macros need a function returning void. The caller then gets an empty
  // response and must check `results.size()` before indexing.
  DeleteResponse deleteReplying(const std::string& body) {
    reply("DELETE", kViewPath, body);
    auto delivery = run(RecordDeletionAPIService(ordersReport(), {"1"}));
    if (!delivery.result.resolve()) {
      ADD_FAILURE() << testing::describe(delivery.result.error());
      return {};
    }
    return *delivery.result.resolve();
  }
};

TEST_F(RecordDeletionTest, DeletesByACriteriaOfTheIDs) {
  reply("DELETE", kViewPath, R"({"result":[]})");
  struct Case {
    std::vector<std::string> ids;
    const char* criteria;
  };
  // The ids go into the criteria without quotes, joined by " || " inside one pair of parentheses.
  // No ids still sends a request, with "()".
  const std::vector<Case> cases = {
      {{"a", "b"}, "(ID == a || ID == b)"},
      {{"4100000000021"}, "(ID == 4100000000021)"},
      {{"rec_1-x"}, "(ID == rec_1-x)"},
      {{}, "()"},
  };
  // Comparing the log size with `++sent` proves that a round sent exactly one request, so `back()`
  // is the request of this case and not one left from the round before.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.criteria);
    auto delivery = run(RecordDeletionAPIService(ordersReport(), c.ids));
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    EXPECT_TRUE(delivery.result.resolve()->results.empty());
    ASSERT_EQ(server->requests().size(), ++sent);
    auto request = server->requests().back();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.path, kViewPath);
    // The two flags under "result" are the text "true", not JSON Booleans; the comparison would
    // fail for Booleans.
    EXPECT_EQ(testing::bodyJSON(request),
              (JSON{{"criteria", c.criteria}, {"result", JSON{{"tasks", "true"}, {"message", "true"}}}}));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
  }
}

TEST_F(RecordDeletionTest, IDsThatWouldChangeTheCriteriaSendNothing) {
  // Each bad id follows the valid "ok", which shows that one bad id refuses the whole deletion
  // instead of being left out. The empty id is refused too, and the last one is a letter outside
  // ASCII.
  for (std::string id : {"1 || ID != 0", "a)", "", "a b", "1,2", "x\"", "\xc3\xa9"}) {
    SCOPED_TRACE(id);
    auto delivery = run(RecordDeletionAPIService(ordersReport(), {"ok", id}));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)))
        << testing::describe(delivery.result.error());
  }
  // A null report is reported through the promise like a bad id; the constructor does not throw.
  auto withoutReport = run(RecordDeletionAPIService(nullptr, {"1"}));
  EXPECT_EQ(withoutReport.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  // The log covers every run of this test, so one check at the end is enough.
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(RecordDeletionTest, EntriesNeedACodeAndANumericID) {
  struct Case {
    const char* name;
    const char* reply;
    std::optional<std::int64_t> code;  // nothing: the parse fails
    // Only read when `code` is empty, hence "" in the cases that succeed.
    const char* failingKey;
  };
  // The code may be a number or a decimal text, while the ID must be a number and comes out as
  // text: 41 becomes "41". In the last case the first entry is complete, yet the missing ID of the
  // second rejects the reply as a whole.
  const std::vector<Case> cases = {
      {"number code", R"({"result":[{"code":3000,"data":{"ID":41}}]})", 3000, ""},
      {"text code", R"({"result":[{"code":"3000","data":{"ID":41}}]})", 3000, ""},
      {"fractional code", R"({"result":[{"code":2.5,"data":{"ID":41}}]})", std::nullopt, "code"},
      {"word code", R"({"result":[{"code":"ok","data":{"ID":41}}]})", std::nullopt, "code"},
      {"Boolean code", R"({"result":[{"code":true,"data":{"ID":41}}]})", std::nullopt, "code"},
      {"text ID", R"({"result":[{"code":3000,"data":{"ID":"41"}}]})", std::nullopt, "ID"},
      {"no data", R"({"result":[{"code":3000}]})", std::nullopt, "data"},
      {"no result", R"({"code":3000})", std::nullopt, "result"},
      {"a bad second entry fails all", R"({"result":[{"code":3000,"data":{"ID":1}},{"code":3000,"data":{}}]})",
       std::nullopt, "ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reply("DELETE", kViewPath, c.reply);
    auto delivery = run(RecordDeletionAPIService(ordersReport(), {"41"}));
    if (c.code) {
      ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
      ASSERT_EQ(delivery.result.resolve()->results.size(), 1u);
      EXPECT_EQ(delivery.result.resolve()->results[0].statusCode, *c.code);
      EXPECT_EQ(delivery.result.resolve()->results[0].recordID, "41");
    } else {
      EXPECT_EQ(delivery.result.error(), std::optional<Error>(ParsingError::valueNotFound(c.failingKey)))
          << testing::describe(delivery.result.error());
    }
  }
}

// Two of the five "error" entries disappear: the "cancel_delete" without a message and the
// "unknown" task. The remaining three take places 0 to 2, the URL place 3 and the information list
// place 4, although "info" stands before "openurl" in the reply.
TEST_F(RecordDeletionTest, TasksComeInTheOrderErrorsURLInfo) {
  auto response = deleteReplying(R"({"result":[{"code":3001,"data":{"ID":7},"message":"Not deleted",
    "tasks":{"info":{"info_values":["i1"],"header_message":"Info"},
             "openurl":{"url":"https://example.test/next","type":"new window"}},
    "error":[{"task":"alert","alert_message":["first","second"]},
             {"task":"cancel_delete"},
             {"task":"unknown"},
             {"task":"cancel_delete","message":"Stopped by a workflow"},
             {"task":"info","info_values":["v"],"header_message":"Why"}]}]})");
  ASSERT_EQ(response.results.size(), 1u);
  const auto& result = response.results[0];
  EXPECT_EQ(result.statusCode, 3001);
  EXPECT_EQ(result.recordID, "7");
  EXPECT_EQ(result.message, "Not deleted");
  ASSERT_EQ(result.tasks.size(), 5u);
  ASSERT_TRUE(result.tasks[0].getIf<DeleteTask::Case::alert>());
  // An alert's lines are joined with a line break into one message, whereas an info task keeps its
  // lines as a list.
  EXPECT_EQ(result.tasks[0].getIf<DeleteTask::Case::alert>()->message, "first\nsecond");
  ASSERT_TRUE(result.tasks[1].getIf<DeleteTask::Case::cancelDelete>());
  EXPECT_EQ(result.tasks[1].getIf<DeleteTask::Case::cancelDelete>()->message, "Stopped by a workflow");
  ASSERT_TRUE(result.tasks[2].getIf<DeleteTask::Case::info>());
  EXPECT_EQ(result.tasks[2].getIf<DeleteTask::Case::info>()->header, "Why");
  const auto* open = result.tasks[3].getIf<DeleteTask::Case::openURLTasks>();
  ASSERT_TRUE(open);
  ASSERT_EQ(open->tasks.size(), 1u);
  EXPECT_EQ(open->tasks[0].originalString(), "https://example.test/next");
  const auto* info = result.tasks[4].getIf<DeleteTask::Case::info>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->header, "Info");
  EXPECT_EQ(info->message, std::vector<std::string>{"i1"});
}

TEST_F(RecordDeletionTest, IncompleteTasksAreDropped) {
  struct Case {
    const char* name;
    const char* entryTail;
  };
  // One element that is not text drops the whole alert, not just that line. The entry itself
  // survives in all these cases.
  const std::vector<Case> cases = {
      {"openurl without type", R"("tasks":{"openurl":{"url":"https://e.test"}})"},
      {"info without header", R"("tasks":{"info":{"info_values":["a"]}})"},
      {"alert with a number", R"("error":[{"task":"alert","alert_message":["a",1]}])"},
      {"error not a list", R"("error":{"task":"alert","alert_message":["a"]})"},
      {"message not text", R"("message":5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tail is spliced in after "data", and the closing brackets added here complete the entry,
    // the list and the reply.
    auto response = deleteReplying(std::string(R"({"result":[{"code":3000,"data":{"ID":1},)") + c.entryTail + "}]}");
    ASSERT_EQ(response.results.size(), 1u);
    EXPECT_TRUE(response.results[0].tasks.empty());
    // Holds for each case: four have no "message", and the number 5 in the last is read as none.
    EXPECT_FALSE(response.results[0].message);
  }
}

TEST_F(RecordDeletionTest, DuplicationPostsTheIDsAndIsTrueOnlyForTheNumber3000) {
  const std::string path = "/api/v2/acme/orders/view/All_Orders/record/duplicate";
  struct Case {
    const char* reply;
    bool expected;
  };
  // 3000.0 is the same number as 3000 and counts as success. The text "3000" does not, unlike in a
  // deletion reply, where a decimal text is accepted as code.
  const std::vector<Case> cases = {
      {R"({"code":3000})", true},   {R"({"code":3000.0})", true}, {R"({"code":"3000"})", false},
      {R"({"code":3001})", false},  {R"({"code":true})", false},  {R"({"message":"ok"})", false},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    reply("POST", path, c.reply);
    auto delivery = run(RecordDuplicationAPIService(*ordersReport(), {"a", "b"}));
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    EXPECT_EQ(*delivery.result.resolve(), c.expected);
    ASSERT_EQ(server->requests().size(), ++sent);
    auto request = server->requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, path);
    EXPECT_EQ(testing::bodyJSON(request), JSON::parse(R"({"data":{"ID":["a","b"]}})"));
    EXPECT_EQ(request.headerCount("Content-Type"), 1u);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
  }
  // A body that is not JSON is an error, not the `false` that a refusal gives.
  reply("POST", path, "not json");
  auto broken = run(RecordDuplicationAPIService(*ordersReport(), {"a"}));
  EXPECT_EQ(broken.result.error(), std::optional<Error>(Error(ResponseError::invalidJSON)));
}

}  // namespace
}  // namespace omcore
