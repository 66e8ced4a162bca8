/*
 * Implements the value that carries one field's input: a factory for each case, equality, and
 * conversion to and from the stored FieldValue. Equality first requires the same case and then
 * applies that case's own rule, with free text compared by canonical equivalence. The two
 * conversions do not mirror each other: a URL or phone number is stored as plain text and comes
 * back as a text value. Composite input has no single stored value, so an overload reads the parts
 * from the field instead.
 */
#include "omcore/form/model/InputValues.h"

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/URLUtil.h"

namespace omcore {

InputValues InputValues::textFieldValue(std::string fieldValue) { return {{}, TextFieldValueCase{std::move(fieldValue)}}; }
InputValues InputValues::decisionFieldValue(bool fieldValue) { return {{}, DecisionFieldValueCase{fieldValue}}; }
InputValues InputValues::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue fieldValue) {
  return {{}, SingleSelectChoiceFieldValueCase{std::move(fieldValue)}};
}
InputValues InputValues::multiSelectChoiceFieldValue(MultiSelectChoiceFieldValue fieldValue) {
  return {{}, MultiSelectChoiceFieldValueCase{std::move(fieldValue)}};
}
InputValues InputValues::mediaFieldValue(MediaFieldValue fieldValue) {
  return {{}, MediaFieldValueCase{std::move(fieldValue)}};
}
InputValues InputValues::imageFieldValue(ImageFieldValue fieldValue) {
  return {{}, ImageFieldValueCase{std::move(fieldValue)}};
}
InputValues InputValues::compositeFieldValue(std::vector<SubField> fieldValue) {
  return {{}, CompositeFieldValueCase{std::move(fieldValue)}};
}
InputValues InputValues::urlFieldValue(std::string url, std::string title, std::string linkName) {
  return {{}, UrlFieldValueCase{std::move(url), std::move(title), std::move(linkName)}};
}
InputValues InputValues::phoneNumberFieldValue(std::string countryCode, std::string number) {
  return {{}, PhoneNumberFieldValueCase{std::move(countryCode), std::move(number)}};
}
// An empty optional still makes a CRM value. It is not equal to noValueFound, since the cases
// differ, although getFieldValue turns both into nullopt.
InputValues InputValues::crmFieldValue(std::optional<CRMFieldValue> value) {
  return {{}, CrmFieldValueCase{std::move(value)}};
}
InputValues InputValues::arFieldValue(ARFieldValue fieldValue) { return {{}, ArFieldValueCase{std::move(fieldValue)}}; }
InputValues InputValues::noValueFound() { return {{}, NoValueFoundCase{}}; }

namespace {

// Spellings that Unicode holds equivalent count as the same input, for example é as one code point
// and as e with a combining accent, so text that was merely normalised does not look edited.
bool sameInputText(const std::string& a, const std::string& b) { return String::canonicallyEqual(a, b); }

// Two absent texts are equal, but an absent text and an empty one are not. The early return also
// guards the dereferences below.
bool sameOptionalInputText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return sameInputText(*a, *b);
}

bool sameMediaInput(const MediaFieldValue& a, const MediaFieldValue& b) {
  return sameOptionalInputText(a.sourcePath(), b.sourcePath()) || a.fileData == b.fileData;
}

bool sameImageInput(const ImageFieldValue& a, const ImageFieldValue& b) {
  return sameOptionalInputText(a.title, b.title) && sameOptionalInputText(a.link, b.link) &&
         sameOptionalInputText(a.sourcePath(), b.sourcePath());
}

// The model decides first: if neither side has one they are equal and the annotations are not
// looked at; if only one has, they differ.
bool sameARInput(const ARFieldValue& a, const ARFieldValue& b) {
  if (!a.model) return !b.model;
  return b.model && *a.model == *b.model && a.annotation == b.annotation;
}

// With both records present only id and value count, so a difference in another member would not
// show.
bool sameCRMInput(const std::optional<CRMFieldValue>& a, const std::optional<CRMFieldValue>& b) {
  if (!a || !b) return !a && !b;
  return sameInputText(a->id, b->id) && sameInputText(a->value, b->value);
}

// Sub-fields are paired by position; a pair of text or choice parts decides, other pairs are
// skipped, and no deciding pair at all means unequal.
bool sameCompositeInput(const std::vector<SubField>& left, const std::vector<SubField>& right) {
  // The size check also keeps right[index] within bounds in the loop.
  if (left.empty() || left.size() != right.size()) return false;
  bool decided = false;
  for (std::size_t index = 0; index < left.size(); ++index) {
    // Names are checked before the kind of part, so a mismatch refuses even a pair that would
    // otherwise be skipped. Order matters too: {city, zip} against {zip, city} fails at index 0.
    if (!sameInputText(subFieldProtocol(left[index]).linkName, subFieldProtocol(right[index]).linkName)) return false;
    const auto* leftText = std::get_if<TextSubField>(&left[index]);
    const auto* rightText = std::get_if<TextSubField>(&right[index]);
    if (leftText != nullptr && rightText != nullptr) {
      if (!sameInputText(leftText->fieldValue.value(), rightText->fieldValue.value())) return false;
      decided = true;
      continue;
    }
    const auto* leftChoice = std::get_if<SingleSelectChoiceSubField>(&left[index]);
    const auto* rightChoice = std::get_if<SingleSelectChoiceSubField>(&right[index]);
    if (leftChoice != nullptr && rightChoice != nullptr) {
      // Only the selection is compared, not what else the choice value holds.
      if (leftChoice->fieldValue.selectedChoice != rightChoice->fieldValue.selectedChoice) return false;
      decided = true;
    }
  }
  return decided;
}

}  // namespace

bool operator==(const InputValues& a, const InputValues& b) {
  using Case = InputValues::Case;
  // Past this point both sides hold the same case, which is what lets each branch dereference
  // getIf on b after switching on a alone.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Case::textFieldValue:
      return sameInputText(a.getIf<Case::textFieldValue>()->fieldValue, b.getIf<Case::textFieldValue>()->fieldValue);
    case Case::decisionFieldValue:
      return a.getIf<Case::decisionFieldValue>()->fieldValue == b.getIf<Case::decisionFieldValue>()->fieldValue;
    case Case::singleSelectChoiceFieldValue:
      return a.getIf<Case::singleSelectChoiceFieldValue>()->fieldValue.selectedChoice ==
             b.getIf<Case::singleSelectChoiceFieldValue>()->fieldValue.selectedChoice;
    case Case::multiSelectChoiceFieldValue:
      return a.getIf<Case::multiSelectChoiceFieldValue>()->fieldValue.selectedChoices ==
             b.getIf<Case::multiSelectChoiceFieldValue>()->fieldValue.selectedChoices;
    case Case::mediaFieldValue:
      return sameMediaInput(a.getIf<Case::mediaFieldValue>()->fieldValue, b.getIf<Case::mediaFieldValue>()->fieldValue);
    case Case::imageFieldValue:
      return sameImageInput(a.getIf<Case::imageFieldValue>()->fieldValue, b.getIf<Case::imageFieldValue>()->fieldValue);
    case Case::compositeFieldValue:
      return sameCompositeInput(a.getIf<Case::compositeFieldValue>()->fieldValue,
                                b.getIf<Case::compositeFieldValue>()->fieldValue);
    case Case::urlFieldValue: {
      const auto& left = *a.getIf<Case::urlFieldValue>();
      const auto& right = *b.getIf<Case::urlFieldValue>();
      return sameInputText(left.url, right.url) && sameInputText(left.title, right.title) &&
             sameInputText(left.linkName, right.linkName);
    }
    case Case::phoneNumberFieldValue: {
      const auto& left = *a.getIf<Case::phoneNumberFieldValue>();
      const auto& right = *b.getIf<Case::phoneNumberFieldValue>();
      return sameInputText(left.countryCode, right.countryCode) && sameInputText(left.number, right.number);
    }
    case Case::crmFieldValue:
      return sameCRMInput(a.getIf<Case::crmFieldValue>()->value, b.getIf<Case::crmFieldValue>()->value);
    case Case::arFieldValue:
      return sameARInput(a.getIf<Case::arFieldValue>()->fieldValue, b.getIf<Case::arFieldValue>()->fieldValue);
    case Case::noValueFound:
      return true;
  }
  return false;
}

// Converts one input into what a field stores. Choice, media, image and AR values pass through
// unchanged, while nullopt means there is no single value to store.
std::optional<FieldValue> InputValues::getFieldValue(const InputValues& fieldValue) {
  using C = InputValues::Case;
  switch (fieldValue.kind()) {
    case C::textFieldValue: return TextFieldValue(fieldValue.getIf<C::textFieldValue>()->fieldValue);
    case C::decisionFieldValue: return DecisionFieldValue(fieldValue.getIf<C::decisionFieldValue>()->fieldValue);
    case C::singleSelectChoiceFieldValue: return fieldValue.getIf<C::singleSelectChoiceFieldValue>()->fieldValue;
    case C::multiSelectChoiceFieldValue: return fieldValue.getIf<C::multiSelectChoiceFieldValue>()->fieldValue;
    case C::mediaFieldValue: return fieldValue.getIf<C::mediaFieldValue>()->fieldValue;
    case C::imageFieldValue: return fieldValue.getIf<C::imageFieldValue>()->fieldValue;
    case C::arFieldValue: return fieldValue.getIf<C::arFieldValue>()->fieldValue;
    case C::urlFieldValue: {
      const auto& url = *fieldValue.getIf<C::urlFieldValue>();
      // Only when all three parts are empty is the stored text empty; one filled part, such as a
      // title alone, is enough to have URLUtil build the text.
      if (url.url.empty() && url.title.empty() && url.linkName.empty()) return TextFieldValue("");
      return TextFieldValue(URLUtil::url(URLUtil::URLElements{url.url, url.title, url.linkName}));
    }
    case C::phoneNumberFieldValue: {
      const auto& phone = *fieldValue.getIf<C::phoneNumberFieldValue>();
      // Code and number are joined without a separator, "+49" and "123" giving "+49123", so the
      // border between them cannot be read back from the stored text.
      return TextFieldValue(phone.countryCode + phone.number);
    }
    case C::crmFieldValue: {
      const auto& crm = fieldValue.getIf<C::crmFieldValue>()->value;
      if (!crm) return std::nullopt;
      return *crm;
    }
    case C::compositeFieldValue:
    case C::noValueFound: return std::nullopt;
  }
  return std::nullopt;
}

// Collects the values of text and choice parts in order. Parts of another kind are left out, so
// the result can be shorter than subFields and its positions need not match theirs.
std::vector<FieldValue> InputValues::getFieldValue(const CompositeFieldProtocol& field) {
  std::vector<FieldValue> values;
  values.reserve(field.subFields.size());
  for (const SubField& subField : field.subFields) {
    if (const auto* text = std::get_if<TextSubField>(&subField)) {
      values.emplace_back(text->fieldValue);
    } else if (const auto* choice = std::get_if<SingleSelectChoiceSubField>(&subField)) {
      values.emplace_back(choice->fieldValue);
    }
  }
  return values;
}

// Wraps a stored value in the input case of its type, chosen at compile time. URL, phone and
// composite cases are never produced here, because no stored type maps to them.
InputValues getValue(const FieldValue& value) {
  return std::visit(
      [](const auto& stored) -> InputValues {
        using T = std::decay_t<decltype(stored)>;
        if constexpr (std::is_same_v<T, TextFieldValue>) {
          return InputValues::textFieldValue(stored.value());
        } else if constexpr (std::is_same_v<T, SingleSelectChoiceFieldValue>) {
          return InputValues::singleSelectChoiceFieldValue(stored);
        } else if constexpr (std::is_same_v<T, MultiSelectChoiceFieldValue>) {
          return InputValues::multiSelectChoiceFieldValue(stored);
        } else if constexpr (std::is_same_v<T, DecisionFieldValue>) {
          return InputValues::decisionFieldValue(stored.value);
        } else if constexpr (std::is_same_v<T, MediaFieldValue>) {
          return InputValues::mediaFieldValue(stored);
        } else if constexpr (std::is_same_v<T, ImageFieldValue>) {
          return InputValues::imageFieldValue(stored);
        } else if constexpr (std::is_same_v<T, CRMFieldValue>) {
          return InputValues::crmFieldValue(stored);
        } else {
          // The last branch accepts the AR value only, so adding another type to FieldValue stops
          // the build here until it gets a branch of its own.
          static_assert(std::is_same_v<T, ARFieldValue>);
          return InputValues::arFieldValue(stored);
        }
      },
      value);
}


}  // namespace omcore
