#include "omcore/page/html/HtmlSanitizer.h"

#include <memory>
#include <optional>
#include <vector>

#include "omcore/page/html/DOM.h"
#include "omcore/page/html/internal/DOMTreeAccess.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

bool sanitizerIn(std::string_view word, std::initializer_list<std::string_view> list) {
  for (std::string_view item : list) {
    if (item == word) return true;
  }
  return false;
}

bool sanitizerAllowedElement(std::string_view tag) {
  return sanitizerIn(tag, {"a",       "abbr",   "address", "article",    "aside",  "b",      "bdi",    "bdo",
                           "big",     "blockquote", "br",   "caption",    "center", "cite",   "code",   "col",
                           "colgroup", "dd",    "del",     "details",    "dfn",    "div",    "dl",     "dt",
                           "em",      "figcaption", "figure", "font",    "footer", "h1",     "h2",     "h3",
                           "h4",      "h5",     "h6",      "header",     "hr",     "i",      "img",    "ins",
                           "kbd",     "li",     "main",    "mark",       "nav",    "ol",     "p",      "pre",
                           "q",       "rp",     "rt",      "ruby",       "s",      "samp",   "section", "small",
                           "span",    "strike", "strong",  "sub",        "summary", "sup",   "table",  "tbody",
                           "td",      "tfoot",  "th",      "thead",      "time",   "tr",     "tt",     "u",
                           "ul",      "var",    "wbr"});
}

// Elements whose content is no text of the page (or must not run): removed with all they hold.
bool sanitizerDroppedWhole(std::string_view tag) {
  return sanitizerIn(tag, {"script",   "style",   "iframe",  "frame",    "frameset", "object",  "embed",
                           "applet",   "param",   "base",    "meta",     "link",     "title",   "head",
                           "template", "noscript", "noembed", "noframes", "xmp",     "plaintext", "textarea",
                           "select",   "option",  "optgroup", "input",   "button",   "datalist", "output",
                           "audio",    "video",   "source",  "track",    "canvas",   "map",     "area",
                           "svg",      "math",    "dialog",  "portal",   "slot",     "form",    "keygen",
                           "isindex",  "menu",    "menuitem"});
}

bool sanitizerAllowedAttribute(std::string_view tag, std::string_view key) {
  if (sanitizerIn(key, {"align", "bgcolor", "border", "cellpadding", "cellspacing", "class", "color", "colspan",
                        "dir", "face", "height", "lang", "rowspan", "size", "span", "start", "style", "title", "type",
                        "valign", "width", "scope", "headers", "abbr", "reversed", "datetime", "value"})) {
    return true;
  }
  if (tag == "a") return key == "href" || key == "target";
  if (tag == "img") return key == "src" || key == "alt";
  return false;
}

// The text a browser reads a URL attribute as: surrounding C0 controls and spaces trimmed, tabs
// and line breaks inside it ignored.
std::string sanitizerUrlAsRead(std::string_view url) {
  std::size_t first = 0;
  std::size_t last = url.size();
  while (first < last && static_cast<unsigned char>(url[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(url[last - 1]) <= 0x20) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') out += url[i];
  }
  return out;
}

// The lower-cased scheme, or nothing for a relative link.
std::optional<std::string> sanitizerScheme(const std::string& url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') {
      if (i == 0) return std::string();  // ":x" has an empty scheme: not a relative link we allow
      return detail::lowercasedASCII(url.substr(0, i));
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return std::nullopt;
  }
  return std::nullopt;
}

bool sanitizerSafeStyle(std::string_view style) {
  std::string compact;
  for (char c : style) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') compact += c;
  }
  const std::string lower = detail::lowercasedASCII(compact);
  for (std::string_view word : {"url(", "expression", "@import", "javascript:", "behavior", "binding", "\\"}) {
    if (lower.find(word) != std::string::npos) return false;
  }
  return true;
}

std::shared_ptr<DOMElement> sanitizerCopy(const DOMElement& from) {
  const std::string& tag = from.tagName();
  DOMAttributes attributes;
  for (const DOMAttribute& attribute : from.attributes()) {
    const std::string key = detail::lowercasedASCII(attribute.key);
    if (!sanitizerAllowedAttribute(tag, key)) continue;
    if (key == "href" && !HtmlSanitizer::isAllowedLink(attribute.value)) continue;
    if (key == "src" && !HtmlSanitizer::isAllowedImageSource(attribute.value)) continue;
    if (key == "style" && !sanitizerSafeStyle(attribute.value)) continue;
    if (attributes.hasKey(key)) continue;
    attributes.put(key, attribute.value);
  }
  return DOMElement::create(tag, "", std::move(attributes));
}

std::string sanitizerEscapedText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

bool HtmlSanitizer::isAllowedLink(std::string_view url) {
  const auto scheme = sanitizerScheme(sanitizerUrlAsRead(url));
  return !scheme || *scheme == "http" || *scheme == "https" || *scheme == "mailto" || *scheme == "tel";
}

bool HtmlSanitizer::isAllowedImageSource(std::string_view url) {
  const std::string read = sanitizerUrlAsRead(url);
  const auto scheme = sanitizerScheme(read);
  if (!scheme || *scheme == "http" || *scheme == "https") return true;
  return *scheme == "data" && detail::lowercasedASCII(read).rfind("data:image/", 0) == 0;
}

std::string HtmlSanitizer::sanitize(std::string_view html) {
  std::shared_ptr<DOMDocument> document;
  try {
    document = HTMLReader::parse(html);
  } catch (const Error&) {
    return sanitizerEscapedText(html);
  }
  auto body = document->body();
  auto out = DOMElement::create("body");
  if (!body) return {};
  struct Frame {
    const std::vector<std::shared_ptr<DOMNode>>* nodes;
    std::size_t next;
    DOMNode* into;
  };
  // Iterative, so the deepest page the reader accepts costs no stack.
  std::vector<Frame> stack{Frame{&body->childNodes(), 0, out.get()}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.nodes->size()) {
      stack.pop_back();
      continue;
    }
    const std::shared_ptr<DOMNode>& node = (*frame.nodes)[frame.next++];
    DOMNode* into = frame.into;
    if (node->isText()) {
      DOMTreeAccess::appendNew(*into, DOMText::create(static_cast<const DOMText&>(*node).data()));
      continue;
    }
    if (!node->isElement()) continue;  // comments
    const auto& element = static_cast<const DOMElement&>(*node);
    const std::string& tag = element.tagName();
    if (element.elementNamespace() != DOMNamespace::html || sanitizerDroppedWhole(tag)) continue;
    if (sanitizerAllowedElement(tag)) {
      auto copy = sanitizerCopy(element);
      DOMNode* raw = copy.get();
      DOMTreeAccess::appendNew(*into, std::move(copy));
      stack.push_back(Frame{&element.childNodes(), 0, raw});
    } else {
      stack.push_back(Frame{&element.childNodes(), 0, into});  // the element goes, its content stays
    }
  }
  return out->innerHTML();
}

}  // namespace omcore
