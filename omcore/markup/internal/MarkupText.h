#pragma once
// What the markup kit's XML reader does with the bytes before libxml2 sees them: it makes them
// UTF-8, and it looks for start tags with too many attributes (libxml2 compares every attribute of
// a tag with every other one before any callback of ours runs). Internal to the library.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace omcore::detail {

/// `bytes` converted to UTF-8 when they are written in another encoding, or nothing when they are
/// UTF-8 already (with or without a byte-order mark) and can be read as they are. The encoding
/// comes from a byte-order mark, from the first bytes of a document that starts with "<" in UTF-16
/// or UTF-32 (or in EBCDIC), or from the XML declaration; UTF-8 otherwise. The declaration is
/// left in the text: the reader then ignores what it names. Throws `OMLKit::XMLParseError` for an
/// encoding that is not known, one that the first bytes contradict, or bytes that are not valid
/// in the encoding.
std::optional<std::string> markupInUTF8(std::string_view bytes);

/// The byte offset in `text` (UTF-8) of the first start tag with more than `limit` attributes, or
/// nothing. Every "<" is taken for the start of a tag, and every "=" outside a quoted value before
/// the tag's ">" (or the next "<") for one attribute: an attribute is written name="value", and
/// libxml2 ends a value at "<", so no tag libxml2 reads holds more attributes than counted here
/// (comments, CDATA sections and text after a "<" can only count more).
std::optional<std::size_t> firstStartTagWithMoreAttributesThan(std::string_view text, std::size_t limit);

}  // namespace omcore::detail
