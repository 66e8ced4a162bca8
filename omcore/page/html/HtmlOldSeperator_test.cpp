#include "omcore/page/html/HtmlOldSeperator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "testing/Await.h"
#include "testing/HtmlRoad.h"

namespace omcore {
namespace {

using OldAction = ParsedHTML::HtmlPageAction;

class HtmlOldSeperatorTest : public testing::HtmlRoadTest {};

struct PrintPdfCase {
  std::string html;
  std::string expected;
  std::vector<OldAction> actions;
};

TEST_F(HtmlOldSeperatorTest, ButtonCellsBecomeActionsAndTheHeaderGoes) {
  const std::string header = "<table id='om-htmlpage-header'><tr><td class='om-live-primary-btn'>PDF</td></tr></table>";
  const auto cell = [](const std::string& label) { return "<td class='om-live-primary-btn'>" + label + "</td>"; };
  const std::vector<PrintPdfCase> cases = {
      {header + "<p>x</p>", "<p>x</p>", {OldAction::pdf}},
      // Both words: print only.
      {"<table><tr>" + cell("Print PDF") + "</tr></table>", "<table><tr>" + cell("Print PDF") + "</tr></table>", {OldAction::print}},
      // The label inside a nested tag is not read; the header goes all the same.
      {"<table id='om-htmlpage-header'><tr>" + cell("<span>Print</span>") + "</tr></table><p>x</p>", "<p>x</p>", {}},
      // Two header tables: the last goes first; a second button takes the other.
      {"<table id='om-htmlpage-header'>A</table><table id='om-htmlpage-header'>B</table><table><tr>" + cell("print") + "</tr></table>",
       "<table id='om-htmlpage-header'>A</table><table><tr>" + cell("print") + "</tr></table>", {OldAction::print}},
      {"<table id='om-htmlpage-header'>A</table><table id='om-htmlpage-header'>B</table><table><tr>" + cell("print") +
           cell("pdf") + "</tr></table>",
       "<table><tr>" + cell("print") + cell("pdf") + "</tr></table>", {OldAction::print, OldAction::pdf}},
      // No header table: the text stays, actions still collected; two print cells, two actions.
      {"<table><tr>" + cell("Print") + cell("PRINT") + "</tr></table>", "<table><tr>" + cell("Print") + cell("PRINT") + "</tr></table>",
       {OldAction::print, OldAction::print}},
      // The class must be exactly the button's.
      {"<table><tr><td class='om-live-primary-btn big'>Print</td></tr></table>",
       "<table><tr><td class='om-live-primary-btn big'>Print</td></tr></table>", {}},
      // The view name: exact case replaced; other case passes the test but nothing is replaced.
      {"<script>OMView.htmlprint_pdfView.go()</script>", "<script>printPDFView.go()</script>", {}},
      {"<script>omview.HTMLPRINT_PDFVIEW.go()</script>", "<script>omview.HTMLPRINT_PDFVIEW.go()</script>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    const auto [text, actions] = HtmlPrintPdfSeperator(c.html).parse();
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(actions, c.actions);
  }
}

TEST_F(HtmlOldSeperatorTest, ManyButtonCellsAndHeaderTablesCostLinearTime) {
  // Each cell takes the last header table still in the text: found once, not read again from the
  // whole text for every cell. The bound is loose: it catches a pass whose cost is the number of
  // cells times the text (before: hours for these pages), it is no performance figure.
  struct ManyCase {
    int headers;
    int cells;  // outside the headers; each header also holds one
  };
  for (const ManyCase& c : {ManyCase{5000, 0}, ManyCase{1, 20000}, ManyCase{5000, 5000}}) {
    SCOPED_TRACE(std::to_string(c.headers) + " headers, " + std::to_string(c.cells) + " cells");
    std::string page = "<html><body>";
    for (int i = 0; i < c.headers; ++i) {
      page += "<table id='om-htmlpage-header'><tr><td class='om-live-primary-btn'>Print</td><td>h" + std::to_string(i) +
              "</td></tr></table><p>p</p>";
    }
    page += "<table><tr>";
    for (int i = 0; i < c.cells; ++i) page += "<td class='om-live-primary-btn'>PDF</td>";
    page += "</tr></table><p>end</p></body></html>";
    std::pair<std::string, std::vector<OldAction>> result;
    const testing::WorkCost cost = testing::measureWork([&] { result = HtmlPrintPdfSeperator(page).parse(); });
    EXPECT_LT(cost.seconds, testing::sanitizerScaled(60.0));
    // Every header goes (there are as many cells as headers at least); the cells outside stay.
    EXPECT_EQ(result.first.find("om-htmlpage-header"), std::string::npos);
    EXPECT_NE(result.first.find("<p>end</p>"), std::string::npos);
    ASSERT_EQ(result.second.size(), static_cast<std::size_t>(c.headers + c.cells));
    EXPECT_EQ(std::count(result.second.begin(), result.second.end(), OldAction::print), c.headers);
  }
}

// Checks that `piece` is `page` with one piece-selecting script for `index` before "</body>".
void expectOldPiece(const HtmlElement& piece, const std::string& page, int index) {
  ASSERT_EQ(piece.kind(), HtmlElement::Case::htmlString);
  const std::string html = piece.htmlStringValue()->str();
  const std::size_t at = page.find("</body>");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(html.substr(0, at), page.substr(0, at));
  EXPECT_EQ(html.substr(html.size() - (page.size() - at)), page.substr(at));
  const std::string script = html.substr(at, html.size() - page.size());
  const std::string start = "<script>(function(){var index=" + std::to_string(index) + ";";
  EXPECT_EQ(script.substr(0, start.size()), start);
  EXPECT_EQ(script.substr(script.size() - 9), "</script>");
  const std::string body = script.substr(8, script.size() - 17);
  EXPECT_EQ(body.find("</"), std::string::npos);
  for (const char* word : {"div[om_mobileView='inline']", "'om-linkinfo-div'", "'om-loading'", "if(index!==0)",
                           "'om-htmlpage-header'"}) {
    EXPECT_NE(body.find(word), std::string::npos) << word;
  }
}

TEST_F(HtmlOldSeperatorTest, PiecesHoldingMoreThanTheirBoundTogetherAreRefused) {
  // Eight HTML pieces (seven placeholders), each the whole page: at one eighth of the bound the
  // page is cut, one byte more and the cut is the reader's error for a page past its bounds.
  std::string page = "<html><body>";
  for (int i = 0; i < 7; ++i) page += "<div elName='om-component' om_mobileView='inline' formLinkName='F'></div><p>x</p>";
  const std::string end = "</body></html>";
  const std::size_t size = HtmlOldSeperator::maximumPiecesBytes / 8;
  ASSERT_EQ(size * 8, HtmlOldSeperator::maximumPiecesBytes);
  page += "<!--" + std::string(size - page.size() - end.size() - 7, 'f') + "-->";
  page += end;
  ASSERT_EQ(page.size(), size);
  const auto pieces = HtmlOldSeperator(page, application).parse();
  EXPECT_EQ(pieces.size(), 15u);
  page.insert(page.size() - end.size(), " ");
  EXPECT_EQ(testing::thrownError([&] { (void)HtmlOldSeperator(page, application).parse(); }),
            std::optional<Error>(HtmlParserError::parsingError));
}

TEST_F(HtmlOldSeperatorTest, CutsAtTheInlinePlaceholders) {
  const std::string page =
      "<html><body><div id='om-htmlpage-header'>h</div><p>a</p>"
      "<div elName='om-component' om_mobileView='inline' formLinkName='F'></div><p>b</p>"
      "<div elName='om-component' om_mobileView='inline'></div><p>c</p>"
      "<div elName=\"om-component\" om_mobileView=\"inline\" reportLinkName='R' appLinkName='x' sharedBy='y'>wait</div>"
      "<p>d</p></body></html>";
  const auto pieces = HtmlOldSeperator(page, application).parse();
  // Three placeholders, one naming no component: four HTML pieces and two components.
  ASSERT_EQ(pieces.size(), 6u);
  expectOldPiece(pieces[0], page, 0);
  ASSERT_EQ(pieces[1].kind(), HtmlElement::Case::component);
  EXPECT_EQ(pieces[1].componentValue()->componentLinkName, "F");
  EXPECT_EQ(pieces[1].componentValue()->applicationInfo.applicationOwnerName, "home");
  expectOldPiece(pieces[2], page, 1);
  expectOldPiece(pieces[3], page, 2);
  ASSERT_EQ(pieces[4].kind(), HtmlElement::Case::component);
  EXPECT_EQ(pieces[4].componentValue()->componentLinkName, "R");
  EXPECT_EQ(pieces[4].componentValue()->applicationInfo.applicationOwnerName, "y");
  expectOldPiece(pieces[5], page, 3);

  const std::string frame = "<html><body><p>a</p><div om_mobileView='inline' is_iframe='true' name='n' src='https://x.test/f' "
                            "height='300'></div></body></html>";
  EXPECT_EQ(testing::describePieces(HtmlOldSeperator(frame, application).parse())[1], "iframe n|https://x.test/f|300");
}

TEST_F(HtmlOldSeperatorTest, PagesItDoesNotCutStayOnePiece) {
  const std::vector<std::string> pages = {
      "<html><body><p>no marker</p><div elName='om-component' formLinkName='F'></div></body></html>",
      // A marker, but no fragment holds a placeholder's mark.
      "<html><body><div om_mobileView='inline'>x</div></body></html>",
      "",
  };
  for (const auto& page : pages) {
    const auto pieces = HtmlOldSeperator(page, application).parse();
    ASSERT_EQ(pieces.size(), 1u) << page;
    EXPECT_EQ(*pieces[0].htmlStringValue(), page);
  }
  // Without "</body>" every HTML piece is the whole page.
  const std::string open = "<p>a</p><div elName='om-component' om_mobileView='inline' formLinkName='F'></div><p>b</p>";
  const auto pieces = HtmlOldSeperator(open, application).parse();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(*pieces[0].htmlStringValue(), open);
  EXPECT_EQ(*pieces[2].htmlStringValue(), open);
  EXPECT_EQ(HtmlOldSeperator::htmlStringWithJs(open, 1), open);
}

TEST_F(HtmlOldSeperatorTest, PlaceholderFragments) {
  const std::vector<std::string> marks = {"elname='om-component'", "is_iframe"};
  const std::string text = "<div elName='OM-COMPONENT' om_mobileView='inline'>a</div><div elname='om-component'>b</div>"
                           "<div is_iframe='true' om_mobileview='x'>c</div>";
  EXPECT_EQ(HtmlOldSeperator::divEmebedComponentTags(text, true, marks),
            (std::vector<std::string>{"<div elName='OM-COMPONENT' om_mobileView='inline'>a</div>",
                                      "<div is_iframe='true' om_mobileview='x'>c</div>"}));
  EXPECT_EQ(HtmlOldSeperator::divEmebedComponentTags(text, false, marks),
            (std::vector<std::string>{"<div elname='om-component'>b</div>"}));
  EXPECT_TRUE(HtmlOldSeperator::divEmebedComponentTags(text, true, {}).empty());
}

}  // namespace
}  // namespace omcore
