#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/form/model/FieldValueType.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/reference/Choice.h"

// The records a form snapshot keeps for each field: its hidden and disabled states and its value,
// and for each subform its rows. Each record has a stored JSON form (`encodedJSON`) and a reader
// (`fromEncodedJSON`) that takes every member by its exact JSON type: a missing or null required
// member throws `ParsingError::valueNotFound(key)`, a member of another type, an unknown kind or
// entry-type word, or bytes that are no strict Base64 `ParsingError::valueTypeMismatch(key)`.
// Optional members are written only when present; a missing or null one reads as absent. Unknown
// members are ignored.

namespace omcore {

/// A stored text value: "type", "currentValue", "value", "previousValue".
struct OMCORE_API TextFieldData {
  FieldValueType type = FieldValueType::text;
  std::string currentValue;
  std::string value;
  std::string previousValue;

  JSON encodedJSON() const;
  static TextFieldData fromEncodedJSON(const JSON& json);
  friend bool operator==(const TextFieldData&, const TextFieldData&) = default;
};

/// A stored decision: "type", "value" (a Boolean).
struct OMCORE_API DecisionFieldData {
  FieldValueType type = FieldValueType::decision;
  bool value = false;

  JSON encodedJSON() const;
  static DecisionFieldData fromEncodedJSON(const JSON& json);
  friend bool operator==(const DecisionFieldData&, const DecisionFieldData&) = default;
};

/// A stored single choice: "type", "choices", "selectedChoice" (optional).
struct OMCORE_API SingleSelectFieldData {
  FieldValueType type = FieldValueType::singleSelectChoice;
  std::vector<Choice> choices;
  std::optional<Choice> selectedChoice;

  JSON encodedJSON() const;
  static SingleSelectFieldData fromEncodedJSON(const JSON& json);
  friend bool operator==(const SingleSelectFieldData&, const SingleSelectFieldData&) = default;
};

/// A stored multiple choice: "type", "choices", "selectedChoices".
struct OMCORE_API MultiSelectFieldData {
  FieldValueType type = FieldValueType::multiSelectChoice;
  std::vector<Choice> choices;
  std::vector<Choice> selectedChoices;

  JSON encodedJSON() const;
  static MultiSelectFieldData fromEncodedJSON(const JSON& json);
  friend bool operator==(const MultiSelectFieldData&, const MultiSelectFieldData&) = default;
};

/// A stored audio, video, file-upload or signature value: "type" and, when present, "fileData"
/// (Base64), "fileName", "sourcePath". The file-store descriptor is not kept.
struct OMCORE_API MediaFieldData {
  FieldValueType type = FieldValueType::media;
  std::optional<Data> fileData;
  std::optional<std::string> fileName;
  std::optional<std::string> sourcePath;

  JSON encodedJSON() const;
  static MediaFieldData fromEncodedJSON(const JSON& json);
  friend bool operator==(const MediaFieldData&, const MediaFieldData&) = default;
};

/// A stored image value: the media members and, when present, "thumbnailData" (Base64), "title",
/// "link" and "annotationData" (the annotation object as pretty-printed JSON text, in Base64).
struct OMCORE_API ImageFieldData {
  FieldValueType type = FieldValueType::image;
  std::optional<Data> fileData;
  std::optional<std::string> fileName;
  std::optional<std::string> sourcePath;
  std::optional<Data> thumbnailData;
  std::optional<std::string> title;
  std::optional<std::string> link;
  std::optional<Data> annotationData;

  ImageFieldData() = default;
  /// The image's members, its annotation serialised; the file-store descriptor is not kept.
  explicit ImageFieldData(const ImageFieldValue& imageFieldValue);

  JSON encodedJSON() const;
  static ImageFieldData fromEncodedJSON(const JSON& json);
  friend bool operator==(const ImageFieldData&, const ImageFieldData&) = default;
};

/// A stored CRM record: "type", "value", "id", "keyValuePairs".
struct OMCORE_API CRMFieldData {
  FieldValueType type = FieldValueType::crm;
  std::string value;
  std::string id;
  std::vector<Choice> keyValuePairs;

  JSON encodedJSON() const;
  static CRMFieldData fromEncodedJSON(const JSON& json);
  friend bool operator==(const CRMFieldData&, const CRMFieldData&) = default;
};

/// A stored AR value: "type", "model" (optional), "annotation" (the tags), "staturation" (the
/// library state; the key is spelled so in the stored form).
struct OMCORE_API ARFieldData {
  FieldValueType type = FieldValueType::ar;
  std::optional<ARModel> model;
  std::vector<ARTag> annotation;
  ARSaturation staturation;

  JSON encodedJSON() const;
  static ARFieldData fromEncodedJSON(const JSON& json);
  friend bool operator==(const ARFieldData&, const ARFieldData&) = default;
};

/// One stored value record. The record keeps the "type" word it was read with, which need not be
/// its own kind (a media record may say "ar" when nothing else read).
using FieldDataProtocol = std::variant<TextFieldData, SingleSelectFieldData, MultiSelectFieldData, MediaFieldData,
                                       ImageFieldData, DecisionFieldData, CRMFieldData, ARFieldData>;

/// The record's stored "type".
OMCORE_API FieldValueType fieldDataType(const FieldDataProtocol& record) noexcept;

/// A text record of kind text with three empty texts: what a field without a storable value gets.
OMCORE_API TextFieldData blankTextFieldData();

/// The envelope of one value record: {"value": record}. Reading finds the record's kind by trial:
/// text, multiple choice, single choice, decision, CRM, then media; a media object whose "type" is
/// "image" is read again as an image record and one whose "type" is "ar" as an AR record, each
/// kept as media when that second reading fails.
class OMCORE_API ValueAsset {
 public:
  /// The keys the envelope knows; it writes and reads only "value".
  enum class CodingKeys { isHidden, isDisabled, value };
  static std::string_view rawValue(CodingKeys key) noexcept;
  static std::optional<CodingKeys> codingKeysFromRawValue(std::string_view text) noexcept;

  FieldDataProtocol fieldData;

  ValueAsset();
  explicit ValueAsset(FieldDataProtocol record);
  /// The record of a stored field value (`FieldAssets::convertFieldValue`).
  static ValueAsset fromFieldValue(const FieldValue& fieldValue);
  /// The stored value the record gives back (`FieldAssets::restoreData(fieldData)`).
  std::optional<FieldValue> getFieldValue() const;

  JSON encodedJSON() const;
  /// Throws `valueNotFound("value")` without "value", `valueTypeMismatch("value")` when no trial
  /// reads it.
  static ValueAsset fromEncodedJSON(const JSON& json);
  friend bool operator==(const ValueAsset&, const ValueAsset&) = default;
};

/// Hidden and disabled flags of one subform column.
struct OMCORE_API SubFormProperties {
  bool isHidden = false;
  bool isDisabled = false;

  JSON encodedJSON() const;
  static SubFormProperties fromEncodedJSON(const JSON& json);
  friend bool operator==(const SubFormProperties&, const SubFormProperties&) = default;
};

/// One stored subform row: "type" ("add", "update", "delete"), "entryId", "data" (cell path text
/// to envelope).
struct OMCORE_API SubFormRow {
  SubFormEntryType type = SubFormEntryType::add;
  std::string entryId;
  std::map<std::string, ValueAsset> data;

  JSON encodedJSON() const;
  static SubFormRow fromEncodedJSON(const JSON& json);
  friend bool operator==(const SubFormRow&, const SubFormRow&) = default;
};

/// What a subform keeps beside its rows: "fieldProperties" (column key "subform.nil.column" to
/// flags) and "entryIndices" (entry id to row position).
struct OMCORE_API SubFormFieldMeta {
  std::map<std::string, SubFormProperties> fieldProperties;
  std::map<std::string, std::int64_t> entryIndices;

  JSON encodedJSON() const;
  static SubFormFieldMeta fromEncodedJSON(const JSON& json);
  friend bool operator==(const SubFormFieldMeta&, const SubFormFieldMeta&) = default;
};

/// The stored state of one subform: "meta" and "values" (the rows in order).
struct OMCORE_API SubFormFieldAssets {
  SubFormFieldMeta meta;
  std::vector<SubFormRow> values;

  JSON encodedJSON() const;
  static SubFormFieldAssets fromEncodedJSON(const JSON& json);
  friend bool operator==(const SubFormFieldAssets&, const SubFormFieldAssets&) = default;
};

/// A form's stored next URL: "urlString" (as the form holds it) and "windowType" (the window
/// word: "same window", "new window", "parent window", "popup window" or "iframe").
struct OMCORE_API CoderOpenURL {
  std::string urlString;
  std::string windowType;

  JSON encodedJSON() const;
  static CoderOpenURL fromEncodedJSON(const JSON& json);
  friend bool operator==(const CoderOpenURL&, const CoderOpenURL&) = default;
};

/// The stored state of one field (or one part of a name or address field, or one coordinate of an
/// address): "isHidden", "isDisabled", "_value". Its static operations turn a form's fields into
/// records and put records back onto fields; none of them throws.
struct OMCORE_API FieldAssets {
  bool isHidden = false;
  bool isDisabled = false;
  ValueAsset _value;

  JSON encodedJSON() const;
  static FieldAssets fromEncodedJSON(const JSON& json);
  friend bool operator==(const FieldAssets&, const FieldAssets&) = default;

  // --- From a form.
  /// The field's stored value: the whole text value of the single-line, multi-line and date
  /// families, else the stored form of its current value; a blank text value when it has none
  /// (name, address, auto-number, an unselected CRM field, ...).
  static FieldValue getTextValue(const Field& field);
  /// The record of a stored value by its kind; an AR value keeps its model, tags and library.
  static FieldDataProtocol convertFieldValue(const FieldValue& value);
  /// The entries of a name or address field's parts, under "field.part", and for an address its
  /// two coordinates under "field.<latitude link name>" and "field.<longitude link name>" (text
  /// records whose value is the coordinate's `coordinateText`, "nil" when absent). Nothing for
  /// another kind.
  static std::map<std::string, FieldAssets> convertCompositeFieldValue(const Field& field);
  /// The subform's column flags (each column's own, under "subform.nil.column"), its row indices
  /// and its rows with one envelope per cell under the cell path's text. Cells of password columns
  /// are stored as blank text records.
  static SubFormFieldAssets convertSubFormFieldValue(const SubFormField& subFormField);

  // --- Back onto a form.
  /// The field with the stored states and value, or nothing when the record does not fit the
  /// field's kind (a text record still restores the states of a field it has no value for).
  static std::optional<Field> restoreData(const Field& field, const FieldAssets& fieldAsset);
  /// The stored value the record gives, or nothing when its "type" names another record kind.
  static std::optional<FieldValue> restoreData(const FieldDataProtocol& fieldData);
  /// The part with the stored value and states when the record fits it, else the part unchanged.
  static SubField restoreDataForCompositeField(const SubField& field, const FieldAssets& fieldData);
  /// The row rebuilt: cells whose key is no cell path or whose record gives no value are left out;
  /// no per-cell flags.
  static SubFormEntry restoreDataForSubForm(const SubFormRow& values);
};

}  // namespace omcore
