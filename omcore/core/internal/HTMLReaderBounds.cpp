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
  if (html.size() > kHTMLMaximumDocumentSize || !isValidUTF8(html)) return false;
  if (static_cast<std::size_t>(std::count(html.begin(), html.end(), '<')) > kHTMLMaximumTagCount) return false;
  return attributesWithinBounds(html);
}

}  // namespace omcore::detail
