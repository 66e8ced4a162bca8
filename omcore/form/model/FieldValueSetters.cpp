#include "omcore/form/model/FieldValueSetters.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/Error.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"

namespace omcore {

namespace {

// Every setter is written once, as a function that answers nothing where the value does not
// apply: the central setter uses them directly (refusal is common there, when a change set is
// combined into a form, and costs no exception), and the typed setters turn nothing into the error.

[[noreturn]] void throwCannotSetFieldValue() {
  throw Error(FormError::setValue(std::string(kCannotSetFieldValueMessage)));
}

Field orCannotSetFieldValue(std::optional<Field> field) {
  if (!field) throwCannotSetFieldValue();
  return std::move(*field);
}

// A copy of `field` with `change` applied to it as `T` (a kind or a family), or nothing when the
// field is not a `T`; the check comes first, so a refused field is never copied.
template <class T, class Change>
std::optional<Field> setterChangedCopy(const Field& field, Change&& change) {
  if (field.typeCast<T>() == nullptr) return std::nullopt;
  Field copy = field;
  std::forward<Change>(change)(*copy.edit<T>());
  return copy;
}

// How the text setter treats `setPreviousValue` for a type code.
enum class SetterPreviousText { honoured, ignored };

// Writes `text` by the assignment rule; when honoured and asked for, the previous text then
// becomes the new text as well.
void setterAssignText(TextFieldValue& value, std::string text, bool setPreviousValue, SetterPreviousText rule) {
  value.setValue(std::move(text));
  if (setPreviousValue && rule == SetterPreviousText::honoured) value.setPreviousValue(value.value());
}

// The text setter on a field whose text value is member `member` of `T`.
template <class T, class Member>
std::optional<Field> setterText(const Field& field, Member member, std::string text, bool setPreviousValue,
                                SetterPreviousText rule) {
  return setterChangedCopy<T>(field, [&](T& typed) {
    setterAssignText(typed.*member, std::move(text), setPreviousValue, rule);
  });
}

std::optional<Field> setterTextValue(const Field& field, std::string text, bool setPreviousValue) {
  constexpr auto honoured = SetterPreviousText::honoured;
  constexpr auto ignored = SetterPreviousText::ignored;
  switch (field.fieldBase().fieldType) {
    case FieldType::singleLine:
    case FieldType::email:
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::password:
      return setterText<SingleLineFieldProtocol>(field, &SingleLineFieldProtocol::fieldValue, std::move(text),
                                                 setPreviousValue, honoured);
    case FieldType::multiLine:
    case FieldType::richText:
      return setterText<MultiLineFieldProtocol>(field, &MultiLineFieldProtocol::fieldValue, std::move(text),
                                                setPreviousValue, honoured);
    case FieldType::date:
    case FieldType::dateTime:
      return setterText<DateProtocol>(field, &DateProtocol::fieldValue, std::move(text), setPreviousValue, honoured);
    case FieldType::time:
      return setterText<TimeField>(field, &TimeField::fieldValue, std::move(text), setPreviousValue, honoured);
    case FieldType::phoneNumber:
      return setterText<PhoneNumberField>(field, &PhoneNumberField::numberFieldValue, std::move(text),
                                          setPreviousValue, honoured);
    case FieldType::url:
      return setterText<UrlField>(field, &UrlField::urlFieldValue, std::move(text), setPreviousValue, ignored);
    case FieldType::formula:
      return setterText<FormulaField>(field, &FormulaField::fieldValue, std::move(text), setPreviousValue, ignored);
    case FieldType::notes:
      // Notes hold plain texts: a replacement, without the assignment rule.
      return setterChangedCopy<NotesField>(field, [&](NotesField& notes) {
        notes.htmlText = std::move(text);
        if (setPreviousValue) notes.previousValue = notes.htmlText;
      });
    case FieldType::quva:
      return setterChangedCopy<QuvaField>(field, [&](QuvaField& quva) {
        // A custom AI field shows its value through its inner field, which decides how the text
        // fits it; without a usable inner field that call leaves the field as it is.
        if (quva.isCustomQuvaField) {
          quva.setCustomQuvaFieldValue(TextFieldValue(std::move(text)));
        } else {
          quva.fieldValue.setValue(std::move(text));
        }
      });
    default: return std::nullopt;
  }
}

std::optional<Field> setterDecision(const Field& field, bool flag) {
  if (field.fieldBase().fieldType != FieldType::decisionBox) return std::nullopt;
  return setterChangedCopy<DecisionBox>(field, [&](DecisionBox& box) { box.fieldValue.value = flag; });
}

template <class T, class Value>
std::optional<Field> setterReplaceFieldValue(const Field& field, Value value) {
  return setterChangedCopy<T>(field, [&](T& typed) { typed.fieldValue = std::move(value); });
}

std::optional<Field> setterSingleChoice(const Field& field, SingleSelectChoiceFieldValue value) {
  switch (field.fieldBase().fieldType) {
    case FieldType::dropdown:
    case FieldType::radio: return setterReplaceFieldValue<SingleSelectChoiceFieldProtocol>(field, std::move(value));
    case FieldType::usersSingleSelect: return setterReplaceFieldValue<UserSingleSelectField>(field, std::move(value));
    case FieldType::integration: return setterReplaceFieldValue<IntegrationField>(field, std::move(value));
    default: return std::nullopt;
  }
}

std::optional<Field> setterMultiChoice(const Field& field, MultiSelectChoiceFieldValue value) {
  switch (field.fieldBase().fieldType) {
    case FieldType::multiselect:
    case FieldType::checkbox: return setterReplaceFieldValue<MultiSelectChoiceFieldProtocol>(field, std::move(value));
    case FieldType::usersMultiSelect: return setterReplaceFieldValue<UserMultiSelectField>(field, std::move(value));
    default: return std::nullopt;
  }
}

std::optional<Field> setterMedia(const Field& field, MediaFieldValue value) {
  switch (field.fieldBase().fieldType) {
    case FieldType::audio:
    case FieldType::video: return setterReplaceFieldValue<MediaFieldProtocol>(field, std::move(value));
    case FieldType::fileUpload: return setterReplaceFieldValue<FileUploadField>(field, std::move(value));
    case FieldType::signature: return setterReplaceFieldValue<SignatureField>(field, std::move(value));
    default: return std::nullopt;
  }
}

std::optional<Field> setterImage(const Field& field, ImageFieldValue value) {
  if (field.fieldBase().fieldType != FieldType::image) return std::nullopt;
  return setterChangedCopy<ImageField>(field, [&](ImageField& image) {
    image.imageFieldValue = std::move(value);
    const ImageFieldValue& stored = image.imageFieldValue;
    image.urlFieldValue.setValue(stored.sourcePath().value_or(std::string()));
    image.linkNameFieldValue.setValue(stored.link.value_or(std::string()));
    image.titleFieldValue.setValue(stored.title.value_or(std::string()));
  });
}

std::optional<Field> setterSubFields(const Field& field, std::vector<SubField> subFields) {
  const auto replace = [&](CompositeFieldProtocol& composite) { composite.subFields = std::move(subFields); };
  switch (field.fieldBase().fieldType) {
    case FieldType::name: return setterChangedCopy<NameField>(field, replace);
    case FieldType::address: return setterChangedCopy<AddressField>(field, replace);
    default: return std::nullopt;
  }
}

// The url, phone, CRM and AR cases of the central setter go by the struct the field is, not by
// its type code.

std::optional<Field> setterUrlParts(const Field& field, const InputValues::UrlFieldValueCase& parts) {
  // The link family is exactly the URL and image kinds.
  return setterChangedCopy<LinkFieldProtocol>(field, [&](LinkFieldProtocol& link) {
    link.linkNameFieldValue.setValue(parts.linkName);
    link.titleFieldValue.setValue(parts.title);
    link.urlFieldValue.setValue(parts.url);
  });
}

std::optional<Field> setterPhoneNumber(const Field& field, const InputValues::PhoneNumberFieldValueCase& phone) {
  return setterChangedCopy<PhoneNumberField>(field, [&](PhoneNumberField& phoneField) {
    phoneField.numberFieldValue.setValue(phone.number);
    // Several regions share some calling codes (+44: the United Kingdom, Guernsey, the Isle of Man,
    // Jersey). A field already in one of the code's regions stays there, so a value read from the
    // field and set back keeps its country; otherwise the code's main region is taken.
    std::optional<Choice>& selected = phoneField.countryFieldValue.selectedChoice;
    if (selected && PhoneCodeAssetHelper::callingCode(selected->key) == phone.countryCode) return;
    if (auto region = PhoneCodeAssetHelper::choiceForCallingCode(phone.countryCode)) selected = std::move(region);
  });
}

std::optional<Field> setterCRMRecord(const Field& field, const std::optional<CRMFieldValue>& record) {
  return setterChangedCopy<CRMField>(field, [&](CRMField& crm) { crm.selectedValue = record; });
}

std::optional<Field> setterARValue(const Field& field, const ARFieldValue& value) {
  return setterChangedCopy<ARField>(field, [&](ARField& ar) { ar.fieldValue = value; });
}

}  // namespace

std::optional<Field> setValueFor(const Field& field, const InputValues& value, bool setPreviousValue) {
  return std::visit(
      [&](const auto& payload) -> std::optional<Field> {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, InputValues::TextFieldValueCase>) {
          return setterTextValue(field, payload.fieldValue, setPreviousValue);
        } else if constexpr (std::is_same_v<Payload, InputValues::DecisionFieldValueCase>) {
          return setterDecision(field, payload.fieldValue);
        } else if constexpr (std::is_same_v<Payload, InputValues::SingleSelectChoiceFieldValueCase>) {
          return setterSingleChoice(field, payload.fieldValue);
        } else if constexpr (std::is_same_v<Payload, InputValues::MultiSelectChoiceFieldValueCase>) {
          return setterMultiChoice(field, payload.fieldValue);
        } else if constexpr (std::is_same_v<Payload, InputValues::MediaFieldValueCase>) {
          return setterMedia(field, payload.fieldValue);
        } else if constexpr (std::is_same_v<Payload, InputValues::ImageFieldValueCase>) {
          return setterImage(field, payload.fieldValue);
        } else if constexpr (std::is_same_v<Payload, InputValues::CompositeFieldValueCase>) {
          return setterSubFields(field, payload.fieldValue);
        } else if constexpr (std::is_same_v<Payload, InputValues::UrlFieldValueCase>) {
          return setterUrlParts(field, payload);
        } else if constexpr (std::is_same_v<Payload, InputValues::PhoneNumberFieldValueCase>) {
          return setterPhoneNumber(field, payload);
        } else if constexpr (std::is_same_v<Payload, InputValues::CrmFieldValueCase>) {
          return setterCRMRecord(field, payload.value);
        } else if constexpr (std::is_same_v<Payload, InputValues::ArFieldValueCase>) {
          return setterARValue(field, payload.fieldValue);
        } else {
          static_assert(std::is_same_v<Payload, InputValues::NoValueFoundCase>, "every case is handled");
          return std::nullopt;
        }
      },
      value.value);
}

Field setValue(const Field& field, std::string text, bool setPreviousValue) {
  return orCannotSetFieldValue(setterTextValue(field, std::move(text), setPreviousValue));
}

Field setDecisionValue(const Field& field, bool value) { return orCannotSetFieldValue(setterDecision(field, value)); }

Field setValue(const Field& field, SingleSelectChoiceFieldValue value) {
  return orCannotSetFieldValue(setterSingleChoice(field, std::move(value)));
}

Field setValue(const Field& field, MultiSelectChoiceFieldValue value) {
  return orCannotSetFieldValue(setterMultiChoice(field, std::move(value)));
}

Field setValue(const Field& field, MediaFieldValue value) {
  return orCannotSetFieldValue(setterMedia(field, std::move(value)));
}

Field setValue(const Field& field, ImageFieldValue value) {
  return orCannotSetFieldValue(setterImage(field, std::move(value)));
}

Field setValue(const Field& field, std::vector<SubField> subFields) {
  return orCannotSetFieldValue(setterSubFields(field, std::move(subFields)));
}

}  // namespace omcore
