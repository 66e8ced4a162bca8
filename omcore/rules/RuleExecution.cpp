#include "omcore/rules/RuleExecution.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"

namespace omcore {

namespace {

// A rule's text assignment: the old value becomes the previous value whatever the flag said.
void assignRuleText(TextFieldValue& value, const std::string& text) {
  value.setShouldSetPreviousValue(false);
  value.setValue(text);
}

bool assignRuleTextIfDifferent(TextFieldValue& value, const std::string& text) {
  if (value.value() == text) return false;
  assignRuleText(value, text);
  return true;
}

bool setRuleSubFieldValue(CompositeFieldProtocol& composite, const FieldAccessPath& path, const std::string& text) {
  if (path.kind() != FieldAccessPath::Case::compositeField) return false;
  for (SubField& part : composite.subFields) {
    if (subFieldProtocol(part).linkName != path.subFieldLinkName()) continue;
    if (auto* textPart = std::get_if<TextSubField>(&part)) return assignRuleTextIfDifferent(textPart->fieldValue, text);
    auto& choicePart = std::get<SingleSelectChoiceSubField>(part);
    if (choicePart.fieldValue.selectedChoice && choicePart.fieldValue.selectedChoice->value == text) return false;
    for (const Choice& choice : choicePart.fieldValue.choices) {
      if (choice.value == text) {
        choicePart.fieldValue.selectedChoice = choice;
        return true;
      }
    }
    return false;
  }
  return false;
}

// Set value by the first kind the field has; false when the kind takes no value from a rule.
bool setRuleFieldValue(Field& field, const FieldAccessPath& path, const std::string& text) {
  if (field.typeCast<SingleLineFieldProtocol>()) {
    return field.typeCast<SingleLineFieldProtocol>()->fieldValue.value() != text &&
           assignRuleTextIfDifferent(field.edit<SingleLineFieldProtocol>()->fieldValue, text);
  }
  if (field.typeCast<MultiLineFieldProtocol>()) {
    return field.typeCast<MultiLineFieldProtocol>()->fieldValue.value() != text &&
           assignRuleTextIfDifferent(field.edit<MultiLineFieldProtocol>()->fieldValue, text);
  }
  if (const auto* notes = field.typeCast<NotesField>()) {
    if (notes->htmlText == text) return false;
    field.edit<NotesField>()->htmlText = text;
    return true;
  }
  if (field.typeCast<DateProtocol>()) {
    return field.typeCast<DateProtocol>()->fieldValue.value() != text &&
           assignRuleTextIfDifferent(field.edit<DateProtocol>()->fieldValue, text);
  }
  if (field.typeCast<TimeField>()) {
    return field.typeCast<TimeField>()->fieldValue.value() != text &&
           assignRuleTextIfDifferent(field.edit<TimeField>()->fieldValue, text);
  }
  if (field.typeCast<CompositeFieldProtocol>() &&
      (field->fieldType() == FieldType::name || field->fieldType() == FieldType::address)) {
    Field changed = field;
    if (!setRuleSubFieldValue(*changed.edit<CompositeFieldProtocol>(), path, text)) return false;
    field = std::move(changed);
    return true;
  }
  if (field.typeCast<PhoneNumberField>()) {
    auto* phone = field.edit<PhoneNumberField>();
    if (text.starts_with("+")) {
      ParsedPhoneNumber parsed = PhoneCodeAssetHelper::parse(text);
      if (parsed.callingCode) phone->countryFieldValue.selectedChoice = std::move(parsed.callingCode);
      assignRuleText(phone->numberFieldValue, parsed.phoneNumber);
    } else {
      assignRuleText(phone->numberFieldValue, text);
    }
    return true;
  }
  return false;
}

bool setRuleFlag(Field& field, bool FieldBase::* flag, bool wanted) {
  if (field.fieldBase().*flag == wanted) return false;
  field.editFieldBase().*flag = wanted;
  return true;
}

bool setRuleSubFormFlag(Field& field, bool SubFormField::* flag, bool wanted) {
  const auto* subForm = field.typeCast<SubFormField>();
  if (subForm == nullptr || subForm->*flag == wanted) return false;
  field.edit<SubFormField>()->*flag = wanted;
  return true;
}

// Hide, show, enable and disable act on the button a plain field path names when the form has
// no field of that name; every other task leaves the button as it is.
RuleTaskResult executeOnButton(FieldTaskType task, const FieldAccessPath& path, const Form& form) {
  if (path.kind() != FieldAccessPath::Case::field) return {};
  const auto found = std::find_if(form.buttons.begin(), form.buttons.end(),
                                  [&](const Button& button) { return button.linkName() == path.linkName(); });
  if (found == form.buttons.end()) return {};
  Button button = *found;
  bool changed = false;
  const auto flip = [&changed](bool& flag, bool wanted) {
    if (flag == wanted) return;
    flag = wanted;
    changed = true;
  };
  switch (task) {
    case FieldTaskType::fieldHide: flip(button.isHidden, true); break;
    case FieldTaskType::fieldShow: flip(button.isHidden, false); break;
    case FieldTaskType::fieldEnable: flip(button.isDisabled, false); break;
    case FieldTaskType::fieldDisable: flip(button.isDisabled, true); break;
    default: break;
  }
  return RuleTaskResult{std::nullopt, std::move(button), changed};
}

// The set-value text of each entry: the n-th set-value entry of a path owns the n-th text of the
// path (the change set records them in step), so the entry that survives keeps its own text.
std::vector<std::optional<std::size_t>> ruleTextPositions(const WorkFlowChangeSet& changeSet) {
  std::vector<std::optional<std::size_t>> positions(changeSet.fieldAccessPathArray.size());
  std::unordered_map<FieldAccessPath, std::size_t> seen;
  for (std::size_t i = 0; i < positions.size() && i < changeSet.taskType.size(); ++i) {
    if (changeSet.taskType[i] == FieldTaskType::fieldSetValue) positions[i] = seen[changeSet.fieldAccessPathArray[i]]++;
  }
  return positions;
}

std::string ruleTextAt(const WorkFlowChangeSet& changeSet, const FieldAccessPath& path,
                       const std::optional<std::size_t>& position) {
  if (!position) return {};
  const auto texts = changeSet.setValueTaskStrings().find(path);
  if (texts == changeSet.setValueTaskStrings().end() || texts->second.empty()) return {};
  // More set-value entries than texts (an entry recorded without text): the first text, as the
  // record gives no better pairing.
  return *position < texts->second.size() ? texts->second[*position] : texts->second.front();
}

}  // namespace

RuleTaskResult Rule::execute(FieldTaskType task, const FieldAccessPath& for_, const Form& of,
                             const std::string& setValueString) {
  std::optional<Field> found = of.getField(for_);
  if (!found) return executeOnButton(task, for_, of);
  Field field = std::move(*found);
  const bool adminOnlyForSharedUser = field->isAdminOnly() && of.isSharedUser;
  bool changed = false;
  switch (task) {
    case FieldTaskType::fieldHide:
      changed = !adminOnlyForSharedUser && setRuleFlag(field, &FieldBase::isHidden, true);
      break;
    case FieldTaskType::fieldShow:
      changed = !adminOnlyForSharedUser && setRuleFlag(field, &FieldBase::isHidden, false);
      break;
    case FieldTaskType::fieldEnable:
      changed = setRuleFlag(field, &FieldBase::isDisabled, false);
      break;
    case FieldTaskType::fieldDisable:
      changed = setRuleFlag(field, &FieldBase::isDisabled, true);
      break;
    case FieldTaskType::subFormHideAddEntry:
      changed = setRuleSubFormFlag(field, &SubFormField::shouldShowAddEntry, false);
      break;
    case FieldTaskType::subFormShowAddEntry:
      changed = setRuleSubFormFlag(field, &SubFormField::shouldShowAddEntry, true);
      break;
    case FieldTaskType::subFormHideDeleteEntry:
      changed = setRuleSubFormFlag(field, &SubFormField::shouldShowDeleteEntry, false);
      break;
    case FieldTaskType::subFormShowDeleteEntry:
      changed = setRuleSubFormFlag(field, &SubFormField::shouldShowDeleteEntry, true);
      break;
    case FieldTaskType::fieldSetValue:
      changed = setRuleFieldValue(field, for_, setValueString);
      break;
    default:
      break;
  }
  return RuleTaskResult{std::move(field), std::nullopt, changed};
}

Form Rule::set(Form on, const RuleTaskResult& using_) {
  if (using_.field) {
    const auto position = on.getIndex((*using_.field)->linkName());
    // Only a field of the same kind takes the place: a subform's template field that shares a
    // main-form field's link name must not replace that field.
    if (position && on.fields()[static_cast<std::size_t>(*position)].kind() == using_.field->kind()) {
      on.setField(*using_.field, *position);
      return on;
    }
  }
  if (using_.button) {
    const auto target = std::find_if(on.buttons.begin(), on.buttons.end(), [&](const Button& button) {
      return button.linkName() == using_.button->linkName();
    });
    if (target != on.buttons.end()) *target = *using_.button;
  }
  return on;
}

WorkFlowChangeSet Rule::filterTasks(const WorkFlowChangeSet& on, const Form& with) {
  WorkFlowChangeSet result = on;
  const std::size_t n = on.fieldAccessPathArray.size();
  if (n == 0) return result;
  const auto textPositions = ruleTextPositions(on);
  std::unordered_map<FieldAccessPath, std::vector<FieldTaskType>> applied;
  std::vector<std::size_t> dropped;
  std::unordered_map<FieldAccessPath, std::vector<std::size_t>> droppedTexts;
  for (std::size_t i = 0; i < n && i < on.taskType.size(); ++i) {
    const FieldAccessPath& path = on.fieldAccessPathArray[i];
    const FieldTaskType task = on.taskType[i];
    const std::string text = ruleTextAt(on, path, textPositions[i]);
    const RuleTaskResult judged = execute(task, path, with, text);
    std::vector<FieldTaskType>& types = applied[path];
    if (judged.didChange && std::find(types.begin(), types.end(), task) == types.end()) {
      // Judged on the given form, applied to the altered one: it shows every surviving entry (two
      // parts of one name, a field hidden and disabled), so the re-runs read what the tasks make.
      const RuleTaskResult applied = execute(task, path, result.alteredForm, text);
      result.alteredForm = set(std::move(result.alteredForm), applied);
      types.push_back(task);
    } else {
      dropped.push_back(i);
      if (textPositions[i]) droppedTexts[path].push_back(*textPositions[i]);
    }
  }
  // Each dropped set-value entry takes its own text along, so the text left first for a path is
  // the one of the entry that survived (and the one the form shows).
  for (const auto& [path, positions] : droppedTexts) {
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) result.removeSetValue(path, *at);
  }
  if (!dropped.empty()) result.removeTasks(dropped);
  return result;
}

WorkFlowChangeSet Rule::applyChangesToForm(const WorkFlowChangeSet& with) {
  WorkFlowChangeSet result = with;
  const std::size_t n = with.fieldAccessPathArray.size();
  if (n == 0) return result;
  const auto textPositions = ruleTextPositions(with);
  Form current = with.alteredForm;
  for (std::size_t i = 0; i < n && i < with.taskType.size(); ++i) {
    const FieldAccessPath& path = with.fieldAccessPathArray[i];
    const RuleTaskResult applied =
        execute(with.taskType[i], path, current, ruleTextAt(with, path, textPositions[i]));
    current = set(std::move(current), applied);
  }
  result.alteredForm = std::move(current);
  return result;
}

bool Rule::canExecuteRule(RuleExecuteOn executeOn, FormAccessType formType) noexcept {
  if (formType == FormAccessType::bulkEditForm) return false;
  if (formType == FormAccessType::unknownForm) return true;
  switch (executeOn) {
    case RuleExecuteOn::executeOnBoth:
      return true;
    case RuleExecuteOn::executeOnAdd:
      return formType == FormAccessType::liveForm || formType == FormAccessType::viewAddForm ||
             formType == FormAccessType::lookupForm;
    case RuleExecuteOn::executeOnUpdate:
      return formType == FormAccessType::editForm;
    case RuleExecuteOn::unknown:
      return false;
  }
  return false;
}

}  // namespace omcore
