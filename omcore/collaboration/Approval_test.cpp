/*
 * Checks how a page of the approval list is read into an `Approval`, along with the status
 * conversions and the component that names the list. `task` and `listReply` compose the nested
 * reply text, `parseList` runs it through `ApprovalParser`, and `listError` does the same but
 * returns the error thrown. One test follows a complete reply field by field, a table covers odd
 * and failing replies, and the last two look at reading order and at replacing a page's tasks.
 */
#include "omcore/collaboration/Approval.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// The parsed `Approval` takes its component type and name from this component, so the tests expect
// `approvalPending` and an empty name.
std::shared_ptr<const ComponentProtocol> pendingList() {
  return std::make_shared<const Component>(
      ApprovalAPIInfo("acme", "sales", ApprovalAPIInfo::ApprovalListType::pending).toComponent());
}

/// A list reply with one group (key `groupKey`) holding one day with `tasks`.
std::string listReply(const std::string& groupKey, const std::string& tasks) {
  // The nesting is group, then day, then tasks: each entry of "data" maps a group key to a list of
  // day objects, and each of those maps a day's text to its tasks. `tasks` is raw JSON, and
  // "loadmore" is sent as text.
  return R"({"approvalforms":[{"key":"leave","value":"Leave"}],"loadmore":"true","data":[{")" + groupKey +
         R"(":[{"12 Dec":[)" + tasks + "]}]}]}";
}

// `status` is inserted as raw JSON, so `task("4")` sends the number 4 and `task("\"5\"")` sends
// the text "5". The record id is sent as a number, though the parsed task holds it as text.
std::string task(const std::string& status, const std::string& values = R"([{"Name":"Ann"}])") {
  return R"({"recordid":42,"submitter":"ann","hours":"10:00","approvalid":"a1","formlinkname":"leave",)"
         R"("displayname":"Leave","status":)" +
         status + R"(,"values":)" + values + "}";
}

Approval parseList(const std::string& reply) {
  return ApprovalParser{pendingList(), JSONDictionary(JSON::parse(reply))}.parse();
}

// Gives `std::nullopt` when the reply parses, which the table below uses to recognise success.
std::optional<Error> listError(const std::string& reply) {
  return testing::thrownError([&] { (void)parseList(reply); });
}

// Numbers outside the known set, among them 0, 2, 8 and -1, become `unknown` and raise no error.
TEST(ApprovalStatus, ConversionsInEachDirection) {
  const std::vector<std::pair<std::int64_t, ApprovalStatus>> statuses = {
      {0, ApprovalStatus::unknown},   {1, ApprovalStatus::pending},  {2, ApprovalStatus::unknown},
      {3, ApprovalStatus::recalled},  {4, ApprovalStatus::approved}, {5, ApprovalStatus::rejected},
      {6, ApprovalStatus::submitted}, {7, ApprovalStatus::suspended}, {8, ApprovalStatus::unknown},
      {-1, ApprovalStatus::unknown},
  };
  for (const auto& [number, status] : statuses) EXPECT_EQ(approvalStatusFromStatus(number), status) << number;
  EXPECT_EQ(approvalStatusFromAction("Approved"), ApprovalStatus::approved);
  EXPECT_EQ(approvalStatusFromAction("Rejected"), ApprovalStatus::rejected);
  EXPECT_EQ(approvalStatusFromAction("Recalled"), ApprovalStatus::recalled);
  // The action words are case-sensitive. `rawValue` gives the lower-case "approved", so its result
  // cannot be fed back through `approvalStatusFromAction`.
  EXPECT_EQ(approvalStatusFromAction("approved"), ApprovalStatus::unknown);
  EXPECT_EQ(rawValue(ApprovalStatus::approved), "approved");
  EXPECT_EQ(rawValue(ApprovalStatus::rejected), "rejected");
  EXPECT_EQ(rawValue(ApprovalStatus::recalled), "recalled");
  // Only approved, rejected and recalled have a raw value. The other statuses give empty text, so
  // the raw value cannot tell them apart.
  for (auto status : {ApprovalStatus::pending, ApprovalStatus::submitted, ApprovalStatus::suspended,
                      ApprovalStatus::unknown}) {
    EXPECT_EQ(rawValue(status), "");
  }
}

// The list type settles both the link name and the component type, while workspace, app and
// environment pass through unchanged.
TEST(ApprovalAPIInfo, NamesTheListAsAComponentOfTheApp) {
  const EnvironmentInfo stage{Environment::stage, std::string("u1")};
  const auto pending = ApprovalAPIInfo("acme", "sales", ApprovalAPIInfo::ApprovalListType::pending, stage).toComponent();
  EXPECT_EQ(pending.linkName(), "om_pending");
  EXPECT_EQ(pending.type(), ComponentType::approvalPending);
  EXPECT_EQ(pending.workSpaceName(), "acme");
  EXPECT_EQ(pending.appLinkName(), "sales");
  EXPECT_EQ(pending.displayName(), "");
  EXPECT_EQ(pending.environmentInfo(), stage);
  const auto completed = ApprovalAPIInfo("acme", "sales", ApprovalAPIInfo::ApprovalListType::completed).toComponent();
  EXPECT_EQ(completed.linkName(), "om_completed");
  EXPECT_EQ(completed.type(), ComponentType::approvalCompleted);
}

TEST(ApprovalParser, ReadsFormsPagingAndTasks) {
  const auto approval = parseList(listReply("1000", task("4")));
  ASSERT_EQ(approval.forms.size(), 1u);
  EXPECT_EQ(approval.forms[0], (ApprovalForm{"leave", "Leave"}));
  EXPECT_TRUE(approval.loadMore);
  EXPECT_EQ(approval.componentType, ComponentType::approvalPending);
  EXPECT_EQ(approval.componentName, "");
  ASSERT_EQ(approval.tasks.size(), 1u);
  const auto& t = approval.tasks[0];
  // Sent as the number 42 and read as text.
  EXPECT_EQ(t.recordID, "42");
  EXPECT_EQ(t.submitter, "ann");
  EXPECT_EQ(t.submittedTime, "10:00");
  EXPECT_EQ(t.approvalID, "a1");
  EXPECT_EQ(t.submittedDate, "12 Dec");
  // The group key "1000" counts milliseconds since 1970, so this is one second after the epoch.
  // The day's text, "12 Dec", is kept apart in `submittedDate` exactly as sent.
  EXPECT_EQ(t.groupedDate, Date::fromMillisecondsSince1970(1000));
  EXPECT_EQ(t.form, (ApprovalForm{"leave", "Leave"}));
  EXPECT_EQ(t.status, ApprovalStatus::approved);
  ASSERT_EQ(t.recordValues.size(), 1u);
  // The value object is {"Name":"Ann"}. Its key becomes the column's display name, and its value
  // serves as the link name as well.
  EXPECT_EQ(t.recordValues[0].column().displayName, "Name");
  EXPECT_EQ(t.recordValues[0].column().linkName, "Ann");
  // A list value comes with no field type, yet its column is expected to be `multiline`.
  EXPECT_EQ(t.recordValues[0].column().type, ColumnType::multiline);
  EXPECT_EQ(t.recordValues[0].column().accessType, ColumnAccessType::approval);
  EXPECT_EQ(t.recordValues[0].column().isDownloadable, std::optional<bool>(true));
}

TEST(ApprovalParser, ReplyTable) {
  struct Case {
    const char* name;
    std::string reply;
    std::optional<Error> error;
    std::function<void(const Approval&)> check = {};
  };
  const auto firstStatus = [](ApprovalStatus status) {
    return [status](const Approval& a) {
      ASSERT_EQ(a.tasks.size(), 1u);
      EXPECT_EQ(a.tasks[0].status, status);
    };
  };
  // Capturing the bare pointer is sound because the rows pass string literals, which live for the
  // whole program.
  const auto firstValue = [](const char* text) {
    return [text](const Approval& a) {
      ASSERT_EQ(a.tasks.size(), 1u);
      ASSERT_EQ(a.tasks[0].recordValues.size(), 1u);
      const auto* value = a.tasks[0].recordValues[0].value.getIf<RecordText>();
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->value, text);
    };
  };
  // Breaks are removed by one of two rules. "a,<br>b<br>" contains the pair ",<br>", so only the
  // pair goes and "ab<br>" is left; "a<br>b<br>" has no such pair, so every break goes and "ab" is
  // left. The error texts also differ by level: a bad group key gives "Missing Grouped Date and
  // Time", a day without a list "Missing Grouped Date Time", and a group without a list its own
  // key. The key "x" is no date, yet raises nothing while its list is empty.
  const std::vector<Case> cases = {
      {"a key of milliseconds is that instant", listReply("1000", task("1")), std::nullopt,
       [](const Approval& a) {
         ASSERT_EQ(a.tasks.size(), 1u);
         EXPECT_EQ(a.tasks[0].groupedDate.timeIntervalSince1970(), 1.0);
       }},
      {"a key with a leading blank is no date", listReply(" 1000", task("1")),
       Error(ParsingError::valueNotFound("Missing Grouped Date and Time"))},
      {"a key with a word after the digits", listReply("1000x", task("1")),
       Error(ParsingError::valueNotFound("Missing Grouped Date and Time"))},
      {"an infinite key", listReply("inf", task("1")),
       Error(ParsingError::valueNotFound("Missing Grouped Date and Time"))},
      {"status 2 is unknown", listReply("1000", task("2")), std::nullopt, firstStatus(ApprovalStatus::unknown)},
      {"status 3 is recalled", listReply("1000", task("3")), std::nullopt, firstStatus(ApprovalStatus::recalled)},
      {"status \"5\" is rejected", listReply("1000", task("\"5\"")), std::nullopt,
       firstStatus(ApprovalStatus::rejected)},
      {"a Boolean status", listReply("1000", task("true")), Error(ParsingError::valueNotFound("status"))},
      {"a comma and break pair goes, a lone break stays", listReply("1000", task("1", R"([{"L":"a,<br>b<br>"}])")),
       std::nullopt, firstValue("ab<br>")},
      {"lone breaks all go", listReply("1000", task("1", R"([{"L":"a<br>b<br>"}])")), std::nullopt, firstValue("ab")},
      {"markup other than breaks stays as sent", listReply("1000", task("1", R"([{"L":"<b>x</b> &amp;"}])")),
       std::nullopt, firstValue("<b>x</b> &amp;")},
      {"an empty value object carries nothing", listReply("1000", task("1", R"([{},{"L":"v"}])")), std::nullopt,
       firstValue("v")},
      {"a value that is no text", listReply("1000", task("1", R"([{"L":5}])")),
       Error(ParsingError::valueNotFound("values"))},
      {"a day that holds no list", R"({"approvalforms":[],"loadmore":false,"data":[{"1000":[{"d":5}]}]})",
       Error(ParsingError::valueNotFound("Missing Grouped Date Time"))},
      {"a group that holds no list", R"({"approvalforms":[],"loadmore":false,"data":[{"1000":{}}]})",
       Error(ParsingError::valueNotFound("1000"))},
      {"an empty day object carries nothing",
       R"({"approvalforms":[],"loadmore":false,"data":[{"1000":[{}]},{"x":[]}]})", std::nullopt,
       [](const Approval& a) { EXPECT_TRUE(a.tasks.empty()); }},
      {"empty data keeps the forms", R"({"approvalforms":[{"key":"f","value":"F"}],"loadmore":false,"data":[]})",
       std::nullopt,
       [](const Approval& a) {
         EXPECT_TRUE(a.tasks.empty());
         EXPECT_EQ(a.forms.size(), 1u);
         EXPECT_FALSE(a.loadMore);
       }},
      {"loadmore as the text false", R"({"approvalforms":[],"loadmore":"false","data":[]})", std::nullopt,
       [](const Approval& a) { EXPECT_FALSE(a.loadMore); }},
      {"no loadmore", R"({"approvalforms":[],"data":[]})", Error(ParsingError::valueNotFound("loadmore"))},
      {"a form without value", R"({"approvalforms":[{"key":"f"}],"loadmore":false,"data":[]})",
       Error(ParsingError::valueNotFound("approvalforms"))},
      {"an error reply", R"({"code":2999,"message":"no"})", Error(ParsingError::valueNotFound("approvalforms"))},
      {"a task without approval id",
       listReply("1000", R"({"recordid":"1","submitter":"s","hours":"h","formlinkname":"f"})"),
       Error(ParsingError::valueNotFound("approvalid"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error) {
      // The reply is parsed again only to describe the error if the comparison fails.
      EXPECT_EQ(listError(c.reply), c.error) << testing::describe(listError(c.reply));
    } else {
      const auto error = listError(c.reply);
      // Leaves the test on an unexpected error, because the parse below would throw the same error
      // again.
      ASSERT_EQ(error, std::nullopt) << testing::describe(error);
      c.check(parseList(c.reply));
    }
  }
}

// One object holds the group "3000" before "1000", and the days must come out as d3, d1, d2, d4. A
// JSON type that sorts its keys, as plain `nlohmann::json` does, would put d1 and d2 first, so
// this test guards the order-keeping type as much as the parser.
TEST(ApprovalParser, GroupsAndDaysAreReadInDocumentOrder) {
  const std::string reply =
      R"({"approvalforms":[],"loadmore":false,"data":[{"3000":[{"d3":[)" + task("1") + R"(]}],"1000":[{"d1":[)" +
      task("4") + R"(]},{"d2":[)" + task("5") + R"(]}]},{"2000":[{"d4":[)" + task("3") + "]}]}]}";
  const auto approval = parseList(reply);
  std::vector<std::string> days;
  for (const auto& t : approval.tasks) days.push_back(t.submittedDate);
  EXPECT_EQ(days, (std::vector<std::string>{"d3", "d1", "d2", "d4"}));
  // Index 1 is d1, the first task of the second group, so its date must come from the key "1000"
  // and not from "3000" before it.
  EXPECT_EQ(approval.tasks[1].groupedDate, Date::fromMillisecondsSince1970(1000));
}

// The first argument supplies the tasks and the page supplies the rest. An empty list is passed,
// so a task left in the result could only have come from the page.
TEST(Approval, MergingPagesKeepsEverythingButTheTasks) {
  auto page = parseList(listReply("1000", task("4")));
  const Approval merged({}, page);
  EXPECT_TRUE(merged.tasks.empty());
  EXPECT_EQ(merged.forms, page.forms);
  EXPECT_EQ(merged.loadMore, page.loadMore);
  EXPECT_EQ(merged.componentType, page.componentType);
}

}  // namespace
}  // namespace omcore
