#pragma once
// One text as a JSON string literal, quotes included: quote, backslash and control characters
// escaped (the short forms where JSON has them, "\u00xx" otherwise); every other byte as it is.
// Shared by writers that build JSON text by hand. Internal: not installed.

#include <cstdio>
#include <string>
#include <string_view>

namespace omcore::detail {

inline std::string jsonStringLiteral(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace omcore::detail
