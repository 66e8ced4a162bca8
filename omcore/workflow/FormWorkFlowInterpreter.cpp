// The task-list interpreter: a script reply's task list applied, task by task, to a copy of the
// form, the changes recorded in one change set, and the follow-up runs the changes call for
// started, joined and merged.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <utility>
#include <variant>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldPathResolution.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/app/Application.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/WorkFlowFollowUps.h"
#include "omcore/workflow/internal/WorkFlowDelegateCalls.h"
#include "omcore/workflow/internal/WorkFlowParsingKeys.h"
#include "omcore/workflow/internal/WorkFlowTaskKinds.h"

namespace omcore {

namespace {

// What the reading of one task finds; reset for every task.
struct WorkFlowTaskContext {
  // A record without the task key keeps this value. Since needsNoField does not list it, such a
  // task is dropped unless a field was found, and then it goes through the default case of
  // dispatch.
  FieldTaskType taskType = FieldTaskType::unknownTaskType;
  std::string fieldName;
  std::string subFieldName;
  std::string subFormName;
  // The field the task works on. The cases in dispatch change it here, and writeBack puts the
  // result into the working form, so a change made only to this member is lost if writeBack is not
  // reached. For a subform task it holds the column template, with the row's values loaded when a
  // row is named.
  std::optional<Field> field;
  std::optional<Field> subFormField;
  std::optional<SubField> subField;
  // Counts only while addressesSubField is true. The 0 set here is a placeholder, not the first
  // part.
  std::int64_t subFieldIndex = 0;
  bool addressesSubField = false;
  // Tells setValueTask which half of a CRM pair this task carries: the id when true, the display
  // text when false.
  bool resolvedByIdSuffix = false;
  std::optional<FieldAccessPath> fieldAccessPath;
  // Rows are counted from 1 in the reply and from 0 in the subform, so users of this value
  // subtract 1. The default -1 means that no row was named, and writeBack then applies hide, show,
  // enable and disable to all rows. A 0 selects neither a row nor all rows.
  std::int64_t rowNumber = -1;
  // Filled only when the value is a plain string. For an array or an object it stays empty, and
  // the values travel in choices or are read from the JSON again.
  std::string valueText;
  std::vector<Choice> choices;
  std::vector<std::string> choiceIds;
  std::string choiceKey;
  std::string choiceText;
  std::vector<std::string> alertTexts;
  // Holds the names of the parts that an object value set, not their texts. writeRow and record
  // use it to touch just those parts when subFieldName is empty.
  std::vector<std::string> setValueTexts;
  // Decided from the task kind after readValue, because readValue may turn the task into an
  // insert-row task.
  bool appliesToSubFormRow = false;

  // Null both when no subform was named and when the name belongs to a field of another kind. The
  // pointer refers into subFormField, so it must not be kept across an assignment to that member.
  const SubFormField* subForm() const { return subFormField ? subFormField->typeCast<SubFormField>() : nullptr; }
};

// The two flags every case hands to the work after the task.
struct TaskOutcome {
  // Set when a select-all has to wait for the field's choices. The field has not changed yet, so
  // record does not enter its path.
  bool isDeferred = false;
  // For a value task, true stops the follow-ups. For a cleared subform it is read the other way
  // round: it says that rows were removed, and startFollowUps then requires it before it runs the
  // subform's formulas.
  bool shouldBlockOnUserInput = false;
  // A hide or show task on an admin-only field for a user who is not an admin goes on to the
  // next task at once.
  bool skipAfterTaskWork = false;
};

constexpr std::string_view kIdSuffix = "_ID";

// Removes each "_ID" in the name, wherever it stands, not just one at the end: "Who_ID" gives
// "Who", and "Who_IDx" gives "Whox". A name without it comes back unchanged.
std::string withoutIdSuffix(std::string_view name) {
  std::string stripped;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = name.find(kIdSuffix, from);
    stripped.append(name.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + kIdSuffix.size();
  }
  return stripped;
}

// Empty parts are kept, so "a..b" gives "a", "" and "b", and "a." gives "a" and "". The result has
// at least one part, and at least two if the text contains a dot. readFieldName relies on that
// when it reads the second part without a size check.
std::vector<std::string> splitAtDots(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find('.', from);
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return parts;
}

// Searches the subform's own column templates, so a main-form field with the same link name cannot
// be picked up by mistake. With several matches the first one wins.
std::optional<Field> firstTemplateNamed(const SubFormField& subForm, std::string_view linkName) {
  for (const Field& column : subForm.fields) {
    if (String::canonicallyEqual(column->linkName(), linkName)) return column;
  }
  return std::nullopt;
}

// Covers the disabled flag as well as the hidden one. These tasks change a flag and not a value,
// so writeBack may apply them to all rows, and they start no follow-ups.
bool isVisibilityKind(FieldTaskType type) {
  return type == FieldTaskType::fieldHide || type == FieldTaskType::fieldShow || type == FieldTaskType::fieldEnable ||
         type == FieldTaskType::fieldDisable;
}

// The kinds that count as a value change in startFollowUps. Add-value, insert-row and the two
// clearing kinds are left out, so a formula or user-input run does not start for them by this
// road.
bool isValueKind(FieldTaskType type) {
  return type == FieldTaskType::fieldSetValue || type == FieldTaskType::choiceSelect ||
         type == FieldTaskType::choiceDeSelect || type == FieldTaskType::choiceSelectAll ||
         type == FieldTaskType::choiceDeSelectAll;
}

Error followUpRefused() { return workFlowFollowUpRefused(); }

// One run of the interpreter: the controller's context and the run state.
class TaskListRun : public std::enable_shared_from_this<TaskListRun> {
 public:
  // The starting form is copied into workingForm_ and then moved into the change set. Members are
  // initialised in the order of their declaration, so workingForm_ must stay declared before
  // changeSet_; otherwise the copy would be taken from a form already moved away.
  TaskListRun(FormWorkFlowController controller, std::optional<std::string> recordLinkID, WorkFlowType type,
              int depth, Form startingForm)
      : controller_(std::move(controller)),
        recordLinkID_(std::move(recordLinkID)),
        type_(type),
        depth_(depth),
        followUps_(installedWorkFlowFollowUps()),
        workingForm_(startingForm),
        changeSet_(std::make_shared<WorkFlowChangeSet>(std::vector<FieldAccessPath>{}, std::vector<FieldTaskType>{},
                                                       std::vector<FieldTaskType>{}, std::move(startingForm))) {}

  // Tasks are applied strictly in list order, since a later task reads what earlier ones left in
  // workingForm_ and crmIdValues_. An element that is not an object is passed over. An instance is
  // meant for one call, because its lists are not emptied afterwards, and it must be owned by a
  // shared_ptr, because end() calls shared_from_this.
  Promise<WorkFlowChangeSet> run(const std::vector<JSON>& tasks) {
    for (const JSON& task : tasks) {
      if (const auto record = JSONDictionary::ifObject(task)) runTask(*record);
    }
    return end();
  }

 private:
  // --- The loop -------------------------------------------------------------------------------

  void runTask(const JSONDictionary& record) {
    WorkFlowTaskContext task;
    if (const auto word = record.text(keys_.task)) task.taskType = getFieldTaskType(*word);
    readFieldName(record, task);
    // Read after the ordinary field name, so the override wins when both are present.
    if (const auto name = record.text(keys_.fieldNameOverride)) {
      task.fieldName = *name;
      if (auto found = workingForm_.getField(*name)) task.field = std::move(found);
    }
    // Needs task.field, so it comes after the name lookups. For a column of a subform the field is
    // not known yet; the part is then searched once more below, after the column was found.
    if (const auto name = record.text(keys_.subFieldName)) {
      task.subFieldName = *name;
      findSubField(task);
    }
    if (task.taskType == FieldTaskType::alert) {
      if (auto texts = record.array<std::string>(keys_.alertMessage)) task.alertTexts = std::move(*texts);
    }
    // These steps depend on each other: readDisplayText pairs its texts with the ids that
    // readValue collected, and storeAdvancedLookupRows hands those same ids to the store.
    readValue(record, task);
    readDisplayText(record, task);
    storeAdvancedLookupRows(record, task);
    if (const auto name = record.text(keys_.subFormName)) {
      task.subFormName = *name;
      task.subFormField = workingForm_.getField(*name);
    }
    if (const auto row = record.text(keys_.rowNumber)) task.rowNumber = detail::WorkFlowParsingKeys::rowNumberFrom(*row);
    // Form errors are read before the check for a missing field, so a record that carries only an
    // error still reports it although the task itself is then dropped.
    readFormErrors(record);

    task.appliesToSubFormRow = FormWorkFlowController::shouldExecuteForSubForm(task.taskType);
    // The column template takes the place of a main-form field that the plain name may have
    // matched. Row 0 is excluded; a negative number is let in, because it stands for a task
    // without a row.
    if (task.appliesToSubFormRow && task.subForm() != nullptr && task.rowNumber != 0) {
      if (auto column = firstTemplateNamed(*task.subForm(), task.fieldName)) {
        task.field = std::move(column);
      } else {
        // The same id rule as on the main form, with the lookup narrowed to this subform's
        // columns: a task on "Who_ID" can move onto the column "Who".
        applyIdSuffix(task, [&](std::string_view name) { return firstTemplateNamed(*task.subForm(), name); });
      }
      // A part of a name or address column ("Items.Who.first_name", or "subFieldName" beside the
      // column): the state tasks change that part, as they do on the main form.
      if (!task.subField && !task.subFieldName.empty()) findSubField(task);
    }

    if (!task.field && !needsNoField(task.taskType)) {
      // An id that arrives before its CRM field has a value is kept as the first half of a pair.
      // With "Who_ID" = "17" first and "Who" = "Ann" second, this stores "17" under "Who", and
      // setValueTask later joins it with "Ann".
      if (task.fieldName.find(kIdSuffix) != std::string::npos) {
        crmIdValues_[withoutIdSuffix(task.fieldName)] = task.valueText;
      }
      return;
    }
    // Must run before dispatch, so that selecting, deselecting or adding starts from the row's
    // present value and not from that of the column template.
    loadRowValue(task);

    const TaskOutcome outcome = dispatch(record, task);
    if (outcome.skipAfterTaskWork) return;
    afterTask(task, outcome);
  }

  static bool needsNoField(FieldTaskType type) {
    return type == FieldTaskType::alert || type == FieldTaskType::reloadForm || type == FieldTaskType::openURL ||
           type == FieldTaskType::openScreen || type == FieldTaskType::error;
  }

  // Reads three shapes of name: a plain field, "Items.Who" or "Items.Who.first_name" on a subform,
  // and "Name.first_name" on a field made of parts. For a subform task.field stays empty here;
  // runTask looks the column up after it has read the row number.
  void readFieldName(const JSONDictionary& record, WorkFlowTaskContext& task) {
    const auto name = record.text(keys_.fieldName);
    if (!name) return;
    task.fieldName = *name;
    if (name->find('.') == std::string::npos) {
      if (auto found = workingForm_.getField(*name)) {
        task.fieldAccessPath = FieldAccessPath::field((*found)->linkName());
        task.field = std::move(found);
      } else {
        // Reached only when no field bears the full name, so a field whose real link name contains
        // "_ID" is addressed directly.
        applyIdSuffix(task, [&](std::string_view stripped) { return workingForm_.getField(stripped); });
      }
      return;
    }
    const std::vector<std::string> parts = splitAtDots(*name);
    const auto first = workingForm_.getField(parts[0]);
    if (first && first->typeCast<SubFormField>() != nullptr) {
      task.subFormField = first;
      task.subFormName = parts[0];
      task.fieldName = parts[1];
      if (parts.size() >= 3) {
        task.subFieldName = parts[2];
        // The entry id is empty because no row is known yet. This maker takes the column first and
        // the subform second, while subFormField below takes the subform first; swapping them
        // would still compile.
        task.fieldAccessPath = FieldAccessPath::subFormCompositeField(parts[1], parts[0], "", parts[2]);
      } else {
        task.fieldAccessPath = FieldAccessPath::subFormField(parts[0], "", parts[1]);
      }
      return;
    }
    if (first && first->typeCast<CompositeFieldProtocol>() != nullptr) {
      task.fieldName = parts[0];
      task.subFieldName = parts[1];
      const auto& subFields = first->typeCast<CompositeFieldProtocol>()->subFields;
      // A part name that matches nothing leaves task.field empty. runTask then drops the task,
      // unless another key of the record supplies the field, so a wrong part name does not change
      // the whole field.
      for (std::size_t k = 0; k < subFields.size(); ++k) {
        if (String::canonicallyEqual(subFieldProtocol(subFields[k]).linkName, task.subFieldName)) {
          task.field = first;
          task.subField = subFields[k];
          task.subFieldIndex = static_cast<std::int64_t>(k);
          task.addressesSubField = true;
          task.fieldAccessPath = FieldAccessPath::compositeField((*first)->linkName(), task.subFieldName);
          break;
        }
      }
    }
    // A field of another kind, or none: the whole dotted text stays the name, without a path.
  }

  // Takes a copy of the part together with its index, so that setFlag can put the changed copy
  // back in its place. With no match the context is left as it was, and addressesSubField keeps
  // its former value.
  void findSubField(WorkFlowTaskContext& task) {
    if (!task.field) return;
    const auto* composite = task.field->typeCast<CompositeFieldProtocol>();
    if (composite == nullptr) return;
    for (std::size_t k = 0; k < composite->subFields.size(); ++k) {
      if (String::canonicallyEqual(subFieldProtocol(composite->subFields[k]).linkName, task.subFieldName)) {
        task.subField = composite->subFields[k];
        task.subFieldIndex = static_cast<std::int64_t>(k);
        task.addressesSubField = true;
        return;
      }
    }
  }

  // A task on X_ID moves onto the CRM field X once a task of this run has given X a value.
  template <class Lookup>
  void applyIdSuffix(WorkFlowTaskContext& task, Lookup lookup) {
    if (task.fieldName.find(kIdSuffix) == std::string::npos) return;
    std::string stripped = withoutIdSuffix(task.fieldName);
    // Without a stored first half there is nothing to join. The task stays without a field, and
    // runTask stores its value as the first half instead.
    if (!crmIdValues_.contains(stripped)) return;
    if (auto found = lookup(stripped)) {
      task.field = std::move(found);
      // The name must change along with the field: writeBack and record look the field up by
      // fieldName, and the name with the suffix would not find it.
      task.fieldName = std::move(stripped);
      task.resolvedByIdSuffix = true;
    }
  }

  // Turns the value into choices for choice fields and for a column of a subform addressed by a
  // dotted name, and keeps a plain string in valueText as well. A missing or null value leaves the
  // context untouched. An empty string sets an empty valueText and adds no choice.
  void readValue(const JSONDictionary& record, WorkFlowTaskContext& task) {
    const JSON& json = record.jsonDict();
    const auto member = json.find(keys_.fieldValue);
    if (member == json.end() || member->is_null()) return;
    std::vector<std::string> values;
    if (auto texts = record.array<std::string>(keys_.fieldValue)) {
      values = std::move(*texts);
    } else if (member->is_string()) {
      task.valueText = member->get<std::string>();
      if (!task.valueText.empty()) values.push_back(task.valueText);
    }
    if (task.field && isChoiceField((*task.field)->fieldType())) {
      for (const std::string& value : values) {
        // Each value serves as both key and display text until readDisplayText supplies a better
        // text.
        task.choiceIds.push_back(value);
        task.choices.emplace_back(value, value);
      }
      return;
    }
    if (member->is_object()) {
      // An object with anything but texts in it describes rows, so the task becomes an insert-row
      // task whatever its own word said. Choice fields have returned above and keep their kind.
      if (!detail::isObjectOfTexts(*member)) task.taskType = FieldTaskType::insertRow;
      return;
    }
    if (const auto* subForm = task.subForm()) {
      // Values become choices only if exactly one column bears the name. The column itself is not
      // resolved at this point, so its kind is not looked at.
      const auto named =
          std::count_if(subForm->fields.begin(), subForm->fields.end(), [&](const Field& column) {
            return String::canonicallyEqual(column->linkName(), task.fieldName);
          });
      if (named == 1) {
        for (const std::string& value : values) {
          task.choiceIds.push_back(value);
          task.choices.emplace_back(value, value);
        }
      }
    }
  }

  // An array of texts is matched to the ids by position: ids "1", "2" with texts "One", "Two" give
  // the choices 1/One and 2/Two. If the counts differ, the choices keep their ids as texts. A
  // single text is paired with the plain value instead, both with HTML entities decoded.
  void readDisplayText(const JSONDictionary& record, WorkFlowTaskContext& task) {
    if (auto texts = record.array<std::string>(keys_.text)) {
      if (texts->size() != task.choiceIds.size()) return;
      task.choices.clear();
      for (std::size_t k = 0; k < texts->size(); ++k) task.choices.emplace_back(task.choiceIds[k], (*texts)[k]);
      return;
    }
    if (const auto text = record.text(keys_.text)) {
      task.choiceKey = String::decodingHTMLEntities(task.valueText);
      task.choiceText = String::decodingHTMLEntities(*text);
    }
  }

  // Works only for a choice field that has all its choices fetched and has the advanced lookup
  // search on. The rows are taken whole or not at all: a single element that is not an object ends
  // the step before anything is stored.
  void storeAdvancedLookupRows(const JSONDictionary& record, const WorkFlowTaskContext& task) {
    auto rows = record.array<JSON>(keys_.individualFieldValue);
    if (!rows || rows->empty() || !task.fieldAccessPath || !task.field) return;
    if (!std::all_of(rows->begin(), rows->end(), [](const JSON& row) { return row.is_object(); })) return;
    const auto* choiceField = task.field->typeCast<ChoiceFieldProtocol>();
    if (choiceField == nullptr || !choiceField->fetchedAllChoices || !choiceField->enableAdvancedLookupSearch) return;
    std::vector<std::string> columns;
    // The column names come from the first row alone; names that occur only in later rows are not
    // added to the list.
    for (const auto& [name, value] : rows->front().items()) {
      // Names from a reply never become SQL text; a name that could is refused with its rows.
      if (!isAdvancedLookupColumnName(name)) return;
      columns.push_back(name);
    }
    if (const auto store = installedAdvancedLookupStore()) {
      store->store(workingForm_, *task.fieldAccessPath, task.choiceIds, columns, *rows);
    }
  }

  // An error list is joined into one text, "a" and "b" becoming "a, b". A message read afterwards
  // replaces that text, yet each of the two adds its own error entry to the change set. The text
  // goes into workingForm_ only; end() carries it over to the altered form.
  void readFormErrors(const JSONDictionary& record) {
    if (auto errors = record.array<std::string>(keys_.error)) {
      std::string joined;
      for (std::size_t k = 0; k < errors->size(); ++k) {
        if (k > 0) joined += ", ";
        joined += (*errors)[k];
      }
      workingForm_.errorMessage = std::move(joined);
      changeSet_->formChangeSet.push_back(FieldTaskType::error);
    }
    if (auto message = record.text(keys_.message)) {
      workingForm_.errorMessage = std::move(*message);
      changeSet_->formChangeSet.push_back(FieldTaskType::error);
    }
  }

  // Replaces the column template in task.field with one that holds the row's value. If the row or
  // its cell does not exist, the template stays as it is, and the task starts from the template's
  // own value.
  void loadRowValue(WorkFlowTaskContext& task) {
    const auto* subForm = task.subForm();
    if (task.rowNumber < 1 || subForm == nullptr || !task.field) return;
    const std::int64_t row = task.rowNumber - 1;
    const auto path = getSubFormFieldAccessPath(workingForm_, (*task.field)->linkName(), subForm->linkName(), row);
    if (!path) return;
    const auto entry = subForm->getEntry(row);
    if (!entry) return;
    if (task.field->typeCast<CompositeFieldProtocol>() != nullptr && path->kind() == FieldAccessPath::Case::subFormField) {
      task.field = withRowParts(*task.field, *path, *entry);
      return;
    }
    const auto cell = entry->entry.find(*path);
    if (cell == entry->entry.end()) return;
    task.field = setValueFor(*task.field, getValue(cell->second));
  }

  // A row keeps a name or address column part by part (and an address's coordinates), each under
  // its own path: the column template carrying the parts the row holds.
  static Field withRowParts(const Field& column, const FieldAccessPath& cellPath, const SubFormEntry& row) {
    const auto partCell = [&](const std::string& partName) -> const FieldValue* {
      const auto found = row.entry.find(FieldAccessPath::subFormCompositeField(cellPath.fieldLinkName(), cellPath.linkName(),
                                                                              cellPath.entryId(), partName));
      return found != row.entry.end() ? &found->second : nullptr;
    };
    Field loaded = column;
    for (SubField& part : loaded.edit<CompositeFieldProtocol>()->subFields) {
      // A part without a cell in this row keeps the value it has in the template.
      if (const FieldValue* value = partCell(subFieldProtocol(part).linkName)) setInputValue(part, getValue(*value));
    }
    if (const auto* address = column.typeCast<AddressField>()) {
      for (const std::string& coordinate : {address->latitudeLinkname, address->longitudeLinkName}) {
        const FieldValue* value = partCell(coordinate);
        if (value == nullptr) continue;
        if (auto withCoordinate = setValue(loaded, coordinate, *value)) loaded = std::move(*withCoordinate);
      }
    }
    return loaded;
  }

  // The part of a name or address column a task names, with its row path; nothing when the task
  // names no part or the column has none of that name.
  static std::optional<std::pair<SubField, FieldAccessPath>> namedRowPart(const WorkFlowTaskContext& task,
                                                                         const Field& column,
                                                                         const FieldAccessPath& cellPath) {
    const auto* composite = column.typeCast<CompositeFieldProtocol>();
    if (composite == nullptr || task.subFieldName.empty() || cellPath.kind() != FieldAccessPath::Case::subFormField) {
      return std::nullopt;
    }
    for (const SubField& part : composite->subFields) {
      const std::string& partName = subFieldProtocol(part).linkName;
      if (!String::canonicallyEqual(partName, task.subFieldName)) continue;
      // The path takes the part's own link name and not the task's spelling, because row cells are
      // found by path and the two names are only canonically equal.
      return std::make_pair(part, FieldAccessPath::subFormCompositeField(cellPath.fieldLinkName(), cellPath.linkName(),
                                                                        cellPath.entryId(), partName));
    }
    return std::nullopt;
  }

  // --- The cases of the task kinds -----------------------------------------------------------

  TaskOutcome dispatch(const JSONDictionary& record, WorkFlowTaskContext& task) {
    TaskOutcome outcome;
    const JSON& json = record.jsonDict();
    const auto valueMember = json.find(keys_.fieldValue);
    // Null means that the record has no such member. A member that is JSON null gives a valid
    // pointer to a null value, so the receivers have to look at its type.
    const JSON* fieldValue = valueMember != json.end() ? &*valueMember : nullptr;
    switch (task.taskType) {
      case FieldTaskType::fieldHide:
      case FieldTaskType::fieldShow:
        if (!task.field) break;
        if ((*task.field)->isAdminOnly() && !workingForm_.isAdminUser()) {
          outcome.skipAfterTaskWork = true;
          break;
        }
        // The hidden flag reaches the inner field of a custom AI field in both directions, so
        // hiding and showing keep the two in step.
        setFlag(task, task.taskType == FieldTaskType::fieldHide, &FieldBase::isHidden, &SubFieldProtocol::isHidden,
                true);
        break;
      case FieldTaskType::fieldEnable:
      case FieldTaskType::fieldDisable:
        if (!task.field) break;
        // The inner field of a custom AI field is always disabled: enabling touches the AI field only.
        setFlag(task, task.taskType == FieldTaskType::fieldDisable, &FieldBase::isDisabled,
                &SubFieldProtocol::isDisabled, task.taskType == FieldTaskType::fieldDisable);
        break;
      case FieldTaskType::reloadForm:
        workingForm_.shouldReloadForm = true;
        changeSet_->formChangeSet.push_back(FieldTaskType::reloadForm);
        break;
      case FieldTaskType::clear: {
        if (!task.field) break;
        detail::ClearedField cleared = detail::clearField(*task.field);
        task.field = std::move(cleared.field);
        // For a subform this flag later lets startFollowUps run the formulas that depend on the
        // removed rows.
        outcome.shouldBlockOnUserInput = cleared.removedRows;
        if (cleared.dropsAdvancedLookupRows && task.fieldAccessPath) {
          if (const auto store = installedAdvancedLookupStore()) {
            store->drop(workingForm_, *task.fieldAccessPath, controller_.form.getUniqueID());
          }
        }
        break;
      }
      case FieldTaskType::lookupChoiceClear: {
        if (!task.field || !isChoiceField((*task.field)->fieldType())) break;
        ClearChoicesResult cleared = FormWorkFlowController::clearChoices(task.field);
        if (cleared.field) task.field = std::move(cleared.field);
        outcome.shouldBlockOnUserInput = cleared.shouldBlockOnUserInput;
        break;
      }
      case FieldTaskType::openURL:
        openUrl(record);
        break;
      case FieldTaskType::error:
        fieldAlerts(record);
        break;
      case FieldTaskType::fieldSetValue:
        outcome.shouldBlockOnUserInput = setValueTask(task, fieldValue);
        break;
      case FieldTaskType::choiceSelect:
        if (task.field) task.field = detail::selectChoices(*task.field, task.choices, detail::taskARSet(fieldValue));
        break;
      case FieldTaskType::choiceDeSelect:
        if (task.field) task.field = detail::deselectChoices(*task.field, task.choices, detail::taskARSet(fieldValue));
        break;
      case FieldTaskType::choiceSelectAll:
        if (!task.field) break;
        if (detail::selectAllWaitsForChoices(*task.field)) {
          // Only the path is put aside here. end() starts the selection once all tasks are
          // applied, so it works on the final altered form and not on the form as it stands at
          // this task.
          selectAllPaths_.push_back(deferredSelectAllPath(task));
          outcome.isDeferred = true;
          break;
        }
        task.field = detail::selectAllChoices(*task.field, task.choices);
        break;
      case FieldTaskType::choiceDeSelectAll:
        if (task.field) task.field = detail::deselectAllChoices(*task.field);
        break;
      case FieldTaskType::addValue:
        if (task.field) {
          task.field = detail::appendChoices(*task.field, task.choices, fieldValue, keys_.allowOtherChoices);
        }
        break;
      case FieldTaskType::insertRow:
        outcome.shouldBlockOnUserInput = insertRowTask(task, fieldValue);
        break;
      default:
        // Kinds without a case of their own: the task goes on to the work after it with the field
        // as it is.
        break;
    }
    return outcome;
  }

  // Hide, show, enable and disable: the flag of a named part, else of the field (and of a custom AI
  // field's inner field when `innerToo`).
  void setFlag(WorkFlowTaskContext& task, bool state, bool FieldBase::*flag, bool SubFieldProtocol::*partFlag,
               bool innerToo) {
    Field& field = *task.field;
    // When a part is named but was not found, nothing changes. Falling through would set the flag
    // on the whole field.
    if (!task.subFieldName.empty()) {
      if (!task.subField) return;
      // The flag goes to two places: to the task's own copy of the part, which writePartInAllRows
      // reads, and below to the part inside the field, which writeBack and writeRow use. Dropping
      // either one would lose the change on one of those roads.
      subFieldProtocol(*task.subField).*partFlag = state;
      auto* composite = field.edit<CompositeFieldProtocol>();
      if (composite != nullptr && task.addressesSubField && task.subFieldIndex >= 0 &&
          static_cast<std::size_t>(task.subFieldIndex) < composite->subFields.size()) {
        composite->subFields[static_cast<std::size_t>(task.subFieldIndex)] = *task.subField;
      }
      return;
    }
    if (innerToo) {
      if (const auto* ai = field.typeCast<QuvaField>(); ai != nullptr && ai->isCustomQuvaField && ai->customQuvaField) {
        auto* edited = field.edit<QuvaField>();
        edited->customQuvaField->editFieldBase().*flag = state;
      }
    }
    field.editFieldBase().*flag = state;
  }

  // Both the address and the window type must be present, or the task has no effect. The iframe
  // name is optional.
  void openUrl(const JSONDictionary& record) {
    const auto url = record.text(keys_.url);
    if (!url) return;
    const auto word = record.text(keys_.windowType);
    if (!word) return;
    OpenUrlParser::WithWindowType options;
    options.urlString = *url;
    options.windowType = WindowType(*word, record.text(keys_.iframeName));
    options.application = std::make_shared<Application>(changeSet_->alteredForm.workSpaceName,
                                                        changeSet_->alteredForm.appLinkName);
    options.defaultWindowtype = WindowType::newWindow();
    options.isToRetainQuery = false;
    OpenUrlTask classified = OpenUrlParser(std::move(options)).parse();
    changeSet_->formChangeSet.push_back(FieldTaskType::openURL);
    // Entered in both forms: workingForm_ is handed to the follow-up runs, and alteredForm belongs
    // to this run's own result. The copy has to come before the move on the next line.
    workingForm_.openURL.push_back(classified);
    changeSet_->alteredForm.openURL.push_back(std::move(classified));
  }

  // Expects an array of objects that map link names to messages. One element that is not an object
  // makes the whole task do nothing, while an unknown field or a message that is not a text skips
  // just that one pair.
  void fieldAlerts(const JSONDictionary& record) {
    const JSON& json = record.jsonDict();
    const auto member = json.find(keys_.fieldAlertValues);
    if (member == json.end() || !member->is_array()) return;
    if (!std::all_of(member->begin(), member->end(), [](const JSON& e) { return e.is_object(); })) return;
    for (const JSON& alerts : *member) {
      for (const auto& [linkName, message] : alerts.items()) {
        auto field = workingForm_.getField(linkName);
        if (!field || !message.is_string()) continue;
        field->editFieldBase().errorMessage = detail::fieldAlertText(message.get<std::string>());
        const auto index = workingForm_.getIndex(linkName);
        const auto path = getFieldAccessPath(workingForm_, linkName);
        if (!index || !path) continue;
        // The form is updated before the entry is recorded, because recordEntry hands workingForm_
        // to the change set.
        workingForm_.setField(*field, *index);
        recordEntry(*path, FieldTaskType::error);
      }
    }
  }

  // Returns whether the task blocks the field's follow-ups.
  bool setValueTask(WorkFlowTaskContext& task, const JSON* fieldValue) {
    // In the run for a subform's initial formulas, a value for a field outside a subform is
    // ignored.
    if (type_ == WorkFlowType::initialFormulaSubForm && task.subFormName.empty()) return false;
    if (!task.field) return false;
    // Id and display text of a CRM value arrive in two tasks, in either order. "Who" = "Ann" first
    // stores "Ann"; "Who_ID" = "17" then resolves to Who with resolvedByIdSuffix set, and the pair
    // becomes key "17", text "Ann". With the id first, the stored "17" is the key and the new
    // "Ann" the text, so both orders give the same pair.
    if ((*task.field)->fieldType() == FieldType::crm) {
      const std::string linkName = (*task.field)->linkName();
      if (const auto stored = crmIdValues_.find(linkName); stored != crmIdValues_.end()) {
        if (task.resolvedByIdSuffix) {
          task.choiceKey = String::decodingHTMLEntities(task.valueText);
          task.choiceText = String::decodingHTMLEntities(stored->second);
        } else {
          task.choiceKey = String::decodingHTMLEntities(stored->second);
          task.choiceText = String::decodingHTMLEntities(task.valueText);
        }
        // Paired once: a later task for the field starts a new pair instead of taking this half.
        crmIdValues_.erase(stored);
      } else {
        // The first half of a pair. The key is the field's link name, the same name that
        // withoutIdSuffix gets from the id task.
        crmIdValues_.emplace(linkName, task.valueText);
      }
    }
    const Choice choice = Choice::undecoded(task.choiceKey, task.choiceText);
    // Taken before the object road, so a value object for this kind of field is handed over whole
    // through taskARSet and not split into its members.
    if (task.field->typeCast<ARField>() != nullptr) {
      FieldSetValueAdapter applied = FormWorkFlowController::setValue(*task.field, task.choices, choice,
                                                                      task.valueText, task.subFieldName,
                                                                      detail::taskARSet(fieldValue));
      task.field = std::move(applied.taskField);
      return !applied.taskHasEffect;
    }
    // The object road takes an object of texts only; any other object (on a choice field: other
    // objects became insert-row tasks when read) is one call with the empty text.
    if (fieldValue != nullptr && detail::isObjectOfTexts(*fieldValue)) {
      bool blocks = false;
      for (const auto& [name, text] : fieldValue->items()) {
        FieldSetValueAdapter applied = FormWorkFlowController::setValue(*task.field, task.choices, choice,
                                                                        text.get<std::string>(), name, std::nullopt);
        task.field = std::move(applied.taskField);
        blocks = !applied.taskHasEffect;
        // Remembers which parts were set, so that writeRow leaves the row's other parts alone and
        // record names each changed part.
        task.setValueTexts.push_back(name);
      }
      return blocks;
    }
    FieldSetValueAdapter applied = FormWorkFlowController::setValue(*task.field, task.choices, choice, task.valueText,
                                                                    task.subFieldName, std::nullopt);
    task.field = std::move(applied.taskField);
    return !applied.taskHasEffect;
  }

  // Prefers the path of the row's cell. Without a row number, or when the row has no such path,
  // the field's own path is used.
  FieldAccessPath deferredSelectAllPath(const WorkFlowTaskContext& task) const {
    const std::string& linkName = (*task.field)->linkName();
    if (task.subFormField && task.rowNumber >= 1) {
      if (auto path = getSubFormFieldAccessPath(workingForm_, linkName, (*task.subFormField)->linkName(),
                                                task.rowNumber - 1)) {
        return *path;
      }
    }
    return FieldAccessPath::field(linkName);
  }

  // Returns whether the task reached its write-back.
  bool insertRowTask(const WorkFlowTaskContext& task, const JSON* fieldValue) {
    if (fieldValue == nullptr || !fieldValue->is_object() || !task.field) return false;
    if (task.field->typeCast<SubFormField>() == nullptr) return false;
    // The rows go into a copy that is written to the form right here. task.field keeps the subform
    // without the new rows, which is why writeBack must not write it for this kind.
    Field subFormCopy = *task.field;
    detail::insertRows(*subFormCopy.edit<SubFormField>(), *fieldValue,
                       detail::InsertRowValues{task.choices, task.choiceKey, task.choiceText});
    if (const auto index = workingForm_.getIndex(task.fieldName)) {
      workingForm_.setField(subFormCopy, *index);
      recordEntry(FieldAccessPath::field(task.fieldName), FieldTaskType::insertRow);
    }
    return true;
  }

  // --- The work after each task ---------------------------------------------------------------

  void afterTask(WorkFlowTaskContext& task, TaskOutcome outcome) {
    writeBack(task);
    record(task, outcome);
    if (!task.alertTexts.empty()) {
      for (const std::string& text : task.alertTexts) {
        changeSet_->alteredForm.alertMessages.push_back(text);
        workingForm_.alertMessages.push_back(text);
      }
      changeSet_->formChangeSet.push_back(FieldTaskType::alert);
    }
    // On load, a value that had no effect still starts its follow-ups, so the flag is lifted. A
    // clear keeps it, because for a subform it says that rows were removed, and without it the
    // subform's formulas would not run.
    if (type_ == WorkFlowType::onLoad && task.taskType != FieldTaskType::choiceDeSelect &&
        task.taskType != FieldTaskType::choiceDeSelectAll && task.taskType != FieldTaskType::clear) {
      outcome.shouldBlockOnUserInput = false;
    }
    startFollowUps(task, outcome);
  }

  // A subform task edits a copy of the subform and puts the whole copy back under the subform's
  // name; other tasks put back the field itself. A name the form does not have writes nothing.
  void writeBack(const WorkFlowTaskContext& task) {
    const SubFormField* subFormAsGiven = task.subForm();
    if (subFormAsGiven != nullptr && task.field && task.appliesToSubFormRow) {
      Field subFormCopy = *task.subFormField;
      SubFormField& subForm = *subFormCopy.edit<SubFormField>();
      const Field& column = *task.field;
      // A formula's initial value belongs to the column, so the template takes it. With default
      // rows the formula value is also set on the subform and a copy-entries task is recorded;
      // without them all entries are removed.
      if (type_ == WorkFlowType::initialFormulaSubForm && column->fieldType() == FieldType::formula &&
          task.taskType == FieldTaskType::fieldSetValue) {
        for (Field& templateField : subForm.fields) {
          if (String::canonicallyEqual(templateField->linkName(), column->linkName())) {
            templateField = column;
            break;
          }
        }
        if (subForm.defaultRows() > 0) {
          if (const auto* formula = column.typeCast<FormulaField>()) {
            subForm.setFormulaField(formula->fieldValue.value(), formula->linkName());
            // fieldAccessPathArray and taskType are parallel lists, so a path and its kind must be
            // pushed together or later entries lose their match.
            changeSet_->fieldAccessPathArray.push_back(FieldAccessPath::field(subForm.linkName()));
            changeSet_->taskType.push_back(FieldTaskType::copySubFormEntries);
          }
        } else {
          subForm.deleteAllEntries();
        }
      } else if (task.rowNumber >= 1) {
        // A value task without a row number matches neither this branch nor the next, so it
        // changes no cell.
        writeRow(task, subForm, column);
      } else if (task.rowNumber < 0 && isVisibilityKind(task.taskType)) {
        for (Field& templateField : subForm.fields) {
          if (templateField->linkName() != column->linkName()) continue;
          if (!task.subFieldName.empty()) {
            writePartInAllRows(task, subForm, templateField);
          } else if (task.taskType == FieldTaskType::fieldHide || task.taskType == FieldTaskType::fieldShow) {
            subForm.updateHiddenStatusOfAllRows(column->linkName(), workingForm_, subForm.linkName(), column->isHidden());
            // For the hidden flag the template is left alone and the state is kept in this map,
            // keyed by the column's own path. The disabled flag below is carried by the template
            // instead.
            subForm.onLoadHiddenFields[FieldAccessPath::field(column->linkName())] = column->isHidden();
          } else {
            subForm.updateDisabledStatusOfAllRows(column->linkName(), workingForm_, subForm.linkName(),
                                                  column->isDisabled());
            templateField = column;
          }
          break;
        }
      }
      if (const auto index = workingForm_.getIndex(task.subFormName)) workingForm_.setField(subFormCopy, *index);
      return;
    }
    // An insert-row task has already written its rows. Writing task.field here would put back the
    // subform without them.
    if (task.taskType == FieldTaskType::insertRow || !task.field) return;
    if (const auto index = workingForm_.getIndex(task.fieldName)) workingForm_.setField(*task.field, *index);
  }

  // A task on one part of a name or address column without a row number changes that part's flag
  // in every row and in the template the host builds later rows from; the column's own cell, its
  // other parts and the subform's hidden overrides keep theirs. A part the column lacks changes
  // nothing.
  void writePartInAllRows(const WorkFlowTaskContext& task, SubFormField& subForm, Field& templateField) {
    if (!task.subField || !task.addressesSubField) return;
    // This edits the template inside the caller's copy of the subform, so the change reaches the
    // form when writeBack sets that copy.
    auto* templateParts = templateField.edit<CompositeFieldProtocol>();
    if (templateParts == nullptr || task.subFieldIndex < 0 ||
        static_cast<std::size_t>(task.subFieldIndex) >= templateParts->subFields.size()) {
      return;
    }
    // The case set the task's copy of the part; the template's part takes that flag alone.
    const SubFieldProtocol& changed = subFieldProtocol(*task.subField);
    SubFieldProtocol& kept = subFieldProtocol(templateParts->subFields[static_cast<std::size_t>(task.subFieldIndex)]);
    // Both names are copied because the originals live inside subForm, which is itself changed by
    // the update calls below.
    const std::string partName = kept.linkName;
    const std::string columnName = templateField->linkName();
    if (task.taskType == FieldTaskType::fieldHide || task.taskType == FieldTaskType::fieldShow) {
      kept.isHidden = changed.isHidden;
      subForm.updatePartHiddenStatusOfAllRows(columnName, partName, workingForm_, subForm.linkName(), changed.isHidden);
    } else {
      kept.isDisabled = changed.isDisabled;
      subForm.updatePartDisabledStatusOfAllRows(columnName, partName, workingForm_, subForm.linkName(),
                                                changed.isDisabled);
    }
  }

  // Hide, show, enable and disable record a flag for the cell and return; everything else writes
  // the value. A row that has no path for this column is left untouched.
  void writeRow(const WorkFlowTaskContext& task, SubFormField& subForm, const Field& column) {
    const std::int64_t row = task.rowNumber - 1;
    const auto path = getSubFormFieldAccessPath(workingForm_, column->linkName(), subForm.linkName(), row);
    if (!path) return;
    if (isVisibilityKind(task.taskType) && !task.subFieldName.empty()) {
      // A task on one part changes that part's flag only; a part the column lacks changes nothing.
      const auto part = namedRowPart(task, column, *path);
      if (!part) return;
      const SubFieldProtocol& named = subFieldProtocol(part->first);
      if (task.taskType == FieldTaskType::fieldHide || task.taskType == FieldTaskType::fieldShow) {
        subForm.updateFieldsHiddenEntry(row, part->second, named.isHidden);
      } else {
        subForm.updateFieldsDisabledEntry(row, part->second, named.isDisabled);
      }
      return;
    }
    switch (task.taskType) {
      case FieldTaskType::fieldHide:
      case FieldTaskType::fieldShow:
        subForm.updateFieldsHiddenEntry(row, *path, column->isHidden());
        return;
      case FieldTaskType::fieldEnable:
      case FieldTaskType::fieldDisable:
        subForm.updateFieldsDisabledEntry(row, *path, column->isDisabled());
        return;
      default:
        break;
    }
    if (auto value = InputValues::getFieldValue(column)) {
      subForm.updateEntry(row, *path, std::move(*value));
    } else if (column->fieldType() == FieldType::crm) {
      // A CRM field without a value removes its cell; otherwise the row would go on showing the
      // former value.
      subForm.deleteFieldValue(*path, row);
    } else if (const auto* composite = column.typeCast<CompositeFieldProtocol>();
               composite != nullptr && path->kind() == FieldAccessPath::Case::subFormField) {
      // The parts the task named (one, or an object's members), else every part: a part the task
      // did not name keeps the row's own value.
      std::vector<std::string> named;
      if (!task.subFieldName.empty()) {
        named.push_back(task.subFieldName);
      } else {
        named = task.setValueTexts;
      }
      const auto writePart = [&](const std::string& name) {
        // Written under the part's own link name (or the address coordinate's).
        std::optional<std::string> partName;
        for (const SubField& part : composite->subFields) {
          if (String::canonicallyEqual(subFieldProtocol(part).linkName, name)) {
            partName = subFieldProtocol(part).linkName;
            break;
          }
        }
        // The coordinates of an address are not among its parts, so a name that matched no part is
        // compared with them as well. A name that still matches nothing is dropped without a
        // write.
        if (const auto* address = column.typeCast<AddressField>(); !partName && address != nullptr) {
          for (const std::string& coordinate : {address->latitudeLinkname, address->longitudeLinkName}) {
            if (String::canonicallyEqual(coordinate, name)) partName = coordinate;
          }
        }
        if (!partName) return;
        if (auto partValue = getValue(*composite, *partName)) {
          subForm.updateEntry(row,
                              FieldAccessPath::subFormCompositeField(path->fieldLinkName(), path->linkName(),
                                                                     path->entryId(), *partName),
                              std::move(*partValue));
        }
      };
      // When the task named no part, each part of the column is written under its own link name.
      if (named.empty()) {
        for (const SubField& part : composite->subFields) writePart(subFieldProtocol(part).linkName);
      }
      for (const std::string& partName : named) writePart(partName);
    }
  }

  // The change set is given the form along with the path, so the change must already be in
  // workingForm_ when this is called.
  void recordEntry(const FieldAccessPath& path, FieldTaskType kind) { changeSet_->set(path, kind, workingForm_); }

  // Finds the narrowest path that describes the change: the part of a cell, the cell, the column
  // in all rows, or for the main form a part or the field. If none of them resolves, the task
  // usually leaves no entry.
  void record(const WorkFlowTaskContext& task, TaskOutcome outcome) {
    const bool visibilityOrValue = isVisibilityKind(task.taskType) || task.taskType == FieldTaskType::fieldSetValue;
    if (!task.subFormName.empty()) {
      if (type_ == WorkFlowType::initialFormulaSubForm) {
        recordEntry(FieldAccessPath::field(task.subFormName), FieldTaskType::fieldMetaUpdate);
        return;
      }
      if (task.rowNumber >= 1) {
        const std::int64_t row = task.rowNumber - 1;
        // The part name is looked up in place of the column name. If that gives no path, the step
        // below records the whole cell.
        if (!task.subFieldName.empty() && !task.fieldName.empty() && visibilityOrValue) {
          if (auto path = getSubFormFieldAccessPath(workingForm_, task.subFieldName, task.subFormName, row)) {
            recordEntry(*path, task.taskType);
            return;
          }
        }
        if (!outcome.isDeferred) {
          if (auto path = getSubFormFieldAccessPath(workingForm_, task.fieldName, task.subFormName, row)) {
            recordEntry(*path, task.taskType);
            return;
          }
        }
      }
      if (isVisibilityKind(task.taskType) && task.field) {
        // The column changed in all rows; a task on one part names that part, so that a merge of
        // this change set carries the part alone.
        if (!task.subFieldName.empty()) {
          if (task.subField && task.addressesSubField) {
            recordEntry(FieldAccessPath::subFormCompositeField((*task.field)->linkName(), task.subFormName, "",
                                                               subFieldProtocol(*task.subField).linkName),
                        FieldTaskType::fieldMetaUpdate);
          }
          return;
        }
        // An empty entry id marks a change that holds for all rows and not for one entry.
        recordEntry(FieldAccessPath::subFormField(task.subFormName, "", (*task.field)->linkName()),
                    FieldTaskType::fieldMetaUpdate);
      }
      return;
    }
    if (!task.fieldName.empty() && visibilityOrValue && (!task.subFieldName.empty() || !task.setValueTexts.empty())) {
      if (!task.subFieldName.empty()) {
        recordEntry(FieldAccessPath::compositeField(task.fieldName, task.subFieldName), task.taskType);
      } else {
        // An object value may have set several parts, and each one gets an entry of its own:
        // "first_name" and "last_name" in one task give two entries.
        for (const std::string& part : task.setValueTexts) {
          recordEntry(FieldAccessPath::compositeField(task.fieldName, part), task.taskType);
        }
      }
      return;
    }
    if (!outcome.isDeferred && task.taskType != FieldTaskType::insertRow) {
      if (auto path = getFieldAccessPath(workingForm_, task.fieldName)) {
        recordEntry(*path, task.taskType);
        return;
      }
    }
    if (type_ == WorkFlowType::initialFormulaSubForm) {
      recordEntry(FieldAccessPath::field(task.subFormName), FieldTaskType::fieldMetaUpdate);
    }
  }

  // Runs that need the form exactly as this task left it start at once. Formula, composite and
  // picklist work is only noted by path and done in end(), after the last task. A task without a
  // field, or one whose value had no effect, starts nothing unless it cleared a subform.
  void startFollowUps(const WorkFlowTaskContext& task, TaskOutcome outcome) {
    if (!task.field) return;
    const Field& changed = *task.field;
    const bool valueChange = !outcome.shouldBlockOnUserInput && isValueKind(task.taskType);
    if (task.subFormName.empty() && valueChange) {
      const FieldAccessPath path = FieldAccessPath::field(changed->linkName());
      if (isCompositeField(changed->fieldType())) {
        // Several tasks may set parts of the same field. Noting the path once gives one run over
        // the finished value instead of one run per part.
        addOnce(compositePaths_, path);
        return;
      }
      if (changed->formulaExists()) formulaPaths_.push_back(path);
      // The AI run takes precedence: a field that has both gets no separate user-input run from
      // here.
      if (changed.fieldBase().hasQuvaInOnUserInput) {
        chainPromises_.push_back(followUp([&](WorkFlowFollowUps& runs, int depth) {
          return runs.aiRun(controller_, workingForm_, recordLinkID_, path, task.taskType, type_, true, depth);
        }));
      } else if (changed->onUserInputExists()) {
        chainPromises_.push_back(followUp([&](WorkFlowFollowUps& runs, int depth) {
          return runs.userInputChain(controller_, workingForm_, recordLinkID_, path, false, depth);
        }));
      }
      // This run does not go through followUp, so the installed service and the depth bound are
      // checked here. When a condition fails the run is simply left out, and no refusal joins the
      // results.
      if (!changed.fieldBase().hasQuvaInOnUserInput && !controller_.delegate.expired() && followUps_ &&
          depth_ + 1 <= kMaxWorkFlowFollowUpDepth) {
        // Detached: its results reach the delegate only.
        (void)followUps_->aiRun(controller_, workingForm_, recordLinkID_, path, task.taskType, type_, false, depth_ + 1);
      }
      if (changed->dynamicPicklistExists()) dynamicPickListPaths_.push_back(path);
      return;
    }
    // A clear is not a value kind, so it needs this branch of its own. It runs only when rows were
    // really removed and formulas depend on the subform.
    if (changed->fieldType() == FieldType::subForm && outcome.shouldBlockOnUserInput &&
        task.taskType == FieldTaskType::clear && changed->formulaExists()) {
      const FieldAccessPath path = FieldAccessPath::field(changed->linkName());
      chainPromises_.push_back(followUp([&](WorkFlowFollowUps& runs, int depth) {
        return runs.userInputChain(controller_, workingForm_, recordLinkID_, path, true, depth);
      }));
      return;
    }
    if (task.subFormName.empty() || task.rowNumber < 1 || !valueChange) return;
    // Read again from workingForm_, since task.subFormField is still the subform as it was before
    // writeBack.
    const auto subFormNow = workingForm_.getField(task.subFormName);
    const auto* subForm = subFormNow ? subFormNow->typeCast<SubFormField>() : nullptr;
    const auto entry = subForm != nullptr ? subForm->getEntry(task.rowNumber - 1) : std::nullopt;
    if (!entry) return;
    // Follow-ups address a row by its entry id and not by its number, and a row that does not
    // exist has already returned above.
    const FieldAccessPath path = FieldAccessPath::subFormField(task.subFormName, entry->entryId, changed->linkName());
    if (isCompositeField(changed->fieldType())) {
      addOnce(compositePaths_, path);
    } else if (changed->formulaExists()) {
      formulaPaths_.push_back(path);
    }
    if (changed->dynamicPicklistExists()) dynamicPickListPaths_.push_back(path);
    // The AI fields of a row cell run through the installed AI service; without one there is
    // nothing that could compute them.
    if (followUps_) {
      chainPromises_.push_back(followUp([&](WorkFlowFollowUps& runs, int depth) {
        return runs.aiRun(controller_, workingForm_, recordLinkID_, path, task.taskType, type_, true, depth);
      }));
    }
  }

  // Keeps the order in which the paths were first seen.
  static void addOnce(std::vector<FieldAccessPath>& paths, const FieldAccessPath& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }

  // A follow-up one level below this run; refused when none is installed or it would run deeper
  // than the bound.
  template <class Start>
  Promise<WorkFlowChangeSet> followUp(Start start) {
    // A refusal is a rejected promise and not an exception, so it takes its place among the joined
    // outcomes. A run that already stands at the bound can start no further level.
    if (!followUps_ || depth_ + 1 > kMaxWorkFlowFollowUpDepth) {
      return Promise<WorkFlowChangeSet>::rejected(followUpRefused());
    }
    // The callable is run before this method returns, so the callers may capture their locals by
    // reference.
    return start(*followUps_, depth_ + 1);
  }

  // --- The run end ----------------------------------------------------------------------------

  Promise<WorkFlowChangeSet> end() {
    // The continuations run after end() has returned; this reference keeps the run and its members
    // alive until they are done.
    const auto self = shared_from_this();
    // Composite fields: their chained run starts from the change set as the tasks left it.
    for (const FieldAccessPath& path : compositePaths_) {
      const auto pathCase = path.kind();
      if (pathCase != FieldAccessPath::Case::field && pathCase != FieldAccessPath::Case::subFormField) continue;
      Promise<WorkFlowChangeSet> base =
          FormWorkFlowController::fetchLocationIfNeeded(path, *changeSet_, controller_.delegate);
      chainPromises_.push_back(base.then([self, path](const WorkFlowChangeSet& received) {
        return self->compositeContinuation(path, received);
      }));
    }
    // clearDependentLookups answers directly, so its result goes into this run's own change set
    // and is not joined later. Paths and kinds are appended together to keep the two lists
    // parallel.
    for (const FieldAccessPath& path : dynamicPickListPaths_) {
      if (!followUps_) break;
      const auto cleared = followUps_->clearDependentLookups(controller_, workingForm_, recordLinkID_, path);
      if (!cleared) continue;
      changeSet_->fieldAccessPathArray.insert(changeSet_->fieldAccessPathArray.end(),
                                              cleared->fieldAccessPathArray.begin(), cleared->fieldAccessPathArray.end());
      changeSet_->taskType.insert(changeSet_->taskType.end(), cleared->taskType.begin(), cleared->taskType.end());
      changeSet_->alteredForm = FormWorkFlowController::combineForm(*cleared, changeSet_->alteredForm);
    }
    for (const FieldAccessPath& path : selectAllPaths_) {
      // A copy, so that each selection gets the altered form as it stands now.
      const Form form = changeSet_->alteredForm;
      Promise<WorkFlowChangeSet> selected = followUp([&](WorkFlowFollowUps& runs, int depth) {
        return runs.selectAll(controller_, path, form, depth);
      });
      chainPromises_.push_back(selected);
      const auto delegate = controller_.delegate;
      (void)selected.then([delegate](const WorkFlowChangeSet& result) {
        detail::postApplyChangeSet(delegate, [result] { return result; });
      });
    }
    for (const FieldAccessPath& path : formulaPaths_) {
      const auto pathCase = path.kind();
      if (pathCase != FieldAccessPath::Case::field && pathCase != FieldAccessPath::Case::subFormField) continue;
      chainPromises_.push_back(followUp([&](WorkFlowFollowUps& runs, int depth) {
        return runs.userInputChain(controller_, workingForm_, recordLinkID_, path, true, depth);
      }));
    }
    // Copied only if there is a text, so that a run without errors does not wipe a message the
    // altered form already has.
    if (!workingForm_.errorMessage.empty()) changeSet_->alteredForm.errorMessage = workingForm_.errorMessage;

    if (!detail::tellsDelegateOfOwnChangeSet(type_)) {
      // The follow-ups go on and tell the delegate themselves; this run's answer does not wait.
      return Promise<WorkFlowChangeSet>::fulfilled(*changeSet_);
    }
    // From here on the change set is shared with the main-queue block and the merge, which may
    // read it on another thread, so it must not be changed any more.
    const std::shared_ptr<const WorkFlowChangeSet> own = changeSet_;
    detail::postApplyChangeSet(controller_.delegate, [own] { return *own; });

    // The answer waits until the joined follow-ups have settled and then merges their outcomes
    // into this run's own change set.
    return settleFollowUps(chainPromises_).map([own](const std::vector<FollowUpOutcome>& outcomes) {
      return mergeFollowUpOutcomes(*own, outcomes);
    });
  }

  // Decides from the received form, not from workingForm_, whether a composite field needs a
  // further run, because the step before it may have altered the form. If the field is gone or has
  // nothing to run, the received change set is passed on unchanged.
  Promise<WorkFlowChangeSet> compositeContinuation(const FieldAccessPath& path, const WorkFlowChangeSet& received) {
    std::optional<Field> field;
    if (path.kind() == FieldAccessPath::Case::field) {
      const auto& index = received.alteredForm.fieldsIndex();
      // The index holds positions into fields(), so the position is checked against both ends
      // before it is used.
      if (const auto at = index.find(path.linkName());
          at != index.end() && at->second >= 0 &&
          static_cast<std::size_t>(at->second) < received.alteredForm.fields().size()) {
        field = received.alteredForm.fields()[static_cast<std::size_t>(at->second)];
      }
    } else {
      field = received.alteredForm.getField(path);
    }
    if (!field) return Promise<WorkFlowChangeSet>::fulfilled(received);
    const bool mainForm = path.kind() == FieldAccessPath::Case::field;
    std::optional<bool> isFormula;
    // User input takes precedence over a formula, but only on the main form. A row cell that has
    // user input alone gets no run here.
    if (mainForm && (*field)->onUserInputExists()) {
      isFormula = false;
    } else if ((*field)->formulaExists()) {
      isFormula = true;
    }
    if (!isFormula) return Promise<WorkFlowChangeSet>::fulfilled(received);
    return followUp([&](WorkFlowFollowUps& runs, int depth) {
      return runs.userInputChain(controller_, received.alteredForm, recordLinkID_, path, *isFormula, depth);
    });
  }

  FormWorkFlowController controller_;
  std::optional<std::string> recordLinkID_;
  WorkFlowType type_;
  // The level of this run. followUp passes on the next one, which is what ends a chain of runs
  // that keep calling for each other.
  int depth_;
  // Null when no service is installed. It is taken once at construction, so the whole run works
  // with the same one.
  std::shared_ptr<WorkFlowFollowUps> followUps_;
  detail::WorkFlowParsingKeys keys_;
  // The form with the tasks so far applied: each task reads from it and writes back to it, and
  // follow-ups are started with it. changeSet_ holds a second form, so what must reach the caller
  // has to be recorded there too.
  Form workingForm_;
  // One shared cell: the main-queue block and the merge read what the loop left.
  std::shared_ptr<WorkFlowChangeSet> changeSet_;
  // The half of a CRM pair that is still waiting, keyed by the link name without the suffix: an id
  // or a display text, depending on which came first.
  std::map<std::string, std::string> crmIdValues_;
  // The runs whose results end() merges. For types that do not tell the delegate themselves, end()
  // returns without waiting for them.
  std::vector<Promise<WorkFlowChangeSet>> chainPromises_;
  std::vector<FieldAccessPath> compositePaths_;
  std::vector<FieldAccessPath> formulaPaths_;
  std::vector<FieldAccessPath> dynamicPickListPaths_;
  std::vector<FieldAccessPath> selectAllPaths_;
};

}  // namespace

Promise<WorkFlowChangeSet> FormWorkFlowController::parseSorlaWorkFlowActions(const std::vector<JSON>& tasks,
                                                                             std::optional<std::string> recordLinkID,
                                                                             WorkFlowType workFlowType,
                                                                             int depth) const {
  // A deleted row, or a missing screen, works from the controller's own form and applies the tasks
  // on the calling thread before it returns.
  if (workFlowType == WorkFlowType::onDeleteRow || delegate.expired()) {
    auto run = std::make_shared<TaskListRun>(*this, std::move(recordLinkID), workFlowType, depth, form);
    return run->run(tasks);
  }
  // The screen's current form is asked on the main queue; the tasks are applied off it, from the
  // answer, so no thread waits for the host.
  auto asked = Promise<std::optional<Form>>::pending();
  DispatchQueue::main().async([screen = delegate, resolver = asked.resolver] {
    std::optional<Form> current;
    // The screen may have gone by the time this block runs. The resolver is fulfilled all the
    // same, with nothing in it, because otherwise the returned promise would never settle.
    if (const auto host = screen.lock()) current = host->currentForm();
    resolver.fulfill(std::move(current));
  });
  // Everything is captured by value, since the continuation runs after this function has returned.
  // If the host gave no form, the controller's own form is the starting point.
  return asked.promise.then(DispatchQueue::global(DispatchQueue::QoS::background),
                            [controller = *this, recordLinkID = std::move(recordLinkID), workFlowType, depth,
                             tasks](const std::optional<Form>& current) {
                              auto run = std::make_shared<TaskListRun>(controller, recordLinkID, workFlowType, depth,
                                                                       current.value_or(controller.form));
                              return run->run(tasks);
                            });
}

}  // namespace omcore
