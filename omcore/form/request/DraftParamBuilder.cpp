/*
 * Builds the JSON that stores a form as a draft. constructFieldJSONForDraft walks the fields, and
 * getJsonForField picks an entry function by kind; that function usually starts from the shared
 * flags of getCommonDictFor and adds the value that constructFieldData gives. A subform instead
 * runs rowCellEntry for each column of each row it keeps. Structured values are mostly stored as
 * JSON text inside the JSON, and where that text cannot be written each caller has its own
 * fallback: an empty text, the raw value, or no value at all. Nothing is kept between calls.
 */
#include "omcore/form/request/DraftParamBuilder.h"

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "omcore/core/CoordinateText.h"
#include "omcore/form/internal/SubFormRowCells.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/form/request/FormDraftKeys.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "omcore/platform/Diagnostics.h"

namespace omcore {

namespace {

using Keys = FormDraftKeys;
using Case = InputValues::Case;

std::string key(std::string_view text) { return std::string(text); }

/// Images the platform shares from another record live under this folder; the draft keeps only
/// their file name.
constexpr std::string_view kSharedImageFolder = "/sharedBy/appLinkName/viewLinkName/fieldName/image/";

/// The value as compact JSON text; nothing when the writer refuses it (a text that is no UTF-8).
std::optional<std::string> jsonText(const JSON& value, int indent = -1) {
  try {
    // An indent of -1 gives a single line, while 0 or more adds line breaks. The default error
    // handler throws on invalid UTF-8 instead of replacing the bytes.
    return value.dump(indent);
  } catch (const JSON::exception&) {
    return std::nullopt;
  }
}

// An empty object counts as a map of texts, so a value without parts is still stored as text. One
// null or number among the members makes the answer false.
bool isMapOfTexts(const JSON& value) {
  if (!value.is_object()) return false;
  for (const auto& member : value) {
    if (!member.is_string()) return false;
  }
  return true;
}

// An empty array passes too, so an empty selection becomes the text of an empty list.
bool isListOfTexts(const JSON& value) {
  if (!value.is_array()) return false;
  for (const auto& element : value) {
    if (!element.is_string()) return false;
  }
  return true;
}

/// The piece after the last "/": the whole text without one, "" when it ends with one.
std::string lastComponent(const std::string& text) {
  // "a/b.png" gives "b.png". Only the forward slash separates; a backslash stays part of the name.
  const auto slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Shallow: a member of the same name in into is replaced, not combined. Callers pass objects on
// both sides.
void merge(JSON& into, const JSON& from) {
  for (const auto& [name, member] : from.items()) into[name] = member;
}

/// The users module's record: the e-mail and name pairs (a later pair winning), the id and the
/// display text, as JSON text; nothing when the text cannot be written.
std::optional<std::string> usersRecordText(const CRMFieldValue& record) {
  JSON map = JSON::object();
  for (const Choice& pair : record.keyValuePairs) {
    // Only two pair keys are taken over, and both are renamed: emailKey is stored as emailIdKey,
    // fullNameKey as userNameKey. Other pairs are dropped.
    if (pair.key == Keys::emailKey) {
      map[key(Keys::emailIdKey)] = pair.value;
    } else if (pair.key == Keys::fullNameKey) {
      map[key(Keys::userNameKey)] = pair.value;
    }
  }
  map[key(Keys::choiceIDKey)] = record.id;
  // The display text goes under valueKey here, whereas constructFieldData writes a record's text
  // under choiceTextKey.
  map[key(Keys::valueKey)] = record.value;
  return jsonText(map);
}

// Describes a model inside a modified set. Unlike the model map of constructFieldData, it lists
// the markers and keeps the id as a number instead of a text.
JSON arModelObject(const ARModel& model) {
  JSON object = JSON::object();
  object[key(Keys::arModelName)] = model.name;
  object[key(Keys::arModelId)] = model.id;
  object[key(Keys::arMarkers)] = model.markerFilePaths;
  object["thumbnail_file_key"] = model.thumbnailFilePath;
  object[key(Keys::arModelFileKey)] = model.modelPath;
  object[key(Keys::arModelFileUrl)] = model.modelFileURL;
  return object;
}

JSON arSetObject(const ARSet& set) {
  JSON object = JSON::object();
  object[key(Keys::arSetId)] = set.id;
  object[key(Keys::arSetType)] = rawValue(set.type);
  object[key(Keys::arSetName)] = set.name;
  // Starts as an array so that a set without models is written as an empty list rather than null.
  JSON models = JSON::array();
  for (const ARModel& model : set.models) models.push_back(arModelObject(model));
  object[key(Keys::arModels)] = std::move(models);
  return object;
}

/// An AR value's entry once its model map `d` is known: the model as pretty-printed JSON text,
/// the cleared flag and, where asked, the modified sets. Nothing when the model cannot be
/// written: the entry then keeps only what it held.
bool addARMembers(JSON& entry, const JSON& d, const ARFieldValue& value, bool alwaysListModifiedSets) {
  try {
    // The right side of the assignment runs first, so a throwing dump leaves no null member behind
    // in entry. The later members are added only once this has worked.
    entry[key(Keys::fieldValueKey)] = d.dump(2);
  } catch (const JSON::exception& error) {
    detail::warn("drafts", std::string("Error converting dictionary to JSON: ") + error.what());
    return false;
  }
  entry["clear_existing_choices"] = value.existingChoicesCleared;
  // Form fields pass true and so list the sets even when there are none; subform cells pass false
  // and leave the member out when it would be empty.
  if (alwaysListModifiedSets || !value.modifiedChoices.empty()) {
    JSON sets = JSON::array();
    for (const ARSet& set : value.modifiedChoices) sets.push_back(arSetObject(set));
    entry["modified_choices"] = std::move(sets);
  }
  return true;
}

/// The members an image value adds to its entry (its "image_type" and "field_value"). `s` is the
/// text the value's path gives.
void addImageMembers(JSON& entry, const ImageFieldValue& image, const std::string& s) {
  const auto& sourcePath = image.sourcePath();
  // The order of these tests decides the form. Without a path, or with file data at hand, only the
  // file name is kept, whatever folder the path names.
  if (!sourcePath || image.fileData) {
    entry[key(Keys::imageType)] = std::to_string(value(FormDraftImageType::fileName));
    entry[key(Keys::fieldValueKey)] = lastComponent(s);
  } else if (s.starts_with(kSharedImageFolder)) {
    // A path of the shared folder followed by "a.png" gives type "2" and "a.png". The last branch
    // would give type "1" and the complete path, as it does for "/data/a.png".
    entry[key(Keys::imageType)] = std::to_string(value(FormDraftImageType::fileName));
    entry[key(Keys::fieldValueKey)] = lastComponent(s);
  } else if (image.nimbra) {
    // This form carries no image type. If its JSON cannot be written, the path text takes its
    // place.
    entry[key(Keys::fieldValueKey)] = jsonText(image.nimbra->encodedJSON()).value_or(s);
  } else {
    entry[key(Keys::imageType)] = std::to_string(value(FormDraftImageType::fullPath));
    entry[key(Keys::fieldValueKey)] = s;
  }
}

/// The integration entry: the chosen record's id and text, then the entry so far as its own
/// "field_value".
void addIntegrationMembers(JSON& entry, const std::optional<Choice>& selected) {
  if (selected) {
    entry[key(Keys::choiceIDKey)] = selected->key;
    entry[key(Keys::choiceTextKey)] = selected->value;
  }
  // The text is made before its own member is added, so it holds the flags, id and choice text but
  // not itself. With no choice and no flags it is the text of an empty object. If it cannot be
  // written, the entry has no field value.
  if (auto text = jsonText(entry)) entry[key(Keys::fieldValueKey)] = std::move(*text);
}

std::optional<JSON> urlEntry(const Field& field) {
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  const auto data = DraftParamBuilder::constructFieldData(getValue(field));
  // The three URL parts are merged flat into the entry, beside the flags. The address lands under
  // the field value key because constructFieldData already names it so.
  if (data && data->is_object()) merge(entry, *data);
  return entry;
}

JSON crmEntry(const Field& field, const CRMField& crm) {
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  // Set first, so that a missing record, or one that cannot be written, leaves an empty text
  // rather than no member.
  entry[key(Keys::fieldValueKey)] = "";
  const InputValues value = getValue(field);
  if (crm.moduleType == ModuleType::users) {
    // Two levels can be empty: the value may be of another case, or it may be a CRM value without
    // a chosen record.
    const auto* record = value.getIf<Case::crmFieldValue>();
    if (record != nullptr && record->value) {
      if (auto text = usersRecordText(*record->value)) entry[key(Keys::fieldValueKey)] = std::move(*text);
    }
    return entry;
  }
  // For other modules constructFieldData has already turned the record into JSON text, so it is
  // stored as it comes.
  if (const auto data = DraftParamBuilder::constructFieldData(value); data && data->is_string()) {
    entry[key(Keys::fieldValueKey)] = *data;
  }
  return entry;
}

JSON usersEntry(const Field& field) {
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  entry[key(Keys::fieldValueKey)] = "";
  const InputValues value = getValue(field);
  if (const auto* many = value.getIf<Case::multiSelectChoiceFieldValue>()) {
    if (!many->fieldValue.selectedChoices.empty()) {
      JSON keys = JSON::array();
      // Several users are stored as the JSON text of a key list, a single user as the bare key:
      // keys 3 and 5 give a list text with both, key 3 alone gives just "3".
      for (const Choice& choice : many->fieldValue.selectedChoices) keys.push_back(choice.key);
      if (auto text = jsonText(keys)) entry[key(Keys::fieldValueKey)] = std::move(*text);
    }
  } else if (const auto* one = value.getIf<Case::singleSelectChoiceFieldValue>()) {
    if (one->fieldValue.selectedChoice) entry[key(Keys::fieldValueKey)] = one->fieldValue.selectedChoice->key;
  }
  return entry;
}

std::optional<JSON> addressEntry(const Field& field, const AddressField& address) {
  auto data = DraftParamBuilder::constructFieldData(getValue(field));
  // Tested before the coordinates are added below. Returning nothing sends the field to
  // genericEntry, which writes it without coordinates.
  if (!data || !isMapOfTexts(*data)) return std::nullopt;
  (*data)[address.latitudeLinkname] = address.latitude ? coordinateText(*address.latitude) : "";
  (*data)[address.longitudeLinkName] = address.longitude ? coordinateText(*address.longitude) : "";
  // The coordinates are already part of the data by now, so they travel inside the text under
  // their own link names, empty when not set. If the text cannot be written, only the flags
  // remain.
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  if (auto text = jsonText(*data)) entry[key(Keys::fieldValueKey)] = std::move(*text);
  return entry;
}

std::optional<JSON> choiceEntry(const Field& field) {
  const InputValues value = getValue(field);
  const auto data = DraftParamBuilder::constructFieldData(value);
  if (!data) return std::nullopt;
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  // Puts the cleared flag and the modified choices next to the value, so a restored draft can tell
  // a changed choice list from the original one.
  merge(entry, DraftParamBuilder::getChoiceFieldData(value));
  std::optional<std::string> text;
  if (isListOfTexts(*data)) text = jsonText(*data);
  // Only a list of texts is turned into JSON text. A single choice's text, or a list that cannot
  // be written, is stored as the value it is.
  entry[key(Keys::fieldValueKey)] = text ? JSON(std::move(*text)) : *data;
  return entry;
}

std::optional<JSON> arEntry(const Field& field, const ARField& ar) {
  const auto data = DraftParamBuilder::constructFieldData(getValue(field));
  // A field without a model gives an empty text here, not an object, so it falls through to
  // genericEntry, which stores that empty text.
  if (!data || !data->is_object()) return std::nullopt;
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  // Works on a copy, so that a model that cannot be written still leaves the plain entry to
  // return.
  JSON withModel = entry;
  if (!addARMembers(withModel, *data, ar.fieldValue, true)) return entry;
  return withModel;
}

std::optional<JSON> imageEntry(const Field& field) {
  const InputValues value = getValue(field);
  const auto data = DraftParamBuilder::constructFieldData(value);
  // An image without a path may give encoded JSON that is not a text; genericEntry then stores it.
  if (!data || !data->is_string()) return std::nullopt;
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  const auto* image = value.getIf<Case::imageFieldValue>();
  if (image == nullptr) {
    entry[key(Keys::fieldValueKey)] = *data;
    return entry;
  }
  // The text passed on is the full path when there is one; addImageMembers decides how much of it
  // to keep.
  addImageMembers(entry, image->fieldValue, data->get<std::string>());
  return entry;
}

JSON mediaEntry(const Field& field, const MediaFieldValue& media) {
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  // Takes the path from the media value directly, since constructFieldData would cut it down to
  // the file name.
  entry[key(Keys::fieldValueKey)] = media.sourcePath().value_or("");
  return entry;
}

JSON genericEntry(const Field& field) {
  const auto data = DraftParamBuilder::constructFieldData(getValue(field));
  // Without data the result is an empty object that lacks even the flags, yet the field still
  // appears in the draft under its link name.
  if (!data) return JSON::object();
  JSON entry = DraftParamBuilder::getCommonDictFor(field, false);
  std::optional<std::string> text;
  // Maps of texts become JSON text; any other shape is stored unchanged.
  if (isMapOfTexts(*data)) text = jsonText(*data);
  entry[key(Keys::fieldValueKey)] = text ? JSON(std::move(*text)) : *data;
  return entry;
}

// --- Subform cells.

std::optional<JSON> integrationCell(const Field& column, const FieldValue* cell) {
  JSON entry = DraftParamBuilder::getCommonDictFor(column, false);
  std::optional<Choice> selected;
  if (cell != nullptr) {
    if (const auto* choice = std::get_if<SingleSelectChoiceFieldValue>(cell)) {
      // A choice value with nothing chosen leaves the cell out. With no cell value, or one of
      // another type, the entry is still written, just without an id and text.
      if (!choice->selectedChoice) return std::nullopt;
      selected = choice->selectedChoice;
    }
  }
  addIntegrationMembers(entry, selected);
  return entry;
}

std::optional<JSON> crmCell(const Field& column, const FieldValue* cell) {
  // A row that holds no value for the column leaves the cell out, whereas a value that gives no
  // text is stored as an empty one.
  if (cell == nullptr) return std::nullopt;
  JSON entry = DraftParamBuilder::getCommonDictFor(column, false);
  const auto* crm = column.typeCast<CRMField>();
  if (crm != nullptr && crm->moduleType == ModuleType::users) {
    entry[key(Keys::fieldValueKey)] = DraftParamBuilder::getCrmFieldValue(cell, true);
  } else {
    const auto data = DraftParamBuilder::constructSubFormFieldValueData(FieldType::crm, cell);
    entry[key(Keys::fieldValueKey)] = data && data->is_string() ? *data : JSON("");
  }
  return entry;
}

JSON urlCell(const Field& column, const FieldValue* cell) {
  JSON entry = DraftParamBuilder::getCommonDictFor(column, false);
  const auto* text = detail::cellText(cell);
  // The cell keeps the link as one anchor text, which is split here into its parts. A text that
  // does not start like an anchor takes the path below, with three empty members.
  if (const auto anchor = text ? URLUtil::url(*text) : std::nullopt) {
    entry[key(Keys::fieldValueKey)] = anchor->url;
    // The title is written only if the anchor has one, while the link name is always written,
    // empty if absent.
    if (anchor->title) entry[key(Keys::urlFieldTitleKey)] = *anchor->title;
    entry[key(Keys::urlFieldLinkNameKey)] = anchor->linkName.value_or("");
    return entry;
  }
  entry[key(Keys::fieldValueKey)] = "";
  entry[key(Keys::urlFieldTitleKey)] = "";
  entry[key(Keys::urlFieldLinkNameKey)] = "";
  return entry;
}

JSON imageCell(const Field& column, const FieldValue* cell) {
  JSON entry = DraftParamBuilder::getCommonDictFor(column, false);
  const auto* image = cell ? std::get_if<ImageFieldValue>(cell) : nullptr;
  // Without an image value the cell has flags only and no field value. An image without a path
  // passes an empty text, which ends up as an empty file name.
  if (image != nullptr) addImageMembers(entry, *image, image->sourcePath().value_or(""));
  return entry;
}

std::optional<JSON> arCell(const Field& column, const FieldValue* cell) {
  const auto* ar = cell ? std::get_if<ARFieldValue>(cell) : nullptr;
  if (ar == nullptr) return std::nullopt;
  JSON entry = DraftParamBuilder::getCommonDictFor(column, false);
  // Wrapping the cell value lets cells and form fields share the same model map.
  const auto data = DraftParamBuilder::constructFieldData(InputValues::arFieldValue(*ar));
  if (data && data->is_object()) {
    JSON withModel = entry;
    // Here a model that cannot be written drops the whole cell, while arEntry would keep the
    // flags.
    if (!addARMembers(withModel, *data, *ar, false)) return std::nullopt;
    return withModel;
  }
  // Reached when the value has no model, as constructFieldData then gives an empty text instead of
  // an object.
  entry[key(Keys::fieldValueKey)] = "";
  return entry;
}

JSON compositeCell(const Field& column, const std::string& subFormLinkName, const SubFormEntry& row) {
  JSON parts = detail::compositeCellParts(column, subFormLinkName, row);
  JSON entry = DraftParamBuilder::getCommonDictFor(column, false);
  auto text = jsonText(parts);
  // Falls back to the parts as a plain object when they cannot be written as text.
  entry[key(Keys::fieldValueKey)] = text ? JSON(std::move(*text)) : std::move(parts);
  return entry;
}

/// The cell of one column in one row, by the column's kind; nothing where the row leaves it out.
std::optional<JSON> rowCellEntry(const Field& column, const std::string& subFormLinkName, const SubFormEntry& row) {
  const auto type = column->fieldType();
  // These two kinds store no value in a row, only the flags.
  if (type == FieldType::signature || type == FieldType::autoNumber) {
    return DraftParamBuilder::getCommonDictFor(column, false);
  }
  // Handled before the single-cell lookup, because a composite column collects its parts from the
  // row itself.
  if (column.typeCast<CompositeFieldProtocol>() != nullptr) return compositeCell(column, subFormLinkName, row);
  const FieldValue* cell =
      detail::rowCell(row, FieldAccessPath::subFormField(subFormLinkName, row.entryId, column->linkName()));
  if (type == FieldType::integration) {
    // The type alone is not enough: a column that is not an IntegrationField is left out of the
    // row.
    if (column.typeCast<IntegrationField>() == nullptr) return std::nullopt;
    return integrationCell(column, cell);
  }
  if (type == FieldType::crm) return crmCell(column, cell);
  if (type == FieldType::url) return urlCell(column, cell);
  if (column.typeCast<ImageField>() != nullptr) return imageCell(column, cell);
  if (column.typeCast<ARField>() != nullptr) return arCell(column, cell);
  JSON entry = DraftParamBuilder::getCommonDictFor(column, false);
  // The remaining kinds are converted by type. If there is no data, the cell keeps its flags and
  // gets no field value.
  if (auto data = DraftParamBuilder::constructSubFormFieldValueData(type, cell)) {
    entry[key(Keys::fieldValueKey)] = std::move(*data);
  }
  return entry;
}

}  // namespace

// These numbers go into the draft, written as the texts "1" and "2" by addImageMembers.
std::int64_t value(FormDraftImageType type) noexcept { return type == FormDraftImageType::fullPath ? 1 : 2; }

JSON DraftParamBuilder::getCommonDictFor(const Field& field, bool isHiddenKeyRequired) {
  JSON entry = JSON::object();
  if (!field->errorMessage().empty()) entry[key(Keys::errorMsgKey)] = field->errorMessage();
  if (field->isDisabled()) entry[key(Keys::isDisabledKey)] = true;
  // The other flags appear only when they apply, but this one can also be written as false: a
  // visible field with isHiddenKeyRequired set gets an explicit false. The callers in this builder
  // pass false, so visible fields carry no such key.
  if (field->isHidden() || isHiddenKeyRequired) entry[key(Keys::isHiddenKey)] = field->isHidden();
  return entry;
}

JSON DraftParamBuilder::getChoiceFieldData(const InputValues& value) {
  bool cleared = false;
  // Points into value instead of copying the list, so it is valid only as long as value is.
  const std::vector<Choice>* modified = nullptr;
  if (const auto* one = value.getIf<Case::singleSelectChoiceFieldValue>()) {
    cleared = one->fieldValue.existingChoicesCleared;
    modified = &one->fieldValue.modifiedChoices;
  } else if (const auto* many = value.getIf<Case::multiSelectChoiceFieldValue>()) {
    cleared = many->fieldValue.existingChoicesCleared;
    modified = &many->fieldValue.modifiedChoices;
  } else {
    return JSON::object();
  }
  JSON data = JSON::object();
  // Absent means not cleared; AR entries differ and write this flag in both states.
  if (cleared) data["clear_existing_choices"] = true;
  if (modified->empty()) return data;
  JSON list = JSON::array();
  for (const Choice& choice : *modified) {
    // Each inner pair begins with a string, which makes the JSON library build an object with two
    // members rather than an array of arrays.
    list.push_back(JSON{{key(Keys::choiceIDKey), choice.key}, {key(Keys::choiceTextKey), choice.value}});
  }
  data["modified_choices"] = std::move(list);
  return data;
}

// Gives the value in the shape the entry functions test for: a text, a list or an object. An empty
// optional means there is nothing to store, which callers treat differently from an empty text.
std::optional<JSON> DraftParamBuilder::constructFieldData(const InputValues& value) {
  switch (value.kind()) {
    // Texts, choices and phone numbers travel as in the request bodies.
    case Case::textFieldValue:
    case Case::singleSelectChoiceFieldValue:
    case Case::multiSelectChoiceFieldValue:
    case Case::phoneNumberFieldValue:
      return ParameterBuilder::constructFieldData(value);
    case Case::decisionFieldValue:
      // Written as the text "true" or "false", not as a JSON boolean.
      return JSON(value.getIf<Case::decisionFieldValue>()->fieldValue ? "true" : "false");
    case Case::mediaFieldValue: {
      const auto& path = value.getIf<Case::mediaFieldValue>()->fieldValue.sourcePath();
      return JSON(path ? lastComponent(*path) : std::string());
    }
    case Case::imageFieldValue: {
      const auto& image = value.getIf<Case::imageFieldValue>()->fieldValue;
      // A path wins over the encoded form and is returned in full; addImageMembers shortens it
      // where needed.
      if (image.sourcePath()) return JSON(*image.sourcePath());
      if (image.nimbra) return image.nimbra->encodedJSON();
      return JSON("");
    }
    case Case::compositeFieldValue: {
      JSON parts = JSON::object();
      for (const SubField& subField : value.getIf<Case::compositeFieldValue>()->fieldValue) {
        // Only text and single-choice parts are collected, a choice by its display text and not
        // its key. A part of another type adds nothing.
        if (const auto* text = std::get_if<TextSubField>(&subField)) {
          parts[text->linkName] = text->fieldValue.value();
        } else if (const auto* choice = std::get_if<SingleSelectChoiceSubField>(&subField)) {
          const auto& selected = choice->fieldValue.selectedChoice;
          parts[choice->linkName] = selected ? selected->value : std::string();
        }
      }
      return parts;
    }
    case Case::urlFieldValue: {
      const auto* url = value.getIf<Case::urlFieldValue>();
      JSON parts = JSON::object();
      // The names used here are final, because urlEntry merges this object straight into the
      // field's entry.
      parts[key(Keys::fieldValueKey)] = url->url;
      parts[key(Keys::urlFieldTitleKey)] = url->title;
      parts[key(Keys::urlFieldLinkNameKey)] = url->linkName;
      return parts;
    }
    case Case::crmFieldValue: {
      const auto& record = value.getIf<Case::crmFieldValue>()->value;
      if (!record) return std::nullopt;
      auto text =
          jsonText(JSON{{key(Keys::choiceIDKey), record->id}, {key(Keys::choiceTextKey), record->value}});
      if (!text) return std::nullopt;
      return JSON(std::move(*text));
    }
    case Case::arFieldValue: {
      const auto& model = value.getIf<Case::arFieldValue>()->fieldValue.model;
      // A text instead of an object is how arEntry and arCell recognise a value without a model.
      if (!model) return JSON("");
      JSON object = JSON::object();
      object[key(Keys::arModelFileUrl)] = model->modelFileURL;
      object[key(Keys::arModelFileKey)] = model->modelPath;
      object["thumbnail_file_key"] = model->thumbnailFilePath;
      object[key(Keys::arModelName)] = model->name;
      object[key(Keys::arModelId)] = std::to_string(model->id);
      // The model sits one level down, under arModel, and this outer object is what addARMembers
      // writes as text.
      return JSON{{key(Keys::arModel), std::move(object)}};
    }
    case Case::noValueFound:
      return std::nullopt;
  }
  // Reached only if kind() holds a value outside the cases above.
  return std::nullopt;
}

// The first matching test decides the entry, so the order matters for a field that fits more than
// one of them. An empty result leaves the field out of the draft.
std::optional<JSON> DraftParamBuilder::getJsonForField(const Field& field) {
  const auto type = field->fieldType();
  if (type == FieldType::signature) return getCommonDictFor(field, false);
  // Left out here, although an auto-number column inside a subform row still gets an entry with
  // its flags.
  if (type == FieldType::autoNumber) return std::nullopt;
  if (type == FieldType::notes || type == FieldType::formula || type == FieldType::externalLink ||
      type == FieldType::section) {
    JSON entry = getCommonDictFor(field, false);
    // The data is stored in whatever shape it has, without the conversion to text that
    // genericEntry does, and the flags are kept even when there is no data.
    if (auto data = constructFieldData(getValue(field))) entry[key(Keys::fieldValueKey)] = std::move(*data);
    return entry;
  }
  if (type == FieldType::url) return urlEntry(field);
  if (const auto* subForm = field.typeCast<SubFormField>()) return constructSubFormFieldData(*subForm);
  if (const auto* crm = field.typeCast<CRMField>()) return crmEntry(field, *crm);
  if (type == FieldType::usersSingleSelect || type == FieldType::usersMultiSelect) return usersEntry(field);
  // Within this chain an address, choice, AR or image field that gives no entry skips the other
  // branches and ends at genericEntry.
  if (const auto* address = field.typeCast<AddressField>()) {
    if (auto entry = addressEntry(field, *address)) return entry;
  } else if (field.typeCast<ChoiceFieldProtocol>() != nullptr) {
    if (auto entry = choiceEntry(field)) return entry;
  } else if (const auto* ar = field.typeCast<ARField>()) {
    if (auto entry = arEntry(field, *ar)) return entry;
  } else if (field.typeCast<ImageField>() != nullptr) {
    if (auto entry = imageEntry(field)) return entry;
  } else if (const auto* media = field.typeCast<MediaFieldProtocol>()) {
    return mediaEntry(field, media->fieldValue);
  } else if (const auto* upload = field.typeCast<FileUploadField>()) {
    return mediaEntry(field, upload->fieldValue);
  } else if (const auto* integration = field.typeCast<IntegrationField>()) {
    JSON entry = getCommonDictFor(field, false);
    addIntegrationMembers(entry, integration->fieldValue.selectedChoice);
    return entry;
  }
  return genericEntry(field);
}

JSON DraftParamBuilder::constructFieldJSONForDraft(const Form& form) {
  JSON content = JSON::object();
  for (const Field& field : form.fields()) {
    if (const auto* section = field.typeCast<SectionField>();
        field->fieldType() == FieldType::section && section != nullptr && !section->isFieldEnabled()) {
      // Skips the section's own entry only; the fields that follow it are still written.
      continue;
    }
    // Entries are keyed by link name, so if two fields shared one, the later would replace the
    // earlier.
    if (auto entry = getJsonForField(field)) content[field->linkName()] = std::move(*entry);
  }
  return content;
}

std::optional<JSON> DraftParamBuilder::constructSubFormFieldValueData(FieldType fieldType, const FieldValue* value) {
  // Without a value, and for the parts of a name or address, cells read as in the request bodies.
  if (value == nullptr) {
    // A URL without a value gives no data at all, unlike the other kinds, which follow the request
    // builder.
    if (fieldType == FieldType::url) return std::nullopt;
    return ParameterBuilder::constructSubFormFieldValueData(fieldType, nullptr);
  }
  if (fieldType == FieldType::address) return ParameterBuilder::constructSubFormFieldValueData(fieldType, value);
  switch (fieldType) {
    case FieldType::image:
    case FieldType::fileUpload:
    case FieldType::signature:
    case FieldType::audio:
    case FieldType::video: {
      // Keeps the complete path. The value must be stored as exactly a MediaFieldValue; an
      // ImageFieldValue gives an empty text here, and rowCellEntry sends image columns to
      // imageCell before they get this far.
      const auto* media = std::get_if<MediaFieldValue>(value);
      return JSON(media ? media->sourcePath().value_or("") : std::string());
    }
    default:
      break;
  }
  auto data = constructFieldData(getValue(*value));
  // Missing data and plain texts go back unchanged; lists and objects become JSON text, or stay as
  // they are if that fails.
  if (!data || data->is_string()) return data;
  if (auto text = jsonText(*data)) return JSON(std::move(*text));
  return data;
}

std::string DraftParamBuilder::getCrmFieldValue(const FieldValue* value, bool isCrmUsersModule) {
  if (!isCrmUsersModule) {
    // value may be null on both paths: this call handles it itself, and the users path below
    // answers with an empty text.
    const auto data = constructSubFormFieldValueData(FieldType::crm, value);
    return data && data->is_string() ? data->get<std::string>() : std::string();
  }
  const auto* record = value ? std::get_if<CRMFieldValue>(value) : nullptr;
  if (record == nullptr) return "";
  return usersRecordText(*record).value_or("");
}

JSON DraftParamBuilder::constructSubFormFieldData(const SubFormField& subForm) {
  const std::string& subFormLinkName = subForm.linkName();
  JSON rows = JSON::array();
  for (const SubFormEntry& row : subForm.getEntries()) {
    // Deleted rows leave no gap: with the second of three rows deleted, the array holds two
    // objects, so an index in the draft is not the index in the subform.
    if (row.entryType == SubFormEntryType::delete_) continue;
    JSON cells = JSON::object();
    for (const Field& column : subForm.fields) {
      if (auto cell = rowCellEntry(column, subFormLinkName, row)) cells[column->linkName()] = std::move(*cell);
    }
    // Added even when no column gave a cell, so that each kept row has its object.
    rows.push_back(std::move(cells));
  }
  JSON hidden = JSON::array();
  JSON disabled = JSON::array();
  // Hidden and disabled columns are also listed once for the whole subform, which records them
  // even when there are no rows to carry the flags.
  for (const Field& column : subForm.fields) {
    if (column->isHidden()) hidden.push_back(column->linkName());
    if (column->isDisabled()) disabled.push_back(column->linkName());
  }
  JSON entry = JSON::object();
  // Always present, as an empty list when no rows are kept; the members below are written only
  // when they apply.
  entry[key(Keys::SubformKeys::rowsKey)] = std::move(rows);
  if (!hidden.empty()) entry[key(Keys::SubformKeys::hiddenColumnsKey)] = std::move(hidden);
  if (!disabled.empty()) entry["disabled_columns"] = std::move(disabled);
  if (subForm.isHidden()) entry[key(Keys::SubformKeys::isHiddenKey)] = true;
  // The draft stores the opposite of the model's flag: the key appears, as true, only when adding
  // entries is switched off. Deleting works the same way.
  if (!subForm.shouldShowAddEntry) entry[key(Keys::SubformKeys::hideAddKey)] = true;
  if (!subForm.shouldShowDeleteEntry) entry[key(Keys::SubformKeys::hideDeleteKey)] = true;
  return entry;
}

}  // namespace omcore
