/*
 * Turns the rule entries of a form's JSON into Rule objects and spreads them over an index keyed
 * by field path. Control runs in two stages: parseRule reads the entries and resolves the names in
 * them against the form through FieldAccessPathController, then setTaskFieldsInConditionFields
 * splits the parsed rules into single-task, single-path copies. A missing or malformed key throws
 * out of the first stage, so one bad entry leaves the caller with no rules at all. The second
 * stage works from the parsed rules alone and needs no form, so the form's fields and their index
 * must be in place before the first stage starts.
 */
#include "omcore/rules/RuleParser.h"

#include <algorithm>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

// The result has at least one element, even for empty text, so callers take front() unchecked.
// Empty parts are kept: ".x" gives "" and "x", and "a." gives "a" and "".
std::vector<std::string> splitRuleLinkName(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Null for a field of another type, so callers test the result before they look at sub-fields. A
// subform therefore never matches here, and "Items.Qty" ends up as the plain path of Items.
const CompositeFieldProtocol* ruleCompositeField(const Field& field) {
  const FieldType type = field->fieldType();
  if (type != FieldType::name && type != FieldType::address) return nullptr;
  return field.typeCast<CompositeFieldProtocol>();
}

bool hasRuleSubField(const CompositeFieldProtocol& composite, std::string_view linkName) {
  return std::any_of(composite.subFields.begin(), composite.subFields.end(),
                     [&](const SubField& subField) { return subFieldProtocol(subField).linkName == linkName; });
}

// Codes without a case, such as 7, 8 and 13, become unknownTaskType instead of an error, so a rule
// with such a task still parses and the task keeps its fields.
FieldTaskType ruleTaskTypeFromCode(std::int64_t code) {
  switch (code) {
    case 1: return FieldTaskType::fieldHide;
    case 2: return FieldTaskType::fieldDisable;
    case 3: return FieldTaskType::fieldEnable;
    case 4: return FieldTaskType::fieldShow;
    case 5: return FieldTaskType::successMessage;
    case 6: return FieldTaskType::nextURL;
    case 9: return FieldTaskType::subFormHideAddEntry;
    case 10: return FieldTaskType::subFormShowAddEntry;
    case 11: return FieldTaskType::subFormHideDeleteEntry;
    case 12: return FieldTaskType::subFormShowDeleteEntry;
    case 14: return FieldTaskType::fieldSetValue;
    default: return FieldTaskType::unknownTaskType;
  }
}

RuleExecuteOn ruleExecuteOnFromCode(std::int64_t code) {
  // The optional is dereferenced unchecked, so this range must stay within the raw values that
  // ruleExecuteOnFromRawValue accepts. Codes outside it, such as -4 or 99, do not reject the rule.
  if (code >= 1 && code <= 3) return *ruleExecuteOnFromRawValue(code);
  return RuleExecuteOn::unknown;
}

/// A text, or a number in its text form; anything else (a Boolean too) is missing.
std::string ruleSectionText(const JSONDictionary& object, std::string_view key) {
  if (auto text = object.textAcceptingNumber(key)) return std::move(*text);
  throw Error(ParsingError::valueNotFound(std::string(key)));
}

/// An integer number, or a text that is wholly a base-10 integer; anything else is missing.
std::int64_t ruleSectionInteger(const JSONDictionary& object, std::string_view key) {
  // The number form is tried first, then the text form: 14 and "14" both give 14, while 1.5, "1x"
  // and true pass neither step and reach the throw.
  if (const auto number = object.integer(key)) return *number;
  if (const auto number = object.integerFromText(key)) return *number;
  throw Error(ParsingError::valueNotFound(std::string(key)));
}

// Keeps the order of first insertion, which is the order in which the index lists a condition
// field's targets; a duplicate is dropped without notice.
void appendRulePathOnce(std::vector<FieldAccessPath>& paths, const FieldAccessPath& path) {
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

}  // namespace

FieldAccessPathController::FieldAccessPathController(Form form) : form_(std::move(form)) {}

FieldAccessPath FieldAccessPathController::getAccessPath(std::string_view linkName) const {
  // Has to come before the sub-field search, or a top-level field could be shadowed by a sub-field
  // that shares its name.
  if (!form_.fieldsIndex().empty() && form_.getIndex(linkName)) return FieldAccessPath::field(linkName);
  // The loop stops at the first match, so when two fields both have "first_name", the bare name
  // reaches the earlier one and the later one needs the dotted form.
  for (const Field& field : form_.fields()) {
    const CompositeFieldProtocol* composite = ruleCompositeField(field);
    if (composite != nullptr && hasRuleSubField(*composite, linkName)) {
      return FieldAccessPath::compositeField(field->linkName(), linkName);
    }
  }
  // Must precede the fallback below, which would cut "Name.first_name" down to "Name" and lose the
  // sub-field.
  if (auto path = simplifiedSubfieldAccessPath(linkName)) return *path;
  const std::vector<std::string> parts = splitRuleLinkName(linkName);
  // The first part differs from the whole name only when there is a dot, and it contains none
  // itself, so the recursion goes one level deep at most. "Age.x" is resolved again as "Age".
  if (parts.front() != linkName) return getAccessPath(parts.front());
  return FieldAccessPath::field(linkName);
}

std::optional<FieldAccessPath> FieldAccessPathController::simplifiedSubfieldAccessPath(std::string_view from) const {
  if (from.find('.') == std::string_view::npos) return std::nullopt;
  const std::vector<std::string> parts = splitRuleLinkName(from);
  if (parts.size() < 2) return std::nullopt;
  const auto field = std::find_if(form_.fields().begin(), form_.fields().end(),
                                  [&](const Field& candidate) { return candidate->linkName() == parts[0]; });
  if (field == form_.fields().end()) return std::nullopt;
  const CompositeFieldProtocol* composite = ruleCompositeField(*field);
  // Returning nothing here lets getAccessPath fall back to the owner: "Name.middle", with no such
  // sub-field, resolves to plain Name.
  if (composite == nullptr || !hasRuleSubField(*composite, parts[1])) return std::nullopt;
  return FieldAccessPath::compositeField(composite->fieldBase.linkName, parts[1]);
}

RuleParser::RuleParser(Form form) : form_(std::move(form)) {}

std::vector<std::shared_ptr<const Rule>> RuleParser::parseRule(const std::vector<JSONDictionary>& ruleTaskArray) const {
  const FieldAccessPathController controller(form_);
  std::vector<std::shared_ptr<const Rule>> rules;
  for (const JSONDictionary& entry : ruleTaskArray) {
    std::string condition = ruleSectionText(entry, "condition");
    const std::int64_t executeOn = ruleSectionInteger(entry, "execute_on");
    const auto tasks = entry.array<JSONDictionary>("tasks");
    if (!tasks) throw Error(ParsingError::valueNotFound("tasks"));
    const RuleExecuteOn ruleExecuteOn = ruleExecuteOnFromCode(executeOn);
    // Checked before the tasks are parsed, so an entry that lacks this list and also has a broken
    // task is reported under "condition_fields".
    const auto conditionFields = entry.array<std::string>("condition_fields");
    if (!conditionFields) throw Error(ParsingError::valueNotFound("condition_fields"));
    // Runs before the decision to leave the rule out, so a malformed task fails the whole section
    // even when its rule would have been dropped.
    std::vector<TaskConfigurationPointer> configurations = getFormattedTaskConfigurations(*tasks);

    std::vector<FieldAccessPath> conditionPaths;
    for (const std::string& name : *conditionFields) {
      // Only a top-level field, or one named before the first dot, counts as a condition field. A
      // bare "first_name" passes neither test and adds nothing, although getAccessPath alone would
      // find it. "Name.first_name" is recorded as plain Name, and repeats are kept.
      if (form_.getIndex(name)) {
        conditionPaths.push_back(controller.getAccessPath(name));
        continue;
      }
      const std::string first = splitRuleLinkName(name).front();
      if (form_.getIndex(first)) conditionPaths.push_back(controller.getAccessPath(first));
    }
    // A rule that reads fields the form does not have can never run as meant.
    if (!conditionFields->empty() && conditionPaths.empty()) continue;

    // The condition travels as unparsed text inside the expression; the RuleCondition list stays
    // empty.
    rules.push_back(std::make_shared<const Rule>(RuleExpression{std::move(condition), ruleExecuteOn},
                                                 std::vector<RuleCondition>{}, std::move(conditionPaths),
                                                 std::move(configurations)));
  }
  return rules;
}

std::vector<TaskConfigurationPointer> RuleParser::getFormattedTaskConfigurations(
    const std::vector<JSONDictionary>& tasksArray) const {
  std::vector<TaskConfigurationPointer> configurations;
  configurations.reserve(tasksArray.size());
  for (const JSONDictionary& task : tasksArray) configurations.push_back(parseTaskConfiguration(task));
  return configurations;
}

TaskConfigurationPointer RuleParser::parseTaskConfiguration(const JSONDictionary& dictionary) const {
  // Read ahead of "task_type", so a task that lacks both is reported under "task_config".
  const JSONDictionary taskConfig = dictionary.jsonDictionary("task_config");
  const FieldTaskType taskType = ruleTaskTypeFromCode(ruleSectionInteger(dictionary, "task_type"));
  const FieldAccessPathController controller(form_);
  std::vector<FieldAccessPath> paths;
  // The vector that value_or returns lives as long as the loop. One element that is no text spoils
  // the list: ["Title", 5] gives no paths, not one.
  for (const std::string& name : taskConfig.array<std::string>("FIELDS").value_or(std::vector<std::string>{})) {
    paths.push_back(controller.getAccessPath(name));
  }
  // A kind's own key is read only in its own case, so a stray "VALUES": 3 in a task of another
  // type does no harm to the parse.
  switch (taskType) {
    case FieldTaskType::successMessage:
      return std::make_shared<const SuccessMessageTaskConfiguration>(std::move(paths), taskType,
                                                                     ruleSectionText(taskConfig, "SUCCESS_MESSAGE"));
    case FieldTaskType::fieldSetValue:
      return std::make_shared<const SetValueTaskConfiguration>(std::move(paths), taskType,
                                                               taskConfig.jsonDictionary("VALUES"));
    case FieldTaskType::nextURL:
      return std::make_shared<const NextUrlTaskConfiguration>(std::move(paths), taskType, ruleSectionText(taskConfig, "URL"));
    default:
      return std::make_shared<const TaskConfiguration>(std::move(paths), taskType);
  }
}

FormRules RuleParser::setTaskFieldsInConditionFields(const std::vector<std::shared_ptr<const Rule>>& rules) {
  FormRules index;
  for (const auto& rule : rules) {
    for (const TaskConfigurationPointer& configuration : rule->taskConfigurations) {
      // A rule whose two tasks act on two paths and one path yields three copies; a task without
      // paths yields none and leaves no trace in the index.
      for (const FieldAccessPath& path : configuration->taskFieldAccessPath) {
        auto copy = std::make_shared<const Rule>(rule->ruleExpression(), std::vector<RuleCondition>{},
                                                 rule->conditionFieldsAccessPath,
                                                 std::vector{constructTaskConfiguration(path, *configuration)});
        if (!rule->conditionFieldsAccessPath.empty()) {
          index[path].conditionRules.push_back(std::move(copy));
          for (const FieldAccessPath& conditionPath : rule->conditionFieldsAccessPath) {
            // Indexing creates the entry when it is absent, so a field that is only read still
            // gets a container, holding just this list.
            appendRulePathOnce(index[conditionPath].taskFieldsAccessPath, path);
          }
        } else if (path.kind() == FieldAccessPath::Case::compositeField) {
          // Only the key changes to the owning field; the copy's configuration still targets the
          // sub-field. Name.prefix is thus found under Name.
          RuleContainer& container = index[FieldAccessPath::field(path.linkName())];
          appendRulePathOnce(container.taskFieldsAccessPath, path);
          container.conditionLessRules.push_back(std::move(copy));
        } else {
          index[path].conditionLessRules.push_back(std::move(copy));
        }
      }
    }
  }
  return index;
}

TaskConfigurationPointer RuleParser::constructTaskConfiguration(const FieldAccessPath& taskFieldAccessPath,
                                                                const TaskConfigurationProtocol& taskConfiguration) {
  const auto* setValue = dynamic_cast<const SetValueTaskConfiguration*>(&taskConfiguration);
  // Success message and next URL tasks come through here too: the copy keeps their task type but
  // not the message or the URL.
  if (setValue == nullptr) {
    return std::make_shared<const TaskConfiguration>(std::vector{taskFieldAccessPath}, taskConfiguration.taskType);
  }
  if (taskFieldAccessPath.kind() == FieldAccessPath::Case::compositeField) {
    const JSON& values = setValue->values.jsonDict();
    const std::string dotted = taskFieldAccessPath.linkName() + "." + taskFieldAccessPath.subFieldLinkName();
    // The bare name is tried first: for N.S with values {"S": "1", "N.S": "2"} only "S": "1" is
    // kept. The kept value stays under the key it was found by.
    for (const std::string& key : {taskFieldAccessPath.subFieldLinkName(), dotted}) {
      const auto found = values.find(key);
      if (found == values.end()) continue;
      JSON only = JSON::object();
      only[key] = *found;
      return std::make_shared<const SetValueTaskConfiguration>(std::vector{taskFieldAccessPath}, setValue->taskType,
                                                               JSONDictionary(std::move(only)));
    }
  }
  return std::make_shared<const SetValueTaskConfiguration>(std::vector{taskFieldAccessPath}, setValue->taskType,
                                                           setValue->values);
}

FormRules parseFormRules(const std::vector<JSONDictionary>& ruleEntries, const Form& form) {
  // The whole rules are temporaries that end with this statement; only the copies inside the index
  // reach the caller.
  return RuleParser::setTaskFieldsInConditionFields(RuleParser(form).parseRule(ruleEntries));
}

}  // namespace omcore
