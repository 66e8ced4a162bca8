#include "omcore/page/html/HtmlSeperator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/HtmlRoad.h"

namespace omcore {
namespace {

class HtmlSeperatorTest : public testing::HtmlRoadTest {
 protected:
  std::vector<HtmlElement> pieces(const std::string& page) const {
    const HtmlSkeleton skeleton = normalised(page);
    return HtmlSeperator(skeleton, application, skeleton.bodyTag).parse();
  }
};

// An HTML piece whose body holds `content` (in the page's body, with its attributes).
std::string seperatorHtml(const std::string& content) {
  return "html " + testing::rereadBody("<body style='margin:0px'>" + content);
}

struct SeperatorCase {
  std::string body;
  std::vector<std::string> expected;
};

TEST_F(HtmlSeperatorTest, CutsTheBodyIntoPieces) {
  const std::string inlineF = "<div om_mobileView=inline formLinkName=F>loading</div>";
  const std::string inlineG = "<div om_mobileView=inline formLinkName=G></div>";
  const std::string empty = seperatorHtml("");
  const std::vector<SeperatorCase> cases = {
      {"<p>a</p>" + inlineF + "<p>b</p>", {seperatorHtml("<p>a</p>"), "component F", seperatorHtml("<p>b</p>")}},
      // Nothing at all, blank text only.
      {"", {}},
      {"  \n ", {empty}},
      {"<!-- only a comment -->", {empty}},
      // A cut first, two cuts in a row, a cut last: empty pieces around them.
      {inlineF + "<p>b</p>", {empty, "component F", seperatorHtml("<p>b</p>")}},
      {"<p>a</p>" + inlineF + inlineG, {seperatorHtml("<p>a</p>"), "component F", empty, "component G", empty}},
      {"<p>a</p>" + inlineF, {seperatorHtml("<p>a</p>"), "component F", empty}},
      // Iframes marked for separation; "TRUE" is no mark.
      {"<p>a</p><iframe is_iframe=true name=n src=s height=300pt>x</iframe><p>b</p>",
       {seperatorHtml("<p>a</p>"), "iframe n|s|400", seperatorHtml("<p>b</p>")}},
      {"<iframe IS_IFRAME=true src=s></iframe>", {empty, "iframe |s|-", empty}},
      {"<iframe is_iframe=TRUE src=s></iframe>", {seperatorHtml("<iframe is_iframe=TRUE src=s></iframe>")}},
      // A named div cuts, a named span does not; om_mobileView must be "inline" exactly.
      {"<div name=card formLinkName=F>x</div>", {empty, "component F", empty}},
      {"<span name=card formLinkName=F>x</span>", {seperatorHtml("<span name=card formLinkName=F>x</span>")}},
      {"<span om_mobileView=inline formLinkName=F>x</span>", {empty, "component F", empty}},
      {"<div om_mobileView=Inline formLinkName=F>x</div>", {seperatorHtml("<div om_mobileView=Inline formLinkName=F>x</div>")}},
      {"<div name='' formLinkName=F>x</div>", {seperatorHtml("<div name='' formLinkName=F>x</div>")}},
      // Naming no component: inline it still cuts, with no piece of its own; named it stays.
      {"<p>a</p><div om_mobileView=inline>x</div><p>b</p>", {seperatorHtml("<p>a</p>"), seperatorHtml("<p>b</p>")}},
      {"<p>a</p><div elName=om-component om_mobileView=inline sharedBy=o appLinkName=x>wait</div>",
       {seperatorHtml("<p>a</p>"), empty}},
      {"<div name=card params=p>x</div>", {seperatorHtml("<div name=card params=p>x</div>")}},
      // A placeholder the normaliser kept for the separator.
      {"<div elName=om-component om_mobileView=inline reportLinkName=R>wait</div>", {empty, "component R", empty}},
      // An iframe cut inside a placeholder: its piece holds the placeholder (with what came before
      // the iframe) in place of a body; what follows it inside the placeholder is in no piece.
      {"<div om_mobileView=inline formLinkName=F>x<iframe is_iframe=true src=s></iframe>y</div>",
       {empty, "component F", "html " + testing::rereadBody("<div om_mobileView=inline formLinkName=F>x</div>"), "iframe |s|-", empty}},
      // Wrappers re-created after a cut carry the mark; what was emitted is not repeated.
      {"<div class=wrap><p>a</p>" + inlineF + "<p>b</p></div><p>c</p>",
       {seperatorHtml("<div class=wrap><p>a</p></div>"), "component F",
        seperatorHtml("<div class=wrap isToAdd=true><p>b</p></div><p>c</p>")}},
      {"<div class=w><div class=inner><p>a</p>" + inlineF + "</div><p>b</p></div>",
       {seperatorHtml("<div class=w><div class=inner><p>a</p></div></div>"), "component F",
        seperatorHtml("<div class=w isToAdd=true><p>b</p></div>")}},
      // Text after a cut inside the same wrapper is in the next piece, however deep.
      {"<div class=wrap><p>a</p>" + inlineF + "tail <b>bold</b></div>",
       {seperatorHtml("<div class=wrap><p>a</p></div>"), "component F", seperatorHtml("<div class=wrap isToAdd=true>tail <b>bold</b></div>")}},
      {"<div class=wrap><p>a</p>" + inlineF + "tail</div>",
       {seperatorHtml("<div class=wrap><p>a</p></div>"), "component F", seperatorHtml("<div class=wrap isToAdd=true>tail</div>")}},
      {"<div class=w><div class=inner>" + inlineF + "tail</div></div>",
       {seperatorHtml("<div class=w><div class=inner></div></div>"), "component F",
        seperatorHtml("<div class=w isToAdd=true><div class=inner isToAdd=true>tail</div></div>")}},
      {"<div class=wrap>" + inlineF + "  </div>", {seperatorHtml("<div class=wrap></div>"), "component F", empty}},
      // Blank text between elements goes; an element without element children keeps all of it.
      {"<div>\n  <p>a<!--c--></p>\n</div><script>var x = '<b>';</script>",
       {seperatorHtml("<div><p>a<!--c--></p></div><script>var x = '<b>';</script>")}},
      {"<div><!--dropped--><p>a</p></div>", {seperatorHtml("<div><p>a</p></div>")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(testing::describePieces(pieces("<body>" + c.body + "</body>")), c.expected);
  }
}

TEST_F(HtmlSeperatorTest, EveryHtmlPieceHasTheCompletedHead) {
  const auto result = pieces(
      "<html lang=de><head><title>T</title><style>p{}</style><script>head()</script></head>"
      "<body class=b><p>a</p><div name=n formLinkName=F></div><p>b</p></body></html>");
  ASSERT_EQ(result.size(), 3u);
  for (std::size_t index : {0u, 2u}) {
    const std::string html = result[index].htmlStringValue()->str();
    // The inner HTML of the html element: head and body, without the html element's own tags.
    EXPECT_TRUE(html.starts_with("<head>")) << html;
    auto document = HTMLReader::parse(html);
    EXPECT_EQ(document->head()->outerHTML(), "<head><title>T</title><style>p{}</style><style>p{}</style></head>");
    EXPECT_EQ(document->body()->attr("class"), "b");
    EXPECT_EQ(document->body()->attr("style"), "margin:0px");
  }
}

TEST_F(HtmlSeperatorTest, TheSkeletonsBodyIsNotChanged) {
  const HtmlSkeleton skeleton = normalised("<div class=w><p>a</p><div name=n formLinkName=F></div><p>b</p></div>");
  const std::string before = skeleton.bodyTag->outerHTML();
  const HtmlSeperator seperator(skeleton, application, skeleton.bodyTag);
  const auto first = testing::describePieces(seperator.parse());
  EXPECT_EQ(skeleton.bodyTag->outerHTML(), before);
  // Nothing of a run stays with the separator.
  EXPECT_EQ(testing::describePieces(seperator.parse()), first);
}

TEST_F(HtmlSeperatorTest, DeepPagesCostNoStack) {
  std::string page;
  constexpr int depth = 19000;
  for (int i = 0; i < depth; ++i) page += "<div>";
  page += "<p>a</p><div name=n formLinkName=F></div>tail";
  // Too deep for the pieces to be read again (their end tags count too): looked at as text.
  const auto result = pieces(page);
  ASSERT_EQ(result.size(), 3u);
  ASSERT_EQ(result[1].kind(), HtmlElement::Case::component);
  EXPECT_EQ(result[1].componentValue()->componentLinkName, "F");
  const std::string last = result[2].htmlStringValue()->str();
  EXPECT_NE(last.find("<div isToAdd=\"true\">tail</div>"), std::string::npos);
  EXPECT_EQ(last.find("<p>"), std::string::npos);
}

TEST_F(HtmlSeperatorTest, PiecesShareTheHeadAndGrowWithThePage) {
  // 9,000 cuts (the reader's bound allows no more than about 10,000): each piece costs what it
  // holds, and every HTML piece holds the one written head.
  const HtmlSkeleton skeleton = normalised(testing::pageOfPlaceholders(9000));
  std::vector<HtmlElement> result;
  const testing::WorkCost cost = testing::measureWork([&] { result = HtmlSeperator(skeleton, application, skeleton.bodyTag).parse(); });
  EXPECT_LT(cost.seconds, testing::sanitizerScaled(60.0));
  EXPECT_LT(cost.peakGrowthBytes, std::size_t{256} << 20);
  ASSERT_EQ(result.size(), 18001u);
  const std::string_view head = result[0].htmlStringValue()->parts().front();
  EXPECT_TRUE(head.starts_with("<head><title>T</title>")) << head;
  for (std::size_t i = 0; i < result.size(); i += 2) {
    ASSERT_EQ(result[i].kind(), HtmlElement::Case::htmlString);
    EXPECT_EQ(result[i].htmlStringValue()->parts().front().data(), head.data()) << i;
  }
  EXPECT_EQ(result[2].htmlStringValue()->str(),
            std::string(head) + "<body style=\"margin:0px\">text 0\n</body>");
  EXPECT_EQ(result[1].componentValue()->componentLinkName, "F0");
  EXPECT_EQ(result[17999].componentValue()->componentLinkName, "F8999");
}

TEST_F(HtmlSeperatorTest, WrappersRepeatedPastTheBoundAreRefused) {
  // Every piece re-creates the wrappers around what follows a cut: 1,000 of them around 3,000 cuts
  // would write 3 million elements from a page of 10,000 tags. Refused; the pipeline then cuts the
  // page with the old chain.
  std::string page;
  for (int i = 0; i < 1000; ++i) page += "<div class=w>";
  for (int i = 0; i < 3000; ++i) page += "<div om_mobileView=inline formLinkName=F" + std::to_string(i) + "></div>t";
  const HtmlSkeleton skeleton = normalised(page);
  EXPECT_EQ(testing::thrownError([&] { (void)HtmlSeperator(skeleton, application, skeleton.bodyTag).parse(); }),
            std::optional<Error>(HtmlParserError::parsingError));
  // A few wrappers around the same cuts are within the bound.
  std::string shallow;
  for (int i = 0; i < 10; ++i) shallow += "<div class=w>";
  for (int i = 0; i < 3000; ++i) shallow += "<div om_mobileView=inline formLinkName=F" + std::to_string(i) + "></div>t";
  const HtmlSkeleton fine = normalised(shallow);
  EXPECT_EQ(HtmlSeperator(fine, application, fine.bodyTag).parse().size(), 6001u);
}

}  // namespace
}  // namespace omcore
