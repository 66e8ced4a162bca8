/*
 * Checks splitting against a table of patterns, texts and expected pieces, then rejection of
 * malformed patterns, use from several threads, and copies and moves.
 */
#include "omcore/core/RegularExpression.h"
#include "testing/ThrownError.h"

#include <gtest/gtest.h>

#include <thread>

namespace omcore {
namespace {

using Pieces = std::vector<std::string>;

TEST(RegularExpression, SplitKeepsEveryPieceBetweenMatches) {
  struct Case {
    std::string pattern;
    std::string text;
    Pieces expected;
  };
  // In "a;b" followed by this character, the last piece covers units 2 to 5, while the UTF-8 text
  // is 7 bytes long; mixing up the two counts would cut in the wrong place.
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units
  const Case cases[] = {
      {";", "a;;b;", {"a", "", "b", ""}},
      {";", "", {""}},
      {";", "abc", {"abc"}},
      {";", ";", {"", ""}},
      {";", "a;b" + emoji, {"a", "b" + emoji}},
      {";", emoji + ";" + emoji + emoji + ";x" + emoji, {emoji, emoji + emoji, "x" + emoji}},
      {";", "\xC3\xA9;\xE2\x82\xAC", {"\xC3\xA9", "\xE2\x82\xAC"}},
      {"\\s*,\\s*", "a , b,c", {"a", "b", "c"}},
      // The CSV pattern of offline lookup data: quote, comma, quote not preceded by a backslash.
      {R"re((?<!\\)",")re",
       R"re("one","two \",\" still two","three")re",
       {R"re("one)re", R"re(two \",\" still two)re", R"re(three")re"}},
      {emoji, "a" + emoji + "b", {"a", "b"}},
  };
  for (const Case& c : cases) {
    // Names the pattern and text in a failure message, since every case shares one expectation.
    SCOPED_TRACE(c.pattern + " on " + c.text);
    EXPECT_EQ(RegularExpression(c.pattern).split(c.text), c.expected);
  }
}

TEST(RegularExpression, InvalidPatternIsRejected) {
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { RegularExpression("(unclosed"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { RegularExpression("[z-a]"); }));
}

TEST(RegularExpression, OneInstanceSplitsOnSeveralThreads) {
  const RegularExpression comma(",");
  // One slot per thread, and the vector is not resized while they run, so counting needs no lock.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (comma.split("a,b,c") != Pieces{"a", "b", "c"}) ++wrong[t];
      }
    });
  }
  // The counts are read only after every thread has finished.
  for (auto& thread : threads) thread.join();
  for (int count : wrong) EXPECT_EQ(count, 0);
}

TEST(RegularExpression, CopiesShareTheCompiledPattern) {
  RegularExpression original(";");
  RegularExpression copy = original;
  RegularExpression moved = std::move(original);
  // The copy holds its own reference to the pattern, so moving from the original leaves it usable.
  EXPECT_EQ(copy.split("x;y"), (Pieces{"x", "y"}));
  EXPECT_EQ(moved.split("x;y"), (Pieces{"x", "y"}));
  EXPECT_EQ(copy.pattern(), ";");
}

}  // namespace
}  // namespace omcore
