/*
 * Turns a page's HTML into an HtmlSkeleton: copies of its structural elements plus a body
 * rewritten for a web view. `parse()` starts a shared NormalizerRun on the given queue, which
 * reads the text, collects the elements, then walks the copied body with an explicit stack instead
 * of recursion. That stack lets the walk return at a pivot placeholder and continue from the same
 * place once the request has settled, so requests go out one after another. The queued
 * continuation holds the run alive meanwhile. The default fetcher is process-wide state behind a
 * mutex; each normaliser takes its own copy when it is built.
 */
#include "omcore/page/html/HTMLNormalizer.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "omcore/core/SDKManager.h"
#include "omcore/page/html/HtmlParserUtil.h"
#include "omcore/page/html/ParsedHTML.h"
#include "omcore/page/html/internal/PivotRequest.h"
#include "omcore/page/internal/OpenUrlRegex.h"
#include "omcore/page/services/MarkupKit.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace detail {

// Copies byte by byte and replaces what has a meaning inside a script string. The backslash is
// doubled too, since a backslash in the input would otherwise swallow the escape written after it.
std::string javaScriptStringContent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '<':
        // Only "<" followed by "/" changes: "</b" yields "<\" here and the next round adds "/",
        // giving "<\/b". The length check keeps a final "<" from reading past the end.
        out += (i + 1 < text.size() && text[i + 1] == '/') ? "<\\" : "<";
        break;
      default:
        // U+2028 and U+2029 end a line inside older scripts' string literals.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace detail

namespace {

// Created on first use, so start-up code in another source file can install a fetcher whatever the
// order of static initialisation.
std::mutex& normalizerFetcherMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference to the shared slot, so a caller must hold `normalizerFetcherMutex()` for
// as long as it uses it. The slot starts as an empty function, which means no fetcher.
HTMLNormalizer::PivotUrlFetcher& normalizerInstalledFetcher() {
  static auto* fetcher = new HTMLNormalizer::PivotUrlFetcher();  // kept past exit: queues may still run
  return *fetcher;
}

// Lowers ASCII letters only, whatever the locale; bytes of multi-byte UTF-8 characters pass
// unchanged.
std::string normalizerLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool normalizerIsPlaceholder(const DOMElement& element) {
  if (element.tagName() != "div") return false;
  auto elName = element.attributeValue("elName");
  // What counts is whether "name" is present, not its value: a div with name='' is no placeholder.
  return elName && normalizerLower(*elName) == "om-component" && !element.attributeValue("name");
}

// Whether the href's query asks for the link to open in a dialog.
bool normalizerAsksForDialog(const std::string& href) {
  // The marker must follow a question mark: "p?a=1&OM_LOADIN=DIALOG" matches because a lowered
  // copy is searched, "om_loadin=dialog?x" does not.
  return detail::openUrlFirstMatch("^(?:.*?)\\?(?:.*?)(om_loadin=dialog)", normalizerLower(href), false).has_value();
}

// Moves an anchor's destination into a script call. An anchor without href, or with neither target
// nor dialog marker, is left alone. With the marker, an existing target still wins over "popup
// window", so target=side gives 'side'.
void normalizerReplaceButtonTarget(DOMElement& anchor) {
  auto href = anchor.attributeValue("href");
  if (!href) return;
  auto target = anchor.attributeValue("target");
  std::string word;
  if (normalizerAsksForDialog(*href)) {
    word = target ? *target : "popup window";
  } else if (target) {
    word = *target;
  } else {
    return;
  }
  std::string cleaned;
  for (char c : *href) {
    // Apostrophes are dropped from the address, not escaped: "a'b'c" is passed as "abc". The
    // target word below keeps its apostrophes in escaped form.
    if (c != '\'') cleaned += c;
  }
  std::string window;
  // The reserved words are compared with their case: "_Blank" matches none of them and is passed
  // on as written. That last branch is the only one with text from the page, hence the only one
  // escaped.
  if (word == "_self" || word == "_parent" || word == "_top") {
    window = "same window";
  } else if (word == "_blank") {
    window = "new window";
  } else {
    window = detail::javaScriptStringContent(word);
  }
  anchor.setAttribute("onclick",
                      "iframeWithWindowOnClick('" + detail::javaScriptStringContent(cleaned) + "' , '" + window + "')");
  anchor.setAttribute("href", "link");
}

// The heading the embed's query asks for: both the header and the title shown.
std::shared_ptr<DOMElement> normalizerTitleElement(const Component& component, const ComponentInfo& info) {
  const std::string query = info.queryString.value_or("");
  const OMLKit::EmbedProperties properties(query, query);
  // Both switches are needed: a query with only om_showHeader=true gives no heading.
  if (!properties.showHeader() || !properties.showTitle()) return nullptr;
  auto title = DOMElement::create("h");
  title->setText(component.componentName());
  return title;
}

std::shared_ptr<DOMElement> normalizerIframeElement(const std::string& url) {
  DOMAttributes attributes;
  attributes.put("src", url);
  attributes.put("width", "100%");
  attributes.put("height", DeviceInfo::userInterfaceIdiom() == UserInterfaceIdiom::pad ? "650" : "400");
  attributes.put("frameborder", "0");
  return DOMElement::create("iframe", "", std::move(attributes));
}

// The placeholder without a pivot page: a link that opens the component, unless the separator is
// to cut the placeholder out ("om_mobileView").
void normalizerReplaceWithLink(DOMElement& placeholder, const ComponentInfo& info) {
  // Presence is enough here, so a bare `om_mobileView` without a value also keeps the placeholder.
  if (placeholder.attributeValue("om_mobileView")) return;
  DOMAttributes attributes;
  attributes.put("onclick",
                 "divComponentOnClick('" + detail::javaScriptStringContent(HTMLNormalizer::componentUrl(info)) + "')");
  attributes.put("style", "padding:20px;font-size:15px;text-decoration:underline;color:#0a8fe4;font-weight:bold;");
  auto link = DOMElement::create("a", "", std::move(attributes));
  link->setText(info.componentLinkName);
  auto paragraph = DOMElement::create("p");
  paragraph->appendChild(link);
  // The div object itself stays in the tree and only its content and attributes go. Losing
  // "elName" means it no longer counts as a placeholder, and the walk can go on into its new
  // children.
  placeholder.removeAllChildren();
  placeholder.clearAllAttributes();
  placeholder.appendChild(DOMElement::create("br"));
  placeholder.appendChild(paragraph);
}

// One run of `parse()`: the document, the collected lists and the rewriting walk, which stops at
// each pivot placeholder until its URL request has answered and goes on in the continuation.
class NormalizerRun : public std::enable_shared_from_this<NormalizerRun> {
 public:
  NormalizerRun(Application application, HTMLNormalizer::PivotUrlFetcher fetcher, DispatchQueue queue,
                Promise<HtmlSkeleton>::Resolve resolve, Promise<HtmlSkeleton>::Reject reject)
      : application_(std::move(application)),
        fetcher_(std::move(fetcher)),
        queue_(std::move(queue)),
        resolve_(std::move(resolve)),
        reject_(std::move(reject)) {}

  void start(const std::string& html, const std::shared_ptr<DOMElement>& fontUrlTag) {
    guarded([&] {
      std::shared_ptr<DOMDocument> document;
      try {
        document = HTMLReader::parse(html);
        document->normalise();
      } catch (const Error&) {
        // Only the reading is inside this inner try, so an Error from the later rewrite keeps its
        // own value instead of turning into a parsing error.
        throw Error(HtmlParserError::parsingError);
      }
      skeleton_.rawHtmlString = html;
      // Must be taken before `collect()`, which sets a style on the document's body element;
      // later, this text would already carry that change.
      skeleton_.normalizedHtmlString = document->outerHTML();
      skeleton_.fontUrlTag = fontUrlTag;
      collect(*document);
      buildSkeleton();
      // Starts at the body's children, so the body element itself goes through none of the
      // rewrites.
      stack_.push_back(Frame{skeleton_.bodyTag->children(), 0});
      walk();
    });
  }

 private:
  // One level of a depth-first walk. The vector is a copy of the child list, so removing a button
  // cell from its parent shifts nothing here; `next` is the index of the element to visit next.
  struct Frame {
    std::vector<std::shared_ptr<DOMElement>> elements;
    std::size_t next = 0;
  };

  // Promise work and continuations: whatever ends the run rejects it.
  template <class Body>
  void guarded(const Body& body) {
    detail::pivotRunStep(reject_, body);
  }

  // The html, head and body elements and every link, meta and style element, in page order.
  void collect(const DOMDocument& document) {
    std::vector<Frame> stack{Frame{document.children(), 0}};
    while (!stack.empty()) {
      if (stack.back().next == stack.back().elements.size()) {
        stack.pop_back();
        continue;
      }
      // The index moves on before the push below, which may reallocate the stack and end
      // references into it. `element` is a shared pointer of its own and stays valid.
      auto element = stack.back().elements[stack.back().next++];
      const std::string& tag = element->tagName();
      {
        if (tag == "body") {
          // Replaces any style the page gave its body, and comes before the copy so that `bodyTag`
          // and `emptyBodyTag` both carry it.
          element->setAttribute("style", "margin:0px");
          // The rewrite works on this copy. Collecting goes on through the original's children, so
          // link, meta and style elements inside the body are found as well.
          bodyTags_.push_back(element->deepCopyElement());
        } else if (tag == "head") {
          headTags_.push_back(element->deepCopyElement());
        } else if (tag == "html") {
          htmlTags_.push_back(element->shallowCopy());
        } else if (tag == "link") {
          skeleton_.linkTags.push_back(element->deepCopyElement());
        } else if (tag == "meta") {
          skeleton_.metaTags.push_back(element->deepCopyElement());
        } else if (tag == "style") {
          skeleton_.styleTags.push_back(element->deepCopyElement());
        }
      }
      stack.push_back(Frame{element->children(), 0});
    }
  }

  // The first element of each kind wins and a missing one is replaced by an empty element, so the
  // four tags are non-null when the walk starts. `emptyBodyTag` is copied before the rewrite and
  // shallowly, so it has the attributes but no content.
  void buildSkeleton() {
    if (!bodyTags_.empty()) {
      skeleton_.bodyTag = bodyTags_.front();
      skeleton_.emptyBodyTag = skeleton_.bodyTag->shallowCopy();
    } else {
      skeleton_.bodyTag = DOMElement::create("body");
      skeleton_.emptyBodyTag = DOMElement::create("body");
    }
    skeleton_.headTag = headTags_.empty() ? DOMElement::create("head") : headTags_.front();
    skeleton_.htmlTag = htmlTags_.empty() ? DOMElement::create("html") : htmlTags_.front();
  }

  // The rewrite, element by element in page order; returns when a pivot request is out.
  void walk() {
    while (!stack_.empty()) {
      if (stack_.back().next == stack_.back().elements.size()) {
        stack_.pop_back();
        continue;
      }
      auto element = stack_.back().elements[stack_.back().next++];
      // After a true result nothing of the run may be touched: on a concurrent queue the
      // continuation may already be using the stack.
      if (normalizerIsPlaceholder(*element) && startPlaceholder(element)) return;
      finishElement(element);
    }
    // Each action appears at most once however many cells were found, and print precedes pdf even
    // when the PDF cell came first in the page.
    if (!printTags_.empty()) skeleton_.actions.push_back(ParsedHTML::HtmlPageAction::print);
    if (!pdfTags_.empty()) skeleton_.actions.push_back(ParsedHTML::HtmlPageAction::pdf);
    // The skeleton is moved out here, so this is the end of the run; a deferred exception is
    // raised only after the result has been handed over.
    resolve_(std::move(skeleton_));
    detail::rethrowDeferredPivotException(deferred_);
  }

  // True when the placeholder waits for its pivot URL.
  bool startPlaceholder(const std::shared_ptr<DOMElement>& placeholder) {
    auto info = HtmlParserUtil::component(*placeholder, application_);
    if (!info) throw Error(HtmlParserError::parsingError);
    // Naming no component, it has nothing to link to: it stays as written.
    if (info->componentLinkName.empty()) return false;
    auto component = HtmlParserUtil::component(*info);
    if (component && fetcher_) {
      // A request that cannot be made fails like one the server refuses. After a fetcher threw
      // what is no failure, it is not asked again.
      auto request = detail::askPivotFetcher(fetcher_, *component, deferred_);
      if (deferred_) fetcher_ = nullptr;
      if (request) {
        // Set before the continuation is attached, because `resume()` reads it and may run as soon
        // as the request settles.
        pending_ = Pending{placeholder, *info, *component};
        std::move(request->always(queue_, [self = shared_from_this(), answer = *request] {
                   self->guarded([&] { self->resume(answer); });
                 }))
            .discardResult();
        return true;
      }
    }
    // Reached without a cached component, a fetcher or a request. Returning false makes `walk()`
    // finish the element at once; the new link has no href, so the anchor rewrite passes over it.
    normalizerReplaceWithLink(*placeholder, *info);
    return false;
  }

  void resume(const Promise<std::string>& answer) {
    // Emptied before `walk()` is called again, since the next placeholder stores its own data in
    // the same member.
    Pending pending = std::move(*pending_);
    pending_.reset();
    const std::optional<std::string> url = detail::pivotAnswer(answer);
    if (url) {
      auto iframe = normalizerIframeElement(*url);
      pending.placeholder->removeAllChildren();
      pending.placeholder->clearAllAttributes();
      if (auto title = normalizerTitleElement(pending.component, pending.info)) pending.placeholder->appendChild(title);
      pending.placeholder->appendChild(iframe);
    } else {
      normalizerReplaceWithLink(*pending.placeholder, pending.info);
    }
    // The placeholder gets the remaining rewrites only now, so its new children, not the ones just
    // removed, are pushed for the walk.
    finishElement(pending.placeholder);
    walk();
  }

  // The rewrites after the placeholder's, then the element's children (as they are now) are next.
  void finishElement(const std::shared_ptr<DOMElement>& element) {
    const std::string& tag = element->tagName();
    if (tag == "a") normalizerReplaceButtonTarget(*element);
    if (tag == "td") buttonCell(element);
    for (const DOMAttribute& attribute : element->attributes()) {
      if (normalizerLower(attribute.key) != "om_autoresize") continue;
      const std::string value = normalizerLower(attribute.value);
      if (value == "true" || value == "yes") element->setAttribute("ontouchstart", "evaulateHeight()");
      // Ends the loop right after a possible `setAttribute`, which may change the list being
      // iterated. Only the first matching attribute counts.
      break;
    }
    stack_.push_back(Frame{element->children(), 0});
  }

  void buttonCell(const std::shared_ptr<DOMElement>& cell) {
    auto classes = cell->attributeValue("class");
    if (!classes) return;
    // The whole class value is compared, so "om-formbutton extra" is no button cell.
    const std::string kind = normalizerLower(*classes);
    if (kind != "om-formbutton" && kind != "om-live-primary-btn") return;
    const std::string text = normalizerLower(cell->text());
    auto* list = text == "print" ? &printTags_ : text == "pdf" ? &pdfTags_ : nullptr;
    if (!list) return;
    list->push_back(cell->deepCopyElement());
    cell->remove();
  }

  struct Pending {
    std::shared_ptr<DOMElement> placeholder;
    ComponentInfo info;
    Component component;
  };

  Application application_;
  HTMLNormalizer::PivotUrlFetcher fetcher_;
  DispatchQueue queue_;
  Promise<HtmlSkeleton>::Resolve resolve_;
  Promise<HtmlSkeleton>::Reject reject_;
  HtmlSkeleton skeleton_;
  std::vector<std::shared_ptr<DOMElement>> bodyTags_, headTags_, htmlTags_, printTags_, pdfTags_;
  std::vector<Frame> stack_;
  // Holds a value only while a request is out; one slot is enough because the walk stands still
  // until the answer.
  std::optional<Pending> pending_;
  std::exception_ptr deferred_;
};

}  // namespace

void HTMLNormalizer::setDefaultPivotUrlFetcher(PivotUrlFetcher fetcher) {
  std::lock_guard lock(normalizerFetcherMutex());
  normalizerInstalledFetcher() = std::move(fetcher);
}

HTMLNormalizer::PivotUrlFetcher HTMLNormalizer::defaultPivotUrlFetcher() {
  std::lock_guard lock(normalizerFetcherMutex());
  // Returns a copy, so the fetcher is later called without the lock held.
  return normalizerInstalledFetcher();
}

// The default is read at construction: a fetcher installed afterwards does not reach this object.
HTMLNormalizer::HTMLNormalizer(std::string htmlString, std::shared_ptr<DOMElement> fontUrlTag, Application application)
    : HTMLNormalizer(std::move(htmlString), std::move(fontUrlTag), std::move(application), defaultPivotUrlFetcher()) {}

HTMLNormalizer::HTMLNormalizer(std::string htmlString, std::shared_ptr<DOMElement> fontUrlTag, Application application,
                               PivotUrlFetcher pivotUrlFetcher)
    : html_(std::move(htmlString)),
      fontUrlTag_(std::move(fontUrlTag)),
      application_(std::move(application)),
      pivotUrlFetcher_(std::move(pivotUrlFetcher)) {}

Promise<HtmlSkeleton> HTMLNormalizer::parse(DispatchQueue on) const {
  // Captures copies of the members, so the normaliser may be destroyed before the promise settles.
  return Promise<HtmlSkeleton>(
      on, [html = html_, font = fontUrlTag_, application = application_, fetcher = pivotUrlFetcher_, on](
              Promise<HtmlSkeleton>::Resolve resolve, Promise<HtmlSkeleton>::Reject reject) {
        auto run = std::make_shared<NormalizerRun>(application, fetcher, on, std::move(resolve), std::move(reject));
        run->start(html, font);
      });
}

// Joins the parts as they are, without percent-encoding; escaping for a script is left to the
// caller. The question mark is written even without a query: owner home, app main and form F give
// "/home/main#Form:F?" after the base.
std::string HTMLNormalizer::componentUrl(const ComponentInfo& from) {
  auto manager = SDKManager::shared();
  if (!manager) throw Error(UsageError{"The framework is not configured: no platform URL for an embedded component"});
  const std::string base = manager->configuration().mintaraURL;
  const std::string& owner = from.applicationInfo.applicationOwnerName;
  const std::string& app = from.applicationInfo.applicationLinkName;
  const std::string& link = from.componentLinkName;
  const std::string query = from.queryString.value_or("");
  using Kind = ComponentInfo::PredictedComponentType;
  const char* word = nullptr;
  switch (from.predictedComponentType) {
    case Kind::form: word = "#Form:"; break;
    case Kind::report: word = "#Report:"; break;
    case Kind::page: word = "#Page:"; break;
    case Kind::approval: word = "#Approval:"; break;
    case Kind::empty:
    case Kind::unknown: break;
  }
  if (word) return base + "/" + owner + "/" + app + word + link + "?" + query;
  return base + "/" + owner + "&&" + app + "&&" + link + "&&" + query;
}

}  // namespace omcore
