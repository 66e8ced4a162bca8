#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/RuleContainer.h"
#include "omcore/platform/Export.h"
#include "omcore/rules/Rule.h"

namespace omcore {

/// Turns the link names that rules write into field paths, over a form's top-level fields and the
/// sub-fields of its name and address fields. It never fails: a name that matches nothing is the
/// plain field path of that name. It never yields a subform path.
class OMCORE_API FieldAccessPathController {
 public:
  explicit FieldAccessPathController(Form form);

  /// In order, the first that applies: a top-level field of that name; the first name or address
  /// field (form order) with a sub-field of that name; "field.sub-field" naming such a pair; the
  /// part before the first "." resolved again; the plain field path of the name.
  FieldAccessPath getAccessPath(std::string_view linkName) const;
  /// "field.sub-field" (further parts ignored) when the first top-level field of that name is a
  /// name or address field with such a sub-field; nothing otherwise.
  std::optional<FieldAccessPath> simplifiedSubfieldAccessPath(std::string_view from) const;

 private:
  Form form_;
};

/// Reads the rules section of a form meta into rules, and files per-field copies of them under the
/// fields whose change makes them run.
class OMCORE_API RuleParser {
 public:
  /// A parser over the form as read so far (its top-level fields and their index).
  explicit RuleParser(Form form);

  /// The rules of the meta's "rules" entries, in order. Each entry needs "condition" (text),
  /// "execute_on" (an integer), "tasks" (a list of objects) and "condition_fields" (a list of
  /// texts, possibly empty). A rule whose condition fields all fail to name a top-level field
  /// (alone or before a ".") is left out. Throws `ParsingError::valueNotFound(key)` with the first
  /// key that is missing or malformed, in the order condition, execute_on, tasks, condition_fields,
  /// then each task's task_config, task_type and its kind's own key.
  std::vector<std::shared_ptr<const Rule>> parseRule(const std::vector<JSONDictionary>& ruleTaskArray) const;
  /// One rule's "tasks", in order; the first failing task ends it with its error.
  std::vector<TaskConfigurationPointer> getFormattedTaskConfigurations(const std::vector<JSONDictionary>& tasksArray) const;
  /// One task object: "task_config" (object) and "task_type" (1 hide, 2 disable, 3 enable, 4 show,
  /// 5 success message with "SUCCESS_MESSAGE", 6 next URL with "URL", 9 to 12 the subform entry
  /// tasks, 14 set value with "VALUES", anything else unknown); the fields of "FIELDS" (texts;
  /// missing or malformed means none) resolved with `FieldAccessPathController`.
  TaskConfigurationPointer parseTaskConfiguration(const JSONDictionary& dictionary) const;

  /// The per-field index: every rule is split into copies, one per pair of a task and a path that
  /// task acts on, each with that one configuration and an identifier of its own. A copy of a rule
  /// with condition fields goes to `conditionRules` under its path, and the path is listed in
  /// `taskFieldsAccessPath` under each condition field; a copy of a rule without condition fields
  /// goes to `conditionLessRules` under its path, or, for a sub-field path, under the name or
  /// address field (which then lists the sub-field path). Never fails.
  static FormRules setTaskFieldsInConditionFields(const std::vector<std::shared_ptr<const Rule>>& rules);
  /// A configuration for exactly `taskFieldAccessPath` of the kind of `taskConfiguration`: a plain
  /// one, except for a set value, which keeps only the value for the sub-field (under its own name,
  /// else under "field.sub-field") when the path is a sub-field path and such a value exists, and
  /// all values otherwise.
  static TaskConfigurationPointer constructTaskConfiguration(const FieldAccessPath& taskFieldAccessPath,
                                                             const TaskConfigurationProtocol& taskConfiguration);

 private:
  Form form_;
};

/// The whole road of a meta's rules: `parseRule` and then `setTaskFieldsInConditionFields`; what
/// the form readers call. Throws as `parseRule`.
OMCORE_API FormRules parseFormRules(const std::vector<JSONDictionary>& ruleEntries, const Form& form);

}  // namespace omcore
