/*
 * Turns a list, calendar, map or kanban configuration into a POST request for a report's records,
 * and the JSON reply into a Report. The constructor of each kind builds its page parameters and
 * delegates to a common one, which adds them to the parameters shared by all kinds; the request is
 * therefore fixed at construction. execute() copies the remaining state into a parser, chooses how
 * the reply is kept, and hands request, reader and cache to RequestService. The caching flags and
 * the page-size check are read only when execute() runs, so they have to be set before that call.
 */
#include "omcore/report/services/ReportAPIService.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/report/internal/PlatformSource.h"
#include "omcore/report/internal/ReportRequest.h"
#include "omcore/report/model/ReportParser.h"
#include "omcore/report/services/ReportVersionManager.h"
#include "omcore/storage/internal/MetaCache.h"
#include "omcore/core/internal/NotConfigured.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/storage/DBManager.h"

namespace omcore {

namespace {

using ReportKeys = ReportAPIService::ParamKeys;

void setParameter(Parameters& parameters, std::string_view name, std::string value) {
  parameters.set(std::string(name), std::move(value));
}

// Gathers what every report kind sends, before the kind's own page parameters are appended by
// reportPageRequest.
Parameters commonParameters(const ReportAPIConfiguration& apiInfo) {
  Parameters parameters;
  setParameter(parameters, ReportKeys::deviceType, std::string(rawValue(apiInfo.deviceType)));
  // With a prefetched base report the reply carries no metadata, which is why execute() then takes
  // the column count from that report instead.
  if (!apiInfo.prefetchedBaseReport) setParameter(parameters, ReportKeys::viewMeta, "true");
  setParameter(parameters, ReportKeys::omversion, std::string(ReportVersionManager::version()));
  // Reads the flag and not queryItems, so a caller who changes the flag after constructing the
  // configuration decides what is sent.
  if (apiInfo.setCriteria) setParameter(parameters, ReportKeys::setCriteria, "true");
  if (apiInfo.recordID) setParameter(parameters, ReportKeys::recordId, *apiInfo.recordID);
  if (apiInfo.queryItems) parameters.appendParameters(ReportAPIConfiguration::paramsForQueryItems(*apiInfo.queryItems));
  // A road for which linkedViewInfo gives nothing adds no parameter.
  if (apiInfo.reportHierarchy) {
    if (auto info = detail::linkedViewInfo(*apiInfo.reportHierarchy)) parameters.set("linkedviewinfo", info);
  }
  if (apiInfo.queryString) {
    parameters.appendParameters(ReportAPIConfiguration::paramsForQueryString(*apiInfo.queryString));
  }
  parameters.appendParameters(ReportAPIConfiguration::paramsForHiddenAndShowColumn(apiInfo.columns));
  return parameters;
}

// A null component throws at once, because the path is built from its link names. A refused server
// address does not throw here: it travels inside the returned request as a failed path and
// surfaces when the request is executed.
Request reportPageRequest(const std::shared_ptr<const ComponentProtocol>& report, const ReportAPIConfiguration& apiInfo,
                          const Parameters& kindParameters) {
  if (!report) throw Error(UsageError{"ReportAPIService needs the report's component"});
  const ComponentProtocol& component = *report;
  Parameters parameters = commonParameters(apiInfo);
  parameters.appendParameters(kindParameters);
  auto path = URLPathConstants::viewRecords(component.workSpaceName(), component.appLinkName(), component.linkName());
  if (!apiInfo.serverUrl) {
    return Request(Request::WithPathAndBody{
        .path = path,
        .parameters = std::move(parameters),
        .httpMethod = HTTPMethod::post,
        .retryForNetworkConnectionLost = true,
        .environmentInfo = component.environmentInfo(),
    });
  }
  // Holds the reason not to send, if there is one; the address and the path of the request below
  // both depend on it.
  std::optional<Error> refusal;
  std::shared_ptr<OMCoreFrameworkDelegate> delegate;
  // Only the checked address is used: the request goes to exactly that scheme, host and port.
  const auto origin = detail::platformServerOrigin(*apiInfo.serverUrl);
  // The address is judged before the SDK manager is asked, so an address that is refused gives
  // invalidURL even when the SDK is not configured.
  if (!origin) {
    refusal = Error(RequestError::invalidURL);
  } else if (auto manager = SDKManager::shared(); manager && manager->sdkDelegate()) {
    delegate = manager->sdkDelegate();
  } else {
    refusal = detail::notConfigured();
  }
  // On a refusal the address is empty, the delegate is null and the path holds the error, so no
  // part of the given server address gets into the request.
  return Request(Request::WithServerURL{
      .serverURL = refusal ? std::string() : *origin,
      .path = refusal ? Request::Path(Result<EncodedPath>::failure(*refusal)) : Request::Path(path),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::post,
      .authService = delegate,
      .retryForNetworkConnectionLost = true,
      .environmentInfo = component.environmentInfo(),
  });
}

Parameters listPageParameters(const ListReportAPIConfiguration& request) {
  Parameters parameters;
  const auto& mode = request.fetchMode;
  if (mode.kind() == ListReportAPIConfiguration::FetchMode::Case::offlineRecordCursor) {
    setParameter(parameters, ReportKeys::isCursorFetch, "true");
    // A first page has no cursor and sends the cursor flag alone.
    if (mode.recordCursor()) setParameter(parameters, ReportKeys::recordCursor, *mode.recordCursor());
  } else {
    setParameter(parameters, ReportKeys::fromIDX, std::to_string(mode.from()));
    // This carries the page size, not an end index: with from 101 and limit 50 it is "50", not
    // "150".
    setParameter(parameters, ReportKeys::toIDX, std::to_string(mode.limit()));
  }
  return parameters;
}

// Numbers are written without padding, so May is "5" and not "05". The month's range is not
// checked here.
Parameters calendarPageParameters(const CalendarReportAPIConfiguration& request) {
  Parameters parameters;
  setParameter(parameters, ReportKeys::month, std::to_string(request.month));
  setParameter(parameters, ReportKeys::year, std::to_string(request.year));
  setParameter(parameters, "newCalendarFormatting", "true");
  return parameters;
}

// Each pair is sent only when complete: a distance without units, or a latitude without a
// longitude, is left out. The two pairs do not depend on each other.
Parameters mapPageParameters(const MapReportAPIConfiguration& request) {
  Parameters parameters;
  if (request.distance && request.units) {
    setParameter(parameters, ReportKeys::distance, *request.distance);
    setParameter(parameters, ReportKeys::units, *request.units);
  }
  if (request.latitude && request.longitude) {
    setParameter(parameters, ReportKeys::latitude, *request.latitude);
    setParameter(parameters, ReportKeys::longitude, *request.longitude);
  }
  return parameters;
}

Parameters kanbanPageParameters(const KanbanReportAPIConfiguration& request) {
  Parameters parameters;
  // Absent categories send no parameter, whereas a present but empty list sends "[]".
  if (request.kanbanCategories) {
    setParameter(parameters, ReportKeys::categoriesArray,
                 KanbanReportAPIConfiguration::categoriesArray(*request.kanbanCategories));
  }
  setParameter(parameters, ReportKeys::fromIDX, std::to_string(request.fromIndex));
  // As for lists, this is the page size and not the last index.
  setParameter(parameters, ReportKeys::toIDX, std::to_string(request.limit));
  return parameters;
}

/// Adds to `cache` the keeping of a read reply for offline use: the bytes as the meta of the
/// component the reply was read with, then its registration with an empty UI text and the bytes as
/// text (empty when they are not UTF-8), not awaited. Failures are reported by the stores only.
detail::ReplyCache reportOfflineStore(detail::ReplyCache cache, std::shared_ptr<const ComponentProtocol> component) {
  return detail::ReplyCache{[cache = std::move(cache), component = std::move(component)](const Data& body) {
    // The wrapped store runs first, so the ordinary cache gets the reply even when one of the
    // offline steps below returns early. It may be empty, when caching is off but offline saving
    // is on.
    if (cache.store) cache.store(body);
    std::shared_ptr<const DBManager> manager;
    // Obtaining the database can throw; catching the error here turns it into a warning, so that
    // it does not disturb the delivery of the report.
    try {
      manager = DBManager::shared();
    } catch (const Error& error) {
      detail::warn("report", "the report could not be kept offline: " + error.description());
      return;
    }
    // Registration follows only a successful meta update, so a component is not registered here
    // when its meta could not be kept.
    if (!updateComponentMeta(manager, body, *component)) return;
    std::string metaJson(body.begin(), body.end());
    if (!detail::isValidUTF8(metaJson)) metaJson.clear();
    addComponentForOffline(manager, *component, std::string(), std::move(metaJson))
        .catchError(Promises::defaultQueue(),
                    [](const Error& error) {
                      detail::warn("report", "the report could not be registered for offline use: " + error.description());
                    })
        .discardResult();
  }};
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// customUrlRequest must be declared before component, because it reads the parameter that
// component's initialiser moves from; the other way round it would be handed a null pointer and
// throw.
ReportAPIService::ReportAPIService(std::shared_ptr<const ComponentProtocol> component,
                                   const ReportAPIConfiguration& apiInfo, const Parameters& kindParameters,
                                   std::optional<std::int64_t> limit)
    : customUrlRequest(reportPageRequest(component, apiInfo, kindParameters)),
      component(std::move(component)),
      apiInfo(apiInfo),
      hierarchy(apiInfo.reportHierarchy),
      reportQueryItems(apiInfo.queryItems),
      queryString(apiInfo.queryString),
      limit(limit) {}

// A cursor page has no limit of its own (its fetch mode reports 0), so nothing is passed on
// instead of a misleading zero. The explicit optional type gives both branches of the conditional
// a common type.
ReportAPIService::ReportAPIService(std::shared_ptr<const ComponentProtocol> component,
                                   const ListReportAPIConfiguration& request)
    : ReportAPIService(std::move(component), request.reportAPIInfo, listPageParameters(request),
                       request.fetchMode.kind() == ListReportAPIConfiguration::FetchMode::Case::offlineRecordCursor
                           ? std::nullopt
                           : std::optional<std::int64_t>(request.fetchMode.limit())) {
  // Set in the body because a delegating constructor cannot initialise members itself.
  cursorTypeFetch = request.fetchMode.kind() == ListReportAPIConfiguration::FetchMode::Case::offlineRecordCursor;
}

// A month is fetched as a whole, so the parser gets no limit.
ReportAPIService::ReportAPIService(std::shared_ptr<const ComponentProtocol> component,
                                   const CalendarReportAPIConfiguration& request)
    : ReportAPIService(std::move(component), request.reportAPIInfo, calendarPageParameters(request), std::nullopt) {}

ReportAPIService::ReportAPIService(std::shared_ptr<const ComponentProtocol> component,
                                   const MapReportAPIConfiguration& request)
    : ReportAPIService(std::move(component), request.reportAPIInfo, mapPageParameters(request), std::nullopt) {}

ReportAPIService::ReportAPIService(std::shared_ptr<const ComponentProtocol> component,
                                   const KanbanReportAPIConfiguration& request)
    : ReportAPIService(std::move(component), request.reportAPIInfo, kanbanPageParameters(request), request.limit) {}

// Measures a page as records times columns: two groups holding 3 and 2 records with 4 columns give
// 5 * 4 = 20. A count passed in `columns` takes precedence over the reply's metadata. Missing or
// wrongly typed parts count as nothing and raise no error.
std::int64_t ReportAPIService::listPageValues(const JSON& reply, std::optional<std::size_t> columns) {
  if (!reply.is_object()) return 0;
  if (!columns) {
    const auto meta = reply.find("meta");
    columns = 0;
    if (meta != reply.end() && meta->is_object()) {
      const auto listed = meta->find("columns");
      if (listed != meta->end() && listed->is_array()) columns = listed->size();
    }
  }
  const auto data = reply.find("data");
  // Returning on zero columns also protects the division further down.
  if (*columns == 0 || data == reply.end() || !data->is_array()) return 0;
  bool grouped = false;
  const auto submeta = reply.find("submeta");
  if (submeta != reply.end() && submeta->is_object()) {
    // The flag may arrive as a boolean, a number or a text; a missing one means ungrouped.
    grouped = JSONDictionary(*submeta).boolAcceptingNumberOrText("isGrouped").value_or(false);
  }
  std::int64_t records = 0;
  for (const auto& item : *data) {
    if (!grouped) {
      ++records;
      continue;
    }
    // In a grouped reply the items are groups, so only the entries of their "records" arrays
    // count, and a group without such an array adds nothing.
    if (!item.is_object()) continue;
    const auto inGroup = item.find("records");
    if (inGroup != item.end() && inGroup->is_array()) records += static_cast<std::int64_t>(inGroup->size());
  }
  const auto perRecord = static_cast<std::int64_t>(*columns);
  // Dividing before multiplying detects an overflow without causing one; the result then stays at
  // the largest value, so a page too big to count still reads as huge.
  if (records > std::numeric_limits<std::int64_t>::max() / perRecord) return std::numeric_limits<std::int64_t>::max();
  return records * perRecord;
}

// Chooses the component the reply is parsed as. For a related report that is the linked view of
// the last child on the road, although the request itself was built from `component`; with no
// road, no child or no linked view it is `component`.
std::shared_ptr<const ComponentProtocol> ReportAPIService::parsingComponent() const {
  if (!hierarchy || hierarchy->childReports.empty()) return component;
  const Column& column = hierarchy->childReports.back().column;
  if (!column.linkedView) return component;
  // A column that does not know its application falls back to the one of the component asked for.
  Component::ApplicationPointer application = column.parentApplication;
  if (!application) application = std::make_shared<const Application>(component->application());
  return std::make_shared<const Component>(application, *column.linkedView, column.displayName, ComponentType::report,
                                           false, ThemeColor::one, component->environmentInfo(), std::nullopt,
                                           std::nullopt);
}

// The reader captures copies and never `this`, so it does not need the service to outlive the
// fetch. Later changes to the service's flags do not affect a fetch already begun.
Promise<Report> ReportAPIService::execute() const {
  auto hierarchyBox = hierarchy ? std::make_shared<const ReportHierarchy>(*hierarchy) : nullptr;
  // Serves as a template: its dictionary stays empty here and is filled in a copy when a reply
  // arrives.
  ReportParser parser{
      .reportDictionary = JSONDictionary(),
      .component = parsingComponent(),
      .reportQueryItems = reportQueryItems,
      .hierarchy = std::move(hierarchyBox),
      .relatedBlockReportID = std::nullopt,
      .queryString = queryString,
      .prefetchedBaseReport =
          apiInfo.prefetchedBaseReport ? std::optional<BaseReport>(*apiInfo.prefetchedBaseReport) : std::nullopt,
      .baseRecordID = std::nullopt,
      .datablock = std::nullopt,
      .limit = limit,
  };
  const bool byCursor = cursorTypeFetch;
  // Without a prefetched report this is empty, which tells listPageValues to count the columns in
  // the reply's own metadata.
  const auto knownColumns = apiInfo.prefetchedBaseReport
                                ? std::optional<std::size_t>(apiInfo.prefetchedBaseReport->meta.columns.size())
                                : std::nullopt;
  // The key names the component asked for, while the offline store below works with the component
  // the reply is parsed as; for a related report the two can differ.
  detail::ReplyCache cache = shouldCacheResponse ? detail::metaCache(MetaTableKeys::report(
                                                       {component->workSpaceName(), component->appLinkName(),
                                                        component->linkName()}))
                                                 : detail::ReplyCache{};
  // A reply to a fetch with a prefetched base report lacks the metadata, so it must not be stored
  // as the component's meta. parser.component also has to be read here, before the parser is moved
  // into the reader.
  if (shouldSaveOffline && !apiInfo.prefetchedBaseReport) {
    cache = reportOfflineStore(std::move(cache), parser.component);
  }
  return detail::RequestService<Report>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<Report>::jsonObject([parser = std::move(parser), byCursor, knownColumns,
                                                          check = checkPageValues](const JSON& reply) {
        // The order matters: a server error is raised before anything is measured, and the
        // page-size check runs before parsing, so a check that throws spares the work of parsing
        // the page.
        detail::throwIfServerError(reply);
        if (check) check(listPageValues(reply, knownColumns));
        // The captured parser is const inside this lambda, so each reply is read with a copy of
        // its own.
        ReportParser reading = parser;
        reading.reportDictionary = JSONDictionary(reply);
        Report report = reading.parse();
        // For cursor pages a further page exists exactly when the reply brought a cursor. For
        // index pages the value left by parse() stands.
        if (byCursor) report.setShouldLoadMore(report.baseReport().recordCursor.has_value());
        return report;
      }),
      .cache = std::move(cache),
  }.execute();
}

}  // namespace omcore
