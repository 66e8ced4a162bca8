#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"
#include "omcore/rules/Rule.h"
#include "omcore/rules/RuleConditionError.h"
#include "omcore/rules/RuleConditionPredicate.h"

namespace omcore {

/// The system variables of the condition language that have a name of their own. A condition may
/// also write "orvo.adminuserid", "orvo.currentdate", "orvo.currenttime" and "orvo.loginuserid";
/// `RuleConditionEvaluator::replaceOrvoSystemVariables` replaces all eight by their values.
struct OMCORE_API OrvoSystemVariables {
  /// The signed-in user's id.
  static constexpr std::string_view loginUser = "orvo.loginuser";
  /// The application owner's workspace name.
  static constexpr std::string_view adminUser = "orvo.adminuser";
  /// The application's link name.
  static constexpr std::string_view appName = "orvo.appname";
  /// "/" workspace "/" application "/".
  static constexpr std::string_view appOwnerAndName = "orvo.appuri";
};

/// A condition text read once: the comparisons found in it, in the order found, and the Boolean
/// expression over them that its "&&", "||", "!", brackets and literal 1 and 0 make. Judging it
/// against a form judges each comparison afresh and evaluates the expression, so a condition read
/// earlier (and kept in a `RulesLibrary`) answers exactly as a fresh reading would. Immutable.
class OMCORE_API ParsedRuleCondition {
 public:
  /// One step of the expression in postfix order.
  struct Step {
    enum class Kind { comparison, constant, not_, and_, or_ };
    Kind kind = Kind::constant;
    /// The comparison's position in `ruleConditions()` (comparison), or the literal (constant: 1
    /// true, 0 false).
    std::size_t value = 0;

    friend bool operator==(const Step&, const Step&) = default;
  };

  ParsedRuleCondition(std::vector<RuleCondition> ruleConditions, std::vector<Step> steps,
                      std::optional<RuleConditionError> error);

  const std::vector<RuleCondition>& ruleConditions() const noexcept { return ruleConditions_; }
  const std::vector<Step>& steps() const noexcept { return steps_; }
  /// Why the text is no Boolean expression of its comparisons; such a condition never holds.
  const std::optional<RuleConditionError>& error() const noexcept { return error_; }

  /// The expression's value with each comparison judged by `judge`; false when `error()` is set.
  bool evaluate(const std::function<bool(const RuleCondition&)>& judge) const;

 private:
  std::vector<RuleCondition> ruleConditions_;
  std::vector<Step> steps_;
  std::optional<RuleConditionError> error_;
};

// Conditions read so far are kept in a `RulesLibrary` (omcore/form/model/RulesLibrary.h) under the
// condition text after its system variables were replaced; a form carries its own.

/// Reads "&&", "||", "!", brackets, white space and the literals 1 and 0 around the placeholders of
/// comparisons into postfix steps: "!" binds tightest, then "&&", then "||"; chains group from the
/// left. `pieces` alternate between literal text (even positions) and placeholders (odd
/// positions); placeholder k is comparison k. Throws `RuleConditionError` (in `Error`) for
/// anything else: the condition text is never handed to a general expression evaluator.
OMCORE_API std::vector<ParsedRuleCondition::Step> compileRuleBooleanExpression(const std::vector<std::string>& pieces);

/// One evaluation of one rule condition against a form: system variables are replaced by their
/// values, each comparison (field, operator, value) found by the condition patterns is judged by
/// the predicate of its field's kind, bare words are read as "word == true", and the Boolean
/// expression that is left is evaluated by a strict reader of its own.
class OMCORE_API RuleConditionEvaluator {
 public:
  struct Evaluation {
    bool result = false;
    /// The comparisons of the condition, for the rule to keep.
    std::vector<RuleCondition> ruleConditionArray;
    /// The library given, with this condition added when it was read afresh.
    RulesLibrary rulesLibrary;
    /// Set when the condition is no Boolean expression of its comparisons (then `result` is false).
    std::optional<RuleConditionError> error;
  };

  /// `dateFormat` is the form's date pattern (empty: "dd-MMM-yyyy").
  RuleConditionEvaluator(std::string condition, Form form, RulesLibrary rulesLibrary,
                         RuleEvaluationEnvironment environment, std::string dateFormat = {});

  /// The whole evaluation. Never throws for any condition text.
  Evaluation evaluate();

  /// The condition text, with its system variables replaced once `replaceOrvoSystemVariables` ran.
  const std::string& condition() const noexcept { return condition_; }
  /// Whether the condition names any of "orvo.adminuserid", "orvo.currentdate", "orvo.currenttime",
  /// "orvo.loginuserid", "orvo.loginuser", "orvo.adminuser", "orvo.appname", "orvo.appuri".
  bool hasSystemVariables() const;
  /// Replaces each system variable by its value in double quotes, escaped (a backslash before each
  /// "\" and "\"") so that a value can never end its quotes and change the expression. The text is
  /// split at spaces (or, without spaces and double quotes, at "("); the first variable (in the
  /// order above) that a piece names decides it. A variable without value stays as written.
  void replaceOrvoSystemVariables();
  /// Reads the condition's comparisons and expression (system variables must be replaced first).
  std::shared_ptr<const ParsedRuleCondition> parse() const;

  /// A comparison value without its blanks, quotes or brackets, with "\\" and "\"" unescaped.
  static std::string trimValueForEvaluation(std::string_view value);
  /// Judges one comparison: a top-level field by its link name, or "field.sub-field" of a name or
  /// address field; false for anything the form does not hold.
  bool checkRule(std::string_view lhs, RuleConditionOperator conditionOperator, std::string_view rhs) const;
  /// The predicate of the field's kind.
  bool predicate(const Field& field, RuleConditionOperator conditionOperator, std::string_view rhs) const;

 private:
  std::string condition_;
  Form form_;
  RulesLibrary rulesLibrary_;
  RuleEvaluationEnvironment environment_;
  std::string dateFormat_;
};

}  // namespace omcore
