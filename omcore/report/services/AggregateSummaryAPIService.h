#pragma once

#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/AggregateSummary.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

/// The average, minimum, maximum and sum per numeric column over the records the report's search
/// and filters select.
class OMCORE_API AggregateSummaryAPIService {
 public:
  using ResultType = std::vector<AggregateSummaryInfo>;

  /// GET "api/v2/<workspace>/<app>/report/<report>/showsummary" with the query-item parameters of
  /// the configuration (nothing else of it), then the language items; not retried; the report's
  /// environment. Never throws.
  AggregateSummaryAPIService(const ComponentProtocol& component, const ReportAPIConfiguration& configuration);

  /// The summaries in the reply's order (`AggregateSummaryParser::parse`), read on the promise
  /// library's default queue. Transport errors, `ResponseError::invalidJSON` and the parser's
  /// errors (a reply without "colAggrData") reject unchanged.
  Promise<std::vector<AggregateSummaryInfo>> execute() const;

  /// Built by the constructor; may be changed before `execute()`.
  Request aggregateSummaryRequest;
};

}  // namespace omcore
