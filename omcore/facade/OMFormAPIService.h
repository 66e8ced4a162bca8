#pragma once

#include <string>

#include "omcore/core/Result.h"
#include "omcore/form/Form.h"
#include "omcore/platform/Export.h"
#include "omcore/rules/WorkFlowChangeSet.h"

namespace omcore {

/// The host's entry to forms. Hands every outcome to the completion handler exactly once, on the
/// promise library's default queue, never inside the call. The façade keeps no state.
class OMCORE_API OMFormAPIService {
 public:
  OMFormAPIService() = delete;

  /// Runs the client-side rules that depend on the main-form field `forFieldLinkName` against
  /// `form` with its current values (`RulesExecutor::executeRules`), as the host asks after the
  /// user changed that field. Always a `success`: the change set whose `alteredForm` carries every
  /// task applied; a name that is no main-form field (a sub-field of a name or address field, a
  /// subform's column, nothing) gives a change set without entries and the form as given. The
  /// rules run on the calling thread before this returns; `form` is not changed.
  static void executeFieldAction(const std::string& forFieldLinkName, const Form& form,
                                 ResultCompletion<WorkFlowChangeSet> completionHandler);
};

}  // namespace omcore
