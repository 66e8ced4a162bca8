/*
 * Copies the node into shared storage; equality tries the pointers before comparing whole trees.
 */
#include "omcore/markup/PagePanel.h"

namespace omcore::OMLKit {

PagePanel::PagePanel(const XMLNode& node) : node_(std::make_shared<const XMLNode>(node)) {}

bool operator==(const PagePanel& a, const PagePanel& b) { return a.node_ == b.node_ || *a.node_ == *b.node_; }

}  // namespace omcore::OMLKit
