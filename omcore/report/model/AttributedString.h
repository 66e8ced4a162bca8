#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/platform/Color.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Font.h"

namespace omcore {

/// The kinds of text attribute the host's labels take.
enum class TextAttributeKey { font, foregroundColor, backgroundColor, underlineStyle, strikethroughStyle, link };

/// One attribute: a font, a colour, a line style (1 is a single line) or a link target.
struct OMCORE_API TextAttribute {
  using Value = std::variant<Font, Color, std::int64_t, std::string>;

  TextAttributeKey key;
  Value value;

  friend bool operator==(const TextAttribute&, const TextAttribute&) = default;
};

/// Attributes in the order they were made, at most one per key.
using TextAttributeMap = std::vector<TextAttribute>;

/// Text with attributes, for the host to draw: runs of UTF-8 text, each with its attributes.
class OMCORE_API AttributedString {
 public:
  struct OMCORE_API Run {
    std::string text;
    TextAttributeMap attributes;

    friend bool operator==(const Run&, const Run&) = default;
  };

  AttributedString() = default;
  /// The text as one run without attributes (no run for an empty text).
  explicit AttributedString(std::string text, TextAttributeMap attributes = {});
  explicit AttributedString(std::vector<Run> runs);

  const std::vector<Run>& runs() const noexcept { return runs_; }
  /// The plain text of all runs.
  std::string string() const;

  /// Adds the attributes over the whole text: an attribute of another key already on a run stays,
  /// one of the same key is replaced by the new value.
  void addAttributes(const TextAttributeMap& attributes);

  friend bool operator==(const AttributedString&, const AttributedString&) = default;

 private:
  std::vector<Run> runs_;
};

}  // namespace omcore
