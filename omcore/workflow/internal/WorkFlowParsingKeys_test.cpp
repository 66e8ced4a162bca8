/*
 * Pins down the key texts of a task object and the reading of its row number, the latter through a
 * table of texts with their expected results.
 */
#include "omcore/workflow/internal/WorkFlowParsingKeys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace omcore::detail {
namespace {

TEST(WorkFlowParsingKeys, TheNineteenKeyTextsOfATaskObject) {
  const WorkFlowParsingKeys keys;
  const std::array<std::string_view, 19> expected{
      "task",        "type",          "field_name", "fieldName", "subFieldName", "field_value",
      "text",        "individual_field_value", "subFormName", "row_number", "alert_message", "infoValue",
      "error",       "message",       "url",        "window_type", "iframe_name", "field_alert_values",
      "ALLOW_OTHER_CHOICES"};
  EXPECT_EQ(keys.all(), expected);
  EXPECT_EQ(keys.fieldName, "field_name");
  EXPECT_EQ(keys.fieldNameOverride, "fieldName");
  EXPECT_EQ(keys.iframeName, "iframe_name");
  const auto all = keys.all();
  // A set drops equal texts, so the sizes agree only while no two keys share a text.
  EXPECT_EQ(std::set<std::string_view>(all.begin(), all.end()).size(), all.size());
}

TEST(WorkFlowParsingKeys, RowNumberIsTheNumberAfterTheLastUnderscore) {
  struct Row {
    std::string text;
    std::int64_t row;
  };
  // The two overflowing rows take different paths: 9223372036854775808 still fits the unsigned
  // magnitude and fails the range check, while the longer number already makes from_chars report
  // an error. In "row_3_" the 3 does not count, because nothing follows the last underscore.
  const std::vector<Row> rows{
      {"row_3", 3},
      {"a_b_12", 12},
      {"12", 12},
      {"0", 0},
      {"abc", -1},
      {"", -1},
      {"row_", -1},
      {"row_3_", -1},
      {"row_3a", -1},
      {"row_ 3", -1},
      {"row_3 ", -1},
      {"row_+4", 4},
      {"row_-2", -2},
      {"row_-", -1},
      {"row_٣", -1},                    // an Arabic-Indic digit is no ASCII digit
      {"row_9223372036854775807", 9223372036854775807},
      {"row_9223372036854775808", -1},  // past the 64-bit range
      {"row_99999999999999999999999", -1},
      {"3_row", -1},
  };
  // The text is printed on a mismatch, since all rows share this one expectation.
  for (const Row& row : rows) EXPECT_EQ(WorkFlowParsingKeys::rowNumberFrom(row.text), row.row) << row.text;
}

}  // namespace
}  // namespace omcore::detail
