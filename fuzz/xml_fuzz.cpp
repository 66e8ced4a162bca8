// The markup kit's XML node: page and form markup from the server. It answers a tree or throws
// omcore::Error and nothing else.

#include <cstdint>
#include <functional>

#include "omcore/markup/XMLNode.h"
#include "omcore/platform/Error.h"

namespace {
std::size_t visit(const omcore::OMLKit::XMLNode& node) {
  std::size_t count = 1 + node.attributes().size() + node.text().size();
  for (const auto& child : node.children()) count += visit(child);
  return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)visit(omcore::OMLKit::XMLNode::node(omcore::Data(data, data + size)));
  } catch (const omcore::Error&) {
  }
  return 0;
}
