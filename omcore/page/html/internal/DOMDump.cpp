/*
 * Prints a document tree as indented lines, walking it with an explicit stack instead of
 * recursion, so a deep tree does not use up the call stack. Each popped frame writes its own line
 * and pushes its children one level deeper, in reverse, so that they pop in document order. A
 * template's content is pushed last and therefore comes out before the template's ordinary
 * children. Strings that may hold line breaks, such as text and attribute values, go through the
 * JSON writer, which keeps each on one line.
 */
#include "omcore/page/html/internal/DOMDump.h"

#include "omcore/core/internal/JSONText.h"

#include <cstdio>
#include <vector>

namespace omcore::detail {

namespace {

// The prefix carries its own trailing space, so it can stand directly before the tag name; HTML
// elements get an empty one.
std::string dumpNamespacePrefix(DOMNamespace ns) {
  switch (ns) {
    case DOMNamespace::svg:
      return "svg ";
    case DOMNamespace::mathml:
      return "math ";
    case DOMNamespace::html:
      break;
  }
  return {};
}

std::string dumpAttributeName(const DOMAttribute& attribute) {
  auto local = [&](std::string_view prefix) {
    std::string_view key = attribute.key;
    // `substr` clamps, so a key shorter than the prefix just fails to match. "xlink:href" becomes
    // "href", while a bare "xmlns" stays whole and prints as "xmlns xmlns".
    if (key.substr(0, prefix.size()) == prefix) key.remove_prefix(prefix.size());
    return std::string(key);
  };
  switch (attribute.attributeNamespace) {
    case DOMAttributeNamespace::xlink:
      return "xlink " + local("xlink:");
    case DOMAttributeNamespace::xml:
      return "xml " + local("xml:");
    case DOMAttributeNamespace::xmlns:
      return "xmlns " + local("xmlns:");
    case DOMAttributeNamespace::none:
      break;
  }
  return attribute.key;
}

struct DumpFrame {
  // Borrowed from the tree, which must stay alive and unchanged during the walk.
  const DOMNode* node;
  std::size_t depth;
  bool contentLine;  // the "content" line of a template, whose nodes follow one level deeper
};

}  // namespace

std::string canonicalDOMDump(const DOMNode& root) {
  std::string out;
  auto line = [&](std::size_t depth, const std::string& text) {
    out += "| ";
    out.append(depth * 2, ' ');
    out += text;
    out += '\n';
  };
  std::vector<DumpFrame> stack;
  auto pushChildren = [&](const DOMNode& node, std::size_t depth) {
    const auto& children = node.childNodes();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({it->get(), depth, false});
  };
  // The root itself gets no line: dumping from an element prints only what is below it, and that
  // element's own attributes are left out.
  pushChildren(root, 0);
  while (!stack.empty()) {
    // A copy, since `pop_back` and the later pushes would invalidate a reference into the stack.
    const DumpFrame frame = stack.back();
    stack.pop_back();
    const DOMNode& node = *frame.node;
    // Here `node` is the fragment holding the template's content, so this check has to come before
    // the switch, which would print its children without the "content" line.
    if (frame.contentLine) {
      line(frame.depth, "content");
      pushChildren(node, frame.depth + 1);
      continue;
    }
    switch (node.kind()) {
      case DOMNodeKind::doctype: {
        const auto& doctype = static_cast<const DOMDoctype&>(node);
        // With one id set, both are printed, the missing one as "", so their positions tell them
        // apart.
        if (doctype.publicId().empty() && doctype.systemId().empty()) {
          line(frame.depth, "<!DOCTYPE " + doctype.name() + ">");
        } else {
          line(frame.depth, "<!DOCTYPE " + doctype.name() + " \"" + doctype.publicId() + "\" \"" +
                                doctype.systemId() + "\">");
        }
        break;
      }
      case DOMNodeKind::element: {
        const auto& element = static_cast<const DOMElement&>(node);
        line(frame.depth, "<" + dumpNamespacePrefix(element.elementNamespace()) + element.tagName() + ">");
        for (const DOMAttribute& attribute : element.attributes()) {
          line(frame.depth + 1, dumpAttributeName(attribute) + "=" + jsonStringLiteral(attribute.value));
        }
        // Children first on the stack, so the content line comes out before them.
        pushChildren(node, frame.depth + 1);
        if (element.templateContent()) stack.push_back({element.templateContent().get(), frame.depth + 1, true});
        break;
      }
      case DOMNodeKind::text:
        line(frame.depth, jsonStringLiteral(static_cast<const DOMText&>(node).data()));
        break;
      case DOMNodeKind::comment:
        line(frame.depth, "<!-- " + jsonStringLiteral(static_cast<const DOMComment&>(node).data()) + " -->");
        break;
      case DOMNodeKind::document:
      case DOMNodeKind::fragment:
        // A nested container adds neither a line nor a level; its children take its place at the
        // same depth.
        pushChildren(node, frame.depth);
        break;
    }
  }
  return out;
}

}  // namespace omcore::detail
