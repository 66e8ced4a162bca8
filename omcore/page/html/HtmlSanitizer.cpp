/*
 * Rebuilds untrusted HTML as a new tree that holds only listed elements and attributes, then
 * serialises that tree. The input is parsed into a document, and a loop with its own stack walks
 * the body's nodes, copying text, copying listed elements through sanitizerCopy, unwrapping
 * unlisted ones and skipping whole subtrees that must not show. Attribute values pass the two
 * public address checks or the style filters before they reach a copy. The parsed tree is only
 * read, so whatever no rule admits is simply absent from the output.
 */
#include "omcore/page/html/HtmlSanitizer.h"

#include <memory>
#include <optional>
#include <vector>

#include "omcore/page/PlatformHosts.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/internal/DOMTreeAccess.h"
#include "omcore/page/internal/LinkSchemes.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

namespace {

// Compares bytes exactly, with no case folding: the lists are in lower case, and a caller with a
// mixed-case word has to lower it first, as sanitizerCopy does with attribute keys.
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
  // An element on neither list is only unwrapped and its content stays, so a tag whose text must
  // not surface has to be named here. Without "script", for instance, its source would appear as
  // page text.
  return sanitizerIn(tag, {"script",   "style",   "iframe",  "frame",    "frameset", "object",  "embed",
                           "applet",   "param",   "base",    "meta",     "link",     "title",   "head",
                           "template", "noscript", "noembed", "noframes", "xmp",     "plaintext", "textarea",
                           "select",   "option",  "optgroup", "input",   "button",   "datalist", "output",
                           "audio",    "video",   "source",  "track",    "canvas",   "map",     "area",
                           "svg",      "math",    "dialog",  "portal",   "slot",     "form",    "keygen",
                           "isindex",  "menu",    "menuitem"});
}

bool sanitizerAllowedAttribute(std::string_view tag, std::string_view key) {
  // These keys pass on every allowed element. Event attributes, id and name get no rule of their
  // own: they are on no list and reach the final false.
  if (sanitizerIn(key, {"align", "bgcolor", "border", "cellpadding", "cellspacing", "class", "color", "colspan",
                        "dir", "face", "height", "lang", "rowspan", "size", "span", "start", "style", "title", "type",
                        "valign", "width", "scope", "headers", "abbr", "reversed", "datetime", "value"})) {
    return true;
  }
  if (tag == "a") return key == "href" || key == "target";
  if (tag == "img") return key == "src" || key == "alt";
  return false;
}

// Whether an address of the app's image scheme names anything but a platform origin. The host
// loads such addresses itself over https, with the user's credentials, so only the platform's own
// origins (scheme, host and port) may stand there.
bool sanitizerForeignImageSchemeLink(std::string_view url) {
  const auto scheme = detail::linkScheme(url);
  if (!scheme || *scheme != detail::kAppImageScheme) return false;
  auto components = URLComponents::fromString(url);
  // An address that does not parse or has no host cannot be shown to be a platform origin, so it
  // counts as foreign.
  const std::optional<std::string> host = components ? components->host() : std::nullopt;
  return !host || !PlatformHosts::isPlatformOrigin("https", *host, components->port());
}

bool sanitizerSafeStyle(std::string_view style) {
  std::string compact;
  for (char c : style) {
    // Blanks go from this scratch copy only, so that a split word is still found: "url (" is
    // checked as "url(". The caller goes on with the original value.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') compact += c;
  }
  const std::string lower = detail::lowercasedASCII(compact);
  // A comment could hide a word from this check ("exp/**/ression"), an escape too.
  for (std::string_view word :
       {"url(", "expression", "@import", "javascript:", "behavior", "binding", "\\", "/*", "*/"}) {
    if (lower.find(word) != std::string::npos) return false;
  }
  return true;
}

// The declarations of a (safe) style attribute, cut at ";" outside quotes and parentheses.
std::vector<std::string_view> sanitizerDeclarations(std::string_view style) {
  // The pieces are views into the style, so its characters must outlive them. An empty style gives
  // one empty piece, and a trailing ";" gives an empty last one: "color:red;" becomes "color:red"
  // and "".
  std::vector<std::string_view> declarations;
  char quote = 0;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < style.size(); ++i) {
    const char c = style[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray ")" must not take the depth below zero, or the later ";" would no longer count as
      // cuts.
      if (depth > 0) --depth;
    } else if (c == ';' && depth == 0) {
      declarations.push_back(style.substr(start, i - start));
      start = i + 1;
    }
  }
  declarations.push_back(style.substr(start));
  return declarations;
}

// The style without the properties that place the text on the screen (one user's text could
// cover the form screen). The value keeps its bytes when nothing goes; nothing when all goes.
std::optional<std::string> sanitizerStyleWithoutPlacing(std::string_view style) {
  std::string kept;
  bool dropped = false;
  bool first = true;
  for (std::string_view declaration : sanitizerDeclarations(style)) {
    const std::size_t colon = declaration.find(':');
    // A declaration without a colon is taken as all name, so a bare "position" is dropped too.
    std::string_view name = declaration.substr(0, colon == std::string_view::npos ? declaration.size() : colon);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= 0x20) name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 0x20) name.remove_suffix(1);
    // The whole name has to match, so "background-position" stays.
    if (detail::lowercasedASCII(name) == "position") {
      dropped = true;
      continue;
    }
    // A flag and not kept.empty() decides on the separator, because the first piece kept may
    // itself be empty. From "color:red; position:fixed; top:0" the pieces "color:red" and " top:0"
    // join again as "color:red; top:0".
    if (!first) kept += ';';
    kept += declaration;
    first = false;
  }
  if (!dropped) return std::string(style);
  bool blank = true;
  for (char c : kept) {
    // Separators count as blank: "position:absolute; ;" leaves " ;", which declares nothing, so
    // the attribute goes.
    if (static_cast<unsigned char>(c) > 0x20 && c != ';') blank = false;
  }
  if (blank) return std::nullopt;
  return kept;
}

std::shared_ptr<DOMElement> sanitizerCopy(const DOMElement& from) {
  const std::string& tag = from.tagName();
  DOMAttributes attributes;
  for (const DOMAttribute& attribute : from.attributes()) {
    const std::string key = detail::lowercasedASCII(attribute.key);
    if (!sanitizerAllowedAttribute(tag, key)) continue;
    if (key == "href" && !HtmlSanitizer::isAllowedLink(attribute.value)) continue;
    if (key == "src" && !HtmlSanitizer::isAllowedImageSource(attribute.value)) continue;
    // The first accepted value of a key wins. This check follows the address checks, so a refused
    // href does not keep a later, allowed one out.
    if (attributes.hasKey(key)) continue;
    if (key == "style") {
      if (!sanitizerSafeStyle(attribute.value)) continue;
      auto style = sanitizerStyleWithoutPlacing(attribute.value);
      if (!style) continue;
      attributes.put(key, std::move(*style));
      continue;
    }
    attributes.put(key, attribute.value);
  }
  return DOMElement::create(tag, "", std::move(attributes));
}

// Builds a new string in one pass, so the "&" of an entity just written is not escaped again:
// "<b>" becomes "&lt;b&gt;".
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

// A relative address has no scheme for the image-scheme check to match, so only the script check
// can refuse it.
bool HtmlSanitizer::isAllowedLink(std::string_view url) {
  return !detail::isScriptCapableAddress(url) && !sanitizerForeignImageSchemeLink(url);
}

bool HtmlSanitizer::isAllowedImageSource(std::string_view url) {
  // Images load without a tap: their sources stay on a list of their own.
  if (detail::isScriptCapableAddress(url) || sanitizerForeignImageSchemeLink(url)) return false;
  const auto scheme = detail::linkScheme(url);
  // "data" can be accepted here only because the script check above has already refused data
  // addresses that are not images, or are SVG. "ftp" and "mailto", which a link may use, end here
  // as false.
  return !scheme || *scheme == "http" || *scheme == "https" || *scheme == "data" || *scheme == detail::kAppImageScheme;
}

std::string HtmlSanitizer::sanitize(std::string_view html) {
  std::shared_ptr<DOMDocument> document;
  try {
    document = HTMLReader::parse(html);
  } catch (const Error&) {
    // The caller places the result in a page as HTML, so refused input must not go back as it
    // came.
    return sanitizerEscapedText(html);
  }
  auto body = document->body();
  auto out = DOMElement::create("body");
  if (!body) return {};
  // One open level of the walk. The nodes belong to the parsed document and the target to the tree
  // under "out"; both live until the function returns, so plain pointers suffice.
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
    // The index moves on before a child level is pushed, so the walk resumes at the next sibling
    // once that level is popped.
    const std::shared_ptr<DOMNode>& node = (*frame.nodes)[frame.next++];
    // Copied out because a push_back below may move the stack's storage, which leaves "frame"
    // dangling.
    DOMNode* into = frame.into;
    if (node->isText()) {
      // The text is a new node without a parent, so the source tree stays as it is and appending
      // can skip the cycle check.
      DOMTreeAccess::appendNew(*into, DOMText::create(static_cast<const DOMText&>(*node).data()));
      continue;
    }
    if (!node->isElement()) continue;  // comments
    const auto& element = static_cast<const DOMElement&>(*node);
    const std::string& tag = element.tagName();
    // The namespace is tested apart from the name, since an element inside svg or math can carry
    // an allowed name such as "a".
    if (element.elementNamespace() != DOMNamespace::html || sanitizerDroppedWhole(tag)) continue;
    if (sanitizerAllowedElement(tag)) {
      auto copy = sanitizerCopy(element);
      // Taken before the move below empties "copy"; the output tree then owns the element.
      DOMNode* raw = copy.get();
      DOMTreeAccess::appendNew(*into, std::move(copy));
      stack.push_back(Frame{&element.childNodes(), 0, raw});
    } else {
      stack.push_back(Frame{&element.childNodes(), 0, into});  // the element goes, its content stays
    }
  }
  // The inner HTML leaves out the body wrapper, which serves only as a container here.
  return out->innerHTML();
}

}  // namespace omcore
