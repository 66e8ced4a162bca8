#include "omcore/page/html/HtmlFormatter.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/SDKManager.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/page/PlatformHosts.h"
#include "omcore/page/html/HtmlParserUtil.h"
#include "omcore/page/html/internal/HtmlTextPasses.h"
#include "omcore/page/internal/LinkSchemes.h"
#include "omcore/page/html/internal/PivotRequest.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"
#include "omcore/page/internal/OpenUrlRegex.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

namespace {

// What the open-URL parser makes of a link on the configured platform URL (only its type).
OpenUrlType formatterClassify(const std::string& url, const Application& application) {
  OpenUrlParser::WithWindowString options;
  options.urlString = url;
  options.application = std::make_shared<const Application>(application);
  options.target = Target::Mintara;
  const OpenUrlParser parser(std::move(options));
  return parser.getUrlType(parser.getNormalized(url)).urlType;
}

std::optional<std::string> formatterPlatformURL() {
  try {
    auto manager = SDKManager::shared();
    if (!manager) return std::nullopt;
    return manager->configuration().mintaraURL;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The document a short tag text reads into; null when the reader refuses it.
std::shared_ptr<DOMDocument> formatterRead(const std::string& text) {
  try {
    return HTMLReader::parse(text);
  } catch (const Error&) {
    return nullptr;
  }
}

// A script call inside a double-quoted attribute: the values as JavaScript string content, the
// whole then escaped for the attribute.
std::string formatterCallAttribute(const std::string& call) { return detail::htmlAttributeValueText(call, '"'); }

// The "<div" pieces of a text (each runs to the next "<div": the div's content, its closing tag and
// whatever follows) that hold one of `lowered` and whose holding "om_mobileview" equals
// `isMobileView`, each with the offset of its "<div".
std::vector<std::pair<std::size_t, std::string_view>> formatterDivPieces(std::string_view text, bool isMobileView,
                                                                         const std::vector<std::string>& lowered) {
  constexpr std::string_view open = "<div";
  std::vector<std::pair<std::size_t, std::string_view>> pieces;
  std::size_t start = 0;
  bool afterOpen = false;  // the text before the first "<div" is a piece too
  while (true) {
    const std::size_t next = text.find(open, start);
    const std::string_view piece = text.substr(start, (next == std::string_view::npos ? text.size() : next) - start);
    const std::string lower = detail::lowercasedASCII(piece);
    bool matches = false;
    for (const std::string& word : lowered) matches = matches || lower.find(word) != std::string::npos;
    if (matches && (lower.find("om_mobileview") != std::string::npos) == isMobileView) {
      pieces.emplace_back(afterOpen ? start - open.size() : start, piece);
    }
    if (next == std::string_view::npos) return pieces;
    start = next + open.size();
    afterOpen = true;
  }
}

std::vector<std::string> formatterLowered(const std::vector<std::string>& words) {
  std::vector<std::string> lowered;
  for (const std::string& word : words) lowered.push_back(detail::lowercasedASCII(word));
  return lowered;
}

// One embedded-component div of the old chain and what its button needs: the div's piece, the text
// its button replaces where it stands (its opening tag and content; its closing tag stays), the
// element read from it and the cached pivot it names.
struct FormatterDivButton {
  std::size_t at = 0;
  std::optional<std::size_t> replacedLength;
  std::shared_ptr<DOMElement> element;
  std::optional<Component> pivot;
};

const std::vector<std::string>& formatterComponentMarkers() {
  static const std::vector<std::string> markers = {"elname='om-component'", "elName=\"om-component\""};
  return markers;
}

std::vector<FormatterDivButton> formatterDivButtons(const std::string& text, const Application& application,
                                                    bool wantPivots) {
  std::vector<FormatterDivButton> buttons;
  for (const auto& [at, piece] : formatterDivPieces(text, false, formatterLowered(formatterComponentMarkers()))) {
    const std::string div = "<div" + std::string(piece) + "</div>";
    auto document = formatterRead(div);
    if (!document) continue;
    auto elements = document->getElementsByAttributeValue("elName", "om-component");
    if (elements.empty()) continue;
    FormatterDivButton button{at, std::nullopt, elements.front(), std::nullopt};
    // The div without any closing tag: in the page where it stands only when its closing tags
    // end the piece (the next div, or the end of the text, follows them directly).
    const std::string opened = detail::replaceAll(div, "</div>", "");
    if (std::string_view(text).substr(at, opened.size()) == opened) button.replacedLength = opened.size();
    if (wantPivots) {
      if (auto info = HtmlParserUtil::namedComponent(*button.element, application)) {
        button.pivot = HtmlParserUtil::component(*info);
      }
    }
    buttons.push_back(std::move(button));
  }
  return buttons;
}

// Each div with a button, replaced where it stands, in one pass over the text.
std::string formatterApplyDivButtons(const HtmlFormatter& formatter, const std::string& text,
                                     const std::vector<FormatterDivButton>& buttons,
                                     const std::vector<std::optional<std::string>>& urls) {
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const FormatterDivButton& entry = buttons[i];
    if (!entry.replacedLength) continue;
    auto button = formatter.anchorButtonForElement(*entry.element, i < urls.size() ? urls[i] : std::nullopt);
    if (!button) continue;
    result.append(text, copied, entry.at - copied);
    result += *button;
    copied = entry.at + *entry.replacedLength;
  }
  result.append(text, copied);
  return result;
}

// Asks for the pivot URLs one at a time, in page order, each in the continuation of the last.
// Every way the run can go ends in one settlement of its promise: an answer or a failed request
// goes on to the next, a fetcher that throws counts as a failed request, and anything else that
// ends a continuation rejects the promise.
class FormatterPivotRun : public std::enable_shared_from_this<FormatterPivotRun> {
 public:
  FormatterPivotRun(HtmlFormatter formatter, std::string text, std::vector<FormatterDivButton> buttons,
                    HTMLNormalizer::PivotUrlFetcher fetcher, DispatchQueue queue, Promise<std::string>::Resolve resolve,
                    Promise<std::string>::Reject reject)
      : formatter_(std::move(formatter)),
        text_(std::move(text)),
        buttons_(std::move(buttons)),
        fetcher_(std::move(fetcher)),
        queue_(std::move(queue)),
        resolve_(std::move(resolve)),
        reject_(std::move(reject)) {
    urls_.resize(buttons_.size());
  }

  void next() {
    while (index_ < buttons_.size()) {
      const std::size_t at = index_++;
      if (!buttons_[at].pivot || !fetcher_) continue;
      auto request = detail::askPivotFetcher(fetcher_, *buttons_[at].pivot, deferred_);
      // After a fetcher threw what is no failure, it is not asked again.
      if (deferred_) fetcher_ = nullptr;
      if (!request) continue;  // the link
      std::move(request->always(queue_, [self = shared_from_this(), answer = *request, at] {
                  detail::pivotRunStep(self->reject_, [&] {
                    self->urls_[at] = detail::pivotAnswer(answer);
                    self->next();
                  });
                }))
          .discardResult();
      return;
    }
    resolve_(formatterApplyDivButtons(formatter_, text_, buttons_, urls_));
    detail::rethrowDeferredPivotException(deferred_);
  }

 private:

  HtmlFormatter formatter_;
  std::string text_;
  std::vector<FormatterDivButton> buttons_;
  HTMLNormalizer::PivotUrlFetcher fetcher_;
  DispatchQueue queue_;
  Promise<std::string>::Resolve resolve_;
  Promise<std::string>::Reject reject_;
  std::vector<std::optional<std::string>> urls_;
  std::size_t index_ = 0;
  std::exception_ptr deferred_;
};

// One anchor of the old chain: with a target (or a query asking for a dialog) its href becomes
// "link" and a call of "iframeWithWindowOnClick" with the address (apostrophes removed) and the
// window word takes the href's place among its attributes (an onclick of its own gives way, as on
// the separating road). Whether it changed.
bool formatterTargetAnchor(DOMElement& element) {
  if (!element.hasAttr("href")) return false;
  const std::string target = element.attr("target");
  const std::string href = detail::replaceAll(element.attr("href"), "'", "");
  std::string window;
  bool writeWindow = true;  // the words of the table are written as they are
  if (target.empty() || href.empty()) {
    auto named = element.attributeValue("target");
    if (detail::openUrlFirstMatch("^(?:.*?)\\?(?:.*?)(om_loadin=dialog)", detail::lowercasedASCII(href), false)) {
      if (named) {
        window = *named;
      } else {
        window = "popup window";
        writeWindow = false;
      }
    } else {
      if (!named) return false;
      window = *named;
    }
  } else if (target == "_blank") {
    window = "new window";
    writeWindow = false;
  } else if (target == "_self" || target == "_parent" || target == "_top") {
    window = "same window";
    writeWindow = false;
  } else {
    window = target;
  }
  const std::string call = "iframeWithWindowOnClick('" + detail::javaScriptStringContent(href) + "' , '" +
                           (writeWindow ? detail::javaScriptStringContent(window) : window) + "')";
  DOMAttributes attributes;
  for (const DOMAttribute& attribute : element.attributes()) {
    if (attribute.key == "onclick") continue;
    if (attribute.key == "href") {
      attributes.appendRead(DOMAttribute{"onclick", call});
      attributes.appendRead(DOMAttribute{"href", "link"});
      continue;
    }
    attributes.appendRead(attribute);
  }
  element.attributes() = std::move(attributes);
  return true;
}

// The image scheme's form of an image link, when it moves: a classified file-download link of the
// platform becomes its file URL, a link to the file service on a platform host moves to its
// mirror; "https://" becomes "mintara-image://". The host loads that scheme with the user's
// credentials, so a link becomes one only from a platform origin (scheme, host and port); a link
// on any other host (or on none) stays as it is: none.
std::optional<std::string> formatterImageLink(const std::string& url, const Application& application) {
  if (url.empty()) return std::nullopt;
  const OpenUrlType type = formatterClassify(url, application);
  if (const FileUrlInfo* file = type.getIf<OpenUrlType::Case::fileDownloadUrl>()) {
    std::string image = detail::replaceAll(file->fileUrlString, "https://", std::string(detail::kAppImageScheme) + "://");
    return image == url ? std::nullopt : std::optional<std::string>(std::move(image));
  }
  if (!detail::htmlPassContainsIgnoringCase(url, "/DownloadFile.do") &&
      !detail::htmlPassContainsIgnoringCase(url, "/DownloadFileFromMig.do")) {
    return std::nullopt;
  }
  const auto components = URLComponents::fromString(url);
  const std::optional<std::string> host = components ? components->host() : std::nullopt;
  if (!host || !PlatformHosts::isPlatformHost(*host)) return std::nullopt;
  const std::string moved = detail::replaceAll(detail::replaceAll(url, "/DownloadFile.do", "/DownloadFileFromMig.do"),
                                               "https://", std::string(detail::kAppImageScheme) + "://");
  // A link that stays http keeps its own scheme and is loaded as any link is.
  if (detail::linkScheme(moved) == detail::kAppImageScheme &&
      !PlatformHosts::isPlatformOrigin(components->scheme().value_or(""), *host, components->port())) {
    return std::nullopt;
  }
  return moved == url ? std::nullopt : std::optional<std::string>(moved);
}

// A style sheet (or, with `script`, a script) with the image links its patterns find moved: the
// quoted addresses of "background" URLs, and in scripts also of "src" assignments. A new link is
// percent-encoded where it could end the string or the element it stands in. None when nothing
// moved.
std::optional<std::string> formatterImageLinksInText(const std::string& text, bool script,
                                                     const Application& application) {
  static const char* const kSource = "(?i)src\\s*=\\s*(?:'|\")(.*?)(?:'|\")";
  static const char* const kBackground =
      "(?i)(?:background\\s*:\\s*url|background-image\\s*:\\s*url)\\s*\\((?:'|\")(.*?)(?:'|\")\\)";
  if (!detail::htmlPassContainsIgnoringCase(text, "src") && !detail::htmlPassContainsIgnoringCase(text, "background")) {
    return std::nullopt;
  }
  struct Move {
    std::size_t begin;
    std::size_t end;
    std::string link;
  };
  std::vector<Move> moves;
  for (const char* pattern : {kSource, kBackground}) {
    if (pattern == kSource && !script) continue;
    for (const auto& match : detail::openUrlAllMatches(pattern, text, false)) {
      const auto& group = match.groups.size() > 1 ? match.groups[1] : std::nullopt;
      if (!group) continue;
      if (auto link = formatterImageLink(group->text, application)) {
        moves.push_back(Move{group->begin, group->end, detail::htmlUrlInUnknownPlace(*link)});
      }
    }
  }
  if (moves.empty()) return std::nullopt;
  std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.begin < b.begin; });
  std::string out;
  std::size_t at = 0;
  for (const Move& move : moves) {
    if (move.begin < at) continue;  // overlaps a link already moved
    out.append(text, at, move.begin - at);
    out += move.link;
    at = move.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace

HtmlFormatter::HtmlFormatter(std::string htmlString, Application application, bool isQ4)
    : HtmlFormatter(std::move(htmlString), std::move(application), isQ4, HTMLNormalizer::defaultPivotUrlFetcher()) {}

HtmlFormatter::HtmlFormatter(std::string htmlString, Application application, bool isQ4,
                             HTMLNormalizer::PivotUrlFetcher pivotUrlFetcher)
    : htmlString_(std::move(htmlString)),
      application_(std::move(application)),
      isQ4_(isQ4),
      pivotUrlFetcher_(std::move(pivotUrlFetcher)) {}

std::string HtmlFormatter::replaceIframe(const std::string& for_) const {
  std::vector<std::string> found;
  for (const std::string& tag : iframeTagsFromHtmlString(for_)) {
    if (auto match = detail::openUrlFirstMatch("(?i)<iframe(.*\\s*?.*)</iframe>", tag, false)) {
      found.push_back(match->text(0));
    }
  }
  std::string result = for_;
  for (const std::string& tag : found) result = detail::replaceAll(result, tag, replaceInlineIframeToDiv(tag));
  return result;
}

std::vector<std::string> HtmlFormatter::iframeTagsFromHtmlString(const std::string& for_) {
  std::vector<std::string> tags;
  for (const std::string& chunk : detail::htmlPassSplit(for_, "</iframe>")) {
    const auto pieces = detail::htmlPassSplit(chunk, "<iframe");
    if (pieces.size() > 1) tags.push_back("<iframe" + pieces.back() + "</iframe>");
  }
  return tags;
}

std::string HtmlFormatter::replaceInlineIframeToDiv(const std::string& for_) const {
  std::string tag = for_;
  const auto closed = getClosedIframe(tag);
  if (detail::htmlPassContainsIgnoringCase(tag, "om_mobileview") && closed) {
    tag = detail::replaceAll(tag, *closed, "is_iframe='true' " + *closed);
  } else {
    if (isQ4AndPublicUrl(tag)) return tag;
    if (closed) tag = detail::replaceAll(tag, *closed, " om_mobileView='inline' is_iframe='true' " + *closed);
  }
  tag = detail::htmlPassReplacingFirst(tag, "iframe", "div");
  const std::size_t last = detail::lowercasedASCII(tag).rfind("iframe");
  if (last != std::string::npos) tag.replace(last, 6, "div");
  return tag;
}

std::optional<std::string> HtmlFormatter::getClosedIframe(const std::string& for_) {
  const auto matches = detail::openUrlAllMatches("(?i)>(.*?)>", for_, false);
  if (matches.size() != 1) return std::nullopt;
  return ">" + matches.front().text(1) + ">";
}

bool HtmlFormatter::isQ4AndPublicUrl(const std::string& for_) const {
  if (!isQ4_) return false;
  auto document = formatterRead(for_);
  if (!document) return false;
  auto iframes = document->getElementsByTag("iframe");
  if (iframes.empty()) return false;
  const DOMElement& iframe = *iframes.front();
  if (!iframe.attr("name").empty()) return false;
  const std::string source = iframe.attr("src");
  if (source.empty()) return false;
  return formatterClassify(source, application_).kind() == OpenUrlType::Case::unknown;
}

std::vector<std::string> HtmlFormatter::divEmebedComponentTags(const std::string& for_, bool isMobileView,
                                                               const std::vector<std::string>& stringsToMatch) {
  std::vector<std::string> tags;
  for (const auto& [at, piece] : formatterDivPieces(for_, isMobileView, formatterLowered(stringsToMatch))) {
    tags.push_back("<div" + std::string(piece) + "</div>");
  }
  return tags;
}

Promise<std::string> HtmlFormatter::replaceDivTagToAnchorButton(const std::string& for_, DispatchQueue on) const {
  return Promise<std::string>(on, [self = *this, text = for_, on](Promise<std::string>::Resolve resolve,
                                                                   Promise<std::string>::Reject reject) {
    auto buttons = formatterDivButtons(text, self.application_, static_cast<bool>(self.pivotUrlFetcher_));
    auto run = std::make_shared<FormatterPivotRun>(self, text, std::move(buttons), self.pivotUrlFetcher_, on,
                                                   std::move(resolve), std::move(reject));
    run->next();
  });
}

std::optional<std::string> HtmlFormatter::anchorButtonForElement(const DOMElement& element,
                                                                 const std::optional<std::string>& pivotUrl) const {
  auto info = HtmlParserUtil::namedComponent(element, application_);
  if (!info) return std::nullopt;
  if (pivotUrl) return pivotIframe(*pivotUrl);
  const auto platform = formatterPlatformURL();
  if (!platform) return std::nullopt;
  const std::string link = *platform + "/" + info->applicationInfo.applicationOwnerName + "&&" +
                           info->applicationInfo.applicationLinkName + "&&" + info->componentLinkName + "&&" +
                           info->queryString.value_or("");
  return "<div><br><p><a onclick=\"" +
         formatterCallAttribute("divComponentOnClick('" + detail::javaScriptStringContent(link) + "')") +
         "\" style='padding:20px;font-size:15px;text-decoration:underline;color:#0a8fe4;font-weight:bold;''>" +
         detail::htmlTextContent(info->componentLinkName) + "</a></p></div>";
}

std::string HtmlFormatter::pivotIframe(const std::string& url) {
  const char* height = DeviceInfo::userInterfaceIdiom() == UserInterfaceIdiom::pad ? "650" : "400";
  return std::string("<div style='width: 100%; height: ") + height + "px'><iframe src='" +
         detail::htmlAttributeValueText(url, '\'') + "' width='100%' height='100%'></iframe></div>";
}

std::string HtmlFormatter::replaceAnchorTagWithTarget(const std::string& for_) const {
  // Rewritten on the document model: read as text, an attribute holding a text like href="…", or
  // an address holding an apostrophe, would let the rest of the tag be read as new attributes.
  auto page = detail::htmlPassRead(for_);
  if (!page) return for_;  // past the reader's bounds: the anchors stay as written
  bool changed = false;
  for (const auto& anchor : page->document->getElementsByTag("a")) changed = formatterTargetAnchor(*anchor) || changed;
  return changed ? detail::htmlPassWrite(*page) : for_;
}

std::string HtmlImageFormatter::replaceImageURLToSummaryURLScheme(const std::string& for_) const {
  // Rewritten on the document model: image sources are attribute values, and style sheets and
  // scripts are searched only inside themselves.
  auto page = detail::htmlPassRead(for_);
  if (!page) return for_;  // past the reader's bounds: the links stay as written
  bool changed = false;
  std::vector<std::shared_ptr<DOMNode>> stack{page->document};
  while (!stack.empty()) {
    const std::shared_ptr<DOMNode> node = stack.back();
    stack.pop_back();
    for (const auto& child : node->childNodes()) stack.push_back(child);
    if (!node->isElement()) continue;
    auto& element = static_cast<DOMElement&>(*node);
    if (element.templateContent()) stack.push_back(element.templateContent());
    std::vector<std::pair<std::string, std::string>> moved;
    for (const DOMAttribute& attribute : element.attributes()) {
      const std::string key = detail::lowercasedASCII(attribute.key);
      std::optional<std::string> value;
      if (key.size() >= 3 && key.compare(key.size() - 3, 3, "src") == 0) {
        value = formatterImageLink(attribute.value, application_);
      } else if (key == "style") {
        value = formatterImageLinksInText(attribute.value, false, application_);
      }
      if (value) moved.emplace_back(attribute.key, std::move(*value));
    }
    for (auto& [key, value] : moved) element.setAttribute(std::move(key), std::move(value));
    changed = changed || !moved.empty();
    const std::string& tag = element.tagName();
    if (tag != "style" && tag != "script") continue;
    for (const auto& text : element.textNodes()) {
      if (auto value = formatterImageLinksInText(text->data(), tag == "script", application_)) {
        text->setData(std::move(*value));
        changed = true;
      }
    }
  }
  return changed ? detail::htmlPassWrite(*page) : for_;
}

HtmlImageFormatter::HtmlImageFormatter(std::string htmlString, Application application)
    : htmlString_(std::move(htmlString)), application_(std::move(application)) {}

}  // namespace omcore
