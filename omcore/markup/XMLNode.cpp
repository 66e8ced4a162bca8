#include "omcore/markup/XMLNode.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "omcore/markup/internal/MarkupText.h"
#include "omcore/platform/Error.h"

namespace omcore::OMLKit {

namespace {

void initialiseLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

/// Markup from the server describes pages and forms: thousands of elements, not millions. The
/// tree of values costs a few hundred bytes per element, so the parser stops at these bounds
/// instead of building a tree the host cannot hold (a million children took 10 s and 650 MB).
/// Attributes count with the elements toward the first bound.
constexpr std::size_t kMaximumElementCount = 200000;
constexpr std::size_t kMaximumChildCount = 50000;
/// libxml2 compares every attribute of a start tag with every other one, and the tree builder
/// walks the list built so far for each one: one tag with 80,000 attributes took 7.9 s. A tag with
/// more than this many is refused before libxml2 reads anything.
constexpr std::size_t kMaximumAttributeCount = 1000;

/// Kept on a parser context (through its user slot) while it reads.
struct ParseState {
  bool sawDocumentType = false;
  std::size_t elementsAndAttributes = 0;
  std::vector<std::size_t> childCounts;  // of the open elements, outermost first
  std::string tooLarge;                  // why the parser was stopped for size
  std::optional<XMLParseError> firstError;
};

// The tree builder's own element callbacks, wrapped to count what it builds.
void countingStartElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                          int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                          const xmlChar** attributes) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  state->elementsAndAttributes += 1 + static_cast<std::size_t>(attributeCount);
  if (state->elementsAndAttributes > kMaximumElementCount) {
    state->tooLarge = "the document has more than " + std::to_string(kMaximumElementCount) + " elements and attributes";
  } else if (!state->childCounts.empty() && ++state->childCounts.back() > kMaximumChildCount) {
    state->tooLarge = "an element has more than " + std::to_string(kMaximumChildCount) + " child elements";
  }
  if (!state->tooLarge.empty()) {
    ctxt->wellFormed = 0;
    xmlStopParser(ctxt);
    return;
  }
  state->childCounts.push_back(0);
  xmlSAX2StartElementNs(context, localname, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                        attributes);
}

void countingEndElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  auto* state = static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  if (!state->childCounts.empty()) state->childCounts.pop_back();
  xmlSAX2EndElementNs(context, localname, prefix, uri);
}

// A document type declaration is where entities (and with them file and network access, and
// entity expansion bombs) come from. Markup from the server never needs one, so the parser stops
// at the declaration, before any of its internal subset is read.
void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  if (auto* state = static_cast<ParseState*>(ctxt->_private)) state->sawDocumentType = true;
  ctxt->wellFormed = 0;
  xmlStopParser(ctxt);
}

std::string trimmedMessage(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? std::string("the markup is not well-formed") : text;
}

// After its first fatal error libxml2 goes on reading to the end without calling the tree builder
// (and so without our counting), comparing the attributes of every later tag with each other. The
// document is refused at the first fatal error anyway, so the parser ends there; that error is
// the one reported. xmlStopParser cannot be called here: it frees the input that the function
// reporting the error still reads.
void stopAtFirstFatalError(void* context, xmlErrorPtr error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  if (error == nullptr || error->level != XML_ERR_FATAL || ctxt == nullptr) return;
  auto* state = static_cast<ParseState*>(ctxt->_private);
  if (state != nullptr && !state->firstError) {
    state->firstError = XMLParseError{trimmedMessage(error->message), error->line, error->int2};
  }
  ctxt->wellFormed = 0;
  ctxt->disableSAX = 1;
  ctxt->instate = XML_PARSER_EOF;
}

// Nothing outside the given bytes is ever loaded.
xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct DocumentDeleter {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

std::string asString(const xmlChar* text) { return text != nullptr ? reinterpret_cast<const char*>(text) : ""; }

std::string qualifiedName(const xmlChar* name, xmlNsPtr ns) {
  std::string result;
  if (ns != nullptr && ns->prefix != nullptr) result = asString(ns->prefix) + ":";
  return result + asString(name);
}

}  // namespace

struct XMLNodeBuilder {
  // libxml2 refuses documents nested deeper than 256 levels (no XML_PARSE_HUGE), which bounds
  // this recursion.
  static XMLNode build(xmlNodePtr element) {
    XMLNode node;
    node.name_ = qualifiedName(element->name, element->ns);
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
      xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
      node.attributes_.push_back({qualifiedName(attribute->name, attribute->ns), asString(value)});
      xmlFree(value);
    }
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
      switch (child->type) {
        case XML_ELEMENT_NODE: node.children_.push_back(build(child)); break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: node.text_ += asString(child->content); break;
        default: break;
      }
    }
    return node;
  }

  static void checkSize(std::size_t size) {
    if (size == 0) throw Error(XMLParseError{"the document is empty", 0, 0});
    if (size > static_cast<std::size_t>(INT_MAX)) throw Error(XMLParseError{"the document is too large", 0, 0});
  }

  /// `text` is UTF-8, whatever encoding its declaration names.
  static XMLNode parse(std::string_view text) {
    checkSize(text.size());
    if (auto crowded = detail::firstStartTagWithMoreAttributesThan(text, kMaximumAttributeCount)) {
      const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*crowded), '\n');
      throw Error(XMLParseError{"a start tag has more than " + std::to_string(kMaximumAttributeCount) + " attributes",
                                static_cast<int>(std::min<std::ptrdiff_t>(line, INT_MAX)), 0});
    }
    initialiseLibxml();

    std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt || ctxt->sax == nullptr) throw std::bad_alloc();
    ParseState state;
    ctxt->_private = &state;
    ctxt->sax->internalSubset = &refuseDocumentType;
    ctxt->sax->externalSubset = nullptr;
    ctxt->sax->resolveEntity = &refuseEntity;
    ctxt->sax->startElementNs = &countingStartElement;
    ctxt->sax->endElementNs = &countingEndElement;
    ctxt->sax->serror = &stopAtFirstFatalError;

    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
    std::unique_ptr<xmlDoc, DocumentDeleter> doc(
        xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options));

    if (!state.tooLarge.empty()) {
      throw Error(XMLParseError{state.tooLarge, ctxt->input ? ctxt->input->line : 0, 0});
    }
    if (state.sawDocumentType) {
      throw Error(XMLParseError{"a document type declaration is not allowed", ctxt->input ? ctxt->input->line : 0, 0});
    }
    if (state.firstError) throw Error(*state.firstError);
    if (!doc || !ctxt->wellFormed) throw Error(XMLParseError{"the markup is not well-formed", 0, 0});
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) throw Error(XMLParseError{"the document has no root element", 0, 0});
    return build(root);
  }
};

XMLNode XMLNode::node(const Data& data) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  XMLNodeBuilder::checkSize(bytes.size());
  if (auto converted = detail::markupInUTF8(bytes)) return XMLNodeBuilder::parse(*converted);
  return XMLNodeBuilder::parse(bytes);
}

XMLNode XMLNode::node(std::string_view text) { return XMLNodeBuilder::parse(text); }

std::optional<std::string> XMLNode::attribute(std::string_view name) const {
  for (const XMLAttribute& attribute : attributes_) {
    if (attribute.name == name) return attribute.value;
  }
  return std::nullopt;
}

std::vector<const XMLNode*> XMLNode::children(std::string_view named) const {
  std::vector<const XMLNode*> result;
  for (const XMLNode& child : children_) {
    if (child.name_ == named) result.push_back(&child);
  }
  return result;
}

const XMLNode* XMLNode::child(std::string_view named) const {
  for (const XMLNode& child : children_) {
    if (child.name_ == named) return &child;
  }
  return nullptr;
}

std::string errorDescription(const XMLParseError& e) {
  return "XMLParseError at " + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
}

}  // namespace omcore::OMLKit
