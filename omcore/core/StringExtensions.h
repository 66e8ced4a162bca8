#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "omcore/core/StyledText.h"
#include "omcore/platform/Color.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Font.h"
#include "omcore/platform/LayoutDirection.h"

/// Operations on text shared by the parsers and offered to the host. Texts are UTF-8. Where an
/// operation counts, indexes or compares characters, a character is a user-perceived character
/// (an extended grapheme cluster) and two texts are equal when they are canonically equivalent
/// ("é" written precomposed or as "e" and a combining accent). No operation changes its input.
namespace omcore::String {

/// The HTML character references that `decodingHTMLEntities` knows by name and number: the 252
/// entities of HTML 4.01, "&apos;", and the decimal references 128 to 159 as the Windows-1252
/// code page reads those bytes (26 of them; 129, 137, 141, 143, 144 and 157 are left out). Keys
/// are whole references, "&" and ";" included; lookup is exact and case-sensitive. Built once,
/// on first use, and only read afterwards.
OMCORE_API const std::unordered_map<std::string, char32_t>& characterEntities();

/// Replaces HTML character references with the characters they stand for, in one pass from left
/// to right. Names come from `characterEntities()`; other "&#...;" and "&#x...;" references are
/// read as numbers. A reference that cannot be decoded stays as written, and decoded output is
/// never read again ("&amp;lt;" gives "&lt;").
OMCORE_API std::string decodingHTMLEntities(std::string_view text);

/// The character of one whole reference ("&amp;", "&#38;", "&#x26;"), or nothing.
OMCORE_API std::optional<std::string> decode(std::string_view entity);

/// Reads `string` as the C library's `strtoul` does in `base` (leading white space, a sign, an
/// optional "0x" in base 16, digits up to the first non-digit, none giving 0) and answers the
/// character of that code point, or nothing for a value outside Unicode, a surrogate, or a value
/// that does not fit in 32 bits unsigned (a minus sign before a non-zero value included).
OMCORE_API std::optional<std::string> decodeNumeric(std::string_view string, std::int32_t base);

/// The HTML as styled text; an empty styled text when it cannot be read.
OMCORE_API StyledText htmlToAttributed(std::string_view text);

/// The text inside a style element that sets the font's point size and the system font family
/// for every element, read as HTML.
OMCORE_API StyledText htmlAttributed(std::string_view text, const Font& using_);

/// The text as the body of a document whose direction follows the host's layout direction,
/// with the colour (when given) and the font's point size on the body, and `fontFamilyString`
/// (a style-sheet fragment) in the style element, read as HTML. An empty text gives an empty
/// styled text.
OMCORE_API StyledText htmlAttributed(std::string_view text, const Font& using_, const std::optional<Color>& color,
                          std::string_view fontFamilyString);

/// True for "true", "1", "yes" and "on" in any case; false for everything else.
OMCORE_API bool toBool(std::string_view text);

/// True when the text, lower-cased and with white space and punctuation removed, is "true",
/// "yes" or "1".
OMCORE_API bool bool_(std::string_view text);

/// The one character whose code point the whole text gives in hexadecimal ("e91f"), or nothing
/// for an empty text, other characters, or a value that is not a Unicode scalar.
OMCORE_API std::optional<std::string> exactUnicodeString(std::string_view text);

/// Percent-encodes what a URL query does not allow, and then "&" and "+" as well, so the text
/// can be one query value. Nothing when the text is not UTF-8.
OMCORE_API std::optional<std::string> percentageEncodedString(std::string_view text);

/// The text with every tag ("<" up to the next ">") removed; entities stay as they are.
OMCORE_API std::string withoutHtml(std::string_view text);

/// What follows the last "://" (the whole text when there is none).
OMCORE_API std::string domain(std::string_view text);

/// The text before the first `to` character, after dropping `prefix` when the text starts with
/// it; nothing when `to` does not occur there.
OMCORE_API std::optional<std::string> getString(std::string_view text, std::optional<std::string_view> prefix,
                                     std::string_view to);

/// The text after the first `after` character (possibly empty); nothing when it does not occur.
OMCORE_API std::optional<std::string> getString(std::string_view text, std::string_view after);

/// The character at the zero-based index, or nothing when the index is negative or too large.
OMCORE_API std::optional<std::string> characterAtIndex(std::string_view text, std::int64_t index);

/// Whether the text equals at least one of the list (case-sensitive).
OMCORE_API bool isEqualToAnyof(std::string_view text, const std::vector<std::string>& list);

OMCORE_API bool isNotEmpty(std::string_view text);

/// Whether the text holds exactly two "y" letters in either case: a date format with a two-digit
/// year.
OMCORE_API bool isYYFormat(std::string_view text);

/// The text in Unicode's canonical composed form (NFC), so canonically equivalent texts give the
/// same bytes. Pure ASCII comes back as it is, without going through ICU.
OMCORE_API std::string canonicalComposed(std::string_view text);

/// Whether two texts are canonically equivalent: equal bytes, or equal in canonical composed form.
OMCORE_API bool canonicallyEqual(std::string_view a, std::string_view b);

/// The text lower-cased by Unicode's language-independent rules (ASCII without going through ICU).
OMCORE_API std::string unicodeLowercased(std::string_view text);

}  // namespace omcore::String

namespace omcore::detail {

/// The text with only "A" to "Z" lower-cased, every other byte (UTF-8 included) as it is: for
/// names compared as ASCII, whatever the locale (URL schemes, host names, path prefixes).
std::string asciiLowercased(std::string_view text);

/// The documents the two `htmlAttributed` forms hand to the HTML reader.
std::string htmlFontDocument(std::string_view text, double pointSize);
std::string htmlBodyDocument(std::string_view text, double pointSize, const std::optional<Color>& color,
                             std::string_view fontFamilyString, bool rightToLeft);

/// A point size as the documents write it: the shortest decimal that reads back as the same
/// number, with at least one digit after the point ("17.0", "13.5").
std::string pointSizeText(double size);

/// Six upper-case hex digits for red, green and blue, each the integer part of the channel × 255.
std::string colorHexString(const Color& color);

}  // namespace omcore::detail
