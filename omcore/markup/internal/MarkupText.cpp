/*
 * Works out how a document's bytes are encoded and converts them to UTF-8 with ICU, and separately
 * scans UTF-8 text for a tag with too many attributes. Detection goes from the surest evidence to
 * the weakest: byte-order marks and the zero bytes around a leading "<" first, then EBCDIC, then
 * the encoding named in an ASCII declaration. An empty result means the caller reads its own bytes
 * unchanged, so no copy is made for UTF-8. Every refusal is thrown through one helper, and the
 * text comes back only when the whole conversion succeeded.
 */
#include "omcore/markup/internal/MarkupText.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "omcore/markup/XMLNode.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Being noreturn, it can stand as a guard: the code after a call may rely on the check having
// passed.
[[noreturn]] void refuseEncoding(std::string message) { throw Error(OMLKit::XMLParseError{std::move(message), 0, 0}); }

// Returns a converter that is open and strict, or throws; callers never see a null one.
Converter openConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status) || !converter) refuseEncoding("the encoding " + name + " is not supported");
  // Bytes that are not valid in the encoding end the conversion instead of becoming U+FFFD.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) refuseEncoding("the encoding " + name + " is not supported");
  return converter;
}

// Takes the converter by value, so it is closed when the conversion ends, also when it throws. The
// name serves only the error message.
std::string toUTF8(std::string_view bytes, const std::string& name, Converter converter) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
  if (U_FAILURE(status) || text.isBogus()) refuseEncoding("the markup is not valid " + name);
  std::string result;
  text.toUTF8String(result);
  return result;
}

std::string toUTF8(std::string_view bytes, const std::string& name) { return toUTF8(bytes, name, openConverter(name)); }

// Input shorter than the prefix does not match. The bytes are compared as unsigned because char
// may be signed: 0xEF would otherwise read as a negative number and never equal 239.
bool startsWith(std::string_view bytes, std::initializer_list<unsigned char> prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](unsigned char expected, char actual) { return static_cast<unsigned char>(actual) == expected; });
}

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// The XML declaration at the start of `text` (read as ASCII): its length, and the encoding it
/// names, if any. A declaration that does not read is left to the parser to refuse.
struct Declaration {
  std::size_t length = 0;
  std::string encoding;
};

// For <?xml encoding="x"?> the "?>" is at 18, so the length is 20; "encoding" starts at 6, "=" is
// at 14, the quotes are at 15 and 17, and the name is "x". The space required after "<?xml" keeps
// out <?xml-stylesheet. A declaration without a readable encoding still returns its length, with
// the name empty.
std::optional<Declaration> xmlDeclaration(std::string_view text) {
  if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !isXMLSpace(text[5])) return std::nullopt;
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  Declaration declaration{end + 2, {}};
  // The search stops before "?>", so the word "encoding" in the body is not taken for the
  // attribute.
  const std::string_view inside = text.substr(0, end);
  std::size_t at = inside.find("encoding");
  if (at == std::string_view::npos) return declaration;
  at += 8;
  while (at < inside.size() && isXMLSpace(inside[at])) ++at;
  if (at >= inside.size() || inside[at] != '=') return declaration;
  ++at;
  while (at < inside.size() && isXMLSpace(inside[at])) ++at;
  if (at >= inside.size() || (inside[at] != '"' && inside[at] != '\'')) return declaration;
  // The value ends at the same kind of quote that opened it.
  const std::size_t close = inside.find(inside[at], at + 1);
  if (close == std::string_view::npos) return declaration;
  declaration.encoding = std::string(inside.substr(at + 1, close - at - 1));
  return declaration;
}

bool namesUTF8(const std::string& encoding) {
  // ICU compares names loosely, ignoring case and punctuation, so "utf8" and "UTF_8" match too.
  return ucnv_compareNames(encoding.c_str(), "UTF-8") == 0;
}

}  // namespace

std::optional<std::string> markupInUTF8(std::string_view bytes) {
  // Byte-order marks, then the first four bytes of a document that starts with "<?" or "<".
  if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) return std::nullopt;
  if (startsWith(bytes, {0x00, 0x00, 0x00, 0x3C})) return toUTF8(bytes, "UTF-32BE");
  if (startsWith(bytes, {0x3C, 0x00, 0x00, 0x00})) return toUTF8(bytes, "UTF-32LE");
  // With 3C in the second or third of four bytes, the order is neither big-endian nor
  // little-endian.
  if (startsWith(bytes, {0x00, 0x00, 0x3C, 0x00}) || startsWith(bytes, {0x00, 0x3C, 0x00, 0x00})) {
    refuseEncoding("UCS-4 in an unusual byte order is not supported");
  }
  // The mark is cut off because a converter with a fixed byte order would keep it as a U+FEFF
  // character before the markup.
  if (startsWith(bytes, {0xFE, 0xFF})) return toUTF8(bytes.substr(2), "UTF-16BE");
  if (startsWith(bytes, {0xFF, 0xFE})) return toUTF8(bytes.substr(2), "UTF-16LE");
  if (startsWith(bytes, {0x00, 0x3C, 0x00, 0x3F})) return toUTF8(bytes, "UTF-16BE");
  if (startsWith(bytes, {0x3C, 0x00, 0x3F, 0x00})) return toUTF8(bytes, "UTF-16LE");
  if (startsWith(bytes, {0x4C, 0x6F, 0xA7, 0x94})) {
    // "<?xm" in EBCDIC: the declaration, read in the common EBCDIC code page, names the exact one.
    const std::string prolog = toUTF8(bytes.substr(0, std::min<std::size_t>(bytes.size(), 256)), "IBM037");
    auto declaration = xmlDeclaration(prolog);
    // Converts from the first byte, since the declaration is EBCDIC as well. A declaration that
    // does not end within the 256 bytes read above counts as absent, and IBM037 stands.
    return toUTF8(bytes, declaration && !declaration->encoding.empty() ? declaration->encoding : "IBM037");
  }

  // An encoding that keeps ASCII as it is, named in the declaration.
  auto declaration = xmlDeclaration(bytes);
  if (!declaration || declaration->encoding.empty() || namesUTF8(declaration->encoding)) return std::nullopt;
  Converter converter = openConverter(declaration->encoding);
  // The declaration was just read as single bytes, so a name such as UTF-16, whose characters take
  // at least two, contradicts the document.
  if (ucnv_getMinCharSize(converter.get()) > 1) {
    refuseEncoding("the document is labelled " + declaration->encoding + " but written in single bytes");
  }
  // The declaration itself is ASCII; what follows is in the declared encoding.
  std::string text(bytes.substr(0, declaration->length));
  // Reuses the converter opened for the size check instead of opening a second one.
  text += toUTF8(bytes.substr(declaration->length), declaration->encoding, std::move(converter));
  return text;
}

// One pass with three pieces of state: the open tag, its count and the open quote. With limit 2,
// <a b="1=2" c="" d=""> counts b, c and d, skips the "=" inside the quotes, and returns 0 at the
// third.
std::optional<std::size_t> firstStartTagWithMoreAttributesThan(std::string_view text, std::size_t limit) {
  std::optional<std::size_t> tagStart;
  std::size_t attributes = 0;
  char quote = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // Tested before the quote state, so a quote left open cannot hide the tags after it.
    if (c == '<') {
      tagStart = at;
      attributes = 0;
      quote = 0;
    } else if (!tagStart) {
      continue;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      // Reached only outside quotes; a ">" inside a value does not end the tag.
      tagStart.reset();
    } else if (c == '=' && ++attributes > limit) {
      return tagStart;
    }
  }
  return std::nullopt;
}

}  // namespace omcore::detail
