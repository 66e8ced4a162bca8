#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/reference/Choice.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/WorkFlowFollowUps.h"

namespace omcore {

/// What the lookup layer gives the script interpreter: the select-all fetch and the clearing of
/// dependent lookups. Every other follow-up goes to the runs installed before it (`next`), and is
/// rejected with `RequestError::invalidRequest` (or, for the clearing, nothing) without them.
class OMCORE_API LookupWorkFlowFollowUps final : public ChainedWorkFlowFollowUps {
 public:
  explicit LookupWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> next);

  /// `selectAllSorlaExecute`.
  Promise<WorkFlowChangeSet> selectAll(const FormWorkFlowController& controller, const FieldAccessPath& field,
                                       const Form& form, int depth) override;
  /// `DynamicPickListService::executeWorkFlow` over `form` (the run's record and report, the
  /// screen as the service's delegate); nothing when it clears nothing.
  std::optional<WorkFlowChangeSet> clearDependentLookups(const FormWorkFlowController& controller, const Form& form,
                                                         const std::optional<std::string>& recordLinkID,
                                                         const FieldAccessPath& origin) override;
};

/// A script's select-all task on a field whose choices were not loaded: one page of its choices
/// (`ChoicesV2APIService`, from 0, no search, the form's mode, the controller's report, no record,
/// no lookup context) replaces the field's choices and selection whole. Never rejected: a failed
/// fetch, or a field that cannot take the selection, gives a change set without entries over
/// `form`.
OMCORE_API Promise<WorkFlowChangeSet> selectAllSorlaExecute(const FormWorkFlowController& controller,
                                                            const FieldAccessPath& fieldAccessPath, const Form& form);

/// The selection itself: `choices` as both the choices and the selection of a main-form checkbox,
/// multi-select or users multi-select field, or of one row's multiple-choice cell, recorded once
/// (the path, `choiceSelectAll`). Anything else: no entry, `form` unchanged.
OMCORE_API WorkFlowChangeSet selectAllChoices(const Form& form, const FieldAccessPath& fieldAccessPath,
                                              const std::vector<Choice>& choices);

/// The fetch of a freshly read form's selected CRM records: for each top-level CRM field with a
/// selected record (the users module left out), in form order, the record by its id
/// (`CRMChoicesAPIService`, the form as component); all requests at once. Once every one has
/// settled, the replies are applied together, in form order: a field takes the first record of
/// its reply (none for an empty list); a failed request leaves the field as it was. Nothing else
/// changes. Never rejected.
OMCORE_API Promise<Form> initialCRMFieldChoiceFetch(const Form& form);

/// Installs the lookup follow-ups in front of those installed now (once; again changes nothing)
/// and the initial CRM fetch of the form reader.
OMCORE_API void installLookupsIntoWorkFlow();

}  // namespace omcore
