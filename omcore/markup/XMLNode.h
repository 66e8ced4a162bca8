#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"

/// Our stand-in for the platform's markup kit: the pieces of it the library calls live in
/// namespace `omcore::OMLKit`, so their names stay apart from the library's own models.
namespace omcore::OMLKit {

/// Markup that is not exactly one well-formed XML document (or that declares a document type,
/// which is refused). `line` and `column` are 1-based where the parser knows them, else 0.
struct OMCORE_API XMLParseError {
  std::string message;
  int line = 0;
  int column = 0;
  friend bool operator==(const XMLParseError&, const XMLParseError&) = default;
};

/// "XMLParseError at 3:14: <message>", for logs.
OMCORE_API std::string errorDescription(const XMLParseError& e);

struct OMCORE_API XMLAttribute {
  /// The qualified name as written ("id", "om:type"). Namespace declarations are not attributes.
  std::string name;
  std::string value;
  friend bool operator==(const XMLAttribute&, const XMLAttribute&) = default;
};

/// One element of a parsed document and everything under it: an owning tree of values, with no
/// tie to the parser once built. Comments and processing instructions are dropped.
///
/// Parsing is strict and never touches the network or the file system: no recovery, no DTD
/// loading, no entity substitution, and a document with a document type declaration is refused
/// outright (so no entity, internal or external, can be declared). Parsing from several threads
/// at once is safe.
class OMCORE_API XMLNode {
 public:
  /// The root element of the document in `data` (encoding taken from a byte-order mark or the XML
  /// declaration, UTF-8 otherwise). Throws `XMLParseError` for empty input, markup that is not
  /// well-formed, more than one root, or a document type declaration.
  static XMLNode node(const Data& data);
  /// The same for markup given as UTF-8 text.
  static XMLNode node(std::string_view text);

  /// The element's qualified name as written ("page", "om:panel").
  const std::string& name() const noexcept { return name_; }
  /// The attributes in document order.
  const std::vector<XMLAttribute>& attributes() const noexcept { return attributes_; }
  /// The value of the attribute with this qualified name.
  std::optional<std::string> attribute(std::string_view name) const;

  /// The child elements in document order.
  const std::vector<XMLNode>& children() const noexcept { return children_; }
  /// The child elements with this name, in document order; the pointers live as long as this node.
  std::vector<const XMLNode*> children(std::string_view named) const;
  /// The first child element with this name, or nullptr.
  const XMLNode* child(std::string_view named) const;

  /// The element's own text and CDATA content, concatenated in document order, unchanged
  /// (entities and character references decoded, white space kept). Text inside child elements
  /// belongs to them.
  const std::string& text() const noexcept { return text_; }

  friend bool operator==(const XMLNode&, const XMLNode&) = default;

 private:
  friend struct XMLNodeBuilder;
  XMLNode() = default;

  std::string name_;
  std::vector<XMLAttribute> attributes_;
  std::vector<XMLNode> children_;
  std::string text_;
};

}  // namespace omcore::OMLKit
