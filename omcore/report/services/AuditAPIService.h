#pragma once

#include <cstdint>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/services/AuditActionType.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

/// Records a print or an export of records in the report's audit log.
class OMCORE_API AuditAPIService {
 public:
  using ResultType = bool;

  /// POST "/mobileapi/v2/<workspace>/<app>/report/<report>/audit" with, in order, "actiontype"
  /// ("print" or "export"), "record_count" (decimal), the parameters of the report's query items
  /// and query text, then the language items; no body; the report's environment; no retry. Never
  /// throws: a request that cannot be built fails when sent.
  AuditAPIService(const ComponentProtocol& report, AuditActionType action, std::int64_t recordCount,
                  const ReportAPIConfiguration& apiConfig);

  /// Whether the server took the entry: "code" 3000 (a number or a decimal text) and "success"
  /// true (the number 1 or the text "true" too). Any other JSON object is false, never a failure; a body that is no
  /// JSON object fails with `ResponseError::invalidJSON`.
  Promise<bool> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
