#pragma once

#include <filesystem>
#include <string>

namespace omcore::testing {

/// A fresh directory under the system's temporary folder, removed with everything in it when the
/// object goes away. Each test takes its own, so tests never share files.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "omcore-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace omcore::testing
