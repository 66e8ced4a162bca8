#include "omcore/page/internal/OpenUrlRegex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

TEST(OpenUrlRegex, PatternsServeManyThreadsAndManyAddresses) {
  // Compiled patterns are kept and shared: threads searching at once with the same and with
  // different patterns (more than are kept, as when the platform address keeps changing) each get
  // their own answers.
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 300; ++i) {
        const std::string host = "h" + std::to_string((i * 7 + t) % 300) + ".example";
        const std::string pattern = "^https://" + openUrlRegexLiteral(host) + "/(.+)$";
        auto hit = openUrlFirstMatch(pattern, "https://" + host + "/p" + std::to_string(i), false);
        if (!hit || hit->text(1) != "p" + std::to_string(i)) ++wrong[t];
        if (openUrlFirstMatch(pattern, "https://other.example/p", false)) ++wrong[t];
        if (openUrlFirstMatch("^a.b$", "a\nb", i % 2 == 0).has_value() != (i % 2 == 0)) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace omcore::detail
