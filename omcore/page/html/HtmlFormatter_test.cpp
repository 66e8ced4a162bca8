#include "omcore/page/html/HtmlFormatter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/Await.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/HtmlRoad.h"

namespace omcore {
namespace {

const std::string kFormatterLinkStyle =
    "style='padding:20px;font-size:15px;text-decoration:underline;color:#0a8fe4;font-weight:bold;''";

// The link a component div becomes, `call` being the argument as written in the attribute.
std::string formatterButton(const std::string& call, const std::string& text) {
  return "<div><br><p><a onclick=\"divComponentOnClick('" + call + "')\" " + kFormatterLinkStyle + ">" + text +
         "</a></p></div>";
}

std::string formatterPivot(const std::string& height, const std::string& url) {
  return "<div style='width: 100%; height: " + height + "px'><iframe src='" + url +
         "' width='100%' height='100%'></iframe></div>";
}

class HtmlFormatterTest : public testing::HtmlRoadTest {
 protected:
  HtmlFormatter formatter(bool isQ4 = false, HTMLNormalizer::PivotUrlFetcher fetcher = {}) const {
    return HtmlFormatter("", application, isQ4, std::move(fetcher));
  }
  std::string buttons(const std::string& html, HTMLNormalizer::PivotUrlFetcher fetcher = {}) const {
    return testing::await(formatter(false, std::move(fetcher)).replaceDivTagToAnchorButton(html, DispatchQueue::serial("buttons")));
  }
};

struct FormatterCase {
  std::string html;
  std::string expected;
};

TEST_F(HtmlFormatterTest, IframesBecomeSeparatorDivs) {
  const std::string outside = "<iframe src='https://other.example/p'></iframe>";
  const std::vector<FormatterCase> cases = {
      {"<p>a</p><iframe src='x' om_mobileView='inline'></iframe><p>b</p>",
       "<p>a</p><div src='x' om_mobileView='inline'is_iframe='true' ></div><p>b</p>"},
      {"<iframe src='x'></iframe>", "<div src='x' om_mobileView='inline' is_iframe='true' ></div>"},
      // Content inside: no unique closing part, so no marker.
      {"<iframe src='x'><b>t</b></iframe>", "<div src='x'><b>t</b></div>"},
      {"<IFRAME src='x'></IFRAME>", "<IFRAME src='x'></IFRAME>"},
      // Off Q4 an outside link is cut out like any other.
      {outside, "<div src='https://other.example/p' om_mobileView='inline' is_iframe='true' ></div>"},
      // Two iframes, the same one twice.
      {"<iframe src='x'></iframe><iframe src='x'></iframe>",
       "<div src='x' om_mobileView='inline' is_iframe='true' ></div><div src='x' om_mobileView='inline' is_iframe='true' ></div>"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatter().replaceIframe(c.html), c.expected) << c.html;

  const std::vector<FormatterCase> q4 = {
      {outside, outside},
      {"<iframe name='n' src='https://other.example/p'></iframe>",
       "<div name='n' src='https://other.example/p' om_mobileView='inline' is_iframe='true' ></div>"},
      {"<iframe src='https://platform.test/home/main/#Form:f'></iframe>",
       "<div src='https://platform.test/home/main/#Form:f' om_mobileView='inline' is_iframe='true' ></div>"},
      {"<iframe src=''></iframe>", "<div src='' om_mobileView='inline' is_iframe='true' ></div>"},
  };
  for (const auto& c : q4) EXPECT_EQ(formatter(true).replaceIframe(c.html), c.expected) << c.html;
}

TEST_F(HtmlFormatterTest, ComponentDivsBecomeButtons) {
  const std::string form = "<div elName='om-component' sharedBy='o' appLinkName='a' formLinkName='f'>loading</div>";
  const std::vector<FormatterCase> cases = {
      // Followed by another div, or at the end: the opening tag and content go, the closing tag stays.
      {form + "<div>next</div>", formatterButton("https://platform.test/o&&a&&f&&", "f") + "</div><div>next</div>"},
      {"<p>x</p>" + form, "<p>x</p>" + formatterButton("https://platform.test/o&&a&&f&&", "f") + "</div>"},
      {"<div elName=\"om-component\" sharedBy='o' appLinkName='a' formLinkName='f' params='p=1'></div>",
       formatterButton("https://platform.test/o&&a&&f&&p=1", "f") + "</div>"},
      // Without owner and app: the page's application.
      {"<div elName='om-component' reportLinkName='r'></div>", formatterButton("https://platform.test/home&&main&&r&&", "r") + "</div>"},
      // Other text between its closing tag and the next div: left as it is.
      {form + " tail <div>next</div>", form + " tail <div>next</div>"},
      // Shown inline: the separator's, not a button.
      {"<div elName='om-component' om_mobileView='inline' formLinkName='f'></div>",
       "<div elName='om-component' om_mobileView='inline' formLinkName='f'></div>"},
      {"<p>no components</p>", "<p>no components</p>"},
      // Naming no component (no form, report or view link name): nothing to link to, left as it is.
      {"<div elName='om-component'>loading</div>", "<div elName='om-component'>loading</div>"},
      {"<div elName='om-component' sharedBy='o' appLinkName='a' params='p=1'></div><div>next</div>",
       "<div elName='om-component' sharedBy='o' appLinkName='a' params='p=1'></div><div>next</div>"},
  };
  for (const auto& c : cases) EXPECT_EQ(buttons(c.html), c.expected) << c.html;
}

TEST_F(HtmlFormatterTest, ManyComponentDivsCostLinearTime) {
  // Each div is replaced where it stands, in one pass over the text, not by a search of the whole
  // text per div. The bound is loose: a blow-up check, no performance figure.
  std::string page = "<html><body>";
  std::string expected = page;
  constexpr int kDivs = 20000;
  for (int i = 0; i < kDivs; ++i) {
    const std::string n = std::to_string(i);
    page += "<div elName='om-component' formLinkName='F" + n + "'>loading</div><div>" + n + "</div>";
    expected += formatterButton("https://platform.test/home&&main&&F" + n + "&&", "F" + n) + "</div><div>" + n + "</div>";
  }
  page += "</body></html>";
  expected += "</body></html>";
  std::string out;
  const testing::WorkCost cost = testing::measureWork([&] {
    out = formatter().replaceDivTagToAnchorButton(page, DispatchQueue::serial("many")).wait(testing::kWorkTimeout * 5).value_or("");
  });
  EXPECT_LT(cost.seconds, testing::sanitizerScaled(60.0));
  EXPECT_LT(cost.peakGrowthBytes, std::size_t{512} << 20);
  EXPECT_TRUE(out == expected) << out.substr(0, 400);
}

TEST_F(HtmlFormatterTest, ValuesAreWrittenForTheirPlace) {
  struct PlaceCase {
    std::string div;
    std::string call;      // as written in the attribute
    std::string readCall;  // the attribute as a reader reads it
    std::string text;      // the link text as written
  };
  const std::vector<PlaceCase> cases = {
      // An app named "not": "&not" would read as "¬".
      {"<div elName='om-component' sharedBy='o' appLinkName='not' formLinkName='f'></div>",
       "https://platform.test/o&&amp;not&&amp;f&&", "divComponentOnClick('https://platform.test/o&&not&&f&&')", "f"},
      // Quotes end neither the string nor the attribute; "<" is escaped in the attribute and the text.
      {"<div elName='om-component' sharedBy='o' appLinkName='a' formLinkName=\"f'); alert(1); ('\"></div>",
       "https://platform.test/o&&a&&f\\'); alert(1); (\\'&&", "divComponentOnClick('https://platform.test/o&&a&&f\\'); alert(1); (\\'&&')",
       "f'); alert(1); ('"},
      {"<div elName='om-component' sharedBy='o' appLinkName='a' formLinkName='f\"&lt;/script&gt;&lt;b'></div>",
       "https://platform.test/o&&a&&f\\&quot;&lt;\\/script>&lt;b&&",
       "divComponentOnClick('https://platform.test/o&&a&&f\\\"<\\/script><b&&')", "f\"&lt;/script>&lt;b"},
      // A "<" beside a reference the reader would decode: each written once.
      {"<div elName='om-component' sharedBy='o' appLinkName='a' formLinkName='x&lt;&amp;not;'></div>",
       "https://platform.test/o&&amp;a&&amp;x&lt;&amp;not;&&", "divComponentOnClick('https://platform.test/o&&a&&x<&not;&&')",
       "x&lt;&amp;not;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.div);
    const std::string out = buttons(c.div);
    EXPECT_EQ(out, formatterButton(c.call, c.text) + "</div>");
    auto anchors = HTMLReader::parse(out)->getElementsByTag("a");
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0]->attr("onclick"), c.readCall);
    EXPECT_EQ(anchors[0]->childNodes().size(), 1u);  // the link text is one text node
  }
}

TEST_F(HtmlFormatterTest, PivotComponentsBecomeTheirPageAsked) {
  storePivots();
  const std::string pivot = "<div elName='om-component' reportLinkName='P1'>loading</div>";
  struct PivotCase {
    UserInterfaceIdiom idiom;
    bool fails;
    std::string expected;
  };
  const std::vector<PivotCase> cases = {
      {UserInterfaceIdiom::pad, false, formatterPivot("650", "https://pivot.test/P1") + "</div>"},
      {UserInterfaceIdiom::phone, false, formatterPivot("400", "https://pivot.test/P1") + "</div>"},
      {UserInterfaceIdiom::phone, true, formatterButton("https://platform.test/home&&main&&P1&&", "P1") + "</div>"},
  };
  for (const auto& c : cases) {
    DeviceInfo::setUserInterfaceIdiom(c.idiom);
    testing::RecordingPivotFetcher fetcher(DispatchQueue::global(), c.fails);
    EXPECT_EQ(buttons(pivot, fetcher.function()), c.expected);
    EXPECT_EQ(fetcher.recorded(), (std::vector<std::string>{"home/main/P1 report Pivot one"}));
  }
  // Not a pivot: nothing asked. No fetcher: the link.
  testing::RecordingPivotFetcher fetcher(DispatchQueue::global());
  EXPECT_EQ(buttons("<div elName='om-component' reportLinkName='List'></div>", fetcher.function()),
            formatterButton("https://platform.test/home&&main&&List&&", "List") + "</div>");
  EXPECT_TRUE(fetcher.recorded().empty());
  EXPECT_EQ(buttons(pivot), formatterButton("https://platform.test/home&&main&&P1&&", "P1") + "</div>");
}

TEST_F(HtmlFormatterTest, PivotAnsweredOnTheFormattersOwnSerialQueue) {
  storePivots();
  // The fetcher answers on the one thread the pass runs on: a pass that held it would never end.
  const DispatchQueue queue = DispatchQueue::serial("formatter-one-thread");
  testing::RecordingPivotFetcher fetcher(queue);
  const std::string page = "<div elName='om-component' reportLinkName='P3'></div><div>a</div>"
                           "<div elName='om-component' reportLinkName='P2'></div>";
  const std::string out = testing::await(formatter(false, fetcher.function()).replaceDivTagToAnchorButton(page, queue));
  EXPECT_EQ(out, formatterPivot("400", "https://pivot.test/P3") + "</div><div>a</div>" +
                     formatterPivot("400", "https://pivot.test/P2") + "</div>");
  EXPECT_EQ(fetcher.recorded(), (std::vector<std::string>{"home/main/P3 report Pivot three", "home/main/P2 report Pivot two"}));
}

TEST_F(HtmlFormatterTest, AFetcherThatThrowsGivesTheLinkAndTheRunEnds) {
  storePivots();
  const std::string page = "<div elName='om-component' reportLinkName='P1'></div><div>a</div>"
                           "<div elName='om-component' reportLinkName='P2'></div>";
  const std::string links = formatterButton("https://platform.test/home&&main&&P1&&", "P1") + "</div><div>a</div>" +
                            formatterButton("https://platform.test/home&&main&&P2&&", "P2") + "</div>";
  const std::string firstPage = formatterPivot("400", "https://pivot.test/P1") + "</div><div>a</div>" +
                                formatterButton("https://platform.test/home&&main&&P2&&", "P2") + "</div>";
  const std::string secondPage = formatterButton("https://platform.test/home&&main&&P1&&", "P1") + "</div><div>a</div>" +
                                 formatterPivot("400", "https://pivot.test/P2") + "</div>";
  // What the host's fetcher throws on the request it is asked `at` (0: the first, answered on the
  // caller's queue; 1: the second, asked in the continuation of the first answer).
  struct ThrowCase {
    std::function<void()> raise;
    std::size_t at;
    std::string expected;
  };
  const std::vector<ThrowCase> cases = {
      {[] { throw std::runtime_error("fetcher"); }, 0, secondPage},
      {[] { throw std::runtime_error("fetcher"); }, 1, firstPage},
      {[] { throw 42; }, 1, firstPage},
      {[] { throw Error(UsageError{"no report"}); }, 1, firstPage},
  };
  for (const auto& c : cases) {
    auto asked = std::make_shared<std::atomic<std::size_t>>(0);
    auto fetcher = [&c, asked](const ReportInfo& report) {
      if (asked->fetch_add(1) == c.at) c.raise();
      return Promise<std::string>::fulfilled("https://pivot.test/" + report.linkName());
    };
    const auto settled = testing::settle(formatter(false, fetcher).replaceDivTagToAnchorButton(page, DispatchQueue::serial("throws")));
    ASSERT_TRUE(settled.isSuccess());
    EXPECT_EQ(*settled.resolve(), c.expected);
    EXPECT_EQ(asked->load(), 2u);
  }

  // A deadlock report is no failure of the request: the run still ends (with the links), then the
  // report goes on to the queue, which tells the diagnostics.
  testing::DiagnosticsCapture diagnostics;
  auto fetcher = [](const ReportInfo&) -> Promise<std::string> { throw WouldDeadlock("waiting on the pipeline's own queue"); };
  const auto settled = testing::settle(formatter(false, fetcher).replaceDivTagToAnchorButton(page, DispatchQueue::serial("deadlock")));
  ASSERT_TRUE(settled.isSuccess());
  EXPECT_EQ(*settled.resolve(), links);
  EXPECT_TRUE(diagnostics.waitFor("queue", "waiting on the pipeline's own queue", testing::kSettleTimeout));
}

TEST_F(HtmlFormatterTest, AnchorsWithATargetCallTheWindowFunction) {
  const auto call = [](const std::string& href, const std::string& window) {
    return "onclick=\"iframeWithWindowOnClick('" + href + "' , '" + window + "')\" href=\"link\"";
  };
  const std::vector<FormatterCase> cases = {
      // A plain anchor: the bytes of the text rewrite.
      {"<a href=\"x\" target=\"_top\">t</a>", "<a " + call("x", "same window") + " target=\"_top\">t</a>"},
      {"<a href=\"https://x.test/p\" target=\"_blank\" class=\"c\">t</a>",
       "<a " + call("https://x.test/p", "new window") + " target=\"_blank\" class=\"c\">t</a>"},
      // Written back from the document model: attributes in double quotes.
      {"<a href='x' target='_blank'>t</a>", "<a " + call("x", "new window") + " target=\"_blank\">t</a>"},
      {"<a target='frame1' href='x'>t</a>", "<a target=\"frame1\" " + call("x", "frame1") + ">t</a>"},
      {"<a href='p?om_loadin=dialog'>t</a>", "<a " + call("p?om_loadin=dialog", "popup window") + ">t</a>"},
      {"<a href='p?om_loadin=dialog' TARGET='w'>t</a>", "<a " + call("p?om_loadin=dialog", "w") + " target=\"w\">t</a>"},
      // Nothing to rewrite: the text as it came.
      {"<a href='x'>t</a>", "<a href='x'>t</a>"},
      {"<a target='_blank'>no address</a>", "<a target='_blank'>no address</a>"},
      {"<p>a</p><a href='x' target='_self'><b>t</b></a><a href='y'>u</a>",
       "<p>a</p><a " + call("x", "same window") + " target=\"_self\"><b>t</b></a><a href=\"y\">u</a>"},
      // A target that would end the string, the call or the attribute.
      {"<a href='x' target=\"w');alert(1);('\">t</a>", "<a " + call("x", "w\\');alert(1);(\\'") + " target=\"w');alert(1);('\">t</a>"},
      {"<a href='x&amp;notify=1' target='_blank'>t</a>", "<a " + call("x&amp;notify=1", "new window") + " target=\"_blank\">t</a>"},
      {"<a href='a&quot;b' target='_blank'>t</a>", "<a " + call("a\\&quot;b", "new window") + " target=\"_blank\">t</a>"},
      // The anchor's own click handler gives way to the call.
      {"<a onclick=\"f()\" href=\"x\" target=\"_blank\">t</a>", "<a " + call("x", "new window") + " target=\"_blank\">t</a>"},
      // A fragment stays a fragment (comments and head content included); a document stays whole.
      {"<!--c--><style>p{}</style><a href=\"x\" target=\"_top\">t</a>",
       "<!--c--><style>p{}</style><a " + call("x", "same window") + " target=\"_top\">t</a>"},
      {"<!DOCTYPE html><html><head></head><body><a href=\"x\" target=\"_top\">t</a></body></html>",
       "<!DOCTYPE html><html><head></head><body><a " + call("x", "same window") + " target=\"_top\">t</a></body></html>"},
      {"<body class=\"b\"><a href=\"x\" target=\"_top\">t</a>",
       "<html><head></head><body class=\"b\"><a " + call("x", "same window") + " target=\"_top\">t</a></body></html>"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatter().replaceAnchorTagWithTarget(c.html), c.expected) << c.html;

  // Apostrophes leave the href.
  const std::string quoted = formatter().replaceAnchorTagWithTarget("<a target='_blank' href=\"a'b'c\">t</a>");
  EXPECT_NE(quoted.find("iframeWithWindowOnClick('abc' , 'new window')"), std::string::npos) << quoted;
  // What the web view reads: the values as they were.
  auto anchors = HTMLReader::parse(formatter().replaceAnchorTagWithTarget("<a href='x&amp;not=1&amp;not&amp;' target='_blank'>t</a>"))
                     ->getElementsByTag("a");
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0]->attr("onclick"), "iframeWithWindowOnClick('x&not=1&not&' , 'new window')");
  // Past the reader's bounds the anchors stay as written.
  const std::string many = std::string(20001, '<') + "<a href='x' target='_blank'>t</a>";
  EXPECT_EQ(formatter().replaceAnchorTagWithTarget(many), many);
}

TEST_F(HtmlFormatterTest, TextsLikeAnHrefInsideOtherAttributesStayInert) {
  // Read as text, each of these once gave the anchor a live handler: the match for href="…"
  // started inside another attribute or ended at an apostrophe in the address.
  struct MisleadingCase {
    std::string html;
    std::vector<std::string> attributes;  // key=value, in order, as a reader reads the result
  };
  const std::string call = "onclick=iframeWithWindowOnClick(";
  const std::vector<MisleadingCase> cases = {
      {"<a href=\"https://a.test/?' ontouchstart=alert(1) x\" target=\"_blank\">t</a>",
       {call + "'https://a.test/? ontouchstart=alert(1) x' , 'new window')", "href=link", "target=_blank"}},
      {"<a title=\"xhref=\" href=\"https://a.test/\" target=\" onclick=alert(1) x\">t</a>",
       {"title=xhref=", call + "'https://a.test/' , ' onclick=alert(1) x')", "href=link", "target= onclick=alert(1) x"}},
      {"<a class=\"href='x' onfocus=alert(1) autofocus tabindex=0 \" href=\"https://ok.test/\" target=\"_blank\">t</a>",
       {"class=href='x' onfocus=alert(1) autofocus tabindex=0 ", call + "'https://ok.test/' , 'new window')", "href=link",
        "target=_blank"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    auto anchors = HTMLReader::parse(formatter().replaceAnchorTagWithTarget(c.html))->getElementsByTag("a");
    ASSERT_EQ(anchors.size(), 1u);
    std::vector<std::string> attributes;
    for (const auto& attribute : anchors[0]->attributes()) attributes.push_back(attribute.key + "=" + attribute.value);
    EXPECT_EQ(attributes, c.attributes);
  }
}

TEST_F(HtmlFormatterTest, ImageLinksMoveToTheImageScheme) {
  const std::string download = "https://platform.test/o/a/r/f/image?filepath=/x.png";
  const std::string image = "mintara-image://platform.test/api/v2/temp/o/a/view/r/downloadFile?filepath=/x.png";
  const std::vector<FormatterCase> cases = {
      {"<img src=\"" + download + "\">", "<img src=\"" + image + "\">"},
      // Written back from the document model: attributes in double quotes.
      {"<img src='" + download + "'>", "<img src=\"" + image + "\">"},
      {"<img SRC = \"https://platform.test/DownloadFile.do?filepath=x&t=1\">",
       "<img src=\"mintara-image://platform.test/DownloadFileFromMig.do?filepath=x&amp;t=1\">"},
      {"<div style=\"background-image: url('https://platform.test/DownloadFileFromMig.do?f=1')\"></div>",
       "<div style=\"background-image: url('mintara-image://platform.test/DownloadFileFromMig.do?f=1')\"></div>"},
      {"<img src=\"https://eu.app.mintara.com/DownloadFile.do?f=1\">",
       "<img src=\"mintara-image://eu.app.mintara.com/DownloadFileFromMig.do?f=1\">"},
      // A port written as the scheme's own is the same origin.
      {"<img src=\"https://platform.test:443/DownloadFile.do?f=1\">",
       "<img src=\"mintara-image://platform.test:443/DownloadFileFromMig.do?f=1\">"},
      {"<img src='https://other.example/x.png'>", "<img src='https://other.example/x.png'>"},
      // Only https moves to the image scheme.
      {"<img src='http://platform.test/DownloadFile.do?x'>", "<img src=\"http://platform.test/DownloadFileFromMig.do?x\">"},
      // One link used twice: moved at both images; the same text elsewhere is no image.
      {"<img src='" + download + "'><p>" + download + "</p><img data-src=\"" + download + "\">",
       "<img src=\"" + image + "\"><p>" + download + "</p><img data-src=\"" + image + "\">"},
      // Style sheets and scripts: the link is written so it cannot end its string.
      {"<style>p{background:url(\"https://platform.test/DownloadFile.do?f=2\")}</style>",
       "<style>p{background:url(\"mintara-image://platform.test/DownloadFileFromMig.do?f=2\")}</style>"},
      {"<script>img.src = '" + download + "';</script>", "<script>img.src = '" + image + "';</script>"},
      {"<script>img.src = 'https://platform.test/o/a/r/f/image?filepath=/it%27s.png';</script>",
       "<script>img.src = 'mintara-image://platform.test/api/v2/temp/o/a/view/r/downloadFile?filepath=/it%27s.png';</script>"},
      // Another attribute holding a text like src='…' is not an address.
      {"<img alt=\"src='\" src=\"https://platform.test/DownloadFile.do?f=1\" title=\"' onerror=alert(1) x=\">",
       "<img alt=\"src='\" src=\"mintara-image://platform.test/DownloadFileFromMig.do?f=1\" title=\"' onerror=alert(1) x=\">"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlImageFormatter(c.html, application).replaceImageURLToSummaryURLScheme(c.html), c.expected) << c.html;
  }
}

TEST_F(HtmlFormatterTest, ImageLinksOfOtherHostsStayAsTheyAre) {
  // The host loads the image scheme with the user's credentials: only the platform's own origins.
  const std::vector<std::string> pages = {
      "<img src=\"https://evil.example/DownloadFile.do?f=1\">",
      "<img src=\"https://platform.test.evil.example/DownloadFile.do?f=1\">",
      "<img src=\"https://evil.example/platform.test/DownloadFile.do\">",
      "<img src=\"https://platform.test@evil.example/DownloadFile.do\">",
      "<img src=\"https://app.mintara.com.evil.example/DownloadFileFromMig.do\">",
      // A platform host on another port is another origin.
      "<img src=\"https://platform.test:8443/DownloadFile.do?f=1\">",
      "<img src=\"https://eu.app.mintara.com:444/DownloadFileFromMig.do?f=1\">",
      "<div style=\"background: url('https://platform.test:8443/DownloadFileFromMig.do?f=1')\"></div>",
      "<img src=\"//evil.example/DownloadFile.do\">",
      "<img src=\"/DownloadFile.do?f=1\">",
      "<img src=\"https://evil.example/Download File.do/DownloadFile.do\">",
      "<div style=\"background: url('https://evil.example/DownloadFile.do?f=1')\"></div>",
      "<script>i.src='https://evil.example/DownloadFile.do'</script>",
  };
  for (const std::string& page : pages) {
    EXPECT_EQ(HtmlImageFormatter(page, application).replaceImageURLToSummaryURLScheme(page), page) << page;
  }
}

}  // namespace
}  // namespace omcore
