#pragma once

#include "omcore/collaboration/BlueprintInfo.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/services/CustomActionResponse.h"

namespace omcore {

/// Asks which transitions a record's blueprint offers now
/// ("api/v2/<workspace>/<app>/report/<report>/<record>/transitions").
class OMCORE_API BlueprintInfoAPIService {
 public:
  using ResultType = BlueprintInfo;

  /// GET with the language items and the report component's environment; not retried. A report
  /// without component fails with `RequestError::invalidRequest`, a name that is "." or ".." with
  /// `RequestError::invalidURL`; nothing is sent for either. Never throws.
  BlueprintInfoAPIService(const BaseReport& report, const Record& record);

  /// The reply (a JSON object, else `ResponseError::invalidJSON`) read by `BlueprintInfoParser` on
  /// the promise library's default queue.
  Promise<BlueprintInfo> execute() const;

  Request customUrlRequest;
};

/// Executes a transition of a record's blueprint
/// ("api/v2/<workspace>/<app>/report/<report>/blueprint/execute").
class OMCORE_API TransitionExcecutionAPIService {
 public:
  using ResultType = CustomActionResponse;

  /// POST of {"data":{"ID":<record id>,"transition_id":<id>,"blueprint_id":<id>}} (all texts, in
  /// that order) with the language items and the report component's environment; not retried.
  /// Refusals as for `BlueprintInfoAPIService`. Never throws.
  TransitionExcecutionAPIService(const BaseReport& report, const Record& record, const Transition& transition,
                                 const BlueprintInfo& blueprint);

  /// The reply (a JSON object, else `ResponseError::invalidJSON`) read by
  /// `CustomActionResponse::fromJSON` on the promise library's default queue.
  Promise<CustomActionResponse> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
