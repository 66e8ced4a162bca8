#pragma once

// The report façade's offline download (internal: the offline report downloader calls it, hosts
// do not).

#include <cstdint>
#include <functional>
#include <memory>

#include "omcore/app/Component.h"
#include "omcore/core/Result.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore::detail {

/// One page of a list report fetched with `shouldSaveOffline`, the component used as given: once
/// the reply has been read, it is stored as the component's meta and the component is registered
/// for offline use (never with a prefetched base report, never for a reply that fails). Answers as
/// `OMReportAPIService::fetchListReport` does: once, on the default queue, with the list report or
/// the error unchanged (`ReportError::invalidReportType` for another kind). `checkPageValues`, when
/// given, sees the values the page's records will hold before they are read and may refuse the page
/// by throwing (`ReportAPIService::checkPageValues`).
void downloadReportForOffline(std::shared_ptr<const ComponentProtocol> for_, const ListReportAPIConfiguration& with,
                              ResultCompletion<ListReport> completionHandler,
                              std::function<void(std::int64_t values)> checkPageValues = nullptr);

}  // namespace omcore::detail
