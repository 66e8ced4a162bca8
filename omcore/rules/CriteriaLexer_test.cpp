/*
 * Pins down how CriteriaLexer cuts a criteria text into tokens, where each token starts, and which
 * characters it refuses. The first test runs a table of texts through CriteriaLexer::tokens and
 * compares kinds and number texts. Because token equality ignores positions, a second test steps
 * through nextToken to check those. The last two expect a thrown CriteriaError, which
 * testing::criteriaErrorOf hands back as a value to compare.
 */
#include "omcore/rules/CriteriaLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/CriteriaTesting.h"

namespace omcore {
namespace {

using Kind = CriteriaToken::Kind;

// Builds an expected token. Position 0 is only a filler, since operator== does not look at it.
CriteriaToken lexed(Kind kind, std::string text = {}) { return CriteriaToken{kind, std::move(text), 0}; }

// Joins the descriptions of the tokens for failure messages, so a mismatch shows what was read
// rather than raw bytes.
std::string lexerListText(const std::vector<CriteriaToken>& tokens) {
  std::string text;
  for (const CriteriaToken& token : tokens) text += describeToken(token) + " ";
  return text;
}

// One row of the table: a text and the tokens it must give. An empty list means that the whole
// text is passed over.
struct LexerCase {
  std::string query;
  std::vector<CriteriaToken> tokens;  // without the final end
};

// The table holds edge cases as well as keywords. A blank splits an operator, so "! =" gives only
// the negation and the lone "=" vanishes. In "see 12 == (5)" the word starting with "s" swallows
// everything before the bracket, so 12 and "==" are lost and three tokens remain.
TEST(CriteriaLexer, ReadsEveryTokenOfTheLanguage) {
  const std::vector<LexerCase> cases{
      {"", {}},
      {"    ", {}},
      {"(12 == 5)", {lexed(Kind::lBracket), lexed(Kind::field, "12"), lexed(Kind::equals), lexed(Kind::field, "5"), lexed(Kind::rBracket)}},
      {"12 != 3", {lexed(Kind::field, "12"), lexed(Kind::notEquals), lexed(Kind::field, "3")}},
      {"! =", {lexed(Kind::logicalNOT)}},
      {"<>", {lexed(Kind::lesserThan), lexed(Kind::greaterThan)}},
      {"=<", {lexed(Kind::lesserThan)}},
      {"<= >= < >", {lexed(Kind::lesserThanAndEquals), lexed(Kind::greaterThanAndEquals), lexed(Kind::lesserThan), lexed(Kind::greaterThan)}},
      {"1&&2||!3", {lexed(Kind::field, "1"), lexed(Kind::logicalAND), lexed(Kind::field, "2"), lexed(Kind::logicalOR), lexed(Kind::logicalNOT), lexed(Kind::field, "3")}},
      {"1 & 2 | 3 = 4", {lexed(Kind::field, "1"), lexed(Kind::field, "2"), lexed(Kind::field, "3"), lexed(Kind::field, "4")}},
      {"a = 5", {lexed(Kind::field, "5")}},
      {"Today", {}},
      {"today", {lexed(Kind::today)}},
      {"isnull", {lexed(Kind::Is), lexed(Kind::null)}},
      {"index", {lexed(Kind::In)}},
      {"id", {}},
      {"in last 7 days", {lexed(Kind::In), lexed(Kind::last), lexed(Kind::field, "7"), lexed(Kind::days)}},
      {"7days", {lexed(Kind::field, "7"), lexed(Kind::days)}},
      {"12.startsWith(3)", {lexed(Kind::field, "12"), lexed(Kind::dot), lexed(Kind::startsWith), lexed(Kind::lBracket), lexed(Kind::field, "3"), lexed(Kind::rBracket)}},
      {"12.endsWith(3) 1.contains(2)", {lexed(Kind::field, "12"), lexed(Kind::dot), lexed(Kind::endsWith), lexed(Kind::lBracket), lexed(Kind::field, "3"), lexed(Kind::rBracket),
                                        lexed(Kind::field, "1"), lexed(Kind::dot), lexed(Kind::contains), lexed(Kind::lBracket), lexed(Kind::field, "2"), lexed(Kind::rBracket)}},
      {"see 12 == (5)", {lexed(Kind::lBracket), lexed(Kind::field, "5"), lexed(Kind::rBracket)}},
      {"contains 12", {}},
      {".5", {lexed(Kind::dot), lexed(Kind::field, "5")}},
      {"1.2.3", {lexed(Kind::field, "1.2.3")}},
      {"12.", {lexed(Kind::field, "12"), lexed(Kind::dot)}},
      {"12.5.", {lexed(Kind::field, "12.5"), lexed(Kind::dot)}},
      {"next last this week weeks month months year years yesterday tomorrow ago not null",
       {lexed(Kind::next), lexed(Kind::last), lexed(Kind::this_), lexed(Kind::week), lexed(Kind::weeks), lexed(Kind::month),
        lexed(Kind::months), lexed(Kind::year), lexed(Kind::years), lexed(Kind::yesterday), lexed(Kind::tomorrow), lexed(Kind::ago),
        lexed(Kind::not_), lexed(Kind::null)}},
      {"day weekly Null", {}},
      // Tabs and line breaks separate tokens as spaces do.
      {"12\t==\r\n5", {lexed(Kind::field, "12"), lexed(Kind::equals), lexed(Kind::field, "5")}},
      // Numbers of other scripts are numbers too; a digit with a combining mark is one character.
      {"\xd9\xa3 == \xe2\x85\xa0", {lexed(Kind::field, "\xd9\xa3"), lexed(Kind::equals), lexed(Kind::field, "\xe2\x85\xa0")}},
      {"1\xcc\x81", {lexed(Kind::field, "1\xcc\x81")}},
  };
  for (const LexerCase& c : cases) {
    std::vector<CriteriaToken> expected = c.tokens;
    // tokens() includes the closing end token, so it is added here once instead of in each row.
    expected.push_back(lexed(Kind::end));
    const std::vector<CriteriaToken> actual = CriteriaLexer::tokens(c.query);
    EXPECT_EQ(actual, expected) << "\"" << c.query << "\" gave " << lexerListText(actual);
  }
}

// The accented letter takes two bytes but counts as one character, so 12 starts at 3, where a byte
// offset would be 4. The text has ten characters, hence end at position 10, and asking again must
// not move it.
TEST(CriteriaLexer, KeepsAnsweringEndAndTellsWhereEachTokenStarts) {
  CriteriaLexer lexer("(\xc3\xa9 12 >= 5");
  const std::vector<std::int64_t> positions{0, 3, 6, 9};  // in characters, not bytes
  for (std::int64_t position : positions) EXPECT_EQ(lexer.nextToken().position, position);
  for (int i = 0; i < 3; ++i) {
    const CriteriaToken token = lexer.nextToken();
    EXPECT_EQ(token.kind, Kind::end);
    EXPECT_EQ(token.position, 10);
  }
}

// Each row pairs a text with the index of its first refused character: in "12 == -5" the minus is
// character 6. The whole error is compared, so its message must be empty too.
TEST(CriteriaLexer, RefusesCharactersTheLanguageHasNoUseFor) {
  const std::vector<std::pair<std::string, std::int64_t>> cases{
      {"12 == -5", 6}, {"12 == '5'", 6}, {"1,2", 1}, {"12 == 5;", 7}, {"12_3", 2}, {"\xe2\x82\xac", 0}, {"12 == 5 # x", 8},
  };
  for (const auto& [query, position] : cases) {
    const CriteriaError error = testing::criteriaErrorOf([&] { (void)CriteriaLexer::tokens(query); });
    EXPECT_EQ(error, (CriteriaError{CriteriaError::Kind::unexpectedCharacter, position, ""})) << query << ": " << errorDescription(error);
  }
}

// The byte 0xFF cannot occur in well-formed UTF-8. Only the kind of the error is checked here, not
// its position.
TEST(CriteriaLexer, IllFormedUTF8ReadsAsReplacementCharactersAndIsRefused) {
  const CriteriaError error = testing::criteriaErrorOf([] { (void)CriteriaLexer::tokens("12 == \xff"); });
  EXPECT_EQ(error.kind, CriteriaError::Kind::unexpectedCharacter);
}

}  // namespace
}  // namespace omcore
