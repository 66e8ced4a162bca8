// The HTML serialisation of the document model: HTML5's fragment serialisation algorithm, with no
// pretty-printing, so that reading the output again gives the same tree.

#include <string>
#include <string_view>
#include <vector>

#include "omcore/page/html/DOM.h"
#include "omcore/page/html/internal/DOMTreeAccess.h"

namespace omcore {

namespace {

bool serializerIsVoid(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area",   "base",  "basefont", "bgsound", "br",   "col",
                                               "embed",  "frame", "hr",       "img",     "input", "keygen",
                                               "link",   "meta",  "param",    "source",  "track", "wbr"};
  for (std::string_view v : kVoid) {
    if (v == tag) return true;
  }
  return false;
}

// Text in these elements is written as it is. The reader parses with scripting off, so noscript
// content is markup and is escaped like any other.
bool serializerIsRawText(std::string_view tag) {
  static constexpr std::string_view kRaw[] = {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  for (std::string_view v : kRaw) {
    if (v == tag) return true;
  }
  return false;
}

// "&", no-break space and the quote in attribute values; "<" and ">" too, so that no value ever
// reads as markup to a later, careless reader. Text escapes "&", no-break space, "<" and ">".
// A carriage return is written as a reference in both: a reader turns a raw one into a line feed.
void serializerEscape(std::string& out, std::string_view text, bool attributeMode) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* replacement = nullptr;
    std::size_t width = 1;
    switch (c) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '"':
        if (attributeMode) replacement = "&quot;";
        break;
      case '\r':
        replacement = "&#13;";
        break;
      case '\xC2':
        if (i + 1 < text.size() && text[i + 1] == '\xA0') {
          replacement = "&nbsp;";
          width = 2;
        }
        break;
      default:
        break;
    }
    if (replacement == nullptr) continue;
    out.append(text.substr(start, i - start));
    out.append(replacement);
    start = i + width;
    i += width - 1;
  }
  out.append(text.substr(start));
}

// A doctype identifier cannot hold both quotes (it was read between one kind of them).
void serializerQuoted(std::string& out, const std::string& identifier) {
  const char quote = identifier.find('"') == std::string::npos ? '"' : '\'';
  out += quote;
  out += identifier;
  out += quote;
}

struct SerializerFrame {
  const DOMNode* node;
  bool closing;
};

const std::vector<std::shared_ptr<DOMNode>>& serializerChildrenOf(const DOMNode& node) {
  if (node.isElement()) {
    const auto& element = static_cast<const DOMElement&>(node);
    if (element.templateContent()) return element.templateContent()->childNodes();
  }
  return node.childNodes();
}

void serializerPushChildren(std::vector<SerializerFrame>& stack, const DOMNode& node) {
  const auto& children = serializerChildrenOf(node);
  for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({it->get(), false});
}

void serializerWrite(std::string& out, const DOMNode& root, bool includeRoot) {
  std::vector<SerializerFrame> stack;
  if (includeRoot) {
    stack.push_back({&root, false});
  } else {
    serializerPushChildren(stack, root);
  }
  while (!stack.empty()) {
    const SerializerFrame frame = stack.back();
    stack.pop_back();
    const DOMNode& node = *frame.node;
    switch (node.kind()) {
      case DOMNodeKind::element: {
        const auto& element = static_cast<const DOMElement&>(node);
        if (frame.closing) {
          out += "</";
          out += element.tagName();
          out += '>';
          break;
        }
        out += '<';
        out += element.tagName();
        for (const DOMAttribute& attribute : element.attributes()) {
          out += ' ';
          out += attribute.key;
          out += "=\"";
          serializerEscape(out, attribute.value, true);
          out += '"';
        }
        out += '>';
        const bool html = element.elementNamespace() == DOMNamespace::html;
        if (html && serializerIsVoid(element.tagName())) break;
        // The reader drops one line feed right after these start tags, so a text that begins with
        // one needs a second.
        if (html && (element.tagName() == "pre" || element.tagName() == "textarea" || element.tagName() == "listing")) {
          const auto& children = serializerChildrenOf(element);
          if (!children.empty() && children.front()->isText()) {
            const std::string& data = static_cast<const DOMText&>(*children.front()).data();
            if (!data.empty() && data.front() == '\n') out += '\n';
          }
        }
        stack.push_back({&node, true});
        serializerPushChildren(stack, node);
        break;
      }
      case DOMNodeKind::text: {
        const std::string& data = static_cast<const DOMText&>(node).data();
        const DOMNode* parent = DOMTreeAccess::parentOf(node);
        bool raw = false;
        if (parent != nullptr && parent->isElement()) {
          const auto& element = static_cast<const DOMElement&>(*parent);
          raw = element.elementNamespace() == DOMNamespace::html && serializerIsRawText(element.tagName());
        }
        if (raw) {
          out += data;
        } else {
          serializerEscape(out, data, false);
        }
        break;
      }
      case DOMNodeKind::comment:
        out += "<!--";
        out += static_cast<const DOMComment&>(node).data();
        out += "-->";
        break;
      case DOMNodeKind::doctype: {
        // The identifiers are written too: they decide the quirks mode a later reader parses in.
        const auto& doctype = static_cast<const DOMDoctype&>(node);
        out += "<!DOCTYPE ";
        out += doctype.name();
        if (!doctype.publicId().empty()) {
          out += " PUBLIC ";
          serializerQuoted(out, doctype.publicId());
          if (!doctype.systemId().empty()) {
            out += ' ';
            serializerQuoted(out, doctype.systemId());
          }
        } else if (!doctype.systemId().empty()) {
          out += " SYSTEM ";
          serializerQuoted(out, doctype.systemId());
        }
        out += '>';
        break;
      }
      case DOMNodeKind::document:
      case DOMNodeKind::fragment:
        serializerPushChildren(stack, node);
        break;
    }
  }
}

}  // namespace

std::string DOMNode::outerHTML() const {
  std::string out;
  serializerWrite(out, *this, true);
  return out;
}

std::string DOMNode::innerHTML() const {
  std::string out;
  serializerWrite(out, *this, false);
  return out;
}

}  // namespace omcore
