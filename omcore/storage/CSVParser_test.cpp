/*
 * Checks the reader against a table of small texts, then the copying helper and the writer on
 * their own. Each table entry pairs a text with the headers and rows it must give, and one
 * parameterised test runs them all. The writer is checked by reading its output back and comparing
 * models.
 */
#include "omcore/storage/CSVParser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace omcore {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The name becomes part of the test's name, so it must be unique within the table and use only
// letters, digits and underscores.
struct CSVCase {
  std::string name;
  std::string text;
  std::vector<std::string> headers;
  Rows values;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo(const CSVCase& c, std::ostream* os) { *os << c.name; }

class CSVParserTest : public ::testing::TestWithParam<CSVCase> {};

TEST_P(CSVParserTest, ReadsHeadersAndRows) {
  const auto& c = GetParam();
  const CSVModel model = CSVParser::parse(c.text);
  EXPECT_EQ(model.headers, c.headers);
  EXPECT_EQ(model.values, c.values);
}

// The texts are C++ literals, so their backslashes are doubled. In
// FieldEndingInBackslashEndsAtSeparator the data line reads "a\\","b": the pair of backslashes
// gives one, and the quote after it is then unescaped and ends the field. In
// EscapedQuoteDoesNotEndField the line reads "a\",\"b", where both quotes are escaped, so one
// field a","b remains. MissingQuotesLoseEdgeCharacters shows abc,def losing a and f and staying
// one field.
INSTANTIATE_TEST_SUITE_P(
    Texts, CSVParserTest,
    ::testing::Values(
        CSVCase{"TwoRowsFinalLineFeed", "ID,Name\n\"1\",\"Alpha\"\n\"2\",\"Beta\"\n", {"ID", "Name"},
                {{"1", "Alpha"}, {"2", "Beta"}}},
        CSVCase{"EmptyMiddleField", "A,B,C\n\"x\",\"\",\"z\"", {"A", "B", "C"}, {{"x", "", "z"}}},
        CSVCase{"EscapedQuotes", "A\n\"\\\"word\\\"\"", {"A"}, {{"\"word\""}}},
        CSVCase{"CommaInsideField", "A,B\n\"a,b\",\"c\"", {"A", "B"}, {{"a,b", "c"}}},
        CSVCase{"EmptyHeaderDropped", "ID,,Name\n", {"ID", "Name"}, {}},
        CSVCase{"QuotedHeadersKeepQuotes", "\"ID\",\"Name\"\n", {"\"ID\"", "\"Name\""}, {}},
        CSVCase{"CRLFLinesGiveRows", "ID,Name\r\n\"1\",\"Alpha\"\r\n\"2\",\"Beta\"\r\n", {"ID", "Name"},
                {{"1", "Alpha"}, {"2", "Beta"}}},
        CSVCase{"BlankLinesSkipped", "A\n\n\"1\"\n\n\r\n\"2\"\n", {"A"}, {{"1"}, {"2"}}},
        CSVCase{"LeadingLineFeed", "\nA\n\"1\"", {"A"}, {{"1"}}},
        CSVCase{"BackslashEscapingNothingDropped", "A\n\"a\\b\"", {"A"}, {{"ab"}}},
        CSVCase{"EscapedBackslash", "A\n\"a\\\\b\"", {"A"}, {{"a\\b"}}},
        CSVCase{"FieldEndingInBackslashEndsAtSeparator", "A,B\n\"a\\\\\",\"b\"", {"A", "B"}, {{"a\\", "b"}}},
        CSVCase{"EscapedQuoteDoesNotEndField", "A\n\"a\\\",\\\"b\"", {"A"}, {{"a\",\"b"}}},
        CSVCase{"TrailingBackslashDropped", "A\n\"a\\", {"A"}, {{"a"}}},
        CSVCase{"NoLine", "", {}, {{}}},
        CSVCase{"OnlyLineFeeds", "\n\r\n\n", {}, {{}}},
        CSVCase{"HeaderOnly", "Key,Price,When", {"Key", "Price", "When"}, {}},
        CSVCase{"LoneQuoteLineSkipped", "A\n\"\n\"1\"", {"A"}, {{"1"}}},
        CSVCase{"TwoQuotesGiveOneEmptyField", "A\n\"\"", {"A"}, {{""}}},
        CSVCase{"MissingQuotesLoseEdgeCharacters", "A,B\nabc,def", {"A", "B"}, {{"bc,de"}}},
        CSVCase{"RowsOfOtherLengthsKept", "A,B\n\"1\"\n\"1\",\"2\",\"3\"", {"A", "B"}, {{"1"}, {"1", "2", "3"}}},
        CSVCase{"CROnlyInsideLineKept", "A\n\"a\rb\"", {"A"}, {{"a\rb"}}}),
    [](const auto& info) { return info.param.name; });

TEST(CSVParser, ConvertStringFromCopiesInOrder) {
  std::string source = "abcdef";
  const std::vector<std::string_view> pieces{std::string_view(source).substr(0, 2), std::string_view(source).substr(4)};
  auto copies = CSVParser::convertStringFrom(pieces);
  // The views still point into source, so results that merely referred to it would now read as z
  // characters.
  source.assign("zzzzzz");
  EXPECT_EQ(copies, (std::vector<std::string>{"ab", "ef"}));
  EXPECT_TRUE(CSVParser::convertStringFrom({}).empty());
}

TEST(CSVParser, FormatReadsBackEqual) {
  // The last row holds the hard cases: an empty field, a field that is exactly the separator, and
  // a backslash followed by a quote.
  const CSVModel model{{"Key", "Name", "Note"},
                       {{"k1", "a,b", "say \"hi\""}, {"k2", "back\\slash", "ends\\"}, {"", "\",\"", "\\\""}}};
  const std::string text = CSVParser::format(model);
  EXPECT_EQ(text.substr(0, 14), "Key,Name,Note\n");
  EXPECT_EQ(CSVParser::parse(text), model);
}

}  // namespace
}  // namespace omcore
