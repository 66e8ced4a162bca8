#include "omcore/page/html/HTMLParser.h"
#include "omcore/page/html/HtmlOldSeperator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "omcore/page/PlatformHosts.h"
#include "testing/Await.h"
#include "testing/HtmlRoad.h"
#include "testing/Latch.h"

namespace omcore {
namespace {

using PipelineAction = ParsedHTML::HtmlPageAction;

class HTMLParserTest : public testing::HtmlRoadTest {
 protected:
  void TearDown() override {
    Promises::setDefaultQueue(savedDefault_);
    HtmlRoadTest::TearDown();
  }

  ParsedHTML run(const std::string& html, std::optional<std::string> font = std::nullopt,
                 HTMLNormalizer::PivotUrlFetcher fetcher = {}) const {
    return testing::await(HTMLParser(html, application, false, std::move(font), std::move(fetcher)).parse());
  }

  DispatchQueue savedDefault_ = Promises::defaultQueue();
};

TEST_F(HTMLParserTest, ANewParserTriesTheSeparatingRoad) {
  HTMLParser parser("<p>x</p>", application, true, "https://fonts.test/f.css");
  EXPECT_TRUE(parser.enabledNewSeperator());
  EXPECT_TRUE(parser.isQ4());
  EXPECT_EQ(parser.fontUrlCss(), std::optional<std::string>("https://fonts.test/f.css"));
  parser.setEnabledNewSeperator(false);
  EXPECT_FALSE(parser.enabledNewSeperator());
}

TEST_F(HTMLParserTest, SingleSnippetFlag) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"<div isSingleHTMLSnippet=\"yes\"></div>", true},
      {"<div ISSINGLEHTMLSNIPPET=\"True\"></div>", true},
      {"<div isSinglHTMLSnippet=\"1\"></div>", true},
      {"<div isSingleHTMLSnippet=\"0\"></div>", false},
      {"<div isSingleHTMLSnippet=\"false\"></div><div isSinglHTMLSnippet=\"true\"></div>", true},
      // Only the first match of a spelling counts.
      {"<div isSingleHTMLSnippet=\"false\"></div><div isSingleHTMLSnippet=\"true\"></div>", false},
      {"<div isSingleHTMLSnippet='true'></div>", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(HTMLParser::isSingleHtmlSnippet(text), expected) << text;
}

TEST_F(HTMLParserTest, SingleComponentFlag) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"<p>nothing of it</p>", false},
      {"<img src='x'>", true},
      {"<div formlinkname='f'></div>", true},
      {"<div formlinkname='f'></div><a href='#Report:r'>r</a>", false},
      // Mixed case does not match and does not count.
      {"<div formLinkName='f'></div>", false},
      {"<div formLinkName='f' src='x'></div><div formLinkName='g'></div>", true},
      {"<a href='#Page:a'>a</a><a href='#Page:b'>b</a>", true},
      {"<div reportlinkname='r'></div><div om_mobileview='inline'></div>", true},
      {"<a href='#Form:a'>a</a><a href='#form:b'>b</a>", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(HTMLParser::isSingleComponentEmbedded(text), expected) << text;
}

TEST_F(HTMLParserTest, TheFlagsAreThoseOfTheInput) {
  // Two component references: the old chain turns both into links that name none, so the
  // rewritten text would count as a single component; the flag is the input's.
  const std::string page = "<html><body isSingleHTMLSnippet=\"no\"><div elName='om-component' formlinkname='a'></div><div>x</div><img src='i.png'>"
                           "<div elName='om-component' formlinkname='b'></div><div>y</div></body></html>";
  const ParsedHTML parsed = run(page);
  EXPECT_FALSE(parsed.isSingleComponentEmbedded());
  EXPECT_FALSE(parsed.isSingleHtmlSnippet());
  EXPECT_EQ(parsed.parsedHtmlString().find("formlinkname"), std::string::npos) << parsed.parsedHtmlString();
  EXPECT_TRUE(HTMLParser::isSingleComponentEmbedded(parsed.parsedHtmlString()));
}

TEST_F(HTMLParserTest, WithoutMarkerOrFontTheOldChainRuns) {
  const std::string page =
      "<html><head></head><body isSingleHTMLSnippet=\"yes\"><iframe src='https://x.test/f'><b>t</b></iframe>"
      "<a href='u' target='_blank'>t</a><script>openWindowTask('#Form:f','same window')</script>"
      "<table id='om-htmlpage-header'><tr><td class='om-live-primary-btn'>Print</td></tr></table></body></html>";
  const ParsedHTML parsed = run(page);
  // The anchor is rewritten on the document model, so the page is written back from it.
  const std::string expected =
      "<html><head></head><body issinglehtmlsnippet=\"yes\"><div src=\"https://x.test/f\"><b>t</b></div>"
      "<a onclick=\"iframeWithWindowOnClick('u' , 'new window')\" href=\"link\" target=\"_blank\">t</a><script></script>"
      "</body></html>";
  EXPECT_EQ(parsed.htmlString(), page);
  EXPECT_EQ(parsed.parsedHtmlString(), expected);
  ASSERT_EQ(parsed.htmlElements().size(), 1u);
  EXPECT_EQ(*parsed.htmlElements()[0].htmlStringValue(), expected);
  EXPECT_EQ(parsed.actions(), (std::vector<PipelineAction>{PipelineAction::print}));
  ASSERT_EQ(parsed.openUrlTasks().size(), 1u);
  EXPECT_EQ(parsed.openUrlTasks()[0].originalString(), "#Form:f");
  EXPECT_TRUE(parsed.isSingleHtmlSnippet());
  EXPECT_TRUE(parsed.isSingleComponentEmbedded());  // only a "src"

  // Switched off, even a marked page takes the old chain.
  HTMLParser off("<html><body><p>a</p><div elName='om-component' om_mobileView='inline' formLinkName='F'></div></body></html>",
                 application, false, std::nullopt);
  off.setEnabledNewSeperator(false);
  const ParsedHTML old = testing::await(off.parse());
  ASSERT_EQ(old.htmlElements().size(), 3u);
  EXPECT_NE(old.htmlElements()[0].htmlStringValue()->str().find("<script>(function(){var index=0;"), std::string::npos);
}

TEST_F(HTMLParserTest, AFontOrAMarkerTakesTheSeparatingRoad) {
  const std::string page = "<html><head><title>T</title></head><body><p>a</p><a href='u' target='_blank'>t</a></body></html>";
  const ParsedHTML parsed = run(page, "https://fonts.test/f.css");
  // The text is the passes' (the anchor is rewritten in the pieces, by the normaliser).
  EXPECT_EQ(parsed.parsedHtmlString(), page);
  ASSERT_EQ(parsed.htmlElements().size(), 1u);
  auto piece = HTMLReader::parse(parsed.htmlElements()[0].htmlStringValue()->str());
  std::vector<std::string> links;
  for (const auto& link : piece->head()->getElementsByTag("link")) links.push_back(link->attr("href"));
  std::vector<std::string> expectedLinks = {"https://fonts.test/f.css"};
  for (const std::string& sheet : PlatformHosts::webClientStyleSheetURLs()) {
    if (!sheet.empty()) expectedLinks.push_back(sheet);
  }
  EXPECT_EQ(links, expectedLinks);
  EXPECT_EQ(piece->head()->getElementsByTag("link")[0]->outerHTML(),
            "<link href=\"https://fonts.test/f.css\" rel=\"stylesheet\" type=\"text/css\">");
  std::size_t metas = 0;
  for (const auto& tag : HtmlSkeleton::q4DefaultHeadTags()) metas += tag->tagName() == "meta" ? 1 : 0;
  EXPECT_EQ(piece->head()->getElementsByTag("meta").size(), metas);
  EXPECT_EQ(piece->body()->getElementsByTag("a")[0]->attr("onclick"), "iframeWithWindowOnClick('u' , 'new window')");

  // A marker in the page without a font: the separating road cuts it.
  const ParsedHTML marked = run("<html><body><p>a</p><div om_mobileView=\"inline\" formLinkName='F'></div><p>b</p></body></html>");
  EXPECT_EQ(testing::describePieces(marked.htmlElements()),
            (std::vector<std::string>{"html " + testing::rereadBody("<body style='margin:0px'><p>a</p>"), "component F",
                                      "html " + testing::rereadBody("<body style='margin:0px'><p>b</p>")}));
  // An iframe becomes a marked div, so it takes that road too.
  const ParsedHTML framed = run("<p>a</p><iframe src='https://x.test/f' name='n'></iframe>");
  EXPECT_EQ(testing::describePieces(framed.htmlElements())[1], "iframe n|https://x.test/f|-");
}

TEST_F(HTMLParserTest, AFailingSeparatingRoadFallsBackToTheOldChain) {
  // Past the reader's bound of 20,000 "<": the normaliser refuses the page; the old chain reads
  // only small fragments of it, and its anchors stay as written (they are rewritten on the
  // document model only).
  std::string many;
  for (int i = 0; i < 10001; ++i) many += "<i></i>";
  const std::string page = "<html><body><p>a</p><div elName='om-component' om_mobileView='inline' formLinkName='F'></div>" +
                           many + "<table id='om-htmlpage-header'><tr><td class='om-live-primary-btn'>PDF</td></tr></table>"
                           "<a href='u' target='_top'>t</a></body></html>";
  for (const auto& font : {std::optional<std::string>(), std::optional<std::string>("https://fonts.test/f.css")}) {
    const ParsedHTML parsed = run(page, font);
    EXPECT_EQ(parsed.actions(), (std::vector<PipelineAction>{PipelineAction::pdf}));
    EXPECT_EQ(parsed.parsedHtmlString().find("om-htmlpage-header"), std::string::npos);
    EXPECT_NE(parsed.parsedHtmlString().find("<a href='u' target='_top'>t</a>"), std::string::npos);
    EXPECT_EQ(parsed.parsedHtmlString().find("iframeWithWindowOnClick"), std::string::npos);
    ASSERT_EQ(parsed.htmlElements().size(), 3u);
    EXPECT_EQ(parsed.htmlElements()[1].componentValue()->componentLinkName, "F");
    EXPECT_NE(parsed.htmlElements()[2].htmlStringValue()->str().find("var index=1;"), std::string::npos);
  }
}

TEST_F(HTMLParserTest, PivotsOnEitherRoadWithOneSerialQueueForEverything) {
  storePivots();
  // The default queue, the pipeline's queue and the fetcher's answers: one thread. A pass that
  // held it while waiting for its pivot URL would never end.
  const DispatchQueue queue = DispatchQueue::serial("pipeline-one-thread");
  Promises::setDefaultQueue(queue);
  testing::RecordingPivotFetcher fetcher(queue);
  const std::string pivot = "<div elName='om-component' reportLinkName='P1'>loading</div>";
  const ParsedHTML old =
      testing::await(HTMLParser("<html><body>" + pivot + "<div>x</div></body></html>", application, false, std::nullopt,
                                fetcher.function())
                         .parse(queue));
  EXPECT_NE(old.parsedHtmlString().find("<iframe src='https://pivot.test/P1' width='100%' height='100%'></iframe>"),
            std::string::npos)
      << old.parsedHtmlString();
  const ParsedHTML road = testing::await(
      HTMLParser("<html><body>" + pivot + "<div om_mobileView='inline' formLinkName='F'></div></body></html>", application, false,
                 std::nullopt, fetcher.function())
          .parse(queue));
  ASSERT_FALSE(road.htmlElements().empty());
  EXPECT_NE(road.htmlElements()[0].htmlStringValue()->str().find("https://pivot.test/P1"), std::string::npos);
  EXPECT_EQ(fetcher.recorded(), (std::vector<std::string>{"home/main/P1 report Pivot one", "home/main/P1 report Pivot one"}));
}

// What one road made of a page: its cuts (pieces that are not HTML) in order, how many HTML
// pieces stand around them, and the component links and pivot pages written into its HTML (the
// link texts and the iframe sources; the link URLs themselves are written differently by the two
// roads).
struct RoadOutcome {
  std::vector<std::string> cuts;
  std::size_t htmlPieces = 0;
  std::vector<std::string> links;
  std::vector<std::string> pivots;
  friend bool operator==(const RoadOutcome&, const RoadOutcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const RoadOutcome& outcome) {
  const auto list = [&out](const std::vector<std::string>& items) {
    out << "[";
    for (const auto& item : items) out << "'" << item << "' ";
    out << "]";
  };
  out << "cuts ";
  list(outcome.cuts);
  out << " html " << outcome.htmlPieces << " links ";
  list(outcome.links);
  out << " pivots ";
  list(outcome.pivots);
  return out;
}

void collectLinksAndPivots(const std::string& html, RoadOutcome& outcome) {
  auto document = HTMLReader::parse(html);
  for (const auto& anchor : document->getElementsByTag("a")) {
    if (anchor->attr("onclick").starts_with("divComponentOnClick(")) outcome.links.push_back(anchor->text());
  }
  for (const auto& frame : document->getElementsByTag("iframe")) outcome.pivots.push_back(frame->attr("src"));
}

RoadOutcome roadOutcome(const ParsedHTML& parsed, bool separatingRoad) {
  RoadOutcome outcome;
  const auto cuts = testing::describePieces(parsed.htmlElements());
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    if (parsed.htmlElements()[i].kind() == HtmlElement::Case::htmlString) {
      ++outcome.htmlPieces;
      // Each piece of the separating road holds its own share of the page.
      if (separatingRoad) collectLinksAndPivots(parsed.htmlElements()[i].htmlStringValue()->str(), outcome);
    } else {
      outcome.cuts.push_back(cuts[i]);
    }
  }
  // Every piece of the old chain is the whole page: its text once.
  if (!separatingRoad) collectLinksAndPivots(parsed.parsedHtmlString(), outcome);
  return outcome;
}

TEST_F(HTMLParserTest, TheTwoRoadsAgree) {
  storePivots();
  // How the pivot fetcher answers each request, in order (the last one repeats).
  enum class Answer { url, empty, throwsStd, throwsInt, rejects };
  struct RoadCase {
    std::string body;
    std::vector<Answer> answers;
    RoadOutcome expected;
  };
  const std::string inlineF = "<div elName='om-component' om_mobileView='inline' formLinkName='F'>wait</div>";
  const std::vector<RoadCase> cases = {
      {"<p>a</p>" + inlineF + "<p>b</p>", {Answer::url}, {{"component F"}, 2, {}, {}}},
      // A placeholder that names no component is never a component, a link or a pivot page. Shown
      // inline it still cuts (the old chain always did), with no piece of its own.
      {"<p>a</p><div elName='om-component' om_mobileView='inline'>wait</div><p>b</p>", {Answer::url}, {{}, 2, {}, {}}},
      {"<p>a</p><div elName='om-component' om_mobileView='inline' sharedBy='o' appLinkName='x'>wait</div><p>b</p>",
       {Answer::url}, {{}, 2, {}, {}}},
      // Not inline (or named): it stays in the page as written.
      {"<p>a</p><div elName='om-component'>wait</div><p>b</p>", {Answer::url}, {{}, 1, {}, {}}},
      {"<p>a</p><div elName='om-component' name='card'>wait</div><p>b</p>", {Answer::url}, {{}, 1, {}, {}}},
      // A pivot page: its iframe; an empty address, a rejected or a throwing request: the link.
      {"<div elName='om-component' reportLinkName='P1'>wait</div><div>x</div>", {Answer::url}, {{}, 1, {}, {"https://pivot.test/P1"}}},
      {"<div elName='om-component' reportLinkName='P1'>wait</div><div>x</div>", {Answer::empty}, {{}, 1, {"P1"}, {}}},
      {"<div elName='om-component' reportLinkName='P1'>wait</div><div>x</div>", {Answer::rejects}, {{}, 1, {"P1"}, {}}},
      {"<div elName='om-component' reportLinkName='P1'>wait</div><div>x</div>", {Answer::throwsStd}, {{}, 1, {"P1"}, {}}},
      {"<div elName='om-component' reportLinkName='P1'>wait</div><div>x</div>", {Answer::throwsInt}, {{}, 1, {"P1"}, {}}},
      // The second request throws after the first was answered: the first page, the second link.
      {"<div elName='om-component' reportLinkName='P1'>wait</div><div>x</div>"
       "<div elName='om-component' reportLinkName='P2'>wait</div><div>y</div>",
       {Answer::url, Answer::throwsStd}, {{}, 1, {"P2"}, {"https://pivot.test/P1"}}},
  };
  for (const auto& c : cases) {
    for (const bool separatingRoad : {true, false}) {
      SCOPED_TRACE(c.body + (separatingRoad ? " (separating road)" : " (old chain)"));
      auto asked = std::make_shared<std::atomic<std::size_t>>(0);
      HTMLNormalizer::PivotUrlFetcher fetcher = [answers = c.answers, asked](const ReportInfo& report) {
        const std::size_t index = asked->fetch_add(1);
        switch (answers[std::min(index, answers.size() - 1)]) {
          case Answer::url: return Promise<std::string>::fulfilled("https://pivot.test/" + report.linkName());
          case Answer::empty: return Promise<std::string>::fulfilled("");
          case Answer::rejects: return Promise<std::string>::rejected(Error(UsageError{"no pivot"}));
          case Answer::throwsStd: throw std::runtime_error("the host's fetcher failed");
          case Answer::throwsInt: throw 7;
        }
        return Promise<std::string>::rejected(Error(UsageError{"unreachable"}));
      };
      HTMLParser parser("<html><body>" + c.body + "</body></html>", application, false,
                        separatingRoad ? std::optional<std::string>("https://fonts.test/f.css") : std::nullopt, fetcher);
      parser.setEnabledNewSeperator(separatingRoad);
      const auto settled = testing::settle(parser.parse());
      ASSERT_TRUE(settled.isSuccess());
      const ParsedHTML parsed = *settled.resolve();
      // The separating road kept the page (its pieces carry the font's head), or the case would
      // say nothing about it.
      if (separatingRoad) {
        ASSERT_FALSE(parsed.htmlElements().empty());
        EXPECT_NE(parsed.htmlElements()[0].htmlStringValue()->str().find("https://fonts.test/f.css"), std::string::npos);
      }
      EXPECT_EQ(roadOutcome(parsed, separatingRoad), c.expected);
    }
  }
}

/// A page of `count` inline iframe placeholders, past the reader's 20,000 "<" from 10,000 on.
std::string pageOfInlineFrames(int count) {
  std::string frames = "<html><body><p>frames</p>";
  for (int i = 0; i < count; ++i) {
    frames += "<div om_mobileView='inline' is_iframe='true' src='https://x.test/f" + std::to_string(i) + "'></div><p>" +
              std::to_string(i) + "</p>";
  }
  return frames + "</body></html>";
}

TEST_F(HTMLParserTest, LargePagesCostLinearTimeAndMemory) {
  // Within the reader's bound the separating road cuts the page, past it the old chain, whose
  // every HTML piece is the whole page with its own piece script: those pieces share the page's
  // bytes. Either way time and memory grow with the page, not with the page times the number of
  // its pieces. The bounds are loose: they catch a blow-up (before, 5,000 placeholders took 105 s
  // and 16.6 GB), they are no performance figure.
  struct LargeCase {
    std::string name;
    std::string page;
    bool separatingRoad;
    std::size_t pieces;
  };
  const std::vector<LargeCase> cases = {
      {"800 placeholders, old chain", testing::pageOfPlaceholders(800), false, 1601},
      {"9,000 placeholders", testing::pageOfPlaceholders(9000), true, 18001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ParsedHTML> parsed;
    HTMLParser parser(c.page, application, false, std::nullopt, {});
    parser.setEnabledNewSeperator(c.separatingRoad);
    const testing::WorkCost cost = testing::measureWork([&] { parsed = parser.parse().wait(testing::kWorkTimeout * 5); });
    ASSERT_TRUE(parsed);
    EXPECT_LT(cost.seconds, testing::sanitizerScaled(60.0));
    EXPECT_LT(cost.peakGrowthBytes, std::size_t{512} << 20);
    ASSERT_EQ(parsed->htmlElements().size(), c.pieces);
    const std::string last = parsed->htmlElements().back().htmlStringValue()->str();
    if (c.separatingRoad) {
      EXPECT_TRUE(last.starts_with("<head>")) << last.substr(0, 200);
    } else {
      EXPECT_NE(last.find("var index=" + std::to_string(c.pieces / 2) + ";"), std::string::npos);
      // Every HTML piece is the page with its own script, and all hold the one copy of the page.
      const char* page = parsed->htmlElements().front().htmlStringValue()->parts().front().data();
      std::size_t held = 0;
      for (std::size_t i = 0; i < parsed->htmlElements().size(); i += 2) {
        const HtmlPieceText& piece = *parsed->htmlElements()[i].htmlStringValue();
        ASSERT_EQ(piece.parts().front().data(), page) << i;
        EXPECT_EQ(piece.size(), parsed->parsedHtmlString().size() + piece.parts()[1].size() + piece.parts()[2].size()) << i;
        held += parsed->parsedHtmlString().size();
      }
      // What a host holds that reads every piece's text stays within the old chain's bound.
      EXPECT_LE(held, HtmlOldSeperator::maximumPiecesBytes);
    }
  }
}

TEST_F(HTMLParserTest, OldChainPiecesPastTheirBoundAreAParsingError) {
  // Each HTML piece of the old chain is the whole page: a host that reads each piece's text holds
  // pieces × page bytes (10,010 iframes on a 519 KB page: 5.2 GB, and the demo's html-file died of
  // it). Past 64 MiB together the pipeline gives the error of a page past the readers' bounds, in
  // bounded time and memory; the pages past the reader's bound reach the old chain on their own.
  struct BoundCase {
    std::string name;
    std::string page;
    bool separatingRoad;
  };
  const std::vector<BoundCase> cases = {
      {"10,010 iframes", pageOfInlineFrames(10010), true},
      {"10,000 placeholders", testing::pageOfPlaceholders(10000), true},
      {"5,000 placeholders, old chain", testing::pageOfPlaceholders(5000), false},
      {"1,000 placeholders, old chain", testing::pageOfPlaceholders(1000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HTMLParser parser(c.page, application, false, std::nullopt, {});
    parser.setEnabledNewSeperator(c.separatingRoad);
    std::optional<Error> error;
    const testing::WorkCost cost = testing::measureWork([&] { error = testing::awaitError(parser.parse()); });
    EXPECT_EQ(error, std::optional<Error>(HtmlParserError::parsingError)) << testing::describe(error);
    EXPECT_LT(cost.seconds, testing::sanitizerScaled(60.0));
    EXPECT_LT(cost.peakGrowthBytes, std::size_t{256} << 20);
  }
}

TEST_F(HTMLParserTest, APageOverTheSizeBoundIsAParsingError) {
  // The bound of every HTML reader (16 MiB): past it the pipeline gives its typed error at once
  // (before, the text passes went through the whole of it, and each piece of the old chain held it).
  std::string page = "<html><body>";
  while (page.size() <= (std::size_t{16} << 20)) page += "<div elName='om-component' om_mobileView='inline' formLinkName='F'></div>";
  page += "</body></html>";
  for (const bool separatingRoad : {true, false}) {
    HTMLParser parser(page, application, false, std::nullopt, {});
    parser.setEnabledNewSeperator(separatingRoad);
    std::optional<Error> error;
    const testing::WorkCost cost = testing::measureWork([&] { error = testing::awaitError(parser.parse()); });
    EXPECT_EQ(error, std::optional<Error>(HtmlParserError::parsingError));
    EXPECT_LT(cost.seconds, testing::sanitizerScaled(10.0));
  }
  // At the bound it is read.
  std::string atBound = "<p>";
  atBound += std::string((std::size_t{16} << 20) - atBound.size(), 'x');
  auto parsed = HTMLParser(atBound, application, false, std::nullopt, {}).parse().wait(testing::kWorkTimeout * 5);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->htmlElements().size(), 1u);
}

TEST_F(HTMLParserTest, TheWorkRunsOnABackgroundQueue) {
  storePivots();
  std::optional<DispatchQueue> asked;
  auto fetcher = [&asked](const ReportInfo&) {
    asked = DispatchQueue::current();
    return Promise<std::string>::rejected(Error(UsageError{"no pivot"}));
  };
  const ParsedHTML parsed = run("<div elName='om-component' reportLinkName='P1'></div>", std::nullopt, fetcher);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->qos(), DispatchQueue::QoS::background);
  EXPECT_FALSE(*asked == Promises::defaultQueue());
  // The failed request: the link.
  EXPECT_NE(parsed.parsedHtmlString().find("divComponentOnClick('https://platform.test/home&&main&&P1&&')"), std::string::npos);
}

TEST_F(HTMLParserTest, TypedHtmlIsSanitisedOnThePipelinesQueue) {
  // A rich-text value can be 16 MiB: the caller's thread only hands it over.
  const std::string typed = "<p onclick='steal()'>a</p><script>steal()</script><a href='https://x.test/' target='_blank'>t</a>";
  HTMLParser parser(typed, application, false, std::nullopt);
  EXPECT_FALSE(parser.sanitizesInput());
  parser.setSanitizesInput(true);
  const DispatchQueue queue = DispatchQueue::serial("pipeline-held");
  testing::Latch release;
  testing::Latch holding;
  queue.async([&] {
    holding.countDown();
    release.waitFor(std::chrono::seconds(30));
  });
  ASSERT_TRUE(holding.waitFor(testing::kSettleTimeout));
  const Promise<ParsedHTML> promise = parser.parse(queue);
  EXPECT_TRUE(promise.isPending());
  release.countDown();
  const ParsedHTML parsed = testing::await(promise);
  EXPECT_EQ(parsed.htmlString(), typed);
  EXPECT_EQ(parsed.parsedHtmlString(),
            "<p>a</p><a onclick=\"iframeWithWindowOnClick('https://x.test/' , 'new window')\" href=\"link\" target=\"_blank\">t</a>");
  ASSERT_EQ(parsed.htmlElements().size(), 1u);
  EXPECT_EQ(*parsed.htmlElements()[0].htmlStringValue(), parsed.parsedHtmlString());
  // Without it, the same text keeps its script (page and notes HTML are the designer's).
  const ParsedHTML page = run(typed);
  EXPECT_NE(page.parsedHtmlString().find("<script>steal()</script>"), std::string::npos);
}

TEST_F(HTMLParserTest, AlwaysFulfils) {
  const std::vector<std::string> pages = {"", "\xff\xfe<p>", std::string(30000, '<'),
                                          "<div om_mobileView='inline' elName='om-component'></div>\xff",
                                          "<script>openWindowTask('x','new window')"};
  for (const auto& page : pages) {
    const ParsedHTML parsed = run(page, "https://fonts.test/f.css");
    EXPECT_EQ(parsed.htmlString(), page);
  }
  // An unclosed keyword script: its task, the text as it was, one piece.
  const ParsedHTML open = run("<script>openWindowTask('x','new window')");
  EXPECT_EQ(open.parsedHtmlString(), "<script>openWindowTask('x','new window')");
  EXPECT_EQ(open.openUrlTasks().size(), 1u);
  EXPECT_EQ(open.htmlElements().size(), 1u);
}

}  // namespace
}  // namespace omcore
