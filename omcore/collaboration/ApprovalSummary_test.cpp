/*
 * Checks how the server's reply about one approval is turned into an `ApprovalSummary`. Small
 * builders compose the reply as JSON text, `parseSummary` runs it through `ApprovalSummaryParser`
 * together with a pending-list component, and `summaryError` takes the same path but hands back
 * the error thrown. The tests cover the element and its history, the buttons derived from two
 * flags, a table from field type and raw value to the kind of record value, and the columns
 * attached to those values. Each test builds its own replies, so none depends on another having
 * run.
 */
#include "omcore/collaboration/ApprovalSummary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// The parser hands this component on in the summary, where the first test recognises it by the
// link name "om_pending".
std::shared_ptr<const ComponentProtocol> summaryList() {
  return std::make_shared<const Component>(
      ApprovalAPIInfo("acme", "sales", ApprovalAPIInfo::ApprovalListType::pending).toComponent());
}

// `flags` is spliced in as raw key and value pairs just before the closing brace, so it must carry
// no comma at either end. The default offers approve and reject but not recall.
std::string element(const std::string& flags = R"("isactionsenabled":true,"isrecallenabled":false)") {
  return R"({"requestedby":"ann","recordid":"42","isapprovalfinished":"false","formlinkname":"leave",)"
         R"("displayname":"Leave","approvebutton":"Approve","rejectbutton":"Reject",)" +
         flags + "}";
}

/// A summary reply with one field of `type` holding `value` (JSON).
std::string oneField(int type, const std::string& value, const std::string& linkName = "F") {
  // The link name is written twice, once in "meta" and once as the key in "values", because the
  // value is found under the field's link name. `value` is raw JSON, so text needs its own quotes:
  // `oneField(1, "12.5")` gives `"values":[{"F":12.5}]`, a number and not a string.
  return R"({"approvalelement":)" + element() + R"(,"recordhistory":[],"meta":[{"displayname":"Field","linkname":")" +
         linkName + R"(","type":)" + std::to_string(type) + R"(}],"values":[{")" + linkName + R"(":)" + value + "}]}";
}

ApprovalSummary parseSummary(const std::string& reply) {
  return ApprovalSummaryParser{JSONDictionary(JSON::parse(reply)), summaryList()}.parse();
}

// The parsed summary is discarded because only the throw matters here. A reply that parses gives
// `std::nullopt`, which the value table relies on to tell success from failure.
std::optional<Error> summaryError(const std::string& reply) {
  return testing::thrownError([&] { (void)parseSummary(reply); });
}

// Takes one full reply through the parser, with empty "meta" and "values" so that only the
// element, the history and the component are at stake.
TEST(ApprovalSummaryParser, ReadsTheElementHistoryAndComponent) {
  const std::string reply =
      R"({"approvalelement":)" + element() +
      R"(,"recordhistory":[{"displaytime":"10:00","approvedby":"bob","displayperiod":"Today","timestamp":"1700",)"
      R"("approvalelemententity":{"comments":"<b>ok</b> & fine","actionicon":"i","submitterid":"s1",)"
      R"("action":"Approved","approvalid":"a0"}}],"meta":[],"values":[]})";
  const auto summary = parseSummary(reply);
  const auto& e = summary.approvalElement;
  EXPECT_EQ(e.requester, "ann");
  EXPECT_EQ(e.recordID, "42");
  // The reply carries the text "false", not a JSON Boolean, so this also shows that the text form
  // is read as a flag.
  EXPECT_FALSE(e.isApprovalFinished);
  EXPECT_EQ(e.approvalForm, (ApprovalForm{"leave", "Leave"}));
  // An ASSERT leaves the test at once, which keeps the index below from reading an empty vector.
  ASSERT_EQ(summary.recordHistories.size(), 1u);
  const auto& h = summary.recordHistories[0];
  EXPECT_EQ(h.actionTime, "10:00");
  EXPECT_EQ(h.approver, "bob");
  EXPECT_EQ(h.actionDate, "Today");
  EXPECT_EQ(h.timeStamp, "1700");
  // A comment is plain text: handed over exactly as received.
  EXPECT_EQ(h.entity.actionComment, "<b>ok</b> & fine");
  // History entries name the action as a word, "Approved", and the parser maps it to a status.
  EXPECT_EQ(h.entity.action, ApprovalStatus::approved);
  EXPECT_EQ(h.entity.approvalID, "a0");
  ASSERT_NE(summary.component, nullptr);
  EXPECT_EQ(summary.component->linkName(), "om_pending");
}

// "isactionsenabled" yields the approve and reject buttons as a pair, and "isrecallenabled" adds
// recall after them. The vectors are compared whole, so the order counts too. The first two labels
// come from the reply, while "Recall" appears nowhere in it and is supplied by the parser.
TEST(ApprovalSummaryParser, ButtonsFollowTheFlags) {
  struct Case {
    const char* flags;
    std::vector<ApprovalButton> buttons;
  };
  // The third row sends "isactionsenabled" as the text "true" and expects the same two buttons as
  // a real Boolean would give.
  const std::vector<Case> cases = {
      {R"("isactionsenabled":true,"isrecallenabled":true)",
       {{"Approve", ApprovalStatus::approved}, {"Reject", ApprovalStatus::rejected}, {"Recall", ApprovalStatus::recalled}}},
      {R"("isactionsenabled":false,"isrecallenabled":true)", {{"Recall", ApprovalStatus::recalled}}},
      {R"("isactionsenabled":"true","isrecallenabled":false)",
       {{"Approve", ApprovalStatus::approved}, {"Reject", ApprovalStatus::rejected}}},
      {R"("isactionsenabled":false,"isrecallenabled":false)", {}},
  };
  for (const auto& c : cases) {
    const auto reply = R"({"approvalelement":)" + element(c.flags) + R"(,"recordhistory":[],"meta":[],"values":[]})";
    EXPECT_EQ(parseSummary(reply).approvalElement.actions, c.buttons) << c.flags;
  }
  // Both flags are off here, so no button would be shown, yet the absent "rejectbutton" still
  // fails the parse: the labels are required whatever the flags say.
  const auto noReject = R"({"approvalelement":{"requestedby":"a","recordid":"1","isapprovalfinished":true,)"
                        R"("formlinkname":"f","displayname":"F","approvebutton":"A","isactionsenabled":false,)"
                        R"("isrecallenabled":false},"recordhistory":[],"meta":[],"values":[]})";
  EXPECT_EQ(summaryError(noReject), Error(ParsingError::valueNotFound("rejectbutton")));
}

// Each row sets either `error` or `check`. A row with neither would reach the call of an empty
// `std::function`, which throws `std::bad_function_call`.
TEST(ApprovalSummaryParser, FieldValueTable) {
  struct Case {
    const char* name;
    std::string reply;
    std::optional<Error> error;
    std::function<void(const std::vector<RecordValue>&)> check = {};
  };
  // Builds a check for a single text value. The inner lambda captures by copy because it outlives
  // this call's parameters. The expected column type is passed in since it can differ from the
  // field's own: a URL field (21) that holds no usable link must come back as `richtext`.
  const auto text = [](ColumnType type, const char* expected) {
    return [type, expected](const std::vector<RecordValue>& values) {
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(values[0].column().type, type);
      EXPECT_EQ(values[0].column().linkName, "F");
      EXPECT_EQ(values[0].column().displayName, "Field");
      const auto* value = values[0].value.getIf<RecordText>();
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->value, expected);
    };
  };
  // The reply gives only the text of each choice, so key and value must be equal. Comparing the
  // collected keys as a vector also fixes their order.
  const auto choices = [](std::vector<std::string> expected) {
    return [expected](const std::vector<RecordValue>& values) {
      ASSERT_EQ(values.size(), 1u);
      const auto* value = values[0].value.getIf<RecordValueKind::Choices>();
      ASSERT_NE(value, nullptr);
      std::vector<std::string> keys;
      for (const auto& choice : value->choices) {
        EXPECT_EQ(choice.key, choice.value);
        keys.push_back(choice.key);
      }
      EXPECT_EQ(keys, expected);
      EXPECT_EQ(value->delimiter, std::nullopt);
    };
  };
  // Used for both forms of a URL field, the anchor text and the object, which must end in the same
  // `RecordLink` with no title.
  const auto link = [](const char* label, const char* address) {
    return [label, address](const std::vector<RecordValue>& values) {
      ASSERT_EQ(values.size(), 1u);
      const auto* value = values[0].value.getIf<RecordLink>();
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->value, label);
      EXPECT_EQ(value->link, address);
      EXPECT_EQ(value->title, std::nullopt);
    };
  };
  // The field is left out quietly: parsing succeeds, but no record value stands for it.
  const auto none = [](const std::vector<RecordValue>& values) { EXPECT_TRUE(values.empty()); };
  // In the first row "x,y,<br>" splits at the commas into "x", "y" and "<br>", and the last piece
  // is dropped. A value of the wrong shape is an error naming the field, "F", whereas too few
  // values for the fields names "values". The `j` delimiter is needed where the JSON contains
  // `)"`, as after `alert(1)`, which would otherwise end the raw string early.
  const std::vector<Case> cases = {
      {"multi-select text drops the break piece", oneField(13, R"("x,y,<br>")"), std::nullopt, choices({"x", "y"})},
      {"multi-select pieces are not trimmed", oneField(13, R"(" x,y ")"), std::nullopt, choices({" x", "y "})},
      {"multi-select list", oneField(13, R"(["a","b"])"), std::nullopt, choices({"a", "b"})},
      {"multi-select of another shape", oneField(13, R"({"a":1})"), Error(ParsingError::valueNotFound("F"))},
      {"anchor becomes a link, entities decoded", oneField(21, R"("<a href=\"https://h/x\">A &amp; B</a>")"),
       std::nullopt, link("A & B", "https://h/x")},
      {"a script address is no link: rich text without it",
       oneField(21, R"j("<a href=\"javascript:f()\">x</a>")j"), std::nullopt, text(ColumnType::richtext, "<a>x</a>")},
      {"a file address is no link", oneField(21, R"("<a href=\"file:///etc/passwd\">x</a>")"), std::nullopt,
       text(ColumnType::richtext, "<a>x</a>")},
      {"a single-quoted anchor reads as a browser reads it", oneField(21, R"("<a href='http://h/y'>Y</a>")"),
       std::nullopt, link("Y", "http://h/y")},
      {"plain text under a URL field is rich text", oneField(21, R"("just text")"), std::nullopt,
       text(ColumnType::richtext, "just text")},
      {"a URL object with a web address", oneField(21, R"({"urlvalue":"Site","urllink":"https://h/z"})"),
       std::nullopt, link("Site", "https://h/z")},
      {"a URL object with no URL is left out", oneField(21, R"({"urlvalue":"Site","urllink":"not a url"})"),
       std::nullopt, none},
      {"a URL object with a script address is left out",
       oneField(21, R"j({"urlvalue":"Site","urllink":"javascript:alert(1)"})j"), std::nullopt, none},
      {"a URL object without a label is left out", oneField(21, R"({"urllink":"https://h/z"})"), std::nullopt, none},
      // One rule for both forms of a URL field: any address a link may open, the script-capable
      // ones refused.
      {"a mail address object", oneField(21, R"({"urlvalue":"Mail","urllink":"mailto:ann@h.example"})"), std::nullopt,
       link("Mail", "mailto:ann@h.example")},
      {"a phone object", oneField(21, R"({"urlvalue":"Call","urllink":"tel:+15550100"})"), std::nullopt,
       link("Call", "tel:+15550100")},
      {"a mail anchor", oneField(21, R"("<a href=\"mailto:ann@h.example\">Mail</a>")"), std::nullopt,
       link("Mail", "mailto:ann@h.example")},
      {"a phone anchor", oneField(21, R"("<a href=\"tel:+15550100\">Call</a>")"), std::nullopt,
       link("Call", "tel:+15550100")},
      {"a relative address object", oneField(21, R"({"urlvalue":"Job","urllink":"/jobs/42"})"), std::nullopt,
       link("Job", "/jobs/42")},
      {"a script-capable data object is left out",
       oneField(21, R"({"urlvalue":"D","urllink":"data:text/html,<b>x</b>"})"), std::nullopt, none},
      {"a data address object that forms a URL is left out",
       oneField(21, R"({"urlvalue":"D","urllink":"data:text/html;base64,PGI+"})"), std::nullopt, none},
      {"a vbscript anchor is no link", oneField(21, R"("<a href=\"vbscript:msgbox\">x</a>")"), std::nullopt,
       text(ColumnType::richtext, "<a>x</a>")},
      {"an app image link off the platform is left out",
       oneField(21, R"({"urlvalue":"I","urllink":"mintara-image://elsewhere.example/p.png"})"), std::nullopt, none},
      {"an empty address is left out", oneField(21, R"({"urlvalue":"E","urllink":""})"), std::nullopt, none},
      {"rich text is sanitised", oneField(24, R"("<b onclick=\"x()\">b</b><script>s()</script>")"), std::nullopt,
       text(ColumnType::richtext, "<b>b</b>")},
      {"other text is kept as sent", oneField(1, R"("<b>x</b> &amp;")"), std::nullopt,
       text(ColumnType::singleline, "<b>x</b> &amp;")},
      {"a number under a single line", oneField(1, "12.5"), std::nullopt, text(ColumnType::singleline, "12.5")},
      {"type 2 is unknown, read as text", oneField(2, R"("t")"), std::nullopt, text(ColumnType::unknown, "t")},
      {"a value that is no text", oneField(1, "[1]"), Error(ParsingError::valueNotFound("F"))},
      {"fewer values than fields",
       R"({"approvalelement":)" + element() +
           R"(,"recordhistory":[],"meta":[{"displayname":"A","linkname":"A","type":1},)"
           R"({"displayname":"B","linkname":"B","type":1}],"values":[{"A":"a"}]})",
       Error(ParsingError::valueNotFound("values"))},
      {"an error reply", R"({"code":2999,"message":"no"})", Error(ParsingError::valueNotFound("approvalelement"))},
  };
  for (const auto& c : cases) {
    // Adds the row's name to any failure below, including those raised inside the check lambdas,
    // whose own lines are shared by many rows.
    SCOPED_TRACE(c.name);
    const auto error = summaryError(c.reply);
    if (c.error) {
      EXPECT_EQ(error, c.error) << testing::describe(error);
    } else {
      // An unexpected error ends the whole test here, so the later rows do not run. The EXPECT
      // above only records the failure and lets the loop go on.
      ASSERT_EQ(error, std::nullopt) << testing::describe(error);
      // The reply is parsed a second time because `summaryError` kept only the error. An ASSERT
      // inside a check returns from that lambda alone, so the next row still runs.
      c.check(parseSummary(c.reply).recordValues);
    }
  }
}

// Puts a URL field with plain text between two ordinary fields, to show that rebuilding its column
// as rich text neither moves it nor disturbs its neighbours. "values" holds one object per field,
// in the order of "meta".
TEST(ApprovalSummaryParser, ColumnsCarryTheFieldsAndKeepTheirOrder) {
  const auto summary = parseSummary(
      R"({"approvalelement":)" + element() +
      R"(,"recordhistory":[],"meta":[{"displayname":"A","linkname":"A","type":3},{"displayname":"U","linkname":"U","type":21},)"
      R"({"displayname":"B","linkname":"B","type":5}],"values":[{"A":"a"},{"U":"plain"},{"B":7}]})");
  ASSERT_EQ(summary.recordValues.size(), 3u);
  EXPECT_EQ(summary.recordValues[0].column().type, ColumnType::multiline);
  EXPECT_EQ(summary.recordValues[0].column().accessType, ColumnAccessType::approval);
  EXPECT_EQ(summary.recordValues[0].column().isDownloadable, std::optional<bool>(true));
  EXPECT_EQ(summary.recordValues[0].column().inQuickView, std::optional<bool>(false));
  // The rebuilt rich-text column keeps the field's names and view flags and nothing else.
  const auto& rebuilt = summary.recordValues[1].column();
  EXPECT_EQ(rebuilt.linkName, "U");
  EXPECT_EQ(rebuilt.displayName, "U");
  EXPECT_EQ(rebuilt.type, ColumnType::richtext);
  EXPECT_EQ(rebuilt.inQuickView, std::optional<bool>(false));
  // Unset, not false: the untouched column at index 0 has true here, so code reading a rebuilt
  // column must cope with an empty optional.
  EXPECT_EQ(rebuilt.isDownloadable, std::nullopt);
  EXPECT_EQ(summary.recordValues[2].column().type, ColumnType::number);
}

}  // namespace
}  // namespace omcore
