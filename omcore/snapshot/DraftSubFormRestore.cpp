/*
 * Rebuilds a subform from its draft entry, working on a copy that replaces the original in the
 * working form at the end. The copy loses its rows, takes the draft's column and button states,
 * and gets a new row for each usable draft row. A cell is decoded into a copy of its column, by
 * the column's kind, and the resulting value is stored in the row; composite cells also write
 * their parts to the row directly. Disable, hide and column tasks are recorded before the rows,
 * the row insertion after the working form holds the result.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/form/request/FormDraftKeys.h"
#include "omcore/snapshot/internal/DraftRestoring.h"
#include "omcore/page/html/HTMLUtil.h"
#include "omcore/workflow/internal/WorkFlowTaskKinds.h"

// The subform step of a draft restore: the draft's rows replace the subform's, each cell decoded by
// its column's kind, and the column and action states the draft keeps are applied.

namespace omcore::detail::drafts {
namespace {

/// What a cell's decoding ends in: the column copy holds the value to store, or nothing is stored.
enum class CellOutcome { store, skip };

/// A cell object's members, as every column kind reads them.
struct Cell {
  // A reference into the draft's JSON, kept because url and image cells read further members
  // beside "field_value".
  const JSON& object;
  /// "field_value" when it is a text, else the empty text.
  std::string value;
  /// "clear_existing_choices" is the Boolean true.
  bool clear = false;
  /// "modified_choices": one choice per object of texts, absent members as empty texts.
  std::vector<Choice> modified;
};

/// Where a cell sits: the subform being rebuilt, its link name and the row's id.
struct CellPlace {
  // The three references are borrowed from `restoreRow`, so a place must not outlive the call that
  // made it.
  SubFormField& subForm;
  const std::string& subFormLinkName;
  const std::string& entryId;
};

// Passed to `setCellValue` where a cell has no single choice to give, such as a plain text or a
// list. It is one static object, so the returned reference stays valid.
const Choice& emptyCellChoice() {
  static const Choice empty = Choice::undecoded("", "");
  return empty;
}

// All or nothing: ["a", "b"] gives both texts, while ["a", 1] gives nothing rather than ["a"]. An
// empty array gives an empty list, which differs from nothing.
std::optional<std::vector<std::string>> textListMember(const JSON& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const JSON& element : *found) {
    if (!element.is_string()) return std::nullopt;
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

// Absent members and other types count as false, so the text "true" or the number 1 does not
// switch anything on. The type is tested before `get<bool>`, which throws on a value that is not a
// Boolean.
bool booleanMember(const JSON& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Replaces the whole column with the field `DraftParser::setValue` returns. Pointers taken from
// the column before this call must not be used after it; callers cast again.
void setCellValue(Field& column, const std::vector<Choice>& choices, const Choice& choice, const std::string& text) {
  column = DraftParser::setValue(column, choices, choice, text, "", std::nullopt).taskField;
}

// For column a of subform Lines this gives "a draft cell of Lines (a)".
std::string cellWhat(const CellPlace& place, const Field& column) {
  return "a draft cell of " + place.subFormLinkName + " (" + column->linkName() + ")";
}

// Text that is no JSON object skips the cell, leaving the row's empty-entry value. An object that
// lacks the needed members returns `store` instead, which writes the column's value as it stands.
CellOutcome decodeCRMCell(Field& column, const Cell& cell) {
  const auto object = DraftParser::convertToDictionary(cell.value);
  if (!object) return CellOutcome::skip;
  const auto* crm = column.typeCast<CRMField>();
  const auto id = textMember(*object, FormDraftKeys::choiceIDKey);
  if (crm->moduleType == ModuleType::users) {
    if (!id) return CellOutcome::store;
    // The ready-made text wins. Without it the text is put together from user name and email, so U
    // and E show as "U - E"; if either is missing, no selection is made.
    auto shown = textMember(*object, FormDraftKeys::valueKey);
    if (!shown) {
      const auto user = textMember(*object, FormDraftKeys::userNameKey);
      const auto email = textMember(*object, FormDraftKeys::emailIdKey);
      if (!user || !email) return CellOutcome::store;
      shown = *user + " - " + *email;
    }
    CRMFieldValue selected;
    selected.id = *id;
    selected.value = std::move(*shown);
    column.edit<CRMField>()->selectedValue = std::move(selected);
    return CellOutcome::store;
  }
  const auto shown = textMember(*object, FormDraftKeys::choiceTextKey);
  if (id && shown) setCellValue(column, {}, Choice(*id, *shown), "");
  return CellOutcome::store;
}

/// A users column, read as a main-form users field is: an {"id", "text"} pair, or a list of them.
CellOutcome decodeUsersCell(Field& column, const Cell& cell, const CellPlace& place) {
  if (cell.value.empty()) return CellOutcome::skip;
  const DraftText decoded(cell.value, cellWhat(place, column));
  if (auto map = decoded.textMap()) {
    auto choice = DraftParser::getChoicesFrom(*map);
    if (!choice) return CellOutcome::skip;
    setCellValue(column, {}, *choice, "");
    return CellOutcome::store;
  }
  // Entries that give no choice are dropped one by one, so a list of three with one unreadable
  // entry selects two. The list is set even if none remain.
  if (auto maps = decoded.textMapList()) {
    std::vector<Choice> choices;
    for (const auto& each : *maps) {
      if (auto choice = DraftParser::getChoicesFrom(each)) choices.push_back(std::move(*choice));
    }
    setCellValue(column, choices, emptyCellChoice(), "");
    return CellOutcome::store;
  }
  return CellOutcome::skip;
}

// `value` must be the value inside `column`, taken after the last `setCellValue`, or the changes
// would not reach the column that gets stored.
template <class Value>
void applyCellChoiceState(Field& column, Value& value, const Cell& cell) {
  // Clearing comes before the modified choices are applied. With choices A and B, clear set and C
  // modified, both lists end as C alone and the cleared flag stays true; in the reverse order C
  // would be wiped.
  if (cell.clear) {
    column.edit<ChoiceFieldProtocol>()->fetchedAllChoices = true;
    value.choices.clear();
    value.existingChoicesCleared = true;
    value.modifiedChoices.clear();
  }
  if (!cell.modified.empty()) {
    value.choices = cell.modified;
    value.modifiedChoices = cell.modified;
  }
}

CellOutcome decodeSingleChoiceCell(Field& column, const Cell& cell, const CellPlace& place) {
  // Outside lookups the text is both key and value, so "A" becomes the choice A with text A. A
  // lookup replaces this only when its text holds both id and shown text; otherwise the raw text
  // stays.
  Choice choice(cell.value, cell.value);
  const auto* single = column.typeCast<SingleSelectChoiceFieldProtocol>();
  if (single != nullptr && single->isLookupField) {
    if (auto map = DraftText(cell.value, cellWhat(place, column)).textMap()) {
      const auto id = map->find(FormDraftKeys::choiceIDKey);
      const auto shown = map->find(FormDraftKeys::choiceTextKey);
      if (id != map->end() && shown != map->end()) choice = Choice(id->second, shown->second);
    }
  }
  setCellValue(column, {}, choice, "");
  // Cast again because `setCellValue` has replaced the column; `single` from above is not used
  // past that point.
  if (column.typeCast<SingleSelectChoiceFieldProtocol>() == nullptr) return CellOutcome::skip;
  auto* edited = column.edit<SingleSelectChoiceFieldProtocol>();
  applyCellChoiceState(column, edited->fieldValue, cell);
  return CellOutcome::store;
}

CellOutcome decodeMultipleChoiceCell(Field& column, const Cell& cell, const CellPlace& place) {
  std::vector<Choice> choices;
  const DraftText decoded(cell.value, cellWhat(place, column));
  // Plain texts are tried first, then id and text pairs. If the text is neither, the list stays
  // empty and the selection is set to nothing, not skipped.
  if (auto texts = decoded.textList()) {
    for (const std::string& text : *texts) choices.emplace_back(text, text);
  } else if (auto maps = decoded.textMapList()) {
    for (const auto& map : *maps) {
      if (auto choice = DraftParser::getChoicesFrom(map)) choices.push_back(std::move(*choice));
    }
  }
  setCellValue(column, choices, emptyCellChoice(), "");
  if (column.typeCast<MultiSelectChoiceFieldProtocol>() == nullptr) return CellOutcome::skip;
  auto* edited = column.edit<MultiSelectChoiceFieldProtocol>();
  applyCellChoiceState(column, edited->fieldValue, cell);
  return CellOutcome::store;
}

/// A name or address cell: each part the object names with a text is stored in the row directly.
void storeCompositeCellParts(const Field& column, const JSON& parts, const CellPlace& place) {
  // The column must be a composite field; `decodeCell` has tested this before the call.
  const auto& composite = *column.typeCast<CompositeFieldProtocol>();
  for (const SubField& part : composite.subFields) {
    const std::string& partName = subFieldProtocol(part).linkName;
    const auto text = textMember(parts, partName);
    if (!text) continue;
    // A part has its own path in the row, made of column, subform, row id and part name, so parts
    // the draft leaves out keep their empty-entry value.
    const FieldAccessPath path =
        FieldAccessPath::subFormCompositeField(column->linkName(), place.subFormLinkName, place.entryId, partName);
    if (std::holds_alternative<TextSubField>(part)) {
      place.subForm.updateEntry(place.entryId, path, FieldValue(TextFieldValue(*text)));
    } else if (const auto* choicePart = std::get_if<SingleSelectChoiceSubField>(&part)) {
      std::optional<Choice> selected;
      // The draft holds just the choice's text, so it is matched against the offered choices and
      // the first match is selected. A text that none of them has stores the offered choices with
      // no selection.
      for (const Choice& offered : choicePart->fieldValue.choices) {
        if (String::canonicallyEqual(offered.value, *text)) {
          selected = offered;
          break;
        }
      }
      place.subForm.updateEntry(place.entryId, path,
                                FieldValue(SingleSelectChoiceFieldValue(choicePart->fieldValue.choices, std::move(selected))));
    }
  }
}

CellOutcome decodeImageCell(Field& column, const Cell& cell, const CellPlace& place) {
  if (cell.value.empty()) return CellOutcome::store;
  auto* image = column.edit<ImageField>();
  if (auto nimbra = DraftText(cell.value, cellWhat(place, column)).fileNimbra()) {
    const std::string name = nimbra->docName.value_or("");
    // Read before `nimbra` is moved into the value below.
    std::string path = nimbra->getSourcePath();
    image->imageFieldValue =
        ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, std::move(path), name, name, std::move(nimbra));
    return CellOutcome::store;
  }
  const std::string path = HTMLUtil::extractSourcePath(cell.value);
  // Images not of the first type get the shared prefix in the image value, while the url value
  // below keeps the bare path.
  const std::string source = isFirstImageType(cell.object) ? path : std::string(kSharedImagePrefix) + path;
  image->imageFieldValue =
      ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, source, std::nullopt, std::nullopt, std::nullopt);
  image->urlFieldValue.setValue(path);
  return CellOutcome::store;
}

// Media and file upload cells share this. A file descriptor supplies its own source path; any
// other text, the empty one included, is taken as the path itself.
MediaFieldValue cellMediaValue(const std::string& text, const std::string& what) {
  if (auto nimbra = DraftText(text, what).fileNimbra()) {
    std::string path = nimbra->getSourcePath();
    return MediaFieldValue(std::nullopt, std::move(path), std::move(nimbra));
  }
  return MediaFieldValue(std::nullopt, text);
}

// The first matching branch decides, so the order counts: CRM, integration and users columns are
// handled before the general single and multiple choice tests, which would read their texts
// differently.
CellOutcome decodeCell(Field& column, const Cell& cell, const CellPlace& place) {
  const FieldType type = column->fieldType();
  if (column.typeCast<CRMField>()) return decodeCRMCell(column, cell);
  if (type == FieldType::integration) {
    // Unlike a lookup, an integration cell without both id and text falls back to the empty
    // choice, not to the raw text.
    Choice choice = emptyCellChoice();
    if (auto map = DraftText(cell.value, cellWhat(place, column)).textMap()) {
      const auto id = map->find(FormDraftKeys::choiceIDKey);
      const auto shown = map->find(FormDraftKeys::choiceTextKey);
      if (id != map->end() && shown != map->end()) choice = Choice(id->second, shown->second);
    }
    setCellValue(column, {}, choice, "");
    return CellOutcome::store;
  }
  if (type == FieldType::usersSingleSelect || type == FieldType::usersMultiSelect) {
    return decodeUsersCell(column, cell, place);
  }
  if (isSingleSelectField(type)) return decodeSingleChoiceCell(column, cell, place);
  if (isMultiSelectField(type)) return decodeMultipleChoiceCell(column, cell, place);
  if (column.typeCast<CompositeFieldProtocol>()) {
    // Text that is no JSON object does not end the decoding; it falls through to the branches
    // below.
    if (auto parts = DraftParser::convertToDictionary(cell.value)) {
      storeCompositeCellParts(column, *parts, place);
      return CellOutcome::store;
    }
  }
  // `edit` gives null for a column of another kind, so it serves as the test too. Title and link
  // name change only if the draft has them as texts; the url is set in any case.
  if (auto* url = column.edit<UrlField>()) {
    if (auto title = textMember(cell.object, "title")) url->titleFieldValue.setValue(std::move(*title));
    if (auto link = textMember(cell.object, "link_name")) url->linkNameFieldValue.setValue(std::move(*link));
    url->urlFieldValue.setValue(cell.value);
    return CellOutcome::store;
  }
  if (column.typeCast<ImageField>()) return decodeImageCell(column, cell, place);
  if (column.typeCast<MediaFieldProtocol>()) {
    column.edit<MediaFieldProtocol>()->fieldValue = cellMediaValue(cell.value, cellWhat(place, column));
    return CellOutcome::store;
  }
  if (column.typeCast<FileUploadField>()) {
    column.edit<FileUploadField>()->fieldValue = cellMediaValue(cell.value, cellWhat(place, column));
    return CellOutcome::store;
  }
  if (column.typeCast<ARField>()) {
    // Without a readable model the column keeps its value and is stored unchanged.
    if (auto nested = DraftText(cell.value, cellWhat(place, column)).nestedTextMap()) {
      const auto model = nested->find(FormDraftKeys::arModel);
      if (model != nested->end()) {
        column.edit<ARField>()->fieldValue = ARFieldValue(draftARModel(model->second), {}, ARSaturation{});
      }
    }
    return CellOutcome::store;
  }
  setCellValue(column, {}, emptyCellChoice(), cell.value);
  return CellOutcome::store;
}

// Adds one row and fills it from the draft row's members. Members that are not objects or name no
// column are passed over, so one odd cell does not cost the rest of the row.
void restoreRow(SubFormField& subForm, const std::string& subFormLinkName, const JSON& row) {
  SubFormEntry fresh = SubFormField::createEmptyEntry(subFormLinkName, subForm.fields, freshEntryId(subForm),
                                                      subForm.onLoadHiddenFields);
  // Copied because `fresh` is moved away next, while the id is still needed to address the cells.
  const std::string entryId = fresh.entryId;
  // The row must be in the subform before any cell is decoded, since composite parts are written
  // to it by id during decoding.
  subForm.appendEntry(std::move(fresh));
  const CellPlace place{subForm, subFormLinkName, entryId};
  for (auto member = row.begin(); member != row.end(); ++member) {
    if (!member->is_object()) continue;
    const JSON& object = *member;
    Cell cell{object, textMember(object, FormDraftKeys::fieldValueKey).value_or(""), false, {}};
    cell.clear = booleanMember(object, "clear_existing_choices");
    if (const auto modified = object.find("modified_choices"); modified != object.end()) {
      if (auto maps = textMapListOf(*modified)) {
        for (const auto& map : *maps) cell.modified.push_back(choiceOfIdAndText(map));
      }
    }
    // A copy of the column, so decoding one row's cell leaves the subform's column as it was for
    // the next row.
    auto column = subForm.getField(member.key());
    if (!column) continue;
    if (decodeCell(*column, cell, place) == CellOutcome::skip) continue;
    if (auto value = InputValues::getFieldValue(*column)) {
      subForm.updateEntry(entryId, FieldAccessPath::subFormField(subFormLinkName, entryId, member.key()), std::move(*value));
    }
  }
}

// Only ever switches a state on. Names that match no column are ignored, and only the first
// matching column is marked.
void markColumns(SubFormField& subForm, const std::vector<std::string>& names, bool hidden) {
  for (const std::string& name : names) {
    for (Field& column : subForm.fields) {
      if (!String::canonicallyEqual(column->linkName(), name)) continue;
      if (hidden) {
        column.editFieldBase().isHidden = true;
      } else {
        column.editFieldBase().isDisabled = true;
      }
      break;
    }
  }
}

}  // namespace

// Does nothing for a field that is not a subform.
void restoreSubForm(Restore& restore, const Entry& entry) {
  const auto* given = entry.field.typeCast<SubFormField>();
  if (given == nullptr) return;
  SubFormField subForm = *given;
  // Rows, columns and tasks are addressed by the subform's own link name.
  const std::string linkName = given->linkName();
  // The draft's rows replace the old ones, so a draft without a usable row list leaves the subform
  // empty.
  subForm.deleteAllEntries();

  // Points into the entry's JSON, which must stay unchanged until the rows are restored.
  std::vector<const JSON*> rows;
  if (const auto found = entry.object.find(FormDraftKeys::SubformKeys::rowsKey);
      found != entry.object.end() && found->is_array()) {
    for (const JSON& row : *found) {
      if (!row.is_object()) {
        // One row of another shape makes the whole list unusable.
        rows.clear();
        break;
      }
      rows.push_back(&row);
    }
  }
  const auto hiddenColumns = textListMember(entry.object, FormDraftKeys::SubformKeys::hiddenColumnsKey).value_or(std::vector<std::string>{});
  const auto disabledColumns = textListMember(entry.object, "disabled_columns").value_or(std::vector<std::string>{});
  // The draft says "hide" where the subform says "show", hence the negation. An absent member
  // therefore shows the button, whatever the subform had before.
  subForm.shouldShowAddEntry = !booleanMember(entry.object, FormDraftKeys::SubformKeys::hideAddKey);
  subForm.shouldShowDeleteEntry = !booleanMember(entry.object, FormDraftKeys::SubformKeys::hideDeleteKey);
  // Done before the rows, because new rows and cell copies are made from these columns.
  markColumns(subForm, hiddenColumns, true);
  markColumns(subForm, disabledColumns, false);

  // The tasks before the rows are recorded with the working form, which holds every field
  // restored so far; the subform itself joins it below.
  const FieldAccessPath path = FieldAccessPath::field(linkName);
  // A draft that is not disabled leaves the subform's own state alone; the same holds for hiding
  // below.
  if (entry.isDisabled) {
    subForm.fieldBase.isDisabled = true;
    restore.changeSet.set(path, FieldTaskType::fieldDisable, restore.working);
  }
  if (entry.isHidden) {
    subForm.fieldBase.isHidden = true;
    restore.changeSet.set(path, FieldTaskType::fieldHide, restore.working);
  }
  for (const auto* names : {&hiddenColumns, &disabledColumns}) {
    for (const std::string& name : *names) {
      // The empty row id addresses the column as a whole, not a cell of one row.
      restore.changeSet.set(FieldAccessPath::subFormField(linkName, "", name), FieldTaskType::fieldMetaUpdate,
                            restore.working);
    }
  }

  // A draft never holds more rows than its subform takes: rows past the maximum (a positive
  // "maximum_rows"; none without one) are not restored, so a reply of any size costs at most the
  // subform's own rows.
  if (const std::int64_t maximum = subForm.maximumRows();
      maximum > 0 && rows.size() > static_cast<std::uint64_t>(maximum)) {
    // With a maximum of 50 and 53 draft rows, 3 are dropped from the end. The test for a positive
    // maximum comes first, so the unsigned conversions cannot wrap.
    const std::size_t dropped = rows.size() - static_cast<std::size_t>(maximum);
    rows.resize(static_cast<std::size_t>(maximum));
    report("the draft of subform " + linkName + " holds " + std::to_string(dropped) +
           " rows past its maximum of " + std::to_string(maximum) + "; they were not restored");
  }
  for (const JSON* row : rows) restoreRow(subForm, linkName, *row);

  // A working form without this subform keeps its state, and the rebuilt copy is discarded.
  const auto index = restore.working.getIndex(linkName);
  if (!index) return;
  // Set before the task is recorded, so the change set sees the form with its new rows. `subForm`
  // is moved from here; `linkName` and `path` are separate copies.
  restore.working.setField(Field(std::move(subForm)), *index);
  restore.changeSet.set(path, FieldTaskType::insertRow, restore.working);
}

}  // namespace omcore::detail::drafts
