// The rows of a subform field in an edited record: one row object per row, read into cells by the
// kind of the template field each key names. A cell is a stored value in the row, never a changed
// field; only choice lists of the template grow, when a row carries a choice that a fully loaded
// list lacks, so the next row finds it.

#include <cstddef>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/definition/FieldValueParser.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/form/internal/DecisionValue.h"
#include "omcore/form/internal/RecordValueShapes.h"
#include "omcore/reference/CountryAssetHelper.h"

namespace omcore {

namespace {

using detail::isRecordArrayOfObjectsOfTexts;
using detail::isRecordObjectOfTexts;
using detail::recordText;

// What one row works on: the row parser over the template as it was when the row began, the
// subform field that collects template growth, and the row's cells.
struct SubFormRowState {
  // Used for lookups only. It holds its own copy of the template fields, so growth collected in
  // `mutated` does not show here while the row is being read.
  const FieldValueParser& rowParser;
  SubFormField& mutated;
  // This view and the next own no text; the strings behind them must outlive the row state.
  // getSubFormEntry keeps the id in a local for that reason.
  std::string_view subFormLinkName;
  std::string_view entryId;
  // The three maps share their keys: record() writes to them together, so a stored cell also has a
  // hidden and a disabled flag, both false. Write cells through record() to keep that so.
  std::unordered_map<FieldAccessPath, FieldValue> cells{};
  std::unordered_map<FieldAccessPath, bool> hidden{};
  std::unordered_map<FieldAccessPath, bool> disabled{};

  void record(const FieldAccessPath& path, FieldValue value) {
    // Assigns rather than inserts, so a second value for the same path replaces the first.
    cells.insert_or_assign(path, std::move(value));
    hidden.insert_or_assign(path, false);
    disabled.insert_or_assign(path, false);
  }

  // Puts `templateField` with its choices replaced back at the key's template position.
  template <class T, class Value>
  void growTemplate(std::string_view key, const Field& templateField, Value T::*member,
                    const std::vector<Choice>& grownChoices) {
    // The position comes from the index over the template, the same numbering that updateField is
    // given below.
    const auto position = rowParser.getIndex(key);
    if (!position) return;
    // Works on the template field and replaces only its choices. The row's selection and loaded
    // flag stay in the cell; copying the whole value would turn one row's choice into the default
    // of the rows after it.
    Field grown = templateField;
    T* typed = grown.edit<T>();
    if (typed == nullptr) return;
    (typed->*member).choices = grownChoices;
    mutated.updateField(std::move(grown), *position);
  }
};

// Reads through getValue instead of a cast to one field class, so dropdown, radio, integration and
// single user fields are served alike. The value is returned as a copy, since `single` points into
// the local `current`.
std::optional<SingleSelectChoiceFieldValue> subFormTemplateSingleChoice(const Field& field) {
  const InputValues current = getValue(field);
  const auto* single = std::get_if<InputValues::SingleSelectChoiceFieldValueCase>(&current.value);
  if (single == nullptr) return std::nullopt;
  return single->fieldValue;
}

std::optional<MultiSelectChoiceFieldValue> subFormTemplateMultiChoice(const Field& field) {
  const InputValues current = getValue(field);
  const auto* multi = std::get_if<InputValues::MultiSelectChoiceFieldValueCase>(&current.value);
  // A field whose current value is not a multiple choice gives nothing, and its caller then stores
  // no cell.
  if (multi == nullptr) return std::nullopt;
  return multi->fieldValue;
}

// Dropdown, radio and integration cells.
std::optional<FieldValue> subFormSingleChoiceCell(SubFormRowState& row, std::string_view key, const Field& field,
                                                  const JSON& value) {
  // The cell starts as a copy of the template's value, so it carries the list of choices along
  // with the row's selection.
  std::optional<SingleSelectChoiceFieldValue> choiceValue = subFormTemplateSingleChoice(field);
  if (!choiceValue) return std::nullopt;
  if (isRecordObjectOfTexts(value)) {
    // This form is tried first for lookups too, with the id and text pair as the fallback. The
    // main form's reader decides by isLookupField instead.
    if (std::optional<Choice> choice = Choice::fromDictionary(value)) {
      // Growth is found by comparing sizes: 3 choices before and 4 after mean the record's choice
      // was added and the template must learn it. Equal sizes leave the template alone.
      const std::size_t before = choiceValue->choices.size();
      choiceValue->selectedChoice = std::move(choice);
      if (const auto* single = field.typeCast<SingleSelectChoiceFieldProtocol>()) {
        // A lookup skips the append, so its size stays the same and the test below does not grow
        // the template.
        if (!single->isLookupField) {
          choiceValue->allChoicesLoaded = single->fetchedAllChoices;
          choiceValue->appendSelectedChoiceIfRequired();
        }
        if (choiceValue->choices.size() > before) {
          row.growTemplate(key, field, &SingleSelectChoiceFieldProtocol::fieldValue, choiceValue->choices);
        }
      } else if (field.typeCast<IntegrationField>() != nullptr) {
        // Integration fields have no step here that refreshes the loaded flag; the one in the
        // template's value applies.
        choiceValue->appendSelectedChoiceIfRequired();
        if (choiceValue->choices.size() > before) {
          row.growTemplate(key, field, &IntegrationField::fieldValue, choiceValue->choices);
        }
      }
      return FieldValue(std::move(*choiceValue));
    }
    // A choice read this way is only selected. It is neither appended to the cell's choices nor
    // passed on to the template.
    if (std::optional<Choice> choice = FieldValueParser::getChoiceFrom(value)) {
      choiceValue->selectedChoice = std::move(choice);
      return FieldValue(std::move(*choiceValue));
    }
    return std::nullopt;
  }
  // An empty string still makes a cell, holding the template's value with any selection preset
  // there. Other strings make none.
  if (value.is_string() && value.get_ref<const std::string&>().empty()) return FieldValue(std::move(*choiceValue));
  return std::nullopt;
}

// Checkbox, multi-select and users multi-select cells.
std::optional<FieldValue> subFormMultiChoiceCell(SubFormRowState& row, std::string_view key, const Field& field,
                                                 const JSON& value) {
  if (!isRecordArrayOfObjectsOfTexts(value)) return std::nullopt;
  std::optional<MultiSelectChoiceFieldValue> choiceValue = subFormTemplateMultiChoice(field);
  if (!choiceValue) return std::nullopt;
  std::vector<Choice> selected;
  for (const JSON& element : value) {
    // The two forms are tried per element, so one array may mix them; an element that fits neither
    // is dropped.
    if (auto choice = Choice::fromDictionary(element)) {
      selected.push_back(std::move(*choice));
    } else if (auto idText = FieldValueParser::getChoiceFrom(element)) {
      selected.push_back(std::move(*idText));
    }
  }
  const std::size_t before = choiceValue->choices.size();
  // The selection has to be in place before the append call, which compares it with the choices.
  // The size was taken just above, before either step.
  choiceValue->selectedChoices = std::move(selected);
  if (const auto* multi = field.typeCast<MultiSelectChoiceFieldProtocol>()) {
    if (!multi->isLookupField) {
      choiceValue->allChoicesLoaded = multi->fetchedAllChoices;
      choiceValue->appendSelectedChoiceIfRequired();
    }
    if (choiceValue->choices.size() > before) {
      row.growTemplate(key, field, &MultiSelectChoiceFieldProtocol::fieldValue, choiceValue->choices);
    }
  } else if (field.typeCast<UserMultiSelectField>() != nullptr) {
    choiceValue->appendSelectedChoiceIfRequired();
    if (choiceValue->choices.size() > before) {
      row.growTemplate(key, field, &UserMultiSelectField::fieldValue, choiceValue->choices);
    }
  }
  // A cell is returned even when no element could be read; its selection is then empty.
  return FieldValue(std::move(*choiceValue));
}

std::optional<FieldValue> subFormUserCell(SubFormRowState& row, std::string_view key, const Field& field,
                                          const JSON& value) {
  if (!isRecordObjectOfTexts(value)) return std::nullopt;
  std::optional<Choice> choice = FieldValueParser::getChoiceFrom(value);
  std::optional<SingleSelectChoiceFieldValue> choiceValue = subFormTemplateSingleChoice(field);
  // Both the user in the record and a single choice value in the template are needed; otherwise
  // the row gets no cell for this key.
  if (!choice || !choiceValue) return std::nullopt;
  const std::size_t before = choiceValue->choices.size();
  choiceValue->selectedChoice = std::move(choice);
  // Differs from the main form's user field, where the user is only selected: here a user missing
  // from the list may be appended, and the template then grows for the rows that follow.
  choiceValue->appendSelectedChoiceIfRequired();
  if (choiceValue->choices.size() > before) {
    row.growTemplate(key, field, &UserSingleSelectField::fieldValue, choiceValue->choices);
  }
  return FieldValue(std::move(*choiceValue));
}

// The cell's anchor text goes through the one URL writer, which escapes each part for its place
// and writes an address of a scheme other than http, https or mailto empty: the parts are other
// users' input and the text is shown as markup.
std::optional<FieldValue> subFormUrlCell(const JSON& value) {
  URLUtil::URLElements parts;
  if (isRecordObjectOfTexts(value)) {
    parts.url = recordText(value, "url").value_or("");
    parts.title = recordText(value, "title").value_or("");
    parts.linkName = recordText(value, "link_name").value_or("");
  } else if (!value.is_string() || !value.get_ref<const std::string&>().empty()) {
    // Anything but an object of texts or an empty string ends here. The empty string goes on with
    // the parts as they were created and still yields a cell.
    return std::nullopt;
  }
  // The cell stores the finished anchor as text, while the main form's URL field is given the
  // separate parts.
  return FieldValue(TextFieldValue(URLUtil::url(parts)));
}

std::optional<FieldValue> subFormImageCell(const JSON& value) {
  if (isRecordObjectOfTexts(value)) return FieldValue(FieldValueParser::imageValueFromRecord(value));
  // An empty string means an image cell without an image. That differs from the last line, where
  // the row gets no cell at all.
  if (value.is_string() && value.get_ref<const std::string&>().empty()) return FieldValue(ImageFieldValue());
  return std::nullopt;
}

std::optional<FieldValue> subFormMediaCell(const Field& field, const JSON& value) {
  if (!value.is_string()) return std::nullopt;
  const InputValues current = getValue(field);
  const auto* media = std::get_if<InputValues::MediaFieldValueCase>(&current.value);
  if (media == nullptr) return std::nullopt;
  // File data comes from the template's current value, and the path from the record. The template
  // must therefore hold a media value, or no cell is made.
  return FieldValue(MediaFieldValue(media->fieldValue.fileData, value.get<std::string>(), true, std::nullopt));
}

// Takes either a display text whose id lies beside it in the row, or an object holding both. For
// the key "Deal", the text "Big sale" needs "Deal_ID" in `rowObject`; {"id": "41", "text": "Big
// sale"} needs no companion.
std::optional<FieldValue> subFormCRMCell(std::string_view key, const JSON& value, const JSON& rowObject) {
  CRMFieldValue record;
  if (value.is_string()) {
    std::optional<std::string> id = recordText(rowObject, std::string(key) + "_ID");
    if (!id) return std::nullopt;
    record.value = value.get<std::string>();
    record.id = std::move(*id);
    return FieldValue(std::move(record));
  }
  if (!isRecordObjectOfTexts(value)) return std::nullopt;
  std::optional<Choice> choice = FieldValueParser::getChoiceFrom(value);
  if (!choice) return std::nullopt;
  // The choice's value is the display text and its key the id, so the two cross over by name here.
  record.value = std::move(choice->value);
  record.id = std::move(choice->key);
  return FieldValue(std::move(record));
}

// One cell per part of a name or address, each at its own composite address.
void subFormCompositeCells(SubFormRowState& row, std::string_view key, const Field& field, const JSON& value) {
  // Writes its cells straight into the row, one per member, instead of returning one. A value of
  // another shape writes none.
  const auto* composite = field.typeCast<CompositeFieldProtocol>();
  if (composite == nullptr || !isRecordObjectOfTexts(value)) return;
  for (const auto& member : value.items()) {
    const std::string& partKey = member.key();
    const std::string& text = member.value().get_ref<const std::string&>();
    // Plain text is the default and stays when no part matches the key or the matching part is not
    // a choice part.
    FieldValue stored = TextFieldValue(text);
    for (const SubField& subField : composite->subFields) {
      const SubFieldProtocol& part = subFieldProtocol(subField);
      if (!String::canonicallyEqual(part.linkName, partKey)) continue;
      if (const auto* choicePart = std::get_if<SingleSelectChoiceSubField>(&subField)) {
        // A copy of the part's own value, so an unknown country keeps the template's selection.
        // Choice parts that are neither country nor prefix store that copy unchanged.
        SingleSelectChoiceFieldValue choice = choicePart->fieldValue;
        if (part.type == SubFieldType::country) {
          if (auto country = CountryAssetHelper::getCountryPairForValue(text)) choice.selectedChoice = std::move(country);
        } else if (part.type == SubFieldType::prefix) {
          choice.selectedChoice = Choice(text, text);
        }
        stored = std::move(choice);
      }
      // The first part with a matching link name decides; later ones are not looked at.
      break;
    }
    // The address uses the key as the record spells it, not the part's own link name, even where
    // the two matched only canonically.
    row.record(FieldAccessPath::subFormCompositeField(key, row.subFormLinkName, row.entryId, partKey),
               std::move(stored));
  }
}

std::optional<FieldValue> subFormQuvaCell(const JSON& value) {
  // Any string is taken, the empty one included; an object counts only through its "key" text.
  if (value.is_string()) return FieldValue(TextFieldValue(value.get<std::string>()));
  if (!isRecordObjectOfTexts(value)) return std::nullopt;
  std::optional<std::string> key = recordText(value, "key");
  if (!key) return std::nullopt;
  return FieldValue(TextFieldValue(std::move(*key)));
}

std::optional<FieldValue> subFormARCell(const JSON& value) {
  if (value.is_object()) return FieldValue(FieldValueParser::parseARFieldValue(value));
  if (value.is_string() && value.get_ref<const std::string&>().empty()) {
    // An empty dictionary has no "model", so this gives an AR value without model and tags, and
    // the cell exists all the same.
    return FieldValue(FieldValueParser::parseARFieldValue(JSONDictionary()));
  }
  return std::nullopt;
}

void subFormCell(SubFormRowState& row, std::string_view key, const Field& field, const JSON& value,
                 const JSON& rowObject) {
  // Stays empty when a reader rejects the value. The row then has no entry for this path, which is
  // not the same as a cell with an empty value.
  std::optional<FieldValue> cell;
  switch (field->fieldType()) {
    case FieldType::dropdown:
    case FieldType::radio:
    case FieldType::integration: cell = subFormSingleChoiceCell(row, key, field, value); break;
    case FieldType::multiselect:
    case FieldType::checkbox:
    case FieldType::usersMultiSelect: cell = subFormMultiChoiceCell(row, key, field, value); break;
    case FieldType::usersSingleSelect: cell = subFormUserCell(row, key, field, value); break;
    case FieldType::decisionBox:
      // The test is for a readable value; a readable false is stored as an unticked box.
      if (auto checked = detail::decisionValue(value)) cell = DecisionFieldValue(*checked);
      break;
    case FieldType::url: cell = subFormUrlCell(value); break;
    case FieldType::image: cell = subFormImageCell(value); break;
    case FieldType::fileUpload:
    case FieldType::signature:
    case FieldType::audio:
    case FieldType::video: cell = subFormMediaCell(field, value); break;
    case FieldType::crm: cell = subFormCRMCell(key, value, rowObject); break;
    case FieldType::phoneNumber:
      if (isRecordObjectOfTexts(value)) {
        // The cell keeps "value" as it stands. The dial code is neither required nor cut off, so
        // "+44123" stays whole here, whereas the main form's phone field would hold "123" with the
        // dial code "+44".
        if (auto number = recordText(value, "value")) cell = TextFieldValue(std::move(*number));
      }
      break;
    case FieldType::name:
    // Returns at once, because these cells are already recorded under part addresses and there is
    // no single cell to store below.
    case FieldType::address: subFormCompositeCells(row, key, field, value); return;
    case FieldType::quva: cell = subFormQuvaCell(value); break;
    case FieldType::ar: cell = subFormARCell(value); break;
    case FieldType::singleLine:
    case FieldType::multiLine:
    case FieldType::email:
    case FieldType::richText:
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::autoNumber:
    case FieldType::date:
    case FieldType::dateTime:
    case FieldType::formula:
    case FieldType::subForm:
    case FieldType::externalLink:
    case FieldType::notes:
    case FieldType::section:
    case FieldType::time:
    case FieldType::password:
    case FieldType::picklist:
    case FieldType::newRadio:
    case FieldType::unknown:
      // A subform inside a subform falls in this group, so an array of rows gives no cell; only a
      // string is stored, as text.
      if (value.is_string()) cell = TextFieldValue(value.get<std::string>());
      break;
  }
  if (cell) row.record(FieldAccessPath::subFormField(row.subFormLinkName, row.entryId, key), std::move(*cell));
}

}  // namespace

FieldValueParser::SubFormEntryResult FieldValueParser::getSubFormEntry(const SubFormField& subFormField,
                                                                       const FieldDictionary& subFormIndex,
                                                                       const JSON& dataDictionary) {
  const std::optional<std::string> entryId = recordText(dataDictionary, "ID");
  // A row without a text "ID" cannot be addressed. It yields no entry, and the template goes back
  // unchanged so that the caller can carry on with it.
  if (!entryId) return {std::nullopt, subFormField};

  JSON rowData = dataDictionary;  // an object: it holds the text "ID"
  // Taken out so that a template field which happens to have the link name "ID" is not filled with
  // the row's id. Only this exact key goes; companions such as "Deal_ID" stay for the CRM cells.
  rowData.erase("ID");
  // Serves as a lookup over the row and the template; iterateFields is not called on it, so its
  // fields do not change.
  const FieldValueParser rowParser(JSONDictionary(std::move(rowData)), subFormIndex, subFormField.fields);
  // Starts equal to the template and is altered only by growTemplate. Since lookups go to
  // `rowParser`, a new choice is visible from the next row on, not within this one.
  SubFormField mutated = subFormField;
  SubFormRowState row{rowParser, mutated, subFormField.linkName(), *entryId};
  for (const auto& member : rowParser.data().jsonDict().items()) {
    const std::optional<Field> templateField = rowParser.getField(member.key());
    if (!templateField) continue;  // the CRM id companions and keys of no template field
    // The row's whole object goes along with the member, since a CRM cell finds its id in a
    // sibling entry.
    subFormCell(row, member.key(), *templateField, member.value(), rowParser.data().jsonDict());
  }
  // The maps are moved out, so the row state must not be used after this point.
  SubFormEntry entry(SubFormEntryType::update, *entryId, std::move(row.cells), std::move(row.hidden),
                     std::move(row.disabled));
  return {std::move(entry), std::move(mutated)};
}

std::optional<Field> FieldValueParser::parsedSubFormRows(const Field& field, const JSON& value) const {
  const auto* subForm = field.typeCast<SubFormField>();
  if (subForm == nullptr || !value.is_array()) return std::nullopt;
  for (const JSON& rowObject : value) {
    // Checked for the whole array before any row is read: one element that is not an object
    // rejects the value, and the field keeps its present rows.
    if (!rowObject.is_object()) return std::nullopt;
  }
  FieldDictionary subFormIndex;
  std::int64_t position = 0;
  // Numbers the template fields in order, so "Name" and "Qty" get 0 and 1. If two fields share a
  // link name, the later position wins. One index serves the whole array.
  for (const Field& templateField : subForm->fields) subFormIndex[templateField->linkName()] = position++;

  // Begins with the rows the field already has; the record's rows are appended after them.
  SubFormField working = *subForm;
  for (const JSON& rowObject : value) {
    // Each row is read against the template as the rows before it left it. If row one brings a
    // choice that is added to the list, row two finds it there and does not add it again.
    SubFormEntryResult result = getSubFormEntry(working, subFormIndex, rowObject);
    // Must come before the append: the result was copied from `working` before this row existed,
    // so assigning it afterwards would throw the new row away. The template's growth is kept even
    // if no row came back.
    working = std::move(result.mutatedSubFormField);
    if (result.subFormEntry) working.appendEntry(std::move(*result.subFormEntry));
  }
  return Field(std::move(working));
}

}  // namespace omcore
