#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/Layout.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

/// One page of a related block of a record's summary: the records of another report linked to
/// the record, as a list report whose records know the record and block they were fetched for.
class OMCORE_API RelatedRecordsAPI {
 public:
  using ResultType = ListReport;

  struct OMCORE_API ParamKeys {
    static constexpr std::string_view deviceType = "deviceType";
    static constexpr std::string_view viewmeta = "viewmeta";
    static constexpr std::string_view recLinkID = "recLinkID";
    static constexpr std::string_view blockIdentifier = "blockIdentifier";
    static constexpr std::string_view relatedViewId = "relatedViewId";
    static constexpr std::string_view fromIDX = "fromIDX";
  };

  /// POST "/mobileapi/v2/<workspace>/<app>/view/<base report>/getrelatedrecords" with
  /// "deviceType", "viewmeta" = "true", "recLinkID" = the record, "blockIdentifier" = the block's
  /// identifier, "relatedViewId" = its view id, "fromIDX" (the `online` page's `from`, "1" for the
  /// offline modes) and "linkedviewinfo" (when the road has levels), then the language items; no
  /// body; not retried; the base report's environment. The configuration's query state, query
  /// text, columns and page size are not sent. Throws `UsageError` for a null base report;
  /// otherwise never throws.
  RelatedRecordsAPI(std::shared_ptr<const ComponentProtocol> baseReport, std::string recordID, DataBlock dataBlock,
                    const ListReportAPIConfiguration& apiConfig);

  /// The page, read on the promise library's default queue by the report parser with the base
  /// report as component, the road, the block's view id as related-block report id, the record
  /// as base record id, the block, and limit 50. `ResponseError::invalidJSON` for a reply that
  /// is not a JSON object; the parser's errors reject unchanged; a page that reads as another
  /// kind than a list rejects with `ReportError::invalidReportType`.
  Promise<ListReport> execute() const;

  std::shared_ptr<const ComponentProtocol> baseReport;
  std::string recordID;
  DataBlock dataBlock;
  std::optional<ReportHierarchy> hierarchy;
  Request customUrlRequest;
};

}  // namespace omcore
