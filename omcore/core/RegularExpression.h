#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// A compiled regular expression with the phone platform's semantics (ICU syntax; match
/// positions in UTF-16 code units). Immutable after construction, so one instance can be used
/// from several threads at once.
class OMCORE_API RegularExpression {
 public:
  /// Compiles `pattern` (UTF-8). Throws std::invalid_argument when it is not a valid expression.
  explicit RegularExpression(std::string_view pattern);
  ~RegularExpression();
  RegularExpression(const RegularExpression&);
  RegularExpression& operator=(const RegularExpression&);
  RegularExpression(RegularExpression&&) noexcept;
  RegularExpression& operator=(RegularExpression&&) noexcept;

  const std::string& pattern() const noexcept { return pattern_; }

  /// The pieces of `text` between the matches, in order: with n matches, n + 1 pieces (from the
  /// start to the first match, between consecutive matches, from the last match to the end).
  /// Empty pieces count; with no match the whole text is the one piece. Positions are measured in
  /// UTF-16 code units, as the platform's engine reports them, so text outside the basic
  /// multilingual plane splits at the same places.
  std::vector<std::string> split(std::string_view text) const;

 private:
  struct Compiled;
  std::string pattern_;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace omcore
