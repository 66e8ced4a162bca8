#include "testing/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "omcore/platform/FileTrees.h"

namespace omcore::testing {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // Also a tree deeper than a path can be long, which a test of deep trees may leave.
  (void)removeTree(path_);
}

}  // namespace omcore::testing
