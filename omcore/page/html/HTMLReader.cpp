// Reading HTML into the document model: gumbo parses, and its tree is copied into our nodes.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "omcore/core/internal/HTMLReaderBounds.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/ParsedHTML.h"
#include "omcore/page/html/internal/DOMTreeAccess.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

namespace {

// Gumbo's memory. Blocks come from large chunks, sized in powers of two, and a freed block goes
// back to the free list of its size; everything is released at once with the pool. So the tree is
// never freed by gumbo's own release (which recurses once per level of nesting), and the many
// small allocations of parsing cost little.
class GumboBlockPool {
 public:
  static void* allocate(void* userdata, size_t size) { return static_cast<GumboBlockPool*>(userdata)->take(size); }
  static void deallocate(void* userdata, void* block) { static_cast<GumboBlockPool*>(userdata)->give(block); }

 private:
  static constexpr std::size_t kHeader = 16;  // keeps blocks 16-byte aligned
  static constexpr std::size_t kSmallest = 32;
  static constexpr std::size_t kChunk = 256 * 1024;

  static std::size_t sizeClass(std::size_t size) {
    std::size_t k = 0;
    while ((kSmallest << k) < size + kHeader) ++k;
    return k;
  }

  void* take(std::size_t size) {
    const std::size_t k = sizeClass(size);
    if (k >= free_.size()) return nullptr;
    std::byte* block = nullptr;
    if (free_[k] != nullptr) {
      block = free_[k];
      std::memcpy(&free_[k], block + kHeader, sizeof(std::byte*));
    } else {
      const std::size_t bytes = kSmallest << k;
      if (bytes > left_) {
        const std::size_t chunk = bytes > kChunk ? bytes : kChunk;
        chunks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[chunk]));  // not zeroed
        cursor_ = chunks_.back().get();
        left_ = chunk;
      }
      block = cursor_;
      cursor_ += bytes;
      left_ -= bytes;
    }
    std::memcpy(block, &k, sizeof k);
    return block + kHeader;
  }

  void give(void* pointer) {
    if (pointer == nullptr) return;
    std::byte* block = static_cast<std::byte*>(pointer) - kHeader;
    std::size_t k = 0;
    std::memcpy(&k, block, sizeof k);
    std::memcpy(block + kHeader, &free_[k], sizeof(std::byte*));
    free_[k] = block;
  }

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::array<std::byte*, 48> free_{};
};

char readerLowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

DOMNamespace readerNamespace(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG:
      return DOMNamespace::svg;
    case GUMBO_NAMESPACE_MATHML:
      return DOMNamespace::mathml;
    case GUMBO_NAMESPACE_HTML:
      break;
  }
  return DOMNamespace::html;
}

bool readerIsTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool readerIsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// gumbo keeps no normalised name for a tag it does not know, only the source text of the tag,
// which may begin with an ignored "</>" before it. The name is read from that text as the
// tokenizer reads it: from the first letter after "<" (or "</") to white space, "/" or ">",
// ASCII lower-cased, NUL replaced by U+FFFD.
std::string readerUnknownTagName(GumboStringPiece original) {
  std::string_view text(original.data != nullptr ? original.data : "", original.data != nullptr ? original.length : 0);
  while (text.substr(0, 3) == "</>") text.remove_prefix(3);
  if (text.size() >= 2 && text[0] == '<' && text[1] == '/') {
    text.remove_prefix(2);
  } else if (!text.empty() && text[0] == '<') {
    text.remove_prefix(1);
  }
  if (text.empty() || !readerIsLetter(text[0])) return {};
  std::string name;
  for (char c : text) {
    if (readerIsTagSpace(c) || c == '/' || c == '>') break;
    if (c == '\0') {
      name += "\xEF\xBF\xBD";
    } else {
      name += readerLowerASCII(c);
    }
  }
  return name;
}

std::string readerTagName(const GumboElement& element) {
  std::string name;
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(element.tag);
  } else {
    name = readerUnknownTagName(element.original_tag);
  }
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG && !name.empty()) {
    GumboStringPiece piece{name.data(), name.size()};
    if (const char* adjusted = gumbo_normalize_svg_tagname(&piece)) name = adjusted;
  }
  return name;
}

DOMAttributes readerAttributes(const GumboElement& element) {
  DOMAttributes attributes;
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    DOMAttribute attribute;
    attribute.value = a->value;
    switch (a->attr_namespace) {
      case GUMBO_ATTR_NAMESPACE_XLINK:
        attribute.attributeNamespace = DOMAttributeNamespace::xlink;
        attribute.key = std::string("xlink:") + a->name;
        break;
      case GUMBO_ATTR_NAMESPACE_XML:
        attribute.attributeNamespace = DOMAttributeNamespace::xml;
        attribute.key = std::string("xml:") + a->name;
        break;
      case GUMBO_ATTR_NAMESPACE_XMLNS:
        attribute.attributeNamespace = DOMAttributeNamespace::xmlns;
        attribute.key = std::strcmp(a->name, "xmlns") == 0 ? std::string("xmlns") : std::string("xmlns:") + a->name;
        break;
      case GUMBO_ATTR_NAMESPACE_NONE:
        attribute.key = a->name;
        break;
    }
    attributes.appendRead(std::move(attribute));
  }
  return attributes;
}

// Character data joins a text node right before it, as a browser's tree does.
void readerAppendText(DOMNode& parent, std::string_view text) {
  auto& siblings = DOMTreeAccess::children(parent);
  if (!siblings.empty() && siblings.back()->isText()) {
    auto& last = static_cast<DOMText&>(*siblings.back());
    last.setData(last.data() + std::string(text));
    return;
  }
  DOMTreeAccess::appendNew(parent, DOMText::create(std::string(text)));
}

// Gumbo keeps the doctype apart from the document's children, so its place among the comments
// that may come before it is found again in the text: the first "<!doctype" (in any case) that is
// not inside one of those comments.
std::size_t readerDoctypePlace(const GumboDocument& source, std::string_view html) {
  auto insideComment = [&](std::size_t offset) {
    for (unsigned i = 0; i < source.children.length; ++i) {
      const auto* node = static_cast<const GumboNode*>(source.children.data[i]);
      if (node->type != GUMBO_NODE_COMMENT) continue;
      const std::size_t start = node->v.text.start_pos.offset;
      if (offset >= start && offset < start + node->v.text.original_text.length) return true;
    }
    return false;
  };
  std::size_t doctypeOffset = html.size();
  static constexpr std::string_view kOpening = "<!doctype";
  for (std::size_t at = html.find("<!"); at != std::string_view::npos; at = html.find("<!", at + 1)) {
    if (html.size() - at < kOpening.size()) break;
    bool matches = true;
    for (std::size_t k = 2; k < kOpening.size() && matches; ++k) matches = readerLowerASCII(html[at + k]) == kOpening[k];
    if (matches && !insideComment(at)) {
      doctypeOffset = at;
      break;
    }
  }
  std::size_t place = 0;
  for (unsigned i = 0; i < source.children.length; ++i) {
    const auto* node = static_cast<const GumboNode*>(source.children.data[i]);
    if (node->type != GUMBO_NODE_COMMENT || node->v.text.start_pos.offset > doctypeOffset) break;
    place = i + 1;
  }
  return place;
}

// gumbo keeps character data pending until a token that inserts something, and the end tag of a
// form that is the current node removes the form without putting that pending text in first: in
// "<form><p>one</p>two</form>after" the text "two" goes in after the form (joined with "after"),
// where a browser keeps it as the form's last child. gumbo's source positions show the fault, so
// the copy mends it: a text node right after such a form whose source holds the form's end tag
// (the first form end tag after the form's start tag) begins with text that belongs inside.
class ReaderFormTextMend {
 public:
  ReaderFormTextMend(const GumboNode& document, std::string_view html, GumboOptions options)
      : document_(document), html_(html), options_(options) {}

  // How many bytes at the start of `text`'s data belong at the end of `form`; 0 when none.
  std::size_t bytesInsideForm(const GumboNode& form, const GumboNode& text) {
    if (form.type != GUMBO_NODE_ELEMENT || form.v.element.tag != GUMBO_TAG_FORM ||
        form.v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      return 0;
    }
    if (text.type != GUMBO_NODE_TEXT && text.type != GUMBO_NODE_WHITESPACE) return 0;
    const GumboElement& element = form.v.element;
    // Only a form that a written start tag opened and that was removed without being closed
    // (no end tag of its own, no implied end) has the fault.
    if (element.original_end_tag.length > 0 || (form.parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) != 0) return 0;
    const auto startTag = offsetOf(element.original_tag);
    const auto textStart = offsetOf(text.v.text.original_text);
    if (!startTag || !textStart || element.original_tag.length == 0) return 0;
    const std::size_t textEnd = std::min(html_.size(), *textStart + text.v.text.original_text.length);
    const auto endTag = firstFormEndTag(*startTag + element.original_tag.length, textEnd);
    if (!endTag || *endTag <= *textStart) return 0;
    const auto inside = characterData(html_.substr(*textStart, *endTag - *textStart));
    const std::string_view data = text.v.text.text != nullptr ? text.v.text.text : "";
    if (!inside || data.substr(0, inside->size()) != *inside) return 0;
    return inside->size();
  }

 private:
  struct Span {
    std::size_t begin;
    std::size_t end;
  };

  std::optional<std::size_t> offsetOf(const GumboStringPiece& piece) const {
    if (piece.data == nullptr || piece.data < html_.data() || piece.data > html_.data() + html_.size()) return std::nullopt;
    return static_cast<std::size_t>(piece.data - html_.data());
  }

  static bool isRawTextParent(const GumboNode* parent) {
    if (parent == nullptr || parent->type != GUMBO_NODE_ELEMENT || parent->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      return false;
    }
    switch (parent->v.element.tag) {
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_STYLE:
      case GUMBO_TAG_TEXTAREA:
      case GUMBO_TAG_TITLE:
      case GUMBO_TAG_XMP:
      case GUMBO_TAG_IFRAME:
      case GUMBO_TAG_NOEMBED:
      case GUMBO_TAG_NOFRAMES:
      case GUMBO_TAG_PLAINTEXT:
        return true;
      default:
        return false;
    }
  }

  // The source where a "</form" is no form end tag to the tokenizer: comments, raw text, and
  // whole templates (whose forms close by the template's own rules). Tags are read by the scan
  // itself: an end tag recorded as another element's may be the form's own (it closed both).
  void collectOpaqueSpans() {
    collected_ = true;
    auto add = [&](const GumboStringPiece& piece) {
      if (const auto at = offsetOf(piece); at && piece.length > 0) spans_.push_back({*at, *at + piece.length});
    };
    std::vector<const GumboNode*> stack{&document_};
    while (!stack.empty()) {
      const GumboNode* node = stack.back();
      stack.pop_back();
      const GumboVector* children = nullptr;
      switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
          children = &node->v.document.children;
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboElement& element = node->v.element;
          if (node->type == GUMBO_NODE_TEMPLATE) {
            if (const auto at = offsetOf(element.original_tag); at && element.original_tag.length > 0) {
              const auto close = offsetOf(element.original_end_tag);
              spans_.push_back({*at, close && element.original_end_tag.length > 0 ? *close + element.original_end_tag.length : html_.size()});
            }
          }
          children = &element.children;
          break;
        }
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_CDATA:
          add(node->v.text.original_text);
          break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
          if (isRawTextParent(node->parent)) add(node->v.text.original_text);
          break;
      }
      if (children != nullptr) {
        for (unsigned i = 0; i < children->length; ++i) stack.push_back(static_cast<const GumboNode*>(children->data[i]));
      }
    }
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Span> merged;
    for (const Span& span : spans_) {
      if (!merged.empty() && span.begin <= merged.back().end) {
        merged.back().end = std::max(merged.back().end, span.end);
      } else {
        merged.push_back(span);
      }
    }
    spans_ = std::move(merged);
  }

  // Past the tag whose name ends at `at`: to its ">", over quoted attribute values.
  std::size_t pastTag(std::size_t at) const {
    const std::size_t n = html_.size();
    while (at < n && html_[at] != '>') {
      if (html_[at++] != '=') continue;
      while (at < n && readerIsTagSpace(html_[at])) ++at;
      if (at < n && (html_[at] == '"' || html_[at] == '\'')) {
        const std::size_t close = html_.find(html_[at], at + 1);
        if (close == std::string_view::npos) return n;
        at = close + 1;
      }
    }
    return at < n ? at + 1 : n;
  }

  // A token the tree ignored at `at` ("<" starts it), as [at, end) with whether it is a form end
  // tag; none when the "<" is character data.
  struct IgnoredToken {
    std::size_t end;
    bool formEndTag;
  };
  std::optional<IgnoredToken> ignoredTokenAt(std::size_t at) const {
    const std::size_t n = html_.size();
    if (at + 1 >= n) return std::nullopt;
    const char next = html_[at + 1];
    if (next == '!') {  // a doctype in the body
      const std::size_t close = html_.find('>', at);
      return IgnoredToken{close == std::string_view::npos ? n : close + 1, false};
    }
    const bool endTag = next == '/';
    const std::size_t nameStart = at + (endTag ? 2 : 1);
    if (endTag && nameStart < n && html_[nameStart] == '>') return IgnoredToken{nameStart + 1, false};  // "</>"
    if (nameStart >= n || !readerIsLetter(html_[nameStart])) return std::nullopt;
    std::size_t nameEnd = nameStart;
    while (nameEnd < n && !readerIsTagSpace(html_[nameEnd]) && html_[nameEnd] != '/' && html_[nameEnd] != '>') ++nameEnd;
    static constexpr std::string_view kForm = "form";
    bool form = endTag && nameEnd - nameStart == kForm.size();
    for (std::size_t k = 0; form && k < kForm.size(); ++k) form = readerLowerASCII(html_[nameStart + k]) == kForm[k];
    return IgnoredToken{pastTag(nameEnd), form};
  }

  // The first form end tag at or after `from` and before `limit`, outside the opaque spans.
  std::optional<std::size_t> firstFormEndTag(std::size_t from, std::size_t limit) {
    if (!collected_) collectOpaqueSpans();
    auto span = std::upper_bound(spans_.begin(), spans_.end(), from, [](std::size_t at, const Span& s) { return at < s.end; });
    std::size_t at = from;
    while (at < limit) {
      while (span != spans_.end() && span->end <= at) ++span;
      if (span != spans_.end() && span->begin <= at) {
        at = span->end;
        continue;
      }
      const std::size_t open = html_.find('<', at);
      if (open == std::string_view::npos || open >= limit) break;
      if (span != spans_.end() && open >= span->begin) {
        at = span->begin;
        continue;
      }
      const auto token = ignoredTokenAt(open);
      if (token && token->formEndTag) return open;
      at = token ? token->end : open + 1;
    }
    return std::nullopt;
  }

  // The character data `source` (character runs and the tokens the tree ignored) puts into the
  // tree, as gumbo reads it: references decoded, line breaks normalised, NUL dropped. Each run is
  // read by itself, in the body of a fragment.
  std::optional<std::string> characterData(std::string_view source) {
    std::string data;
    std::size_t at = 0;
    while (at <= source.size()) {
      std::size_t runEnd = at;
      std::optional<IgnoredToken> token;
      const std::size_t base = static_cast<std::size_t>(source.data() - html_.data());
      for (; runEnd < source.size(); ++runEnd) {
        if (source[runEnd] != '<') continue;
        token = ignoredTokenAt(base + runEnd);
        if (token) break;
      }
      if (runEnd > at) {
        const auto run = runData(source.substr(at, runEnd - at));
        if (!run) return std::nullopt;
        data += *run;
      }
      if (!token) break;
      at = token->end - base;
    }
    return data;
  }

  std::optional<std::string> runData(std::string_view run) {
    GumboOptions options = options_;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    GumboOutput* output = gumbo_parse_with_options(&options, run.data(), run.size());
    if (output == nullptr || output->root == nullptr || output->root->type != GUMBO_NODE_ELEMENT) return std::nullopt;
    std::string data;
    const GumboVector& children = output->root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto* node = static_cast<const GumboNode*>(children.data[i]);
      if (node->type != GUMBO_NODE_TEXT && node->type != GUMBO_NODE_WHITESPACE) return std::nullopt;
      data += node->v.text.text;
    }
    return data;
  }

  const GumboNode& document_;
  std::string_view html_;
  GumboOptions options_;
  bool collected_ = false;
  std::vector<Span> spans_;
};

void readerCopyTree(const GumboNode& gumboDocument, DOMDocument& document, std::string_view html, const GumboOptions& options) {
  const GumboDocument& source = gumboDocument.v.document;
  ReaderFormTextMend formTextMend(gumboDocument, html, options);
  const std::size_t doctypePlace = source.has_doctype ? readerDoctypePlace(source, html) : 0;
  auto appendDoctype = [&] {
    DOMTreeAccess::appendNew(document, DOMDoctype::create(source.name != nullptr ? source.name : "",
                                                          source.public_identifier != nullptr ? source.public_identifier : "",
                                                          source.system_identifier != nullptr ? source.system_identifier : ""));
  };
  if (source.has_doctype && doctypePlace >= source.children.length) appendDoctype();
  struct Pending {
    const GumboVector* children;
    DOMNode* target;
    std::string_view trailingText;  // text that goes in after the children (a form's mended text)
  };
  std::vector<Pending> pending{{&source.children, &document, {}}};
  while (!pending.empty()) {
    const auto [children, target, trailingText] = pending.back();
    pending.pop_back();
    std::size_t movedIntoForm = 0;  // bytes of the next text node that went into the form before it
    for (unsigned i = 0; i < children->length; ++i) {
      if (target == &document && i == doctypePlace && source.has_doctype) appendDoctype();
      const auto* node = static_cast<const GumboNode*>(children->data[i]);
      switch (node->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboElement& element = node->v.element;
          auto created = DOMElement::createInNamespace(readerTagName(element), readerNamespace(element.tag_namespace),
                                                       readerAttributes(element));
          DOMNode* into = created.get();
          if (created->templateContent()) into = created->templateContent().get();
          DOMTreeAccess::appendNew(*target, created);
          std::string_view formText;
          if (i + 1 < children->length) {
            const auto& next = *static_cast<const GumboNode*>(children->data[i + 1]);
            movedIntoForm = formTextMend.bytesInsideForm(*node, next);
            if (movedIntoForm > 0) formText = std::string_view(next.v.text.text, movedIntoForm);
          }
          if (element.children.length > 0) {
            pending.push_back({&element.children, into, formText});
          } else if (!formText.empty()) {
            readerAppendText(*into, formText);
          }
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE: {
          const std::string_view text = std::string_view(node->v.text.text).substr(movedIntoForm);
          movedIntoForm = 0;
          if (!text.empty()) readerAppendText(*target, text);
          break;
        }
        case GUMBO_NODE_COMMENT:
          DOMTreeAccess::appendNew(*target, DOMComment::create(node->v.text.text));
          break;
        case GUMBO_NODE_DOCUMENT:
          break;
      }
    }
    if (!trailingText.empty()) readerAppendText(*target, trailingText);
  }
}

}  // namespace

std::shared_ptr<DOMDocument> HTMLReader::parse(std::string_view input) {
  if (!detail::htmlMarkupWithinReaderBounds(input)) throw Error(HtmlParserError::parsingError);
  // Pages are not always UTF-8 (an old page saved in a single-byte encoding): bytes that are not
  // read as U+FFFD, as a browser reads them, and the rest of the page is kept. gumbo and every
  // source position below see the decoded text.
  std::string decoded;
  std::string_view html = input;
  if (!detail::isValidUTF8(input)) {
    decoded = detail::htmlTextAsUTF8(input);
    html = decoded;
  }
  GumboBlockPool pool;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboBlockPool::allocate;
  options.deallocator = &GumboBlockPool::deallocate;
  options.userdata = &pool;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  if (output == nullptr || output->document == nullptr) throw Error(HtmlParserError::parsingError);
  auto document = DOMDocument::create();
  readerCopyTree(*output->document, *document, html, options);
  // The pool releases gumbo's tree when it goes out of scope.
  return document;
}

}  // namespace omcore
