/*
 * Implements the value types of client-side rules: operator names, the stored form of a condition,
 * equality of task configurations and the making of rules. One table names the operators in two
 * vocabularies, raw values for storage and words for condition text, and the lookups read one
 * column each. Task configurations are compared through their base class, which checks the
 * concrete type before a subclass compares its own member. A new rule draws its identifier from a
 * shared, mutex-guarded source that can be replaced.
 */
#include "omcore/rules/Rule.h"

#include <array>
#include <mutex>
#include <random>
#include <typeinfo>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

struct RuleOperatorNames {
  RuleConditionOperator op;
  std::string_view rawValue;
  std::string_view conditionWord;  // empty: no condition text names the case
};

// Rows must follow the declaration order of RuleConditionOperator, since rawValue indexes the
// table by the enumerator's position. The two columns differ for cases such as lastNDays, stored
// as "lastNDays" but written "last n days" in a condition. An empty second column marks a case
// that getOperator never returns.
constexpr std::array<RuleOperatorNames, 40> kRuleOperatorNames{{
    {RuleConditionOperator::equal, "==", "=="},
    {RuleConditionOperator::notEqual, "!=", "!="},
    {RuleConditionOperator::lessThan, "<", "<"},
    {RuleConditionOperator::greaterThan, ">", ">"},
    {RuleConditionOperator::lessThanOrEqual, "<=", "<="},
    {RuleConditionOperator::greaterThanOrEqual, ">=", ">="},
    {RuleConditionOperator::isOperator, "is", "is"},
    {RuleConditionOperator::inOperator, "in", "in"},
    {RuleConditionOperator::isNull, "is null", "is null"},
    {RuleConditionOperator::isNotNull, "is not null", "is not null"},
    {RuleConditionOperator::contains, "contains", "contains"},
    {RuleConditionOperator::doesNotContain, "doesNotContain", ""},
    {RuleConditionOperator::startsWith, "startsWith", "startsWith"},
    {RuleConditionOperator::endsWith, "endsWith", "endsWith"},
    {RuleConditionOperator::before, "before", ""},
    {RuleConditionOperator::after, "after", ""},
    {RuleConditionOperator::yesterday, "yesterday", "yesterday"},
    {RuleConditionOperator::today, "today", "today"},
    {RuleConditionOperator::tomorrow, "tomorrow", "tomorrow"},
    {RuleConditionOperator::lastNDays, "lastNDays", "last n days"},
    {RuleConditionOperator::nextNDays, "nextNDays", "next n days"},
    {RuleConditionOperator::nDaysAgo, "nDaysAgo", ""},
    {RuleConditionOperator::lastWeek, "lastWeek", "last week"},
    {RuleConditionOperator::thisWeek, "thisWeek", "this week"},
    {RuleConditionOperator::nextWeek, "nextWeek", "next week"},
    {RuleConditionOperator::lastNWeeks, "lastNWeeks", "last n weeks"},
    {RuleConditionOperator::nextNWeeks, "nextNWeeks", "next n weeks"},
    {RuleConditionOperator::nWeeksAgo, "nWeeksAgo", ""},
    {RuleConditionOperator::lastMonth, "lastMonth", "last month"},
    {RuleConditionOperator::thisMonth, "thisMonth", "this month"},
    {RuleConditionOperator::nextMonth, "nextMonth", "next month"},
    {RuleConditionOperator::lastNMonths, "lastNMonths", "last n months"},
    {RuleConditionOperator::nextNMonths, "nextNMonths", "next n months"},
    {RuleConditionOperator::nMonthsAgo, "nMonthsAgo", ""},
    {RuleConditionOperator::lastYear, "lastYear", "last year"},
    {RuleConditionOperator::thisYear, "thisYear", "this year"},
    {RuleConditionOperator::nextYear, "nextYear", "next year"},
    {RuleConditionOperator::lastNYears, "lastNYears", "last n years"},
    {RuleConditionOperator::nextNYears, "nextNYears", "next n years"},
    {RuleConditionOperator::nYearsAgo, "nYearsAgo", ""},
}};

constexpr std::array<RuleConditionOperator, 40> kAllRuleConditionOperators = [] {
  std::array<RuleConditionOperator, 40> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = kRuleOperatorNames[i].op;
  return all;
}();

// The mutex guards both the override and the engine, because drawing a number changes the engine's
// state.
struct RuleIdentifierSource {
  std::mutex mutex;
  std::function<std::uint32_t()> override;
  // Seeded once, when the source is first used; later draws continue the same sequence.
  std::mt19937 engine{std::random_device{}()};
};

RuleIdentifierSource& ruleIdentifierSource() {
  // A function-local static is created on the first call, and the language makes that
  // initialisation thread-safe.
  static RuleIdentifierSource source;
  return source;
}

// Reads one required text. A missing key and a null give the same error, valueNotFound, while a
// value of another type gives valueTypeMismatch; an empty text is accepted.
std::string storedRuleConditionText(const JSON& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) throw Error(ParsingError::valueNotFound(key));
  if (!found->is_string()) throw Error(ParsingError::valueTypeMismatch(key));
  return found->get<std::string>();
}

}  // namespace

std::int64_t rawValue(RuleExecuteOn executeOn) noexcept { return static_cast<std::int64_t>(executeOn); }

// The cases are spelled out because a plain cast would accept numbers such as 4 and produce a
// value that no enumerator names.
std::optional<RuleExecuteOn> ruleExecuteOnFromRawValue(std::int64_t rawValue) noexcept {
  switch (rawValue) {
    case 0: return RuleExecuteOn::unknown;
    case 1: return RuleExecuteOn::executeOnAdd;
    case 2: return RuleExecuteOn::executeOnUpdate;
    case 3: return RuleExecuteOn::executeOnBoth;
    default: return std::nullopt;
  }
}

std::string_view rawValue(RuleConditionOperator op) noexcept {
  // The view points at a string literal, so it stays valid for the whole run of the program.
  return kRuleOperatorNames[static_cast<std::size_t>(op)].rawValue;
}

std::optional<RuleConditionOperator> ruleConditionOperatorFromRawValue(std::string_view rawValue) noexcept {
  for (const auto& names : kRuleOperatorNames) {
    if (names.rawValue == rawValue) return names.op;
  }
  return std::nullopt;
}

std::span<const RuleConditionOperator> allRuleConditionOperators() noexcept { return kAllRuleConditionOperators; }

RuleConditionOperator getOperator(std::string_view for_) noexcept {
  for (const auto& names : kRuleOperatorNames) {
    // The empty-word test keeps an empty input from matching the first row without a condition
    // word, which would return doesNotContain instead of equal.
    if (!names.conditionWord.empty() && names.conditionWord == for_) return names.op;
  }
  // Raw values that are not condition words end here too: "lastNDays" yields equal, whereas "last
  // n days" yields lastNDays.
  return RuleConditionOperator::equal;
}

JSON RuleCondition::encodedJSON() const {
  JSON json = JSON::object();
  json["lhs"] = lhs;
  // Stores the raw value and not the condition word, because fromEncodedJSON looks up raw values
  // only.
  json["conditionOperator"] = std::string(rawValue(conditionOperator));
  json["rhs"] = rhs;
  json["expression"] = expression;
  return json;
}

RuleCondition RuleCondition::fromEncodedJSON(const JSON& json) {
  // Checked first so that a value that is no object is reported with the empty key, not as a
  // missing "lhs".
  if (!json.is_object()) throw Error(ParsingError::valueTypeMismatch(""));
  RuleCondition condition;
  condition.lhs = storedRuleConditionText(json, "lhs");
  // Keys are read one after another and the first bad one decides the error: {"lhs": "Age"} throws
  // valueNotFound for "conditionOperator". An operator stored as "last n days" passes the text
  // check but matches no raw value, so it throws valueTypeMismatch.
  const auto op = ruleConditionOperatorFromRawValue(storedRuleConditionText(json, "conditionOperator"));
  if (!op) throw Error(ParsingError::valueTypeMismatch("conditionOperator"));
  condition.conditionOperator = *op;
  condition.rhs = storedRuleConditionText(json, "rhs");
  condition.expression = storedRuleConditionText(json, "expression");
  return condition;
}

TaskConfigurationProtocol::~TaskConfigurationProtocol() = default;

TaskConfigurationProtocol::TaskConfigurationProtocol(std::vector<FieldAccessPath> paths, FieldTaskType type)
    : taskFieldAccessPath(std::move(paths)), taskType(type) {}

bool TaskConfigurationProtocol::isEqual(const TaskConfigurationProtocol& other) const {
  // The order matters: typeid compares the dynamic types, and && stops at a difference, so
  // hasEqualExtraMembers runs only on two objects of the same class. The static_cast in the
  // overrides relies on this. A TaskConfiguration and a SetValueTaskConfiguration with equal paths
  // and kind are therefore unequal.
  return typeid(*this) == typeid(other) && taskFieldAccessPath == other.taskFieldAccessPath &&
         taskType == other.taskType && hasEqualExtraMembers(other);
}

TaskConfiguration::TaskConfiguration(std::vector<FieldAccessPath> taskFieldAccessPath, FieldTaskType taskType)
    : TaskConfigurationProtocol(std::move(taskFieldAccessPath), taskType) {}

// Nothing is left to compare, as the base class has already checked the paths and the kind.
bool TaskConfiguration::hasEqualExtraMembers(const TaskConfigurationProtocol&) const { return true; }

SetValueTaskConfiguration::SetValueTaskConfiguration(std::vector<FieldAccessPath> taskFieldAccessPath,
                                                     FieldTaskType taskType, JSONDictionary values)
    : TaskConfigurationProtocol(std::move(taskFieldAccessPath), taskType), values(std::move(values)) {}

bool SetValueTaskConfiguration::hasEqualExtraMembers(const TaskConfigurationProtocol& other) const {
  // The cast is valid only after the type check in isEqual, so this must not be called from
  // elsewhere with an arbitrary configuration.
  return values.jsonDict() == static_cast<const SetValueTaskConfiguration&>(other).values.jsonDict();
}

SuccessMessageTaskConfiguration::SuccessMessageTaskConfiguration(std::vector<FieldAccessPath> taskFieldAccessPath,
                                                                 FieldTaskType taskType, std::string successMessage)
    : TaskConfigurationProtocol(std::move(taskFieldAccessPath), taskType), successMessage(std::move(successMessage)) {}

bool SuccessMessageTaskConfiguration::hasEqualExtraMembers(const TaskConfigurationProtocol& other) const {
  return successMessage == static_cast<const SuccessMessageTaskConfiguration&>(other).successMessage;
}

NextUrlTaskConfiguration::NextUrlTaskConfiguration(std::vector<FieldAccessPath> taskFieldAccessPath,
                                                   FieldTaskType taskType, std::string URL)
    : TaskConfigurationProtocol(std::move(taskFieldAccessPath), taskType), URL(std::move(URL)) {}

bool NextUrlTaskConfiguration::hasEqualExtraMembers(const TaskConfigurationProtocol& other) const {
  return URL == static_cast<const NextUrlTaskConfiguration&>(other).URL;
}

// Two rules built from equal arguments still get separate draws, so identifiers do not tell
// whether rules have equal content. Nothing checks a draw against earlier ones.
Rule::Rule(RuleExpression ruleExpression, std::vector<RuleCondition> ruleCondition,
           std::vector<FieldAccessPath> conditionFieldsAccessPath, std::vector<TaskConfigurationPointer> taskConfigurations)
    : ruleCondition(std::move(ruleCondition)),
      conditionFieldsAccessPath(std::move(conditionFieldsAccessPath)),
      taskConfigurations(std::move(taskConfigurations)),
      ruleExpression_(std::move(ruleExpression)),
      identifier_(randomRuleIdentifier()) {}

std::uint32_t randomRuleIdentifier() {
  auto& source = ruleIdentifierSource();
  std::lock_guard lock(source.mutex);
  // The override runs while the lock is held, so it must not call randomRuleIdentifier or
  // setRuleIdentifierSource itself: std::mutex is not recursive.
  if (source.override) return source.override();
  // The engine's result type may be wider than 32 bits on some platforms, but its values fit, so
  // the cast loses nothing.
  return static_cast<std::uint32_t>(source.engine());
}

void setRuleIdentifierSource(std::function<std::uint32_t()> source) {
  auto& record = ruleIdentifierSource();
  std::lock_guard lock(record.mutex);
  // An empty function makes the next draw use the engine again, which carries on from its current
  // state without reseeding.
  record.override = std::move(source);
}

}  // namespace omcore
