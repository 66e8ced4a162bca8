#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/StringExtensions.h"
#include "omcore/core/TimeNormalizer.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/page/html/HTMLUtil.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/TaskMatching.h"

namespace omcore {
namespace {

/// What one set-value task carries, under the names the steps below use.
struct SetValueTask {
  const std::vector<Choice>& choices;  // L
  const Choice& choice;                // (K, V)
  const std::string& text;             // t
  const std::string& subFieldLinkName; // S
  const std::optional<ARSet>& arSet;
};

FieldSetValueAdapter setValueChanged(Field field) { return {std::move(field), true}; }

bool keyIsLoaded(const std::vector<Choice>& choices, std::string_view key) {
  return TaskMatching::firstChoiceWithKey(choices, key).has_value();
}

/// The fallback pair: the first listed choice as it is, else the decoded text as key and display
/// text, else two empty texts.
Choice setValueFallbackPair(const SetValueTask& task) {
  if (!task.choices.empty()) return task.choices.front();
  if (!task.text.empty()) {
    const std::string decoded = String::decodingHTMLEntities(task.text);
    return Choice::undecoded(decoded, decoded);
  }
  return Choice::undecoded("", "");
}

Field setMultipleChoice(Field field, const SetValueTask& task) {
  auto* multi = field.edit<MultiSelectChoiceFieldProtocol>();
  if (task.choices.empty() || multi->isLookupField) {
    multi->fieldValue.selectedChoices = task.choices;
    return field;
  }
  // The listed choices the field has loaded, in the list's order, each key once; a list naming
  // none of them leaves the selection as it is.
  std::vector<Choice> selected;
  for (const Choice& choice : task.choices) {
    if (!keyIsLoaded(multi->fieldValue.choices, choice.key)) continue;
    if (keyIsLoaded(selected, choice.key)) continue;
    selected.push_back(choice);
  }
  if (!selected.empty()) multi->fieldValue.selectedChoices = std::move(selected);
  return field;
}

Field setSingleChoice(Field field, const SetValueTask& task) {
  auto* single = field.edit<SingleSelectChoiceFieldProtocol>();
  SingleSelectChoiceFieldValue& value = single->fieldValue;
  const FieldType type = single->fieldType();
  if (!task.choice.key.empty()) {
    if (single->isLookupField) {
      value.selectedChoice = task.choice;
      return field;
    }
    if (keyIsLoaded(value.choices, task.choice.key)) value.selectedChoice = task.choice;
    if (value.selectedChoice && !value.selectedChoice->key.empty() && type == FieldType::usersSingleSelect) {
      value.selectedChoice = task.choice;
      value.choices.push_back(task.choice);
    }
    return field;
  }
  const Choice pair = setValueFallbackPair(task);
  if (pair.key.empty()) {
    value.selectedChoice.reset();
  } else if (single->isLookupField || type == FieldType::crm) {
    value.selectedChoice = pair;
    value.choices.push_back(pair);
  } else {
    if (keyIsLoaded(value.choices, pair.key)) value.selectedChoice = pair;
    // A field that allows other values takes a text it does not offer in place of its selection.
    if (value.selectedChoice && !value.selectedChoice->key.empty() && single->allowOtherChoice) {
      value.selectedChoice = pair;
    }
  }
  return field;
}

Field setCRMValue(const Field& given, const SetValueTask& task) {
  const auto* crm = given.typeCast<CRMField>();
  std::optional<CRMFieldValue> selected;
  if (task.choice.key.empty() || task.choice.value.empty()) {
    selected.reset();
  } else if (auto known = TaskMatching::firstCRMValueWithId(crm->fieldValue, task.choice.key)) {
    selected = std::move(known);
  } else {
    CRMFieldValue record;
    record.id = task.choice.key;
    record.value = task.choice.value;
    selected = std::move(record);
  }
  auto changed = setValueFor(given, InputValues::crmFieldValue(std::move(selected)));
  return changed ? std::move(*changed) : given;
}

/// A choice part of a name or address field, found by display text ignoring case.
void setChoicePart(SingleSelectChoiceSubField& part, const SetValueTask& task, bool isAddress) {
  const std::vector<Choice>& offered = part.fieldValue.choices;
  if (!task.choice.key.empty() && !TaskMatching::choicesWithDisplayTextIgnoringCase(offered, task.choice.key).empty()) {
    part.fieldValue.selectedChoice = task.choice;
    return;
  }
  const Choice pair = setValueFallbackPair(task);
  if (pair.key.empty()) return;
  const std::vector<Choice> matches = TaskMatching::choicesWithDisplayTextIgnoringCase(offered, pair.key);
  if (matches.empty()) return;
  part.fieldValue.selectedChoice = isAddress ? matches.front() : pair;
}

Field setCompositeValue(const Field& given, const SetValueTask& task) {
  const auto* composite = given.typeCast<CompositeFieldProtocol>();
  const std::vector<std::size_t> positions =
      TaskMatching::subFieldPositionsWithLinkName(composite->subFields, task.subFieldLinkName);
  const bool isAddress = composite->fieldType() == FieldType::address;
  if (positions.empty()) {
    // An address's latitude and longitude are set under link names that are no parts.
    if (!isAddress) return given;
    auto changed = setValue(given, task.subFieldLinkName, FieldValue(TextFieldValue(task.text)));
    return changed ? std::move(*changed) : given;
  }
  Field field = given;
  SubField& part = field.edit<CompositeFieldProtocol>()->subFields[positions.front()];
  if (auto* text = std::get_if<TextSubField>(&part)) {
    text->fieldValue.setValue(task.text);
  } else if (auto* choice = std::get_if<SingleSelectChoiceSubField>(&part)) {
    setChoicePart(*choice, task, isAddress);
  }
  return field;
}

Field setPhoneValue(Field field, const SetValueTask& task) {
  auto* phone = field.edit<PhoneNumberField>();
  if (task.text.starts_with('+')) {
    ParsedPhoneNumber parsed = PhoneCodeAssetHelper::parse(task.text);
    if (parsed.callingCode) phone->countryFieldValue.selectedChoice = std::move(parsed.callingCode);
    phone->numberFieldValue.setValue(std::move(parsed.phoneNumber));
  } else {
    phone->numberFieldValue.setValue(task.text);
  }
  return field;
}

Field setUrlValue(Field field, const SetValueTask& task) {
  auto* url = field.edit<UrlField>();
  url->urlFieldValue.setValue(task.text);
  url->titleFieldValue.setValue("");
  url->linkNameFieldValue.setValue("");
  if (auto anchor = URLUtil::url(task.text)) {
    url->urlFieldValue.setValue(std::move(anchor->url));
    if (anchor->title) url->titleFieldValue.setValue(std::move(*anchor->title));
    if (anchor->linkName) url->linkNameFieldValue.setValue(std::move(*anchor->linkName));
  }
  return field;
}

Field setImageValue(Field field, const SetValueTask& task) {
  auto* image = field.edit<ImageField>();
  std::string source = HTMLUtil::extractSourcePath(task.text);
  image->imageFieldValue = ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, source, std::nullopt,
                                           std::nullopt, std::nullopt);
  image->urlFieldValue.setValue(std::move(source));
  return field;
}

std::optional<std::string> setValueMediaPath(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

Field setARValue(Field field, const SetValueTask& task) {
  auto* ar = field.edit<ARField>();
  ar->fieldValue.model.reset();
  if (task.arSet && !task.arSet->models.empty()) ar->fieldValue.model = task.arSet->models.front();
  ar->fieldValue.annotation.clear();
  return field;
}

bool showsSeconds(std::string_view timeDisplayOption) {
  return String::unicodeLowercased(timeDisplayOption).find('s') != std::string::npos;
}

/// The text through the field model's setter (a text assignment: the replaced text moves into
/// the previous value); the field as given when the setter refuses it.
FieldSetValueAdapter setTextByModel(const Field& given, std::string text, bool hasEffect = true) {
  auto changed = setValueFor(given, InputValues::textFieldValue(std::move(text)));
  if (!changed) return {given, true};
  return {std::move(*changed), hasEffect};
}

/// The kinds decided by type code. A field whose struct is not the one its code names (which the
/// form reader never builds) comes back as given.
FieldSetValueAdapter setValueByFieldType(const Field& given, const SetValueTask& task) {
  switch (given->fieldType()) {
    case FieldType::singleLine:
    case FieldType::email:
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::password:
    case FieldType::multiLine:
    case FieldType::richText:
    case FieldType::date:
    case FieldType::notes:
      return setTextByModel(given, task.text);
    case FieldType::dateTime:
      if (const auto* dateTime = given.typeCast<DateTimeField>()) {
        return setTextByModel(given, TimeNormalizer::normalize(task.text, TimeNormalizer::FieldKind::dateTime,
                                                               dateTime->dateTimeFormatProperties,
                                                               showsSeconds(dateTime->timeDisplayOption)));
      }
      break;
    case FieldType::time:
      if (const auto* time = given.typeCast<TimeField>()) {
        return setTextByModel(given, TimeNormalizer::normalize(task.text, TimeNormalizer::FieldKind::time,
                                                               time->dateTimeFormatProperties(),
                                                               showsSeconds(time->timeDisplayOption)));
      }
      break;
    case FieldType::decisionBox:
      if (auto changed = setValueFor(given, InputValues::decisionFieldValue(String::unicodeLowercased(task.text) == "true"))) {
        return setValueChanged(std::move(*changed));
      }
      break;
    case FieldType::formula:
      if (const auto* formula = given.typeCast<FormulaField>()) {
        // Its follow-up scripts need not run when the formula already held the text.
        return setTextByModel(given, task.text, !String::canonicallyEqual(formula->fieldValue.value(), task.text));
      }
      break;
    case FieldType::quva:
      if (const auto* quva = given.typeCast<QuvaField>()) {
        if (!quva->isCustomQuvaField) return setTextByModel(given, task.text);
        Field field = given;
        auto* custom = field.edit<QuvaField>();
        const std::string result = task.text.empty() ? QuvaField::quvaFieldEmptyDefaulValue() : task.text;
        custom->setCustomQuvaFieldValue(TextFieldValue(result));
        custom->fieldBase.isDisabled = true;
        return setValueChanged(std::move(field));
      }
      break;
    default:
      break;
  }
  return {given, true};
}

}  // namespace

FieldSetValueAdapter FormWorkFlowController::setValue(const Field& for_, const std::vector<Choice>& choiceValues,
                                                      const Choice& choiceValue, const std::string& value,
                                                      const std::string& subFieldLinkName,
                                                      const std::optional<ARSet>& arSet) {
  const SetValueTask task{choiceValues, choiceValue, value, subFieldLinkName, arSet};
  if (for_.typeCast<MultiSelectChoiceFieldProtocol>()) return setValueChanged(setMultipleChoice(for_, task));
  if (for_.typeCast<SingleSelectChoiceFieldProtocol>()) return setValueChanged(setSingleChoice(for_, task));
  if (for_.typeCast<IntegrationField>()) {
    Field field = for_;
    field.edit<IntegrationField>()->fieldValue.selectedChoice = choiceValue;
    return setValueChanged(std::move(field));
  }
  if (for_.typeCast<UserSingleSelectField>()) {
    Field field = for_;
    field.edit<UserSingleSelectField>()->fieldValue.selectedChoice = choiceValue;
    return setValueChanged(std::move(field));
  }
  if (for_.typeCast<UserMultiSelectField>()) {
    Field field = for_;
    field.edit<UserMultiSelectField>()->fieldValue.selectedChoices = choiceValues;
    return setValueChanged(std::move(field));
  }
  if (for_.typeCast<CRMField>()) return setValueChanged(setCRMValue(for_, task));
  if (for_.typeCast<CompositeFieldProtocol>() && !subFieldLinkName.empty()) {
    return setValueChanged(setCompositeValue(for_, task));
  }
  if (for_.typeCast<PhoneNumberField>()) return setValueChanged(setPhoneValue(for_, task));
  if (for_.typeCast<UrlField>()) return setValueChanged(setUrlValue(for_, task));
  if (for_.typeCast<ImageField>()) return setValueChanged(setImageValue(for_, task));
  if (for_.typeCast<MediaFieldProtocol>()) {
    Field field = for_;
    field.edit<MediaFieldProtocol>()->fieldValue = MediaFieldValue(std::nullopt, setValueMediaPath(value));
    return setValueChanged(std::move(field));
  }
  if (for_.typeCast<FileUploadField>()) {
    Field field = for_;
    field.edit<FileUploadField>()->fieldValue = MediaFieldValue(std::nullopt, setValueMediaPath(value));
    return setValueChanged(std::move(field));
  }
  if (for_.typeCast<ARField>()) return setValueChanged(setARValue(for_, task));
  return setValueByFieldType(for_, task);
}

ClearChoicesResult FormWorkFlowController::clearChoices(const std::optional<Field>& for_) {
  if (!for_) return {std::nullopt, false};
  Field field = *for_;
  if (field.typeCast<SingleSelectChoiceFieldProtocol>()) {
    SingleSelectChoiceFieldValue& value = field.edit<SingleSelectChoiceFieldProtocol>()->fieldValue;
    const bool nothingSelected = !value.selectedChoice.has_value();
    value.choices.clear();
    value.selectedChoice.reset();
    value.existingChoicesCleared = true;
    value.modifiedChoices.clear();
    return {std::move(field), nothingSelected};
  }
  if (field.typeCast<MultiSelectChoiceFieldProtocol>()) {
    MultiSelectChoiceFieldValue& value = field.edit<MultiSelectChoiceFieldProtocol>()->fieldValue;
    const bool nothingSelected = value.selectedChoices.empty();
    value.choices.clear();
    value.selectedChoices.clear();
    value.existingChoicesCleared = true;
    value.modifiedChoices.clear();
    return {std::move(field), nothingSelected};
  }
  return {std::move(field), false};
}

}  // namespace omcore
