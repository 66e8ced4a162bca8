#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// One token of the criteria language of choice fields.
struct OMCORE_API CriteriaToken {
  enum class Kind {
    field,  ///< a number: a field, a compared value or a count; `text` is the number as written
    end,    ///< the end of the text
    lBracket,
    rBracket,
    logicalAND,
    logicalOR,
    logicalNOT,
    equals,
    notEquals,
    greaterThan,
    lesserThan,
    greaterThanAndEquals,
    lesserThanAndEquals,
    null,
    not_,
    dot,
    contains,
    startsWith,
    endsWith,
    In,
    Is,
    yesterday,
    today,
    tomorrow,
    last,
    next,
    this_,
    days,
    week,
    weeks,
    month,
    months,
    year,
    years,
    ago,
  };

  Kind kind = Kind::end;
  /// The number of a `field` token; empty for every other kind.
  std::string text;
  /// The index of the token's first character in the criteria text (user-perceived characters).
  std::int64_t position = 0;

  /// Same kind and, for `field`, the same text; where it stands does not matter.
  friend bool operator==(const CriteriaToken& a, const CriteriaToken& b);
};
// The friend above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const CriteriaToken& a, const CriteriaToken& b);

/// How a token is written in messages: "\"&&\"", "number 12", "end of text".
OMCORE_API std::string describeToken(const CriteriaToken& token);

/// Reads a criteria text as tokens, one per request. The characters are user-perceived
/// characters (grapheme clusters); numbers are runs of characters with a Unicode numeric value
/// ("." inside joins them: "1.2.3" is one number); words of letters are keywords or are passed
/// over; a word starting with "c", "s" or "e" runs up to the next "(" and names a method
/// ("contains", "startsWith", "endsWith") or is passed over. Blanks (space, tab, line breaks)
/// separate tokens. A character the language has no use for (a quote, a comma, "-", ...) throws
/// `Error` holding `CriteriaError::unexpectedCharacter`: passing over it could change what the
/// text means ("-5" is not "5"). A text longer than `CriteriaError::maximumLength` bytes throws
/// `CriteriaError::tooLong` before it is read.
class OMCORE_API CriteriaLexer {
 public:
  explicit CriteriaLexer(std::string_view query);

  /// The next token; `end` once the text is exhausted, on this call and every later one.
  CriteriaToken nextToken();

  /// Every token up to and including the first `end`.
  static std::vector<CriteriaToken> tokens(std::string_view query);

 private:
  const std::string* current() const noexcept;
  bool currentIs(std::string_view text) const noexcept;
  void advance() noexcept;
  CriteriaToken make(CriteriaToken::Kind kind, std::int64_t start, std::string text = {}) const;
  CriteriaToken readNumber();

  std::vector<std::string> characters_;
  std::int64_t position_ = 0;
};

}  // namespace omcore
