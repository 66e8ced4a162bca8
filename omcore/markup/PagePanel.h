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
  explicit PagePanel(const XMLNode& node);

  /// The node the panel was made from.
  const XMLNode& node() const noexcept { return *node_; }

  /// Panels made from equal nodes are equal.
  friend bool operator==(const PagePanel& a, const PagePanel& b);

 private:
  std::shared_ptr<const XMLNode> node_;
};
// The friend above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const PagePanel& a, const PagePanel& b);

}  // namespace omcore::OMLKit
