#include "omcore/markup/XMLNode.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <mutex>
#include <new>

#include "omcore/platform/Error.h"

namespace omcore::OMLKit {

namespace {

void initialiseLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

/// Set on a parser context (through its user slot) when the document declared a document type.
struct ParseState {
  bool sawDocumentType = false;
};

// A document type declaration is where entities (and with them file and network access, and
// entity expansion bombs) come from. Markup from the server never needs one, so the parser stops
// at the declaration, before any of its internal subset is read.
void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  if (auto* state = static_cast<ParseState*>(ctxt->_private)) state->sawDocumentType = true;
  ctxt->wellFormed = 0;
  xmlStopParser(ctxt);
}

// Nothing outside the given bytes is ever loaded.
xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct DocumentDeleter {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

std::string trimmedMessage(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? std::string("the markup is not well-formed") : text;
}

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

  static XMLNode parse(const char* bytes, std::size_t size, const char* encoding) {
    if (size == 0) throw Error(XMLParseError{"the document is empty", 0, 0});
    if (size > static_cast<std::size_t>(INT_MAX)) throw Error(XMLParseError{"the document is too large", 0, 0});
    initialiseLibxml();

    std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt || ctxt->sax == nullptr) throw std::bad_alloc();
    ParseState state;
    ctxt->_private = &state;
    ctxt->sax->internalSubset = &refuseDocumentType;
    ctxt->sax->externalSubset = nullptr;
    ctxt->sax->resolveEntity = &refuseEntity;

    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocumentDeleter> doc(
        xmlCtxtReadMemory(ctxt.get(), bytes, static_cast<int>(size), nullptr, encoding, options));

    if (state.sawDocumentType) {
      throw Error(XMLParseError{"a document type declaration is not allowed", ctxt->input ? ctxt->input->line : 0, 0});
    }
    if (!doc || !ctxt->wellFormed) {
      xmlErrorPtr error = xmlCtxtGetLastError(ctxt.get());
      if (error != nullptr && error->code != XML_ERR_OK) {
        throw Error(XMLParseError{trimmedMessage(error->message), error->line, error->int2});
      }
      throw Error(XMLParseError{"the markup is not well-formed", 0, 0});
    }
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) throw Error(XMLParseError{"the document has no root element", 0, 0});
    return build(root);
  }
};

XMLNode XMLNode::node(const Data& data) {
  return XMLNodeBuilder::parse(reinterpret_cast<const char*>(data.data()), data.size(), nullptr);
}

XMLNode XMLNode::node(std::string_view text) { return XMLNodeBuilder::parse(text.data(), text.size(), "UTF-8"); }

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
