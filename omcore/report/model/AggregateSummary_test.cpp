/*
 * Checks how summary rows are read from a reply and how a Group looks them up by column. The
 * parser cases turn literal JSON into a JSONDictionary and compare the whole result, or the thrown
 * error, of parse() and parseForGroup(). The Group cases build groups by hand from records that
 * carry only an id, so order and lookup are tested without a parser.
 */
#include "omcore/report/model/AggregateSummary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "testing/Await.h"

namespace omcore {
namespace {

JSONDictionary aggregateTestObject(const char* json) { return JSONDictionary(nlohmann::ordered_json::parse(json)); }

Record aggregateTestRecord(const std::string& id) {
  Record record;
  record.recordID = id;
  return record;
}

// Keeps list order and repeated ids, so a comparison notices a reordered or dropped record.
std::vector<std::string> aggregateTestIDs(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.recordID);
  return ids;
}

TEST(AggregateSummaryParserTest, BothListFormsReadTheirOwnKeys) {
  using Info = AggregateSummaryInfo;
  struct Case {
    const char* reply;
    bool forGroup;
    std::vector<Info> expected;
  };
  // An entry without a column name is dropped: the first row has two entries and yields one Info.
  // The second row has upper-case keys under the group's list, so both entries drop out and the
  // result is empty rather than an error. Numbers and booleans become text, 12.5 giving "12.5" and
  // true giving "1".
  const Case cases[] = {
      {R"({"colAggrData": [{"COL_NAME": "Amount", "SUM": "400"}, {"AVG": "3"}]})", false,
       {Info("Amount", std::nullopt, std::nullopt, std::nullopt, "400")}},
      {R"({"aggregate_data": [{"COL_NAME": "Amount", "SUM": "400"}, {"AVG": "3"}]})", true, {}},
      {R"({"aggregate_data": [{"column_name": "Price", "avg": 12.5, "min": 3, "max": "9", "sum": true}]})", true,
       {Info("Price", "12.5", "3", "9", "1")}},
      {R"({"colAggrData": [{"COL_NAME": 7, "MAX": "x"}, {"COL_NAME": "B", "MIN": null}]})", false,
       {Info("7", std::nullopt, std::nullopt, "x"), Info("B")}},
      {R"({"colAggrData": []})", false, {}},
      {R"({"colAggrData": [{"column_name": "lower keys are not read here"}]})", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    AggregateSummaryParser parser(aggregateTestObject(c.reply));
    EXPECT_EQ(c.forGroup ? parser.parseForGroup() : parser.parse(), c.expected);
  }
}

TEST(AggregateSummaryParserTest, AMissingOrIllShapedListFails) {
  struct Case {
    const char* reply;
    bool forGroup;
    const char* key;
  };
  // An absent list, an object in its place and a list of non-objects such as [1, 2] fail alike,
  // naming the list's key. Rows two and three hold the other form's list, so neither method may
  // fall back to it.
  const Case cases[] = {
      {R"({})", false, "colAggrData"},
      {R"({"aggregate_data": [{"column_name": "A"}]})", false, "colAggrData"},
      {R"({"colAggrData": [{"COL_NAME": "A"}]})", true, "aggregate_data"},
      {R"({"colAggrData": {"COL_NAME": "A"}})", false, "colAggrData"},
      {R"({"aggregate_data": [1, 2]})", true, "aggregate_data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    AggregateSummaryParser parser(aggregateTestObject(c.reply));
    auto error = omcore::testing::thrownError([&] { (void)(c.forGroup ? parser.parseForGroup() : parser.parse()); });
    EXPECT_EQ(error, Error(ParsingError::valueNotFound(c.key)));
  }
}

TEST(GroupTest, SummariesAbsentEmptyOrKeyedByColumnWithTheLaterWinning) {
  const Group withoutSummaries(true, {"Region"}, "North", {aggregateTestRecord("1")}, std::nullopt);
  EXPECT_FALSE(withoutSummaries.aggregateInfoDict());
  EXPECT_FALSE(withoutSummaries.summaryInfo("Amount"));
  EXPECT_TRUE(withoutSummaries.showRecordsCount());
  EXPECT_EQ(withoutSummaries.identifier(), "North");
  EXPECT_EQ(withoutSummaries.fieldLinkNames(), std::vector<std::string>{"Region"});

  // An empty list differs from no list: the dictionary exists but has no entries.
  const Group emptySummaries(false, {}, "", {}, std::vector<AggregateSummaryInfo>{});
  ASSERT_TRUE(emptySummaries.aggregateInfoDict());
  EXPECT_TRUE(emptySummaries.aggregateInfoDict()->empty());
  EXPECT_FALSE(emptySummaries.summaryInfo("Amount"));

  const Group repeated(false, {}, "", {},
                       std::vector<AggregateSummaryInfo>{AggregateSummaryInfo("Amount", "1"), AggregateSummaryInfo("Qty", "2"),
                                                         AggregateSummaryInfo("Amount", "9")});
  ASSERT_TRUE(repeated.aggregateInfoDict());
  // Three summaries over two names leave two entries, the second "Amount" replacing "1" with "9".
  EXPECT_EQ(repeated.aggregateInfoDict()->size(), 2u);
  EXPECT_EQ(repeated.summaryInfo("Amount"), AggregateSummaryInfo("Amount", "9"));
  EXPECT_EQ(repeated.summaryInfo("Qty"), AggregateSummaryInfo("Qty", "2"));
  // Column names are matched with their case.
  EXPECT_FALSE(repeated.summaryInfo("amount"));
}

TEST(GroupTest, AppendRecordsKeepsOrder) {
  Group group(false, {}, "g", {aggregateTestRecord("1"), aggregateTestRecord("2")}, std::nullopt);
  group.appendRecords({});
  EXPECT_EQ(aggregateTestIDs(group.records()), (std::vector<std::string>{"1", "2"}));
  // Id "1" is already in the group and is still added, because appending does not merge records by
  // id.
  group.appendRecords({aggregateTestRecord("3"), aggregateTestRecord("1")});
  EXPECT_EQ(aggregateTestIDs(group.records()), (std::vector<std::string>{"1", "2", "3", "1"}));
}

}  // namespace
}  // namespace omcore
