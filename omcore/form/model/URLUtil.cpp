/*
 * Converts between the three parts of a link and its anchor text. Rendering first blanks an
 * address that the scheme check refuses, then escapes each part for the place it is written to.
 * Parsing takes the parts from HTMLUtil's dictionary and decodes each one, which undoes that
 * escaping.
 */
#include "omcore/form/model/URLUtil.h"

#include "omcore/core/StringExtensions.h"
#include "omcore/page/html/HTMLUtil.h"
#include "omcore/page/internal/LinkSchemes.h"

namespace omcore {

namespace {

// Covers both quote characters because the anchor puts its attribute values in single quotes. Each
// input character is handled once, so an ampersand produced here is not escaped again.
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

bool URLUtil::isAllowedLinkAddress(std::string_view address) { return !detail::isScriptCapableAddress(address); }

std::optional<URLUtil::URLElements> URLUtil::url(std::string_view from) {
  // Only a two-character, case-sensitive prefix test, so other tags that start with the same
  // letter pass too.
  if (from.substr(0, 2) != "<a") return std::nullopt;
  const auto attributes = HTMLUtil::getDictionary(from);
  if (!attributes || attributes->empty()) return URLElements{std::string(from)};
  URLElements elements;
  const auto href = attributes->find("href");
  // Without an href the raw text is the address, left undecoded.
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
  // The view points into from.url or is empty; no copy is made, and it is used only during this
  // call.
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
