#pragma once
// Conversions between the library's UTF-8 texts and ICU's UTF-16 strings, shared by the units that
// work through ICU. Internal: not installed, not part of the umbrella header.

#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace omcore::detail {

inline icu::UnicodeString fromUTF8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUTF8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

/// The UTF-8 bytes of one Unicode scalar value.
inline std::string utf8(char32_t codePoint) {
  std::string result;
  if (codePoint < 0x80) {
    result += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    result += static_cast<char>(0xC0 | (codePoint >> 6));
    result += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    result += static_cast<char>(0xE0 | (codePoint >> 12));
    result += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    result += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    result += static_cast<char>(0xF0 | (codePoint >> 18));
    result += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    result += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    result += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return result;
}

}  // namespace omcore::detail
