#include "omcore/page/html/internal/HtmlTextPasses.h"

#include "omcore/page/html/DOM.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

namespace {

bool textPassStartsReference(std::string_view text, std::size_t ampersand) {
  if (ampersand + 1 >= text.size()) return false;
  const char c = text[ampersand + 1];
  return c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every "&" that could begin a character reference written "&amp;": what is left cannot be read
// as one, so the text reads back as itself.
std::string textPassEscapeAmpersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && textPassStartsReference(text, i)) {
      out += "&amp;";
    } else {
      out += text[i];
    }
  }
  return out;
}

bool textPassHasReferenceStart(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && textPassStartsReference(text, i)) return true;
  }
  return false;
}

// What the reader makes of `html`: the value of the first element's "x" attribute in the body, or
// the text of the first element; nothing when the reader refuses the text.
std::optional<std::string> textPassReadBack(const std::string& html, bool attribute) {
  try {
    auto document = HTMLReader::parse(html);
    auto body = document->body();
    if (!body) return std::nullopt;
    auto elements = body->children();
    if (elements.empty()) return std::nullopt;
    if (attribute) return elements.front()->attr("x");
    std::string text;
    for (const auto& node : elements.front()->childNodes()) {
      if (!node->isText()) return std::nullopt;
      text += static_cast<const DOMText&>(*node).data();
    }
    return text;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

namespace {

// Whether the text holds a start tag of one of the document's own elements (or a doctype): a
// whole document. Read on the text, not the tree, because the reader adds these elements to any
// fragment. A false "yes" (the words inside a script, say) only writes the document whole.
bool textPassNamesDocument(std::string_view text) {
  const std::string lower = lowercasedASCII(text);
  if (lower.find("<!doctype") != std::string::npos) return true;
  for (std::string_view tag : {"<html", "<head", "<body"}) {
    for (std::size_t at = lower.find(tag); at != std::string::npos; at = lower.find(tag, at + 1)) {
      const std::size_t next = at + tag.size();
      if (next == lower.size()) return true;
      const char c = lower[next];
      if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') return true;
    }
  }
  return false;
}

}  // namespace

std::optional<HtmlPassDocument> htmlPassRead(std::string_view text) {
  try {
    return HtmlPassDocument{HTMLReader::parse(text), textPassNamesDocument(text)};
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string htmlPassWrite(const HtmlPassDocument& page) {
  if (page.wholeDocument) return page.document->outerHTML();
  std::string out;
  for (const auto& node : page.document->childNodes()) {
    if (!node->isElement()) {
      out += node->outerHTML();
      continue;
    }
    for (const auto& child : node->childNodes()) {
      const bool part = child->isElement() && (static_cast<const DOMElement&>(*child).tagName() == "head" ||
                                               static_cast<const DOMElement&>(*child).tagName() == "body");
      out += part ? child->innerHTML() : child->outerHTML();
    }
  }
  return out;
}

bool htmlPassContainsIgnoringCase(std::string_view text, std::string_view word) {
  return lowercasedASCII(text).find(lowercasedASCII(word)) != std::string::npos;
}

std::vector<std::string> htmlPassSplit(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::string htmlPassReplacingFirst(std::string_view text, std::string_view of, std::string_view with) {
  std::string out(text);
  if (of.empty()) return out;
  const std::size_t at = out.find(of);
  if (at != std::string::npos) out.replace(at, of.size(), with);
  return out;
}

namespace {

// The enclosing quote and "<" escaped; every other byte kept.
std::string textPassEscapeForAttribute(std::string_view value, char quote) {
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    if (c == quote) {
      escaped += quote == '"' ? "&quot;" : "&#39;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string htmlAttributeValueText(std::string_view value, char quote, std::string_view before, std::string_view after) {
  const std::string escaped = textPassEscapeForAttribute(value, quote);
  if (!textPassHasReferenceStart(escaped)) return escaped;
  // Whether "&name" is read as a reference depends on the table of names and, in an attribute,
  // on the character after it: the reader decides, on the value in its place.
  const std::string q(1, quote);
  const std::string expected = std::string(before) + std::string(value) + std::string(after);
  auto read = textPassReadBack("<a x=" + q + std::string(before) + escaped + std::string(after) + q + "></a>", true);
  if (read && *read == expected) return escaped;
  // The value's own ampersands first: the references written for the quote and "<" stay single.
  return textPassEscapeForAttribute(textPassEscapeAmpersands(value), quote);
}

std::string htmlTextContent(std::string_view text) {
  std::string escaped = replaceAll(text, "<", "&lt;");
  if (!textPassHasReferenceStart(escaped)) return escaped;
  auto read = textPassReadBack("<p>" + escaped + "</p>", false);
  if (read && *read == text) return escaped;
  return replaceAll(textPassEscapeAmpersands(text), "<", "&lt;");
}

std::string htmlUrlInUnknownPlace(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\'' || c == '"' || c == '<' || c == '>' || c == '\\' || c == ' ' || byte < 0x20 || byte == 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace omcore::detail
