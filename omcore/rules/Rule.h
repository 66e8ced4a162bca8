#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/rules/FieldTaskType.h"

// The values of a form's client-side rules: what a rule reads (its condition text and the fields
// that text names), when it may run, and what it does (its task configurations).

namespace omcore {

class Field;
class Form;
class WorkFlowChangeSet;
struct RuleTaskResult;
struct RuleEvaluationEnvironment;
enum class FormAccessType;

/// In which access modes of a form a rule may run.
enum class RuleExecuteOn { executeOnAdd = 1, executeOnUpdate = 2, executeOnBoth = 3, unknown = 0 };

OMCORE_API std::int64_t rawValue(RuleExecuteOn executeOn) noexcept;
/// 1, 2, 3 and 0 exactly; nothing for any other number.
OMCORE_API std::optional<RuleExecuteOn> ruleExecuteOnFromRawValue(std::int64_t rawValue) noexcept;

/// A rule's condition text exactly as the server sent it, and when the rule may run.
struct OMCORE_API RuleExpression {
  std::string expressionString;
  RuleExecuteOn ruleExecuteOn = RuleExecuteOn::unknown;

  friend bool operator==(const RuleExpression&, const RuleExpression&) = default;
};

/// The operator of one comparison of a condition. Two vocabularies name the cases and are never
/// mixed: the raw values (the stored form of a `RuleCondition`) and the words of a condition text
/// (`getOperator`). They coincide for the first eleven cases and for startsWith, endsWith,
/// yesterday, today and tomorrow.
enum class RuleConditionOperator {
  equal,
  notEqual,
  lessThan,
  greaterThan,
  lessThanOrEqual,
  greaterThanOrEqual,
  isOperator,
  inOperator,
  isNull,
  isNotNull,
  contains,
  doesNotContain,
  startsWith,
  endsWith,
  before,
  after,
  yesterday,
  today,
  tomorrow,
  lastNDays,
  nextNDays,
  nDaysAgo,
  lastWeek,
  thisWeek,
  nextWeek,
  lastNWeeks,
  nextNWeeks,
  nWeeksAgo,
  lastMonth,
  thisMonth,
  nextMonth,
  lastNMonths,
  nextNMonths,
  nMonthsAgo,
  lastYear,
  thisYear,
  nextYear,
  lastNYears,
  nextNYears,
  nYearsAgo,
};

/// "==", "!=", "<", ">", "<=", ">=", "is", "in", "is null", "is not null", then each case's own name.
OMCORE_API std::string_view rawValue(RuleConditionOperator op) noexcept;
/// The case whose raw value is exactly `rawValue`; nothing for any other text.
OMCORE_API std::optional<RuleConditionOperator> ruleConditionOperatorFromRawValue(std::string_view rawValue) noexcept;
/// Every case, in declaration order.
OMCORE_API std::span<const RuleConditionOperator> allRuleConditionOperators() noexcept;
/// The operator a word of a condition text names ("==", "is not null", "last n days", ...),
/// compared exactly (case, spaces); any other text, the raw values that are no condition words
/// included, is `equal`.
OMCORE_API RuleConditionOperator getOperator(std::string_view for_) noexcept;

/// One comparison (field, operator, value) cut out of a condition text.
struct OMCORE_API RuleCondition {
  /// The field's link name as written: a top-level name, or a name or address field's and its
  /// sub-field's joined by ".".
  std::string lhs;
  RuleConditionOperator conditionOperator = RuleConditionOperator::equal;
  /// The comparison value, quotes and brackets removed.
  std::string rhs;
  /// The comparison's own text when the condition joins comparisons with "||" or "&&", else the
  /// whole condition.
  std::string expression;

  friend bool operator==(const RuleCondition&, const RuleCondition&) = default;

  /// {"lhs", "conditionOperator" (the raw value), "rhs", "expression"}, in this order.
  JSON encodedJSON() const;
  /// Reads the stored form; all four keys are required texts. Throws
  /// `ParsingError::valueNotFound(key)` for a missing or null key and
  /// `ParsingError::valueTypeMismatch(key)` for a value that is no text, or an operator text that
  /// is no raw value (and for a whole value that is no object, with the empty key).
  static RuleCondition fromEncodedJSON(const JSON& json);
};

/// What one task of a rule does: the kind and the fields it acts on (possibly none). A family of
/// immutable values held by `std::shared_ptr<const TaskConfigurationProtocol>`; code that needs a
/// kind's extra member casts to it.
class OMCORE_API TaskConfigurationProtocol {
 public:
  std::vector<FieldAccessPath> taskFieldAccessPath;
  FieldTaskType taskType = FieldTaskType::unknownTaskType;

  virtual ~TaskConfigurationProtocol();

  /// Same concrete kind and equal members.
  bool isEqual(const TaskConfigurationProtocol& other) const;

 protected:
  TaskConfigurationProtocol() = default;
  TaskConfigurationProtocol(std::vector<FieldAccessPath> paths, FieldTaskType type);
  TaskConfigurationProtocol(const TaskConfigurationProtocol&) = default;
  TaskConfigurationProtocol& operator=(const TaskConfigurationProtocol&) = default;

  virtual bool hasEqualExtraMembers(const TaskConfigurationProtocol& other) const = 0;
};

/// Hide, show, enable, disable, the subform entry tasks and every kind without members of its own.
class OMCORE_API TaskConfiguration final : public TaskConfigurationProtocol {
 public:
  TaskConfiguration(std::vector<FieldAccessPath> taskFieldAccessPath, FieldTaskType taskType);

 private:
  bool hasEqualExtraMembers(const TaskConfigurationProtocol& other) const override;
};

/// A set-value task: the values to set, keyed by link name (a field's, a sub-field's, or a name or
/// address field's and its sub-field's joined by ".").
class OMCORE_API SetValueTaskConfiguration final : public TaskConfigurationProtocol {
 public:
  SetValueTaskConfiguration(std::vector<FieldAccessPath> taskFieldAccessPath, FieldTaskType taskType,
                            JSONDictionary values);

  JSONDictionary values;

 private:
  bool hasEqualExtraMembers(const TaskConfigurationProtocol& other) const override;
};

class OMCORE_API SuccessMessageTaskConfiguration final : public TaskConfigurationProtocol {
 public:
  SuccessMessageTaskConfiguration(std::vector<FieldAccessPath> taskFieldAccessPath, FieldTaskType taskType,
                                  std::string successMessage);

  std::string successMessage;

 private:
  bool hasEqualExtraMembers(const TaskConfigurationProtocol& other) const override;
};

class OMCORE_API NextUrlTaskConfiguration final : public TaskConfigurationProtocol {
 public:
  NextUrlTaskConfiguration(std::vector<FieldAccessPath> taskFieldAccessPath, FieldTaskType taskType, std::string URL);

  std::string URL;

 private:
  bool hasEqualExtraMembers(const TaskConfigurationProtocol& other) const override;
};

using TaskConfigurationPointer = std::shared_ptr<const TaskConfigurationProtocol>;

/// A client-side rule. Forms hold rules as `std::shared_ptr<const Rule>`: shared by copies of a
/// form and never changed once made; a changed rule is a new value.
class OMCORE_API Rule {
 public:
  /// Draws a new identifier (`randomRuleIdentifier`).
  Rule(RuleExpression ruleExpression, std::vector<RuleCondition> ruleCondition,
       std::vector<FieldAccessPath> conditionFieldsAccessPath, std::vector<TaskConfigurationPointer> taskConfigurations);

  const RuleExpression& ruleExpression() const noexcept { return ruleExpression_; }
  /// Drawn when the rule was made; a copy keeps it.
  std::uint32_t identifier() const noexcept { return identifier_; }

  /// The comparisons parsed from the condition text (empty until a run stores them).
  std::vector<RuleCondition> ruleCondition;
  /// The fields whose values the condition reads; empty for a rule without condition.
  std::vector<FieldAccessPath> conditionFieldsAccessPath;
  /// What the rule does, in the server's order.
  std::vector<TaskConfigurationPointer> taskConfigurations;

  // --- Running rules on the device (RuleExecution.h defines the types; RuleExecution.cpp and
  // RuleDriver.cpp the operations). Every operation takes values and returns new ones.

  /// Applies one task to a copy of the field the path names in `of`, or, when a plain field path
  /// names no field but a button of `of`, to a copy of that button (see `RuleTaskResult`). Hiding
  /// and showing leave an admin-only field alone when `of.isSharedUser`.
  static RuleTaskResult execute(FieldTaskType task, const FieldAccessPath& for_, const Form& of,
                                const std::string& setValueString);
  /// `on` with the result's field put back in place of the field with its link name, or else the
  /// result's button in place of the first button with its link name.
  static Form set(Form on, const RuleTaskResult& using_);
  /// Keeps the entries that change the form `with` (one per path and task kind) and writes them
  /// into the change set's altered form.
  static WorkFlowChangeSet filterTasks(const WorkFlowChangeSet& on, const Form& with);
  /// Applies every entry, in order, to the change set's altered form.
  static WorkFlowChangeSet applyChangesToForm(const WorkFlowChangeSet& with);
  /// Whether a rule of this execute-on setting may run on a form of that access type.
  static bool canExecuteRule(RuleExecuteOn executeOn, FormAccessType formType) noexcept;
  /// The rule driver: runs the rules the change of `for_` concerns against `with`, reading the
  /// rules, access type and date pattern of `with`. Conditions read the device's clock, zone,
  /// locale and user ids (`RuleEvaluationEnvironment::current()`), or `environment`.
  static WorkFlowChangeSet executeRuleActions(const Field& for_, const Form& with,
                                              const std::vector<FieldAccessPath>& and_, bool isInitialExecution);
  static WorkFlowChangeSet executeRuleActions(const Field& for_, const Form& with,
                                              const std::vector<FieldAccessPath>& and_, bool isInitialExecution,
                                              const RuleEvaluationEnvironment& environment);
  /// Re-runs the rules of the fields that the hide, show and set-value entries touched.
  static WorkFlowChangeSet makeRecursiveCalls(const WorkFlowChangeSet& for_,
                                              const std::vector<FieldAccessPath>& ruleExecutionPath);
  static WorkFlowChangeSet makeRecursiveCalls(const WorkFlowChangeSet& for_,
                                              const std::vector<FieldAccessPath>& ruleExecutionPath,
                                              const RuleEvaluationEnvironment& environment);

 private:
  RuleExpression ruleExpression_;
  std::uint32_t identifier_;
};

/// A random 32-bit identifier, uniform over the whole range; rules and the change set's conflict
/// resolution draw theirs here.
OMCORE_API std::uint32_t randomRuleIdentifier();
/// Replaces the source of `randomRuleIdentifier` (nullptr: the random source again). For tests.
OMCORE_API void setRuleIdentifierSource(std::function<std::uint32_t()> source);

}  // namespace omcore
