#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

/// Fetches one page of a report's records (with the report's metadata when the caller has none
/// yet) and reads it into a `Report` of the kind the component's type names: list, calendar, map
/// or kanban. Made for one call: build, optionally set `shouldCacheResponse`, `execute()`.
class OMCORE_API ReportAPIService {
 public:
  using ResultType = Report;

  struct OMCORE_API ParamKeys {
    static constexpr std::string_view deviceType = "deviceType";
    static constexpr std::string_view viewMeta = "viewmeta";
    static constexpr std::string_view fromIDX = "fromIDX";
    static constexpr std::string_view toIDX = "toIDX";
    static constexpr std::string_view recordId = "recordId";
    static constexpr std::string_view month = "month";
    static constexpr std::string_view year = "year";
    static constexpr std::string_view latitude = "om-latitude";
    static constexpr std::string_view longitude = "om-longitude";
    static constexpr std::string_view distance = "om-distance";
    static constexpr std::string_view units = "om-units";
    static constexpr std::string_view setCriteria = "setCriteria";
    static constexpr std::string_view categoriesArray = "categoriesArray";
    static constexpr std::string_view omversion = "omversion";
    static constexpr std::string_view recordCursor = "record_cursor";
    static constexpr std::string_view isCursorFetch = "is_cursor_fetch";
  };

  /// POST "/mobileapi/v2/<workspace>/<app>/view/<report>/viewrecords", no body, retried once when
  /// the connection is lost, the component's environment. Query items in this order:
  /// "deviceType"; "viewmeta" = "true" without a prefetched base report; "omversion" = "2.4";
  /// "setCriteria" = "true" when set; "recordId"; the query-item parameters; "linkedviewinfo"; the
  /// query-string parameters; "hideColumns" / "showColumns"; then the kind's own: a list page
  /// "fromIDX" and "toIDX" (by index) or "is_cursor_fetch" = "true" and "record_cursor" (by
  /// cursor); a calendar "month", "year", "newCalendarFormatting" = "true"; a map "om-distance" and
  /// "om-units" (both given), then "om-latitude" and "om-longitude" (both given); a kanban
  /// "categoriesArray" (when given), "fromIDX", "toIDX". Then the language items.
  ///
  /// The server is the configured one, or the configuration's `serverUrl` when that is an https
  /// address with the scheme, host and port of the configured platform URL, or a platform family
  /// host on port 443, with nothing after the host but "/"; the request then goes to exactly that
  /// host and port. Any other `serverUrl` (another port, a path, a query, user information) makes
  /// the request fail with `RequestError::invalidURL` when sent, and nothing is sent: the user's
  /// token never goes to an address the caller made up. Throws `UsageError` for a null
  /// component; otherwise never throws (a request that cannot be built fails when sent).
  ReportAPIService(std::shared_ptr<const ComponentProtocol> component, const ListReportAPIConfiguration& request);
  ReportAPIService(std::shared_ptr<const ComponentProtocol> component, const CalendarReportAPIConfiguration& request);
  ReportAPIService(std::shared_ptr<const ComponentProtocol> component, const MapReportAPIConfiguration& request);
  ReportAPIService(std::shared_ptr<const ComponentProtocol> component, const KanbanReportAPIConfiguration& request);

  /// Sends the request and reads the reply on the promise library's default queue: a server
  /// error body (an integer "code" and a text "description") at any status rejects with
  /// `ReportError::serverError(code, description)`; a reply that is not a JSON object with
  /// `ResponseError::invalidJSON`; otherwise the report parser reads it (with the linked report's
  /// component when the road's last level names a linked view) and its errors reject unchanged.
  /// A cursor page's `shouldLoadMore` is whether the reply carries a record cursor. Only a reply
  /// that was read is stored, byte for byte, under `MetaTableKeys::report` of the component's
  /// names when `shouldCacheResponse` is set, and kept for offline use when `shouldSaveOffline` is
  /// set; a failed store does not fail the fetch.
  Promise<Report> execute() const;

  /// The component the reply is read with: the service's own, or, when the road's last level's
  /// column names a linked view, that linked report (the column's app, else a light app of the
  /// service component's owner and app; the view as link name; the column's display name; a
  /// report; the service component's environment).
  std::shared_ptr<const ComponentProtocol> parsingComponent() const;

  /// Built once by the constructor.
  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
  ReportAPIConfiguration apiInfo;
  std::optional<ReportHierarchy> hierarchy;
  std::optional<ReportQueryItems> reportQueryItems;
  std::optional<std::string> queryString;
  /// Store the reply in the metadata cache once read.
  bool shouldCacheResponse = false;
  /// Once the reply has been read, and only without a prefetched base report: store it as the
  /// parsing component's meta (`updateComponentMeta`) and register that component for offline use
  /// (`addComponentForOffline`, not awaited) in `DBManager::shared()`. Neither store changes the
  /// fetch's outcome.
  bool shouldSaveOffline = false;
  /// A list page fetched by record cursor.
  bool cursorTypeFetch = false;
  /// The page size handed to the report parser; absent for calendar, map and cursor fetches.
  std::optional<std::int64_t> limit;
  /// For a list page: called once the reply has been read as JSON and is no server error, before
  /// any of its records is read, with the values its records will hold (`listPageValues`). What it
  /// throws fails the fetch unchanged, and nothing of the page is read further or kept. Read, a
  /// page of many records and columns takes far more memory than its reply's bytes, so a caller
  /// that bounds what it holds refuses such a page here. None: every page is read.
  std::function<void(std::int64_t values)> checkPageValues;

  /// The values a list page's records will hold once read: the records the reply carries (those of
  /// its groups when its "submeta" says it is grouped) times the report's columns (`columns` when
  /// the report's metadata is known already, else the reply's "meta" "columns"), since every record
  /// holds one value per column. Counted on the reply as it came, entries the reader would skip
  /// included, so it is never below what reading makes.
  static std::int64_t listPageValues(const JSON& reply, std::optional<std::size_t> columns);

 private:
  ReportAPIService(std::shared_ptr<const ComponentProtocol> component, const ReportAPIConfiguration& apiInfo,
                   const Parameters& kindParameters, std::optional<std::int64_t> limit);
};

}  // namespace omcore
