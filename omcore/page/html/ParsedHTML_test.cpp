#include "omcore/page/html/ParsedHTML.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "omcore/page/OpenUrlParser.h"

namespace omcore {
namespace {

TEST(Iframe, HeightInPixels) {
  using H = Iframe::HeightValue;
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
  parsed.setOpenURLTasks({});
  EXPECT_TRUE(parsed.openUrlTasks().empty());
  EXPECT_EQ(parsed.htmlString(), "<p>in</p>");
  EXPECT_EQ(parsed.parsedHtmlString(), "<p>out</p>");
  ASSERT_EQ(parsed.htmlElements().size(), 2u);
  EXPECT_EQ(*parsed.htmlElements()[0].htmlStringValue(), "<p>piece</p>");
  EXPECT_EQ(parsed.htmlElements()[1].kind(), HtmlElement::Case::iframe);
  EXPECT_EQ(parsed.htmlElements()[1].componentValue(), nullptr);
  EXPECT_EQ(parsed.actions(), (std::vector{ParsedHTML::HtmlPageAction::print, ParsedHTML::HtmlPageAction::pdf}));
  EXPECT_TRUE(parsed.isSingleHtmlSnippet());
  EXPECT_FALSE(parsed.isSingleComponentEmbedded());
  parsed.setOpenURLTasks({parser.parse(), parser.parse()});
  EXPECT_EQ(parsed.openUrlTasks().size(), 2u);
}

TEST(HtmlParserError, IsAnErrorOfItsOwnType) {
  const Error error(HtmlParserError::parsingError);
  EXPECT_TRUE(error.is<HtmlParserError>());
  EXPECT_EQ(error.description(), "HtmlParserError.parsingError");
  EXPECT_NE(error, Error(HtmlParserError::valueNotFound));
}

}  // namespace
}  // namespace omcore
