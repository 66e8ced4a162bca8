#pragma once

#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/services/CustomActionResponse.h"

namespace omcore {

/// Runs a report's custom action (a server-side workflow) on selected records.
class OMCORE_API RecordCustomActionAPIService {
 public:
  using ResultType = CustomActionResponse;

  /// POST "api/v2/<workspace>/<app>/view/<report>/action/<workflowID>/execute" with the JSON body
  /// {"data":{"ID":[<record ids as texts, in order>]}} (an empty list too), the language items and
  /// the report's environment; no retry. Never throws: a request that cannot be built fails when
  /// sent.
  RecordCustomActionAPIService(const ComponentProtocol& report, const std::vector<std::string>& recordIDs,
                               const std::string& workflowID);

  /// The reply, a JSON object (else `ResponseError::invalidJSON`), read with
  /// `CustomActionResponse::fromJSON` on the promise library's default queue; nothing else of it
  /// is looked at. Transport failures reject unchanged.
  Promise<CustomActionResponse> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
