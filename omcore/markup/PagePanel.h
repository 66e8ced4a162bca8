#pragma once

#include <memory>

#include "omcore/markup/XMLNode.h"
#include "omcore/platform/Export.h"

namespace omcore::OMLKit {

/// A panel of page markup, made from its node and held unchanged until the kit draws it. The
/// library only carries it: it never looks inside. Copies share one immutable node.
class OMCORE_API PagePanel {
 public:
  /// Never fails.
  explicit PagePanel(const XMLNode& node) : node_(std::make_shared<const XMLNode>(node)) {}

  /// The node the panel was made from.
  const XMLNode& node() const noexcept { return *node_; }

  /// Panels made from equal nodes are equal.
  friend bool operator==(const PagePanel& a, const PagePanel& b) {
    return a.node_ == b.node_ || *a.node_ == *b.node_;
  }

 private:
  std::shared_ptr<const XMLNode> node_;
};

}  // namespace omcore::OMLKit
