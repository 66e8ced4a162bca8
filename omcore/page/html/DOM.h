#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

// A small HTML document model: what the HTML passes of pages need of a parsed page, and no more.
//
// Nodes are shared objects (`std::shared_ptr`): lists, skeletons and the tree may hold the same
// element. A parent owns its children; a child only points back at its parent, so dropping a
// parent never keeps it alive through its children, and a child that outlives its parent (held in
// a list) simply has no parent any more. Every walk over a tree (copying, serialising, searching,
// destroying) is iterative, so a deeply nested page costs no stack.
//
// Nodes are not locked: one tree is used by one thread at a time.

class DOMElement;
class DOMText;
class DOMFragment;
class DOMComment;
class DOMDoctype;
class DOMDocument;

/// Only the node classes can make one: their constructors are public for `std::make_shared`
/// (node and count in one allocation), and this key keeps them for the `create` functions.
class OMCORE_API DOMConstructionKey {
  DOMConstructionKey() = default;
  friend class DOMFragment;
  friend class DOMElement;
  friend class DOMText;
  friend class DOMComment;
  friend class DOMDoctype;
  friend class DOMDocument;
};

enum class DOMNodeKind { document, fragment, doctype, element, text, comment };

/// The namespace of an element; elements made by code are HTML elements.
enum class DOMNamespace { html, svg, mathml };

/// The namespace of an attribute of a foreign element ("xlink:href", "xml:lang", "xmlns:xlink").
enum class DOMAttributeNamespace { none, xlink, xml, xmlns };

struct OMCORE_API DOMAttribute {
  /// The name as it is written out: lower-case for names the reader read from HTML, the adjusted
  /// spelling for SVG and MathML ("viewBox", "definitionURL"), the prefixed form for foreign
  /// attributes ("xlink:href"), and exactly as given for names set by code ("isToAdd").
  std::string key;
  std::string value;
  DOMAttributeNamespace attributeNamespace = DOMAttributeNamespace::none;

  friend bool operator==(const DOMAttribute&, const DOMAttribute&) = default;
};

/// The attributes of one node, in the order they were read or added. A key appears at most once
/// (compared exactly).
class OMCORE_API DOMAttributes {
 public:
  using const_iterator = std::vector<DOMAttribute>::const_iterator;

  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept;

  /// The value of the attribute with exactly this key; the empty text when there is none.
  std::string get(std::string_view key) const;
  bool hasKey(std::string_view key) const;
  /// The first attribute whose key equals `key` without regard to ASCII case.
  const DOMAttribute* findIgnoringCase(std::string_view key) const;
  /// The value of `findIgnoringCase`; the empty text when there is none.
  std::string getIgnoringCase(std::string_view key) const;

  /// Replaces the value of the attribute with exactly this key, or adds one at the end. An empty
  /// key is refused with a `UsageError`.
  void put(std::string key, std::string value);
  /// Removes the attribute with exactly this key; whether there was one.
  bool remove(std::string_view key);
  void clear() noexcept;

  /// Adds an attribute as read (the reader keeps the first of repeated names itself).
  void appendRead(DOMAttribute attribute);

  friend bool operator==(const DOMAttributes&, const DOMAttributes&) = default;

 private:
  std::vector<DOMAttribute> list_;
};

class OMCORE_API DOMNode : public std::enable_shared_from_this<DOMNode> {
 public:
  DOMNode(const DOMNode&) = delete;
  DOMNode& operator=(const DOMNode&) = delete;
  virtual ~DOMNode();

  DOMNodeKind kind() const noexcept { return kind_; }
  bool isElement() const noexcept { return kind_ == DOMNodeKind::element; }
  bool isText() const noexcept { return kind_ == DOMNodeKind::text; }

  /// The node this one is a child of; null for a root, a node taken out of its tree and the
  /// content fragment of a template.
  std::shared_ptr<DOMNode> parent() const;
  /// The parent when it is an element.
  std::shared_ptr<DOMElement> parentElement() const;

  /// The child nodes in order (documents, fragments and elements have children; other nodes none).
  const std::vector<std::shared_ptr<DOMNode>>& childNodes() const noexcept { return children_; }
  /// The children that are elements, in order.
  std::vector<std::shared_ptr<DOMElement>> children() const;
  /// The children that are text nodes, in order.
  std::vector<std::shared_ptr<DOMText>> textNodes() const;

  /// Appends `child` as the last child, taking it out of its earlier parent first. Refused with a
  /// `UsageError` for a node that cannot have children, a child that is a document or a fragment
  /// (a template's content stays with its template), or a child that is this node or one of its
  /// ancestors.
  void appendChild(const std::shared_ptr<DOMNode>& child);
  void appendChildren(const std::vector<std::shared_ptr<DOMNode>>& nodes);
  /// Takes this node out of its parent. A node without a parent is refused with a `UsageError`.
  void remove();
  /// Takes every child out of this node.
  void removeAllChildren();

  /// A copy of this node and everything under it, without a parent.
  std::shared_ptr<DOMNode> deepCopy() const;

  /// This node as HTML (the HTML serialisation, without pretty-printing): an element with its
  /// tags, a document or fragment as its children.
  std::string outerHTML() const;
  /// The children of this node as HTML (a template's content for a template element).
  std::string innerHTML() const;

  /// The elements at or below this node (the node itself first, when it is one) in document
  /// order, whose tag name equals `tagName` without regard to ASCII case. Template contents are
  /// not searched.
  std::vector<std::shared_ptr<DOMElement>> getElementsByTag(std::string_view tagName) const;
  /// The elements at or below this node whose attribute `key` (compared without regard to ASCII
  /// case) has the value `value` (compared without regard to ASCII case, surrounding white space
  /// of both ignored).
  std::vector<std::shared_ptr<DOMElement>> getElementsByAttributeValue(std::string_view key,
                                                                       std::string_view value) const;

  /// The text of this node and everything under it, white space collapsed to single spaces and
  /// trimmed; a "br" counts as white space.
  std::string text() const;

 protected:
  explicit DOMNode(DOMNodeKind kind);
  bool canHaveChildren() const noexcept {
    return kind_ == DOMNodeKind::document || kind_ == DOMNodeKind::fragment || kind_ == DOMNodeKind::element;
  }

 private:
  friend class DOMTreeAccess;
  // Copies the node itself, without children.
  virtual std::shared_ptr<DOMNode> shallowClone() const = 0;
  void detachChild(std::size_t index);
  // The node above this one for the cycle check: the parent, or a fragment's template.
  DOMNode* ownerForCycleCheck() const noexcept;

  DOMNodeKind kind_;
  DOMNode* parent_ = nullptr;
  std::vector<std::shared_ptr<DOMNode>> children_;
};

/// A document fragment: the content of a template element.
class OMCORE_API DOMFragment final : public DOMNode {
 public:
  static std::shared_ptr<DOMFragment> create();
  explicit DOMFragment(DOMConstructionKey);

 private:
  friend class DOMNode;
  friend class DOMElement;
  std::shared_ptr<DOMNode> shallowClone() const override;

  // The template element whose content this is; a fragment is no child of its template, but the
  // check against cycles must still see the template above it.
  DOMElement* host_ = nullptr;
};

class OMCORE_API DOMElement final : public DOMNode {
 public:
  DOMElement(DOMConstructionKey, std::string tagName, DOMNamespace ns, std::string baseURI, DOMAttributes attributes);
  ~DOMElement() override;

  /// A new HTML element. The tag name is lower-cased (ASCII); an empty name is refused with a
  /// `UsageError`. The base URI is kept as given: links are not resolved against it.
  static std::shared_ptr<DOMElement> create(std::string_view tagName, std::string baseURI = {},
                                            DOMAttributes attributes = {});
  /// An element of any namespace with the tag name exactly as given (the reader's constructor).
  static std::shared_ptr<DOMElement> createInNamespace(std::string tagName, DOMNamespace ns,
                                                       DOMAttributes attributes = {});

  /// The tag name: lower-case for HTML elements, the adjusted spelling for SVG ("foreignObject").
  const std::string& tagName() const noexcept { return tagName_; }
  DOMNamespace elementNamespace() const noexcept { return namespace_; }
  const std::string& baseURI() const noexcept { return baseURI_; }

  const DOMAttributes& attributes() const noexcept { return attributes_; }
  DOMAttributes& attributes() noexcept { return attributes_; }
  /// The value of the attribute with exactly this key; the empty text when there is none.
  std::string attr(std::string_view key) const;
  bool hasAttr(std::string_view key) const { return attributes_.hasKey(key); }
  /// Sets (or adds, at the end) the attribute with exactly this key, the key kept as written.
  void setAttribute(std::string key, std::string value);
  bool removeAttribute(std::string_view key) { return attributes_.remove(key); }

  /// The value of the first attribute whose key equals `name` without regard to ASCII case; none
  /// when there is no such attribute. An attribute present with an empty value gives "".
  std::optional<std::string> attributeValue(std::string_view name) const;
  /// Removes every attribute.
  void clearAllAttributes() noexcept { attributes_.clear(); }

  /// A copy of this element with its attributes and no children (a template's content is copied).
  std::shared_ptr<DOMElement> shallowCopy() const;
  std::shared_ptr<DOMElement> deepCopyElement() const;

  /// Replaces the children by one text node holding `text` (none for the empty text).
  void setText(std::string text);

  /// The content of a template element (a fragment); null for every other element.
  const std::shared_ptr<DOMFragment>& templateContent() const noexcept { return templateContent_; }

  /// The outermost ancestor element of `element` (following parents while they are elements);
  /// `element` itself when it has no parent element.
  static std::shared_ptr<DOMElement> topMostParentElement(const std::shared_ptr<DOMElement>& element);

 private:
  friend class DOMNode;
  friend class DOMTreeAccess;
  std::shared_ptr<DOMNode> shallowClone() const override;

  std::string tagName_;
  DOMNamespace namespace_;
  std::string baseURI_;
  DOMAttributes attributes_;
  std::shared_ptr<DOMFragment> templateContent_;
};

/// Character data. Text nodes may carry attributes of their own (marks set by code); they are
/// never written out.
class OMCORE_API DOMText final : public DOMNode {
 public:
  static std::shared_ptr<DOMText> create(std::string text);
  DOMText(DOMConstructionKey, std::string data);

  const std::string& data() const noexcept { return data_; }
  void setData(std::string data);
  /// Empty or white space only (space, tab, line feed, form feed, carriage return).
  bool isBlank() const noexcept;

  const DOMAttributes& attributes() const noexcept { return attributes_; }
  DOMAttributes& attributes() noexcept { return attributes_; }
  /// As `DOMElement::attributeValue`.
  std::optional<std::string> attributeValue(std::string_view name) const;

 private:
  std::shared_ptr<DOMNode> shallowClone() const override;

  std::string data_;
  DOMAttributes attributes_;
};

class OMCORE_API DOMComment final : public DOMNode {
 public:
  static std::shared_ptr<DOMComment> create(std::string data);
  DOMComment(DOMConstructionKey, std::string data);
  const std::string& data() const noexcept { return data_; }

 private:
  std::shared_ptr<DOMNode> shallowClone() const override;

  std::string data_;
};

class OMCORE_API DOMDoctype final : public DOMNode {
 public:
  static std::shared_ptr<DOMDoctype> create(std::string name, std::string publicId = {}, std::string systemId = {});
  DOMDoctype(DOMConstructionKey, std::string name, std::string publicId, std::string systemId);
  const std::string& name() const noexcept { return name_; }
  const std::string& publicId() const noexcept { return publicId_; }
  const std::string& systemId() const noexcept { return systemId_; }

 private:
  std::shared_ptr<DOMNode> shallowClone() const override;

  std::string name_;
  std::string publicId_;
  std::string systemId_;
};

class OMCORE_API DOMDocument final : public DOMNode {
 public:
  static std::shared_ptr<DOMDocument> create();
  explicit DOMDocument(DOMConstructionKey);

  /// The html element (the first element child); null when there is none.
  std::shared_ptr<DOMElement> documentElement() const;
  /// The first head or body element child of the html element; null when there is none.
  std::shared_ptr<DOMElement> head() const;
  std::shared_ptr<DOMElement> body() const;

  /// Makes the document one html element holding one head and one body, as a parsed page always
  /// is: a missing html, head or body element is added (the head before the body), and nodes
  /// found outside them move into the body. A parsed document is left as it is.
  void normalise();

 private:
  std::shared_ptr<DOMNode> shallowClone() const override;
};

/// Reads HTML as a browser does (the HTML5 parsing rules, through gumbo) into a `DOMDocument`.
/// The input is UTF-8; bytes that cannot be read as UTF-8 become U+FFFD, as in a browser.
/// Input past the reader's bounds is refused with `HtmlParserError::parsingError`: more than
/// 16 MiB, more than 20,000 "<", more than 1,000 attributes in one tag or 100,000 in all (the
/// styled-text reader's bounds, which also refuses text that is not UTF-8).
class OMCORE_API HTMLReader {
 public:
  HTMLReader() = delete;
  static std::shared_ptr<DOMDocument> parse(std::string_view html);
};

}  // namespace omcore
