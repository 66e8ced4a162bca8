#include "omcore/core/internal/HTMLReaderBounds.h"

#include <algorithm>

#include "omcore/platform/PercentEncoding.h"

namespace omcore::detail {

namespace {

bool isHTMLBoundsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isHTMLBoundsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Counting attributes the way the tokenizer will see them, before it sees them: a tag opens with
// "<" or "</" and an ASCII letter; inside it names end at whitespace, "/", ">" or "=", and values
// are quoted or run to whitespace or ">". Text that is no tag to the tokenizer (comments, script)
// may be counted too, which only errs towards refusing.
bool attributesWithinBounds(std::string_view html) {
  std::size_t total = 0;
  std::size_t i = 0;
  const std::size_t n = html.size();
  while (i < n) {
    std::size_t open = html.find('<', i);
    if (open == std::string_view::npos) break;
    i = open + 1;
    if (i < n && html[i] == '/') ++i;
    if (i >= n || !isHTMLBoundsLetter(html[i])) continue;
    while (i < n && !isHTMLBoundsSpace(html[i]) && html[i] != '/' && html[i] != '>') ++i;  // the tag name
    std::size_t inTag = 0;
    while (i < n && html[i] != '>') {
      if (isHTMLBoundsSpace(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      // An attribute name (a first "=" belongs to it).
      ++i;
      while (i < n && !isHTMLBoundsSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
      if (++inTag > kHTMLMaximumAttributesPerTag || ++total > kHTMLMaximumAttributeCount) return false;
      std::size_t after = i;
      while (after < n && isHTMLBoundsSpace(html[after])) ++after;
      if (after >= n || html[after] != '=') continue;
      i = after + 1;
      while (i < n && isHTMLBoundsSpace(html[i])) ++i;
      if (i < n && (html[i] == '"' || html[i] == '\'')) {
        std::size_t close = html.find(html[i], i + 1);
        if (close == std::string_view::npos) return true;  // the rest is one value
        i = close + 1;
      } else {
        while (i < n && !isHTMLBoundsSpace(html[i]) && html[i] != '>') ++i;
      }
    }
  }
  return true;
}

}  // namespace

bool htmlWithinReaderBounds(std::string_view html) noexcept {
  return htmlMarkupWithinReaderBounds(html) && isValidUTF8(html);
}

bool htmlMarkupWithinReaderBounds(std::string_view html) noexcept {
  if (html.size() > kHTMLMaximumDocumentSize) return false;
  if (static_cast<std::size_t>(std::count(html.begin(), html.end(), '<')) > kHTMLMaximumTagCount) return false;
  return attributesWithinBounds(html);
}

std::string htmlTextAsUTF8(std::string_view html) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(html.size() + html.size() / 2);
  std::size_t i = 0;
  const std::size_t n = html.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(html[i]);
    if (lead < 0x80) {
      out += html[i++];
      continue;
    }
    std::size_t length = 0;
    unsigned char lower = 0x80, upper = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) lower = 0xA0;  // overlong
      if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) lower = 0x90;  // overlong
      if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
    }
    if (length == 0) {  // a continuation byte, C0, C1 or F5-FF: one replacement each
      out += kReplacement;
      ++i;
      continue;
    }
    // The bytes that fit are taken; the first that does not ends the sequence and is read again.
    std::size_t taken = 1;
    while (taken < length && i + taken < n) {
      const auto next = static_cast<unsigned char>(html[i + taken]);
      if (next < lower || next > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++taken;
    }
    if (taken == length) {
      out.append(html.substr(i, length));
    } else {
      out += kReplacement;
    }
    i += taken;
  }
  return out;
}

}  // namespace omcore::detail
