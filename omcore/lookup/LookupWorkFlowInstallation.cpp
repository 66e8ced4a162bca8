/*
 * Connects the lookup services to the script interpreter and to the form reader. A select-all task
 * goes through a fetch into selectAllChoices, which turns a form and a list into a change set
 * without any request of its own, while the clearing of dependents gets its result from
 * DynamicPickListService at once. The initial CRM fetch starts its requests first and writes the
 * replies to one copy of the form. Forms come in by const reference and are copied before a change
 * or a callback, so the callbacks share no mutable form. The interpreter and the reader get here
 * through the hooks that installLookupsIntoWorkFlow sets.
 */
#include "omcore/lookup/LookupWorkFlowInstallation.h"

#include <utility>
#include <variant>

#include "omcore/ai/AIWorkFlowInstallation.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/definition/FormLoadPasses.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/lookup/CRMChoicesAPIService.h"
#include "omcore/lookup/ChoicesV2APIService.h"
#include "omcore/lookup/DynamicPickListService.h"

namespace omcore {
namespace {

// The answer when nothing could be selected: no paths and no tasks, but still a whole form, so
// alteredForm can be used without a check.
WorkFlowChangeSet unchangedSelectAll(const Form& form) { return WorkFlowChangeSet({}, {}, {}, form); }

// The fetched list as the whole choices and selection of a multiple-choice value.
void selectAllInto(MultiSelectChoiceFieldValue& value, const std::vector<Choice>& choices) {
  value.selectedChoices = choices;
  value.choices = choices;
}

// Edits `field` in place and tells whether it did. On false the field is untouched, as for a
// dropdown, which holds a single choice.
bool selectAllInField(Field& field, const std::vector<Choice>& choices) {
  if (auto* multiple = field.edit<MultiSelectChoiceFieldProtocol>()) {
    selectAllInto(multiple->fieldValue, choices);
    return true;
  }
  if (auto* users = field.edit<UserMultiSelectField>()) {
    selectAllInto(users->fieldValue, choices);
    return true;
  }
  return false;
}

// Ties a reply to its field by link name. A pointer into the form would not do, because the reply
// is applied to a later copy.
struct PendingCRMRecord {
  std::string linkName;
  Promise<std::vector<CRMFieldValue>> reply;
};

}  // namespace

LookupWorkFlowFollowUps::LookupWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> next)
    : ChainedWorkFlowFollowUps(std::move(next)) {}

Promise<WorkFlowChangeSet> LookupWorkFlowFollowUps::selectAll(const FormWorkFlowController& controller,
                                                              const FieldAccessPath& field, const Form& form,
                                                              int /*depth*/) {
  return selectAllSorlaExecute(controller, field, form);
}

std::optional<WorkFlowChangeSet> LookupWorkFlowFollowUps::clearDependentLookups(
    const FormWorkFlowController& controller, const Form& form, const std::optional<std::string>& recordLinkID,
    const FieldAccessPath& origin) {
  // lock() gives null once the screen is gone, and the service is then made without a delegate.
  const auto service =
      DynamicPickListService::make(recordLinkID, controller.viewLinkName, form, origin, controller.delegate.lock());
  WorkFlowChangeSet cleared = service->executeWorkFlow();
  if (cleared.fieldAccessPathArray.empty()) return std::nullopt;
  return cleared;
}

WorkFlowChangeSet selectAllChoices(const Form& form, const FieldAccessPath& fieldAccessPath,
                                   const std::vector<Choice>& choices) {
  Form working = form;
  switch (fieldAccessPath.kind()) {
    case FieldAccessPath::Case::field: {
      auto field = working.getField(fieldAccessPath.linkName());
      if (!field || !selectAllInField(*field, choices)) return unchangedSelectAll(form);
      working.setField(std::move(*field));
      break;
    }
    case FieldAccessPath::Case::subFormField: {
      auto field = working.getField(fieldAccessPath.linkName());
      auto* subForm = field ? field->edit<SubFormField>() : nullptr;
      if (subForm == nullptr) return unchangedSelectAll(form);
      // The row is a copy, so the edit has to travel back outwards: cell into row, row into
      // subform, subform into form. Without updateEntry or setField the selection would be lost.
      auto row = subForm->getEntry(std::string_view(fieldAccessPath.entryId()));
      if (!row) return unchangedSelectAll(form);
      const auto cell = row->entry.find(fieldAccessPath);
      // Cells are keyed by their whole path, row id included. `value` points into `*row` and is
      // valid until the row is moved away below.
      auto* value = cell == row->entry.end() ? nullptr : std::get_if<MultiSelectChoiceFieldValue>(&cell->second);
      if (value == nullptr) return unchangedSelectAll(form);
      selectAllInto(*value, choices);
      subForm->updateEntry(std::move(*row));
      working.setField(std::move(*field));
      break;
    }
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField:
      return unchangedSelectAll(form);
  }
  // Paths and task types are parallel lists: selecting 200 choices is still one path with one
  // task.
  return WorkFlowChangeSet({fieldAccessPath}, {FieldTaskType::choiceSelectAll}, {}, std::move(working));
}

Promise<WorkFlowChangeSet> selectAllSorlaExecute(const FormWorkFlowController& controller,
                                                 const FieldAccessPath& fieldAccessPath, const Form& form) {
  const ChoicesV2APIService service(std::nullopt, controller.viewLinkName, FormComponent(form), 0, "",
                                    form.formType, fieldAccessPath, form, std::nullopt);
  const auto queue = Promises::defaultQueue();
  // The callbacks can run after this function has returned, so they hold the form and the path by
  // value. recover stands behind map and turns a failed request into the unchanged form.
  return service.execute()
      .map(queue, [form, fieldAccessPath](const std::vector<Choice>& choices) {
        return selectAllChoices(form, fieldAccessPath, choices);
      })
      .recover(queue, [form](const Error&) { return unchangedSelectAll(form); });
}

Promise<Form> initialCRMFieldChoiceFetch(const Form& form) {
  std::vector<PendingCRMRecord> pending;
  for (const Field& field : form.fields()) {
    const auto* crm = field.typeCast<CRMField>();
    if (crm == nullptr || crm->moduleType == ModuleType::users || !crm->selectedValue) continue;
    const CRMChoicesAPIService service(FormComponent(form), crm->moduleType, std::to_string(crm->formCompId()),
                                       crm->selectedValue->id);
    pending.push_back({crm->linkName(), service.execute()});
  }
  if (pending.empty()) return Promise<Form>::fulfilled(form);

  // Each reply waits as an outcome; nothing is written until all have settled, so that no two
  // updates of the form can overlap whatever queue the host sets as the default.
  std::vector<Promise<std::optional<std::optional<CRMFieldValue>>>> outcomes;
  const auto queue = Promises::defaultQueue();
  for (const PendingCRMRecord& record : pending) {
    // The two optionals keep two kinds of nothing apart. A failed request gives an empty outer
    // one; an empty list gives a filled outer one around an empty inner one. With a single
    // optional, a failure would clear the field just as an empty list does.
    outcomes.push_back(record.reply
                           .map(queue,
                                [](const std::vector<CRMFieldValue>& records) {
                                  return std::optional<std::optional<CRMFieldValue>>(
                                      records.empty() ? std::nullopt : std::optional<CRMFieldValue>(records.front()));
                                })
                           .recover(queue, [](const Error&) { return std::optional<std::optional<CRMFieldValue>>(); }));
  }
  // Built in the same order as `outcomes`, so replies[i] belongs to linkNames[i].
  std::vector<std::string> linkNames;
  for (const PendingCRMRecord& record : pending) linkNames.push_back(record.linkName);
  return all(std::move(outcomes)).map(queue, [form, linkNames](const auto& replies) {
    Form working = form;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      if (!replies[i]) continue;  // a failed request keeps the field's record
      const auto found = working.getFieldAndIndex(FieldAccessPath::field(linkNames[i]));
      if (!found) continue;
      Field field = found->field;
      auto* crm = field.edit<CRMField>();
      if (crm == nullptr) continue;
      // This is the inner optional: when it is empty, the field loses its selection.
      crm->selectedValue = *replies[i];
      working.setField(std::move(field), found->index);
    }
    return working;
  });
}

void installLookupsIntoWorkFlow() {
  installInitialCRMFieldChoiceFetch([](const Form& form) { return initialCRMFieldChoiceFetch(form); });
  auto installed = installedWorkFlowFollowUps();
  // Without this check a second call would turn the chain lookups, earlier into lookups, lookups,
  // earlier.
  if (std::dynamic_pointer_cast<LookupWorkFlowFollowUps>(installed)) return;
  // The AI runs go in front of every other layer's: ours may already stand behind them.
  if (const auto ai = std::dynamic_pointer_cast<AIWorkFlowFollowUps>(installed);
      ai && std::dynamic_pointer_cast<LookupWorkFlowFollowUps>(ai->next())) {
    return;
  }
  installWorkFlowFollowUps(std::make_shared<LookupWorkFlowFollowUps>(std::move(installed)));
}

}  // namespace omcore
