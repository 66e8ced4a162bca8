/*
 * Applies one set-value task to a form field, or empties a choice field, and hands back a changed
 * copy with a flag. setValue first tests which struct the field holds, in a fixed order, and
 * passes it to the helper for that kind; fields that match none of these go through a switch on
 * the type code. The helpers copy the given field, edit the copy and return it. The flag beside a
 * set field is false only when a formula already held the text, so a true flag does not prove that
 * anything changed.
 */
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
#include "omcore/workflow/internal/SharedSetters.h"

namespace omcore {
namespace detail {

namespace {

bool keyIsLoaded(const std::vector<Choice>& choices, std::string_view key) {
  return TaskMatching::firstChoiceWithKey(choices, key).has_value();
}

/// A choice part of a name or address field, found by display text ignoring case. Answers whether
/// the part took a choice.
bool setChoicePart(SingleSelectChoiceSubField& part, const std::vector<Choice>& choices, const Choice& choice,
                   const std::string& text, bool isAddress) {
  const std::vector<Choice>& offered = part.fieldValue.choices;
  // It is the task's key, not its value, that is compared with the offered display texts. On a hit
  // the task's own choice is stored, so with India offered and the key india, the part ends up
  // with the key india.
  if (!choice.key.empty() && !TaskMatching::choicesWithDisplayTextIgnoringCase(offered, choice.key).empty()) {
    part.fieldValue.selectedChoice = choice;
    return true;
  }
  // Reached when the key is empty or matches no offered text. An empty fallback key, or one that
  // is not offered either, leaves the part as it was and answers false.
  const Choice pair = setValueFallbackPair(choices, text);
  if (pair.key.empty()) return false;
  const std::vector<Choice> matches = TaskMatching::choicesWithDisplayTextIgnoringCase(offered, pair.key);
  if (matches.empty()) return false;
  // An address part takes the offered choice itself, with its own key and spelling; other parts
  // keep the pair that was looked up.
  part.fieldValue.selectedChoice = isAddress ? matches.front() : pair;
  return true;
}

bool showsSeconds(std::string_view timeDisplayOption) {
  // One letter s in either case is enough, so HH:mm:ss gives true and HH:mm gives false.
  return String::unicodeLowercased(timeDisplayOption).find('s') != std::string::npos;
}

}  // namespace

// The first listed choice wins even when a text is present. Without a list, the text with its HTML
// entities decoded serves as both key and value. With neither, the pair is empty, and callers must
// test for the empty key: setChoicePart then changes nothing, while setSingleChoice clears the
// selection.
Choice setValueFallbackPair(const std::vector<Choice>& choices, const std::string& text) {
  if (!choices.empty()) return choices.front();
  if (!text.empty()) {
    const std::string decoded = String::decodingHTMLEntities(text);
    return Choice::undecoded(decoded, decoded);
  }
  return Choice::undecoded("", "");
}

// The field must hold a multi-select struct, since the edit pointer is used without a test;
// setValue checks this before calling.
Field setMultipleChoiceSelection(const Field& given, const std::vector<Choice>& choices) {
  Field field = given;
  auto* multi = field.edit<MultiSelectChoiceFieldProtocol>();
  // An empty list clears the selection. A lookup field takes the list as it stands, without
  // comparing it with the loaded choices.
  if (choices.empty() || multi->isLookupField) {
    multi->fieldValue.selectedChoices = choices;
    return field;
  }
  // The listed choices the field has loaded, in the list's order, each key once; a list naming
  // none of them leaves the selection as it is.
  std::vector<Choice> selected;
  // With the keys a, b and c loaded, the list c, x, a, c selects c and then a: x fails the first
  // test, and the second c fails the second.
  for (const Choice& choice : choices) {
    if (!keyIsLoaded(multi->fieldValue.choices, choice.key)) continue;
    if (keyIsLoaded(selected, choice.key)) continue;
    selected.push_back(choice);
  }
  if (!selected.empty()) multi->fieldValue.selectedChoices = std::move(selected);
  return field;
}

// Returns nullopt when the field is none of these three kinds, which tells setValue to go on to
// its next test. The single kinds take the one choice and the multi kind takes the whole list,
// with no check against loaded choices, so an empty list empties a multi-user selection.
std::optional<Field> setPickedSelection(const Field& given, const std::vector<Choice>& choices, const Choice& choice) {
  Field field = given;
  if (auto* integration = field.edit<IntegrationField>()) {
    integration->fieldValue.selectedChoice = choice;
  } else if (auto* user = field.edit<UserSingleSelectField>()) {
    user->fieldValue.selectedChoice = choice;
  } else if (auto* users = field.edit<UserMultiSelectField>()) {
    users->fieldValue.selectedChoices = choices;
  } else {
    return std::nullopt;
  }
  return field;
}

Field setCRMSelection(const Field& given, const Choice& choice) {
  const auto* crm = given.typeCast<CRMField>();
  std::optional<CRMFieldValue> selected;
  // A record needs both an id and a value; if either is missing, an empty selection goes to the
  // setter.
  if (choice.key.empty() || choice.value.empty()) {
    selected.reset();
  } else if (auto known = TaskMatching::firstCRMValueWithId(crm->fieldValue, choice.key)) {
    // A record the field already knows under this id is preferred to a new one, which would carry
    // nothing but the id and the value.
    selected = std::move(known);
  } else {
    CRMFieldValue record;
    record.id = choice.key;
    record.value = choice.value;
    selected = std::move(record);
  }
  // If the model's setter refuses the value, the field comes back as given.
  auto changed = setValueFor(given, InputValues::crmFieldValue(std::move(selected)));
  return changed ? std::move(*changed) : given;
}

Field setCompositeSubField(const Field& given, const std::vector<Choice>& choices, const Choice& choice,
                           const std::string& text, const std::string& subFieldLinkName, bool withPreviousValues) {
  const auto* composite = given.typeCast<CompositeFieldProtocol>();
  // Positions are looked up in the given field and used on its copy, which has the same parts in
  // the same order. If several parts share the link name, only the first is set.
  const std::vector<std::size_t> positions =
      TaskMatching::subFieldPositionsWithLinkName(composite->subFields, subFieldLinkName);
  const bool isAddress = composite->fieldType() == FieldType::address;
  if (positions.empty()) {
    // An address's latitude and longitude are set under link names that are no parts.
    if (!isAddress) return given;
    auto changed = setValue(given, subFieldLinkName, FieldValue(TextFieldValue(text)));
    return changed ? std::move(*changed) : given;
  }
  Field field = given;
  SubField& part = field.edit<CompositeFieldProtocol>()->subFields[positions.front()];
  if (auto* textPart = std::get_if<TextSubField>(&part)) {
    textPart->fieldValue.setValue(text);
    // Writing the text to both places leaves the part with equal current and previous values.
    if (withPreviousValues) textPart->fieldValue.setPreviousValue(text);
  } else if (auto* choicePart = std::get_if<SingleSelectChoiceSubField>(&part)) {
    // The part must be set before withPreviousValues is tested, and the previous value follows
    // only if the part took a choice. A refused choice leaves both values untouched.
    if (setChoicePart(*choicePart, choices, choice, text, isAddress) && withPreviousValues) {
      choicePart->fieldValue.previousValue = choicePart->fieldValue.selectedChoice;
    }
  }
  return field;
}

Field setUrlText(const Field& given, const std::string& text) {
  Field field = given;
  auto* url = field.edit<UrlField>();
  url->urlFieldValue.setValue(text);
  // Title and link name are emptied first so that those of an earlier link cannot remain beside
  // the new address.
  url->titleFieldValue.setValue("");
  url->linkNameFieldValue.setValue("");
  // When the text parses as a link, its address replaces the raw text stored above, and a title or
  // link name is filled in only if the link has one. Otherwise the whole text stays as the
  // address.
  if (auto anchor = URLUtil::url(text)) {
    url->urlFieldValue.setValue(std::move(anchor->url));
    if (anchor->title) url->titleFieldValue.setValue(std::move(*anchor->title));
    if (anchor->linkName) url->linkNameFieldValue.setValue(std::move(*anchor->linkName));
  }
  return field;
}

Field setImageSource(const Field& given, const std::string& text) {
  Field field = given;
  auto* image = field.edit<ImageField>();
  std::string source = HTMLUtil::extractSourcePath(text);
  image->imageFieldValue = ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, source, std::nullopt,
                                           std::nullopt, std::nullopt);
  // The source is moved here, so this must come after the image value has been built from it.
  image->urlFieldValue.setValue(std::move(source));
  return field;
}

std::optional<std::string> mediaPathOfText(const std::string& text) {
  // An empty text becomes no path at all, not a path of length zero.
  if (text.empty()) return std::nullopt;
  return text;
}

// Gives nullopt for a field that is neither a date-time nor a time struct; the caller then leaves
// the field as given.
std::optional<std::string> normalizedTimeText(const Field& field, const std::string& text) {
  if (const auto* dateTime = field.typeCast<DateTimeField>()) {
    return TimeNormalizer::normalize(text, TimeNormalizer::FieldKind::dateTime, dateTime->dateTimeFormatProperties,
                                     showsSeconds(dateTime->timeDisplayOption));
  }
  if (const auto* time = field.typeCast<TimeField>()) {
    return TimeNormalizer::normalize(text, TimeNormalizer::FieldKind::time, time->dateTimeFormatProperties(),
                                     showsSeconds(time->timeDisplayOption));
  }
  return std::nullopt;
}

}  // namespace detail

namespace {

/// What one set-value task carries, under the names the steps below use.
struct SetValueTask {
  // The members are references to the arguments of setValue, so a task must not outlive that call.
  const std::vector<Choice>& choices;  // L
  const Choice& choice;                // (K, V)
  const std::string& text;             // t
  const std::string& subFieldLinkName; // S
  const std::optional<ARSet>& arSet;
};

FieldSetValueAdapter setValueChanged(Field field) { return {std::move(field), true}; }

Field setSingleChoice(Field field, const SetValueTask& task) {
  auto* single = field.edit<SingleSelectChoiceFieldProtocol>();
  SingleSelectChoiceFieldValue& value = single->fieldValue;
  const FieldType type = single->fieldType();
  const auto keyIsLoaded = [](const std::vector<Choice>& choices, std::string_view key) {
    return TaskMatching::firstChoiceWithKey(choices, key).has_value();
  };
  if (!task.choice.key.empty()) {
    // A lookup field accepts the choice without looking for its key among the loaded choices.
    if (single->isLookupField) {
      value.selectedChoice = task.choice;
      return field;
    }
    if (keyIsLoaded(value.choices, task.choice.key)) value.selectedChoice = task.choice;
    // This looks at the selection after the line above. A users field therefore takes a choice
    // that is not loaded only in place of a selection with a non-empty key; with nothing selected,
    // an unknown key changes nothing.
    if (value.selectedChoice && !value.selectedChoice->key.empty() && type == FieldType::usersSingleSelect) {
      value.selectedChoice = task.choice;
      value.choices.push_back(task.choice);
    }
    return field;
  }
  // Only a task without a key gets here, so the selection comes from the list or the text.
  const Choice pair = detail::setValueFallbackPair(task.choices, task.text);
  if (pair.key.empty()) {
    value.selectedChoice.reset();
  } else if (single->isLookupField || type == FieldType::crm) {
    value.selectedChoice = pair;
    // The pair joins the loaded choices so that the selection is also found among them.
    value.choices.push_back(pair);
  } else {
    // Say Red is selected and the text is Green, which is not loaded. The selection stays Red
    // here, then becomes Green if other choices are allowed. With nothing selected beforehand, it
    // stays empty in both cases.
    if (keyIsLoaded(value.choices, pair.key)) value.selectedChoice = pair;
    // A field that allows other values takes a text it does not offer in place of its selection.
    if (value.selectedChoice && !value.selectedChoice->key.empty() && single->allowOtherChoice) {
      value.selectedChoice = pair;
    }
  }
  return field;
}

Field setPhoneValue(Field field, const SetValueTask& task) {
  auto* phone = field.edit<PhoneNumberField>();
  if (task.text.starts_with('+')) {
    ParsedPhoneNumber parsed = PhoneCodeAssetHelper::parse(task.text);
    // The selected country is replaced only when the parser finds a calling code; the number is
    // replaced either way. A text without a leading plus never touches the country.
    if (parsed.callingCode) phone->countryFieldValue.selectedChoice = std::move(parsed.callingCode);
    phone->numberFieldValue.setValue(std::move(parsed.phoneNumber));
  } else {
    phone->numberFieldValue.setValue(task.text);
  }
  return field;
}

Field setARValue(Field field, const SetValueTask& task) {
  auto* ar = field.edit<ARField>();
  // Resetting first means that a missing or empty set leaves the field without a model. Of several
  // models only the first is used, and the annotation is dropped in every case.
  ar->fieldValue.model.reset();
  if (task.arSet && !task.arSet->models.empty()) ar->fieldValue.model = task.arSet->models.front();
  ar->fieldValue.annotation.clear();
  return field;
}

/// The text through the field model's setter (a text assignment: the replaced text moves into
/// the previous value); the field as given when the setter refuses it.
FieldSetValueAdapter setTextByModel(const Field& given, std::string text, bool hasEffect = true) {
  auto changed = setValueFor(given, InputValues::textFieldValue(std::move(text)));
  // On a refusal the flag is true, whatever hasEffect says.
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
    case FieldType::time:
      // A text that yields no normalized time is not stored, and the field keeps its value.
      if (auto normalized = detail::normalizedTimeText(given, task.text)) return setTextByModel(given, std::move(*normalized));
      break;
    case FieldType::decisionBox:
      // Only the word true, in any letter case, sets the box; yes, 1 or an empty text unset it.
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
        // A custom field never stores an empty text, since the default stands in for it; the field
        // is also disabled along with the assignment.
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
  // The struct tests come before the type code switch, so a field matched here is never judged by
  // its code.
  if (for_.typeCast<MultiSelectChoiceFieldProtocol>()) return setValueChanged(detail::setMultipleChoiceSelection(for_, choiceValues));
  if (for_.typeCast<SingleSelectChoiceFieldProtocol>()) return setValueChanged(setSingleChoice(for_, task));
  if (auto picked = detail::setPickedSelection(for_, choiceValues, choiceValue)) return setValueChanged(std::move(*picked));
  if (for_.typeCast<CRMField>()) return setValueChanged(detail::setCRMSelection(for_, choiceValue));
  // The link name picks the part to set. Without one, the field goes on to the tests below.
  // Passing false leaves the parts' previous values to their setters.
  if (for_.typeCast<CompositeFieldProtocol>() && !subFieldLinkName.empty()) {
    return setValueChanged(detail::setCompositeSubField(for_, choiceValues, choiceValue, value, subFieldLinkName, false));
  }
  if (for_.typeCast<PhoneNumberField>()) return setValueChanged(setPhoneValue(for_, task));
  if (for_.typeCast<UrlField>()) return setValueChanged(detail::setUrlText(for_, value));
  if (for_.typeCast<ImageField>()) return setValueChanged(detail::setImageSource(for_, value));
  if (for_.typeCast<MediaFieldProtocol>()) {
    Field field = for_;
    // The whole media value is replaced, so nothing of the old one is kept, and an empty text
    // leaves it without a path.
    field.edit<MediaFieldProtocol>()->fieldValue = MediaFieldValue(std::nullopt, detail::mediaPathOfText(value));
    return setValueChanged(std::move(field));
  }
  if (for_.typeCast<FileUploadField>()) {
    Field field = for_;
    field.edit<FileUploadField>()->fieldValue = MediaFieldValue(std::nullopt, detail::mediaPathOfText(value));
    return setValueChanged(std::move(field));
  }
  if (for_.typeCast<ARField>()) return setValueChanged(setARValue(for_, task));
  return setValueByFieldType(for_, task);
}

// The flag is true only for a choice field that had nothing selected before the call. No field, or
// a field of another kind, gives false, and the latter is returned unchanged.
ClearChoicesResult FormWorkFlowController::clearChoices(const std::optional<Field>& for_) {
  if (!for_) return {std::nullopt, false};
  Field field = *for_;
  if (field.typeCast<SingleSelectChoiceFieldProtocol>()) {
    SingleSelectChoiceFieldValue& value = field.edit<SingleSelectChoiceFieldProtocol>()->fieldValue;
    // Must be read before the reset below, after which the selection is always empty.
    const bool nothingSelected = !value.selectedChoice.has_value();
    value.choices.clear();
    value.selectedChoice.reset();
    value.existingChoicesCleared = true;
    value.modifiedChoices.clear();
    return {std::move(field), nothingSelected};
  }
  if (field.typeCast<MultiSelectChoiceFieldProtocol>()) {
    MultiSelectChoiceFieldValue& value = field.edit<MultiSelectChoiceFieldProtocol>()->fieldValue;
    // Taken before clearing, as in the single-select branch: two selected choices give false, none
    // gives true, even if choices were loaded.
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
