/*
 * Checks the page result types through their public interface. Heights and piece texts run through
 * tables of cases, so a new edge case is usually one more row. The piece-text test builds equal
 * bytes from different parts and expects size, output and comparison to ignore the split, then
 * checks by address that shared bytes are not copied. The others check that replacing the tasks
 * leaves the rest of a result alone, and that a parser error keeps its type and description inside
 * the general `Error`.
 */
#include "omcore/page/html/ParsedHTML.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "omcore/page/OpenUrlParser.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

TEST(Iframe, HeightInPixels) {
  using H = Iframe::HeightValue;
  // Results are compared without a tolerance, so a new point height needs a product with 4/3 that
  // rounds to exactly the expected number.
  const std::vector<std::pair<std::optional<H>, std::optional<double>>> cases = {
      {H::point(300), 400}, {H::point(0.75), 1}, {H::pixel(300), 300}, {H::percent(50), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [height, expected] : cases) {
    EXPECT_EQ(Iframe("n", "s", height).iframeHeight(), expected);
  }
  const Iframe frame("n", "https://x.test", H::pixel(1));
  EXPECT_EQ(frame.name(), "n");
  EXPECT_EQ(frame.source(), "https://x.test");
}

TEST(ParsedHTML, ReplacingTheOpenUrlTasksChangesNothingElse) {
  OpenUrlParser parser(OpenUrlParser::WithWindowString{.urlString = "https://elsewhere.test/x", .mintaraURL = "https://p.test"});
  ParsedHTML parsed("<p>in</p>", "<p>out</p>",
                    {HtmlElement::htmlString("<p>piece</p>"), HtmlElement::iframe(Iframe("f", "s", std::nullopt))},
                    {parser.parse()}, {ParsedHTML::HtmlPageAction::print, ParsedHTML::HtmlPageAction::pdf}, true,
                    false);
  // An empty list shows that the setter replaces: appending would leave the first task in place.
  // The two tasks set at the end cover growth from empty.
  parsed.setOpenURLTasks({});
  EXPECT_TRUE(parsed.openUrlTasks().empty());
  EXPECT_EQ(parsed.htmlString(), "<p>in</p>");
  EXPECT_EQ(parsed.parsedHtmlString(), "<p>out</p>");
  // Asserted, not expected, because the lines below index both pieces.
  ASSERT_EQ(parsed.htmlElements().size(), 2u);
  EXPECT_EQ(*parsed.htmlElements()[0].htmlStringValue(), "<p>piece</p>");
  EXPECT_EQ(parsed.htmlElements()[1].kind(), HtmlElement::Case::iframe);
  // Asking for a case the piece does not hold gives nullptr, not an exception.
  EXPECT_EQ(parsed.htmlElements()[1].componentValue(), nullptr);
  EXPECT_EQ(parsed.actions(), (std::vector{ParsedHTML::HtmlPageAction::print, ParsedHTML::HtmlPageAction::pdf}));
  EXPECT_TRUE(parsed.isSingleHtmlSnippet());
  EXPECT_FALSE(parsed.isSingleComponentEmbedded());
  parsed.setOpenURLTasks({parser.parse(), parser.parse()});
  EXPECT_EQ(parsed.openUrlTasks().size(), 2u);
}

TEST(HtmlPieceText, ReadsAsOneTextWhateverItsParts) {
  // 18 bytes: "<p>head</p>" takes the first 11 and "</body>" the last 7, hence the cuts at 11
  // below.
  const auto page = std::make_shared<const std::string>("<p>head</p></body>");
  struct PartsCase {
    HtmlPieceText text;
    std::string expected;
    std::size_t parts;
  };
  // `append` returns a reference to the temporary it was called on, so each row stores a copy,
  // whose parts still share `page`.
  const std::vector<PartsCase> cases = {
      {HtmlPieceText(), "", 0},
      {HtmlPieceText("own"), "own", 1},
      {HtmlPieceText().append(page), "<p>head</p></body>", 1},
      {HtmlPieceText().append(page, 0, 11).append("<script>s</script>").append(page, 11), "<p>head</p><script>s</script></body>", 3},
      // Stretches cut at the end of the text; empty ones are no parts.
      {HtmlPieceText().append(page, 11, 1000), "</body>", 1},
      {HtmlPieceText().append(page, 100).append(page, 3, 0).append("").append(std::shared_ptr<const std::string>()), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.text.str(), c.expected);
    EXPECT_EQ(c.text.size(), c.expected.size());
    EXPECT_EQ(c.text.empty(), c.expected.empty());
    // The count catches an empty stretch stored as a part, which the text and size checks would
    // miss.
    EXPECT_EQ(c.text.parts().size(), c.parts);
    EXPECT_TRUE(c.text == c.expected);
    // One byte more makes the sizes differ, so this takes the early exit of the comparison.
    EXPECT_FALSE(c.text == c.expected + "x");
    EXPECT_TRUE(c.text == HtmlPieceText(c.expected));  // the same bytes in other parts
    std::ostringstream written;
    written << c.text;
    EXPECT_EQ(written.str(), c.expected);
  }
  // Same length, other bytes, split differently.
  EXPECT_FALSE(HtmlPieceText().append("ab").append("cd") == HtmlPieceText().append("a").append("bce"));
  // The cuts fall after byte 2 on one side and byte 1 on the other, so the walk must resume in the
  // middle of a part.
  EXPECT_TRUE(HtmlPieceText().append("ab").append("cd") == HtmlPieceText().append("a").append("bcd"));
  // A shared stretch is the shared text's own bytes, not a copy.
  const HtmlPieceText shared = HtmlPieceText().append(page, 3, 4);
  // Offset 3 skips "<p>"; equal addresses rule out a copy, which equal text could not.
  EXPECT_EQ(shared.parts().front().data(), page->data() + 3);
  EXPECT_EQ(shared.str(), "head");
}

TEST(HtmlParserError, IsAnErrorOfItsOwnType) {
  const Error error(HtmlParserError::parsingError);
  EXPECT_TRUE(error.is<HtmlParserError>());
  EXPECT_EQ(error.description(), "HtmlParserError.parsingError");
  // Same type but another case: equality has to look at the value held, not only its type.
  EXPECT_NE(error, Error(HtmlParserError::valueNotFound));
}

}  // namespace
}  // namespace omcore
