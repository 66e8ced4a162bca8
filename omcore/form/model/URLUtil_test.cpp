/*
 * Checks the link codec in both directions: which texts parse and into what, the exact anchor that
 * is rendered, and that parts come back unchanged. The last test pairs addresses with the expected
 * verdict and follows each one through the check, the rendering and the parsing, so the three
 * cannot drift apart.
 */
#include "omcore/form/model/URLUtil.h"

#include <gtest/gtest.h>

namespace omcore {
namespace {

using Elements = URLUtil::URLElements;

// One row of the parse table; name is printed when the row fails, and an empty expected means the
// text must be refused.
struct URLParseCase {
  const char* name;
  std::string text;
  std::optional<Elements> expected;
};

TEST(URLCodec, ParsesTheFirstAnchorOfATextThatStartsWithOne) {
  // These three texts are named because the whole text is itself the expected address: none of
  // them yields a lower-case href.
  const std::string bare = "<a>Docs</a>";
  const std::string capitals = "<a HREF='u'>x</a>";
  const std::string abbr = "<abbr>x";
  const std::vector<URLParseCase> cases{
      {"bare address", "https://x.test", std::nullopt},
      {"space before the anchor", " <a href='u'>x</a>", std::nullopt},
      {"capital tag", "<A HREF='u'>x</A>", std::nullopt},
      {"single quotes", "<a href='u' title='t'>Docs</a>", Elements{"u", "t", "Docs"}},
      {"double quotes", "<a href=\"u\" title=\"t\">Docs</a>", Elements{"u", "t", "Docs"}},
      {"no attributes", bare, Elements{bare, std::nullopt, "Docs"}},
      {"capital attribute", capitals, Elements{capitals, std::nullopt, "x"}},
      {"no closing tag", "<a href='u'", Elements{"u", std::nullopt, std::nullopt}},
      {"abbr", abbr, Elements{abbr, std::nullopt, std::nullopt}},
      {"two anchors", "<a href='one'>1</a><a href='two'>2</a>", Elements{"one", std::nullopt, "1"}},
      {"link text over a line break", "<a href='u'>a\nb</a>", Elements{"u", std::nullopt, std::nullopt}},
      {"escaped ampersand", "<a href='u?a=1&amp;b=2'>x</a>", Elements{"u?a=1&b=2", std::nullopt, "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(URLUtil::url(std::string_view(c.text)), c.expected) << c.name;
}

TEST(URLCodec, RendersTheAnchorTemplateWithEmptyAbsentParts) {
  EXPECT_EQ(URLUtil::url(Elements{"https://x.test/a"}), "<a href='https://x.test/a' title='' target='_blank'></a>");
  EXPECT_EQ(URLUtil::url(Elements{"https://x.test/a", "Home", "Docs"}),
            "<a href='https://x.test/a' title='Home' target='_blank'>Docs</a>");
  // Read back, an absent title comes back empty and an empty link text absent.
  EXPECT_EQ(URLUtil::url(std::string_view(URLUtil::url(Elements{"u"}))), (Elements{"u", "", std::nullopt}));
}

TEST(URLCodec, EscapesOnRenderSoEveryPartSurvivesARoundTrip) {
  // Every row has a title and a link text that are not empty, since an absent title would come
  // back as an empty one and break the comparison.
  const std::vector<Elements> cases{
      {"https://x.test/?a=1&b=2", "Bob's page", "Fish & Chips"},
      {"https://x.test/", "a\"b", "<b>bold</b>"},
      {"mailto:a@x.test", "&amp; literal", "1 < 2 > 0"},
      {"https://x.test/'onmouseover='alert(1)", "' onclick='alert(1)", "</a><script>alert(1)</script>"},
  };
  for (const auto& elements : cases) {
    const std::string anchor = URLUtil::url(elements);
    EXPECT_EQ(anchor.find("<script"), std::string::npos) << anchor;
    // An apostrophe followed by a space and "on" would mean that a title had closed its quotes and
    // started an event attribute. Escaped, the apostrophe ends in a semicolon instead, so the
    // search finds nothing.
    EXPECT_EQ(anchor.find("' on"), std::string::npos) << anchor;
    // Shows that decoding happens exactly once: a title that already contains a character
    // reference gets its ampersand escaped and returns as typed.
    EXPECT_EQ(URLUtil::url(std::string_view(anchor)), elements) << anchor;
  }
}

TEST(URLCodec, WritesEveryAddressButScriptCapableOnesIntoTheLink) {
  // The refused rows include a mixed-case scheme, a leading space, a tab inside the scheme and a
  // leading control character. The query row shows that a scheme name later in the address does
  // not count.
  const std::vector<std::pair<std::string, bool>> addresses{
      {"https://x.test", true},        {"HTTP://x.test", true},      {"mailto:a@x.test", true},
      {"www.x.test/page", true},       {"/relative/path", true},     {"page.html?next=javascript:x", true},
      {"#top", true},                  {"", true},                   {"tel:+4912345", true},
      {"sms:+4912345", true},          {"ftp://files.x.test/a.txt", true}, {"data:image/png;base64,iVBO", true},
      {"javascript:alert(1)", false},  {" JavaScript:alert(1)", false}, {"java\tscript:alert(1)", false},
      {"data:text/html;base64,PGI+", false}, {"data:image/svg+xml,x", false}, {"vbscript:msgbox", false},
      {"file:///etc/passwd", false},   {"\x01javascript:x", false},
  };
  for (const auto& [address, allowed] : addresses) {
    EXPECT_EQ(URLUtil::isAllowedLinkAddress(address), allowed) << address;
    const std::string anchor = URLUtil::url(Elements{address, "t", "l"});
    // rfind with position 0 tests for a prefix. A refused address must give an empty href directly
    // followed by the title.
    EXPECT_EQ(anchor.rfind(allowed ? "<a href='" : "<a href='' title", 0), 0u) << anchor;
    // Read back (as an edited record sends it): the address itself, or the blank.
    const auto read = URLUtil::url(std::string_view(anchor));
    // Stops the test here on failure, because the next line dereferences the result.
    ASSERT_TRUE(read.has_value()) << anchor;
    EXPECT_EQ(read->url, allowed ? address : "") << anchor;
  }
}

}  // namespace
}  // namespace omcore
