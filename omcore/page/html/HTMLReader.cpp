// Reading HTML into the document model: gumbo parses, and its tree is copied into our nodes.

#include <array>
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
void readerAppendText(DOMNode& parent, const char* text) {
  auto& siblings = DOMTreeAccess::children(parent);
  if (!siblings.empty() && siblings.back()->isText()) {
    auto& last = static_cast<DOMText&>(*siblings.back());
    last.setData(last.data() + text);
    return;
  }
  DOMTreeAccess::appendNew(parent, DOMText::create(text));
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

void readerCopyTree(const GumboNode& gumboDocument, DOMDocument& document, std::string_view html) {
  const GumboDocument& source = gumboDocument.v.document;
  const std::size_t doctypePlace = source.has_doctype ? readerDoctypePlace(source, html) : 0;
  auto appendDoctype = [&] {
    DOMTreeAccess::appendNew(document, DOMDoctype::create(source.name != nullptr ? source.name : "",
                                                          source.public_identifier != nullptr ? source.public_identifier : "",
                                                          source.system_identifier != nullptr ? source.system_identifier : ""));
  };
  if (source.has_doctype && doctypePlace >= source.children.length) appendDoctype();
  std::vector<std::pair<const GumboVector*, DOMNode*>> pending{{&source.children, &document}};
  while (!pending.empty()) {
    auto [children, target] = pending.back();
    pending.pop_back();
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
          if (element.children.length > 0) pending.emplace_back(&element.children, into);
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          readerAppendText(*target, node->v.text.text);
          break;
        case GUMBO_NODE_COMMENT:
          DOMTreeAccess::appendNew(*target, DOMComment::create(node->v.text.text));
          break;
        case GUMBO_NODE_DOCUMENT:
          break;
      }
    }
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
  readerCopyTree(*output->document, *document, html);
  // The pool releases gumbo's tree when it goes out of scope.
  return document;
}

}  // namespace omcore
