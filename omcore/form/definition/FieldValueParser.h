#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/reference/Choice.h"

// Laying the values of a stored record into the fields of a form opened to edit it. The record
// data is one JSON object keyed by field link names; how each value reads depends on the kind of
// the field it names (FieldValueParser.cpp), and the rows of a subform field become that
// subform's rows (FieldValueParserSubForm.cpp).
//
// Record data is other users' input: nothing here fails on it. A value of a shape its field does
// not take is passed over and the field keeps what the definition gave it.

namespace omcore {

/// The reader of an edited record's values over a list of fields and their link-name index. One
/// parser serves one pass: create it, call `iterateFields()` once, take `fields` back. (A second
/// pass would append the subform rows again.)
class OMCORE_API FieldValueParser {
 public:
  /// The link-name index: a template's or a form's field link name to its position in `fields`.
  using FieldDictionary = std::unordered_map<std::string, std::int64_t>;

  /// What `getSubFormEntry` gives: the row (absent when the row has no usable id) and the subform
  /// field with the template changes the row caused.
  struct SubFormEntryResult {
    std::optional<SubFormEntry> subFormEntry;
    SubFormField mutatedSubFormField;
  };

  /// The fields, in form order; the only member a pass changes.
  std::vector<Field> fields;

  /// The record data as a reader (used as it is).
  FieldValueParser(JSONDictionary data, FieldDictionary fieldDictionary, std::vector<Field> fields);
  /// The record data as decoded JSON; anything but an object counts as a record without values.
  FieldValueParser(const JSON& data, FieldDictionary fieldDictionary, std::vector<Field> fields);

  const FieldDictionary& fieldDictionary() const noexcept { return fieldDictionary_; }
  const JSONDictionary& data() const noexcept { return data_; }

  /// The current fields.
  const std::vector<Field>& getFields() const noexcept { return fields; }

  /// Reads every entry of the record and writes the values into `fields`. Never throws.
  void iterateFields();

  /// Turns one row object of a subform's record value into a row of that subform (entry type
  /// update) and grows the subform's template choices where a fully loaded list lacks the row's
  /// choice. `subFormIndex` maps the template's link names to their positions. Never throws.
  static SubFormEntryResult getSubFormEntry(const SubFormField& subFormField, const FieldDictionary& subFormIndex,
                                            const JSON& dataDictionary);

  /// The position the index holds for the link name (or, failing that, for its canonical composed
  /// form, as a form's own index is keyed); nothing when the index lacks it or the position lies
  /// outside `fields`.
  std::optional<std::int64_t> getIndex(std::string_view linkName) const;
  std::optional<FieldType> getFieldType(std::string_view linkName) const;
  /// A copy of the field at the link name's position.
  std::optional<Field> getField(std::string_view fieldLinkName) const;
  /// Replaces the field at the link name's position with `field`, whatever its kind and its own
  /// link name; a link name the index lacks changes nothing.
  void setField(std::string_view fieldLinkName, Field field);

  /// The choice of an object holding "id" and "text" as texts: key the decoded "id", value the
  /// decoded "text". Nothing otherwise.
  static std::optional<Choice> getChoiceFrom(const JSON& dict);
  /// The AR value of a record object: a model from "model" (when it is an object) with the tags of
  /// "annotation" (an array of objects; elements that give no tag are dropped), not saturated, with
  /// no offered sets. Without a "model" object: no model and no tags.
  static ARFieldValue parseARFieldValue(const JSONDictionary& dict);
  /// The same for any JSON value; a value that is not an object gives the empty AR value.
  static ARFieldValue parseARFieldValue(const JSON& dict);

  /// The image value of a record's image object: "src_text" as the source path and, crosswise as
  /// the record reply carries them, "link" as the title and "title" as the link, each absent when
  /// missing; no file data, thumbnail, annotation or file-store descriptor. Main-form image fields
  /// and subform image cells both read it.
  static ImageFieldValue imageValueFromRecord(const JSON& object);

 private:
  std::optional<Field> parsedValue(const Field& field, std::string_view key, const JSON& value) const;
  std::optional<Field> parsedSubFormRows(const Field& field, const JSON& value) const;

  FieldDictionary fieldDictionary_;
  JSONDictionary data_;
};

}  // namespace omcore
