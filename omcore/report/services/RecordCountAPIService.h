#pragma once

#include <cstdint>
#include <string_view>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

/// How many records a report holds under its current search, filters and related-report road.
class OMCORE_API RecordCountAPIService {
 public:
  using ResultType = std::int64_t;

  struct OMCORE_API ParamKeys {
    static constexpr std::string_view deviceType = "deviceType";
  };

  /// GET "api/v2/<workspace>/<app>/report/<report>/recordcount" with "deviceType", the query-item
  /// parameters, "linkedviewinfo" (when the road has levels) and the query-string parameters, in
  /// this order, then the language items; not retried; the component's environment. Of the
  /// configuration nothing else is read. Never throws: a request that cannot be built fails when
  /// sent.
  RecordCountAPIService(const ComponentProtocol& component, const ReportAPIConfiguration& reportAPIInfo);

  /// The count, read on the promise library's default queue. Transport errors and
  /// `ResponseError::invalidJSON` reject unchanged, as do the reader's errors.
  Promise<std::int64_t> execute() const;

  /// The reply's "result" object and in it "records_count" (text, or a number as its text), both
  /// required (`ParsingError::valueNotFound` naming the key); the count is that text read whole as
  /// a base-10 integer, 0 for any other text ("", "12a", " 42").
  static std::int64_t recordCount(const JSON& reply);

  Request customUrlRequest;
};

}  // namespace omcore
