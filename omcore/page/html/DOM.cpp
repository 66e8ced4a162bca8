/*
 * Implements an HTML document tree: attribute lists, the node kinds, and the operations that link,
 * unlink, copy, search and tidy them. A parent owns its children through shared pointers, while a
 * child's `parent_` and a template fragment's `host_` are plain back pointers, which must be
 * cleared whenever the owner lets go or dies. Nodes come from the `create` functions, because many
 * methods need shared_from_this. Walks over whole subtrees use an explicit stack, so deep nesting
 * does not use up the call stack. Misuse such as a cycle throws a UsageError.
 */
#include "omcore/page/html/DOM.h"

#include <algorithm>
#include <utility>

#include "omcore/page/html/internal/DOMTreeAccess.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// Only A-Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters pass through
// untouched.
char domLowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool domEqualsIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (domLowerASCII(a[i]) != domLowerASCII(b[i])) return false;
  }
  return true;
}

// These five are the whitespace characters of HTML; a no-break space or a vertical tab is not
// among them.
bool domIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view domTrimmed(std::string_view text) {
  while (!text.empty() && domIsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && domIsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string domLowercased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = domLowerASCII(c);
  return result;
}

[[noreturn]] void domRefuse(std::string message) { throw Error(UsageError{std::move(message)}); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Attributes

DOMAttributes::const_iterator DOMAttributes::begin() const noexcept { return list_.begin(); }
DOMAttributes::const_iterator DOMAttributes::end() const noexcept { return list_.end(); }
std::size_t DOMAttributes::size() const noexcept { return list_.size(); }
bool DOMAttributes::empty() const noexcept { return list_.empty(); }
void DOMAttributes::clear() noexcept { list_.clear(); }
// Unlike put, this checks neither for an empty name nor for one already present, so the list can
// hold duplicates. Lookups then find the first.
void DOMAttributes::appendRead(DOMAttribute attribute) { list_.push_back(std::move(attribute)); }

// The key must match in case. A missing attribute and one with an empty value both give an empty
// text; hasKey tells them apart.
std::string DOMAttributes::get(std::string_view key) const {
  for (const auto& a : list_) {
    if (a.key == key) return a.value;
  }
  return {};
}

bool DOMAttributes::hasKey(std::string_view key) const {
  return std::any_of(list_.begin(), list_.end(), [&](const DOMAttribute& a) { return a.key == key; });
}

// The pointer leads into `list_`, so adding, removing or clearing attributes can leave it
// dangling.
const DOMAttribute* DOMAttributes::findIgnoringCase(std::string_view key) const {
  for (const auto& a : list_) {
    if (domEqualsIgnoringASCIICase(a.key, key)) return &a;
  }
  return nullptr;
}

std::string DOMAttributes::getIgnoringCase(std::string_view key) const {
  const DOMAttribute* found = findIgnoringCase(key);
  return found != nullptr ? found->value : std::string();
}

// An existing attribute keeps its position and namespace and gets only a new value. The key is
// compared with case, so "Class" is added beside "class".
void DOMAttributes::put(std::string key, std::string value) {
  if (key.empty()) domRefuse("an attribute needs a name");
  for (auto& a : list_) {
    if (a.key == key) {
      a.value = std::move(value);
      return;
    }
  }
  list_.push_back(DOMAttribute{std::move(key), std::move(value), DOMAttributeNamespace::none});
}

bool DOMAttributes::remove(std::string_view key) {
  auto it = std::find_if(list_.begin(), list_.end(), [&](const DOMAttribute& a) { return a.key == key; });
  if (it == list_.end()) return false;
  list_.erase(it);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Nodes

DOMNode::DOMNode(DOMNodeKind kind) : kind_(kind) {}

DOMNode::~DOMNode() {
  // Children that only this node holds are taken apart here, level by level, instead of by the
  // recursion of their own destructors.
  std::vector<std::shared_ptr<DOMNode>> pending = std::move(children_);
  // A child may live on because someone else holds it, so its back pointer is cleared before this
  // node is gone.
  for (auto& child : pending) child->parent_ = nullptr;
  while (!pending.empty()) {
    std::shared_ptr<DOMNode> node = std::move(pending.back());
    pending.pop_back();
    // A node held elsewhere too is left whole with its subtree; only our reference goes.
    if (node.use_count() != 1) continue;
    for (auto& child : node->children_) {
      child->parent_ = nullptr;
      pending.push_back(std::move(child));
    }
    // The moves left null pointers behind. With the list emptied, the node's own destructor finds
    // nothing to descend into.
    node->children_.clear();
    if (node->kind_ == DOMNodeKind::element) {
      auto& element = static_cast<DOMElement&>(*node);
      // Template content is no child, so it needs its own step; otherwise nested templates would
      // still be destroyed recursively.
      if (element.templateContent_ && element.templateContent_.use_count() == 1) {
        element.templateContent_->host_ = nullptr;
        pending.push_back(std::move(element.templateContent_));
      }
    }
  }
}

std::shared_ptr<DOMNode> DOMNode::parent() const {
  return parent_ != nullptr ? parent_->shared_from_this() : nullptr;
}

// Null also when the parent is a document or fragment, which is where walks up the elements end.
std::shared_ptr<DOMElement> DOMNode::parentElement() const {
  if (parent_ == nullptr || parent_->kind_ != DOMNodeKind::element) return nullptr;
  return std::static_pointer_cast<DOMElement>(parent_->shared_from_this());
}

std::vector<std::shared_ptr<DOMElement>> DOMNode::children() const {
  std::vector<std::shared_ptr<DOMElement>> result;
  for (const auto& child : children_) {
    if (child->kind_ == DOMNodeKind::element) result.push_back(std::static_pointer_cast<DOMElement>(child));
  }
  return result;
}

std::vector<std::shared_ptr<DOMText>> DOMNode::textNodes() const {
  std::vector<std::shared_ptr<DOMText>> result;
  for (const auto& child : children_) {
    if (child->kind_ == DOMNodeKind::text) result.push_back(std::static_pointer_cast<DOMText>(child));
  }
  return result;
}

// Goes one step up by ownership, not just by parent. A fragment has no parent, so the template
// element that owns it is the next step; without this, a template could be put inside its own
// content and the two would keep each other alive.
DOMNode* DOMNode::ownerForCycleCheck() const noexcept {
  if (parent_ != nullptr) return parent_;
  if (kind_ == DOMNodeKind::fragment) return static_cast<const DOMFragment*>(this)->host_;
  return nullptr;
}

// All checks come before the first change, so a refused call leaves both trees as they were. A
// child that already has a parent is moved, and appending it again to the same parent puts it
// last.
void DOMNode::appendChild(const std::shared_ptr<DOMNode>& child) {
  if (!child) domRefuse("no node to append");
  if (!canHaveChildren()) domRefuse("this node cannot have children");
  if (child->kind_ == DOMNodeKind::document || child->kind_ == DOMNodeKind::fragment) {
    domRefuse("a document or fragment cannot be appended");
  }
  // Starts at this node itself, so appending a node to itself is refused as well.
  for (const DOMNode* above = this; above != nullptr; above = above->ownerForCycleCheck()) {
    if (above == child.get()) domRefuse("a node cannot be appended under itself");
  }
  std::shared_ptr<DOMNode> keep = child;  // the old parent may hold the last reference
  if (child->parent_ != nullptr) child->remove();
  DOMTreeAccess::appendNew(*this, std::move(keep));
}

// Appends one by one: if a node is refused, those before it stay appended. `nodes` must be a
// separate vector and not a live child list, since appendChild edits those lists during the loop.
void DOMNode::appendChildren(const std::vector<std::shared_ptr<DOMNode>>& nodes) {
  for (const auto& node : nodes) appendChild(node);
}

// The index must be in range; nothing checks it. The back pointer is cleared first because the
// erase may release the last reference to the child.
void DOMNode::detachChild(std::size_t index) {
  children_[index]->parent_ = nullptr;
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
}

void DOMNode::remove() {
  if (parent_ == nullptr) domRefuse("the node has no parent");
  auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) {
      // Without this reference, the erase in detachChild could destroy the very node whose method
      // is running.
      std::shared_ptr<DOMNode> keep = siblings[i];  // alive until this call returns
      parent_->detachChild(i);
      return;
    }
  }
  parent_ = nullptr;
}

// The list is emptied before any child is released, so children are destroyed only after this node
// has stopped referring to them.
void DOMNode::removeAllChildren() {
  std::vector<std::shared_ptr<DOMNode>> old = std::move(children_);
  children_.clear();
  for (auto& child : old) child->parent_ = nullptr;
}

// Each stack entry pairs a source node with its copy, whose children are still to be made. All
// children of a node are appended in one go, so the order in which pairs are taken does not affect
// sibling order. The copy has no parent.
std::shared_ptr<DOMNode> DOMNode::deepCopy() const {
  std::shared_ptr<DOMNode> root = shallowClone();
  std::vector<std::pair<const DOMNode*, DOMNode*>> pending{{this, root.get()}};
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    for (const auto& child : source->children_) {
      std::shared_ptr<DOMNode> copy = child->shallowClone();
      // Taken before the move below empties `copy`; the target then owns the node, which keeps
      // this pointer valid.
      DOMNode* copied = copy.get();
      DOMTreeAccess::appendNew(*target, std::move(copy));
      pending.emplace_back(child.get(), copied);
    }
    if (source->kind_ == DOMNodeKind::element) {
      const auto& from = static_cast<const DOMElement&>(*source);
      const auto& to = static_cast<const DOMElement&>(*target);
      // The cloned template was constructed with an empty content fragment, so the source's
      // content is copied into that one and its `host_` is already right.
      if (from.templateContent() && to.templateContent()) {
        pending.emplace_back(from.templateContent().get(), to.templateContent().get());
      }
    }
  }
  return root;
}

// Lists matches in document order, this node included if it matches. Template content is not
// searched, as it is not among the children.
std::vector<std::shared_ptr<DOMElement>> DOMNode::getElementsByTag(std::string_view tagName) const {
  std::vector<std::shared_ptr<DOMElement>> result;
  std::vector<const DOMNode*> pending{this};
  while (!pending.empty()) {
    const DOMNode* node = pending.back();
    pending.pop_back();
    if (node->kind_ == DOMNodeKind::element &&
        domEqualsIgnoringASCIICase(static_cast<const DOMElement*>(node)->tagName(), tagName)) {
      result.push_back(std::static_pointer_cast<DOMElement>(std::const_pointer_cast<DOMNode>(node->shared_from_this())));
    }
    // Pushed in reverse so that the first child is popped first. For children b and c, c is pushed
    // before b, and b's whole subtree is visited before c.
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) pending.push_back(it->get());
  }
  return result;
}

// Name and value are compared without regard to ASCII case, and the value also without outer
// whitespace, so " Foo " matches "foo". If an element has several attributes of that name, only
// the first is looked at.
std::vector<std::shared_ptr<DOMElement>> DOMNode::getElementsByAttributeValue(std::string_view key,
                                                                              std::string_view value) const {
  std::vector<std::shared_ptr<DOMElement>> result;
  const std::string_view wanted = domTrimmed(value);
  std::vector<const DOMNode*> pending{this};
  while (!pending.empty()) {
    const DOMNode* node = pending.back();
    pending.pop_back();
    if (node->kind_ == DOMNodeKind::element) {
      const DOMAttribute* found = static_cast<const DOMElement*>(node)->attributes().findIgnoringCase(key);
      if (found != nullptr && domEqualsIgnoringASCIICase(domTrimmed(found->value), wanted)) {
        result.push_back(std::static_pointer_cast<DOMElement>(std::const_pointer_cast<DOMNode>(node->shared_from_this())));
      }
    }
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) pending.push_back(it->get());
  }
  return result;
}

// Gathers the text in document order, then collapses whitespace. Only a "br" adds a gap of its
// own: "a", br, "b" gives "a b", while the texts of two neighbouring elements join directly.
std::string DOMNode::text() const {
  std::string collected;
  std::vector<const DOMNode*> pending{this};
  while (!pending.empty()) {
    const DOMNode* node = pending.back();
    pending.pop_back();
    if (node->kind_ == DOMNodeKind::text) {
      collected += static_cast<const DOMText*>(node)->data();
    } else if (node->kind_ == DOMNodeKind::element && static_cast<const DOMElement*>(node)->tagName() == "br") {
      collected += ' ';
    }
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) pending.push_back(it->get());
  }
  std::string result;
  bool space = false;
  for (char c : collected) {
    if (domIsSpace(c)) {
      space = true;
      continue;
    }
    // A space is written only when another visible character follows and something precedes it, so
    // both ends come out trimmed: "  a \n b " becomes "a b".
    if (space && !result.empty()) result += ' ';
    space = false;
    result += c;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Kinds of nodes

DOMFragment::DOMFragment(DOMConstructionKey) : DOMNode(DOMNodeKind::fragment) {}

std::shared_ptr<DOMFragment> DOMFragment::create() { return std::make_shared<DOMFragment>(DOMConstructionKey{}); }

// The copy belongs to no template; `host_` is not carried over.
std::shared_ptr<DOMNode> DOMFragment::shallowClone() const { return create(); }

DOMElement::DOMElement(DOMConstructionKey, std::string tagName, DOMNamespace ns, std::string baseURI, DOMAttributes attributes)
    : DOMNode(DOMNodeKind::element),
      tagName_(std::move(tagName)),
      namespace_(ns),
      baseURI_(std::move(baseURI)),
      attributes_(std::move(attributes)) {
  // An HTML template has its content fragment from construction on, and copying relies on that. An
  // element of the same name in another namespace gets none.
  if (namespace_ == DOMNamespace::html && tagName_ == "template") {
    templateContent_ = DOMFragment::create();
    templateContent_->host_ = this;
  }
}

DOMElement::~DOMElement() {
  // Others may hold the fragment longer than this element lives, and ownerForCycleCheck would then
  // follow a dangling pointer.
  if (templateContent_) templateContent_->host_ = nullptr;
}

// HTML tag names are stored in lower case, which lets tests such as tagName() == "br" compare
// exactly.
std::shared_ptr<DOMElement> DOMElement::create(std::string_view tagName, std::string baseURI, DOMAttributes attributes) {
  if (tagName.empty()) domRefuse("an element needs a tag name");
  return std::make_shared<DOMElement>(DOMConstructionKey{}, domLowercased(tagName), DOMNamespace::html, std::move(baseURI),
                                      std::move(attributes));
}

// Keeps the tag name's case, which matters for SVG names such as "foreignObject", and leaves the
// base URI empty.
std::shared_ptr<DOMElement> DOMElement::createInNamespace(std::string tagName, DOMNamespace ns, DOMAttributes attributes) {
  return std::make_shared<DOMElement>(DOMConstructionKey{}, std::move(tagName), ns, std::string(), std::move(attributes));
}

// Copies no children, and a template's clone starts with fresh, empty content that deepCopy fills
// afterwards.
std::shared_ptr<DOMNode> DOMElement::shallowClone() const {
  return std::make_shared<DOMElement>(DOMConstructionKey{}, tagName_, namespace_, baseURI_, attributes_);
}

std::string DOMElement::attr(std::string_view key) const { return attributes_.get(key); }

void DOMElement::setAttribute(std::string key, std::string value) {
  attributes_.put(std::move(key), std::move(value));
}

// Ignores the case of the name and gives nothing for a missing attribute, whereas attr needs the
// exact name and returns an empty text.
std::optional<std::string> DOMElement::attributeValue(std::string_view name) const {
  const DOMAttribute* found = attributes_.findIgnoringCase(name);
  if (found == nullptr) return std::nullopt;
  return found->value;
}

// Leaves out the children but copies template content in full, since that is part of the element
// and not a child.
std::shared_ptr<DOMElement> DOMElement::shallowCopy() const {
  auto copy = std::static_pointer_cast<DOMElement>(shallowClone());
  if (templateContent_) {
    auto content = std::static_pointer_cast<DOMFragment>(templateContent_->deepCopy());
    content->host_ = copy.get();
    // The clone's own empty fragment is about to be replaced, so its back pointer is cleared
    // before it is let go.
    copy->templateContent_->host_ = nullptr;
    copy->templateContent_ = std::move(content);
  }
  return copy;
}

std::shared_ptr<DOMElement> DOMElement::deepCopyElement() const {
  return std::static_pointer_cast<DOMElement>(deepCopy());
}

// An empty text leaves the element without children instead of with an empty text node.
void DOMElement::setText(std::string text) {
  removeAllChildren();
  if (!text.empty()) DOMTreeAccess::appendNew(*this, DOMText::create(std::move(text)));
}

// Returns the element itself if no element is above it, and null for null. Inside template content
// it stops at the outermost element of that content and does not cross to the template.
std::shared_ptr<DOMElement> DOMElement::topMostParentElement(const std::shared_ptr<DOMElement>& element) {
  std::shared_ptr<DOMElement> top = element;
  while (top) {
    std::shared_ptr<DOMElement> above = top->parentElement();
    if (!above) break;
    top = std::move(above);
  }
  return top;
}

DOMText::DOMText(DOMConstructionKey, std::string data) : DOMNode(DOMNodeKind::text), data_(std::move(data)) {}

void DOMText::setData(std::string data) { data_ = std::move(data); }

std::shared_ptr<DOMText> DOMText::create(std::string text) {
  return std::make_shared<DOMText>(DOMConstructionKey{}, std::move(text));
}

// Text of length zero counts as blank too.
bool DOMText::isBlank() const noexcept {
  return std::all_of(data_.begin(), data_.end(), domIsSpace);
}

std::optional<std::string> DOMText::attributeValue(std::string_view name) const {
  const DOMAttribute* found = attributes_.findIgnoringCase(name);
  if (found == nullptr) return std::nullopt;
  return found->value;
}

// `create` takes only the text, so the attributes have to be copied separately.
std::shared_ptr<DOMNode> DOMText::shallowClone() const {
  auto copy = create(data_);
  copy->attributes_ = attributes_;
  return copy;
}

DOMComment::DOMComment(DOMConstructionKey, std::string data)
    : DOMNode(DOMNodeKind::comment), data_(std::move(data)) {}

std::shared_ptr<DOMComment> DOMComment::create(std::string data) {
  return std::make_shared<DOMComment>(DOMConstructionKey{}, std::move(data));
}

std::shared_ptr<DOMNode> DOMComment::shallowClone() const { return create(data_); }

DOMDoctype::DOMDoctype(DOMConstructionKey, std::string name, std::string publicId, std::string systemId)
    : DOMNode(DOMNodeKind::doctype), name_(std::move(name)), publicId_(std::move(publicId)), systemId_(std::move(systemId)) {}

std::shared_ptr<DOMDoctype> DOMDoctype::create(std::string name, std::string publicId, std::string systemId) {
  return std::make_shared<DOMDoctype>(DOMConstructionKey{}, std::move(name), std::move(publicId), std::move(systemId));
}

std::shared_ptr<DOMNode> DOMDoctype::shallowClone() const { return create(name_, publicId_, systemId_); }

DOMDocument::DOMDocument(DOMConstructionKey) : DOMNode(DOMNodeKind::document) {}

std::shared_ptr<DOMDocument> DOMDocument::create() { return std::make_shared<DOMDocument>(DOMConstructionKey{}); }

std::shared_ptr<DOMNode> DOMDocument::shallowClone() const { return create(); }

namespace {

// Looks at direct children only and compares the name exactly, so `name` must be given in lower
// case for HTML elements.
std::shared_ptr<DOMElement> domFirstChildNamed(const DOMNode& node, std::string_view name) {
  for (const auto& child : node.childNodes()) {
    if (child->isElement() && static_cast<const DOMElement&>(*child).tagName() == name) {
      return std::static_pointer_cast<DOMElement>(child);
    }
  }
  return nullptr;
}

}  // namespace

// The first element child counts, whatever its tag name.
std::shared_ptr<DOMElement> DOMDocument::documentElement() const {
  for (const auto& child : childNodes()) {
    if (child->isElement()) return std::static_pointer_cast<DOMElement>(child);
  }
  return nullptr;
}

std::shared_ptr<DOMElement> DOMDocument::head() const {
  auto html = documentElement();
  return html ? domFirstChildNamed(*html, "head") : nullptr;
}

// Null for a frameset page, even after normalise.
std::shared_ptr<DOMElement> DOMDocument::body() const {
  auto html = documentElement();
  return html ? domFirstChildNamed(*html, "body") : nullptr;
}

// Gives the document an html element with a head and a body, then moves stray content into the
// body. A document holding just the text "hi" ends up with all three elements and "hi" inside the
// body. Running it again changes nothing.
void DOMDocument::normalise() {
  auto html = documentElement();
  if (!html) {
    html = DOMElement::create("html");
    appendChild(html);
  }
  // A reference to the live child list, so the loop below also sees the head and body added in
  // between.
  auto& htmlChildren = DOMTreeAccess::children(*html);
  auto head = domFirstChildNamed(*html, "head");
  if (!head) {
    head = DOMElement::create("head");
    DOMTreeAccess::insertNew(*html, 0, head);
  }
  // A frameset page has its frameset where the body would be.
  auto body = domFirstChildNamed(*html, "body");
  if (!body) body = domFirstChildNamed(*html, "frameset");
  if (!body) {
    body = DOMElement::create("body");
    html->appendChild(body);
  }
  // Content outside head and body (and outside the html element) belongs in the body.
  std::vector<std::shared_ptr<DOMNode>> stray;
  // Strays are collected first and moved later, because appendChild takes a node out of the very
  // list being looped over. Comments and blank text stay where they are.
  for (const auto& child : htmlChildren) {
    if (child == head || child == body || child->kind() == DOMNodeKind::comment) continue;
    if (child->isText() && static_cast<const DOMText&>(*child).isBlank()) continue;
    stray.push_back(child);
  }
  // The same for the document's own children; a second element beside html counts as stray, while
  // the doctype stays.
  for (const auto& child : childNodes()) {
    if (child == html || child->kind() == DOMNodeKind::comment || child->kind() == DOMNodeKind::doctype) continue;
    if (child->isText() && static_cast<const DOMText&>(*child).isBlank()) continue;
    stray.push_back(child);
  }
  // Strays follow what the body already holds, those from inside html first, so text that stood
  // before the html element also ends up at the end.
  for (const auto& node : stray) body->appendChild(node);
}

}  // namespace omcore
