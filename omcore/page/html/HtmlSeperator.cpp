#include "omcore/page/html/HtmlSeperator.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "omcore/page/html/HtmlParserUtil.h"
#include "omcore/page/html/internal/DOMTreeAccess.h"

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

// One level of an iterative walk: a node's child nodes and where their copies go.
struct SeperatorFrame {
  std::shared_ptr<const DOMNode> owner;
  std::size_t next = 0;
  std::shared_ptr<DOMElement> parent;
};

// Marks `top` and everything under it as emitted.
void seperatorMarkEmitted(const std::shared_ptr<DOMElement>& top) {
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

// The elements under (and including) `root` that hold something new: an element child that is
// not marked, a marked one that holds something new, or text that is not blank and not marked.
std::unordered_set<const DOMElement*> seperatorElementsWithNewContent(const std::shared_ptr<DOMElement>& root) {
  std::unordered_set<const DOMElement*> withNew;
  struct Visit {
    const DOMElement* element;
    std::size_t next = 0;
  };
  std::vector<Visit> stack{Visit{root.get()}};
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
      bool isNew = false;
      if (child->isElement()) {
        const auto& childElement = static_cast<const DOMElement&>(*child);
        isNew = !seperatorElementIsMarked(childElement) || withNew.contains(&childElement);
      } else if (child->isText()) {
        isNew = seperatorTextIsNew(static_cast<const DOMText&>(*child));
      }
      if (isNew) {
        withNew.insert(element);
        break;
      }
    }
  }
  return withNew;
}

// What of `element` has not been emitted yet: for a marked element, its new content copied into
// `target` (marked wrappers that hold new content re-created around it); for an element never
// emitted, a copy of it.
std::shared_ptr<DOMElement> seperatorProperElement(const std::shared_ptr<DOMElement>& element,
                                                   std::shared_ptr<DOMElement> target) {
  if (!element->hasAttr(kSeperatorMarkKey) || element->attr(kSeperatorMarkKey) != kSeperatorMarkValue) {
    return element->deepCopyElement();
  }
  const auto withNew = seperatorElementsWithNewContent(element);
  std::vector<SeperatorFrame> stack{SeperatorFrame{element, 0, target}};
  while (!stack.empty()) {
    SeperatorFrame& frame = stack.back();
    if (frame.next == frame.owner->childNodes().size()) {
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
  return target;
}

class SeperatorRun {
 public:
  SeperatorRun(const HtmlSkeleton& skeleton, const Application& application) : skeleton_(skeleton), application_(application) {}

  std::vector<HtmlElement> run(const std::shared_ptr<DOMElement>& body) {
    if (!body || body->childNodes().empty()) return {};
    auto root = emptyBody();
    std::vector<SeperatorFrame> stack{SeperatorFrame{body, 0, root}};
    while (!stack.empty()) {
      SeperatorFrame& frame = stack.back();
      if (frame.next == frame.owner->childNodes().size()) {
        stack.pop_back();
        continue;
      }
      const auto node = frame.owner->childNodes()[frame.next++];
      const auto parent = frame.parent;
      if (node->isElement()) {
        const auto element = std::static_pointer_cast<const DOMElement>(node);
        auto shell = element->shallowCopy();
        const bool hasElementChildren = seperatorHasElementChildren(*element);
        if (auto cut = cutAt(*element)) {
          emit(parent, std::move(cut->piece));
        } else {
          seperatorAppendNew(*parent, hasElementChildren ? std::shared_ptr<DOMNode>(shell) : element->deepCopy());
        }
        // After a cut the shell belongs to nothing: what is inside is in no piece, unless it
        // holds a cut of its own.
        if (hasElementChildren) stack.push_back(SeperatorFrame{element, 0, shell});
      } else if (node->isText() && !static_cast<const DOMText&>(*node).isBlank()) {
        seperatorAppendNew(*parent, node->deepCopy());
      }
    }
    pieces_.push_back(htmlPiece(seperatorProperElement(root, emptyBody())));
    return std::move(pieces_);
  }

 private:
  std::shared_ptr<DOMElement> emptyBody() const {
    return skeleton_.emptyBodyTag ? skeleton_.emptyBodyTag->shallowCopy() : DOMElement::create("body");
  }

  HtmlElement htmlPiece(const std::shared_ptr<DOMElement>& content) const {
    return HtmlElement::htmlString(skeleton_.fullHtml(content)->innerHTML());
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

  // Everything of the working copy above `parent` not yet emitted becomes a piece (even an empty
  // one), then the cut's own piece; then all of it is marked emitted.
  void emit(const std::shared_ptr<DOMElement>& parent, std::optional<HtmlElement> cut) {
    auto top = DOMElement::topMostParentElement(parent);
    pieces_.push_back(htmlPiece(seperatorProperElement(top, emptyBody())));
    if (cut) pieces_.push_back(std::move(*cut));
    seperatorMarkEmitted(top);
  }

  const HtmlSkeleton& skeleton_;
  const Application& application_;
  std::vector<HtmlElement> pieces_;
};

}  // namespace

HtmlSeperator::HtmlSeperator(HtmlSkeleton htmlSkeleton, Application application, std::shared_ptr<DOMElement> bodyTag)
    : htmlSkeleton_(std::move(htmlSkeleton)), application_(std::move(application)), bodyTag_(std::move(bodyTag)) {}

std::vector<HtmlElement> HtmlSeperator::parse() const {
  return SeperatorRun(htmlSkeleton_, application_).run(bodyTag_);
}

}  // namespace omcore
