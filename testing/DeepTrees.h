#pragma once

// Folder trees deeper than descriptors or path lengths allow, for the tests of what walks and
// removes trees, and a lower limit on open descriptors while they run.

#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace omcore::testing {

/// Lowers the soft limit on open descriptors to `limit` (or the hard limit, when that is lower) for
/// its lifetime, as `ulimit -n` would, and restores the limit before.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit);
  ~DescriptorLimit();
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  struct rlimit before_ {};
};

/// Makes `depth` nested folders named `name` below `folder` (which must exist), entering each by
/// descriptor, so the chain may be deeper than a path can be long; with `file`, the deepest folder
/// holds a file of that name. Throws std::runtime_error when the system refuses.
void makeFolderChain(const std::filesystem::path& folder, std::size_t depth, const std::string& name = "d",
                     const std::string& file = "");

}  // namespace omcore::testing
