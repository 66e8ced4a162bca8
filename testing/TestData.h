#pragma once

// Small values the tests build again and again.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "omcore/platform/Data.h"

namespace omcore::testing {

/// The bytes of `text`, embedded NULs included.
inline Data dataOf(const std::string& text) { return Data(text.begin(), text.end()); }

/// Writes `text` to `path` as it is (no newline translation), replacing the file.
inline void writeText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// The whole contents of the file at `path`, as bytes ("" when it cannot be read).
inline std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace omcore::testing
