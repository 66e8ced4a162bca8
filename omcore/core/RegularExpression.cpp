/*
 * Compiles a UTF-8 pattern once with ICU and cuts texts at its matches. The constructor either
 * stores a compiled pattern or throws, and copies share that pattern. Text is matched as UTF-16,
 * and each piece is converted back to UTF-8.
 */
#include "omcore/core/RegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>
#include <utility>

#include "omcore/platform/Error.h"

namespace omcore {

struct RegularExpression::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
};

RegularExpression::RegularExpression(std::string_view pattern) : pattern_(pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size()));
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, 0, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    throw Error(UsageError{"invalid regular expression \"" + pattern_ + "\": " + u_errorName(status)});
  }
  auto holder = std::make_shared<Compiled>();
  holder->pattern = std::move(compiled);
  compiled_ = std::move(holder);
}

RegularExpression::~RegularExpression() = default;
RegularExpression::RegularExpression(const RegularExpression&) = default;
RegularExpression& RegularExpression::operator=(const RegularExpression&) = default;
// Moving empties the source's compiled_, so a moved-from instance must be assigned again before
// split is called on it.
RegularExpression::RegularExpression(RegularExpression&&) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&&) noexcept = default;

namespace {

// Offsets are UTF-16 units with end exclusive; ICU's constructor wants a length, hence end -
// start.
std::string utf8(const icu::UnicodeString& text, int32_t start, int32_t end) {
  std::string out;
  icu::UnicodeString(text, start, end - start).toUTF8String(out);
  return out;
}

}  // namespace

std::vector<std::string> RegularExpression::split(std::string_view text) const {
  // The matcher refers to this string without copying it, so it must outlive the matcher.
  icu::UnicodeString subject = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // A matcher per call: the compiled pattern is shared and read-only, matchers are not.
  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
  if (U_FAILURE(status) || !matcher) throw Error(GenericError{std::string("regular expression: ") + u_errorName(status)});

  std::vector<std::string> pieces;
  int32_t pieceStart = 0;
  while (matcher->find(status) && U_SUCCESS(status)) {
    int32_t matchStart = matcher->start(status);
    int32_t matchEnd = matcher->end(status);
    if (U_FAILURE(status)) break;
    // "a;;b" split at ";" matches at 1-2 and 2-3, giving "a" and an empty piece here, then "b" as
    // the tail.
    pieces.push_back(utf8(subject, pieceStart, matchStart));
    pieceStart = matchEnd;
  }
  // An engine failure also ends the loop; without this check, a partial list would look complete.
  if (U_FAILURE(status)) throw Error(GenericError{std::string("regular expression: ") + u_errorName(status)});
  pieces.push_back(utf8(subject, pieceStart, subject.length()));
  return pieces;
}

}  // namespace omcore
