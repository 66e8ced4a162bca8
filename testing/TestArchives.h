#pragma once

// Zip archives made in a test, hostile ones included, through libarchive's writer (which writes
// entry names and kinds as given). The bytes are a std::vector<std::uint8_t>, the library's `Data`.

#include <cstdint>
#include <string>
#include <vector>

namespace omcore::testing {

struct ZipEntry {
  enum class Kind { file, folder, symbolicLink };

  std::string name;
  /// A file's contents; a link's target.
  std::string contents;
  Kind kind = Kind::file;

  static ZipEntry file(std::string name, std::string contents) { return {std::move(name), std::move(contents), Kind::file}; }
  static ZipEntry folder(std::string name) { return {std::move(name), "", Kind::folder}; }
  static ZipEntry link(std::string name, std::string target) {
    return {std::move(name), std::move(target), Kind::symbolicLink};
  }
};

/// A zip archive (deflated) holding the entries in order. Throws std::runtime_error when libarchive
/// refuses one.
std::vector<std::uint8_t> zipArchive(const std::vector<ZipEntry>& entries);

/// A zip archive of one file `name` of `size` zero bytes, deflated (a 1 GiB entry is about 1 MB).
std::vector<std::uint8_t> zipOfZeros(const std::string& name, std::uint64_t size);

}  // namespace omcore::testing
