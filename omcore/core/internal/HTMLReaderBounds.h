#pragma once

// The bounds every HTML reader of the library puts on its input before gumbo sees it (the styled
// text reader and the page document reader).

#include <cstddef>
#include <string>
#include <string_view>

namespace omcore::detail {

inline constexpr std::size_t kHTMLMaximumDocumentSize = 16u << 20;
// The tree builder checks scopes against the whole stack of open elements, so its work grows
// with the square of the nesting depth; a bound on the number of tags bounds it (20,000 nested
// elements take about a second).
inline constexpr std::size_t kHTMLMaximumTagCount = 20000;
// The tokenizer checks each new attribute against the tag's earlier ones, so one tag's attributes
// cost the square of their number (10,000 take a third of a second, 200,000 minutes). Counted
// before parsing, per tag and in all.
inline constexpr std::size_t kHTMLMaximumAttributesPerTag = 1000;
inline constexpr std::size_t kHTMLMaximumAttributeCount = 100000;

/// Whether gumbo may be given `html`: at most 16 MiB of valid UTF-8, at most 20,000 "<", and
/// attributes, counted the way gumbo's tokenizer will see them, within both bounds.
bool htmlWithinReaderBounds(std::string_view html) noexcept;

/// The same bounds on the markup alone, whatever the encoding: at most 16 MiB, 20,000 "<" and the
/// attribute bounds. Decoding with `htmlTextAsUTF8` changes no ASCII byte, so the decoded text
/// has the same tags and attributes (and at most three times the bytes).
bool htmlMarkupWithinReaderBounds(std::string_view html) noexcept;

/// `html` as UTF-8 the way a browser decodes a UTF-8 page: every maximal part of a byte sequence
/// that cannot become a character (a stray continuation byte, a lead byte without enough
/// continuation bytes, an overlong form, a surrogate, anything above U+10FFFF) becomes one
/// U+FFFD. Valid text comes back unchanged.
std::string htmlTextAsUTF8(std::string_view html);

}  // namespace omcore::detail
