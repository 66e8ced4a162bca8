/*
 * Reads a field's current or previous value without changing the field. getValue first switches on
 * the field's type code and then casts to the struct expected for it, so the code picks the shape
 * of the result and the struct supplies the data. The getPreviousValue functions skip the code and
 * go by the struct alone. The stored form of a value is obtained by running getValue and
 * converting its result.
 */
#include "omcore/form/model/FieldValueAccess.h"

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {

namespace {

// The text of a text kind: the first struct it is decides where the text lives.
std::string currentTextOf(const Field& field) {
  // The casts look at the struct and not at the type code, so a field with the password code on a
  // single-line struct still gives its text.
  if (const auto* single = field.typeCast<SingleLineFieldProtocol>()) return single->fieldValue.value();
  if (const auto* multi = field.typeCast<MultiLineFieldProtocol>()) return multi->fieldValue.value();
  if (const auto* date = field.typeCast<DateProtocol>()) return date->fieldValue.value();
  if (const auto* notes = field.typeCast<NotesField>()) return notes->htmlText;
  if (const auto* formula = field.typeCast<FormulaField>()) return formula->fieldValue.value();
  if (const auto* time = field.typeCast<TimeField>()) return time->fieldValue.value();
  if (const auto* quva = field.typeCast<QuvaField>()) {
    // A custom AI field without an inner value falls through to its own text.
    if (quva->isCustomQuvaField) {
      if (auto inner = quva->getCustomQuvaFieldValue()) return inner->value();
    }
    return quva->fieldValue.value();
  }
  // A text type code on a struct without text ends here, so getValue still returns a text value,
  // an empty one.
  return "";
}

// Tries the media protocol first, then the signature and file upload structs by name. A struct
// that is none of these gives an empty media value, so the caller's result keeps its media shape.
MediaFieldValue currentMediaOf(const Field& field) {
  if (const auto* media = field.typeCast<MediaFieldProtocol>()) return media->fieldValue;
  if (const auto* signature = field.typeCast<SignatureField>()) return signature->fieldValue;
  if (const auto* upload = field.typeCast<FileUploadField>()) return upload->fieldValue;
  return MediaFieldValue();
}

// Calls `make` only when the field's struct really is a `Kind`. With a mismatched type code the
// cast gives null and the result is noValueFound.
template <class Kind, class Make>
InputValues valueOfKind(const Field& field, Make make) {
  if (const auto* kind = field.typeCast<Kind>()) return make(*kind);
  return InputValues::noValueFound();
}

}  // namespace

InputValues getValue(const Field& field) {
  // There is no default branch, so compilers that warn about incomplete switches can point out a
  // new kind that has no case here.
  switch (field->fieldType()) {
    case FieldType::singleLine:
    case FieldType::multiLine:
    case FieldType::email:
    case FieldType::richText:
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::date:
    case FieldType::dateTime:
    case FieldType::formula:
    case FieldType::notes:
    case FieldType::time:
    case FieldType::password:
    case FieldType::quva:
      return InputValues::textFieldValue(currentTextOf(field));
    case FieldType::dropdown:
    case FieldType::radio:
      // Drop-down and radio are read through their common protocol, while the user and integration
      // kinds below are cast to their own structs.
      return valueOfKind<SingleSelectChoiceFieldProtocol>(
          field, [](const auto& kind) { return InputValues::singleSelectChoiceFieldValue(kind.fieldValue); });
    case FieldType::multiselect:
    case FieldType::checkbox:
      return valueOfKind<MultiSelectChoiceFieldProtocol>(
          field, [](const auto& kind) { return InputValues::multiSelectChoiceFieldValue(kind.fieldValue); });
    case FieldType::decisionBox:
      return valueOfKind<DecisionBox>(field,
                                      [](const auto& kind) { return InputValues::decisionFieldValue(kind.fieldValue.value); });
    case FieldType::url:
      return valueOfKind<UrlField>(field, [](const auto& kind) {
        return InputValues::urlFieldValue(kind.urlFieldValue.value(), kind.titleFieldValue.value(),
                                          kind.linkNameFieldValue.value());
      });
    // Written without valueOfKind because a mismatch must give an empty image value here, not
    // noValueFound.
    case FieldType::image: {
      if (const auto* image = field.typeCast<ImageField>()) return InputValues::imageFieldValue(image->imageFieldValue);
      return InputValues::imageFieldValue(ImageFieldValue());
    }
    case FieldType::fileUpload:
    case FieldType::signature:
    case FieldType::audio:
    case FieldType::video:
      return InputValues::mediaFieldValue(currentMediaOf(field));
    case FieldType::crm:
      // Only the selection is read. A field that holds records but has none selected gives a CRM
      // value with nothing in it.
      return valueOfKind<CRMField>(field, [](const auto& kind) { return InputValues::crmFieldValue(kind.selectedValue); });
    case FieldType::usersSingleSelect:
      return valueOfKind<UserSingleSelectField>(
          field, [](const auto& kind) { return InputValues::singleSelectChoiceFieldValue(kind.fieldValue); });
    case FieldType::integration:
      return valueOfKind<IntegrationField>(
          field, [](const auto& kind) { return InputValues::singleSelectChoiceFieldValue(kind.fieldValue); });
    case FieldType::usersMultiSelect:
      return valueOfKind<UserMultiSelectField>(
          field, [](const auto& kind) { return InputValues::multiSelectChoiceFieldValue(kind.fieldValue); });
    case FieldType::phoneNumber:
      return valueOfKind<PhoneNumberField>(field, [](const auto& kind) {
        // The country is optional. With "+91" selected and the number "222" the result holds both
        // texts; with no selection the country is "" and the number is still returned.
        const auto& country = kind.countryFieldValue.selectedChoice;
        return InputValues::phoneNumberFieldValue(country ? country->value : "", kind.numberFieldValue.value());
      });
    case FieldType::name:
    case FieldType::address:
      return valueOfKind<CompositeFieldProtocol>(
          field, [](const auto& kind) { return InputValues::compositeFieldValue(kind.subFields); });
    case FieldType::ar:
      return valueOfKind<ARField>(field, [](const auto& kind) { return InputValues::arFieldValue(kind.fieldValue); });
    // `picklist` and `newRadio` give no value here, although isSingleSelectField counts them as
    // choice kinds.
    case FieldType::autoNumber:
    case FieldType::subForm:
    case FieldType::externalLink:
    case FieldType::section:
    case FieldType::picklist:
    case FieldType::newRadio:
    case FieldType::unknown:
      return InputValues::noValueFound();
  }
  // Reached only if the type code is not one of the declared enumerators.
  return InputValues::noValueFound();
}

// Goes by the struct and ignores the type code, so a single-line struct with a decision code still
// gives its previous text while getValue finds no value. Formula and AI fields have no branch and
// give "", even when their text has changed.
std::string getPreviousValue(const Field& field) {
  if (const auto* single = field.typeCast<SingleLineFieldProtocol>()) return single->fieldValue.previousValue();
  if (const auto* multi = field.typeCast<MultiLineFieldProtocol>()) return multi->fieldValue.previousValue();
  if (const auto* date = field.typeCast<DateProtocol>()) return date->fieldValue.previousValue();
  if (const auto* time = field.typeCast<TimeField>()) return time->fieldValue.previousValue();
  if (const auto* notes = field.typeCast<NotesField>()) return notes->previousValue;
  if (const auto* phone = field.typeCast<PhoneNumberField>()) return phone->numberFieldValue.previousValue();
  return "";
}

std::optional<std::string> getPreviousValue(const Field& field, std::string_view forSubFieldLinkName) {
  const auto* composite = field.typeCast<CompositeFieldProtocol>();
  if (composite == nullptr) return std::nullopt;
  for (const SubField& subField : composite->subFields) {
    // The first part with the name settles the result: if it is a choice part, the search ends
    // with nothing instead of trying later parts.
    if (!String::canonicallyEqual(subFieldProtocol(subField).linkName, forSubFieldLinkName)) continue;
    if (const auto* text = std::get_if<TextSubField>(&subField)) return text->fieldValue.previousValue();
    return std::nullopt;
  }
  return std::nullopt;
}

// The stored value is built from the input value, not copied from the field, so a text that went
// from "a" to "b" comes out as "b" with an empty previous text.
std::optional<FieldValue> InputValues::getFieldValue(const Field& field) { return getFieldValue(getValue(field)); }

}  // namespace omcore
