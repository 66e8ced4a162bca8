#pragma once

#include <memory>

#include "omcore/core/Request.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// Opens the form a lookup field refers to, so that a record can be added to it: GET
/// "api/v2/<workspace>/<app>/form/<form>/meta" (the opening form's workspace, the referenced app
/// and form) with the lookup context's parameters (`LookupParameterBuilder`, without the
/// script-only items), "formAccessType" (the context's mode), "id_required" "true", and one
/// parameter per receiver of the values passed in the query
/// (`LookupPassParamConfiguration::getLookupParamValuesDict`): the receiver's link name with its
/// texts joined by ",", receivers in name order, empty lists and names the request sets itself
/// left out. Not retried, no time-out of its own.
///
/// The reply's "meta" is read as a `lookupForm` with the context (the reader sets the values the
/// opening form passes) for a component naming the referenced app and form, then opened through
/// `FormOpenFlow` with the parsed form as the component, the context, and the screen if alive.
class OMCORE_API LookupAPIServiceV2 {
 public:
  using ResultType = WorkFlowChangeSet;

  LookupAPIServiceV2(LookUpAPIConfiguration assistant, std::weak_ptr<FormOnUserInputResponseProtocol> delegate = {});

  /// The opened form's change set, or the first error as for the other definition services.
  Promise<WorkFlowChangeSet> execute() const;

  Request customUrlRequest;
  LookUpAPIConfiguration assistant;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;
};

}  // namespace omcore
