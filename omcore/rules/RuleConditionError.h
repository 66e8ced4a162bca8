#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// A rule condition that cannot be judged: after its comparisons and bare words have become true
/// or false, what is left is not a Boolean expression of those values, "&&", "||", "!" and
/// brackets. Such a condition does not hold; the evaluator reports the error beside the result.
struct OMCORE_API RuleConditionError {
  enum class Kind {
    /// Text that is none of the expression's parts ("Age > -5" leaves "> -").
    unexpectedText,
    /// A value was expected (at the start, after "&&", "||", "!" or "(") and is missing.
    operandExpected,
    /// A "(" without its ")", or a ")" without its "(".
    unbalancedBracket,
    /// Brackets and negations nest deeper than `maximumNesting`, the text holds more than
    /// `maximumComparisons` comparisons, or the pattern search gave up on it.
    tooComplex,
  };

  static constexpr int maximumNesting = 100;
  static constexpr int maximumComparisons = 1000;

  Kind kind = Kind::unexpectedText;
  /// What was refused, for logs.
  std::string message;

  friend bool operator==(const RuleConditionError& a, const RuleConditionError& b) { return a.kind == b.kind; }
};

/// "RuleConditionError.unexpectedText: \"> -\"" and the like, for logs.
OMCORE_API std::string errorDescription(const RuleConditionError& error);

}  // namespace omcore
