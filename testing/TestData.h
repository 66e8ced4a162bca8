#pragma once

// Small values the tests build again and again.

#include <filesystem>
#include <fstream>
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

}  // namespace omcore::testing
