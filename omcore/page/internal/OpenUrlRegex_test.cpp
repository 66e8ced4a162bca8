#include "omcore/page/internal/OpenUrlRegex.h"

#include <gtest/gtest.h>

namespace omcore::detail {
namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units, four bytes

TEST(OpenUrlRegex, GroupsGiveTheirTextAndByteRange) {
  // Offsets come from ICU in UTF-16 units; the ranges must be bytes of the UTF-8 text.
  const std::string text = kEmoji + "/o\xC3\xA9/" + kEmoji + "x";
  auto m = openUrlFirstMatch(R"(^(.*?)\/(.*?)\/(.+)(z)?$)", text, false);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->groups.size(), 5u);
  EXPECT_EQ(m->text(1), kEmoji);
  EXPECT_EQ(m->text(2), "o\xC3\xA9");
  EXPECT_EQ(m->text(3), kEmoji + "x");
  ASSERT_TRUE(m->groups[3]);
  EXPECT_EQ(text.substr(m->groups[3]->begin, m->groups[3]->end - m->groups[3]->begin), kEmoji + "x");
  EXPECT_EQ(m->groups[2]->begin, 5u);
  EXPECT_FALSE(m->groups[4]);  // did not take part
  EXPECT_EQ(m->text(4), "");
  EXPECT_FALSE(m->matchedSomething(4));
  EXPECT_EQ(m->text(9), "");
}

TEST(OpenUrlRegex, InlineCaseFoldingIsScopedToItsGroup) {
  EXPECT_TRUE(openUrlFirstMatch(R"(^a((?i)b)c$)", "aBc", false));
  EXPECT_FALSE(openUrlFirstMatch(R"(^a((?i)b)c$)", "aBC", false));
  EXPECT_TRUE(openUrlFirstMatch(R"(^a(?i)bc$)", "aBC", false));
}

TEST(OpenUrlRegex, DotAllIsTheOnlyOption) {
  EXPECT_FALSE(openUrlFirstMatch("^a.b$", "a\nb", false));
  EXPECT_TRUE(openUrlFirstMatch("^a.b$", "a\nb", true));
  EXPECT_FALSE(openUrlFirstMatch("^A$", "a", true));
}

TEST(OpenUrlRegex, FailuresAreNoMatch) {
  EXPECT_FALSE(openUrlFirstMatch("(", "(", true));              // does not compile
  EXPECT_FALSE(openUrlFirstMatch("a", "a\xFF", true));          // not UTF-8
  EXPECT_TRUE(openUrlAllMatches("(", "((", true).empty());
  // Catastrophic backtracking ends at the step limit as no match, in bounded time.
  EXPECT_FALSE(openUrlFirstMatch(R"(^(a*)*b$)", std::string(64, 'a'), false));
}

TEST(OpenUrlRegex, AllMatchesInOrder) {
  auto matches = openUrlAllMatches(R"((?:\?|\&)(.*?)=)", "/x?a=1&bb=2&=3", true);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].text(1), "a");
  EXPECT_EQ(matches[1].text(1), "bb");
  EXPECT_EQ(matches[2].text(1), "");
}

TEST(OpenUrlRegex, LiteralsMatchThemselves) {
  for (const std::string& text : {std::string("https://a.b:8/x?y=(1)[2]{3}*+|^$\\E\\Q"), std::string("\xC3\xA9.x")}) {
    std::string pattern = "^" + openUrlRegexLiteral(text) + "$";
    EXPECT_TRUE(openUrlFirstMatch(pattern, text, false)) << pattern;
  }
  EXPECT_FALSE(openUrlFirstMatch("^" + openUrlRegexLiteral("a.b") + "$", "aXb", false));
}

}  // namespace
}  // namespace omcore::detail
