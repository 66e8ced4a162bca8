/*
 * Checks the normaliser from outside: small pages go through `parse()`, and the resulting skeleton
 * is compared with expected markup, actions and recorded pivot requests. The body tests are tables
 * whose two sides are both read again before they are compared, so quoting style and omitted end
 * tags in the expected text do not matter. Pivot tests put a recording or hand-driven fetcher in
 * place of the server, to observe how many requests go out, in which order and on which queue. The
 * script tests decode the written calls with a small reader of their own instead of comparing
 * escaped text.
 */
#include "omcore/page/html/HTMLNormalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "omcore/page/html/ParsedHTML.h"
#include "omcore/platform/TaggedUnion.h"
#include "testing/HtmlRoad.h"

namespace omcore {
namespace {

using Action = ParsedHTML::HtmlPageAction;

// Repeats the style text of the implementation, so a change there must be made here as well.
const std::string kNormalizerLinkStyle =
    "padding:20px;font-size:15px;text-decoration:underline;color:#0a8fe4;font-weight:bold;";

// The bare div a placeholder becomes without a pivot page.
std::string normalizerLinkDiv(const std::string& url, const std::string& text) {
  // Follows the order in which the normaliser builds the link: br, then a paragraph with the
  // anchor, onclick before style. The URL is inserted without escaping, so this helper suits only
  // addresses that need none.
  return "<div><br><p><a onclick=\"divComponentOnClick('" + url + "')\" style=\"" + kNormalizerLinkStyle + "\">" + text +
         "</a></p></div>";
}

class HTMLNormalizerTest : public testing::HtmlRoadTest {};

struct NormalizerCase {
  std::string body;      // the page's body content
  std::string expected;  // the body content after the rewrite
  // In the order the skeleton lists them, print before pdf; empty when no button cell is expected
  // to leave the page.
  std::vector<Action> actions;
};

TEST_F(HTMLNormalizerTest, RewritesTheBody) {
  // The placeholders name no owner or app of their own, so "home" and "main" come from the
  // fixture's application. The final question mark stays although there is no query.
  const std::string form = "https://platform.test/home/main#Form:F?";
  // Each row holds one rule, and rows with equal input and output pin down what must not be
  // touched. In the OM_LOADIN=DIALOG row the marker is found in any case, yet the address keeps
  // its capitals, because only a lowered copy is searched. In the row with three button cells PDF
  // comes first in the page and print is there twice, and the result is still one print followed
  // by one pdf.
  const std::vector<NormalizerCase> cases = {
      // Component placeholders without a name, elName in any case: a link to the component.
      {"<div elName=OM-Component formLinkName=F class=x>loading <b>…</b></div>", normalizerLinkDiv(form, "F"), {}},
      {"<div elname=om-component viewLinkName=V params='a=1'></div>",
       normalizerLinkDiv("https://platform.test/home/main#Report:V?a=1", "V"), {}},
      // One that names no component (no form, report or view link name) has nothing to link to.
      {"<div elName=om-component>loading</div>", "<div elName=om-component>loading</div>", {}},
      {"<div elName=om-component sharedBy=o appLinkName=a params='x=1'></div>",
       "<div elName=om-component sharedBy=o appLinkName=a params='x=1'></div>", {}},
      // Kept for the separator, or named: unchanged.
      {"<div elName=om-component om_mobileView=inline formLinkName=F>x</div>",
       "<div elName=om-component om_mobileView=inline formLinkName=F>x</div>", {}},
      {"<div elName=om-component om_mobileView formLinkName=F></div>", "<div elName=om-component om_mobileView formLinkName=F></div>", {}},
      {"<div elName=om-component name='' formLinkName=F></div>", "<div elName=om-component name='' formLinkName=F></div>", {}},
      {"<span elName=om-component formLinkName=F></span>", "<span elName=om-component formLinkName=F></span>", {}},
      // Anchors.
      {"<a href='https://x.test/p?om_loadin=dialog'>t</a>",
       "<a href=link onclick=\"iframeWithWindowOnClick('https://x.test/p?om_loadin=dialog' , 'popup window')\">t</a>", {}},
      {"<a href='https://x.test/p?a=1&amp;OM_LOADIN=DIALOG' target=side>t</a>",
       "<a href=link target=side onclick=\"iframeWithWindowOnClick('https://x.test/p?a=1&amp;OM_LOADIN=DIALOG' , 'side')\">t</a>", {}},
      {"<a href=u target=_blank>t</a>", "<a href=link target=_blank onclick=\"iframeWithWindowOnClick('u' , 'new window')\">t</a>", {}},
      {"<a href=u target=_top>t</a>", "<a href=link target=_top onclick=\"iframeWithWindowOnClick('u' , 'same window')\">t</a>", {}},
      {"<a href=u target=_self>t</a>", "<a href=link target=_self onclick=\"iframeWithWindowOnClick('u' , 'same window')\">t</a>", {}},
      {"<a href=u target=_parent>t</a>", "<a href=link target=_parent onclick=\"iframeWithWindowOnClick('u' , 'same window')\">t</a>", {}},
      {"<a href=u target=_Blank>t</a>", "<a href=link target=_Blank onclick=\"iframeWithWindowOnClick('u' , '_Blank')\">t</a>", {}},
      {"<a href=\"a'b'c\" target=_blank>t</a>", "<a href=link target=_blank onclick=\"iframeWithWindowOnClick('abc' , 'new window')\">t</a>", {}},
      {"<a href=u>t</a>", "<a href=u>t</a>", {}},
      {"<a href='om_loadin=dialog?x'>t</a>", "<a href='om_loadin=dialog?x'>t</a>", {}},
      {"<a target=_blank>t</a>", "<a target=_blank>t</a>", {}},
      // A page with bytes that are not UTF-8 is rewritten like any other; they read as U+FFFD.
      {"<a href='caf\xE9' target=_blank>\xE9t\xE9</a>",
       "<a href=link target=_blank onclick=\"iframeWithWindowOnClick('caf\xEF\xBF\xBD' , 'new window')\">\xEF\xBF\xBDt\xEF\xBF\xBD</a>", {}},
      // Button cells leave the page and become actions, print first.
      {"<table><tr><td class=om-formbutton> Print </td><td>x</td></tr></table>", "<table><tbody><tr><td>x</td></tr></tbody></table>",
       {Action::print}},
      {"<table><tr><td class='OM-FormButton'>pdf</td><td class=om-live-primary-btn>PRINT</td><td class=om-formbutton>print</td></tr></table>",
       "<table><tbody><tr></tr></tbody></table>", {Action::print, Action::pdf}},
      {"<table><tr><td class=om-formbutton>Pdf</td></tr></table>", "<table><tbody><tr></tr></tbody></table>", {Action::pdf}},
      {"<table><tr><td class='om-formbutton extra'>Print</td><td class=om-formbutton>Save</td></tr></table>",
       "<table><tbody><tr><td class='om-formbutton extra'>Print</td><td class=om-formbutton>Save</td></tr></tbody></table>", {}},
      // Automatic resizing.
      {"<div om_autoresize=Yes>x</div>", "<div om_autoresize=Yes ontouchstart='evaulateHeight()'>x</div>", {}},
      {"<div OM_AUTORESIZE=true ontouchstart=old>x</div>", "<div om_autoresize=true ontouchstart='evaulateHeight()'>x</div>", {}},
      {"<div om_autoresize=no>x</div>", "<div om_autoresize=no>x</div>", {}},
      // The walk goes into everything it kept, in page order.
      {"<section><div om_autoresize=yes><a href=u target=_blank>t</a></div></section>",
       "<section><div om_autoresize=yes ontouchstart='evaulateHeight()'><a href=link target=_blank "
       "onclick=\"iframeWithWindowOnClick('u' , 'new window')\">t</a></div></section>", {}},
      {"<div elName=om-component om_mobileView=inline formLinkName=F><a href=u target=_top>t</a></div>",
       "<div elName=om-component om_mobileView=inline formLinkName=F><a href=link target=_top "
       "onclick=\"iframeWithWindowOnClick('u' , 'same window')\">t</a></div>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Runs without a fetcher, so these rows exercise the link form of a placeholder only.
    const HtmlSkeleton skeleton = normalised("<body>" + c.body + "</body>");
    // The expected side gets the margin style here, once for all rows, since the normaliser sets
    // it on the body it reads.
    EXPECT_EQ(testing::rereadBody(skeleton.bodyTag->outerHTML()), testing::rereadBody("<body style='margin:0px'>" + c.expected));
    EXPECT_EQ(skeleton.actions, c.actions);
  }
}

TEST_F(HTMLNormalizerTest, CollectsTheSkeleton) {
  // Built so that each collected piece can go wrong visibly: the body has a style of its own that
  // must be replaced, a second style element sits outside the head, and a button cell has to
  // disappear from the body.
  const std::string page =
      "<!DOCTYPE html><html lang=en><head><title>T</title><link rel=stylesheet href=a.css><meta charset=utf-8>"
      "<style>p{}</style></head><body style='color:red' class=page><style>b{}</style><p>x</p>"
      "<table><tr><td class=om-formbutton>print</td></tr></table></body></html>";
  const HtmlSkeleton skeleton = normalised(page);
  EXPECT_EQ(skeleton.rawHtmlString, page);
  // The text the reader gives, before any rewrite.
  EXPECT_EQ(skeleton.normalizedHtmlString, HTMLReader::parse(page)->outerHTML());
  // A shallow copy: the attributes are kept, while head and body are not repeated inside it.
  EXPECT_EQ(skeleton.htmlTag->outerHTML(), "<html lang=\"en\"></html>");
  // The head keeps its link, meta and style elements although copies of them are also listed
  // separately.
  EXPECT_EQ(skeleton.headTag->outerHTML(),
            "<head><title>T</title><link rel=\"stylesheet\" href=\"a.css\"><meta charset=\"utf-8\"><style>p{}</style></head>");
  // The page's "color:red" is gone, the class is kept, and there is no content because this copy
  // is shallow.
  EXPECT_EQ(skeleton.emptyBodyTag->outerHTML(), "<body style=\"margin:0px\" class=\"page\"></body>");
  // Only the cell leaves; its row and table stay. The expected text spells out the tbody, which
  // the reader adds around the row.
  EXPECT_EQ(testing::rereadBody(skeleton.bodyTag->outerHTML()),
            testing::rereadBody("<body style='margin:0px' class=page><style>b{}</style><p>x</p><table><tbody><tr></tr></tbody></table>"));
  std::vector<std::string> styles, links, metas;
  for (const auto& tag : skeleton.styleTags) styles.push_back(tag->outerHTML());
  for (const auto& tag : skeleton.linkTags) links.push_back(tag->outerHTML());
  for (const auto& tag : skeleton.metaTags) metas.push_back(tag->outerHTML());
  // Page order across head and body: p comes from the head, b from the body.
  EXPECT_EQ(styles, (std::vector<std::string>{"<style>p{}</style>", "<style>b{}</style>"}));
  EXPECT_EQ(links, (std::vector<std::string>{"<link rel=\"stylesheet\" href=\"a.css\">"}));
  EXPECT_EQ(metas, (std::vector<std::string>{"<meta charset=\"utf-8\">"}));
  EXPECT_EQ(skeleton.actions, (std::vector<Action>{Action::print}));
  EXPECT_EQ(skeleton.fontUrlTag, nullptr);

  // A fragment gets the reader's html, head and body; the font link passes through.
  auto font = DOMElement::create("link");
  // The empty braces pass an explicit empty fetcher, which selects the four-argument constructor
  // and bypasses the installed default.
  const HtmlSkeleton fragment =
      testing::await(HTMLNormalizer("<p>only</p>", font, application, {}).parse(DispatchQueue::serial("fragment")));
  // Compares pointers: the very element passed in must come back, not a copy.
  EXPECT_EQ(fragment.fontUrlTag, font);
  EXPECT_EQ(fragment.htmlTag->outerHTML(), "<html></html>");
  EXPECT_EQ(fragment.headTag->outerHTML(), "<head></head>");
  // The margin shows that this body came from the reader; the substitute made when no body is
  // found would carry no style.
  EXPECT_EQ(fragment.emptyBodyTag->outerHTML(), "<body style=\"margin:0px\"></body>");
}

TEST_F(HTMLNormalizerTest, TextTheReaderRefusesIsAParsingError) {
  // Two texts the reader rejects for different reasons: a tag with 1001 attributes, named a0 to
  // a1000, and a run of 20001 opening angle brackets. Both must arrive as the same error value.
  std::string manyAttributes = "<p";
  for (int i = 0; i < 1001; ++i) manyAttributes += " a" + std::to_string(i);
  for (const std::string& text : {manyAttributes + ">", std::string(20001, '<')}) {
    EXPECT_EQ(testing::awaitError(HTMLNormalizer(text, nullptr, application, {}).parse(DispatchQueue::serial("refused"))),
              std::optional<Error>(HtmlParserError::parsingError));
  }
}

using testing::RecordingPivotFetcher;

TEST_F(HTMLNormalizerTest, PivotPlaceholdersBecomeIframesOrLinks) {
  // Has to run before parsing, because a request is sent only for a component found among the
  // stored pivots; the List row below shows the opposite case.
  storePivots();
  const std::string iframe650 = "<iframe src='https://pivot.test/P1' width='100%' height=650 frameborder=0></iframe>";
  const std::string iframe400 = "<iframe src='https://pivot.test/P1' width='100%' height=400 frameborder=0></iframe>";
  // The form each failing row falls back to. P1 is a report, hence "#Report:", and without a query
  // the address ends in a question mark.
  const std::string link = normalizerLinkDiv("https://platform.test/home/main#Report:P1?", "P1");
  struct PivotCase {
    std::string body;
    UserInterfaceIdiom idiom;
    // True makes the fetcher refuse the request, which must lead to the link and not to a rejected
    // parse.
    bool fails;
    std::string expected;
    // Counts requests sent, not pages shown: the row with `om_mobileView` expects one request and
    // unchanged markup, because that attribute is looked at only after the request has failed.
    int requests;
    std::optional<std::string> answer = std::nullopt;  // every request answered with this address
  };
  // The pad and phone rows differ only in the iframe height, 650 against 400. The first row also
  // loses its class, since the placeholder's attributes are cleared. With om_showHeader alone no
  // heading appears; it takes om_showTitle as well.
  const std::vector<PivotCase> cases = {
      {"<div elName=om-component reportLinkName=P1 class=c>loading</div>", UserInterfaceIdiom::pad, false,
       "<div>" + iframe650 + "</div>", 1},
      {"<div elName=om-component reportLinkName=P1>loading</div>", UserInterfaceIdiom::phone, false, "<div>" + iframe400 + "</div>", 1},
      // The embed's query asks for a title: a heading "h" with the component's name above it.
      {"<div elName=om-component reportLinkName=P1 params='om_showHeader=true&amp;om_showTitle=yes'></div>",
       UserInterfaceIdiom::phone, false, "<div><h>Pivot one</h>" + iframe400 + "</div>", 1},
      {"<div elName=om-component reportLinkName=P1 params='om_showHeader=true'></div>", UserInterfaceIdiom::phone, false,
       "<div>" + iframe400 + "</div>", 1},
      // A failing request: the link, or unchanged with "om_mobileView".
      {"<div elName=om-component reportLinkName=P1>loading</div>", UserInterfaceIdiom::pad, true, link, 1},
      // An empty address is no page: as a failed request.
      {"<div elName=om-component reportLinkName=P1>loading</div>", UserInterfaceIdiom::pad, false, link, 1, ""},
      {"<div elName=om-component om_mobileView=inline reportLinkName=P1>x</div>", UserInterfaceIdiom::pad, true,
       "<div elName=om-component om_mobileView=inline reportLinkName=P1>x</div>", 1},
      // Not a cached pivot: no request.
      {"<div elName=om-component reportLinkName=List></div>", UserInterfaceIdiom::pad, false,
       normalizerLinkDiv("https://platform.test/home/main#Report:List?", "List"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The idiom is process-wide and is read when the iframe is built, so it must be set before the
    // page is parsed.
    DeviceInfo::setUserInterfaceIdiom(c.idiom);
    // A new recorder for each row, so the count below belongs to this row alone. It answers on the
    // global queue, a different one from the normaliser's.
    RecordingPivotFetcher fetcher(DispatchQueue::global(), c.fails, c.answer);
    const HtmlSkeleton skeleton = normalised("<body>" + c.body, fetcher.function());
    EXPECT_EQ(testing::rereadBody(skeleton.bodyTag->outerHTML()), testing::rereadBody("<body style='margin:0px'>" + c.expected));
    const auto requests = fetcher.recorded();
    // Stops the test on a wrong count before the single requests are examined.
    ASSERT_EQ(static_cast<int>(requests.size()), c.requests);
    for (const auto& request : requests) EXPECT_TRUE(request.starts_with("home/main/") && request.find(" report ") != std::string::npos) << request;
  }
  // The report asked for names the cached component.
  RecordingPivotFetcher fetcher(DispatchQueue::global());
  (void)normalised("<div elName=om-component reportLinkName=P2></div>", fetcher.function());
  // The exact record shows which report was passed on: owner, app and link name, then the title
  // "Pivot two" from the stored component, which the placeholder itself does not contain.
  EXPECT_EQ(fetcher.recorded(), (std::vector<std::string>{"home/main/P2 report Pivot two"}));
}

TEST_F(HTMLNormalizerTest, WithoutAPivotFetcherAPivotBecomesTheLink) {
  storePivots();
  // The same text a failed request produces, so having no fetcher and having a failing one are
  // held to one result.
  const std::string expected =
      testing::rereadBody("<body style='margin:0px'>" + normalizerLinkDiv("https://platform.test/home/main#Report:P1?", "P1"));
  // None given and none installed.
  EXPECT_EQ(testing::rereadBody(normalised("<div elName=om-component reportLinkName=P1></div>").bodyTag->outerHTML()), expected);
  // The installed one serves normalisers built without one.
  RecordingPivotFetcher fetcher(DispatchQueue::global());
  // Must come before the normaliser below is built, since its constructor copies the default at
  // that moment.
  HTMLNormalizer::setDefaultPivotUrlFetcher(fetcher.function());
  // The three-argument constructor is the one that picks up the installed fetcher; the tests that
  // pass a fetcher use the other one.
  const HtmlSkeleton skeleton = testing::await(
      HTMLNormalizer("<div elName=om-component reportLinkName=P1></div>", nullptr, application).parse(DispatchQueue::serial("installed")));
  EXPECT_EQ(fetcher.recorded().size(), 1u);
  // An iframe proves that the answer was used, not only that the request was made.
  EXPECT_EQ(skeleton.bodyTag->getElementsByTag("iframe").size(), 1u);
}

TEST_F(HTMLNormalizerTest, PivotRequestsAnsweredOnTheNormalisersOwnSerialQueueComplete) {
  storePivots();
  // One thread: a normaliser that held it while waiting for an answer queued behind it would
  // never finish.
  const DispatchQueue queue = DispatchQueue::serial("one-thread");
  // Answers on the queue that also runs the parse, so an answer can be delivered only after the
  // walk has returned and freed the thread.
  RecordingPivotFetcher fetcher(queue);
  // Placeholders at several depths: P3 at the top, P1 after a paragraph start, P2 in a section
  // with another P3 nested inside it. The nested one must not be asked for, because the content of
  // P2 is removed before the walk would reach it.
  const std::string page =
      "<div elName=om-component reportLinkName=P3></div><p><div elName=om-component reportLinkName=P1></div></p>"
      "<section><div elName=om-component reportLinkName=P2><div elName=om-component reportLinkName=P3></div></div></section>";
  auto promise = HTMLNormalizer(page, nullptr, application, fetcher.function()).parse(queue);
  const HtmlSkeleton skeleton = testing::await(promise);
  // Three requests in page order; a fourth would mean that the nested P3 had been visited.
  EXPECT_EQ(fetcher.recorded(), (std::vector<std::string>{"home/main/P3 report Pivot three", "home/main/P1 report Pivot one",
                                                          "home/main/P2 report Pivot two"}));
  std::vector<std::string> sources;
  for (const auto& frame : skeleton.bodyTag->getElementsByTag("iframe")) sources.push_back(frame->attr("src"));
  // The iframes stand in the same order as the requests, so each answer went to its own
  // placeholder.
  EXPECT_EQ(sources, (std::vector<std::string>{"https://pivot.test/P3", "https://pivot.test/P1", "https://pivot.test/P2"}));
}

TEST_F(HTMLNormalizerTest, OnePivotRequestAtATime) {
  storePivots();
  // Guards the three variables below: the fetcher changes them on the normaliser's queue while the
  // test thread reads and changes them too.
  std::mutex mutex;
  std::vector<Promise<std::string>::Resolver> resolvers;
  int outstanding = 0;
  int mostOutstanding = 0;
  auto fetcher = [&](const ReportInfo&) {
    // Nothing settles this promise but the loop below, so the test decides how long a request
    // stays open.
    auto pending = Promise<std::string>::pending();
    std::lock_guard lock(mutex);
    resolvers.push_back(pending.resolver);
    // Records the peak. Had the second request gone out before the first was answered, the count
    // would have risen to 2 and stayed recorded.
    mostOutstanding = std::max(mostOutstanding, ++outstanding);
    return pending.promise;
  };
  auto promise = HTMLNormalizer("<div elName=om-component reportLinkName=P1></div><div elName=om-component reportLinkName=P2></div>",
                                nullptr, application, fetcher)
                     .parse(DispatchQueue::serial("one-at-a-time"));
  for (std::size_t answered = 0; answered < 2; ++answered) {
    // Answer each request once it is out; the next one may only follow the answer.
    for (int spin = 0; spin < 10000; ++spin) {
      {
        // The lock is released before the sleep, otherwise the fetcher could not get in to add its
        // resolver.
        std::lock_guard lock(mutex);
        if (resolvers.size() > answered) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(mutex);
    // Turns a request that did not come within the 10000 waits of at least one millisecond into a
    // failure instead of an endless wait.
    ASSERT_GT(resolvers.size(), answered);
    // Lowered under the same lock as the answer below. The next fetcher call needs that lock
    // before it counts itself, so it starts from zero.
    --outstanding;
    resolvers[answered].fulfill("https://pivot.test/" + std::to_string(answered));
  }
  const HtmlSkeleton skeleton = testing::await(promise);
  EXPECT_EQ(mostOutstanding, 1);
  // Both answers were used, so the walk really went on after each pause.
  EXPECT_EQ(skeleton.bodyTag->getElementsByTag("iframe").size(), 2u);
}

TEST_F(HTMLNormalizerTest, ComponentUrlByPredictedKind) {
  using Kind = ComponentInfo::PredictedComponentType;
  struct Case {
    Kind kind;
    std::optional<std::string> query;
    std::string expected;
  };
  // The rows pair the four named kinds with the "#Kind:" form and the other two with the "&&"
  // form. A missing and an empty query give the same text: the question mark or the last "&&"
  // stays with nothing after it.
  const std::vector<Case> cases = {
      {Kind::form, std::nullopt, "https://platform.test/o/a#Form:f?"},
      {Kind::form, "x=1", "https://platform.test/o/a#Form:f?x=1"},
      {Kind::report, "", "https://platform.test/o/a#Report:f?"},
      {Kind::page, "p", "https://platform.test/o/a#Page:f?p"},
      {Kind::approval, std::nullopt, "https://platform.test/o/a#Approval:f?"},
      {Kind::unknown, std::nullopt, "https://platform.test/o&&a&&f&&"},
      {Kind::empty, "q", "https://platform.test/o&&a&&f&&q"},
  };
  for (const auto& c : cases) {
    // The app name comes before the owner in this constructor but after it in the URL: "a", "o"
    // turn into "/o/a".
    const ComponentInfo info("a", "o", "f", c.query, std::nullopt, std::nullopt, ComponentInfo::Type::component(), c.kind, false,
                             std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(HTMLNormalizer::componentUrl(info), c.expected);
  }
}

// A JavaScript single-quoted string read back: its content decoded, and where it ends.
std::optional<std::string> normalizerReadScriptString(const std::string& text, std::size_t& at) {
  // `at` must stand on the opening quote. On success it is left just behind the closing one, where
  // the caller looks for a separator or the end of the call; after a failure its position means
  // nothing.
  if (at >= text.size() || text[at] != '\'') return std::nullopt;
  std::string out;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\'') {
      ++at;
      return out;
    }
    if (c == '\n' || c == '\r') return std::nullopt;  // a raw line break ends no string
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape, and the string was not closed
    // either.
    if (++at == text.size()) return std::nullopt;
    switch (text[at]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        // `at` is on the "u", so four digits need the indexes up to at + 4 to exist.
        if (at + 4 >= text.size()) return std::nullopt;
        const std::string hex = text.substr(at + 1, 4);
        // Moves to the last digit; the loop's increment then steps past it.
        at += 4;
        // Only the two line separators are accepted, the only characters the escaper writes in
        // this form. Any other code makes the reading fail, so an unexpected escape is noticed.
        if (hex == "2028") out += "\xE2\x80\xA8";
        else if (hex == "2029") out += "\xE2\x80\xA9";
        else return std::nullopt;
        break;
      }
      // Drops the backslash and keeps the character, so "<\/" reads back as "</".
      default: out += text[at];  // \\ \' \" \/
    }
  }
  // The text ended before a closing quote.
  return std::nullopt;
}

// The arguments of "name('…')" or "name('…' , '…')", decoded; none when the text is no such call.
std::optional<std::vector<std::string>> normalizerScriptCallArguments(const std::string& call, const std::string& name) {
  if (!call.starts_with(name + "(")) return std::nullopt;
  // Index of the first character after the opening parenthesis, where the first quote has to be.
  std::size_t at = name.size() + 1;
  std::vector<std::string> arguments;
  while (true) {
    auto argument = normalizerReadScriptString(call, at);
    if (!argument) return std::nullopt;
    arguments.push_back(*argument);
    // Exactly the separator the normaliser writes, with a space on each side of the comma.
    if (call.compare(at, 3, " , ") == 0) {
      at += 3;
      continue;
    }
    // The remainder must be the closing parenthesis and nothing else. If a value had ended its
    // string early, more text would follow here and the result would be empty.
    if (call.substr(at) == ")") return arguments;
    return std::nullopt;
  }
}

TEST(HTMLNormalizerScriptString, EscapesWhatCouldEndTheStringOrTheScript) {
  // Pairs of input and escaped text. The ordinary address shows that characters such as "?", "&"
  // and "#" are left alone, E2 80 A7 is the direct neighbour of the two escaped separators, and
  // the lone "<" has no following character to look at.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain https://x.test/a?b=1&c=2#F:x", "plain https://x.test/a?b=1&c=2#F:x"},
      {"a'b\"c\\d", "a\\'b\\\"c\\\\d"},
      {"</script><script>", "<\\/script><script>"},
      {"1\n2\r3", "1\\n2\\r3"},
      {"\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xA7", "\\u2028|\\u2029|\xE2\x80\xA7"},
      {"<", "<"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(detail::javaScriptStringContent(text), expected) << text;
}

TEST_F(HTMLNormalizerTest, HostileAttributeValuesStayInsideTheirScriptArguments) {
  // Each value strains a different layer: quotes of both kinds, the end of a script element, the
  // end of a call, raw line breaks, a backslash directly before an apostrophe, and a Unicode line
  // separator. In the backslash value the apostrophe is dropped from the href, leaving a backslash
  // that must be doubled. "plain" is the control.
  const std::vector<std::string> hostile = {
      "a\"b'c", "</script><script>alert(1)</script>", "');alert(1);//", "x\ny\tz", "\\'", "\xE2\x80\xA8", "plain",
  };
  for (const std::string& value : hostile) {
    SCOPED_TRACE(value);
    // The page is written by our serialiser, so each value is exactly the attribute's value.
    auto body = DOMElement::create("body");
    DOMAttributes anchorAttributes;
    // The suffix holds no dialog marker, so this anchor is rewritten because of its target alone.
    anchorAttributes.put("href", value + "?q=1");
    anchorAttributes.put("target", value);
    body->appendChild(DOMElement::create("a", "", std::move(anchorAttributes)));
    DOMAttributes dialogAttributes;
    dialogAttributes.put("href", value + "?om_loadin=dialog");
    body->appendChild(DOMElement::create("a", "", std::move(dialogAttributes)));
    DOMAttributes placeholderAttributes;
    placeholderAttributes.put("elName", "om-component");
    placeholderAttributes.put("formLinkName", value);
    // Used as the owner part of the URL, so the value stands in three places of one script
    // argument: owner, link name and query.
    placeholderAttributes.put("sharedBy", value);
    placeholderAttributes.put("appLinkName", "crm");
    placeholderAttributes.put("params", value);
    body->appendChild(DOMElement::create("div", "", std::move(placeholderAttributes)));

    const HtmlSkeleton skeleton = normalised(body->outerHTML());
    // Reading the result again undoes the attribute escaping, so what is checked below is the
    // script text as a web view would receive it.
    auto reread = HTMLReader::parse(skeleton.bodyTag->outerHTML());
    auto anchors = reread->getElementsByTag("a");
    // One anchor each from the target link, the dialog link and the placeholder, in that order. A
    // different number would mean that a value had changed the markup.
    ASSERT_EQ(anchors.size(), 3u);
    // The href argument loses its apostrophes while the target argument keeps them, so the two
    // expectations differ for the same value.
    std::string withoutApostrophes;
    for (char c : value) {
      if (c != '\'') withoutApostrophes += c;
    }
    EXPECT_EQ(normalizerScriptCallArguments(anchors[0]->attr("onclick"), "iframeWithWindowOnClick"),
              (std::vector<std::string>{withoutApostrophes + "?q=1", value}));
    // href, target and onclick; a further attribute would mean that a value had broken out of its
    // quotes.
    EXPECT_EQ(anchors[0]->attributes().size(), 3u);
    // The dialog marker is looked for on the href's first line only.
    if (value.find('\n') == std::string::npos && value.find("\xE2\x80\xA8") == std::string::npos) {
      EXPECT_EQ(normalizerScriptCallArguments(anchors[1]->attr("onclick"), "iframeWithWindowOnClick"),
                (std::vector<std::string>{withoutApostrophes + "?om_loadin=dialog", "popup window"}));
    } else {
      // Without a target and without a recognised marker the anchor is left as it was.
      EXPECT_FALSE(anchors[1]->hasAttr("onclick"));
    }
    EXPECT_EQ(normalizerScriptCallArguments(anchors[2]->attr("onclick"), "divComponentOnClick"),
              (std::vector<std::string>{"https://platform.test/" + value + "/crm#Form:" + value + "?" + value}));
    // onclick and style only, as the normaliser creates this link without an href.
    EXPECT_EQ(anchors[2]->attributes().size(), 2u);
    // The link's text is the link name, as text.
    ASSERT_EQ(anchors[2]->childNodes().size(), 1u);
    EXPECT_TRUE(anchors[2]->childNodes()[0]->isText());
    // The value comes back as a single text node, so even "</script><script>" shows as characters
    // and creates no element.
    EXPECT_EQ(std::static_pointer_cast<DOMText>(anchors[2]->childNodes()[0])->data(), value);
    EXPECT_TRUE(reread->getElementsByTag("script").empty());
  }
}

}  // namespace
}  // namespace omcore
