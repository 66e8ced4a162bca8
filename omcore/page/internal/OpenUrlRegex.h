#pragma once
// The regular-expression matching of the open-URL parser: ICU patterns (inline "(?i)" scoped to
// its group, lazy quantifiers, the dot-all option) over UTF-8 texts. Internal to the library.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omcore::detail {

/// One match: for each group (0 = the whole match) its text and its byte range in the searched
/// text, or nothing when the group did not take part.
struct OpenUrlRegexMatch {
  struct Group {
    std::string text;
    std::size_t begin = 0;  // byte offsets into the searched UTF-8 text
    std::size_t end = 0;
  };
  std::vector<std::optional<Group>> groups;

  /// The group's text; empty when the group did not take part or is out of range.
  std::string text(std::size_t group) const;
  /// True when the group took part and matched at least one character.
  bool matchedSomething(std::size_t group) const;
};

/// Compiles `pattern` with only the dot-all option (when asked) and searches `text` once from its
/// start. Nothing when the pattern does not compile, the text is not valid UTF-8, there is no
/// match, or the engine gives up (its step limit or its stack limit: hostile links must not stall
/// a caller's queue).
std::optional<OpenUrlRegexMatch> openUrlFirstMatch(std::string_view pattern, std::string_view text, bool dotAll);

/// Every non-overlapping match, in order; empty on the same failures.
std::vector<OpenUrlRegexMatch> openUrlAllMatches(std::string_view pattern, std::string_view text, bool dotAll);

/// `text` with every character outside ICU's pattern syntax letters and digits quoted with a
/// backslash, so it matches itself literally inside a pattern.
std::string openUrlRegexLiteral(std::string_view text);

}  // namespace omcore::detail
