/*
 * Clears the options and the selection of the lookup fields that depend on a changed field.
 * `executeWorkFlow` does so at once on a copy of the form and returns the outcome as a change set.
 * The promise-based flow instead writes a clearing task for each dependent field and has a
 * `FormWorkFlowController` run it. That flow also tells the delegate when a field starts, finishes
 * and completes, and ends with a report for the changed field itself. The service's own form is
 * read by both ways and changed by neither.
 */
#include "omcore/lookup/DynamicPickListService.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <variant>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/WorkFlowFollowUps.h"
#include "omcore/workflow/internal/WorkFlowDelegateCalls.h"

namespace omcore {
namespace {

// Works on a copy, so members other than these three keep their values. The flag is set along with
// the emptying, which lets a cleared list be told from one that was empty anyway.
template <class Value>
Value clearedChoiceValue(Value value) {
  value.choices.clear();
  value.modifiedChoices.clear();
  value.existingChoicesCleared = true;
  return value;
}

// The cell's cleared value; nothing when the cell holds no choice value.
std::optional<FieldValue> clearedCell(const FieldValue& cell) {
  if (const auto* single = std::get_if<SingleSelectChoiceFieldValue>(&cell)) {
    SingleSelectChoiceFieldValue cleared = clearedChoiceValue(*single);
    // The selection goes too, since it was picked from options that are no longer there. It is
    // reset outside the template because the single kind holds one optional choice and the
    // multiple kind a list.
    cleared.selectedChoice.reset();
    return FieldValue(std::move(cleared));
  }
  if (const auto* multiple = std::get_if<MultiSelectChoiceFieldValue>(&cell)) {
    MultiSelectChoiceFieldValue cleared = clearedChoiceValue(*multiple);
    cleared.selectedChoices.clear();
    return FieldValue(std::move(cleared));
  }
  return std::nullopt;
}

}  // namespace

DynamicPickListService::DynamicPickListService(std::optional<std::string> recordId_,
                                               std::optional<std::string> viewLinkName_, Form form_,
                                               FieldAccessPath fieldAccessPath,
                                               std::shared_ptr<FormOnUserInputResponseProtocol> delegate_)
    : form(std::move(form_)),
      recordId(std::move(recordId_)),
      viewLinkName(std::move(viewLinkName_)),
      originFieldAccesspath(std::move(fieldAccessPath)),
      delegate(std::move(delegate_)) {}

// The flows call `shared_from_this()`, which throws unless a `shared_ptr` already owns the object;
// creating the service here guarantees that owner.
std::shared_ptr<DynamicPickListService> DynamicPickListService::make(
    std::optional<std::string> recordId, std::optional<std::string> viewLinkName, Form form,
    FieldAccessPath fieldAccessPath, std::shared_ptr<FormOnUserInputResponseProtocol> delegate) {
  return std::shared_ptr<DynamicPickListService>(new DynamicPickListService(
      std::move(recordId), std::move(viewLinkName), std::move(form), std::move(fieldAccessPath), std::move(delegate)));
}

void DynamicPickListService::executeAsync() const {}

WorkFlowChangeSet DynamicPickListService::executeWorkFlow() const {
  return doClearChoice(form.getLookupFieldAccessPath(originFieldAccesspath));
}

WorkFlowChangeSet DynamicPickListService::doClearChoice(const std::vector<FieldAccessPath>& fieldAccessPaths) const {
  // All changes gather in this copy, so a later path sees what earlier ones did: two cells of one
  // subform are both cleared in the final form.
  Form working = form;
  // The two lists grow together, and only after a value was really replaced, so entry i of one
  // belongs to entry i of the other. A path that is skipped on the way appears in neither.
  std::vector<FieldAccessPath> paths;
  std::vector<FieldTaskType> taskTypes;
  for (const FieldAccessPath& path : fieldAccessPaths) {
    switch (path.kind()) {
      case FieldAccessPath::Case::field: {
        auto field = working.getField(path.linkName());
        // A path may lead to no field or to one that holds no choices; it is passed over and the
        // remaining paths are still handled.
        if (!field || field->typeCast<ChoiceFieldProtocol>() == nullptr) break;
        auto cleared = FormWorkFlowController::clearChoices(field);
        if (!cleared.field) break;
        working.setField(std::move(*cleared.field));
        paths.push_back(path);
        taskTypes.push_back(FieldTaskType::lookupChoiceClear);
        break;
      }
      // The cell is reached from the outside in, subform, row, then cell, and a miss at any level
      // skips the path. The change is then written back in reverse: the cell into the row, the row
      // into the subform, the subform into the working form. Without the last two steps it would
      // be lost.
      case FieldAccessPath::Case::subFormField: {
        auto field = working.getField(path.linkName());
        auto* subForm = field ? field->edit<SubFormField>() : nullptr;
        if (subForm == nullptr) break;
        auto row = subForm->getEntry(std::string_view(path.entryId()));
        if (!row) break;
        const auto cell = row->entry.find(path);
        if (cell == row->entry.end()) break;
        // A cell that holds no choice value gives nothing here and stays as it is.
        auto cleared = clearedCell(cell->second);
        if (!cleared) break;
        cell->second = std::move(*cleared);
        subForm->updateEntry(std::move(*row));
        working.setField(std::move(*field));
        paths.push_back(path);
        taskTypes.push_back(FieldTaskType::lookupChoiceClear);
        break;
      }
      // Composite fields are left unchanged and do not show up in the change set.
      case FieldAccessPath::Case::compositeField:
      case FieldAccessPath::Case::subFormCompositeField:
        break;
    }
  }
  return WorkFlowChangeSet(std::move(paths), std::move(taskTypes), {}, std::move(working));
}

// Writes the clearing as a one-task list, the form in which the controller takes its actions. A
// path that is no subform cell is named by its text alone.
std::vector<JSON> DynamicPickListService::constructClearChoiceJson(const FieldAccessPath& fieldAccessPath) const {
  JSON task = JSON::object();
  task["task"] = "lookup_choice_clear";
  std::string fieldName;
  try {
    fieldName = fieldAccessPath.stringValue();
  } catch (const Error&) {
    // A part holding "." has no text form; the interpreter finds no field under the name.
    fieldName = fieldAccessPath.fieldLinkName();
  }
  task["field_name"] = fieldName;
  // A cell is named by subform and field, and its row by a number counted from 1: the row at index
  // 2 gives "row_number" "3". If the subform or the row is not found, the name set above stays and
  // no row number is sent.
  if (fieldAccessPath.kind() == FieldAccessPath::Case::subFormField) {
    const auto field = form.getField(fieldAccessPath.linkName());
    const auto* subForm = field ? field->typeCast<SubFormField>() : nullptr;
    if (subForm != nullptr) {
      const auto& rows = subForm->getEntryIndices();
      if (const auto row = rows.find(fieldAccessPath.entryId()); row != rows.end()) {
        task["field_name"] = fieldAccessPath.linkName() + "." + fieldAccessPath.fieldLinkName();
        task["row_number"] = std::to_string(row->second + 1);
      }
    }
  }
  return {std::move(task)};
}

void DynamicPickListService::completedDelegateCalls(const FieldAccessPath& fieldAccessPath,
                                                    const std::optional<Error>& error) const {
  // One work item, so that no other report comes between the two.
  detail::postToFormDelegate(delegate, [fieldAccessPath, error](FormOnUserInputResponseProtocol& host) {
    // Finished has to come before completed, and only finished carries the error; a host that
    // wants to show a failure must take it from there.
    host.sorlaFinished(fieldAccessPath, std::nullopt, error);
    host.sorlaCompleted(fieldAccessPath, std::nullopt);
  });
}

Promise<std::optional<Error>> DynamicPickListService::executeDynamicLookupFlow(
    const FieldAccessPath& lookupFieldAccessPath) {
  // Posted before the controller is set up, so the start is queued ahead of any report that the
  // run itself makes.
  detail::postToFormDelegate(delegate, [lookupFieldAccessPath](FormOnUserInputResponseProtocol& host) {
    host.sorlaStarted(lookupFieldAccessPath, std::nullopt);
  });
  const FormWorkFlowController controller(form, std::make_shared<FormComponent>(form), delegate, std::nullopt,
                                          std::nullopt,
                                          FieldAccessPath::field(FormWorkFlowController::kDynamicLookupOrigin));
  // Captured by the last step below, this pointer keeps the service alive until the closing
  // reports are queued, even if the caller has let go of it.
  const auto self = shared_from_this();
  const auto queue = Promises::defaultQueue();
  // The change set is dropped, and success becomes an empty optional. `recover` turns a failure
  // into a value as well, so the last step runs in both cases and the promise hands the error on
  // as its result. The order matters: with `recover` after the reporting step, a failed run would
  // skip its closing reports.
  return controller.parseSorlaWorkFlowActions(constructClearChoiceJson(lookupFieldAccessPath), std::nullopt,
                                              WorkFlowType::formula)
      .map(queue, [](const WorkFlowChangeSet&) { return std::optional<Error>(); })
      .recover(queue, [](const Error& error) { return std::optional<Error>(error); })
      .map(queue, [self, lookupFieldAccessPath](const std::optional<Error>& error) {
        self->completedDelegateCalls(lookupFieldAccessPath, error);
        return error;
      });
}

Promise<void> DynamicPickListService::executeDynamicPickListFlow(const FieldAccessPath& fieldAccessPath) {
  std::vector<Promise<std::optional<Error>>> runs;
  // The runs are started one after another without waiting for each other. Each works from the
  // service's unchanged form, so none sees what another has cleared.
  for (const FieldAccessPath& dependent : form.getLookupFieldAccessPath(fieldAccessPath)) {
    runs.push_back(executeDynamicLookupFlow(dependent));
  }
  const auto self = shared_from_this();
  // Each run's own reports are queued before its promise settles, so the changed field's come
  // after all of them.
  return all(std::move(runs))
      .map(Promises::defaultQueue(), [self, fieldAccessPath](const std::vector<std::optional<Error>>&) {
        self->completedDelegateCalls(fieldAccessPath);
      });
}

}  // namespace omcore
