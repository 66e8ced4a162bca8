// What the task kinds of a script's task list do to one field: the choice tasks, clearing, and the
// rows and cells of an insert-row task.

#include "omcore/workflow/internal/WorkFlowTaskKinds.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/TaskMatching.h"

namespace omcore::detail {

namespace {

// An empty array passes, because all_of over nothing is true. taskARSet and applyInsertRowCell
// test empty() before they take front(), while appendChoices lets an empty list through and builds
// an empty library from it.
bool isListOfObjects(const JSON& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const JSON& e) { return e.is_object(); });
}

bool isListOfTexts(const JSON& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const JSON& e) { return e.is_string(); });
}

std::optional<ARSet> arSetOf(const JSON& object) { return ARSet::fromDictionary(JSONDictionary(object)); }

// The integer a row member's name reads as: optional sign, ASCII digits, within 64 bits.
std::optional<std::int64_t> rowNumberOfName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string_view digits = name;
  bool negative = false;
  // std::from_chars accepts a leading minus but no leading plus, so the sign is taken off here and
  // only a minus is put back: "+2" is read as "2" and "-1" as "-1".
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A lone sign leaves no digits and fails here, as do "1.5" and "- 1".
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Read with the sign so that the lowest 64-bit number fits.
  const std::string text = (negative ? "-" : "") + std::string(digits);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // A number beyond 64 bits, such as twenty nines, comes back as an error and the name then counts
  // as no number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::optional<Field> firstColumnNamed(const SubFormField& subForm, std::string_view linkName) {
  return TaskMatching::firstFieldWithLinkName(subForm.fields, linkName);
}

// An absent value leaves the cell as it was, so callers can pass a failed conversion straight
// through.
void writeCell(SubFormField& subForm, const std::string& entryId, const FieldAccessPath& path,
               std::optional<FieldValue> value) {
  if (value) subForm.updateEntry(entryId, path, std::move(*value));
}

// The search resumes where the last match was cut out, so text joined by a cut is not scanned
// again from its start: removing "ab" from "aabb" leaves "ab". The text to remove must not be
// empty, or the loop would never end.
std::string withoutText(std::string text, std::string_view remove) {
  std::size_t at = 0;
  while ((at = text.find(remove, at)) != std::string::npos) text.erase(at, remove.size());
  return text;
}

}  // namespace

// Reads the first set only and ignores later ones. A null pointer, an empty list or a list with a
// member that is no object gives nothing.
std::optional<ARSet> taskARSet(const JSON* fieldValue) {
  if (fieldValue == nullptr || !isListOfObjects(*fieldValue) || fieldValue->empty()) return std::nullopt;
  return arSetOf(fieldValue->front());
}

// Works on a copy and returns the given field itself when its kind is not handled or an AR field
// gets no model.
Field selectChoices(const Field& field, const std::vector<Choice>& choices, const std::optional<ARSet>& arSet) {
  Field changed = field;
  if (auto* single = changed.edit<SingleSelectChoiceFieldProtocol>()) {
    // Reset first, so an empty choice list clears the selection. The first choice is then taken
    // without checking that the field offers it.
    single->fieldValue.selectedChoice.reset();
    if (!choices.empty()) single->fieldValue.selectedChoice = choices.front();
  } else if (auto* multiple = changed.edit<MultiSelectChoiceFieldProtocol>()) {
    TaskMatching::select(multiple->fieldValue, choices, multiple->isLookupField);
  } else if (field.typeCast<ARField>() != nullptr) {
    if (!arSet || arSet->models.empty()) return field;
    auto* ar = changed.edit<ARField>();
    ar->fieldValue.model = arSet->models.front();
    ar->fieldValue.annotation.clear();
  } else {
    return field;
  }
  return changed;
}

// A single choice loses its selection whatever the task names, while a multiple choice loses only
// what TaskMatching::deselect matches.
Field deselectChoices(const Field& field, const std::vector<Choice>& choices, const std::optional<ARSet>& arSet) {
  Field changed = field;
  if (auto* single = changed.edit<SingleSelectChoiceFieldProtocol>()) {
    single->fieldValue.selectedChoice.reset();
  } else if (auto* multiple = changed.edit<MultiSelectChoiceFieldProtocol>()) {
    TaskMatching::deselect(multiple->fieldValue, choices);
  } else if (const auto* ar = field.typeCast<ARField>()) {
    // The model is dropped only when its name equals that of the set's first model, so a task
    // naming another model leaves the field alone.
    if (!arSet || arSet->models.empty() || !ar->fieldValue.model ||
        ar->fieldValue.model->name != arSet->models.front().name) {
      return field;
    }
    auto* edited = changed.edit<ARField>();
    edited->fieldValue.model.reset();
    edited->fieldValue.annotation.clear();
  } else {
    return field;
  }
  return changed;
}

// True for a multiple choice lookup that holds no options yet: selecting all of nothing would
// select nothing, so the task has to wait for the options.
bool selectAllWaitsForChoices(const Field& field) {
  const auto* multiple = field.typeCast<MultiSelectChoiceFieldProtocol>();
  return multiple != nullptr && multiple->isLookupField && multiple->fieldValue.choices.empty();
}

Field selectAllChoices(const Field& field, const std::vector<Choice>& choices) {
  if (field.typeCast<MultiSelectChoiceFieldProtocol>() == nullptr) return field;
  Field changed = field;
  TaskMatching::selectAll(changed.edit<MultiSelectChoiceFieldProtocol>()->fieldValue, choices);
  return changed;
}

Field deselectAllChoices(const Field& field) {
  if (field.typeCast<MultiSelectChoiceFieldProtocol>() == nullptr) return field;
  Field changed = field;
  changed.edit<MultiSelectChoiceFieldProtocol>()->fieldValue.selectedChoices.clear();
  return changed;
}

Field appendChoices(const Field& field, const std::vector<Choice>& choices, const JSON* fieldValue,
                    std::string_view otherChoiceKey) {
  Field changed = field;
  if (auto* single = changed.edit<SingleSelectChoiceFieldProtocol>()) {
    SingleSelectChoiceFieldValue& value = single->fieldValue;
    std::optional<Choice> other;
    // The marker for a free answer has to stay last, so it is lifted off and put back after the
    // new choices: [A, marker] with N1 and N2 becomes [A, N1, N2, marker]. It does not enter
    // modifiedChoices.
    if (single->allowOtherChoice && !value.choices.empty() && value.choices.back().key == otherChoiceKey) {
      other = value.choices.back();
      value.choices.pop_back();
    }
    value.modifiedChoices.insert(value.modifiedChoices.end(), choices.begin(), choices.end());
    value.choices.insert(value.choices.end(), choices.begin(), choices.end());
    if (other) value.choices.push_back(std::move(*other));
  } else if (auto* multiple = changed.edit<MultiSelectChoiceFieldProtocol>()) {
    multiple->fieldValue.choices.insert(multiple->fieldValue.choices.end(), choices.begin(), choices.end());
    multiple->fieldValue.modifiedChoices.insert(multiple->fieldValue.modifiedChoices.end(), choices.begin(),
                                                choices.end());
  } else if (field.typeCast<ARField>() != nullptr) {
    if (fieldValue == nullptr || !isListOfObjects(*fieldValue)) return field;
    std::vector<ARSet> library;
    for (const JSON& object : *fieldValue) {
      // A set that cannot be decoded is left out and the rest still go into the library.
      if (auto set = arSetOf(object)) library.push_back(std::move(*set));
    }
    auto* ar = changed.edit<ARField>();
    ar->fieldValue.saturation.setArLibrary(library);
    ar->fieldValue.modifiedChoices.insert(ar->fieldValue.modifiedChoices.end(), library.begin(), library.end());
  } else {
    return field;
  }
  return changed;
}

// The first flag is true for a subform alone. The second carries enableAdvancedLookupSearch of a
// choice field, telling the caller whether stored lookup rows are to be dropped.
ClearedField clearField(const Field& field) {
  if (field.typeCast<SubFormField>() != nullptr) {
    Field changed = field;
    changed.edit<SubFormField>()->deleteAllEntries();
    return {std::move(changed), true, false};
  }
  if (isChoiceField(field->fieldType())) {
    // When clearChoices hands back no field, the given one is used, and the flags below are still
    // set on it.
    Field changed = FormWorkFlowController::clearChoices(field).field.value_or(field);
    bool drops = false;
    if (auto* choice = changed.edit<ChoiceFieldProtocol>()) {
      choice->fetchedAllChoices = true;
      drops = choice->enableAdvancedLookupSearch;
    }
    return {std::move(changed), false, drops};
  }
  if (const auto* ar = field.typeCast<ARField>()) {
    // The saturation is copied and cleared before the field value is replaced, because the new
    // ARFieldValue would otherwise start without it.
    ARSaturation saturation = ar->fieldValue.saturation;
    saturation.clear();
    Field changed = field;
    auto* edited = changed.edit<ARField>();
    edited->fieldValue = ARFieldValue(std::nullopt, {}, std::move(saturation));
    edited->fieldValue.existingChoicesCleared = true;
    return {std::move(changed), false, false};
  }
  // Other kinds, such as text, keep their value.
  return {field, false, false};
}

std::vector<std::string> insertRowMemberNames(const JSON& rows) {
  std::vector<std::pair<std::int64_t, std::string>> numbered;
  if (!rows.is_object()) return {};
  for (const auto& [name, value] : rows.items()) {
    if (auto number = rowNumberOfName(name)) numbered.emplace_back(*number, name);
  }
  // Pairs sort by number and then by the bytes of the name, which settles names of equal value:
  // "+2", "02" and "2" come in that order.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> names;
  names.reserve(numbered.size());
  for (auto& [number, name] : numbered) names.push_back(std::move(name));
  return names;
}

std::string freshEntryId(const SubFormField& subForm) {
  const auto& held = subForm.getEntryIndices();
  // A random part of six digits makes a repeat within one millisecond rare; a repeat draws again.
  constexpr int kDraws = 64;
  for (int draw = 0; draw < kDraws; ++draw) {
    std::string id = SubFormField::generateRandomId();
    if (!held.contains(id)) return id;
  }
  // The source keeps repeating itself (a fixed clock and random source): number the last draw.
  const std::string base = SubFormField::generateRandomId();
  // This ends because the subform holds a finite number of ids: if base and base_1 are taken,
  // base_2 is tried next.
  for (std::size_t n = 1;; ++n) {
    std::string id = base + "_" + std::to_string(n);
    if (!held.contains(id)) return id;
  }
}

void insertRows(SubFormField& subForm, const JSON& rows, const InsertRowValues& taskValues) {
  for (const std::string& name : insertRowMemberNames(rows)) {
    const JSON& cells = rows.at(name);
    // A member that is no list of objects adds no row, whereas an empty list passes and adds a row
    // without task values.
    if (!isListOfObjects(cells)) continue;
    // Drawn anew for each row, after the previous row was appended, so that the check against held
    // ids covers rows of the same task.
    const std::string entryId = freshEntryId(subForm);
    subForm.appendEntry(SubFormField::createEmptyEntry(subForm.linkName(), subForm.fields, entryId,
                                                       subForm.onLoadHiddenFields));
    for (const JSON& cell : cells) applyInsertRowCell(cell, subForm, entryId, taskValues);
  }
}

// The JSON shape of field_value picks the road: a text, a list of texts, an object of texts or a
// list of objects. Other shapes leave the cell alone. The values parameter is a copy, so what one
// cell writes into it does not reach the next.
void applyInsertRowCell(const JSON& cell, SubFormField& subForm, const std::string& entryId,
                        InsertRowValues values) {
  const JSONDictionary record(cell);
  const auto name = record.text("field_name");
  if (!name) return;
  const std::string subFormName = subForm.linkName();
  const auto member = cell.find("field_value");
  if (member == cell.end()) return;
  const JSON& value = *member;
  const auto cellPath = [&](std::string_view column) {
    return FieldAccessPath::subFormField(subFormName, entryId, std::string(column));
  };

  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    const auto typeMember = cell.find("type");
    const std::optional<std::int64_t> typeCode =
        typeMember != cell.end() && typeMember->is_number_integer() ? std::optional(typeMember->get<std::int64_t>())
                                                                     : std::nullopt;
    const auto displayText = record.text("text");
    // Needs both the type code and a display text. If the column is no integration field or yields
    // no value, control falls through to the ordinary text road below.
    if (typeCode == 12 && displayText) {
      if (auto column = firstColumnNamed(subForm, *name); column && column->typeCast<IntegrationField>()) {
        Field copy = *column;
        copy.edit<IntegrationField>()->fieldValue.selectedChoice = Choice(text, *displayText);
        if (auto stored = InputValues::getFieldValue(copy)) {
          writeCell(subForm, entryId, cellPath(*name), std::move(stored));
          return;
        }
      }
    }
    // The id is written to the column named without "_ID": "Acct_ID" with "43" looks for the
    // record 43 in column Acct. When no record matches, the full name is tried as an ordinary
    // column.
    if (typeCode == 26 && name->find("_ID") != std::string::npos) {
      const std::string columnName = withoutText(*name, "_ID");
      if (auto column = firstColumnNamed(subForm, columnName); column && column->typeCast<CRMField>()) {
        if (auto record = TaskMatching::firstCRMValueWithId(column->typeCast<CRMField>()->fieldValue, text)) {
          Field copy = *column;
          copy.edit<CRMField>()->selectedValue = std::move(*record);
          if (auto stored = InputValues::getFieldValue(copy)) {
            writeCell(subForm, entryId, cellPath(columnName), std::move(stored));
            return;
          }
        }
      }
    }
    const auto column = subForm.getField(*name);
    if (!column) return;
    const bool single = isSingleSelectField((*column)->fieldType());
    if (single) {
      const Choice choice(text, displayText.value_or(text));
      // Building the Choice already decodes entities, so its key and text go on through
      // Choice::undecoded and are not decoded twice.
      values.choiceKey = choice.key;
      values.choiceText = choice.value;
    }
    const FieldSetValueAdapter applied = FormWorkFlowController::setValue(
        *column, values.choices, Choice::undecoded(values.choiceKey, values.choiceText), single ? "" : text, "",
        std::nullopt);
    writeCell(subForm, entryId, cellPath(*name), InputValues::getFieldValue(applied.taskField));
    return;
  }

  // An empty list also counts as a list of texts, so it ends here with no choices and does not
  // reach the AR road.
  if (isListOfTexts(value)) {
    const auto column = subForm.getField(*name);
    if (!column) return;
    std::vector<Choice> choices;
    const auto texts = cell.find("text");
    if (texts != cell.end() && isListOfTexts(*texts)) {
      // Keys and texts pair up to the shorter list: keys A, B, C with texts a, b give two choices
      // and C is dropped.
      for (std::size_t k = 0; k < value.size() && k < texts->size(); ++k) {
        choices.emplace_back(value[k].get<std::string>(), (*texts)[k].get<std::string>());
      }
    } else {
      for (const JSON& element : value) choices.emplace_back(element.get<std::string>(), element.get<std::string>());
    }
    values.choices = choices;
    const FieldSetValueAdapter applied = FormWorkFlowController::setValue(
        *column, values.choices, Choice::undecoded(values.choiceKey, values.choiceText), "", "", std::nullopt);
    writeCell(subForm, entryId, cellPath(*name), InputValues::getFieldValue(applied.taskField));
    return;
  }

  if (isObjectOfTexts(value)) {
    const auto column = subForm.getField(*name);
    const auto* composite = column ? column->typeCast<CompositeFieldProtocol>() : nullptr;
    if (composite == nullptr) return;
    for (const auto& [partName, partText] : value.items()) {
      // Canonical comparison lets a part name match when it is written in another Unicode form.
      const auto part = std::find_if(composite->subFields.begin(), composite->subFields.end(), [&](const SubField& s) {
        return String::canonicallyEqual(subFieldProtocol(s).linkName, partName);
      });
      if (part == composite->subFields.end()) continue;
      // Kept under the column's and the part's own link names, as the row's other cells are.
      const FieldAccessPath path = FieldAccessPath::subFormCompositeField((*column)->linkName(), subFormName, entryId,
                                                                          subFieldProtocol(*part).linkName);
      const std::string text = partText.get<std::string>();
      if (std::holds_alternative<TextSubField>(*part)) {
        writeCell(subForm, entryId, path, FieldValue(TextFieldValue(text)));
      } else if (const auto* choicePart = std::get_if<SingleSelectChoiceSubField>(&*part)) {
        const std::vector<Choice>& offered = choicePart->fieldValue.choices;
        SingleSelectChoiceFieldValue partValue(offered, TaskMatching::firstChoiceWithDisplayText(offered, text));
        writeCell(subForm, entryId, path, FieldValue(std::move(partValue)));
      }
    }
    return;
  }

  if (isListOfObjects(value) && !value.empty()) {
    const auto set = arSetOf(value.front());
    if (!set || set->models.empty()) return;
    writeCell(subForm, entryId, cellPath(*name), FieldValue(ARFieldValue(set->models.front(), {}, ARSaturation{})));
  }
}

// An empty object passes too. One member that is no text is enough to fail the whole object.
bool isObjectOfTexts(const JSON& value) {
  return value.is_object() && std::all_of(value.begin(), value.end(), [](const JSON& e) { return e.is_string(); });
}

// Only these exact lower-case tags go. "<STRONG>" and "<em>" stay in the message.
std::string fieldAlertText(std::string_view message) {
  return withoutText(withoutText(std::string(message), "<strong>"), "</strong>");
}

}  // namespace omcore::detail
