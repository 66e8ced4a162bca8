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

/// A 1x1 GIF: small bytes that decode as an image.
inline const std::string kOnePixelGif =
    std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19) +
    std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00\x3b", 16);
/// A 2x1 GIF: other bytes that decode as an image too.
inline const std::string kTwoPixelGif =
    std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19) +
    std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00\x3b", 16);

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
