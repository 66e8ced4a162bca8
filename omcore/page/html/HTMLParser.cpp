/*
 * Turns one HTML page into a ParsedHTML through a promise, with one heap-allocated run object per
 * accepted page holding the state between asynchronous steps. The run computes two flags and
 * rewrites the text, then takes one of two roads that cut the text into pieces. The separating
 * road hands over to the old chain when it fails, and both start from the same stored text, so
 * nothing may change that text once a road has begun. The promise is settled either by the shared
 * finishing step or by a rejection for pages whose size or pieces exceed a bound.
 */
#include "omcore/page/html/HTMLParser.h"

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/HTMLReaderBounds.h"
#include "omcore/page/html/HtmlFormatter.h"
#include "omcore/page/html/HtmlOldSeperator.h"
#include "omcore/page/html/HtmlOpenUrlParser.h"
#include "omcore/page/html/HtmlSanitizer.h"
#include "omcore/page/html/HtmlSeperator.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"
#include "omcore/page/internal/OpenUrlRegex.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// One run of the pipeline. Every road ends in `finish`, exactly once: the roads that wait for a
// promise go on in its continuation (`always`, so a rejection is a road too), and whatever a pass
// throws is caught where the road can still end in a result.
class PipelineRun : public std::enable_shared_from_this<PipelineRun> {
 public:
  // The formatter is built from the parser and fetcher members, not from the moved-out parameters,
  // so those two members must stay declared before it.
  PipelineRun(HTMLParser parser, HTMLNormalizer::PivotUrlFetcher fetcher, DispatchQueue queue,
              Promise<ParsedHTML>::Resolve resolve, Promise<ParsedHTML>::Reject reject)
      : parser_(std::move(parser)),
        fetcher_(std::move(fetcher)),
        queue_(std::move(queue)),
        resolve_(std::move(resolve)),
        reject_(std::move(reject)),
        formatter_(parser_.htmlString(), parser_.application(), parser_.isQ4(), fetcher_) {}

  void start() {
    std::string sanitized;
    if (parser_.sanitizesInput()) sanitized = HtmlSanitizer::sanitize(parser_.htmlString());
    const std::string& html = parser_.sanitizesInput() ? sanitized : parser_.htmlString();
    // Both flags are read before the passes, because later steps rewrite component links and would
    // change the count.
    singleSnippet_ = HTMLParser::isSingleHtmlSnippet(html);
    singleComponent_ = HTMLParser::isSingleComponentEmbedded(html);
    try {
      // The iframe pass can write an inline marker into the text, and separatingRoadApplies()
      // looks at the rewritten text, so an iframe alone can select the separating road.
      const std::string s1 = formatter_.replaceIframe(html);
      const std::string s2 = HtmlImageFormatter(s1, parser_.application()).replaceImageURLToSummaryURLScheme(s1);
      auto [s3, tasks] = HtmlOpenUrlParser(s2, parser_.application()).parse();
      text_ = std::move(s3);
      tasks_ = std::move(tasks);
    } catch (const Error&) {
      // The text passes never throw by design; should one, the page goes out as it came.
      text_ = html;
      // The fallback text still contains its scripts, so no task may be reported as taken out of
      // it.
      tasks_.clear();
    }
    if (parser_.enabledNewSeperator() && separatingRoadApplies()) {
      separatingRoad();
    } else {
      oldChain();
    }
  }

 private:
  // Lowercasing lets om_mobileView='inline' match, but the search is otherwise literal: spaces
  // around the equals sign or a missing quote give no match.
  bool separatingRoadApplies() const {
    if (parser_.fontUrlCss()) return true;
    const std::string lower = detail::lowercasedASCII(text_);
    return lower.find("om_mobileview='inline'") != std::string::npos ||
           lower.find("om_mobileview=\"inline\"") != std::string::npos;
  }

  std::shared_ptr<DOMElement> fontTag() const {
    if (!parser_.fontUrlCss()) return nullptr;
    DOMAttributes attributes;
    attributes.put("href", *parser_.fontUrlCss());
    attributes.put("rel", "stylesheet");
    attributes.put("type", "text/css");
    return DOMElement::create("link", "", std::move(attributes));
  }

  void separatingRoad() {
    // Failure can come in two ways: a throw is caught here, while a rejection arrives later in
    // separated(). Both lead to the old chain.
    std::optional<Promise<HtmlSkeleton>> skeleton;
    try {
      skeleton = HTMLNormalizer(text_, fontTag(), parser_.application(), fetcher_).parse(queue_);
    } catch (const Error&) {
      oldChain();
      return;
    }
    // The continuation receives no result, so it captures a copy of the promise to query.
    // Capturing self keeps the run alive after the lambda in parse() has dropped its own pointer.
    std::move(skeleton->always(queue_, [self = shared_from_this(), answer = *skeleton] {
               self->separated(answer);
             }))
        .discardResult();
  }

  void separated(const Promise<HtmlSkeleton>& answer) {
    if (!answer.isFulfilled()) {
      oldChain();
      return;
    }
    try {
      const HtmlSkeleton skeleton = *answer.value();  // value() answers a copy
      auto elements = HtmlSeperator(skeleton, parser_.application(), skeleton.bodyTag).parse();
      finish(text_, std::move(elements), skeleton.actions);
    } catch (const Error&) {
      oldChain();
    }
  }

  // Replaces component divs first, which may wait for pivot URLs. If that step throws or is
  // rejected, the chain goes on with text_ as it stands.
  void oldChain() {
    std::optional<Promise<std::string>> buttons;
    try {
      buttons = formatter_.replaceDivTagToAnchorButton(text_, queue_);
    } catch (const Error&) {
      oldChainRest(text_);
      return;
    }
    std::move(buttons->always(queue_, [self = shared_from_this(), answer = *buttons] {
               self->oldChainRest(answer.isFulfilled() ? *answer.value() : self->text_);
             }))
        .discardResult();
  }

  // s4 may be text_ itself, so it is only read here. It is also the fallback for both steps below:
  // a failure gives back s4 whole, as a single piece.
  void oldChainRest(const std::string& s4) {
    std::string s6;
    std::vector<ParsedHTML::HtmlPageAction> actions;
    try {
      const std::string s5 = formatter_.replaceAnchorTagWithTarget(s4);
      std::tie(s6, actions) = HtmlPrintPdfSeperator(s5).parse();
    } catch (const Error&) {
      // Actions stay empty along with s4, since that text has not had its print and PDF controls
      // taken out.
      finish(s4, {HtmlElement::htmlString(s4)}, {});
      return;
    }
    std::vector<HtmlElement> elements;
    try {
      elements = HtmlOldSeperator(s6, parser_.application()).parse();
    } catch (const Error& error) {
      // Pieces that would hold more than their bound together: refused as a page past the
      // readers' bounds is (one piece would show every placeholder's share at once).
      if (error == Error(HtmlParserError::parsingError)) {
        // Settles the promise without finish(), so the return must follow or the promise would be
        // settled a second time.
        reject_(error);
        return;
      }
      finish(s4, {HtmlElement::htmlString(s4)}, {});
      return;
    }
    finish(std::move(s6), std::move(elements), std::move(actions));
  }

  // Reports the HTML as given, even when the passes worked on a sanitised copy. It moves tasks_
  // away, so a second call would have no tasks to deliver.
  void finish(std::string text, std::vector<HtmlElement> elements, std::vector<ParsedHTML::HtmlPageAction> actions) {
    resolve_(ParsedHTML(parser_.htmlString(), std::move(text), std::move(elements), std::move(tasks_),
                        std::move(actions), singleSnippet_, singleComponent_));
  }

  HTMLParser parser_;
  HTMLNormalizer::PivotUrlFetcher fetcher_;
  DispatchQueue queue_;
  Promise<ParsedHTML>::Resolve resolve_;
  Promise<ParsedHTML>::Reject reject_;
  HtmlFormatter formatter_;
  // Result of the text passes, or their input if one threw; the common starting point of both
  // roads.
  std::string text_;
  std::vector<OpenUrlTask> tasks_;
  bool singleSnippet_ = false;
  bool singleComponent_ = false;
};

}  // namespace

HTMLParser::HTMLParser(std::string htmlString, Application application, bool isQ4,
                       std::optional<std::string> fontUrlCss)
    : HTMLParser(std::move(htmlString), std::move(application), isQ4, std::move(fontUrlCss),
                 HTMLNormalizer::defaultPivotUrlFetcher()) {}

HTMLParser::HTMLParser(std::string htmlString, Application application, bool isQ4,
                       std::optional<std::string> fontUrlCss, HTMLNormalizer::PivotUrlFetcher pivotUrlFetcher)
    : htmlString_(std::move(htmlString)),
      application_(std::move(application)),
      isQ4_(isQ4),
      fontUrlCss_(std::move(fontUrlCss)),
      pivotUrlFetcher_(std::move(pivotUrlFetcher)) {}

Promise<ParsedHTML> HTMLParser::parse() const { return parse(DispatchQueue::global(DispatchQueue::QoS::background)); }

Promise<ParsedHTML> HTMLParser::parse(DispatchQueue on) const {
  // Captures the parser by value, so the caller may change or destroy its own object while the
  // work is queued.
  return Promise<ParsedHTML>(on, [parser = *this, on](Promise<ParsedHTML>::Resolve resolve, Promise<ParsedHTML>::Reject reject) {
    // Past the bound of every HTML reader the page is refused whole: the passes would copy it
    // several times over, and the old chain hands it to each of its pieces.
    if (parser.htmlString_.size() > detail::kHTMLMaximumDocumentSize) {
      // The comparison is strict, so a page of exactly the maximum size is still read. It measures
      // the HTML before any sanitising.
      reject(Error(HtmlParserError::parsingError));
      return;
    }
    // The run must be owned by a shared_ptr before start(), because shared_from_this() is called
    // along both roads.
    auto run = std::make_shared<PipelineRun>(parser, parser.pivotUrlFetcher_, on, std::move(resolve), std::move(reject));
    run->start();
  });
}

// A false value under the first spelling does not end the search: isSingleHTMLSnippet="false" with
// isSinglHTMLSnippet="true" gives true. A value outside the listed words does not match, so a
// later occurrence of that spelling can still count.
bool HTMLParser::isSingleHtmlSnippet(const std::string& for_) {
  static const char* const kPatterns[] = {"(?i)isSingleHTMLSnippet=\"(true|false|0|1|yes|no)\"",
                                          "(?i)isSinglHTMLSnippet=\"(true|false|0|1|yes|no)\""};
  for (const char* pattern : kPatterns) {
    auto match = detail::openUrlFirstMatch(pattern, for_, false);
    if (match && String::bool_(match->text(1))) return true;
  }
  return false;
}

// Counts occurrences, not distinct components, so the same form linked twice gives 2 and false.
// One formlinkname plus one #Report: also gives 2, while a lone src gives 0 and true.
bool HTMLParser::isSingleComponentEmbedded(const std::string& in) {
  const auto matches = detail::openUrlAllMatches(
      "(formlinkname|reportlinkname|om_mobileview='inline'|om_mobileview=\"inline\"|src|#Form:|#Report:|#Page:)", in,
      false);
  // Needed because zero references would pass the final test: this separates a page with no match
  // from one with only uncounted matches.
  if (matches.empty()) return false;
  int references = 0;
  for (const auto& match : matches) {
    // The search matched "#Form:" with its capital, so the word is lowercased to compare equal to
    // "#form:" below.
    const std::string word = detail::lowercasedASCII(match.text(0));
    if (word == "formlinkname" || word == "reportlinkname" || word == "#form:" || word == "#report:") ++references;
  }
  return references <= 1;
}

}  // namespace omcore
