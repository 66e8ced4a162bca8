/*
 * Checks the markup kit's decoding, embed flags and page model through their public interface. The
 * first two tests run tables of inputs and name the failing row in the output; the page test
 * builds one small document from text.
 */
#include "omcore/page/services/MarkupKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace omcore::OMLKit {
namespace {

TEST(MarkupKitDecoding, ReplacesValidEscapesOnly) {
  // "100%" and "%zz%2" cover the two ways an escape can be invalid: too few characters left, and
  // characters that are not hexadecimal digits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Saved%20successfully", "Saved successfully"},
      {"a+b", "a+b"},
      {"100%", "100%"},
      {"%zz%2", "%zz%2"},
      {"%E2%9C%93 done", "\xE2\x9C\x93 done"},
      {"%2541", "%41"},      // decoded once
      {"%FF%FE", "%FF%FE"},  // bytes that are no UTF-8 leave the text as it was
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(urlDecoded(text), expected) << text;
  }
}

TEST(MarkupKitEmbed, FlagsComeFromTheirTwoQueryItems) {
  struct Case {
    std::string query;
    bool header, title;
  };
  // The rows mix item order, letter case and a leading "?", since none of these may change the
  // flags. In "%74rue" the escape is 7 * 16 + 4 = 116, the letter "t".
  const std::vector<Case> cases = {
      {"", false, false},
      {"om_showHeader=true&om_showTitle=true", true, true},
      {"?OM_SHOWHEADER=Yes&om_showtitle=1", true, true},
      {"om_showHeader=true", true, false},
      {"om_showTitle=no&om_showHeader=0", false, false},
      {"om_showTitle=%74rue", false, true},            // decoded before it is read
      {"om_showTitle=true&om_showTitle=false", false, true},  // the first counts
      {"om_showTitle", false, false},
      {"status=open&om_showHeader=TRUE&x=1", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EmbedProperties properties(c.query, c.query);
    EXPECT_EQ(properties.showHeader(), c.header);
    EXPECT_EQ(properties.showTitle(), c.title);
    EXPECT_EQ(properties.nonDecodedParamString(), c.query);
  }
}

TEST(MarkupKitPage, IsBuiltFromAnyRootNode) {
  Page page(XMLNode::node(std::string_view("<page name=\"Home\"><panel/></page>")));
  EXPECT_EQ(page.name(), "page");
  EXPECT_EQ(page.root().children().size(), 1u);
  // Building a page computes no digest; the field stays absent until someone assigns it.
  EXPECT_EQ(page.markupDigest, std::nullopt);
  page.markupDigest = "d41d8cd98f00b204e9800998ecf8427e";
  EXPECT_EQ(page.markupDigest, "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace omcore::OMLKit
