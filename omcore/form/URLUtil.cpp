/*
 * Converts between the text of an HTML anchor and its address, title and link text. Reading takes
 * the attributes from HTMLUtil and decodes their entities; writing does the reverse and escapes
 * each part for the place it goes to. The writer also puts the address through the scheme check,
 * so an address with a scheme outside the short list does not reach the href.
 */
#include "omcore/form/URLUtil.h"

#include <cctype>

#include "omcore/core/StringExtensions.h"
#include "omcore/page/html/HTMLUtil.h"

namespace omcore {

namespace {

// The writer puts values between single quotes, so a bare quote would end the attribute early.
// Working in one pass keeps added ampersands from being escaped again: a&'b becomes a&amp;&#39;b.
std::string escapedAttributeValue(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '\'': escaped += "&#39;"; break;
      case '"': escaped += "&quot;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Quotes have no special meaning in element text and stay as they are.
std::string escapedLinkText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

bool URLUtil::isAllowedLinkAddress(std::string_view address) {
  // Read the scheme as a browser would: leading spaces and controls dropped, tabs and line breaks
  // ignored anywhere ("java\tscript:" is "javascript:").
  std::string scheme;
  bool started = false;
  for (char c : address) {
    // The character functions need a non-negative value; a plain char may be negative for bytes
    // above 0x7F.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (!started && byte <= 0x20) continue;
    started = true;
    if (c == ':') {
      if (scheme.empty()) return true;  // ":x" has no scheme
      return scheme == "http" || scheme == "https" || scheme == "mailto";
    }
    const bool schemeCharacter = std::isalpha(byte) != 0 || (!scheme.empty() && (std::isdigit(byte) != 0 ||
                                                                                 c == '+' || c == '-' || c == '.'));
    if (!schemeCharacter) return true;  // a path, query or fragment comes first: no scheme
    scheme += static_cast<char>(std::tolower(byte));
  }
  // Reached when no colon ends a scheme, as in "page" or an empty address.
  return true;
}

std::optional<URLUtil::URLElements> URLUtil::url(std::string_view from) {
  if (from.substr(0, 2) != "<a") return std::nullopt;
  const auto attributes = HTMLUtil::getDictionary(from);
  // Without readable attributes the whole input becomes the address; the same fallback applies
  // below when only href is missing.
  if (!attributes || attributes->empty()) return URLElements{std::string(from)};
  URLElements elements;
  const auto href = attributes->find("href");
  elements.url = href != attributes->end() ? String::decodingHTMLEntities(href->second) : std::string(from);
  if (const auto title = attributes->find("title"); title != attributes->end()) {
    elements.title = String::decodingHTMLEntities(title->second);
  }
  if (const auto link = attributes->find("linkname"); link != attributes->end()) {
    elements.linkName = String::decodingHTMLEntities(link->second);
  }
  return elements;
}

std::string URLUtil::url(const URLElements& from) {
  // A refused address leaves an empty href, while the title and link text are still written.
  const std::string_view address = isAllowedLinkAddress(from.url) ? std::string_view(from.url) : std::string_view();
  std::string anchor = "<a href='";
  anchor += escapedAttributeValue(address);
  anchor += "' title='";
  anchor += escapedAttributeValue(from.title.value_or(""));
  anchor += "' target='_blank'>";
  anchor += escapedLinkText(from.linkName.value_or(""));
  anchor += "</a>";
  return anchor;
}

}  // namespace omcore
