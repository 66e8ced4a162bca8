/*
 * Runs the rules that a field takes part in and gathers the tasks they ask for in a
 * `WorkFlowChangeSet`. `driverRun` collects tasks for the fields its field steers, then the
 * field's own condition-less ones, and passes them to `driverHandOver`. That filters them, lets
 * `driverRerun` call `driverRun` again for touched fields, and applies the changes to the form.
 * The execution path handed down these calls bounds the recursion, and the rules library travels
 * along in the form. The public operations that run rules wrap this cycle and write the
 * comparisons back last.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldPathResolution.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/rules/RuleConditionEvaluator.h"
#include "omcore/rules/RuleExecution.h"

namespace omcore {

namespace {

// Once a condition-less rule has recorded one of these tasks for a field, `driverRun` drops that
// field's condition rules with the same task type. `fieldSetValue` is not among them, so a fixed
// value does not keep a condition rule from setting another.
bool isAppliedListTask(FieldTaskType type) {
  switch (type) {
    case FieldTaskType::subFormHideAddEntry:
    case FieldTaskType::subFormShowAddEntry:
    case FieldTaskType::subFormHideDeleteEntry:
    case FieldTaskType::subFormShowDeleteEntry:
    case FieldTaskType::fieldHide:
    case FieldTaskType::fieldShow:
    case FieldTaskType::fieldEnable:
    case FieldTaskType::fieldDisable:
      return true;
    default:
      return false;
  }
}

// The task a rule asks for when its condition does not hold: the visibility, editability and
// subform entry pairs swap, every other task stands as itself.
FieldTaskType driverContraryTask(FieldTaskType type) {
  switch (type) {
    case FieldTaskType::fieldHide: return FieldTaskType::fieldShow;
    case FieldTaskType::fieldShow: return FieldTaskType::fieldHide;
    case FieldTaskType::fieldEnable: return FieldTaskType::fieldDisable;
    case FieldTaskType::fieldDisable: return FieldTaskType::fieldEnable;
    case FieldTaskType::subFormHideAddEntry: return FieldTaskType::subFormShowAddEntry;
    case FieldTaskType::subFormShowAddEntry: return FieldTaskType::subFormHideAddEntry;
    case FieldTaskType::subFormHideDeleteEntry: return FieldTaskType::subFormShowDeleteEntry;
    case FieldTaskType::subFormShowDeleteEntry: return FieldTaskType::subFormHideDeleteEntry;
    // `fieldSetValue` comes back unchanged; `driverRun` makes it a contrary by giving it the
    // field's previous value.
    default: return type;
  }
}

// The whole path must match: a configuration that names the part Name.First does not name the
// field Name. Composite fields are therefore also looked up part by part.
bool driverNamesPath(const TaskConfigurationProtocol& configuration, const FieldAccessPath& path) {
  const auto& paths = configuration.taskFieldAccessPath;
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The set-value text of a configuration for a task field, or nothing.
std::optional<std::string> driverSetValueText(const TaskConfigurationProtocol& configuration, const FieldAccessPath& path) {
  const auto* setValue = dynamic_cast<const SetValueTaskConfiguration*>(&configuration);
  if (setValue == nullptr || configuration.taskType != FieldTaskType::fieldSetValue) return std::nullopt;
  switch (path.kind()) {
    case FieldAccessPath::Case::field:
      return setValue->values.text(path.linkName());
    case FieldAccessPath::Case::compositeField:
      // The bare part name is tried before the dotted one: for the part First of the field Name,
      // "First" and then "Name.First".
      if (auto text = setValue->values.text(path.subFieldLinkName())) return text;
      return setValue->values.text(path.linkName() + "." + path.subFieldLinkName());
    default:
      // Paths into subforms get no text here, so their set-value tasks are recorded without one.
      return std::nullopt;
  }
}

// The text for a set-value task whose condition does not hold. A missing field or a path into a
// subform gives nothing, and the task is then recorded without text.
std::optional<std::string> driverPreviousValue(const Form& form, const FieldAccessPath& path) {
  const std::optional<Field> field = form.getField(path);
  if (!field) return std::nullopt;
  if (path.kind() == FieldAccessPath::Case::field) return getPreviousValue(*field);
  if (path.kind() == FieldAccessPath::Case::compositeField) return getPreviousValue(*field, path.subFieldLinkName());
  return std::nullopt;
}

// The type is tested besides the cast, so `driverRun` spreads set-value tasks over the parts of
// names and addresses but not of other composite fields.
bool driverIsNameOrAddress(const Field& field) {
  return field.typeCast<CompositeFieldProtocol>() != nullptr &&
         (field->fieldType() == FieldType::name || field->fieldType() == FieldType::address);
}

// Both the starting point of a run and the answer when there is nothing to run: no tasks, and the
// given form as the altered one.
WorkFlowChangeSet emptyRuleChangeSet(const Form& form) { return WorkFlowChangeSet({}, {}, {}, form); }

// Evaluates a condition against the change set's form. The reading stays in the form's rules
// library, so that the rest of the run, its re-runs and later runs on the returned form read each
// condition once (a kept reading answers exactly as a fresh one).
RuleConditionEvaluator::Evaluation evaluateRuleCondition(WorkFlowChangeSet& changeSet, const Rule& rule,
                                                         const RuleEvaluationEnvironment& environment) {
  RuleConditionEvaluator evaluator(rule.ruleExpression().expressionString, changeSet.alteredForm,
                                   changeSet.rulesLibrary(), environment, changeSet.alteredForm.dateFormat());
  RuleConditionEvaluator::Evaluation evaluation = evaluator.evaluate();
  changeSet.setRulesLibrary(evaluation.rulesLibrary);
  return evaluation;
}

// Stops at the first condition that holds and leaves later ones unread. It records no task, yet it
// does change `changeSet`, whose library takes in each reading.
bool anyConditionHolds(WorkFlowChangeSet& changeSet, const RuleContainer& container, FormAccessType formType,
                       const RuleEvaluationEnvironment& environment) {
  for (const auto& rule : container.conditionRules) {
    if (!Rule::canExecuteRule(rule->ruleExpression().ruleExecuteOn, formType)) continue;
    if (rule->ruleExpression().expressionString.empty()) continue;
    if (evaluateRuleCondition(changeSet, *rule, environment).result) return true;
  }
  return false;
}

// How often the field stands on the execution path: its own path, and for a name or address field
// also the paths of its parts, through which its rules run again as well.
std::size_t driverOccurrencesOnPath(const std::vector<FieldAccessPath>& ruleExecutionPath, const FieldAccessPath& ownPath) {
  // For the field Name, the path {Name, Name.First} counts 2. `driverRun` uses this count as its
  // recursion limit, so leaving out the parts would let a composite field run again more often.
  return static_cast<std::size_t>(std::count_if(ruleExecutionPath.begin(), ruleExecutionPath.end(),
                                                [&](const FieldAccessPath& path) {
                                                  return path == ownPath ||
                                                         (path.kind() == FieldAccessPath::Case::compositeField &&
                                                          path.linkName() == ownPath.linkName());
                                                }));
}

// The key under which the library keeps the reading of `condition`: the text with its system
// variables replaced.
std::string driverLibraryKey(const std::string& condition, const Form& form, const RuleEvaluationEnvironment& environment) {
  // A text without the prefix is its own key, which spares building an evaluator. Otherwise the
  // key depends on `environment`, so it must be the one the conditions were evaluated with, or the
  // reading is not found.
  if (condition.find("orvo.") == std::string::npos) return condition;
  RuleConditionEvaluator evaluator(condition, form, {}, environment, form.dateFormat());
  evaluator.replaceOrvoSystemVariables();
  return evaluator.condition();
}

// After a public run that read new conditions: every condition rule of the returned form whose
// condition the library holds a reading of, and that holds no comparisons yet, gets the comparisons
// of that reading. One new rule map per such run (copying the map is what costs), none once the
// rules hold their comparisons.
void driverKeepComparisons(WorkFlowChangeSet& changeSet, const Form& given, const RuleEvaluationEnvironment& environment) {
  Form& form = changeSet.alteredForm;
  const RulesLibrary& library = form.rulesLibrary();
  // Storage still shared with the given form's library means that the run added no reading, so
  // there is nothing to write back.
  if (library.empty() || library.sharesStorageWith(given.rulesLibrary())) return;
  struct Read {
    FieldAccessPath path;
    std::size_t index;
    RulesLibrary::Reading reading;
  };
  // The finds are collected before the map is copied, so a run without any pays for no copy. A
  // path and an index identify each rule because they hold in the copy as well, where a pointer
  // into the old map would not.
  std::vector<Read> read;
  for (const auto& [path, container] : form.rules()) {
    for (std::size_t index = 0; index < container.conditionRules.size(); ++index) {
      const Rule& rule = *container.conditionRules[index];
      const std::string& condition = rule.ruleExpression().expressionString;
      if (!rule.ruleCondition.empty() || condition.empty()) continue;
      RulesLibrary::Reading reading = library.reading(driverLibraryKey(condition, form, environment));
      if (reading && !reading->ruleConditions().empty()) read.push_back(Read{path, index, std::move(reading)});
    }
  }
  if (read.empty()) return;
  FormRules rules = form.rules();
  for (const Read& entry : read) {
    std::shared_ptr<const Rule>& slot = rules.at(entry.path).conditionRules[entry.index];
    // The slot points to a const rule that other forms may share. Replacing the pointer with a
    // changed copy leaves those forms as they were.
    auto updated = std::make_shared<Rule>(*slot);  // a copy keeps the rule's identifier
    updated->ruleCondition = entry.reading->ruleConditions();
    slot = std::move(updated);
  }
  form.setRules(std::move(rules));
}

// Declared ahead because `driverRun`, `driverHandOver` and `driverRerun` call one another in a
// circle.
WorkFlowChangeSet driverRun(const Field& field, const Form& form, const std::vector<FieldAccessPath>& ruleExecutionPath,
                            bool isInitialExecution, const RuleEvaluationEnvironment& environment);
WorkFlowChangeSet driverRerun(const WorkFlowChangeSet& changeSet, const std::vector<FieldAccessPath>& ruleExecutionPath,
                              const RuleEvaluationEnvironment& environment);

// The order counts: re-runs start only from the tasks the filter leaves, and the form is changed
// after their tasks have been merged, so one application covers both.
WorkFlowChangeSet driverHandOver(const WorkFlowChangeSet& changeSet, const Form& form,
                                 const std::vector<FieldAccessPath>& ruleExecutionPath,
                                 const RuleEvaluationEnvironment& environment) {
  WorkFlowChangeSet filtered = Rule::filterTasks(changeSet, form);
  WorkFlowChangeSet rerun = driverRerun(filtered, ruleExecutionPath, environment);
  return Rule::applyChangesToForm(rerun);
}

// The rule driver (`Rule::executeRuleActions`), without writing the comparisons into the rules:
// the public operations do that once, at the end.
WorkFlowChangeSet driverRun(const Field& field, const Form& form, const std::vector<FieldAccessPath>& ruleExecutionPath,
                            bool isInitialExecution, const RuleEvaluationEnvironment& environment) {
  const FormRules& rules = form.rules();
  const FormAccessType formType = form.formType;
  const FieldAccessPath ownPath = FieldAccessPath::field(field->linkName());
  WorkFlowChangeSet changeSet = emptyRuleChangeSet(form);
  // Starts at 1 when the caller seeds the path with the field itself, as the `WorkFlowController`
  // operations do. The limits of 2 below build on that.
  std::size_t selfCount = driverOccurrencesOnPath(ruleExecutionPath, ownPath);

  const std::optional<FieldAccessPath> containerPath = getFieldAccessPath(form, field->linkName());
  // A field that the form cannot resolve, or one without a rule container, gives an empty change
  // set and no error.
  if (!containerPath) return changeSet;
  const auto containerFound = rules.find(*containerPath);
  if (containerFound == rules.end()) return changeSet;
  const RuleContainer& own = containerFound->second;

  // These are the fields whose rules are checked when this field runs. A field that already stands
  // on the path twice skips them and goes on to its own condition-less rules.
  if (!own.taskFieldsAccessPath.empty() && selfCount < 2) {
    for (const FieldAccessPath& taskPath : own.taskFieldsAccessPath) {
      const auto taskContainerFound = rules.find(taskPath);
      if (taskContainerFound == rules.end()) continue;
      const RuleContainer& taskContainer = taskContainerFound->second;
      const bool onPath = std::find(ruleExecutionPath.begin(), ruleExecutionPath.end(), taskPath) != ruleExecutionPath.end();
      // Breaks cycles. If A and B list each other, the run of A with path {A} handles B, and the
      // re-run of B with {A, B} finds A on the path and passes over it. The exception lets a field
      // handle its own rules once although it is on the path.
      if (onPath && !(taskPath == ownPath && selfCount <= 1)) continue;
      std::vector<FieldTaskType> appliedList;
      std::vector<FieldTaskType> trueTypes;
      // Uses up that one turn: the count goes from 1 to 2, so a second entry of the own path is
      // skipped, while the condition-less rules after the loop still run.
      if (selfCount <= 1 && taskPath == ownPath) ++selfCount;

      // Condition-less rules of the task fields take part only in the first execution. In later
      // runs `appliedList` stays empty and blocks nothing below.
      if (isInitialExecution) {
        for (const auto& rule : taskContainer.conditionLessRules) {
          if (!Rule::canExecuteRule(rule->ruleExpression().ruleExecuteOn, formType)) continue;
          for (const auto& configuration : rule->taskConfigurations) {
            if (!driverNamesPath(*configuration, taskPath)) continue;
            std::optional<std::string> text;
            if (configuration->taskType == FieldTaskType::fieldSetValue) {
              text = driverSetValueText(*configuration, taskPath);
            } else if (isAppliedListTask(configuration->taskType)) {
              appliedList.push_back(configuration->taskType);
            }
            changeSet.append(configuration->taskType, taskPath, TaskPriority::high, rule->identifier(), std::move(text));
          }
        }
      }

      for (const auto& rule : taskContainer.conditionRules) {
        std::vector<TaskConfigurationPointer> selected;
        for (const auto& configuration : rule->taskConfigurations) {
          if (driverNamesPath(*configuration, taskPath)) selected.push_back(configuration);
        }
        if (!Rule::canExecuteRule(rule->ruleExpression().ruleExecuteOn, formType)) continue;
        if (rule->ruleExpression().expressionString.empty()) continue;
        // One shared task type drops the whole rule before its condition is read. After a
        // condition-less `fieldHide` on B, a rule with `fieldHide` on B is dropped, but one with
        // only `fieldShow` is not. In a rule with several configurations those for other fields
        // count too; a single configuration counts only if it names this field.
        const bool blockedByConditionLess = std::any_of(
            rule->taskConfigurations.begin(), rule->taskConfigurations.end(), [&](const TaskConfigurationPointer& c) {
              if (rule->taskConfigurations.size() == 1 && !driverNamesPath(*c, taskPath)) return false;
              return std::find(appliedList.begin(), appliedList.end(), c->taskType) != appliedList.end();
            });
        if (blockedByConditionLess) continue;
        const bool holds = evaluateRuleCondition(changeSet, *rule, environment).result;
        // A hidden `field` turns a condition that holds into one that does not, so the contrary
        // tasks follow. The field meant is the one being run, not the task field.
        if (holds && !field->isHidden()) {
          for (const auto& configuration : selected) {
            trueTypes.push_back(configuration->taskType);
            changeSet.append(configuration->taskType, taskPath, TaskPriority::high, rule->identifier(),
                             driverSetValueText(*configuration, taskPath));
          }
        } else {
          for (const auto& configuration : selected) {
            const FieldTaskType type = configuration->taskType;
            const std::optional<FieldTaskType> contraryOfType = contraryType(type);
            // `trueTypes` covers the rules of this task field checked so far. If an earlier rule
            // held and hides B, a later failing rule with `fieldHide` on B adds no `fieldShow`. A
            // failing rule that comes before the holding one is not caught here; its task stands
            // at low priority beside the high one.
            const bool settledByTrueRule =
                std::find(trueTypes.begin(), trueTypes.end(), type) != trueTypes.end() ||
                (contraryOfType && std::find(trueTypes.begin(), trueTypes.end(), *contraryOfType) != trueTypes.end());
            if (settledByTrueRule) continue;
            const FieldTaskType contrary = driverContraryTask(type);
            std::optional<std::string> text;
            // Taken from the form as it stands in the change set, in place of the configured text,
            // which applies only while the condition holds.
            if (contrary == FieldTaskType::fieldSetValue) text = driverPreviousValue(changeSet.alteredForm, taskPath);
            changeSet.append(contrary, taskPath, TaskPriority::low, rule->identifier(), std::move(text));
          }
        }
      }
    }
    // Without condition-less rules of its own the field is finished, and the next test returns
    // this result. Otherwise the tasks wait for the hand-over at the end, so that each run hands
    // over at most once.
    if (own.conditionLessRules.empty()) changeSet = driverHandOver(changeSet, form, ruleExecutionPath, environment);
  }

  // The second limit on re-runs: with the path {A, A} the field A still runs its condition-less
  // rules, with {A, A, A} it returns without a task.
  if (selfCount > 2 || own.conditionLessRules.empty()) return changeSet;

  const bool composite = driverIsNameOrAddress(field);
  for (const auto& rule : own.conditionLessRules) {
    if (!Rule::canExecuteRule(rule->ruleExpression().ruleExecuteOn, formType)) continue;
    std::vector<TaskConfigurationPointer> tasks;
    // Not the same as empty `tasks`: it says that a condition rule has taken precedence, and it
    // keeps the search through the parts further down from bringing the configuration back.
    bool suppressed = false;
    const auto& configurations = rule->taskConfigurations;
    // With two or more configurations the condition rules are not consulted; only a rule with a
    // single configuration can be suppressed.
    if (configurations.size() >= 2) {
      for (const auto& configuration : configurations) {
        if (driverNamesPath(*configuration, ownPath)) tasks.push_back(configuration);
      }
    } else if (configurations.size() == 1 && configurations.front()->taskType == FieldTaskType::fieldSetValue &&
               field.typeCast<CompositeFieldProtocol>() != nullptr) {
      // The parts have rule containers of their own, so the condition rules of each named part are
      // checked there. The first part with a condition that holds suppresses the whole rule, for
      // the other parts too.
      for (const SubField& part : field.typeCast<CompositeFieldProtocol>()->subFields) {
        const FieldAccessPath partPath = FieldAccessPath::compositeField(field->linkName(), subFieldProtocol(part).linkName);
        if (!driverNamesPath(*configurations.front(), partPath)) continue;
        const auto partContainer = rules.find(partPath);
        if (partContainer != rules.end() && anyConditionHolds(changeSet, partContainer->second, formType, environment)) {
          suppressed = true;
          break;
        }
      }
    } else if (configurations.size() == 1) {
      if (driverNamesPath(*configurations.front(), ownPath)) {
        // A condition rule of the field that holds outranks the single condition-less
        // configuration. The conditions are evaluated even if the part above has already done so,
        // but their readings come from the library.
        if (anyConditionHolds(changeSet, own, formType, environment)) suppressed = true;
        else tasks.push_back(configurations.front());
      }
    }
    // Reached with no tasks when no configuration named the whole field; for a name or address the
    // ones that name its parts are then taken instead.
    if (!suppressed && tasks.empty() && composite) {
      for (const SubField& part : field.typeCast<CompositeFieldProtocol>()->subFields) {
        const FieldAccessPath partPath = FieldAccessPath::compositeField(field->linkName(), subFieldProtocol(part).linkName);
        for (const auto& configuration : configurations) {
          if (driverNamesPath(*configuration, partPath)) tasks.push_back(configuration);
        }
      }
    }
    for (const auto& configuration : tasks) {
      const auto* setValue = dynamic_cast<const SetValueTaskConfiguration*>(configuration.get());
      if (configuration->taskType == FieldTaskType::fieldSetValue && setValue != nullptr && composite) {
        for (const SubField& part : field.typeCast<CompositeFieldProtocol>()->subFields) {
          const std::string& partName = subFieldProtocol(part).linkName;
          std::optional<std::string> text;
          // A bare key that is present decides, even if it yields no text; the dotted key is tried
          // only when the bare one is absent. Each part with a text gets a task of its own, and
          // parts without an entry are left alone.
          if (setValue->values.jsonDict().contains(partName)) {
            text = setValue->values.text(partName);
          } else if (const std::string dotted = field->linkName() + "." + partName;
                     setValue->values.jsonDict().contains(dotted)) {
            text = setValue->values.text(dotted);
          }
          if (text) {
            changeSet.append(configuration->taskType, FieldAccessPath::compositeField(field->linkName(), partName),
                             TaskPriority::high, rule->identifier(), std::move(text));
          }
        }
      } else if (configuration->taskType == FieldTaskType::fieldSetValue && setValue != nullptr) {
        // No text under the field's link name means no task, rather than a task that sets an empty
        // value.
        if (auto text = setValue->values.text(field->linkName())) {
          changeSet.append(configuration->taskType, ownPath, TaskPriority::high, rule->identifier(), std::move(text));
        }
      } else {
        changeSet.append(configuration->taskType, ownPath, TaskPriority::high, rule->identifier(), std::nullopt);
      }
    }
  }
  return driverHandOver(changeSet, form, ruleExecutionPath, environment);
}

// The re-runs (`Rule::makeRecursiveCalls`), without writing the comparisons into the rules.
WorkFlowChangeSet driverRerun(const WorkFlowChangeSet& for_, const std::vector<FieldAccessPath>& ruleExecutionPath,
                              const RuleEvaluationEnvironment& environment) {
  // Fixed from the given change set, because `result` grows inside the loop. The tasks a re-run
  // adds need no visit here: they were followed within that re-run, by its own hand-over.
  const std::size_t n = for_.fieldAccessPathArray.size();
  if (n == 0) return for_;
  WorkFlowChangeSet result = for_;
  const Form& form = for_.alteredForm;
  for (std::size_t i = 0; i < n && i < for_.taskType.size(); ++i) {
    const FieldAccessPath& path = for_.fieldAccessPathArray[i];
    const FieldTaskType task = for_.taskType[i];
    // Only hiding, showing and setting a value lead to a re-run; other tasks are recorded and go
    // no further.
    if (task != FieldTaskType::fieldHide && task != FieldTaskType::fieldShow && task != FieldTaskType::fieldSetValue) {
      continue;
    }
    std::optional<Field> field;
    switch (path.kind()) {
      // A changed part runs the rules of its whole composite field again. The execution path still
      // receives the part's path, which `driverOccurrencesOnPath` counts for the whole field.
      case FieldAccessPath::Case::field:
      case FieldAccessPath::Case::compositeField:
        field = form.getField(path.linkName());
        break;
      case FieldAccessPath::Case::subFormField:
        field = form.getFieldInSubForm(path.linkName(), path.fieldLinkName());
        break;
      case FieldAccessPath::Case::subFormCompositeField:
        field = form.getFieldInSubForm(path.subFormLinkName(), path.linkName());
        break;
    }
    if (!field) continue;
    // A fresh copy for each task, so that the path holds the chain that led here and not its
    // siblings: tasks on B and C from a run of A give {A, B} and {A, C}.
    std::vector<FieldAccessPath> nested = ruleExecutionPath;
    nested.push_back(path);
    // Every re-run sees the same form, with the conditions read so far; merging takes back those
    // it read in turn.
    Form rerunForm = form;
    rerunForm.setRulesLibrary(result.rulesLibrary());
    result.append(driverRun(*field, rerunForm, nested, false, environment));
  }
  return result;
}

}  // namespace

WorkFlowChangeSet Rule::executeRuleActions(const Field& for_, const Form& with,
                                           const std::vector<FieldAccessPath>& and_, bool isInitialExecution) {
  // Taken once here and handed down, so the run and its re-runs share one present moment, time
  // zone and user.
  return executeRuleActions(for_, with, and_, isInitialExecution, RuleEvaluationEnvironment::current());
}

WorkFlowChangeSet Rule::executeRuleActions(const Field& for_, const Form& with,
                                           const std::vector<FieldAccessPath>& and_, bool isInitialExecution,
                                           const RuleEvaluationEnvironment& environment) {
  WorkFlowChangeSet result = driverRun(for_, with, and_, isInitialExecution, environment);
  driverKeepComparisons(result, with, environment);
  return result;
}

WorkFlowChangeSet Rule::makeRecursiveCalls(const WorkFlowChangeSet& for_,
                                           const std::vector<FieldAccessPath>& ruleExecutionPath) {
  return makeRecursiveCalls(for_, ruleExecutionPath, RuleEvaluationEnvironment::current());
}

WorkFlowChangeSet Rule::makeRecursiveCalls(const WorkFlowChangeSet& for_,
                                           const std::vector<FieldAccessPath>& ruleExecutionPath,
                                           const RuleEvaluationEnvironment& environment) {
  WorkFlowChangeSet result = driverRerun(for_, ruleExecutionPath, environment);
  // The altered form of the given change set is the baseline that shows whether the re-runs read
  // anything new.
  driverKeepComparisons(result, for_.alteredForm, environment);
  return result;
}

WorkFlowChangeSet WorkFlowController::executeFieldActions(const Form& form, bool isInitialExecution) {
  return executeFieldActions(form, isInitialExecution, RuleEvaluationEnvironment::current());
}

WorkFlowChangeSet WorkFlowController::executeFieldActions(const Form& form, bool isInitialExecution,
                                                          const RuleEvaluationEnvironment& environment) {
  WorkFlowChangeSet accumulated = emptyRuleChangeSet(form);
  // The fields the rule keys address. Visited in form order (then by key), so that a run over the
  // same form records its tasks in the same order every time.
  struct Visit {
    std::int64_t position;
    FieldAccessPath key;
    Field field;
  };
  std::vector<Visit> visits;
  for (const auto& [key, container] : form.rules()) {
    std::optional<std::int64_t> position;
    std::optional<Field> field;
    switch (key.kind()) {
      case FieldAccessPath::Case::field:
      case FieldAccessPath::Case::compositeField:
        position = form.getIndex(key.linkName());
        if (position) field = form.getField(key.linkName());
        break;
      case FieldAccessPath::Case::subFormField:
        // Fields inside a subform take the position of the subform, so several can tie; the sort
        // then falls back on the key.
        position = form.getIndex(key.linkName());
        field = form.getFieldInSubForm(key.linkName(), key.fieldLinkName());
        break;
      case FieldAccessPath::Case::subFormCompositeField:
        position = form.getIndex(key.subFormLinkName());
        field = form.getFieldInSubForm(key.subFormLinkName(), key.linkName());
        break;
    }
    // A key that no longer leads to a field in the form is passed over without an error.
    if (position && field) visits.push_back(Visit{*position, key, std::move(*field)});
  }
  std::sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
    if (a.position != b.position) return a.position < b.position;
    return FieldAccessPath::caseOrderLess(a.key, b.key);
  });
  std::vector<std::string> visited;
  for (const Visit& visit : visits) {
    const std::string& linkName = visit.field->linkName();
    // Several keys can lead to one field: rules on Name.First and Name.Last both resolve to Name,
    // which needs a single run.
    if (std::find(visited.begin(), visited.end(), linkName) != visited.end()) continue;
    visited.push_back(linkName);
    // Looked up in the form accumulated so far, which the run also starts from. As the first entry
    // of the execution path it makes the field count as seen once from the start.
    const std::optional<FieldAccessPath> path = getFieldAccessPath(accumulated.alteredForm, linkName);
    if (!path) continue;
    // Merging takes over the conditions this field's run read, for the next field's rules.
    accumulated.append(driverRun(visit.field, accumulated.alteredForm, {*path}, isInitialExecution, environment));
  }
  // Each run has applied its own tasks; this applies the merged tasks of all fields together,
  // before the comparisons are written into the resulting form.
  WorkFlowChangeSet result = Rule::applyChangesToForm(accumulated);
  driverKeepComparisons(result, form, environment);
  return result;
}

WorkFlowChangeSet WorkFlowController::executeFieldActionsWithCondition(const std::string& linkName, const Form& form) {
  return executeFieldActionsWithCondition(linkName, form, RuleEvaluationEnvironment::current());
}

WorkFlowChangeSet WorkFlowController::executeFieldActionsWithCondition(const std::string& linkName, const Form& form,
                                                                       const RuleEvaluationEnvironment& environment) {
  const std::optional<Field> field = form.getField(linkName);
  // An unknown link name gives a change set without tasks that carries the given form.
  if (!field) return emptyRuleChangeSet(form);
  const std::optional<FieldAccessPath> path = getFieldAccessPath(form, (*field)->linkName());
  if (!path) return emptyRuleChangeSet(form);
  // Passing false leaves out the condition-less rules of the task fields; the field's own
  // condition-less rules still run.
  return Rule::executeRuleActions(*field, form, {*path}, false, environment);
}

Field WorkFlowController::executeFieldAction(FieldTaskType task, const Field& on) {
  (void)task;
  return on;
}

}  // namespace omcore
