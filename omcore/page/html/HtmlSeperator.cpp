#include "omcore/page/html/HtmlSeperator.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "omcore/page/html/HtmlParserUtil.h"
#include "omcore/page/html/internal/DOMTreeAccess.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// The mark of content already emitted in a piece.
constexpr std::string_view kSeperatorMarkKey = "isToAdd";
constexpr std::string_view kSeperatorMarkValue = "true";

bool seperatorElementIsMarked(const DOMElement& element) {
  return element.attributes().findIgnoringCase(kSeperatorMarkKey) != nullptr;
}

bool seperatorTextIsNew(const DOMText& text) {
  return !text.isBlank() && !text.attributeValue(kSeperatorMarkKey);
}

bool seperatorHasElementChildren(const DOMNode& node) {
  for (const auto& child : node.childNodes()) {
    if (child->isElement()) return true;
  }
  return false;
}

// Every node the separator appends is a fresh copy without a parent, so no cycle is possible:
// appending without the check keeps a deep page linear.
void seperatorAppendNew(DOMElement& parent, std::shared_ptr<DOMNode> child) {
  DOMTreeAccess::appendNew(parent, std::move(child));
}

// One level of an iterative walk: a node's child nodes (from `next` on) and where their copies go.
struct SeperatorFrame {
  std::shared_ptr<const DOMNode> owner;
  std::size_t next = 0;
  std::shared_ptr<DOMElement> parent;
};

// Marks `top` and everything under it as emitted.
void seperatorMarkEmitted(const std::shared_ptr<DOMNode>& top) {
  std::vector<std::shared_ptr<DOMNode>> pending{top};
  while (!pending.empty()) {
    auto node = std::move(pending.back());
    pending.pop_back();
    if (node->isElement()) {
      static_cast<DOMElement&>(*node).setAttribute(std::string(kSeperatorMarkKey), std::string(kSeperatorMarkValue));
      for (const auto& child : node->childNodes()) pending.push_back(child);
    } else if (node->isText()) {
      static_cast<DOMText&>(*node).attributes().put(std::string(kSeperatorMarkKey), std::string(kSeperatorMarkValue));
    }
  }
}

// Whether a child node is new content: an element without the mark, a marked one that holds new
// content (by `withNew`), or text that is not blank and not marked.
bool seperatorIsNew(const DOMNode& child, const std::unordered_set<const DOMElement*>& withNew) {
  if (child.isElement()) {
    const auto& element = static_cast<const DOMElement&>(child);
    return !seperatorElementIsMarked(element) || withNew.contains(&element);
  }
  return child.isText() && seperatorTextIsNew(static_cast<const DOMText&>(child));
}

// Adds to `withNew` the elements under (and including) `root` that hold something new.
void seperatorCollectNewContent(const DOMElement& root, std::unordered_set<const DOMElement*>& withNew) {
  struct Visit {
    const DOMElement* element;
    std::size_t next = 0;
  };
  std::vector<Visit> stack{Visit{&root}};
  while (!stack.empty()) {
    Visit& visit = stack.back();
    const auto& children = visit.element->childNodes();
    if (visit.next < children.size()) {
      const DOMNode& child = *children[visit.next++];
      if (child.isElement()) stack.push_back(Visit{static_cast<const DOMElement*>(&child)});
      continue;
    }
    const DOMElement* element = visit.element;
    stack.pop_back();
    for (const auto& child : element->childNodes()) {
      if (seperatorIsNew(*child, withNew)) {
        withNew.insert(element);
        break;
      }
    }
  }
}

// Copies the new content among `owner`'s child nodes from `first` on into `target`: elements
// never emitted whole (or as a shell around their children), marked ones only as a shell around
// the new content they hold, new text as it is.
void seperatorCopyNewContent(const std::shared_ptr<const DOMNode>& owner, std::size_t first,
                             const std::shared_ptr<DOMElement>& target, const std::unordered_set<const DOMElement*>& withNew) {
  std::vector<SeperatorFrame> stack{SeperatorFrame{owner, first, target}};
  while (!stack.empty()) {
    SeperatorFrame& frame = stack.back();
    if (frame.next >= frame.owner->childNodes().size()) {
      stack.pop_back();
      continue;
    }
    const auto node = frame.owner->childNodes()[frame.next++];
    const auto parent = frame.parent;
    if (node->isElement()) {
      const auto child = std::static_pointer_cast<const DOMElement>(node);
      if (seperatorElementIsMarked(*child)) {
        if (!withNew.contains(child.get())) continue;  // nothing new anywhere inside
        auto shell = child->shallowCopy();
        seperatorAppendNew(*parent, shell);
        stack.push_back(SeperatorFrame{child, 0, shell});
      } else if (seperatorHasElementChildren(*child)) {
        auto shell = child->shallowCopy();
        seperatorAppendNew(*parent, shell);
        stack.push_back(SeperatorFrame{child, 0, shell});
      } else {
        seperatorAppendNew(*parent, child->deepCopy());
      }
    } else if (node->isText() && seperatorTextIsNew(static_cast<const DOMText&>(*node))) {
      seperatorAppendNew(*parent, node->deepCopy());
    }
  }
}

// One tree of the working copy: the copy of the body, or the detached shell of a cut element whose
// content holds a cut of its own. Content only ever arrives at the end of the child lists of the
// elements on the walk's path, so what a piece must hold since the tree's last emit is known
// without looking at the rest: the children added since to elements that existed then (`grown`,
// each with the index of its first new child; in page order along the path), and whatever lies
// under them. Each emit therefore costs what it emits, and a page's pieces cost the page.
struct SeperatorTree {
  std::shared_ptr<DOMElement> top;
  std::vector<std::pair<std::shared_ptr<DOMElement>, std::size_t>> grown;
  std::unordered_set<const DOMElement*> grownElements;
  std::unordered_set<const DOMElement*> added;  // shells added since the last emit

  void append(const std::shared_ptr<DOMElement>& parent, std::shared_ptr<DOMNode> child, bool isShell) {
    if (!added.contains(parent.get()) && grownElements.insert(parent.get()).second) {
      grown.emplace_back(parent, parent->childNodes().size());
    }
    if (isShell) added.insert(static_cast<const DOMElement*>(child.get()));
    seperatorAppendNew(*parent, std::move(child));
  }

  bool topWasEmitted() const { return top->hasAttr(kSeperatorMarkKey) && top->attr(kSeperatorMarkKey) == kSeperatorMarkValue; }

  // What has not been emitted yet: for a tree never emitted, a copy of its top; else the new
  // content copied into `target`, with the emitted wrappers that hold it re-created around it.
  std::shared_ptr<DOMElement> newContent(std::shared_ptr<DOMElement> target) const {
    if (!topWasEmitted()) return top->deepCopyElement();
    std::unordered_set<const DOMElement*> withNew;
    for (const auto& [element, first] : grown) {
      const auto& children = element->childNodes();
      for (std::size_t i = first; i < children.size(); ++i) {
        if (children[i]->isElement()) seperatorCollectNewContent(static_cast<const DOMElement&>(*children[i]), withNew);
      }
    }
    // The elements that held new content before it came: each grown one whose new children hold
    // something new, and its ancestors, each with the one child on the way down.
    std::unordered_map<const DOMElement*, std::shared_ptr<DOMElement>> onTheWay;
    for (const auto& [element, first] : grown) {
      const auto& children = element->childNodes();
      bool fresh = false;
      for (std::size_t i = first; i < children.size() && !fresh; ++i) fresh = seperatorIsNew(*children[i], withNew);
      if (!fresh) continue;
      std::shared_ptr<DOMElement> below = element;
      while (below != top && withNew.insert(below.get()).second) {
        auto above = below->parentElement();
        onTheWay[above.get()] = below;
        below = std::move(above);
      }
    }
    std::unordered_map<const DOMElement*, std::size_t> firstNew;
    for (const auto& [element, first] : grown) firstNew.emplace(element.get(), first);
    std::shared_ptr<DOMElement> element = top;
    std::shared_ptr<DOMElement> out = target;
    while (true) {
      auto next = onTheWay.find(element.get());
      std::shared_ptr<DOMElement> nextOut;
      if (next != onTheWay.end()) {
        nextOut = next->second->shallowCopy();
        seperatorAppendNew(*out, nextOut);
      }
      if (auto from = firstNew.find(element.get()); from != firstNew.end()) {
        seperatorCopyNewContent(element, from->second, out, withNew);
      }
      if (!nextOut) break;
      element = next->second;
      out = std::move(nextOut);
    }
    return target;
  }

  // Marks what was added since the last emit, and the top, as emitted.
  void markEmitted() {
    top->setAttribute(std::string(kSeperatorMarkKey), std::string(kSeperatorMarkValue));
    for (const auto& [element, first] : grown) {
      const auto& children = element->childNodes();
      for (std::size_t i = first; i < children.size(); ++i) seperatorMarkEmitted(children[i]);
    }
    grown.clear();
    grownElements.clear();
    added.clear();
  }
};

// Where the walk is: the page node whose children it copies, the next child, the working-copy
// element their copies go to, and the tree that element belongs to.
struct SeperatorWalkFrame {
  std::shared_ptr<const DOMNode> owner;
  std::size_t next = 0;
  std::shared_ptr<DOMElement> parent;
  SeperatorTree* tree = nullptr;
};

class SeperatorRun {
 public:
  SeperatorRun(const HtmlSkeleton& skeleton, const Application& application)
      : skeleton_(skeleton),
        application_(application),
        budget_(HtmlSeperator::kOutputBoundPerPageByte * skeleton.normalizedHtmlString.size() +
                HtmlSeperator::kOutputBoundAllowance) {}

  std::vector<HtmlElement> run(const std::shared_ptr<DOMElement>& body) {
    if (!body || body->childNodes().empty()) return {};
    SeperatorTree& root = newTree(emptyBody());
    std::vector<SeperatorWalkFrame> stack{SeperatorWalkFrame{body, 0, root.top, &root}};
    while (!stack.empty()) {
      SeperatorWalkFrame& frame = stack.back();
      if (frame.next == frame.owner->childNodes().size()) {
        stack.pop_back();
        continue;
      }
      const auto node = frame.owner->childNodes()[frame.next++];
      const auto parent = frame.parent;
      SeperatorTree* tree = frame.tree;
      if (node->isElement()) {
        const auto element = std::static_pointer_cast<const DOMElement>(node);
        auto shell = element->shallowCopy();
        const bool hasElementChildren = seperatorHasElementChildren(*element);
        SeperatorTree* inside = tree;
        if (auto cut = cutAt(*element)) {
          emit(*tree, std::move(cut->piece));
          // After a cut the shell belongs to nothing: what is inside is in no piece, unless it
          // holds a cut of its own, which emits from the shell as a tree of its own.
          if (hasElementChildren) inside = &newTree(shell);
        } else {
          tree->append(parent, hasElementChildren ? std::shared_ptr<DOMNode>(shell) : element->deepCopy(), hasElementChildren);
        }
        if (hasElementChildren) stack.push_back(SeperatorWalkFrame{element, 0, shell, inside});
      } else if (node->isText() && !static_cast<const DOMText&>(*node).isBlank()) {
        tree->append(parent, node->deepCopy(), false);
      }
    }
    pieces_.push_back(htmlPiece(root.newContent(emptyBody())));
    return std::move(pieces_);
  }

 private:
  SeperatorTree& newTree(std::shared_ptr<DOMElement> top) {
    trees_.push_back(std::make_unique<SeperatorTree>());
    trees_.back()->top = std::move(top);
    return *trees_.back();
  }

  std::shared_ptr<DOMElement> emptyBody() const {
    return skeleton_.emptyBodyTag ? skeleton_.emptyBodyTag->shallowCopy() : DOMElement::create("body");
  }

  // The inner HTML of the full document around `content`: the completed head (written once and
  // shared by every piece) and then the body. Throws `parsingError` once the pieces together
  // outgrow the bound.
  HtmlElement htmlPiece(const std::shared_ptr<DOMElement>& content) {
    if (!head_) head_ = std::make_shared<const std::string>(skeleton_.completeHeadTag()->outerHTML());
    std::string body = content->outerHTML();
    written_ += body.size();
    if (written_ > budget_) throw Error(HtmlParserError::parsingError);
    HtmlPieceText text;
    text.append(head_).append(std::move(body));
    return HtmlElement::htmlString(std::move(text));
  }

  // A cut and the piece it gives: an inline element that names no component still cuts (as on
  // the old chain), with no piece of its own.
  struct Cut {
    std::optional<HtmlElement> piece;
  };

  std::optional<Cut> cutAt(const DOMElement& element) const {
    const DOMAttributes& attributes = element.attributes();
    if (attributes.getIgnoringCase("is_iframe") == "true") return Cut{HtmlElement::iframe(HtmlParserUtil::iframe(element))};
    if (attributes.getIgnoringCase("om_mobileView") == "inline") {
      if (auto info = HtmlParserUtil::namedComponent(element, application_)) return Cut{HtmlElement::component(std::move(*info))};
      return Cut{std::nullopt};
    }
    if (!attributes.getIgnoringCase("name").empty() && element.tagName() == "div") {
      if (auto info = HtmlParserUtil::namedComponent(element, application_)) return Cut{HtmlElement::component(std::move(*info))};
    }
    return std::nullopt;
  }

  // Everything of the tree not yet emitted becomes a piece (even an empty one), then the cut's
  // own piece; then all of it is marked emitted.
  void emit(SeperatorTree& tree, std::optional<HtmlElement> cut) {
    pieces_.push_back(htmlPiece(tree.newContent(emptyBody())));
    if (cut) pieces_.push_back(std::move(*cut));
    tree.markEmitted();
  }

  const HtmlSkeleton& skeleton_;
  const Application& application_;
  std::vector<HtmlElement> pieces_;
  std::vector<std::unique_ptr<SeperatorTree>> trees_;
  std::shared_ptr<const std::string> head_;
  std::size_t budget_;
  std::size_t written_ = 0;
};

}  // namespace

HtmlSeperator::HtmlSeperator(HtmlSkeleton htmlSkeleton, Application application, std::shared_ptr<DOMElement> bodyTag)
    : htmlSkeleton_(std::move(htmlSkeleton)), application_(std::move(application)), bodyTag_(std::move(bodyTag)) {}

std::vector<HtmlElement> HtmlSeperator::parse() const {
  return SeperatorRun(htmlSkeleton_, application_).run(bodyTag_);
}

}  // namespace omcore
