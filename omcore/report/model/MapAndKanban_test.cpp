/*
 * Checks that map records are grouped by exact position and that kanban replies become columns
 * with the right cards, counts and end-of-page flag. Map tests build records directly and compare
 * their IDs. Kanban tests write replies as JSON text, which the fixture turns into a parser with
 * two known categories; the result or the thrown error is then compared with a table row.
 */
#include "omcore/report/model/MapAndKanban.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// Sets just the ID and the position, the two things the map tests look at.
Record mapTestRecord(const std::string& id, std::optional<RecordLocation> location) {
  Record record;
  record.recordID = id;
  record.location = location;
  return record;
}

std::vector<std::string> mapTestIDs(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.recordID);
  return ids;
}

TEST(MapParserTest, RecordsAreFiledByExactPosition) {
  // Record 4 has no position and is left out. The signed zeros check that 0.0 and -0.0 count as
  // one coordinate, which makes three distinct positions from six placed records.
  const MapParser parser{{mapTestRecord("1", RecordLocation{12.5, 77.25}), mapTestRecord("2", RecordLocation{12.5, 77.25}),
                          mapTestRecord("3", RecordLocation{0.0, 0.0}), mapTestRecord("4", std::nullopt),
                          mapTestRecord("5", RecordLocation{-0.0, 5.0}), mapTestRecord("6", RecordLocation{0.0, 5.0}),
                          mapTestRecord("7", RecordLocation{-0.0, -0.0})}};
  const auto map = parser.parse();
  ASSERT_EQ(map.recordsDictionary.size(), 3u);
  // Entries follow the first occurrence of their position, so 7 moves up beside 3, ahead of 5 and
  // 6.
  EXPECT_EQ(mapTestIDs(map.allRecords()), (std::vector<std::string>{"1", "2", "3", "7", "5", "6"}));
  struct Case {
    RecordLocation at;
    std::optional<std::vector<std::string>> ids;
  };
  // A tiny difference in latitude or swapped coordinates finds nothing, while either sign of zero
  // finds the same entry.
  const Case cases[] = {
      {{12.5, 77.25}, std::vector<std::string>{"1", "2"}},
      {{12.5000001, 77.25}, std::nullopt},
      {{0.0, 0.0}, std::vector<std::string>{"3", "7"}},
      {{-0.0, 0.0}, std::vector<std::string>{"3", "7"}},
      {{0.0, 5.0}, std::vector<std::string>{"5", "6"}},
      {{5.0, 0.0}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = map.records(c.at);
    EXPECT_EQ(found.has_value(), c.ids.has_value());
    if (found && c.ids) {
      EXPECT_EQ(mapTestIDs(*found), *c.ids);
    }
  }
  EXPECT_TRUE(MapParser{}.parse().recordsDictionary.empty());
  EXPECT_TRUE(MapParser{{mapTestRecord("1", std::nullopt)}}.parse().allRecords().empty());
}

class KanbanParserTest : public ::testing::Test {
 protected:
  KanbanParser parser(const char* kanbanData) const {
    ReportMeta meta;
    meta.columns = {Column("Task", "Task", ColumnType::singleline, ColumnProperty::none(), true, true,
                           ColumnAccessType::report)};
    std::vector<JSONDictionary> entries;
    for (auto& entry : nlohmann::ordered_json::parse(kanbanData)) {
      // JSONDictionary entries are built from objects, so other array elements are dropped here,
      // before the parser sees them.
      if (entry.is_object()) entries.emplace_back(entry);
    }
    return KanbanParser{std::make_shared<const ReportInfo>(std::nullopt, "acme", "tasks", "Board", ComponentType::kanban,
                                                          std::nullopt, std::nullopt, false, std::nullopt),
                        meta,
                        nullptr,
                        {{"todo", KanbanCategory("todo", "To do", 1)}, {"7", KanbanCategory("7", "Seven", 2)}},
                        std::move(entries)};
  }

  // Builds a JSON list of records with the IDs 0 to count - 1; a count of 0 gives "[]".
  static std::string records(int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i) list += std::string(i ? "," : "") + R"({"ID": ")" + std::to_string(i) + R"(", "Task": "t"})";
    return list + "]";
  }
};

TEST_F(KanbanParserTest, PageEndAndCountTable) {
  struct Case {
    std::string entry;
    std::size_t records;
    bool last;
    std::optional<std::int64_t> count;
  };
  // Twenty records mean that more may follow, nineteen that the column has ended, whatever "count"
  // says: the fifth row has three records and a count of 3. Records are summed over the items of
  // an entry, and items whose "data" is missing or not a list are passed over. A count of "12" is
  // read as a number, while "twelve" leaves the total unset without failing. The key 7 is looked
  // up as "7".
  const Case cases[] = {
      {R"({"key": "todo", "count": 40, "records": [{"data": )" + records(20) + "}]}", 20, false, 40},
      {R"({"key": "todo", "records": [{"data": )" + records(19) + "}]}", 19, true, std::nullopt},
      {R"({"key": "todo", "count": "12", "records": []})", 0, true, 12},
      {R"({"key": "todo", "count": "twelve", "records": [{"data": )" + records(10) + R"(}, {"data": )" + records(10) +
           "}]}",
       20, false, std::nullopt},
      {R"({"key": "todo", "count": 3, "records": [{"note": 1}, {"data": "x"}, {"data": )" + records(3) + "}]}", 3, true, 3},
      {R"({"key": 7, "records": [{"data": )" + records(2) + "}]}", 2, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string data = "[" + c.entry + "]";
    const auto result = parser(data.c_str()).parse();
    ASSERT_EQ(result.size(), 1u);
    const auto& kanban = result.begin()->second;
    EXPECT_EQ(result.begin()->first, kanban.kanbanCategory.key);
    EXPECT_EQ(kanban.records.size(), c.records);
    EXPECT_EQ(kanban.isLastReached, c.last);
    EXPECT_EQ(kanban.totalRecordsCount, c.count);
    EXPECT_FALSE(kanban.isKanbanDataFetchedInBackground);
    EXPECT_TRUE(kanban.isInitialKanbanDataFetched);
  }
}

// One bad entry fails the whole reply, whereas a repeated key is allowed.
TEST_F(KanbanParserTest, FailuresAndRepeatedKeys) {
  struct Case {
    const char* data;
    Error expected;
  };
  // In the last row the first entry is valid, but the record without an ID in the second still
  // makes parse() throw.
  const Case cases[] = {
      {R"([{"key": "later", "records": []}])", ParsingError::valueNotFound("later")},
      {R"([{"records": []}])", ParsingError::valueNotFound("key")},
      {R"([{"key": "todo"}])", ParsingError::valueNotFound("records")},
      {R"([{"key": "todo", "records": {"data": []}}])", ParsingError::valueNotFound("records")},
      {R"([{"key": "todo", "records": []}, {"key": "todo", "records": [{"data": [{"Task": "no id"}]}]}])",
       ParsingError::valueNotFound("ID")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(omcore::testing::thrownError([&] { (void)parser(c.data).parse(); }), c.expected);
  }
  // The later entry replaces the earlier one instead of being merged with it, so the total is 2
  // and not 3.
  const auto repeated =
      parser(R"([{"key": "todo", "count": 1, "records": []}, {"key": "todo", "count": 2, "records": []}])").parse();
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated.at("todo").totalRecordsCount, 2);
  EXPECT_TRUE(parser("[]").parse().empty());
}

}  // namespace
}  // namespace omcore
