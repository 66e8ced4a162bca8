#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/workflow/FormWorkFlowController.h"

// Carrying a change set into a form. The change set says where and what kind of change; the state
// itself is read from the altered form and never recomputed, and whatever is missing makes an
// entry change nothing.

namespace omcore {
namespace {

using Task = FieldTaskType;

bool combineTextsEqual(std::string_view a, std::string_view b) { return String::canonicallyEqual(a, b); }

bool isPosition(std::int64_t position, std::size_t count) {
  return position >= 0 && static_cast<std::size_t>(position) < count;
}

/// The result form's field at `position`, with the altered form's field that goes with it: the one
/// at the same position when its link name agrees, else the one of that link name. Forms of
/// another field order thus still pair each field with itself.
struct CombinedPair {
  std::int64_t position = 0;
  Field current;
  Field altered;
};

std::optional<CombinedPair> combinedPair(const Form& result, const Form& alteredForm, std::string_view linkName) {
  const auto position = result.getIndex(linkName);
  if (!position || !isPosition(*position, result.fields().size())) return std::nullopt;
  const Field& current = result.fields()[static_cast<std::size_t>(*position)];
  const FieldList& alteredFields = alteredForm.fields();
  if (isPosition(*position, alteredFields.size()) &&
      combineTextsEqual(alteredFields[static_cast<std::size_t>(*position)]->linkName(), current->linkName())) {
    return CombinedPair{*position, current, alteredFields[static_cast<std::size_t>(*position)]};
  }
  auto altered = alteredForm.getField(current->linkName());
  if (!altered) return std::nullopt;
  return CombinedPair{*position, current, std::move(*altered)};
}

// --- Main-form fields ---------------------------------------------------------------------------

void copyWholeValue(Form& result, const CombinedPair& pair) {
  if (auto changed = setValueFor(pair.current, getValue(pair.altered))) result.setField(std::move(*changed), pair.position);
}

void copySubFieldValue(Form& result, const CombinedPair& pair, std::string_view subFieldLinkName) {
  const auto* altered = pair.altered.typeCast<CompositeFieldProtocol>();
  if (altered != nullptr && pair.current.typeCast<CompositeFieldProtocol>() != nullptr) {
    if (auto value = getValue(*altered, subFieldLinkName)) {
      if (auto changed = setValue(pair.current, subFieldLinkName, *value)) {
        result.setField(std::move(*changed), pair.position);
        return;
      }
    }
  }
  copyWholeValue(result, pair);
}

void copySelection(Form& result, const CombinedPair& pair) {
  Field field = pair.current;
  if (const auto* altered = pair.altered.typeCast<SingleSelectChoiceFieldProtocol>()) {
    auto* current = field.edit<SingleSelectChoiceFieldProtocol>();
    if (current == nullptr) return;
    current->fieldValue.selectedChoice = altered->fieldValue.selectedChoice;
  } else if (const auto* alteredMulti = pair.altered.typeCast<MultiSelectChoiceFieldProtocol>()) {
    auto* current = field.edit<MultiSelectChoiceFieldProtocol>();
    if (current == nullptr) return;
    if (current->fieldValue.choices.empty()) current->fieldValue.choices = alteredMulti->fieldValue.choices;
    current->fieldValue.selectedChoices = alteredMulti->fieldValue.selectedChoices;
  } else if (const auto* alteredAR = pair.altered.typeCast<ARField>()) {
    auto* current = field.edit<ARField>();
    if (current == nullptr) return;
    current->fieldValue = alteredAR->fieldValue;
  } else {
    return;
  }
  result.setField(std::move(field), pair.position);
}

/// The options of `altered` that `current` does not hold (compared with `current` as it was), in
/// order.
std::vector<Choice> newOptions(const std::vector<Choice>& current, const std::vector<Choice>& altered) {
  std::vector<Choice> added;
  for (const Choice& choice : altered) {
    if (std::find(current.begin(), current.end(), choice) == current.end()) added.push_back(choice);
  }
  return added;
}

void mergeOptions(Form& result, const CombinedPair& pair) {
  Field field = pair.current;
  std::vector<Choice>* options = nullptr;
  const std::vector<Choice>* alteredOptions = nullptr;
  if (const auto* altered = pair.altered.typeCast<SingleSelectChoiceFieldProtocol>()) {
    auto* current = field.edit<SingleSelectChoiceFieldProtocol>();
    if (current == nullptr) return;
    options = &current->fieldValue.choices;
    alteredOptions = &altered->fieldValue.choices;
  } else if (const auto* alteredMulti = pair.altered.typeCast<MultiSelectChoiceFieldProtocol>()) {
    auto* current = field.edit<MultiSelectChoiceFieldProtocol>();
    if (current == nullptr) return;
    options = &current->fieldValue.choices;
    alteredOptions = &alteredMulti->fieldValue.choices;
  } else if (pair.altered.typeCast<ARField>() != nullptr) {
    copySelection(result, pair);
    return;
  } else {
    return;
  }
  const std::vector<Choice> added = newOptions(*options, *alteredOptions);
  if (added.empty()) return;
  options->insert(options->end(), added.begin(), added.end());
  result.setField(std::move(field), pair.position);
}

/// What the altered list holds after the longest run it shares, from the start, with the list of
/// the form it was copied from: what the run added.
template <class T, class Same>
std::vector<T> gainedSince(const std::vector<T>& start, const std::vector<T>& altered, Same same) {
  std::size_t shared = 0;
  while (shared < start.size() && shared < altered.size() && same(start[shared], altered[shared])) ++shared;
  return std::vector<T>(altered.begin() + static_cast<std::ptrdiff_t>(shared), altered.end());
}

void mergeAlerts(Form& result, const Form& alteredForm) {
  std::vector<std::string> added;
  for (const std::string& text : alteredForm.alertMessages) {
    const bool known = std::any_of(result.alertMessages.begin(), result.alertMessages.end(),
                                   [&](const std::string& held) { return combineTextsEqual(held, text); });
    if (!known) added.push_back(text);
  }
  result.alertMessages.insert(result.alertMessages.end(), added.begin(), added.end());
}

void replaceRows(Form& result, const CombinedPair& pair) {
  const auto* altered = pair.altered.typeCast<SubFormField>();
  if (altered == nullptr || pair.current.typeCast<SubFormField>() == nullptr) return;
  Field field = pair.current;
  field.edit<SubFormField>()->replaceEntries(altered->getEntries());
  result.setField(std::move(field), pair.position);
}

template <class Change>
void changeBoth(Form& result, const CombinedPair& pair, Change change) {
  const auto* altered = pair.altered.typeCast<SubFormField>();
  if (altered == nullptr || pair.current.typeCast<SubFormField>() == nullptr) return;
  Field field = pair.current;
  change(*field.edit<SubFormField>(), *altered);
  result.setField(std::move(field), pair.position);
}

template <class Change>
void changeBase(Form& result, const CombinedPair& pair, Change change) {
  Field field = pair.current;
  change(field.editFieldBase(), pair.altered.fieldBase());
  result.setField(std::move(field), pair.position);
}

/// A hide, show, enable or disable entry: the field's own flag of that kind, as the altered field
/// holds it. On a path naming a part of a name or address field, that part's flag too: the task
/// changed the part alone, and the whole field's flag would leave the part as it was.
void copyStateFlag(Form& result, const CombinedPair& pair, const FieldAccessPath& path, bool hidden) {
  Field field = pair.current;
  FieldBase& base = field.editFieldBase();
  if (hidden) {
    base.isHidden = pair.altered.fieldBase().isHidden;
  } else {
    base.isDisabled = pair.altered.fieldBase().isDisabled;
  }
  const auto* alteredParts = pair.altered.typeCast<CompositeFieldProtocol>();
  if (path.kind() == FieldAccessPath::Case::compositeField && alteredParts != nullptr &&
      pair.current.typeCast<CompositeFieldProtocol>() != nullptr) {
    const SubField* alteredPart = compositePartNamed(*alteredParts, path.subFieldLinkName());
    SubField* part = compositePartNamed(*field.edit<CompositeFieldProtocol>(), path.subFieldLinkName());
    if (part != nullptr && alteredPart != nullptr) {
      SubFieldProtocol& flags = subFieldProtocol(*part);
      if (hidden) {
        flags.isHidden = subFieldProtocol(*alteredPart).isHidden;
      } else {
        flags.isDisabled = subFieldProtocol(*alteredPart).isDisabled;
      }
    }
  }
  result.setField(std::move(field), pair.position);
}

/// A plain path that names no field may name a button: hide, show, enable and disable entries
/// carry the altered button's flag.
void combineButtonEntry(Form& result, const Form& alteredForm, const FieldAccessPath& path, Task task) {
  if (path.kind() != FieldAccessPath::Case::field) return;
  const bool hidden = task == Task::fieldHide || task == Task::fieldShow;
  const bool disabled = task == Task::fieldEnable || task == Task::fieldDisable;
  if (!hidden && !disabled) return;
  const auto named = [&](const Button& button) { return combineTextsEqual(button.linkName(), path.linkName()); };
  const auto current = std::find_if(result.buttons.begin(), result.buttons.end(), named);
  const auto altered = std::find_if(alteredForm.buttons.begin(), alteredForm.buttons.end(), named);
  if (current == result.buttons.end() || altered == alteredForm.buttons.end()) return;
  if (hidden) current->isHidden = altered->isHidden;
  if (disabled) current->isDisabled = altered->isDisabled;
}

void combineMainFormEntry(Form& result, const Form& alteredForm, const FieldAccessPath& path, Task task) {
  if (!result.getIndex(path.linkName())) {
    combineButtonEntry(result, alteredForm, path, task);
    return;
  }
  const auto pair = combinedPair(result, alteredForm, path.linkName());
  if (!pair) return;
  switch (task) {
    case Task::fieldHide:
    case Task::fieldShow:
      copyStateFlag(result, *pair, path, true);
      break;
    case Task::fieldEnable:
    case Task::fieldDisable:
      copyStateFlag(result, *pair, path, false);
      break;
    case Task::error:
      changeBase(result, *pair,
                 [](FieldBase& base, const FieldBase& altered) { base.errorMessage = altered.errorMessage; });
      break;
    case Task::fieldSetValue:
      if (path.kind() == FieldAccessPath::Case::compositeField) {
        copySubFieldValue(result, *pair, path.subFieldLinkName());
      } else {
        copyWholeValue(result, *pair);
      }
      break;
    case Task::clear:
    case Task::lookupChoiceClear:
      if (pair->current.typeCast<SubFormField>() && pair->altered.typeCast<SubFormField>()) {
        replaceRows(result, *pair);
      } else {
        copyWholeValue(result, *pair);
      }
      break;
    case Task::choiceSelect:
    case Task::choiceDeSelect:
    case Task::choiceSelectAll:
    case Task::choiceDeSelectAll:
      copySelection(result, *pair);
      break;
    case Task::addValue:
      mergeOptions(result, *pair);
      break;
    case Task::alert:
      mergeAlerts(result, alteredForm);
      break;
    case Task::fieldMetaUpdate:
      changeBoth(result, *pair, [](SubFormField& current, const SubFormField& altered) { current.fields = altered.fields; });
      break;
    case Task::subFormHideAddEntry:
    case Task::subFormShowAddEntry:
      changeBoth(result, *pair, [](SubFormField& current, const SubFormField& altered) {
        current.shouldShowAddEntry = altered.shouldShowAddEntry;
      });
      break;
    case Task::subFormHideDeleteEntry:
    case Task::subFormShowDeleteEntry:
      changeBoth(result, *pair, [](SubFormField& current, const SubFormField& altered) {
        current.shouldShowDeleteEntry = altered.shouldShowDeleteEntry;
      });
      break;
    case Task::copySubFormEntries:
      replaceRows(result, *pair);
      break;
    default:
      break;
  }
}

// --- Cells of subform rows ----------------------------------------------------------------------

/// The row with that id, found through the subform's own index; nothing when the id is not
/// indexed or its position lies outside the rows.
const SubFormEntry* combinedRow(const SubFormField& subForm, std::string_view entryId) {
  const auto found = subForm.getEntryIndices().find(std::string(entryId));
  if (found == subForm.getEntryIndices().end()) return nullptr;
  if (!isPosition(found->second, subForm.getEntries().size())) return nullptr;
  return &subForm.getEntries()[static_cast<std::size_t>(found->second)];
}

template <class Map>
const typename Map::mapped_type* combinedCell(const Map& map, const FieldAccessPath& path) {
  const auto found = map.find(path);
  return found == map.end() ? nullptr : &found->second;
}

enum class CellChange { value, compositeValue, hidden, disabled, column, none };

CellChange cellChangeFor(Task task, FieldAccessPath::Case kind) {
  const bool plainCell = kind == FieldAccessPath::Case::subFormField;
  switch (task) {
    case Task::clear:
    case Task::fieldSetValue:
    case Task::choiceSelect:
    case Task::choiceDeSelect:
    case Task::choiceSelectAll:
    case Task::choiceDeSelectAll:
    case Task::addValue:
      return plainCell ? CellChange::value : CellChange::compositeValue;
    case Task::lookupChoiceClear:
      return plainCell ? CellChange::value : CellChange::none;
    case Task::fieldHide:
    case Task::fieldShow:
      return CellChange::hidden;
    case Task::fieldEnable:
    case Task::fieldDisable:
      return CellChange::disabled;
    case Task::fieldMetaUpdate:
      return CellChange::column;
    default:
      return CellChange::none;
  }
}

/// A cell's value. A name or address column (as the result's template has it) is carried part by
/// part under each part's own path; any other cell under the entry's path.
void copyCellValue(SubFormField& current, const SubFormField& altered, const FieldAccessPath& path) {
  const std::string& entryId = path.entryId();
  const SubFormEntry* alteredRow = combinedRow(altered, entryId);
  if (alteredRow == nullptr) return;
  const auto column = current.getField(path.fieldLinkName());
  const auto* composite = column ? column->typeCast<CompositeFieldProtocol>() : nullptr;
  if (path.kind() == FieldAccessPath::Case::subFormField && composite != nullptr) {
    for (const SubField& part : composite->subFields) {
      const FieldAccessPath partPath = FieldAccessPath::subFormCompositeField(
          path.fieldLinkName(), path.linkName(), entryId, subFieldProtocol(part).linkName);
      if (const FieldValue* value = combinedCell(alteredRow->entry, partPath)) current.updateEntry(entryId, partPath, *value);
    }
    return;
  }
  if (const FieldValue* value = combinedCell(alteredRow->entry, path)) current.updateEntry(entryId, path, *value);
}

void copyCellFlag(SubFormField& current, const SubFormField& altered, const FieldAccessPath& path, bool hidden) {
  const SubFormEntry* alteredRow = combinedRow(altered, path.entryId());
  if (alteredRow == nullptr) return;
  const bool* flag = combinedCell(hidden ? alteredRow->entryFieldsHiddenInfo : alteredRow->entryFieldsDisabledInfo, path);
  if (flag == nullptr) return;
  if (hidden) {
    current.updateFieldsHiddenEntry(path.entryId(), path, *flag);
  } else {
    current.updateFieldsDisabledEntry(path.entryId(), path, *flag);
  }
}

/// One cell's hidden and disabled flags, in each row that both subforms hold (found by its id in
/// each), as the altered row holds them. A row the altered subform lacks, or a flag the altered
/// row does not hold, keeps the result's.
void copyRowFlags(SubFormField& current, const SubFormField& altered,
                  const std::function<FieldAccessPath(const std::string& rowId)>& cellPath) {
  std::vector<std::string> rowIds;
  rowIds.reserve(current.getEntries().size());
  for (const SubFormEntry& row : current.getEntries()) rowIds.push_back(row.entryId);
  for (const std::string& rowId : rowIds) {
    const SubFormEntry* alteredRow = combinedRow(altered, rowId);
    if (alteredRow == nullptr) continue;
    const FieldAccessPath path = cellPath(rowId);
    if (const bool* hidden = combinedCell(alteredRow->entryFieldsHiddenInfo, path)) {
      current.updateFieldsHiddenEntry(rowId, path, *hidden);
    }
    if (const bool* disabled = combinedCell(alteredRow->entryFieldsDisabledInfo, path)) {
      current.updateFieldsDisabledEntry(rowId, path, *disabled);
    }
  }
}

/// A column's definition, its hidden and disabled flags in every row, and the subform's hidden
/// overrides, as the altered subform has them. Every row first takes the column's flags (rows are
/// built from them); then a row the altered subform holds takes its own cell's flags, since a task
/// on that row alone (before or after the column's, in this run or an earlier one) may have set
/// one flag apart from the column, and the entry does not say which flag the column task changed.
void copyColumn(SubFormField& current, const SubFormField& altered, const Form& alteredForm,
                std::string_view subFormLinkName, const std::string& column) {
  const auto alteredColumn = altered.getField(column);
  const auto position = current.getIndex(column);
  if (!alteredColumn || !position) return;
  current.updateField(*alteredColumn, *position);
  const auto override = altered.onLoadHiddenFields.find(FieldAccessPath::field(column));
  const bool hidden = override != altered.onLoadHiddenFields.end() ? override->second : (*alteredColumn)->isHidden();
  current.updateHiddenStatusOfAllRows(column, alteredForm, subFormLinkName, hidden);
  current.updateDisabledStatusOfAllRows(column, alteredForm, subFormLinkName, (*alteredColumn)->isDisabled());
  copyRowFlags(current, altered, [&](const std::string& rowId) {
    return FieldAccessPath::subFormField(subFormLinkName, rowId, column);
  });
  current.onLoadHiddenFields = altered.onLoadHiddenFields;
}

/// One part of a name or address column changed in every row: the column's definition (whose part
/// holds the flags for the host) and, in each row, that part's hidden and disabled flags as the
/// altered row holds them; the column's own cells, its other parts and the hidden overrides stay.
/// The rows are read, not the template's part: the entry does not say which flag the task changed,
/// a row may hold the other flag from a task on that row alone, and rows are never built from a
/// part's own flags. A part the altered column lacks is read as the whole column.
void copyColumnPart(SubFormField& current, const SubFormField& altered, const Form& alteredForm,
                    std::string_view subFormLinkName, const std::string& column, const std::string& part) {
  const auto alteredColumn = altered.getField(column);
  const auto position = current.getIndex(column);
  if (!alteredColumn || !position) return;
  const auto* parts = alteredColumn->typeCast<CompositeFieldProtocol>();
  const SubField* named = parts != nullptr ? compositePartNamed(*parts, part) : nullptr;
  if (named == nullptr) {
    copyColumn(current, altered, alteredForm, subFormLinkName, column);
    return;
  }
  current.updateField(*alteredColumn, *position);
  // Keyed as the rows keep the part: under the column's and the part's own link names.
  const std::string columnName = (*alteredColumn)->linkName();
  const std::string partName = subFieldProtocol(*named).linkName;
  copyRowFlags(current, altered, [&](const std::string& rowId) {
    return FieldAccessPath::subFormCompositeField(columnName, subFormLinkName, rowId, partName);
  });
}

void combineSubFormEntry(Form& result, const Form& alteredForm, const FieldAccessPath& path, Task task) {
  const bool plainCell = path.kind() == FieldAccessPath::Case::subFormField;
  const std::string& subFormLinkName = plainCell ? path.linkName() : path.subFormLinkName();
  if (!result.getIndex(subFormLinkName)) return;
  const CellChange change = cellChangeFor(task, path.kind());
  if (change == CellChange::none) return;
  const auto pair = combinedPair(result, alteredForm, subFormLinkName);
  if (!pair || pair->current.typeCast<SubFormField>() == nullptr) return;
  const auto* altered = pair->altered.typeCast<SubFormField>();
  if (altered == nullptr) return;
  Field field = pair->current;
  SubFormField& current = *field.edit<SubFormField>();
  switch (change) {
    case CellChange::value:
    case CellChange::compositeValue:
      copyCellValue(current, *altered, path);
      break;
    case CellChange::hidden:
      copyCellFlag(current, *altered, path, true);
      break;
    case CellChange::disabled:
      copyCellFlag(current, *altered, path, false);
      break;
    case CellChange::column:
      if (plainCell) {
        copyColumn(current, *altered, alteredForm, subFormLinkName, path.fieldLinkName());
      } else {
        copyColumnPart(current, *altered, alteredForm, subFormLinkName, path.linkName(), path.subFieldLinkName());
      }
      break;
    case CellChange::none:
      break;
  }
  result.setField(std::move(field), pair->position);
}

// --- The form as a whole ------------------------------------------------------------------------

bool sameOpenUrlTask(const OpenUrlTask& a, const OpenUrlTask& b) {
  return a.originalString() == b.originalString() && a.normalizedString() == b.normalizedString() &&
         a.windowType().kind() == b.windowType().kind() && a.windowType().iframeName() == b.windowType().iframeName();
}

/// `given` is the form the caller handed in, before any entry was carried.
void combineFormLevelTask(Form& result, const Form& given, const Form& alteredForm, Task task) {
  switch (task) {
    case Task::reloadForm:
      result.shouldReloadForm = alteredForm.shouldReloadForm;
      break;
    case Task::error:
      result.errorMessage = alteredForm.errorMessage;
      break;
    case Task::alert: {
      // The given alerts and what the run added to them. Texts that a field alert entry merged
      // are among those added, so they are neither lost nor doubled, and a second alert task
      // changes nothing.
      std::vector<std::string> alerts = given.alertMessages;
      const auto gained = gainedSince(given.alertMessages, alteredForm.alertMessages,
                                      [](const std::string& a, const std::string& b) { return combineTextsEqual(a, b); });
      alerts.insert(alerts.end(), gained.begin(), gained.end());
      result.alertMessages = std::move(alerts);
      break;
    }
    case Task::openURL: {
      // As the alerts: the given tasks and those the run added, a task the run asked for again
      // included, however many open-URL tasks the run recorded.
      std::vector<OpenUrlTask> tasks = given.openURL;
      const auto gained = gainedSince(given.openURL, alteredForm.openURL, sameOpenUrlTask);
      tasks.insert(tasks.end(), gained.begin(), gained.end());
      result.openURL = std::move(tasks);
      break;
    }
    default:
      break;
  }
}

}  // namespace

Form FormWorkFlowController::combineForm(const WorkFlowChangeSet& changeSet, const Form& form) {
  Form result = form;
  const Form& alteredForm = changeSet.alteredForm;
  // An entry without a task (a change set whose lists are out of step) is skipped.
  const std::size_t entries = std::min(changeSet.fieldAccessPathArray.size(), changeSet.taskType.size());
  for (std::size_t n = 0; n < entries; ++n) {
    const FieldAccessPath& path = changeSet.fieldAccessPathArray[n];
    const Task task = changeSet.taskType[n];
    switch (path.kind()) {
      case FieldAccessPath::Case::field:
      case FieldAccessPath::Case::compositeField:
        combineMainFormEntry(result, alteredForm, path, task);
        break;
      case FieldAccessPath::Case::subFormField:
      case FieldAccessPath::Case::subFormCompositeField:
        combineSubFormEntry(result, alteredForm, path, task);
        break;
    }
  }
  for (Task task : changeSet.formChangeSet) combineFormLevelTask(result, form, alteredForm, task);
  return result;
}

}  // namespace omcore
