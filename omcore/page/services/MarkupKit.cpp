/*
 * Decodes URL escapes and reads the header and title flags out of an embedded component's query.
 * The EmbedProperties constructor does all its parsing at once, splitting the query into items and
 * passing each name and value through urlDecoded; its getters only return what was stored.
 */
#include "omcore/page/services/MarkupKit.h"

#include "omcore/platform/PercentEncoding.h"

namespace omcore::OMLKit {

namespace {

int markupHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII letters only and ignores the locale, so bytes of multi-byte characters compare
// exactly.
char markupLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool markupEqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (markupLower(a[i]) != markupLower(b[i])) return false;
  }
  return true;
}

bool markupFlagValue(std::string_view value) {
  return markupEqualsIgnoringCase(value, "true") || markupEqualsIgnoringCase(value, "yes") || value == "1";
}

}  // namespace

Page::Page(XMLNode root) : root_(std::move(root)) {}

std::string urlDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: in "%41" the last index is 2 and the byte is 4 * 16 +
    // 1 = 65, "A".
    if (text[i] == '%' && i + 2 < text.size() && markupHexValue(text[i + 1]) >= 0 && markupHexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(markupHexValue(text[i + 1]) * 16 + markupHexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  // Checked over the whole result, so one bad escape also undoes the good ones: "%41%FF" comes
  // back as it was.
  if (!detail::isValidUTF8(decoded)) return std::string(text);
  return decoded;
}

EmbedProperties::EmbedProperties(std::string paramString, std::string nonDecodedParamString)
    : paramString_(std::move(paramString)), nonDecodedParamString_(std::move(nonDecodedParamString)) {
  // Views the member, since the parameter has already been moved from.
  std::string_view query = paramString_;
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  bool headerSeen = false;
  bool titleSeen = false;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    // Without the npos case, amp + 1 would wrap to 0 and the last item would be read forever.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = item.find('=');
    // Split before decoding, so an escaped "&" or "=" stays part of its name or value.
    const std::string name = urlDecoded(item.substr(0, eq));
    const std::string value = eq == std::string_view::npos ? std::string() : urlDecoded(item.substr(eq + 1));
    if (!headerSeen && markupEqualsIgnoringCase(name, "om_showHeader")) {
      headerSeen = true;
      showHeader_ = markupFlagValue(value);
    } else if (!titleSeen && markupEqualsIgnoringCase(name, "om_showTitle")) {
      titleSeen = true;
      showTitle_ = markupFlagValue(value);
    }
  }
}

}  // namespace omcore::OMLKit
