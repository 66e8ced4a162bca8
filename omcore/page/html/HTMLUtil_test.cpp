/*
 * Runs both text functions over tables of inputs and exact expected results, which pin down the
 * edges of the patterns: letter case, quoting, missing closing tags and repeated names.
 */
#include "omcore/page/html/HTMLUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace omcore {
namespace {

using Dictionary = std::map<std::string, std::string>;

TEST(HTMLUtilAnchor, ReadsAttributesAndInnerText) {
  // A nullopt row expects no anchor match at all, which is different from an empty dictionary.
  // Where href appears twice, the pairs are stored in order, so 'z' replaces 'x'.
  const std::vector<std::pair<std::string, std::optional<Dictionary>>> cases = {
      {"<a href='x' title=\"y\">Go</a>", Dictionary{{"href", "x"}, {"title", "y"}, {"linkname", "Go"}}},
      {"<a href='x'/>", Dictionary{{"href", "x"}}},
      {"<a href='x'>", Dictionary{{"href", "x"}}},
      {"text <a href = 'x' href='z'>Two words</a> after", Dictionary{{"href", "z"}, {"linkname", "Two words"}}},
      {"<a linkname='attr'>inner</a>", Dictionary{{"linkname", "inner"}}},
      // An empty inner text takes the pattern's empty branch: no "linkname".
      {"<a href='x'></a>", Dictionary{{"href", "x"}}},
      {"<A HREF='x'>Go</A>", std::nullopt},
      {"no anchor here", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // Names the input in a failure, since the compared dictionaries alone don't show which row
    // broke.
    SCOPED_TRACE(text);
    EXPECT_EQ(HTMLUtil::getDictionary(text), expected);
  }
}

TEST(HTMLUtilImages, ReplacesImageTagsByTheirSource) {
  // The row with umlauts guards the offsets: "ü" takes two bytes in UTF-8, so its tag begins at
  // offset 2, and counting characters instead would cut the text in the wrong place.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a<img src='p.png'></img>b", "ap.pngb"},
      {"a<img src=\"p.png\">b", "ap.pngb"},
      {"<img alt=x src = 'q.png' width=3/><img src='r.png'>", "q.pngr.png"},
      {"<img src=p.png>", "<img src=p.png>"},  // unquoted sources are not read
      {"<IMG src='p.png'>", "<IMG src='p.png'>"},
      {"no images", "no images"},
      {"ü<img src='ä.png'>ö", "üä.pngö"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(HTMLUtil::extractSourcePath(text), expected) << text;
  }
}

}  // namespace
}  // namespace omcore
