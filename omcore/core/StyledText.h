#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Color.h"
#include "omcore/platform/Export.h"

namespace omcore {

enum class WritingDirection { leftToRight, rightToLeft };

/// How one run of styled text looks. Sizes are in points; a CSS pixel counts as one point.
struct OMCORE_API TextAttributes {
  /// The first family the markup names ("-apple-system", "Helvetica"); empty for the default font.
  std::string fontFamily;
  double fontSize = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  Color foregroundColor{0, 0, 0, 1};
  /// The target of a link.
  std::optional<std::string> link;
  WritingDirection direction = WritingDirection::leftToRight;

  friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

struct OMCORE_API StyledRun {
  std::string text;
  TextAttributes attributes;

  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

/// Text with attributes, for the host to draw: a list of runs, neighbours always differing in
/// their attributes. UTF-8 throughout.
class OMCORE_API StyledText {
 public:
  StyledText() = default;
  explicit StyledText(std::vector<StyledRun> runs);

  /// Reads an HTML document (UTF-8) the way a browser lays out its text: the text of the body
  /// with whitespace collapsed, a line feed after each block (paragraph, heading, list item,
  /// table row, div) and for each line break, and runs styled by the tags (b, strong, i, em, u,
  /// s, h1 to h6, font, a, small, big), the `dir` attribute, the style sheets of `style`
  /// elements and `style` attributes (type, class and id selectors, descendant and child
  /// combinators; the properties color, font-size, font-weight, font-style, font-family,
  /// direction, text-decoration, white-space and display). Unitless font sizes count as pixels,
  /// as they do in documents without a doctype.
  ///
  /// Nothing when the text is not UTF-8, exceeds 16 MiB or holds more than 20,000 "<".
  static std::optional<StyledText> fromHTML(std::string_view html);

  const std::vector<StyledRun>& runs() const noexcept { return runs_; }
  /// The plain text of all runs.
  std::string string() const;
  bool empty() const noexcept { return runs_.empty(); }

  /// Appends text, joining it to the last run when the attributes are equal.
  void append(std::string_view text, const TextAttributes& attributes);

  friend bool operator==(const StyledText&, const StyledText&) = default;

 private:
  std::vector<StyledRun> runs_;
};

}  // namespace omcore
