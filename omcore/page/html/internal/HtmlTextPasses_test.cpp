#include "omcore/page/html/internal/HtmlTextPasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/page/html/DOM.h"

namespace omcore::detail {
namespace {

// What a reader makes of `written` standing as the value of attribute "x" in `quote`.
std::string passesAttributeReadBack(const std::string& written, char quote) {
  const std::string q(1, quote);
  auto anchors = HTMLReader::parse("<a x=" + q + written + q + ">t</a>")->getElementsByTag("a");
  return anchors.empty() ? std::string("(no anchor)") : anchors.front()->attr("x");
}

// What a reader makes of `written` as the text of a paragraph.
std::string passesTextReadBack(const std::string& written) {
  auto paragraphs = HTMLReader::parse("<p>" + written + "</p>")->getElementsByTag("p");
  return paragraphs.empty() ? std::string("(no paragraph)") : paragraphs.front()->text();
}

struct PassesValueCase {
  std::string value;
  std::string written;  // "" when only the read-back is checked
};

TEST(HtmlTextPasses, AttributeValuesReadBackAsThemselves) {
  const std::vector<PassesValueCase> cases = {
      // Plain values keep their bytes.
      {"https://x.test/p?a=1&b=2", "https://x.test/p?a=1&b=2"},
      {"o&&a&&f&&", "o&&a&&f&&"},
      {"a'b", "a&#39;b"},
      // A reference the reader would decode: every such "&" escaped, the rest once.
      {"x<&not;", "x&lt;&amp;not;"},
      {"&not'<", "&amp;not&#39;&lt;"},
      {"&amp;<", "&amp;amp;&lt;"},
      {"a&#39;b'", "a&amp;#39;b&#39;"},
      {"&lt;&quot;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string written = htmlAttributeValueText(c.value, '\'');
    if (!c.written.empty()) {
      EXPECT_EQ(written, c.written);
    }
    EXPECT_EQ(passesAttributeReadBack(written, '\''), c.value);
    EXPECT_EQ(passesAttributeReadBack(htmlAttributeValueText(c.value, '"'), '"'), c.value);
  }
}

TEST(HtmlTextPasses, TextContentReadsBackAsItself) {
  const std::vector<PassesValueCase> cases = {
      {"Fish & Chips", "Fish & Chips"},
      {"a<b", "a&lt;b"},
      {"x<&not;", "x&lt;&amp;not;"},
      {"&amp;<&lt;", "&amp;amp;&lt;&amp;lt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string written = htmlTextContent(c.value);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(passesTextReadBack(written), c.value);
  }
}

}  // namespace
}  // namespace omcore::detail
