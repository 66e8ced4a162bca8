/*
 * Starts the fetches of list, calendar, map and kanban reports, an offline download and the read
 * of a stored list page. Each fetch builds a ReportAPIService, wraps it with ofKind so that the
 * general Report becomes the one payload type the caller wants, and gives it to loadAPI with the
 * handler. The cache read bypasses loadAPI: it chains on a DBManager row and turns an Error into
 * an empty answer. Calls share no state here; what a later step needs is moved or copied into the
 * service or the lambdas.
 */
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/facade/internal/ReportOfflineDownload.h"

#include <memory>
#include <utility>
#include <variant>

#include "omcore/core/APIRunner.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/report/model/ReportParser.h"
#include "omcore/report/services/ReportAPIService.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

namespace {

/// The report service of one façade operation, answering the payload of that operation's kind.
template <Report::Case Kind>
struct ReportOfKindService {
  using ResultType = std::variant_alternative_t<static_cast<std::size_t>(Kind), Report::Payload>;

  // ResultType is picked by Kind's numeric value, so the order of Report::Case must match the
  // order of the alternatives in Report::Payload. The throw inside map is what turns a reply of
  // the wrong kind into a failed promise.
  Promise<ResultType> execute() const {
    return service.execute().map(Promises::defaultQueue(), [](const Report& report) {
      const auto* payload = report.getIf<Kind>();
      // The null test comes first and guards the dereference below. A kanban reply read as a list
      // passes it, and only isReportOfKind turns that one down.
      if (!payload || !isReportOfKind(report, Kind)) throw Error(ReportError::invalidReportType());
      return *payload;
    });
  }

  ReportAPIService service;
};

template <Report::Case Kind>
ReportOfKindService<Kind> ofKind(ReportAPIService service) {
  return ReportOfKindService<Kind>{std::move(service)};
}

// Keeps the handler's exceptions in here. One that escaped from the map step would reject the
// chain, and catchError would then call the same handler a second time.
void answerFromCache(const OMReportAPIService::CacheCompletion<ListReport>& completion,
                     std::optional<ListReport> report) {
  // Calling an empty std::function throws, which would be reported as a fault of the handler.
  if (!completion) return;
  try {
    completion(std::move(report));
  } catch (...) {
    exported::reportCurrentException("completion", "a completion handler threw an exception that nobody caught");
  }
}

std::optional<ListReport> cachedListReport(const Data& bytes, const std::shared_ptr<const ComponentProtocol>& component) {
  auto reply = JSONParserUtil::jsonDictionary(bytes);
  if (!reply) return std::nullopt;
  try {
    // The parser takes the dictionary by move, so reply holds nothing useful afterwards.
    const ReportParser parser{.reportDictionary = std::move(*reply), .component = component};
    Report report = parser.parse();
    auto* list = report.getIf<Report::Case::list>();
    // The kind is checked before the move because isReportOfKind reads the report that owns the
    // list.
    if (list && isReportOfKind(report, Report::Case::list)) return std::move(*list);
  } catch (const Error&) {
    // A stored page that no longer reads answers nothing.
  }
  return std::nullopt;
}

}  // namespace

void OMReportAPIService::fetchListReport(const ReportInfo& reportInfo, const ListReportAPIConfiguration& configuration,
                                         ResultCompletion<ListReport> completionHandler, bool shouldCacheResponse) {
  ReportAPIService service(std::make_shared<const Component>(reportInfo.component()), configuration);
  // Set before the service is moved into ofKind, since the moved copy is the one that runs.
  service.shouldCacheResponse = shouldCacheResponse;
  loadAPI(ofKind<Report::Case::list>(std::move(service)), std::move(completionHandler));
}

void OMReportAPIService::fetchCalendarReport(const ReportInfo& reportInfo,
                                             const CalendarReportAPIConfiguration& configuration,
                                             ResultCompletion<CalendarReport> completionHandler) {
  // The descriptor is copied to the heap because the caller's reference may be gone before the
  // request ends.
  loadAPI(ofKind<Report::Case::calendar>(ReportAPIService(std::make_shared<const ReportInfo>(reportInfo), configuration)),
          std::move(completionHandler));
}

void OMReportAPIService::fetchMapReport(const ReportInfo& reportInfo, const MapReportAPIConfiguration& configuration,
                                        ResultCompletion<MapReport> completionHandler) {
  loadAPI(ofKind<Report::Case::map>(ReportAPIService(std::make_shared<const ReportInfo>(reportInfo), configuration)),
          std::move(completionHandler));
}

void OMReportAPIService::fetchKanbanReport(const ReportInfo& reportInfo,
                                           const KanbanReportAPIConfiguration& configuration,
                                           ResultCompletion<KanbanReport> completionHandler) {
  loadAPI(ofKind<Report::Case::kanban>(ReportAPIService(std::make_shared<const ReportInfo>(reportInfo), configuration)),
          std::move(completionHandler));
}

void OMReportAPIService::fetchListReportFromCache(const ReportInfo& reportInfo,
                                                  CacheCompletion<ListReport> completionHandler) {
  const auto key = MetaTableKeys::report({reportInfo.workSpaceName(), reportInfo.appLinkName(), reportInfo.linkName()});
  // Run on the spot, so capturing key by reference is enough. A synchronous Error becomes a
  // rejected promise and takes the same catchError path as a failed read.
  Promise<Data> row = [&key] {
    try {
      return DBManager::shared()->fetchMeta(key);
    } catch (const Error& error) {
      return Promise<Data>::rejected(error);
    }
  }();
  // Built before the chain starts, as reportInfo may not outlive this call.
  std::shared_ptr<const ComponentProtocol> component = std::make_shared<const Component>(reportInfo.component());
  row.map(Promises::defaultQueue(),
          [completionHandler, component](const Data& bytes) {
            answerFromCache(completionHandler, cachedListReport(bytes, component));
          })
      .catchError(Promises::defaultQueue(),
                  [completionHandler](const Error&) { answerFromCache(completionHandler, std::nullopt); })
      .discardResult();
}

// Follows the path of fetchListReport but shares the caller's component instead of building one,
// and sets the offline flag and the page check in place of the cache flag.
void detail::downloadReportForOffline(std::shared_ptr<const ComponentProtocol> for_,
                                      const ListReportAPIConfiguration& with,
                                      ResultCompletion<ListReport> completionHandler,
                                      std::function<void(std::int64_t values)> checkPageValues) {
  ReportAPIService service(std::move(for_), with);
  service.shouldSaveOffline = true;
  service.checkPageValues = std::move(checkPageValues);
  loadAPI(ofKind<Report::Case::list>(std::move(service)), std::move(completionHandler));
}

}  // namespace omcore
