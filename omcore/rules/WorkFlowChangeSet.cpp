/*
 * Records the tasks of a run in parallel lists and settles contradictions between rule tasks. A
 * rule task enters through append, which compares it with what its path already holds and then
 * records it with set, drops it, or passes it to resolveEqualPriorityConflict, replaceLowSetValues
 * or replaceContrary. The four lists and the two per-path maps describe the same tasks, so a
 * change on one side has to be repeated on the other. Set-value texts carry no identifier; they
 * are located by counting the set-value entries of the path.
 */
#include "omcore/rules/WorkFlowChangeSet.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/rules/Rule.h"

namespace omcore {
namespace {

/// The kind that stands when two rules of equal priority contradict each other; none for the
/// choice pairs, where nothing changes.
std::optional<FieldTaskType> winningTaskType(FieldTaskType task) {
  // Both members of a pair give the same answer, so the outcome does not depend on which rule came
  // first: showing beats hiding, enabling beats disabling.
  switch (task) {
    case FieldTaskType::subFormHideAddEntry:
    case FieldTaskType::subFormShowAddEntry: return FieldTaskType::subFormShowAddEntry;
    case FieldTaskType::subFormHideDeleteEntry:
    case FieldTaskType::subFormShowDeleteEntry: return FieldTaskType::subFormShowDeleteEntry;
    case FieldTaskType::fieldHide:
    case FieldTaskType::fieldShow: return FieldTaskType::fieldShow;
    case FieldTaskType::fieldEnable:
    case FieldTaskType::fieldDisable: return FieldTaskType::fieldEnable;
    // The kind stays a set value; the conflict is settled through its text instead.
    case FieldTaskType::fieldSetValue: return FieldTaskType::fieldSetValue;
    default: return std::nullopt;
  }
}

bool anyRuleTask(const std::vector<RuleTask>& tasks, const std::function<bool(const RuleTask&)>& test) {
  return std::any_of(tasks.begin(), tasks.end(), test);
}

}  // namespace

std::int64_t rawValue(TaskPriority priority) noexcept { return static_cast<std::int64_t>(priority); }

// Compares instead of casting, so 2 or -1 gives nothing rather than a priority without an
// enumerator.
std::optional<TaskPriority> taskPriorityFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue == 0) return TaskPriority::low;
  if (rawValue == 1) return TaskPriority::high;
  return std::nullopt;
}

// The priorities, identifiers and per-path maps start empty even when paths and kinds are passed
// in, so the four lists then differ in length.
WorkFlowChangeSet::WorkFlowChangeSet(std::vector<FieldAccessPath> fieldAccessPathArray,
                                     std::vector<FieldTaskType> taskType, std::vector<FieldTaskType> formChangeSet,
                                     Form alteredForm)
    : fieldAccessPathArray(std::move(fieldAccessPathArray)),
      taskType(std::move(taskType)),
      formChangeSet(std::move(formChangeSet)),
      alteredForm(std::move(alteredForm)) {}

// The library lives in the altered form, so replacing that form replaces the library too.
void WorkFlowChangeSet::setRulesLibrary(RulesLibrary library) { alteredForm.setRulesLibrary(std::move(library)); }

// Priorities, identifiers and the per-path maps of `from` are not carried over. The lists can
// therefore end up with different lengths: 2 rule entries plus 2 copied ones give 4 paths but 2
// priorities.
WorkFlowChangeSet WorkFlowChangeSet::copy(WorkFlowChangeSet contentsTo, const WorkFlowChangeSet& from) {
  contentsTo.fieldAccessPathArray.insert(contentsTo.fieldAccessPathArray.end(), from.fieldAccessPathArray.begin(),
                                         from.fieldAccessPathArray.end());
  contentsTo.taskType.insert(contentsTo.taskType.end(), from.taskType.begin(), from.taskType.end());
  contentsTo.alteredForm = from.alteredForm;
  for (const Error& error : from.followUpErrors) contentsTo.followUpErrors.push_back(error);
  return contentsTo;
}

void WorkFlowChangeSet::printTasks() const {}

void WorkFlowChangeSet::set(const FieldAccessPath& path, FieldTaskType task, Form form) {
  fieldAccessPathArray.push_back(path);
  taskType.push_back(task);
  alteredForm = std::move(form);
}

void WorkFlowChangeSet::set(const FieldAccessPath& fieldAccessPath, FieldTaskType task, TaskPriority priority,
                            std::uint32_t identifier, std::optional<std::string> setValueString) {
  fieldAccessPathArray.push_back(fieldAccessPath);
  taskType.push_back(task);
  tasksPriority_.push_back(priority);
  taskIdentifiers_.push_back(identifier);
  ruleTasks_[fieldAccessPath].push_back(RuleTask{task, priority, identifier});
  // A text that arrives with another kind of task is discarded.
  if (setValueString && task == FieldTaskType::fieldSetValue) {
    setValueTaskStrings_[fieldAccessPath].push_back(std::move(*setValueString));
  }
}

void WorkFlowChangeSet::setValue(std::string text, const FieldAccessPath& for_, std::size_t at) {
  const auto found = setValueTaskStrings_.find(for_);
  // A path missing from the map differs from one whose list is empty: the first gets the text, the
  // second stays empty because no index lies within it.
  if (found == setValueTaskStrings_.end()) {
    setValueTaskStrings_[for_] = {std::move(text)};
    return;
  }
  if (at < found->second.size()) found->second[at] = std::move(text);
}

void WorkFlowChangeSet::removeSetValue(const FieldAccessPath& for_, std::size_t at) {
  const auto found = setValueTaskStrings_.find(for_);
  if (found == setValueTaskStrings_.end() || at >= found->second.size()) return;
  // The key stays in the map even when its last text goes.
  found->second.erase(found->second.begin() + static_cast<std::ptrdiff_t>(at));
}

void WorkFlowChangeSet::removeTasks(const std::vector<std::size_t>& from) {
  const auto keep = [&](auto& list) {
    // The counter is captured by reference so that copies of the predicate share one count. It
    // starts again for each list and looks up positions from before the removal; with {1, 1, 7} on
    // three entries, just entry 1 goes.
    std::size_t position = 0;
    std::erase_if(list, [&](const auto&) {
      return std::find(from.begin(), from.end(), position++) != from.end();
    });
  };
  keep(fieldAccessPathArray);
  keep(taskType);
  keep(tasksPriority_);
  keep(taskIdentifiers_);
}

// The checks run in a fixed order: nothing recorded yet, same kind, equal-priority contradiction,
// set values, then contrary kinds of different priority. Later branches rely on the earlier ones
// having returned.
void WorkFlowChangeSet::append(FieldTaskType task, const FieldAccessPath& for_, TaskPriority with,
                               std::uint32_t identifier, std::optional<std::string> and_) {
  const auto found = ruleTasks_.find(for_);
  if (found == ruleTasks_.end() || found->second.empty()) {
    set(for_, task, with, identifier, std::move(and_));
    return;
  }
  const std::vector<RuleTask>& recorded = found->second;
  const std::optional<FieldTaskType> contrary = contraryType(task);

  if (task != FieldTaskType::fieldSetValue && anyRuleTask(recorded, [&](const RuleTask& r) { return r.type == task; })) {
    // A low hide followed by a high hide is recorded as a second entry; a repeat at the one
    // recorded priority is dropped.
    if (anyRuleTask(recorded, [&](const RuleTask& r) { return r.type == task && r.priority != with; })) {
      set(for_, task, with, identifier, std::move(and_));
    }
    return;
  }
  // Tasks with the same identifier do not count as a contradiction, so one rule may set a value
  // twice and keep both entries.
  if (contrary && anyRuleTask(recorded, [&](const RuleTask& r) {
        return r.type == *contrary && r.priority == with && r.identifier != identifier;
      })) {
    resolveEqualPriorityConflict(task, *contrary, for_, with, identifier, and_);
    return;
  }
  if (task == FieldTaskType::fieldSetValue) {
    if (with == TaskPriority::low) {
      // A high set value already decides the field, so a low one is recorded just when no high one
      // exists.
      if (!anyRuleTask(recorded, [](const RuleTask& r) {
            return r.type == FieldTaskType::fieldSetValue && r.priority == TaskPriority::high;
          })) {
        set(for_, task, with, identifier, std::move(and_));
      }
    } else if (anyRuleTask(recorded, [](const RuleTask& r) {
                 return r.type == FieldTaskType::fieldSetValue && r.priority == TaskPriority::low;
               })) {
      replaceLowSetValues(for_, with, identifier, std::move(and_));
    } else {
      set(for_, task, with, identifier, std::move(and_));
    }
    return;
  }
  // No contrary task on the path means nothing to weigh, so the task is simply recorded.
  if (!contrary || !anyRuleTask(recorded, [&](const RuleTask& r) { return r.type == *contrary; })) {
    set(for_, task, with, identifier, std::move(and_));
  } else if (with == TaskPriority::high && anyRuleTask(recorded, [&](const RuleTask& r) {
               // What falls through here is dropped: a low show against a high hide, or a high
               // show against the same rule's own low hide.
               return r.type == *contrary && r.priority == TaskPriority::low && r.identifier != identifier;
             })) {
    replaceContrary(task, for_, with, identifier);
  }
}

void WorkFlowChangeSet::resolveEqualPriorityConflict(FieldTaskType task, FieldTaskType contrary,
                                                     const FieldAccessPath& path, TaskPriority priority,
                                                     std::uint32_t identifier, const std::optional<std::string>& text) {
  // Works on a copy, written back at the end.
  std::vector<RuleTask> recorded = ruleTasks_[path];
  const std::optional<FieldTaskType> winner = winningTaskType(task);
  const auto j = std::find_if(recorded.begin(), recorded.end(),
                              [&](const RuleTask& r) { return r.type == contrary && r.priority == priority; });
  // Position of the first contradicting entry in the parallel lists; it belongs to the same task
  // as `j`, since lists and map are filled in the same order.
  std::optional<std::size_t> i;
  for (std::size_t k = 0; k < fieldAccessPathArray.size(); ++k) {
    if (fieldAccessPathArray[k] == path && taskType[k] == contrary && tasksPriority_[k] == priority) {
      i = k;
      break;
    }
  }
  if (task == FieldTaskType::fieldSetValue) {
    // k becomes the index of the text to replace: the number of set-value entries of this path
    // before position i. If the entry found is the path's first set value, k is 0.
    std::size_t k = 0;
    const std::size_t end = i.value_or(fieldAccessPathArray.size());
    for (std::size_t e = 0; e < end; ++e) {
      if (fieldAccessPathArray[e] == path && taskType[e] == FieldTaskType::fieldSetValue) ++k;
    }
    // Two rules of equal weight set different values: the field keeps the value it had before.
    std::optional<std::string> previous;
    if (const auto field = alteredForm.getField(path)) {
      // A subform cell matches neither case, so `previous` stays empty and the text recorded first
      // remains.
      if (path.kind() == FieldAccessPath::Case::field) {
        previous = getPreviousValue(*field);
      } else if (path.kind() == FieldAccessPath::Case::compositeField) {
        previous = getPreviousValue(*field, path.subFieldLinkName());
      }
    }
    if (previous) {
      // When the second task brought no text, the first one's text is removed before the previous
      // value is offered. If it was the only text, the list is now empty and setValue leaves it
      // so.
      if (!text) removeSetValue(path, k);
      setValue(std::move(*previous), path, k);
    }
  }
  // Choice pairs have no winner, so their first task stands with its identifier unchanged.
  if (winner && i && j != recorded.end()) {
    // A fresh identifier: a later task of either rule meets a third one and is resolved alike.
    const std::uint32_t fresh = randomRuleIdentifier();
    *j = RuleTask{*winner, priority, fresh};
    // The entry is rewritten in place and keeps its position in the order of tasks.
    fieldAccessPathArray[*i] = path;
    taskType[*i] = *winner;
    tasksPriority_[*i] = priority;
    taskIdentifiers_[*i] = fresh;
  }
  (void)identifier;
  ruleTasks_[path] = std::move(recorded);
}

void WorkFlowChangeSet::replaceLowSetValues(const FieldAccessPath& path, TaskPriority priority,
                                            std::uint32_t identifier, std::optional<std::string> text) {
  // `positions` index the four lists, `textPositions` the path's texts. With a hide at 0 and a low
  // set value at 1, they hold 1 and 0.
  std::vector<std::size_t> positions;
  std::vector<std::size_t> textPositions;
  std::size_t count = 0;
  for (std::size_t k = 0; k < fieldAccessPathArray.size(); ++k) {
    if (fieldAccessPathArray[k] != path || taskType[k] != FieldTaskType::fieldSetValue) continue;
    if (tasksPriority_[k] == TaskPriority::low) {
      positions.push_back(k);
      textPositions.push_back(count);
    }
    ++count;
  }
  removeTasks(positions);
  if (const auto texts = setValueTaskStrings_.find(path); texts != setValueTaskStrings_.end()) {
    // Erasing from the back keeps the remaining, smaller indexes valid.
    for (auto at = textPositions.rbegin(); at != textPositions.rend(); ++at) {
      if (*at < texts->second.size()) texts->second.erase(texts->second.begin() + static_cast<std::ptrdiff_t>(*at));
    }
  }
  std::erase_if(ruleTasks_[path], [](const RuleTask& r) {
    return r.type == FieldTaskType::fieldSetValue && r.priority == TaskPriority::low;
  });
  set(path, FieldTaskType::fieldSetValue, priority, identifier, std::move(text));
}

void WorkFlowChangeSet::replaceContrary(FieldTaskType task, const FieldAccessPath& for_, TaskPriority with,
                                        std::uint32_t identifier) {
  const auto found = ruleTasks_.find(for_);
  const std::optional<FieldTaskType> contrary = contraryType(task);
  // A low task cannot displace anything, and a kind without a contrary has nothing to replace.
  if (found == ruleTasks_.end() || !contrary || with == TaskPriority::low) return;
  std::vector<RuleTask>& recorded = found->second;
  const auto x = std::find_if(recorded.begin(), recorded.end(),
                              [&](const RuleTask& r) { return r.type == *contrary && r.priority == TaskPriority::low; });
  if (x == recorded.end()) return;
  for (std::size_t k = 0; k < fieldAccessPathArray.size(); ++k) {
    // Map and lists change together once a matching entry is found; without one, both stay as they
    // are.
    if (fieldAccessPathArray[k] == for_ && taskType[k] == *contrary && tasksPriority_[k] == TaskPriority::low) {
      *x = RuleTask{task, with, identifier};
      taskType[k] = task;
      tasksPriority_[k] = with;
      taskIdentifiers_[k] = identifier;
      return;
    }
  }
}

void WorkFlowChangeSet::append(const WorkFlowChangeSet& contentsOf) {
  const WorkFlowChangeSet& other = contentsOf;
  // A change set recorded by a script run has no priorities, so it contributes no entries here.
  const std::size_t entries = std::min({other.fieldAccessPathArray.size(), other.taskType.size(),
                                        other.tasksPriority_.size(), other.taskIdentifiers_.size()});
  for (std::size_t k = 0; k < entries; ++k) {
    const FieldAccessPath& path = other.fieldAccessPathArray[k];
    const FieldTaskType task = other.taskType[k];
    std::optional<std::string> text;
    if (task == FieldTaskType::fieldSetValue) {
      // n is the entry's rank among this path's set values in the source: its second set value
      // takes text 1. Set values of other paths do not count.
      std::size_t n = 0;
      for (std::size_t e = 0; e < k; ++e) {
        if (other.fieldAccessPathArray[e] == path && other.taskType[e] == FieldTaskType::fieldSetValue) ++n;
      }
      if (const auto texts = other.setValueTaskStrings_.find(path);
          texts != other.setValueTaskStrings_.end() && n < texts->second.size()) {
        text = texts->second[n];
      }
    }
    append(task, path, other.tasksPriority_[k], other.taskIdentifiers_[k], std::move(text));
  }
  // Of the other's altered form just the library is taken; field values stay the receiver's.
  alteredForm.setRulesLibrary(other.alteredForm.rulesLibrary());
  for (const Error& error : other.followUpErrors) followUpErrors.push_back(error);
}

}  // namespace omcore
