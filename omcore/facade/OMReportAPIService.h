#pragma once

#include <functional>
#include <optional>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

/// The host's entry to reports. Every operation creates one request service for the call, runs it
/// through the runner and hands the outcome to the completion handler exactly once, on the promise
/// library's default queue, never inside the call: `success` with the value, or `failure` with the
/// service's or transport's error unchanged. The façade keeps no state.
class OMCORE_API OMReportAPIService {
 public:
  OMReportAPIService() = delete;

  /// A completion of the cache reads: the value, or nothing.
  template <class T>
  using CacheCompletion = std::function<void(std::optional<T>)>;

  /// One page of a list report (also summary, grid and spreadsheet) through `ReportAPIService`
  /// with the descriptor's full component (`reportInfo.component()`). With `shouldCacheResponse`
  /// the page's reply is stored under the report's metadata key once it has been read, replacing
  /// the earlier one. A reply read as another kind fails with `ReportError::invalidReportType`.
  static void fetchListReport(const ReportInfo& reportInfo, const ListReportAPIConfiguration& configuration,
                              ResultCompletion<ListReport> completionHandler, bool shouldCacheResponse = false);
  /// One month of a calendar (or timeline) report, with the descriptor itself as the component.
  /// Another kind fails with `ReportError::invalidReportType`.
  static void fetchCalendarReport(const ReportInfo& reportInfo, const CalendarReportAPIConfiguration& configuration,
                                  ResultCompletion<CalendarReport> completionHandler);
  /// A map report around a position, with the descriptor itself as the component. Another kind
  /// fails with `ReportError::invalidReportType`.
  static void fetchMapReport(const ReportInfo& reportInfo, const MapReportAPIConfiguration& configuration,
                             ResultCompletion<MapReport> completionHandler);
  /// One page of a kanban board, with the descriptor itself as the component. Another kind fails
  /// with `ReportError::invalidReportType`.
  static void fetchKanbanReport(const ReportInfo& reportInfo, const KanbanReportAPIConfiguration& configuration,
                                ResultCompletion<KanbanReport> completionHandler);

  /// The list report stored by `fetchListReport(..., shouldCacheResponse: true)` for the same
  /// owner, app and link name (whatever the environment of either descriptor), read again with the
  /// descriptor's full component. Answers once on the default queue, with nothing when there is
  /// no row, the bytes are no JSON object, they do not read, or they read as another kind.
  static void fetchListReportFromCache(const ReportInfo& reportInfo, CacheCompletion<ListReport> completionHandler);
};

}  // namespace omcore
