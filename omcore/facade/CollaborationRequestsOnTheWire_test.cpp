// The approval façade and the report façade's push switch and blueprint operations, as the fake
// platform server receives them over HTTP and HTTPS: method, path, query items in order, body,
// the component's environment, whether a lost connection is retried, and what is never sent.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "omcore/collaboration/ApprovalAPIService.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/facade/OMApprovalAPIService.h"
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/report/model/ReportParser.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ReportRequestRoutes.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::Reply;

// Each component built with this should send the headers "environment: stage" and "demo_user_id:
// u7", which the first test checks on every request.
const EnvironmentInfo kStage{Environment::stage, std::string("u7")};

// An empty page that still reads as a list; a reply without "approvalforms" is rejected, as the
// last test shows.
const char* const kListReply = R"({"approvalforms":[],"loadmore":false,"data":[]})";
// Has an approve and a reject button and allows recall, from which the last test expects three
// actions. Its form link name "leave" and record id "42" also give the path of the action sent
// from the parsed summary.
const char* const kSummaryReply =
    R"({"approvalelement":{"requestedby":"ann","recordid":"42","isapprovalfinished":false,"formlinkname":"leave",)"
    R"("displayname":"Leave","approvebutton":"Approve","rejectbutton":"Reject","isactionsenabled":true,)"
    R"("isrecallenabled":true},"recordhistory":[],"meta":[{"displayname":"Name","linkname":"Name","type":1}],)"
    R"("values":[{"Name":"Ann"}]})";
// The blueprint id is a JSON number here, but executing a transition sends it back as the string
// "1234".
const char* const kBlueprintReply =
    R"({"blueprint_info":{"blueprint_id":1234,"blueprint_field":"Stage","current_stage":"Open",)"
    R"("transitions":[{"transition_id":"T1","display_name":"Close"}]}})";

// Runs each test against the fake server for the schemes instantiated below. The helpers build the
// values a host would pass to the façades, nearly all of them carrying kStage, so that a lost
// environment shows up in the request headers.
class CollaborationRequestsOnTheWire : public testing::ReportEndToEndTest {
 protected:
  static ApprovalAPIInfo pendingInfo() {
    return ApprovalAPIInfo("acme", "sales", ApprovalAPIInfo::ApprovalListType::pending, kStage);
  }
  static Component listComponent() { return pendingInfo().toComponent(); }
  // Fills in by hand only what addressing an action takes: the component for owner, app and
  // environment, the form's link name "leave", and the record id. The id is a parameter so that
  // tests can pass ones that need encoding or must be refused.
  static ApprovalSummary summaryFor(std::string recordID) {
    ApprovalSummary summary;
    summary.component = std::make_shared<const Component>(listComponent());
    summary.approvalElement.recordID = std::move(recordID);
    summary.approvalElement.approvalForm = {"leave", "Leave"};
    return summary;
  }
  static std::shared_ptr<const ReportInfo> report(const char* owner, const char* app, const char* name) {
    return std::make_shared<const ReportInfo>(std::nullopt, owner, app, name, ComponentType::report, std::nullopt,
                                              std::nullopt, false, kStage);
  }
  /// The base report of a list page of acme/sales/orders, as the host holds it.
  static BaseReport baseReport() {
    // Goes through the real parser, so the blueprint calls get a base report whose component is
    // the one given here; their paths take "acme", "sales" and "orders" from it.
    return ReportParser{.reportDictionary = JSONDictionary(JSON::parse(testing::kListReportReply)),
                        .component = report("acme", "sales", "orders")}
        .parse()
        .baseReport();
  }
  static Record record(const char* id) {
    Record r;
    r.recordID = id;
    return r;
  }

  /// Runs a façade call and answers whether it succeeded; the completion must come once, on the
  /// default queue.
  template <class T>
  static std::optional<Error> run(const std::function<void(ResultCompletion<T>)>& call) {
    // Returns the error alone, so std::nullopt means success. Tests that also need the value call
    // testing::deliver themselves.
    auto delivery = testing::deliver<T>(call);
    EXPECT_TRUE(delivery.onDefaultQueue);
    EXPECT_FALSE(delivery.inline_);
    return delivery.result.error();
  }
};

// The tests below are parameterised, so their bodies run only for the schemes instantiated here.
OMCORE_END_TO_END_SCHEMES(CollaborationRequestsOnTheWire);

// Table test of the outgoing request. Each case sets the reply for its method and path, makes one
// façade call, and compares the single recorded request with the expected path, query, body and
// headers.
TEST_P(CollaborationRequestsOnTheWire, EachOperationSendsItsRequest) {
  // Declared before the table because the transition case captures it by reference and runs later,
  // in the loop; it has to outlive the cases.
  const auto blueprint = BlueprintInfoParser(JSONDictionary(JSON::parse(kBlueprintReply))).parse();
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    // Must be readable by the operation under test, since the loop expects every call to succeed
    // as well as to send the right request.
    std::string reply;
    QueryList query;  // before the language items
    std::string body;
    std::function<std::optional<Error>()> send;
  };
  // Lists and summaries share this path and differ only in their query items, so the query
  // comparison is what tells them apart.
  const std::string approvals = "/mobileapi/v2/acme/sales/approvals";
  const std::vector<Case> cases = {
      {"pending list", "GET", approvals, kListReply, {{"status", "om_pending"}}, "",
       [] { return run<Approval>([](auto done) { OMApprovalAPIService::fetchRecentApprovalList(pendingInfo(), done); }); }},
      {"completed list", "GET", approvals, kListReply, {{"status", "om_completed"}}, "",
       [] {
         return run<Approval>([](auto done) {
           OMApprovalAPIService::fetchRecentApprovalList(
               ApprovalAPIInfo("acme", "sales", ApprovalAPIInfo::ApprovalListType::completed, kStage), done);
         });
       }},
      {"form F from 20", "GET", approvals, kListReply,
       {{"status", "om_pending"}, {"formLinkName", "F"}, {"fromIDX", "20"}, {"cachedRecords", "20"}}, "",
       [] { return run<Approval>([](auto done) { OMApprovalAPIService::fetchApprovalList(pendingInfo(), "F", 20, done); }); }},
      {"a report component sends no status", "GET", approvals, kListReply, {}, "",
       [] {
         // Calls the service directly with a plain report component. It has no list type to derive
         // a status from, so the expected query is empty, unlike the pending and completed lists
         // above.
         return run<Approval>([](auto done) { loadAPI(ApprovalAPIService(report("acme", "sales", "r"), Parameters()), done); });
       }},
      {"summary", "GET", approvals, kSummaryReply, {{"formLinkName", "leave"}, {"recLinkId", "42"}, {"approvalId", "a1"}},
       "",
       [] {
         return run<ApprovalSummary>([](auto done) {
           OMApprovalAPIService::fetchApprovalSummary("leave", "42", "a1", listComponent(), done);
         });
       }},
      {"approve with a comment", "GET", "/mobileapi/v2/acme/sales/approval-action/leave/42/approved", "[]",
       {{"comment", "ok"}}, "",
       [] {
         return run<ApprovalAction>([](auto done) {
           OMApprovalAPIService::executeApprovalAction(ApprovalStatus::approved, "ok", summaryFor("42"), done);
         });
       }},
      {"recall with an empty comment", "GET", "/mobileapi/v2/acme/sales/approval-action/leave/42/recalled", "[]",
       {{"comment", ""}}, "",
       [] {
         // An empty comment is still sent as a "comment" item with an empty value; it is not left
         // out of the query.
         return run<ApprovalAction>([](auto done) {
           OMApprovalAPIService::executeApprovalAction(ApprovalStatus::recalled, "", summaryFor("42"), done);
         });
       }},
      {"a record a/b stays one segment", "GET", "/mobileapi/v2/acme/sales/approval-action/leave/a%2Fb/rejected", "[]",
       {{"comment", "no"}}, "",
       [] {
         // The slash in the record id must arrive as %2F. Sent bare, "a/b" would make two path
         // segments and address something else.
         return run<ApprovalAction>([](auto done) {
           OMApprovalAPIService::executeApprovalAction(ApprovalStatus::rejected, "no", summaryFor("a/b"), done);
         });
       }},
      {"blueprint", "GET", "/api/v2/acme/sales/report/orders/42/transitions", kBlueprintReply, {}, "",
       [] {
         return run<BlueprintInfo>(
             [](auto done) { OMReportAPIService::fetchBlueprintInfo(baseReport(), record("42"), done); });
       }},
      {"execute a transition", "POST", "/api/v2/acme/sales/report/orders/blueprint/execute", R"({"tasks":[]})", {},
       R"({"data":{"ID":"42","transition_id":"T1","blueprint_id":"1234"}})",
       [&blueprint] {
         // The body combines three sources: the record's id "42", the first transition's id "T1",
         // and the blueprint's id. The report appears only in the path.
         return run<CustomActionResponse>([&](auto done) {
           OMReportAPIService::executeTransition(blueprint.transitions[0], blueprint, record("42"), baseReport(), done);
         });
       }},
      {"push on", "POST", "/api/v2/w/a/report/r/pushnotification", R"({"code":3000})", {}, "",
       [] { return run<bool>([](auto done) { OMReportAPIService::pushNotification(true, *report("w", "a", "r"), done); }); }},
      {"push off", "DELETE", "/api/v2/w/a/report/r/pushnotification", R"({"code":3000})", {}, "",
       [] {
         // Switching off uses the same path as switching on; only the method changes, from POST to
         // DELETE.
         return run<bool>([](auto done) { OMReportAPIService::pushNotification(false, *report("w", "a", "r"), done); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set inside the loop because several cases share a path but need different replies, such as
    // the list and the summary.
    server->on(c.method, c.path, Reply::json(200, c.reply));
    // Taken before the call, because the server keeps counting across cases and the check below
    // must see only this case's request.
    const auto before = server->requestCount();
    const auto error = c.send();
    EXPECT_EQ(error, std::nullopt) << testing::describe(error);
    const auto request = testing::expectSentOnce(*server, before, c.method, c.path, c.query, "fr", "de");
    EXPECT_EQ(request.bodyString(), c.body);
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
    // The environment reaches the request by different routes: from the approval info, from a
    // summary's component, or from a base report's component. These two checks fail if one of
    // those routes drops it.
    EXPECT_EQ(request.header("environment"), "stage");
    EXPECT_EQ(request.header("demo_user_id"), "u7");
  }
}

// The server drops the first connection of each operation and would answer a second one properly.
// A retry therefore shows up twice, as a success and as a count of 2, while an operation that is
// not retried fails with a count of 1.
TEST_P(CollaborationRequestsOnTheWire, OnlyTheListPageIsRetriedAfterALostConnection) {
  // Makes a handler with its own shared counter. fetch_add returns the value before the increment,
  // so the first request sees 0 and is dropped, and the second sees 1 and gets the body.
  auto dropFirst = [](std::shared_ptr<std::atomic<int>> calls, std::string body) {
    return [calls, body](const testing::RecordedRequest&) {
      return calls->fetch_add(1) == 0 ? Reply::drop() : Reply::json(200, body);
    };
  };
  const std::string approvals = "/mobileapi/v2/acme/sales/approvals";
  // Not retried first: a connection the client reused may be retried by the transport below us.
  auto summaryCalls = std::make_shared<std::atomic<int>>(0);
  server->on("GET", approvals, dropFirst(summaryCalls, kSummaryReply));
  EXPECT_NE(run<ApprovalSummary>([](auto done) {
              OMApprovalAPIService::fetchApprovalSummary("leave", "42", "a1", listComponent(), done);
            }),
            std::nullopt);
  EXPECT_EQ(summaryCalls->load(), 1);

  // Although sent with GET, this request acts on the record, and a dropped connection does not
  // tell whether the server carried it out. A second send could repeat the action, so exactly one
  // call is expected.
  auto actionCalls = std::make_shared<std::atomic<int>>(0);
  server->on("GET", "/mobileapi/v2/acme/sales/approval-action/leave/42/approved", dropFirst(actionCalls, "[]"));
  EXPECT_NE(run<ApprovalAction>([](auto done) {
              OMApprovalAPIService::executeApprovalAction(ApprovalStatus::approved, "", summaryFor("42"), done);
            }),
            std::nullopt);
  EXPECT_EQ(actionCalls->load(), 1);

  auto listCalls = std::make_shared<std::atomic<int>>(0);
  // Takes over the path the summary used above, with a fresh counter, so the earlier call is not
  // included in the 2 expected below.
  server->on("GET", approvals, dropFirst(listCalls, kListReply));
  const auto error =
      run<Approval>([](auto done) { OMApprovalAPIService::fetchApprovalList(pendingInfo(), "F", 20, done); });
  EXPECT_EQ(error, std::nullopt) << testing::describe(error);
  EXPECT_EQ(listCalls->load(), 2);
}

// Input that cannot address a request must fail through the completion, with nothing reaching the
// server. A name that cannot be a path segment gives invalidURL; an absent component or a status
// that is no action gives invalidRequest wrapped in CommonError.
TEST_P(CollaborationRequestsOnTheWire, RefusedNamesAndActionsSendNothing) {
  struct Case {
    const char* name;
    std::function<std::optional<Error>()> send;
    Error error;
  };
  const std::vector<Case> cases = {
      {"a record ..",
       [] {
         // As a path segment ".." means the parent, so a URL normaliser would drop "leave" from
         // the path and the request would go elsewhere.
         return run<ApprovalAction>([](auto done) {
           OMApprovalAPIService::executeApprovalAction(ApprovalStatus::approved, "", summaryFor(".."), done);
         });
       },
       Error(RequestError::invalidURL)},
      {"the action pending",
       [] {
         // ApprovalStatus also describes states. The action paths tested above are approved,
         // rejected and recalled; pending and unknown must not become a path of their own.
         return run<ApprovalAction>([](auto done) {
           OMApprovalAPIService::executeApprovalAction(ApprovalStatus::pending, "", summaryFor("42"), done);
         });
       },
       Error(CommonError::requestError(RequestError::invalidRequest))},
      {"the action unknown",
       [] {
         return run<ApprovalAction>([](auto done) {
           OMApprovalAPIService::executeApprovalAction(ApprovalStatus::unknown, "", summaryFor("42"), done);
         });
       },
       Error(CommonError::requestError(RequestError::invalidRequest))},
      {"a summary without component",
       [] {
         return run<ApprovalAction>([](auto done) {
           auto summary = summaryFor("42");
           // The component supplies the owner and app of the path, so a null one has to be refused
           // before it is used.
           summary.component = nullptr;
           OMApprovalAPIService::executeApprovalAction(ApprovalStatus::approved, "", summary, done);
         });
       },
       Error(CommonError::requestError(RequestError::invalidRequest))},
      {"an app ..",
       [] {
         return run<Approval>([](auto done) {
           // The list call checks names too: here the app, not a record id, is the bad segment.
           OMApprovalAPIService::fetchRecentApprovalList(
               ApprovalAPIInfo("acme", "..", ApprovalAPIInfo::ApprovalListType::pending), done);
         });
       },
       Error(RequestError::invalidURL)},
      {"a blueprint of a report without component",
       [] { return run<BlueprintInfo>([](auto done) { auto base = baseReport();
                                                   // Only the local copy loses its component;
                                                   // baseReport() parses a new one on each call, so the
                                                   // next case is unaffected.
                                                   base.component = nullptr;
                                                   OMReportAPIService::fetchBlueprintInfo(base, record("1"), done); }); },
       Error(CommonError::requestError(RequestError::invalidRequest))},
      {"a blueprint of record .",
       [] { return run<BlueprintInfo>([](auto done) { OMReportAPIService::fetchBlueprintInfo(baseReport(), record("."), done); }); },
       Error(RequestError::invalidURL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // run also checks that each refusal arrives once and on the default queue, not inline from the
    // façade call.
    EXPECT_EQ(c.send(), c.error);
  }
  // Counts over the whole test, so a single request from any case above fails it.
  EXPECT_EQ(server->requestCount(), 0u);
}

// First follows a summary from fetch to action, using the parsed value as the host would get it.
// Then it feeds in replies that do not read and expects the reader's own error in the completion,
// not a general one wrapped around it.
TEST_P(CollaborationRequestsOnTheWire, RepliesReachTheHostAndErrorsPassUnchanged) {
  reply("GET", "/mobileapi/v2/acme/sales/approvals", kSummaryReply);
  auto summary = testing::deliver<ApprovalSummary>([](auto done) {
    OMApprovalAPIService::fetchApprovalSummary("leave", "42", "a1", listComponent(), done);
  });
  ASSERT_TRUE(summary.result.isSuccess()) << testing::describe(summary.result.error());
  EXPECT_EQ(summary.result.value().approvalElement.actions.size(), 3u);
  ASSERT_NE(summary.result.value().component, nullptr);
  // The reply holds no component, so this must be the one passed to the fetch. The action below
  // depends on it for its owner, app and environment.
  EXPECT_EQ(summary.result.value().component->environmentInfo(), kStage);

  // The fetched summary, as it came, addresses the action.
  reply("GET", "/mobileapi/v2/acme/sales/approval-action/leave/42/approved",
        R"([{"task":71,"infoValue":["Approved."],"headerMsg":"Done"}])");
  // The path's "leave" and "42" come from "formlinkname" and "recordid" in the fetched reply. If
  // parsing lost either, the request would not match the path set above.
  auto action = testing::deliver<ApprovalAction>([&](auto done) {
    OMApprovalAPIService::executeApprovalAction(ApprovalStatus::approved, "fine", summary.result.value(), done);
  });
  ASSERT_TRUE(action.result.isSuccess()) << testing::describe(action.result.error());
  // The expected message ends in a space: the single "infoValue" entry "Approved." is read as
  // "Approved. ", and "headerMsg" becomes the second part.
  EXPECT_EQ(action.result.value().infoValue, (ApprovalInfo{"Approved. ", "Done"}));

  struct Case {
    const char* name;
    const char* method;
    const char* path;
    const char* reply;
    std::function<std::optional<Error>()> send;
    // Compared with the exact error, including the key it names: {"code":2999} has no
    // "approvalforms", so the list reports that key and not the server's code.
    Error error;
  };
  const std::vector<Case> cases = {
      {"a list that does not read", "GET", "/mobileapi/v2/acme/sales/approvals", R"({"code":2999})",
       [] { return run<Approval>([](auto done) { OMApprovalAPIService::fetchRecentApprovalList(pendingInfo(), done); }); },
       Error(ParsingError::valueNotFound("approvalforms"))},
      {"an action answered with one object", "GET", "/mobileapi/v2/acme/sales/approval-action/leave/42/approved",
       R"({"task":71})",
       [] {
         // The action reply must be an array. The same kind of object that is accepted inside one
         // is refused as invalidJSON when it stands alone.
         return run<ApprovalAction>([](auto done) {
           OMApprovalAPIService::executeApprovalAction(ApprovalStatus::approved, "", summaryFor("42"), done);
         });
       },
       Error(ResponseError::invalidJSON)},
      {"a blueprint without stage", "GET", "/api/v2/acme/sales/report/orders/42/transitions",
       R"({"blueprint_info":{"blueprint_id":"1","blueprint_field":"S","transitions":[]}})",
       [] { return run<BlueprintInfo>([](auto done) { OMReportAPIService::fetchBlueprintInfo(baseReport(), record("42"), done); }); },
       Error(ParsingError::valueNotFound("current_stage"))},
      {"a push reply of true", "POST", "/api/v2/w/a/report/r/pushnotification", "true",
       [] { return run<bool>([](auto done) { OMReportAPIService::pushNotification(true, *report("w", "a", "r"), done); }); },
       Error(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the reply for the path on each round, including the two approval paths already used
    // in the first half of this test.
    reply(c.method, c.path, c.reply);
    EXPECT_EQ(c.send(), c.error);
  }
  // The code is a string here, while the push cases that succeed use the number 3000. The reply
  // still reads as an object, so the call succeeds with the value false instead of failing, unlike
  // the bare "true" above.
  reply("POST", "/api/v2/w/a/report/r/pushnotification", R"({"code":"3000"})");
  auto refused = testing::deliver<bool>(
      [](auto done) { OMReportAPIService::pushNotification(true, *report("w", "a", "r"), done); });
  ASSERT_TRUE(refused.result.isSuccess());
  EXPECT_FALSE(refused.result.value());
}

}  // namespace
}  // namespace omcore
