/*
 * Writes snapshot records as JSON objects and reads them back, each `encodedJSON` paired with a
 * `fromEncodedJSON` that uses the same key literals. A field state wraps a `ValueAsset`, which
 * wraps one record of the `FieldDataProtocol` variant; subform rows hold one such envelope per
 * cell. Readers fill a local record member by member and throw at the first member that does not
 * fit, so a caller gets a complete record or an exception. `ValueAsset::fromEncodedJSON` is where
 * such a failure becomes a reason to try the next record kind. A change to a key or to which
 * members are required therefore also affects which kind an object is read as.
 */
#include "omcore/snapshot/SnapshotAssets.h"

#include <array>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/form/internal/StoredJSON.h"
#include "omcore/platform/Base64.h"
#include "omcore/platform/Error.h"

// The stored JSON forms of the snapshot records, and the trial reading of a value envelope.

namespace omcore {

namespace {

using detail::optionalStoredText;
using detail::requireStoredObject;
using detail::storedArray;
using detail::storedBoolean;
using detail::storedInteger;
using detail::storedMember;
using detail::storedMemberIfPresent;
using detail::storedText;

// Checks only that the word names a known kind, not that it suits the record being read, so a
// media record can carry "ar". Telling the kinds apart is left to the other members each reader
// requires.
FieldValueType storedKind(const JSON& object) {
  const auto kind = fieldValueTypeFromRawValue(storedText(storedMember(object, "type"), "type"));
  if (!kind) throw Error(ParsingError::valueTypeMismatch("type"));
  return *kind;
}

// Keeps absence apart from bad content: a missing or null member gives nothing, while a member
// that is present but is no text or does not decode throws. In the envelope's trials that throw
// rejects the whole record.
std::optional<Data> optionalStoredBytes(const JSON& object, const std::string& key) {
  const JSON* value = storedMemberIfPresent(object, key);
  if (value == nullptr) return std::nullopt;
  auto bytes = base64Decode(storedText(*value, key));
  if (!bytes) throw Error(ParsingError::valueTypeMismatch(key));
  return bytes;
}

JSON choicesJSON(const std::vector<Choice>& choices) {
  // Starting from an explicit array makes an empty vector write as [] and not as null, which
  // `storedChoices` would reject as a missing member.
  JSON list = JSON::array();
  for (const auto& choice : choices) list.push_back(choice.encodedJSON());
  return list;
}

std::vector<Choice> storedChoices(const JSON& object, const std::string& key) {
  std::vector<Choice> choices;
  for (const JSON& element : storedArray(storedMember(object, key), key)) {
    // A non-object element is reported under the list's own key, before the `Choice` reader sees
    // it.
    requireStoredObject(element, key);
    choices.push_back(Choice::fromEncodedJSON(element));
  }
  return choices;
}

// Absent text leaves the key out, while present but empty text is still written, so the two stay
// distinct after a round trip.
void putText(JSON& object, const char* key, const std::optional<std::string>& text) {
  if (text) object[key] = *text;
}

void putBytes(JSON& object, const char* key, const std::optional<Data>& bytes) {
  if (bytes) object[key] = base64Encode(*bytes);
}

JSON kindJSON(FieldValueType type) { return std::string(rawValue(type)); }

/// Reads `json` as `Record`, or nothing when it does not read: one trial of the envelope.
template <class Record>
std::optional<Record> tryRecord(const JSON& json) {
  try {
    // Only `Error` counts as "does not fit"; any other exception type, such as a failed
    // allocation, passes on to the caller.
    return Record::fromEncodedJSON(json);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The order must follow the `CodingKeys` enumerators, because both lookups convert between
// enumerator and index: `CodingKeys::value` is 2 and finds "value". A new enumerator needs its
// entry here, or `rawValue` would index past the end.
constexpr std::array<std::string_view, 3> kValueAssetKeys{"isHidden", "isDisabled", "value"};

}  // namespace

// --- Value records.

JSON TextFieldData::encodedJSON() const {
  // nlohmann::json makes an object from a braced list only when each element is a pair that starts
  // with a string; otherwise the same syntax gives an array.
  return JSON{{"type", kindJSON(type)}, {"currentValue", currentValue}, {"value", value}, {"previousValue", previousValue}};
}

// All four members are required. That keeps a CRM object, which also has a text "value", from
// being taken as text in the envelope's first trial.
TextFieldData TextFieldData::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  TextFieldData record;
  record.type = storedKind(json);
  record.currentValue = storedText(storedMember(json, "currentValue"), "currentValue");
  record.value = storedText(storedMember(json, "value"), "value");
  record.previousValue = storedText(storedMember(json, "previousValue"), "previousValue");
  return record;
}

JSON DecisionFieldData::encodedJSON() const { return JSON{{"type", kindJSON(type)}, {"value", value}}; }

DecisionFieldData DecisionFieldData::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  DecisionFieldData record;
  record.type = storedKind(json);
  // Must be a JSON Boolean, so a CRM object with its text "value" fails here and goes on to the
  // CRM trial.
  record.value = storedBoolean(storedMember(json, "value"), "value");
  return record;
}

JSON SingleSelectFieldData::encodedJSON() const {
  JSON object{{"type", kindJSON(type)}, {"choices", choicesJSON(choices)}};
  // Written only when a choice is selected; the reader treats a missing key as no selection.
  if (selectedChoice) object["selectedChoice"] = selectedChoice->encodedJSON();
  return object;
}

SingleSelectFieldData SingleSelectFieldData::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  SingleSelectFieldData record;
  record.type = storedKind(json);
  record.choices = storedChoices(json, "choices");
  if (const JSON* selected = storedMemberIfPresent(json, "selectedChoice")) {
    requireStoredObject(*selected, "selectedChoice");
    record.selectedChoice = Choice::fromEncodedJSON(*selected);
  }
  return record;
}

JSON MultiSelectFieldData::encodedJSON() const {
  return JSON{{"type", kindJSON(type)}, {"choices", choicesJSON(choices)}, {"selectedChoices", choicesJSON(selectedChoices)}};
}

MultiSelectFieldData MultiSelectFieldData::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  MultiSelectFieldData record;
  record.type = storedKind(json);
  record.choices = storedChoices(json, "choices");
  // Required even when nothing is selected, in which case the writer stores []. A single choice
  // object has no such key, so this line throws for it and the envelope moves on to the single
  // choice trial.
  record.selectedChoices = storedChoices(json, "selectedChoices");
  return record;
}

JSON MediaFieldData::encodedJSON() const {
  JSON object{{"type", kindJSON(type)}};
  putBytes(object, "fileData", fileData);
  putText(object, "fileName", fileName);
  putText(object, "sourcePath", sourcePath);
  return object;
}

// Only "type" is required, so {"type": "ar"} alone already reads as media. The optional members
// can still reject an object, for example when "fileName" is a number.
MediaFieldData MediaFieldData::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  MediaFieldData record;
  record.type = storedKind(json);
  record.fileData = optionalStoredBytes(json, "fileData");
  record.fileName = optionalStoredText(json, "fileName");
  record.sourcePath = optionalStoredText(json, "sourcePath");
  return record;
}

// `type` is not in the list and keeps its default, `FieldValueType::image`, which is the word that
// later sends the stored object to the image trial.
ImageFieldData::ImageFieldData(const ImageFieldValue& imageFieldValue)
    : fileData(imageFieldValue.fileData),
      fileName(imageFieldValue.fileName),
      sourcePath(imageFieldValue.sourcePath()),
      thumbnailData(imageFieldValue.thumbnailData),
      title(imageFieldValue.title),
      link(imageFieldValue.link) {
  if (imageFieldValue.annotation) {
    // Pretty-printed, as the annotation has always been kept; a value JSON cannot hold (text that
    // is no UTF-8) leaves the annotation out rather than failing the snapshot.
    try {
      annotationData = dataFromString(imageFieldValue.annotation->jsonDict().dump(4));
    } catch (const nlohmann::json::exception&) {
      annotationData.reset();
    }
  }
}

JSON ImageFieldData::encodedJSON() const {
  JSON object{{"type", kindJSON(type)}};
  putBytes(object, "fileData", fileData);
  putText(object, "fileName", fileName);
  putText(object, "sourcePath", sourcePath);
  putBytes(object, "thumbnailData", thumbnailData);
  putText(object, "title", title);
  putText(object, "link", link);
  putBytes(object, "annotationData", annotationData);
  return object;
}

ImageFieldData ImageFieldData::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  ImageFieldData record;
  record.type = storedKind(json);
  record.fileData = optionalStoredBytes(json, "fileData");
  record.fileName = optionalStoredText(json, "fileName");
  record.sourcePath = optionalStoredText(json, "sourcePath");
  record.thumbnailData = optionalStoredBytes(json, "thumbnailData");
  record.title = optionalStoredText(json, "title");
  record.link = optionalStoredText(json, "link");
  // The bytes are decoded from Base64 but not parsed as JSON here, so malformed annotation text
  // does not make the image record fail.
  record.annotationData = optionalStoredBytes(json, "annotationData");
  return record;
}

JSON CRMFieldData::encodedJSON() const {
  return JSON{{"type", kindJSON(type)}, {"value", value}, {"id", id}, {"keyValuePairs", choicesJSON(keyValuePairs)}};
}

CRMFieldData CRMFieldData::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  CRMFieldData record;
  record.type = storedKind(json);
  record.value = storedText(storedMember(json, "value"), "value");
  record.id = storedText(storedMember(json, "id"), "id");
  record.keyValuePairs = storedChoices(json, "keyValuePairs");
  return record;
}

JSON ARFieldData::encodedJSON() const {
  JSON object{{"type", kindJSON(type)}};
  if (model) object["model"] = model->encodedJSON();
  // The tag list is always written, as [] when there are no tags, because the reader requires the
  // key; only "model" may be left out.
  JSON tags = JSON::array();
  for (const auto& tag : annotation) tags.push_back(tag.encodedJSON());
  object["annotation"] = std::move(tags);
  object["staturation"] = staturation.encodedJSON();
  return object;
}

ARFieldData ARFieldData::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  ARFieldData record;
  record.type = storedKind(json);
  if (const JSON* model = storedMemberIfPresent(json, "model")) {
    requireStoredObject(*model, "model");
    record.model = ARModel::fromEncodedJSON(*model);
  }
  for (const JSON& tag : storedArray(storedMember(json, "annotation"), "annotation")) {
    requireStoredObject(tag, "annotation");
    record.annotation.push_back(ARTag::fromEncodedJSON(tag));
  }
  // The key has to match the writer's spelling exactly. If only one side changed, this read would
  // throw and the envelope would keep AR values as plain media, without model, tags or library
  // state.
  const JSON& saturation = storedMember(json, "staturation");
  requireStoredObject(saturation, "staturation");
  record.staturation = ARSaturation::fromEncodedJSON(saturation);
  return record;
}

FieldValueType fieldDataType(const FieldDataProtocol& record) noexcept {
  // Works for each alternative because they all have a `type` member. The result is the word the
  // record holds, not the variant alternative: a media record read from an "ar" object answers
  // `ar`.
  return std::visit([](const auto& held) { return held.type; }, record);
}

TextFieldData blankTextFieldData() { return TextFieldData{}; }

// --- The envelope.

ValueAsset::ValueAsset() : fieldData(blankTextFieldData()) {}

ValueAsset::ValueAsset(FieldDataProtocol record) : fieldData(std::move(record)) {}

std::string_view ValueAsset::rawValue(CodingKeys key) noexcept { return kValueAssetKeys[static_cast<std::size_t>(key)]; }

std::optional<ValueAsset::CodingKeys> ValueAsset::codingKeysFromRawValue(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kValueAssetKeys.size(); ++i) {
    // Exact match only; the index is the enumerator's value, so "isDisabled" at index 1 gives
    // `CodingKeys::isDisabled`.
    if (kValueAssetKeys[i] == text) return static_cast<CodingKeys>(i);
  }
  return std::nullopt;
}

ValueAsset ValueAsset::fromFieldValue(const FieldValue& fieldValue) {
  return ValueAsset(FieldAssets::convertFieldValue(fieldValue));
}

std::optional<FieldValue> ValueAsset::getFieldValue() const { return FieldAssets::restoreData(fieldData); }

JSON ValueAsset::encodedJSON() const {
  // The variant alternative itself is not stored, only the record's members, which is why reading
  // has to find the kind by trial.
  return JSON{{"value", std::visit([](const auto& held) { return held.encodedJSON(); }, fieldData)}};
}

ValueAsset ValueAsset::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  // Looked up outside the trials, so a missing "value" reaches the caller as its own error and not
  // as a failed match.
  const JSON& record = storedMember(json, "value");
  // The trial order matters: a multiple choice object also reads as a single choice, and every
  // object with a valid "type" reads as media, so media comes last.
  if (auto text = tryRecord<TextFieldData>(record)) return ValueAsset(std::move(*text));
  if (auto multi = tryRecord<MultiSelectFieldData>(record)) return ValueAsset(std::move(*multi));
  if (auto single = tryRecord<SingleSelectFieldData>(record)) return ValueAsset(std::move(*single));
  if (auto decision = tryRecord<DecisionFieldData>(record)) return ValueAsset(std::move(*decision));
  if (auto crm = tryRecord<CRMFieldData>(record)) return ValueAsset(std::move(*crm));
  // Example: {"type": "image", "title": 5} reads as media, which ignores "title". The image
  // reading then throws on the number, so the media record is kept with its type still `image`.
  // Writing it again stores only the media members.
  if (auto media = tryRecord<MediaFieldData>(record)) {
    if (media->type == FieldValueType::image) {
      if (auto image = tryRecord<ImageFieldData>(record)) return ValueAsset(std::move(*image));
    } else if (media->type == FieldValueType::ar) {
      if (auto ar = tryRecord<ARFieldData>(record)) return ValueAsset(std::move(*ar));
    }
    return ValueAsset(std::move(*media));
  }
  // Reached, for instance, when "type" is missing or unknown, since every trial needs it. The
  // errors of the single trials are dropped, so the caller learns only that "value" did not fit.
  throw Error(ParsingError::valueTypeMismatch("value"));
}

// --- Subform records.

JSON SubFormProperties::encodedJSON() const { return JSON{{"isHidden", isHidden}, {"isDisabled", isDisabled}}; }

SubFormProperties SubFormProperties::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  // Filled by position. Both members are Booleans, so reordering them in the struct would swap the
  // flags without a compile error.
  return {storedBoolean(storedMember(json, "isHidden"), "isHidden"),
          storedBoolean(storedMember(json, "isDisabled"), "isDisabled")};
}

JSON SubFormRow::encodedJSON() const {
  // An explicit object makes a row without cells write {} and not null, which the reader would
  // refuse.
  JSON cells = JSON::object();
  for (const auto& [key, asset] : data) cells[key] = asset.encodedJSON();
  // The `omcore::` qualifier is needed because the member function `encodedJSON` hides the free
  // function that takes the entry type.
  return JSON{{"type", omcore::encodedJSON(type)}, {"entryId", entryId}, {"data", std::move(cells)}};
}

SubFormRow SubFormRow::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  SubFormRow row;
  const JSON& type = storedMember(json, "type");
  const auto entryType = subFormEntryTypeFromRawValue(storedText(type, "type"));
  if (!entryType) throw Error(ParsingError::valueTypeMismatch("type"));
  row.type = *entryType;
  row.entryId = storedText(storedMember(json, "entryId"), "entryId");
  const JSON& cells = storedMember(json, "data");
  requireStoredObject(cells, "data");
  for (const auto& [key, cell] : cells.items()) {
    requireStoredObject(cell, "data");
    // One cell that no record kind can read throws out of the loop and fails the whole row, not
    // just that cell.
    row.data.insert_or_assign(key, ValueAsset::fromEncodedJSON(cell));
  }
  return row;
}

JSON SubFormFieldMeta::encodedJSON() const {
  JSON properties = JSON::object();
  for (const auto& [key, flags] : fieldProperties) properties[key] = flags.encodedJSON();
  JSON indices = JSON::object();
  for (const auto& [key, position] : entryIndices) indices[key] = position;
  return JSON{{"fieldProperties", std::move(properties)}, {"entryIndices", std::move(indices)}};
}

SubFormFieldMeta SubFormFieldMeta::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  SubFormFieldMeta meta;
  const JSON& properties = storedMember(json, "fieldProperties");
  requireStoredObject(properties, "fieldProperties");
  for (const auto& [key, flags] : properties.items()) {
    requireStoredObject(flags, "fieldProperties");
    meta.fieldProperties.insert_or_assign(key, SubFormProperties::fromEncodedJSON(flags));
  }
  const JSON& indices = storedMember(json, "entryIndices");
  requireStoredObject(indices, "entryIndices");
  // The entry id is passed as the key, so a position that is no integer is reported under that id.
  // The positions are not compared with the stored rows.
  for (const auto& [key, position] : indices.items()) meta.entryIndices.insert_or_assign(key, storedInteger(position, key));
  return meta;
}

JSON SubFormFieldAssets::encodedJSON() const {
  JSON rows = JSON::array();
  for (const auto& row : values) rows.push_back(row.encodedJSON());
  return JSON{{"meta", meta.encodedJSON()}, {"values", std::move(rows)}};
}

SubFormFieldAssets SubFormFieldAssets::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  SubFormFieldAssets assets;
  const JSON& meta = storedMember(json, "meta");
  requireStoredObject(meta, "meta");
  assets.meta = SubFormFieldMeta::fromEncodedJSON(meta);
  // Rows are appended in array order, which is the order they were written in; a single unreadable
  // row fails the whole subform.
  for (const JSON& row : storedArray(storedMember(json, "values"), "values")) {
    requireStoredObject(row, "values");
    assets.values.push_back(SubFormRow::fromEncodedJSON(row));
  }
  return assets;
}

JSON CoderOpenURL::encodedJSON() const { return JSON{{"urlString", urlString}, {"windowType", windowType}}; }

CoderOpenURL CoderOpenURL::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  // Both members are taken as plain text, so a window word outside the known ones still reads.
  // They are filled by position and share a type, so their order must match the struct.
  return {storedText(storedMember(json, "urlString"), "urlString"),
          storedText(storedMember(json, "windowType"), "windowType")};
}

// --- Field states.

JSON FieldAssets::encodedJSON() const {
  // The flags sit beside the envelope, giving two levels around the record: {"isHidden": false,
  // "isDisabled": false, "_value": {"value": {...}}}.
  return JSON{{"isHidden", isHidden}, {"isDisabled", isDisabled}, {"_value", _value.encodedJSON()}};
}

FieldAssets FieldAssets::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  FieldAssets assets;
  assets.isHidden = storedBoolean(storedMember(json, "isHidden"), "isHidden");
  assets.isDisabled = storedBoolean(storedMember(json, "isDisabled"), "isDisabled");
  // The two similar keys tell failures apart: a missing envelope is reported as "_value", an
  // envelope without a record as "value".
  const JSON& envelope = storedMember(json, "_value");
  requireStoredObject(envelope, "_value");
  assets._value = ValueAsset::fromEncodedJSON(envelope);
  return assets;
}

}  // namespace omcore
