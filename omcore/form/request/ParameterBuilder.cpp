/*
 * Encodes form values as JSON and turns encoded values into query parameter texts.
 * `constructFieldJSON` walks the fields in form order, handles the kinds with rules of their own
 * first, and passes the rest through `constructFieldData`, which picks the encoding by the kind of
 * value. An empty optional from there means that there is nothing to write, which is different
 * from an empty text, which is written as "". The methods keep no state between calls; the
 * instance ones only read the builder's form and flags.
 */
#include "omcore/form/request/ParameterBuilder.h"

#include <stdexcept>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "omcore/core/CoordinateText.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"

namespace omcore {

namespace {

/// Whether the text is wholly a base-10 integer: an optional sign and at least one digit.
bool isDecimalInteger(std::string_view text) {
  // At most one sign is removed, so "-5" passes while "+-5" and a lone "-" do not.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

/// The file-store descriptor of a file: one key per member present.
JSON fileStoreDescriptor(const FileNimbraValue& nimbra) {
  // Absent members leave their key out altogether instead of writing null.
  JSON object = JSON::object();
  if (nimbra.docName) object["docName"] = *nimbra.docName;
  if (nimbra.original) object["original"] = *nimbra.original;
  if (nimbra.fileSize) object["fileSize"] = *nimbra.fileSize;
  if (nimbra.low) object["low"] = *nimbra.low;
  if (nimbra.thumbImg) object["thumbImg"] = *nimbra.thumbImg;
  if (nimbra.docKey) object["docKey"] = *nimbra.docKey;
  // The server reads "source" as a number; a text that is none (or does not fit) is left out.
  if (nimbra.source && isDecimalInteger(*nimbra.source)) {
    // `std::stoll` alone would accept "12ab" as 12 and throw `std::invalid_argument` on a text
    // without digits. The check above rules out both, so only a number too large for 64 bits can
    // still throw, and then the key is left out.
    try {
      object["source"] = std::stoll(*nimbra.source);
    } catch (const std::out_of_range&) {
    }
  }
  if (nimbra.med) object["med"] = *nimbra.med;
  if (nimbra.status) object["status"] = *nimbra.status;
  if (nimbra.isImageField) object["isImageField"] = *nimbra.isImageField;
  return object;
}

// The file-store descriptor wins over the local path, so a file that has both is sent as an
// object. A file with neither is sent as "", not left out.
JSON mediaJSON(const MediaFieldValueProtocol& media) {
  if (media.nimbra) return fileStoreDescriptor(*media.nimbra);
  if (media.sourcePath()) return *media.sourcePath();
  return "";
}

JSON arJSON(const ARFieldValue& value) {
  JSON object = JSON::object();
  object["model"] = value.model ? value.model->name : std::string();
  // "annotation" changes its type with its content: an empty text when there are no tags,
  // otherwise an array with one object per tag.
  if (value.annotation.empty()) {
    object["annotation"] = "";
    return object;
  }
  JSON tags = JSON::array();
  for (const auto& tag : value.annotation) {
    JSON entry = JSON::object();
    entry["geometry"] = JSON{{"position", tag.geometry.position.toJson()}};
    entry["title"] = tag.title;
    entry["text"] = tag.text;
    entry["camera"] = JSON{{"position", tag.camera.position.toJson()}};
    tags.push_back(std::move(entry));
  }
  object["annotation"] = std::move(tags);
  return object;
}

/// A name or address value: each text part and each chosen part (its display text) under its link
/// name; unchosen parts left out.
JSON compositeJSON(const std::vector<SubField>& subFields) {
  JSON object = JSON::object();
  for (const auto& subField : subFields) {
    if (const auto* text = std::get_if<TextSubField>(&subField)) {
      object[text->linkName] = text->fieldValue.value();
    } else if (const auto* choice = std::get_if<SingleSelectChoiceSubField>(&subField)) {
      if (choice->fieldValue.selectedChoice) object[choice->linkName] = choice->fieldValue.selectedChoice->value;
    }
  }
  return object;
}

}  // namespace

void ParameterBuilder::writeCRMValue(JSON& object, const std::string& linkName, bool usersModule,
                                     const std::optional<JSON>& encoded) {
  // A CRM value is encoded as the array [id, display text]. Anything else, a missing value
  // included, counts as no record, and the keys are still written, as "". For the link name
  // "Owner" and the pair ["12", "Ann"], the users module gives "Owner": "12"; the other modules
  // give "Owner_ID": "12" and "Owner": "Ann".
  const bool pair = encoded && encoded->is_array() && encoded->size() == 2;
  if (usersModule) {
    object[linkName] = pair ? (*encoded)[0] : JSON("");
    return;
  }
  object[linkName + "_ID"] = pair ? (*encoded)[0] : JSON("");
  object[linkName] = pair ? (*encoded)[1] : JSON("");
}

std::optional<JSON> ParameterBuilder::constructFieldData(const InputValues& value) {
  using Case = InputValues::Case;
  switch (value.kind()) {
    case Case::textFieldValue:
      return JSON(value.getIf<Case::textFieldValue>()->fieldValue);
    case Case::decisionFieldValue:
      return JSON(value.getIf<Case::decisionFieldValue>()->fieldValue);
    case Case::singleSelectChoiceFieldValue: {
      const auto& selected = value.getIf<Case::singleSelectChoiceFieldValue>()->fieldValue.selectedChoice;
      // No choice gives "", so the key is still written; a multiple choice with nothing selected
      // likewise gives an empty array.
      return JSON(selected ? selected->key : std::string());
    }
    case Case::multiSelectChoiceFieldValue: {
      JSON keys = JSON::array();
      for (const auto& choice : value.getIf<Case::multiSelectChoiceFieldValue>()->fieldValue.selectedChoices) {
        keys.push_back(choice.key);
      }
      return keys;
    }
    case Case::mediaFieldValue:
      return mediaJSON(value.getIf<Case::mediaFieldValue>()->fieldValue);
    case Case::imageFieldValue:
      return mediaJSON(value.getIf<Case::imageFieldValue>()->fieldValue);
    case Case::compositeFieldValue:
      return compositeJSON(value.getIf<Case::compositeFieldValue>()->fieldValue);
    case Case::urlFieldValue: {
      const auto* url = value.getIf<Case::urlFieldValue>();
      JSON object = JSON::object();
      object["value"] = url->linkName;
      object["title"] = url->title;
      object["url"] = url->url;
      return object;
    }
    case Case::phoneNumberFieldValue: {
      const auto* phone = value.getIf<Case::phoneNumberFieldValue>();
      // A country picked but no number typed is no number.
      if (!phone->countryCode.empty() && phone->number.empty()) return JSON("");
      // The country code is put in front of the number and also passed on its own. It may be
      // empty: the number then goes in as it was typed.
      return JSON(
          PhoneCodeAssetHelper::normaliseForCallingCode(phone->countryCode + phone->number, phone->countryCode));
    }
    case Case::crmFieldValue: {
      const auto& record = value.getIf<Case::crmFieldValue>()->value;
      // `writeCRMValue` turns this missing value into empty texts, while other callers leave the
      // key out.
      if (!record) return std::nullopt;
      return JSON::array({record->id, record->value});
    }
    case Case::arFieldValue:
      return arJSON(value.getIf<Case::arFieldValue>()->fieldValue);
    case Case::noValueFound:
      return std::nullopt;
  }
  // Reached only if `kind()` gives a value outside the enumeration, since each case above returns.
  return std::nullopt;
}

JSON ParameterBuilder::constructFieldJSON() const {
  JSON data = JSON::object();
  for (const auto& field : form.fields()) {
    const auto type = field->fieldType();
    const auto& linkName = field->linkName();
    if (type == FieldType::notes || type == FieldType::section || type == FieldType::externalLink) continue;
    if (type == FieldType::formula) {
      if (!shouldIncludeFormulaFields) continue;
      if (auto encoded = constructFieldData(getValue(field))) data[linkName] = std::move(*encoded);
      continue;
    }
    // A subform has its own encoder, which builds the rows, so it must be caught before the
    // general path at the end of the loop.
    if (const auto* subForm = field.typeCast<SubFormField>()) {
      data[linkName] = constructFieldData(*subForm);
      continue;
    }
    if (const auto* crm = field.typeCast<CRMField>()) {
      // The encoded value is passed on even when it is missing, so that a CRM field without a
      // record still writes its keys as "".
      writeCRMValue(data, linkName, crm->moduleType == ModuleType::users, constructFieldData(getValue(field)));
      continue;
    }
    if (const auto* address = field.typeCast<AddressField>()) {
      auto encoded = constructFieldData(getValue(field));
      // The coordinates are added inside the address object, each as "" when unknown. An address
      // whose value is not encoded as an object has no place for them and falls through to the
      // general path below.
      if (encoded && encoded->is_object()) {
        (*encoded)[address->latitudeLinkname] = address->latitude ? coordinateText(*address->latitude) : "";
        (*encoded)[address->longitudeLinkName] = address->longitude ? coordinateText(*address->longitude) : "";
        data[linkName] = std::move(*encoded);
        continue;
      }
    } else if (const auto* quva = field.typeCast<QuvaField>(); quva && quva->isCustomQuvaField) {
      // Only a text value is written here; with a value of another kind the field is left out,
      // because the `continue` below skips the general path.
      const auto value = getValue(field);
      if (const auto* text = value.getIf<InputValues::Case::textFieldValue>()) {
        data[linkName] = text->fieldValue == QuvaField::quvaFieldEmptyDefaulValue() ? "" : text->fieldValue;
      }
      continue;
    }
    // Testing the optional keeps a field without a value out of the object; no null is written for
    // it.
    if (auto encoded = constructFieldData(getValue(field))) data[linkName] = std::move(*encoded);
  }
  return data;
}

std::string ParameterBuilder::getFieldLinkName(const FieldAccessPath& fieldAccessPath) {
  switch (fieldAccessPath.kind()) {
    case FieldAccessPath::Case::field:
    case FieldAccessPath::Case::compositeField:
      return fieldAccessPath.linkName();
    // The accessors change their meaning with the kind of path. Here `linkName()` is the subform
    // and `fieldLinkName()` the cell, so "Rows" and "City" give "Rows.City"; in the composite case
    // below, `linkName()` is the composite field and the subform has an accessor of its own.
    case FieldAccessPath::Case::subFormField:
      return fieldAccessPath.linkName() + "." + fieldAccessPath.fieldLinkName();
    case FieldAccessPath::Case::subFormCompositeField:
      return fieldAccessPath.subFormLinkName() + "." + fieldAccessPath.linkName();
  }
  return fieldAccessPath.linkName();
}

std::string ParameterBuilder::generateParameterFrom(const JSON& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_array()) {
    std::string joined;
    // A flag is needed because `joined` may still be empty after the first element: ["", "a"] must
    // give ",a".
    bool first = true;
    for (const auto& element : value) {
      // One element that is not a text makes the whole result "", not just that element.
      if (!element.is_string()) return "";
      if (!first) joined += ",";
      first = false;
      joined += element.get<std::string>();
    }
    return joined;
  }
  return "";
}

}  // namespace omcore
