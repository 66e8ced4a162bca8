/*
 * Checks how ApprovalActionParser selects and rejects the objects of an action reply. Each test
 * passes literal JSON through the fixture's parse(), which runs the constructor and both read
 * methods in the order the service uses. One test covers the choice among several links and
 * messages; the table covers single replies, each ending in either an expected error or an
 * expected pair of results.
 */
#include "omcore/collaboration/ApprovalAction.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/Await.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

// Links are classified on the configured platform, so the parser runs in a configured library.
class ApprovalActionParserTest : public testing::ServiceTest {
 protected:
  // The component supplies the application against which links are classified. The record ID and
  // form are filled in too, though the parser's own code reads only the component.
  static ApprovalSummary summary() {
    ApprovalSummary s;
    s.component = std::make_shared<const Component>(
        ApprovalAPIInfo("acme", "sales", ApprovalAPIInfo::ApprovalListType::pending).toComponent());
    s.approvalElement.recordID = "42";
    s.approvalElement.approvalForm = {"leave", "Leave"};
    return s;
  }
  // The text must be well-formed JSON, as JSON::parse runs before the parser and its failures are
  // not the errors tested here.
  static ApprovalAction parse(const std::string& reply) {
    const ApprovalActionParser parser(JSON::parse(reply), summary());
    return ApprovalAction{parser.openUrlTasksForApprovalAction(), parser.infoMessage()};
  }
  // Catches errors from the constructor and from both read methods alike, so a table row does not
  // tell which of them threw.
  static std::optional<Error> parseError(const std::string& reply) {
    return testing::thrownError([&] { (void)parse(reply); });
  }
};

// The first and third links share a window kind, so the third replaces the first, while the second
// fills the other slot. The object with task 12 and the one whose task is the text "280" must both
// be ignored; were the text accepted, four.example would replace two.example.
TEST_F(ApprovalActionParserTest, KeepsTheLastLinkOfEachWindowKindAndTheFirstMessage) {
  const auto action = parse(R"([
    {"task":280,"urlString":"https://one.example/1","windowType":"same window"},
    {"task":280,"urlString":"https://two.example/2","windowType":"new window"},
    {"task":280,"urlString":"https://three.example/3","windowType":"same window"},
    {"task":71,"infoValue":["a","b"],"headerMsg":"H"},
    {"task":71,"infoValue":["c"],"headerMsg":"second"},
    {"task":12,"anything":1},
    {"task":"280","urlString":"https://four.example/4","windowType":"new window"}
  ])");
  ASSERT_TRUE(action.openUrlTasks.has_value());
  // Asserted before indexing, because the expectations below read elements 0 and 1.
  ASSERT_EQ(action.openUrlTasks->size(), 2u);
  EXPECT_EQ((*action.openUrlTasks)[0].originalString(), "https://three.example/3");
  EXPECT_EQ((*action.openUrlTasks)[0].windowType().kind(), WindowType::Case::sameWindow);
  EXPECT_EQ((*action.openUrlTasks)[1].originalString(), "https://two.example/2");
  EXPECT_EQ((*action.openUrlTasks)[1].windowType().kind(), WindowType::Case::newWindow);
  // The blank after "b" is part of the expected value, and the second message ("c") must leave no
  // trace.
  EXPECT_EQ(action.infoValue, (ApprovalInfo{"a b ", "H"}));
}

TEST_F(ApprovalActionParserTest, ReplyTable) {
  struct Case {
    const char* name;
    const char* reply;
    std::optional<Error> error;
    // Left empty, this means that no link list may be returned at all, which differs from
    // expecting an empty list.
    std::optional<std::vector<WindowType::Case>> windows = std::nullopt;
    std::optional<ApprovalInfo> info = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"an empty list", "[]", std::nullopt},
      {"only a message", R"([{"task":71,"infoValue":[],"headerMsg":"Done"}])", std::nullopt, std::nullopt,
       ApprovalInfo{"", "Done"}},
      {"only a new window", R"([{"task":280,"urlString":"https://x.example/","windowType":"popup window"}])",
       std::nullopt, std::vector<WindowType::Case>{WindowType::Case::popupWindow}},
      {"an unknown window word opens a new window",
       R"([{"task":280,"urlString":"https://x.example/","windowType":"sideways"}])", std::nullopt,
       std::vector<WindowType::Case>{WindowType::Case::newWindow}},
      {"one object is no list", R"({"task":71,"infoValue":["a"],"headerMsg":"H"})",
       Error(ResponseError::invalidJSON)},
      {"a list with something else than objects", R"([{"task":71,"infoValue":["a"],"headerMsg":"H"},1])",
       Error(ResponseError::invalidJSON)},
      {"a link without window", R"([{"task":280,"urlString":"https://x.example/"}])",
       Error(ParserGeneralError::keyNotFound())},
      {"a message without header", R"([{"task":71,"infoValue":["a"]}])", Error(ParserGeneralError::keyNotFound())},
      {"a message whose lines are not all texts", R"([{"task":71,"infoValue":["a",1],"headerMsg":"H"}])",
       Error(ParserGeneralError::keyNotFound())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = parseError(c.reply);
    if (c.error) {
      EXPECT_EQ(error, c.error) << testing::describe(error);
      // A row that expects an error has no result to compare, and parsing it again would throw out
      // of the test.
      continue;
    }
    ASSERT_EQ(error, std::nullopt) << testing::describe(error);
    // Parsed a second time because parseError drops the result and keeps only the error.
    const auto action = parse(c.reply);
    if (c.windows) {
      ASSERT_TRUE(action.openUrlTasks.has_value());
      std::vector<WindowType::Case> windows;
      for (const auto& task : *action.openUrlTasks) windows.push_back(task.windowType().kind());
      EXPECT_EQ(windows, *c.windows);
    } else {
      EXPECT_FALSE(action.openUrlTasks.has_value());
    }
    // Compared in every successful row, so a row without info also proves that no message was made
    // up.
    EXPECT_EQ(action.infoValue, c.info);
  }
}

}  // namespace
}  // namespace omcore
