#pragma once

// The reader's and copier's way into the tree: appending without the checks `appendChild` makes
// (the nodes are new, so no cycle is possible), which keeps building a deep tree linear.

#include <cstddef>
#include <memory>
#include <vector>
#include <utility>

#include "omcore/page/html/DOM.h"

namespace omcore {

class DOMTreeAccess {
 public:
  /// Appends a node that has no parent; adjacent text is not merged.
  static void appendNew(DOMNode& parent, std::shared_ptr<DOMNode> child) {
    child->parent_ = &parent;
    parent.children_.push_back(std::move(child));
  }
  static void insertNew(DOMNode& parent, std::size_t index, std::shared_ptr<DOMNode> child) {
    child->parent_ = &parent;
    parent.children_.insert(parent.children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  }
  static const DOMNode* parentOf(const DOMNode& node) { return node.parent_; }
  static std::vector<std::shared_ptr<DOMNode>>& children(DOMNode& node) { return node.children_; }
  static void setTemplateContent(DOMElement& element, std::shared_ptr<DOMFragment> content) {
    element.templateContent_ = std::move(content);
  }
  static std::shared_ptr<DOMNode> shallowClone(const DOMNode& node) { return node.shallowClone(); }
};

}  // namespace omcore
