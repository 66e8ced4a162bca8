#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/rules/FieldTaskType.h"
#include "omcore/rules/RuleConditionEvaluator.h"

namespace omcore {

/// How strongly a rule asks for a task: `high` for a rule without condition or whose condition
/// holds, `low` for the contrary task of a rule whose condition does not hold.
enum class TaskPriority { low = 0, high = 1 };

OMCORE_API std::int64_t rawValue(TaskPriority priority) noexcept;
/// 0 low, 1 high; nothing for any other number.
OMCORE_API std::optional<TaskPriority> taskPriorityFromRawValue(std::int64_t rawValue) noexcept;

/// The event a workflow run serves.
enum class WorkFlowType {
  onLoad,
  onUserInput,
  rule,
  onAddRow,
  onDeleteRow,
  onButtonClick,
  formula,
  quva,
  initialFormulaMainForm,
  initialFormulaSubForm,
};

/// One rule task recorded for a field path.
struct OMCORE_API RuleTask {
  FieldTaskType type = FieldTaskType::unknownTaskType;
  TaskPriority priority = TaskPriority::low;
  /// The identifier of the rule that produced it, or a fresh one after an equal-priority conflict.
  std::uint32_t identifier = 0;

  friend bool operator==(const RuleTask&, const RuleTask&) = default;
};

/// The record of one workflow run over a form: the field paths it touched with their task kinds,
/// in order, the form-level task kinds, and the form after the run. Change sets of client-side
/// rules also keep, per entry, a priority and the producing rule's identifier, and per path the
/// rule tasks and the set-value texts; the merge rules (`append`) decide which task of
/// contradicting rules stands. A value: copies are independent.
class OMCORE_API WorkFlowChangeSet {
 public:
  WorkFlowChangeSet(std::vector<FieldAccessPath> fieldAccessPathArray, std::vector<FieldTaskType> taskType,
                    std::vector<FieldTaskType> formChangeSet, Form alteredForm);

  /// The path of each entry, in recording order.
  std::vector<FieldAccessPath> fieldAccessPathArray;
  /// The task kind of each entry.
  std::vector<FieldTaskType> taskType;
  /// Task kinds that concern the whole form (reload, open URL, error, alert).
  std::vector<FieldTaskType> formChangeSet;
  /// The whole form after the run.
  Form alteredForm;
  /// The failures of the follow-up runs a script run started (chained scripts, select-all fetches,
  /// AI runs, follow-ups refused for their depth), in the order the runs were listed. The
  /// successful follow-ups are merged all the same: one failed follow-up does not cost the others.
  std::vector<Error> followUpErrors;

  // --- Rule change sets ------------------------------------------------------------------------

  const std::unordered_map<FieldAccessPath, std::vector<RuleTask>>& ruleTasks() const noexcept { return ruleTasks_; }
  const std::unordered_map<FieldAccessPath, std::vector<std::string>>& setValueTaskStrings() const noexcept {
    return setValueTaskStrings_;
  }
  const std::vector<TaskPriority>& tasksPriority() const noexcept { return tasksPriority_; }
  const std::vector<std::uint32_t>& taskIdentifiers() const noexcept { return taskIdentifiers_; }
  /// The conditions the rule runs have read so far: the altered form's rules library.
  const RulesLibrary& rulesLibrary() const noexcept { return alteredForm.rulesLibrary(); }
  void setRulesLibrary(RulesLibrary library);

  /// `base` with the paths, task kinds and follow-up failures of `other` appended and the altered
  /// form of `other`; everything else is `base`'s.
  static WorkFlowChangeSet copy(WorkFlowChangeSet contentsTo, const WorkFlowChangeSet& from);
  /// Writes nothing: kept for hosts that call it.
  void printTasks() const;

  /// Records one applied task of a script run: the path and the kind, and `form` as the altered form.
  void set(const FieldAccessPath& path, FieldTaskType task, Form form);
  /// Records one rule task: the four lists, the path's rule tasks and, for a set value with a text,
  /// the path's texts.
  void set(const FieldAccessPath& fieldAccessPath, FieldTaskType task, TaskPriority priority,
           std::uint32_t identifier, std::optional<std::string> setValueString);
  /// Replaces the path's text at `at` (nothing when `at` is past its end); a path without texts
  /// gets the one text whatever `at` is.
  void setValue(std::string text, const FieldAccessPath& for_, std::size_t at);
  /// Removes the path's text at `at`, when there is one.
  void removeSetValue(const FieldAccessPath& for_, std::size_t at);
  /// Removes the entries at these positions (counted before the removal) from the four lists;
  /// the per-path maps are the caller's to adjust.
  void removeTasks(const std::vector<std::size_t>& from);

  /// The merge rule for one rule task (kind, path, priority, rule, optional set-value text):
  /// recorded, dropped, or replacing a task recorded for the path, so that contradicting rules
  /// leave one consistent task.
  void append(FieldTaskType task, const FieldAccessPath& for_, TaskPriority with, std::uint32_t identifier,
              std::optional<std::string> and_);
  /// Replaces the first low contrary task of the path by this high one.
  void replaceContrary(FieldTaskType task, const FieldAccessPath& for_, TaskPriority with, std::uint32_t identifier);
  /// Merges another rule change set entry by entry through `append`, then takes over the rules
  /// library of its altered form and appends its follow-up failures. Entries beyond the shortest
  /// of its four lists are ignored.
  void append(const WorkFlowChangeSet& contentsOf);

 private:
  void resolveEqualPriorityConflict(FieldTaskType task, FieldTaskType contrary, const FieldAccessPath& path,
                                    TaskPriority priority, std::uint32_t identifier,
                                    const std::optional<std::string>& text);
  void replaceLowSetValues(const FieldAccessPath& path, TaskPriority priority, std::uint32_t identifier,
                           std::optional<std::string> text);

  std::unordered_map<FieldAccessPath, std::vector<RuleTask>> ruleTasks_;
  std::unordered_map<FieldAccessPath, std::vector<std::string>> setValueTaskStrings_;
  std::vector<TaskPriority> tasksPriority_;
  std::vector<std::uint32_t> taskIdentifiers_;
};

}  // namespace omcore
