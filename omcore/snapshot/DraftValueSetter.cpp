/*
 * Writes one value of a saved draft into a form field and answers the changed copy with a flag
 * that tells whether the write had an effect. DraftParser::setValue tests the field against one
 * struct or protocol after another and the first match decides, so the order of its tests is part
 * of the behaviour. What no test takes goes to draftByKind, which switches on the field's type
 * code. The choice and image branches report an effect without comparing; phone, URL, media, AR
 * and text branches compare the old content with the new.
 */
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"
#include "omcore/workflow/internal/SharedSetters.h"

namespace omcore {
namespace {

// For branches that do not compare: the effect is true even when the value written is the one
// already held.
FieldSetValueAdapter draftSetValueChanged(Field field) { return {std::move(field), true}; }

bool draftTextsDiffer(const std::string& a, const std::string& b) { return !String::canonicallyEqual(a, b); }

/// A drop-down or radio. Unlike a script's value, a draft's choice is selected whether the field
/// has loaded its key or not: the draft holds what the user had chosen.
Field draftSingleChoice(const Field& given, const std::vector<Choice>& choices, const Choice& choice,
                        const std::string& text) {
  Field field = given;
  auto* single = field.edit<SingleSelectChoiceFieldProtocol>();
  SingleSelectChoiceFieldValue& value = single->fieldValue;
  const FieldType type = single->fieldType();
  // A choice with a key wins over the list and the text. A drop-down listing A and B, given Z,
  // selects Z and still lists A, B; outside lookups only a usersSingleSelect field also gets the
  // choice appended to its list.
  if (!choice.key.empty()) {
    value.selectedChoice = choice;
    if (!single->isLookupField && type == FieldType::usersSingleSelect) value.choices.push_back(choice);
    return field;
  }
  // Without a key the selection comes from the given list or the text; an answer with an empty key
  // clears what was selected.
  const Choice substitute = detail::setValueFallbackPair(choices, text);
  if (substitute.key.empty()) {
    value.selectedChoice.reset();
  } else if (single->isLookupField || type == FieldType::crm) {
    // A lookup or CRM-typed field also lists the substitute: a lookup listing A, given [C], ends
    // with A, C.
    value.selectedChoice = substitute;
    value.choices.push_back(substitute);
  } else {
    value.selectedChoice = substitute;
  }
  return field;
}

FieldSetValueAdapter draftPhone(const Field& given, const std::string& text) {
  Field field = given;
  auto* phone = field.edit<PhoneNumberField>();
  // Without a leading plus the text is the number alone, and the country choice stays as it was.
  if (!text.starts_with('+')) {
    const bool changed = draftTextsDiffer(phone->numberFieldValue.value(), text);
    phone->numberFieldValue.setValue(text);
    return {std::move(field), changed};
  }
  ParsedPhoneNumber parsed = PhoneCodeAssetHelper::parse(text);
  // Stays true unless the calling code equals the held one. With +91 and 9876543210 held,
  // +919876543210 is no change, while the same text over the number 12345 is one.
  bool changed = true;
  if (parsed.callingCode) {
    // A reference to the choice that is replaced below, so the comparison has to come before that
    // assignment.
    const auto& held = phone->countryFieldValue.selectedChoice;
    if (held && String::canonicallyEqual(held->value, parsed.callingCode->value)) {
      changed = draftTextsDiffer(phone->numberFieldValue.value(), parsed.phoneNumber);
    }
    phone->countryFieldValue.selectedChoice = parsed.callingCode;
    phone->countryFieldValue.previousValue = parsed.callingCode;
  }
  phone->numberFieldValue.setValue(std::move(parsed.phoneNumber));
  return {std::move(field), changed};
}

bool draftPathsDiffer(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // A path on one side only is a change; two absent paths are not.
  if (a.has_value() != b.has_value()) return true;
  return a && draftTextsDiffer(*a, *b);
}

FieldSetValueAdapter draftAR(const Field& given, const std::optional<ARSet>& arSet) {
  Field field = given;
  auto* ar = field.edit<ARField>();
  std::optional<ARModel> model;
  // Only the first model of the set counts. No set, or one without models, leaves the model empty
  // and so clears the held one.
  if (arSet && !arSet->models.empty()) model = arSet->models.front();
  const std::optional<ARModel>& held = ar->fieldValue.model;
  // Models are compared by name, not by id: a held Pump with id 1 and a given Pump with id 9
  // report no change, though the new model is stored. The flag is worked out before the move,
  // because held refers to the member that the move overwrites.
  const bool changed = model ? (!held || draftTextsDiffer(held->name, model->name)) : held.has_value();
  // The tags stay: they belong to the record, and a draft that names the same model keeps them.
  ar->fieldValue.model = std::move(model);
  return {std::move(field), changed};
}

/// A text written through the text value's setter; the effect is whether the text changed.
FieldSetValueAdapter draftText(Field field, TextFieldValue& (*valueOf)(Field&), const std::string& stored,
                               const std::string& compared) {
  TextFieldValue& value = valueOf(field);
  // Taken before the setter runs, since value refers into the field being edited.
  const bool changed = draftTextsDiffer(value.value(), compared);
  value.setValue(stored);
  return {std::move(field), changed};
}

// Matches the function pointer draftText takes. The edited struct is used without a test, so
// callers first check typeCast for the same T.
template <class T>
TextFieldValue& draftFieldValueOf(Field& field) {
  return field.edit<T>()->fieldValue;
}

// The type code picks the case and typeCast confirms the struct. When the two disagree, or the
// code has no case, the field comes back as given with the effect true.
FieldSetValueAdapter draftByKind(const Field& given, const std::string& text) {
  switch (given->fieldType()) {
    case FieldType::singleLine:
    case FieldType::email:
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::password:
      if (given.typeCast<SingleLineFieldProtocol>()) return draftText(given, draftFieldValueOf<SingleLineFieldProtocol>, text, text);
      break;
    case FieldType::multiLine:
    case FieldType::richText:
      if (given.typeCast<MultiLineFieldProtocol>()) return draftText(given, draftFieldValueOf<MultiLineFieldProtocol>, text, text);
      break;
    case FieldType::date:
      if (given.typeCast<DateProtocol>()) return draftText(given, draftFieldValueOf<DateProtocol>, text, text);
      break;
    case FieldType::dateTime:
      if (given.typeCast<DateTimeField>()) {
        // Stores the normalised text but compares the raw one: a field that holds 05-Mar-2026
        // 02:30 PM and is given the same text reports no effect, even if the stored form becomes
        // 14:30.
        return draftText(given, draftFieldValueOf<DateTimeField>, *detail::normalizedTimeText(given, text), text);
      }
      break;
    case FieldType::time:
      if (given.typeCast<TimeField>()) {
        return draftText(given, draftFieldValueOf<TimeField>, *detail::normalizedTimeText(given, text), text);
      }
      break;
    case FieldType::formula:
      if (given.typeCast<FormulaField>()) return draftText(given, draftFieldValueOf<FormulaField>, text, text);
      break;
    case FieldType::notes:
      if (given.typeCast<NotesField>()) {
        Field field = given;
        auto* notes = field.edit<NotesField>();
        const bool changed = draftTextsDiffer(notes->htmlText, text);
        notes->htmlText = text;
        notes->previousValue = text;
        return {std::move(field), changed};
      }
      break;
    case FieldType::quva:
      if (const auto* quva = given.typeCast<QuvaField>()) {
        // The result as the draft kept it: an empty text stays empty (no stand-in text).
        const std::string old =
            quva->isCustomQuvaField ? quva->getCustomQuvaFieldValue().value_or(TextFieldValue()).value() : quva->fieldValue.value();
        // The old text is copied out above, with an absent custom value counting as empty. If this
        // setter answers nothing, the field is returned unchanged with the effect true.
        auto changed = setValueFor(given, InputValues::textFieldValue(text));
        if (!changed) return {given, true};
        return {std::move(*changed), draftTextsDiffer(old, text)};
      }
      break;
    case FieldType::decisionBox:
      if (const auto* box = given.typeCast<DecisionBox>()) {
        // Only the word true, in any letter case, switches the box on; yes or an empty text
        // switches it off.
        const bool on = String::unicodeLowercased(text) == "true";
        Field field = given;
        const bool changed = box->fieldValue.value != on;
        field.edit<DecisionBox>()->fieldValue.value = on;
        return {std::move(field), changed};
      }
      break;
    default:
      break;
  }
  return {given, true};
}

}  // namespace

// Which argument counts depends on the branch: multiple choice reads choiceValues, CRM
// choiceValue, AR arSet and the text kinds value, while single choice weighs the choice, the list
// and the text.
FieldSetValueAdapter DraftParser::setValue(const Field& for_, const std::vector<Choice>& choiceValues,
                                           const Choice& choiceValue, const std::string& value,
                                           const std::string& subFieldLinkName, const std::optional<ARSet>& arSet) {
  if (for_.typeCast<MultiSelectChoiceFieldProtocol>()) {
    return draftSetValueChanged(detail::setMultipleChoiceSelection(for_, choiceValues));
  }
  if (for_.typeCast<SingleSelectChoiceFieldProtocol>()) {
    return draftSetValueChanged(draftSingleChoice(for_, choiceValues, choiceValue, value));
  }
  // An empty answer means this step does not take the field, and the tests below go on.
  if (auto picked = detail::setPickedSelection(for_, choiceValues, choiceValue)) {
    return draftSetValueChanged(std::move(*picked));
  }
  if (for_.typeCast<CRMField>()) return draftSetValueChanged(detail::setCRMSelection(for_, choiceValue));
  // A composite field without a part name passes on to the later tests.
  if (for_.typeCast<CompositeFieldProtocol>() && !subFieldLinkName.empty()) {
    return draftSetValueChanged(detail::setCompositeSubField(for_, choiceValues, choiceValue, value, subFieldLinkName, true));
  }
  if (for_.typeCast<PhoneNumberField>()) return draftPhone(for_, value);
  if (const auto* url = for_.typeCast<UrlField>()) {
    // Compares the held address with the text as given, before setUrlText works on it.
    const bool changed = draftTextsDiffer(url->urlFieldValue.value(), value);
    return {detail::setUrlText(for_, value), changed};
  }
  if (for_.typeCast<ImageField>()) return draftSetValueChanged(detail::setImageSource(for_, value));
  if (const auto* media = for_.typeCast<MediaFieldProtocol>()) {
    const auto path = detail::mediaPathOfText(value);
    const bool changed = draftPathsDiffer(path, media->fieldValue.sourcePath());
    Field field = for_;
    // Replaces the whole media value, so nothing of the old one remains beside the new path; an
    // empty text leaves no path.
    field.edit<MediaFieldProtocol>()->fieldValue = MediaFieldValue(std::nullopt, path);
    return {std::move(field), changed};
  }
  if (const auto* upload = for_.typeCast<FileUploadField>()) {
    const auto path = detail::mediaPathOfText(value);
    const bool changed = draftPathsDiffer(path, upload->fieldValue.sourcePath());
    Field field = for_;
    field.edit<FileUploadField>()->fieldValue = MediaFieldValue(std::nullopt, path);
    return {std::move(field), changed};
  }
  if (for_.typeCast<ARField>()) return draftAR(for_, arSet);
  return draftByKind(for_, value);
}

}  // namespace omcore
