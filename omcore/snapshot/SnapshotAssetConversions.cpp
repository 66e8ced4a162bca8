/*
 * Converts the values and states of form fields into the typed records a snapshot stores, and puts
 * such records back onto fields of a fresh form. On the way out a value is read from its field and
 * `convertFieldValue` picks the record for its type, while composite fields and subforms are
 * broken into parts or cells under dotted keys. On the way back the record's declared kind is
 * checked against what it really holds, and then against the kind of the target field. An empty
 * optional tells the caller that a record did not fit. The functions share no state, so they can
 * be called in any order.
 */
#include <nlohmann/json.hpp>

#include "omcore/core/CoordinateText.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/snapshot/SnapshotAssets.h"
#include "omcore/platform/Error.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"

// Turning a form's fields into snapshot records, and putting the records back onto fields. Both
// directions work on copies and never throw: what does not fit is left out or left as it was.

namespace omcore {

namespace {

// All three texts are taken, not just the visible one, because `putAllTexts` needs each of them to
// rebuild the value exactly.
TextFieldData textRecordOf(const TextFieldValue& value) {
  TextFieldData record;
  record.currentValue = value.currentValue();
  record.value = value.value();
  record.previousValue = value.previousValue();
  return record;
}

/// Makes `target` hold the record's three texts exactly, its flag set, through the setter's own
/// rule (the value type has no setter for the remembered text): the first assignment remembers the
/// current text, the second, with the flag cleared, keeps it.
void putAllTexts(TextFieldValue& target, const TextFieldData& record) {
  // For a record with current text "b", value "c" and previous text "a", the first assignment
  // leaves "b" as the remembered text, the second makes "c" the value without disturbing "b", and
  // the last call puts in "a". Swapping the two assignments would remember the wrong text.
  target.setShouldSetPreviousValue(true);
  target.setValue(record.currentValue);
  target.setShouldSetPreviousValue(false);
  target.setValue(record.value);
  target.setPreviousValue(record.previousValue);
}

// Builds a whole new value, so the choice list comes from the snapshot too and replaces the one in
// the fresh definition. `multiValueOf` does the same for several selected choices.
SingleSelectChoiceFieldValue singleValueOf(const SingleSelectFieldData& record) {
  return SingleSelectChoiceFieldValue(record.choices, record.selectedChoice);
}

MultiSelectChoiceFieldValue multiValueOf(const MultiSelectFieldData& record) {
  return MultiSelectChoiceFieldValue(record.choices, record.selectedChoices, {}, false);
}

CRMFieldValue crmValueOf(const CRMFieldData& record) {
  CRMFieldValue value;
  value.value = record.value;
  value.id = record.id;
  value.keyValuePairs = record.keyValuePairs;
  return value;
}

/// The annotation object stored as JSON text: absent when the bytes are no JSON, an absent object
/// (`std::optional` of an absent optional) when they hold another top-level value.
std::optional<std::optional<JSONDictionary>> storedAnnotation(const Data& bytes) {
  // Bad input comes back as a discarded value instead of an exception, which keeps the restore
  // free of throws.
  JSON parsed = detail::decodeJSON(bytes);
  if (parsed.is_discarded()) return std::nullopt;
  // The result is wrapped once more: for `[1]` the outer optional is set and the inner one is
  // empty, so the caller clears the annotation. For bytes that are no JSON the outer one is empty
  // and the caller leaves the annotation alone.
  return JSONDictionary::ifObject(std::move(parsed));
}

/// The record held when its "type" names its own record kind; the alternatives of the record
/// variant stand in the order of the kinds.
template <class Record>
const Record* recordOfItsKind(const FieldDataProtocol& record) {
  // Compares the variant's position with the number of the declared kind, so a text record
  // labelled as media gives null. This relies on both lists having the same order: a new kind must
  // be added at the same place in each.
  if (record.index() != static_cast<std::size_t>(fieldDataType(record))) return nullptr;
  return std::get_if<Record>(&record);
}

// Works on its own copy of the field and takes the first kind that matches, so the order of the
// tests counts if a field answers to more than one. The result is never empty: a text record fits
// any field, if only for its states.
std::optional<Field> restoreText(Field field, const TextFieldData& record) {
  if (auto* kind = field.edit<SingleLineFieldProtocol>()) {
    putAllTexts(kind->fieldValue, record);
  } else if (auto* kind = field.edit<MultiLineFieldProtocol>()) {
    putAllTexts(kind->fieldValue, record);
  } else if (auto* kind = field.edit<DateProtocol>()) {
    putAllTexts(kind->fieldValue, record);
  } else if (auto* kind = field.edit<FormulaField>()) {
    putAllTexts(kind->fieldValue, record);
  } else if (auto* kind = field.edit<PhoneNumberField>()) {
    // A phone number is stored as one text and split again here. When no calling code is
    // recognised, the country already selected in the definition stays.
    auto parsed = PhoneCodeAssetHelper::parse(record.value);
    kind->numberFieldValue.setValue(std::move(parsed.phoneNumber));
    if (parsed.callingCode) kind->countryFieldValue.selectedChoice = std::move(parsed.callingCode);
  } else if (auto* kind = field.edit<UrlField>()) {
    // A text that cannot be read as a link leaves all three parts as the definition has them.
    // Title and link name are replaced only when the text contains them.
    if (auto elements = URLUtil::url(record.value)) {
      kind->urlFieldValue.setValue(std::move(elements->url));
      if (elements->title) kind->titleFieldValue.setValue(std::move(*elements->title));
      if (elements->linkName) kind->linkNameFieldValue.setValue(std::move(*elements->linkName));
    }
  } else if (auto* kind = field.edit<NotesField>()) {
    kind->htmlText = record.value;
  } else if (auto* kind = field.edit<QuvaField>()) {
    // Here and for the time field only the value is put back, through the ordinary setter; the
    // record's other two texts are not used.
    kind->fieldValue.setValue(record.value);
  } else if (auto* kind = field.edit<TimeField>()) {
    kind->fieldValue.setValue(record.value);
  }
  // Any other kind (section, auto-number, an unselected CRM field, ...) keeps its value: only its
  // states come back.
  return field;
}

void putMedia(MediaFieldValue& value, const MediaFieldData& record) {
  value.fileData = record.fileData;
  value.setSourcePath(record.sourcePath);
  // Assigned after the path, so the stored name stands whatever the path setter did to it.
  value.fileName = record.fileName;
}

void putImage(ImageFieldValue& value, const ImageFieldData& record) {
  value.fileData = record.fileData;
  value.fileName = record.fileName;
  // The image value keeps its name in step with its path: a stored path names the file.
  value.setSourcePath(record.sourcePath);
  // Without a path there is nothing to derive a name from, so the stored name is put in again
  // after the path setter has run. With a path, the name that the setter derived is kept.
  if (!record.sourcePath) value.fileName = record.fileName;
  value.title = record.title;
  value.link = record.link;
  value.thumbnailData = record.thumbnailData;
  // With no stored annotation, or bytes that are no JSON, the field keeps the annotation it had.
  // JSON that is not an object clears it.
  if (record.annotationData) {
    if (auto annotation = storedAnnotation(*record.annotationData)) value.annotation = std::move(*annotation);
  }
}

}  // namespace

// --- From a form.

FieldValue FieldAssets::getTextValue(const Field& field) {
  // A password is never kept in the clear: the snapshot holds a blank text for it.
  if (field->fieldType() == FieldType::password) return TextFieldValue();
  // The result is not always a text: a field outside these three families gives whatever kind of
  // value `InputValues` reads from it, such as a choice or a media value. `convertFieldValue` then
  // chooses the record by that type.
  if (const auto* kind = field.typeCast<SingleLineFieldProtocol>()) return kind->fieldValue;
  if (const auto* kind = field.typeCast<MultiLineFieldProtocol>()) return kind->fieldValue;
  if (const auto* kind = field.typeCast<DateProtocol>()) return kind->fieldValue;
  if (auto value = InputValues::getFieldValue(field)) return std::move(*value);
  // A field without a readable value still gets a blank text record, so that its hidden and
  // disabled states have something to travel with.
  return TextFieldValue();
}

// Each record is given the kind that belongs to its place in the variant; `recordOfItsKind` turns
// away records where the two differ. The choice is made at compile time.
FieldDataProtocol FieldAssets::convertFieldValue(const FieldValue& value) {
  return std::visit(
      [](const auto& held) -> FieldDataProtocol {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, TextFieldValue>) {
          return textRecordOf(held);
        } else if constexpr (std::is_same_v<Held, SingleSelectChoiceFieldValue>) {
          return SingleSelectFieldData{FieldValueType::singleSelectChoice, held.choices, held.selectedChoice};
        } else if constexpr (std::is_same_v<Held, MultiSelectChoiceFieldValue>) {
          return MultiSelectFieldData{FieldValueType::multiSelectChoice, held.choices, held.selectedChoices};
        } else if constexpr (std::is_same_v<Held, MediaFieldValue>) {
          return MediaFieldData{FieldValueType::media, held.fileData, held.fileName, held.sourcePath()};
        } else if constexpr (std::is_same_v<Held, ImageFieldValue>) {
          return ImageFieldData(held);
        } else if constexpr (std::is_same_v<Held, DecisionFieldValue>) {
          return DecisionFieldData{FieldValueType::decision, held.value};
        } else if constexpr (std::is_same_v<Held, CRMFieldValue>) {
          return CRMFieldData{FieldValueType::crm, held.value, held.id, held.keyValuePairs};
        } else {
          // Stops the build when a new value type is added without a branch of its own, instead of
          // letting it be treated as an AR value.
          static_assert(std::is_same_v<Held, ARFieldValue>);
          return ARFieldData{FieldValueType::ar, held.model, held.annotation, held.saturation};
        }
      },
      value);
}

std::map<std::string, FieldAssets> FieldAssets::convertCompositeFieldValue(const Field& field) {
  std::map<std::string, FieldAssets> entries;
  const auto* composite = field.typeCast<CompositeFieldProtocol>();
  // A field that is not composite gives an empty map, so callers need not check the kind first.
  if (composite == nullptr) return entries;
  const std::string& linkName = field->linkName();
  for (const SubField& subField : composite->subFields) {
    const SubFieldProtocol& part = subFieldProtocol(subField);
    // Starts with a default value, which stays for a part that is neither a text nor a single
    // choice; its states are recorded all the same.
    FieldAssets assets{part.isHidden, part.isDisabled, ValueAsset()};
    if (const auto* text = std::get_if<TextSubField>(&subField)) {
      assets._value = ValueAsset(textRecordOf(text->fieldValue));
    } else if (const auto* choice = std::get_if<SingleSelectChoiceSubField>(&subField)) {
      assets._value = ValueAsset(SingleSelectFieldData{FieldValueType::singleSelectChoice, choice->fieldValue.choices,
                                                       choice->fieldValue.selectedChoice});
    }
    // The key is the field's link name, a dot and the part's link name, so parts of two composite
    // fields with equal part names stay apart.
    entries.insert_or_assign(linkName + "." + part.linkName, std::move(assets));
  }
  // The coordinates are plain numbers on the address and not sub-fields, so the loop above does
  // not reach them. They are added as text records under the same kind of key, with both states
  // false.
  if (field->fieldType() == FieldType::address) {
    if (const auto* address = field.typeCast<AddressField>()) {
      const auto coordinate = [](const std::optional<double>& number) {
        TextFieldData record;
        // "nil" stands for an absent coordinate, as the stored form has always written it.
        record.value = number ? coordinateText(*number) : std::string("nil");
        return FieldAssets{false, false, ValueAsset(std::move(record))};
      };
      // A latitude of 18.5204 is stored as the text `coordinateText` makes of it, an absent one as
      // "nil". Both keys are written either way, so a missing coordinate differs from a missing
      // entry.
      entries.insert_or_assign(linkName + "." + address->latitudeLinkname, coordinate(address->latitude));
      entries.insert_or_assign(linkName + "." + address->longitudeLinkName, coordinate(address->longitude));
    }
  }
  return entries;
}

// Splits the subform into column states and row positions in `meta` and the cells in `values`. The
// column states are kept once and not per row, so they survive even when there are no rows.
SubFormFieldAssets FieldAssets::convertSubFormFieldValue(const SubFormField& subFormField) {
  SubFormFieldAssets assets;
  const std::string& linkName = subFormField.linkName();
  for (const Field& column : subFormField.fields) {
    // Each column's own flags: a column hidden in a visible subform stays hidden when restored.
    assets.meta.fieldProperties.insert_or_assign(linkName + ".nil." + column->linkName(),
                                                 SubFormProperties{column->isHidden(), column->isDisabled()});
  }
  for (const auto& [entryId, position] : subFormField.getEntryIndices()) assets.meta.entryIndices[entryId] = position;
  // Rows are added in the order the subform holds them, each with its own entry id, which is what
  // the positions in `meta.entryIndices` refer to.
  for (const SubFormEntry& entry : subFormField.getEntries()) {
    SubFormRow row{entry.entryType, entry.entryId, {}};
    for (const auto& [path, value] : entry.entry) {
      // The column is looked up only when the path names a subform cell; the lambda is not run
      // otherwise. A path whose column no longer exists counts as not being a password.
      const bool isPasswordCell = path.kind() == FieldAccessPath::Case::subFormField && [&] {
        const auto column = subFormField.getField(path.fieldLinkName());
        return column && (*column)->fieldType() == FieldType::password;
      }();
      // A password cell keeps its key but gets a default value, so what was typed does not reach
      // the snapshot.
      row.data.insert_or_assign(path.stringValue(),
                                isPasswordCell ? ValueAsset() : ValueAsset(convertFieldValue(value)));
    }
    assets.values.push_back(std::move(row));
  }
  return assets;
}

// --- Back onto a form.

std::optional<Field> FieldAssets::restoreData(const Field& field, const FieldAssets& fieldAsset) {
  // Everything below changes this copy. When the record turns out not to fit, an empty result is
  // returned and the copy is dropped together with its new states, so the caller's field is
  // untouched.
  Field restored = field;
  FieldBase& base = restored.editFieldBase();
  base.isHidden = fieldAsset.isHidden;
  base.isDisabled = fieldAsset.isDisabled;
  const FieldDataProtocol& record = fieldAsset._value.fieldData;
  // Chooses by the declared kind; each branch then confirms through `recordOfItsKind` that the
  // record really holds it before using the data.
  switch (fieldDataType(record)) {
    case FieldValueType::text:
      if (const auto* text = recordOfItsKind<TextFieldData>(record)) return restoreText(std::move(restored), *text);
      return std::nullopt;
    case FieldValueType::singleSelectChoice: {
      const auto* single = recordOfItsKind<SingleSelectFieldData>(record);
      if (single == nullptr) return std::nullopt;
      // Three unrelated field kinds hold a single choice, so each is tried in turn.
      if (auto* kind = restored.edit<SingleSelectChoiceFieldProtocol>()) {
        kind->fieldValue = singleValueOf(*single);
      } else if (auto* kind = restored.edit<UserSingleSelectField>()) {
        kind->fieldValue = singleValueOf(*single);
      } else if (auto* kind = restored.edit<IntegrationField>()) {
        kind->fieldValue = singleValueOf(*single);
      } else {
        // Reached when the definition now has another kind of field under this name, for example a
        // text field where a choice was stored.
        return std::nullopt;
      }
      return restored;
    }
    case FieldValueType::multiSelectChoice: {
      const auto* multi = recordOfItsKind<MultiSelectFieldData>(record);
      if (multi == nullptr) return std::nullopt;
      // The same approach as for a single choice, with the two field kinds that hold several.
      if (auto* kind = restored.edit<MultiSelectChoiceFieldProtocol>()) {
        kind->fieldValue = multiValueOf(*multi);
      } else if (auto* kind = restored.edit<UserMultiSelectField>()) {
        kind->fieldValue = multiValueOf(*multi);
      } else {
        return std::nullopt;
      }
      return restored;
    }
    case FieldValueType::media: {
      const auto* media = recordOfItsKind<MediaFieldData>(record);
      if (media == nullptr) return std::nullopt;
      // Media, signature and file upload fields store their content alike, so all three go through
      // `putMedia`. Images have a kind of their own because they carry more.
      if (auto* kind = restored.edit<MediaFieldProtocol>()) {
        putMedia(kind->fieldValue, *media);
      } else if (auto* kind = restored.edit<SignatureField>()) {
        putMedia(kind->fieldValue, *media);
      } else if (auto* kind = restored.edit<FileUploadField>()) {
        putMedia(kind->fieldValue, *media);
      } else {
        return std::nullopt;
      }
      return restored;
    }
    case FieldValueType::image: {
      const auto* image = recordOfItsKind<ImageFieldData>(record);
      // Joins both failures in one null check: a record that is not what it claims to be, and a
      // field that is not an image. The decision, CRM and AR cases below use the same pattern.
      auto* kind = image == nullptr ? nullptr : restored.edit<ImageField>();
      if (kind == nullptr) return std::nullopt;
      putImage(kind->imageFieldValue, *image);
      return restored;
    }
    case FieldValueType::decision: {
      const auto* decision = recordOfItsKind<DecisionFieldData>(record);
      auto* kind = decision == nullptr ? nullptr : restored.edit<DecisionBox>();
      if (kind == nullptr) return std::nullopt;
      kind->fieldValue.value = decision->value;
      return restored;
    }
    case FieldValueType::crm: {
      const auto* crm = recordOfItsKind<CRMFieldData>(record);
      auto* kind = crm == nullptr ? nullptr : restored.edit<CRMField>();
      if (kind == nullptr) return std::nullopt;
      // The whole selected value is replaced, including its id and key-value pairs, so nothing of
      // the definition's selection is mixed in.
      kind->selectedValue = crmValueOf(*crm);
      return restored;
    }
    case FieldValueType::ar: {
      const auto* ar = recordOfItsKind<ARFieldData>(record);
      auto* kind = ar == nullptr ? nullptr : restored.edit<ARField>();
      if (kind == nullptr) return std::nullopt;
      kind->fieldValue.model = ar->model;
      kind->fieldValue.annotation = ar->annotation;
      return restored;
    }
  }
  // Each case above returns, so this line is reached only by a kind value outside those listed.
  return std::nullopt;
}

// Used for subform cells, where no target field is at hand: the kind of value follows from the
// record alone. Whether it suits the column is not checked here.
std::optional<FieldValue> FieldAssets::restoreData(const FieldDataProtocol& fieldData) {
  // The same test as in `recordOfItsKind`, made once for all kinds before the visit, which looks
  // only at what the variant holds.
  if (fieldData.index() != static_cast<std::size_t>(fieldDataType(fieldData))) return std::nullopt;
  return std::visit(
      [](const auto& record) -> FieldValue {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, TextFieldData>) {
          TextFieldValue value;
          putAllTexts(value, record);
          return value;
        } else if constexpr (std::is_same_v<Record, SingleSelectFieldData>) {
          return singleValueOf(record);
        } else if constexpr (std::is_same_v<Record, MultiSelectFieldData>) {
          return multiValueOf(record);
        } else if constexpr (std::is_same_v<Record, MediaFieldData>) {
          MediaFieldValue value(record.fileData, record.sourcePath);
          value.fileName = record.fileName;
          return value;
        } else if constexpr (std::is_same_v<Record, ImageFieldData>) {
          ImageFieldValue value(record.fileData, record.thumbnailData, std::nullopt, record.sourcePath, record.title,
                                record.link, std::nullopt);
          // The stored name is set last and stands even when there is a path, whereas `putImage`
          // lets the path name the file.
          value.fileName = record.fileName;
          if (record.annotationData) {
            if (auto annotation = storedAnnotation(*record.annotationData)) value.annotation = std::move(*annotation);
          }
          return value;
        } else if constexpr (std::is_same_v<Record, DecisionFieldData>) {
          return DecisionFieldValue(record.value);
        } else if constexpr (std::is_same_v<Record, CRMFieldData>) {
          return crmValueOf(record);
        } else {
          // As in `convertFieldValue`, a new record type without its own branch fails to compile
          // here.
          static_assert(std::is_same_v<Record, ARFieldData>);
          return ARFieldValue(record.model, record.annotation, record.staturation);
        }
      },
      fieldData);
}

// Always returns a part, so a composite field never loses one. A record that does not match the
// part gives the part back unchanged, and the caller cannot tell this from a restore.
SubField FieldAssets::restoreDataForCompositeField(const SubField& field, const FieldAssets& fieldData) {
  SubField restored = field;
  const FieldDataProtocol& record = fieldData._value.fieldData;
  if (auto* text = std::get_if<TextSubField>(&restored); text != nullptr && std::holds_alternative<TextFieldData>(record)) {
    // Only the value is set, by the ordinary setter, unlike `putAllTexts`, which also rebuilds the
    // remembered and previous texts.
    text->fieldValue.setValue(std::get<TextFieldData>(record).value);
  } else if (auto* choice = std::get_if<SingleSelectChoiceSubField>(&restored);
             choice != nullptr && std::holds_alternative<SingleSelectFieldData>(record)) {
    choice->fieldValue = singleValueOf(std::get<SingleSelectFieldData>(record));
  } else {
    // Leaves before the states are copied: a text part that meets a choice record keeps the
    // definition's hidden and disabled flags as well as its text. For whole fields the mismatch is
    // reported by an empty result instead.
    return restored;
  }
  SubFieldProtocol& part = subFieldProtocol(restored);
  part.isHidden = fieldData.isHidden;
  part.isDisabled = fieldData.isDisabled;
  return restored;
}

// Rebuilds one row from its stored cells, keeping the row's type and entry id. Cells are handled
// one by one, so a bad one is left out without costing the rest of the row.
SubFormEntry FieldAssets::restoreDataForSubForm(const SubFormRow& values) {
  std::unordered_map<FieldAccessPath, FieldValue> cells;
  for (const auto& [key, asset] : values.data) {
    std::optional<FieldAccessPath> path;
    try {
      // The constructor throws for a key it cannot split into a path; catching the error here
      // keeps the promise that restoring never throws.
      path.emplace(key);
    } catch (const Error&) {
      continue;  // five or more parts: no cell path
    }
    // A cell whose record does not hold its declared kind gives no value and is left out. If two
    // keys lead to the same path, the one visited later wins.
    if (auto value = restoreData(asset.fieldData)) cells.insert_or_assign(std::move(*path), std::move(*value));
  }
  return SubFormEntry(values.type, values.entryId, std::move(cells), {}, {});
}

}  // namespace omcore
