// The report subcommands: each calls the library's report façade, waits for its answers and
// prints them.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "examples/omcore-demo/DemoReport.h"
#include "examples/omcore-demo/DemoValues.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/app/Section.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/OfflineError.h"
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/report/services/ReportAPIService.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"

namespace omcore::demo {
namespace {

/// The records the related blocks ask for at once (the library's first related page).
constexpr int kRelatedPageSize = 50;
/// How far report-file pages through a list report looking for its record.
constexpr int kRecordSearchPages = 40;

/// A step that failed has printed why; its exit status.
struct ReportStepFailed {
  // The status is what `reportStep` hands back as the command's result. Nothing is printed where
  // this is caught, so a throw site prints its message first, usually by throwing what
  // `output.error` or `output.fail` returned.
  int status;
};

/// "northwind/field-service/All_Jobs".
std::string reportPath(const DemoOptions& options) {
  return options.appWorkspace + "/" + options.appLinkName + "/" + options.reportLinkName;
}

// Takes the workspace, app and link apart from the options so that a caller can name a report
// other than the command line's, as the tour does with the application it was given. The
// environment still comes from the options.
ReportInfo demoReportInfo(const DemoOptions& options, const std::string& workspace, const std::string& app,
                          const std::string& link, ComponentType type) {
  return ReportInfo(std::nullopt, workspace, app, link, type, std::nullopt, std::nullopt, false,
                    options.environmentInfo());
}

}  // namespace

// The command line's own report under a given component type. The first request of a command
// passes `ComponentType::report`, because the real type is known only once the view has answered;
// later page requests pass the type of the view's component.
ReportInfo demoReportInfo(const DemoOptions& options, ComponentType type) {
  return demoReportInfo(options, options.appWorkspace, options.appLinkName, options.reportLinkName, type);
}

// Builds the configuration shared by the page, count, export and audit requests. Empty
// `queryItems` mean no search, and `recordID` is given only by `runRelated`, which asks for the
// blocks of one record.
ReportAPIConfiguration demoReportConfiguration(std::optional<ReportQueryItems> queryItems,
                                               std::optional<std::string> recordID) {
  return ReportAPIConfiguration(std::move(recordID), std::nullopt, ReportAPIConfiguration::currentDeviceType(), {},
                                std::move(queryItems), std::nullopt, nullptr);
}

namespace {

/// The search of the command line over the report's columns: each column contains (or equals)
/// its text. Nothing without a search; a column the report does not have is refused.
std::variant<std::optional<ReportQueryItems>, std::string> demoSearch(const DemoOptions& options,
                                                                      const std::vector<Column>& columns) {
  // "No search" is a success: it comes back as the optional alternative holding nothing, while the
  // string alternative means a refusal. Callers therefore test for the string first and then take
  // the optional out with `std::get`.
  if (options.searches.empty()) return std::optional<ReportQueryItems>();
  std::vector<SearchableColumn> searched;
  // Numbers the condition ids from 1 within one call, so two searches get "demo-search-1" and
  // "demo-search-2" and stay distinct even when both name the same column.
  int counter = 0;
  for (const auto& search : options.searches) {
    // Points into `columns`, so it is good for as long as the caller's vector is. The loop runs to
    // its end without a break: should two columns share a link name, the later one is taken.
    const Column* found = nullptr;
    for (const auto& column : columns) {
      if (column.linkName == search.column) found = &column;
    }
    // The refusal is returned as text and not printed, because the callers differ in when they
    // print. The first unknown column ends the search, and its message lists the link names that
    // would have been accepted.
    if (!found) {
      std::string names;
      for (const auto& column : columns) names += (names.empty() ? "" : ", ") + column.linkName;
      return "--search: " + options.reportLinkName + " has no column " + search.column + " (its columns: " +
             (names.empty() ? "none known" : names) + ")";
    }
    SearchCondition condition(search.exact ? SearchOperator::equal : SearchOperator::contains,
                              {ConditionValue("demo-search-" + std::to_string(++counter), search.text)},
                              SearchCondition::ValueType::userApplied);
    // Each search adds an entry of its own with a single condition. Naming one column twice thus
    // gives two entries, not one entry with two conditions.
    searched.emplace_back(found->linkName, found->displayName, found->subColumns, found->type, found->property,
                          std::move(condition), std::nullopt, found->accessType);
  }
  ReportQueryItems items;
  items.searchedColumns = std::move(searched);
  return std::optional<ReportQueryItems>(std::move(items));
}

/// "Customer contains Harbor, Status equals Open".
std::string reportSearchText(const DemoOptions& options) {
  std::string text;
  for (const auto& search : options.searches) {
    text += (text.empty() ? "" : ", ") + search.column + (search.exact ? " equals " : " contains ") + search.text;
  }
  return text;
}

// Without searches this is an empty array and not null. `runReportCount` relies on that to put
// "search" into its JSON unconditionally, whereas the page commands add the key only when there
// was a search.
JSON reportSearchJSON(const DemoOptions& options) {
  JSON list = JSON::array();
  for (const auto& search : options.searches) {
    list.push_back(JSON{{"column", search.column}, {"text", search.text}, {"exact", search.exact}});
  }
  return list;
}

// The wording with its article, for the sentence shown to a reader; `viewCaseName` gives the bare
// word for the trace output and the JSON. A new case needs its text in both.
const char* viewCaseText(ComponentData::Case kind) {
  switch (kind) {
    case ComponentData::Case::component: return "a component";
    case ComponentData::Case::report: return "a report";
    case ComponentData::Case::pivot: return "a pivot page";
    case ComponentData::Case::page: return "a page";
  }
  // Reached only for a value outside the enumerators above. The switch has no default, so a
  // compiler can warn when a case is added without a text.
  return "a component";
}

const char* viewCaseName(ComponentData::Case kind) {
  switch (kind) {
    case ComponentData::Case::component: return "component";
    case ComponentData::Case::report: return "report";
    case ComponentData::Case::pivot: return "pivot";
    case ComponentData::Case::page: return "page";
  }
  return "component";
}

// A pivot can be recognised in two ways: the view is of the pivot case, or it is of another case
// and its component has one of these types. Callers test both, since either one alone would let
// some pivots through as record reports.
bool isPivotComponentType(ComponentType type) { return type == ComponentType::pivotChart || type == ComponentType::pivotTable; }

// The component types the tour accepts for its list page. This is narrower than `reportKindOf`,
// whose default turns every type it does not name into a list.
bool isListComponentType(ComponentType type) {
  return type == ComponentType::report || type == ComponentType::summary || type == ComponentType::grid ||
         type == ComponentType::spreadSheet;
}

// Leaves a failure in the result without printing it, so that `viewOrFail` can decide on the
// wording and the exit status.
Result<ComponentData> fetchReportView(const DemoSession& session, const ReportInfo& info) {
  return session.await<ComponentData>(
      [&](ResultCompletion<ComponentData> done) { OMReportAPIService::fetchView(info, std::move(done)); });
}

/// The view of the command line's report; prints and throws `ReportStepFailed` on failure.
ComponentData viewOrFail(const DemoSession& session, const DemoOptions& options, const std::string& what,
                         DemoOutput& output) {
  // The view is asked for as a plain report because its kind is not known yet. The component in
  // the answer carries the real type, and the later page requests are built from that.
  auto view = fetchReportView(session, demoReportInfo(options, ComponentType::report));
  if (auto error = view.error()) throw ReportStepFailed{output.error(what + " " + reportPath(options), *error)};
  return view.value();
}

/// The pivot page's address: as the server gave it, and made absolute on the platform when it is
/// a path there.
int showPivotPage(const DemoSession& session, const std::string& url, const Component& component, DemoOutput& output,
              JSON result) {
  std::string absolute = url;
  // One leading slash marks a path on the platform. Two leading slashes start an address that
  // names its own host, so it stays as it is, like any address with a scheme.
  if (!url.empty() && url.front() == '/' && url.rfind("//", 0) != 0) {
    // Trailing slashes are taken off before joining, because the path brings its own: a server URL
    // ending in "/" and the path "/x" would otherwise meet with a double slash.
    std::string base = session.serverURL();
    while (!base.empty() && base.back() == '/') base.pop_back();
    absolute = base + url;
  }
  output.heading("Pivot " + component.displayName() + " [" + component.linkName() + "]");
  output.line("  " + std::string(caseName(component.type())) + ", shown as a web page: " + absolute);
  // `result` arrives with the "view" entry that `showReportPage` put there. Both forms of the
  // address are kept, so a reader of the JSON can tell what the server sent from what was made of
  // it.
  result["pivot"] = JSON{{"componentType", std::string(caseName(component.type()))}, {"url", url}, {"absoluteURL", absolute}};
  output.value(result);
  return exitSuccess;
}

/// Where a map report is fetched around: --near, else the position the server asks for (the
/// view's component), else the report's own default.
std::optional<DemoMapPosition> reportMapPosition(const DemoOptions& options, const Component& component,
                                           const std::optional<Report>& viewed) {
  // The component's map information wins over the viewed report's. The report's is looked at only
  // when the component has none, and the wording of `source` further down depends on that order.
  std::optional<MapComponentInfo> info = component.mapComponentInfo();
  if (!info && viewed) info = viewed->meta().mapCompInfo;
  DemoMapPosition position;
  // Distance and unit are filled in before the source is chosen, so a position from --near also
  // gets the radius the server or report names. They are set together or not at all: a radius of
  // 50 miles gives "50" and "1", while an unknown unit or a radius of 0 leaves both empty.
  if (info && info->unit != MapUnit::UnKnown && info->radius > 0) {
    position.distance = decimalText(info->radius);
    position.units = info->unit == MapUnit::Mile ? "1" : "2";
  }
  // The command line's texts are passed on as they are, without the detour through a number that
  // the server's coordinates take in `decimalText`.
  if (options.near) {
    position.latitude = options.near->first;
    position.longitude = options.near->second;
    position.source = "--near";
    return position;
  }
  // One coordinate without the other counts as no position, and the function then ends with
  // nothing.
  if (info && info->latitude && info->longitude) {
    position.latitude = decimalText(*info->latitude);
    position.longitude = decimalText(*info->longitude);
    position.source = component.mapComponentInfo() ? "the position the server asks for" : "the report's default";
    return position;
  }
  // What an empty answer means is up to the caller: `reportOfView` fails, whereas `showReportPage`
  // fails only if the view has not shown a map already.
  return std::nullopt;
}

/// The calendar page's month: `page` - 1 months after the calendar's default date (its first
/// view), or after this month without one.
std::pair<int, int> reportCalendarMonth(const std::optional<Report>& viewed, int page) {
  // The current date is the fallback for a report that is missing, is no calendar, or is a
  // calendar without a default date.
  Date start = Date::now();
  if (viewed) {
    if (const auto* calendar = viewed->getIf<Report::Case::calendar>()) {
      if (calendar->calendarConfiguration.defaultDate) start = *calendar->calendarConfiguration.defaultDate;
    }
  }
  // Counts whole months from year 0 with a zero-based month, so that pages run over year ends. A
  // start in November 2024 and page 3 give 2024 * 12 + 10 + 2 = 24300; 24300 % 12 + 1 is 1 and
  // 24300 / 12 is 2025, so January 2025. Page 1 is the start month itself.
  int months = start.yearInt() * 12 + (start.monthInt() - 1) + (page - 1);
  return {months % 12 + 1, months / 12};
}

/// The report kind a component of `type` is fetched as.
Report::Case reportKindOf(ComponentType type) {
  // Everything not named here becomes a list, pivot types included. A caller therefore has to sort
  // out pivots before it asks, as `reportOfView` does.
  switch (type) {
    case ComponentType::calendar:
    case ComponentType::timeLine: return Report::Case::calendar;
    case ComponentType::map: return Report::Case::map;
    case ComponentType::kanban: return Report::Case::kanban;
    default: return Report::Case::list;
  }
}

/// Fetches the page of the kind `kindInfo` names (a list page kept in the library's cache when
/// `cache`); prints and throws on failure, naming `step`.
Report fetchKindPage(const DemoSession& session, const ReportInfo& kindInfo, Report::Case kind,
                     const ReportAPIConfiguration& configuration, const DemoReportPage& page, const std::string& step,
                     DemoOutput& output, bool cache = false, bool saveOffline = false) {
  // Declared to return a `Report` although it only throws, so that each branch can write `return
  // fail(...)` and stay a single statement. The message names the step and the kind of page.
  auto fail = [&](const Error& error) -> Report {
    throw ReportStepFailed{output.error(step + " (" + reportKindText(kind) + " page)", error)};
  };
  // Each case builds the request type of its kind, waits for the answer and wraps it in a
  // `Report`, so callers go on with one type. The fields of `page` that a kind does not use are
  // ignored.
  switch (kind) {
    case Report::Case::list: {
      const ListReportAPIConfiguration request(ListReportAPIConfiguration::FetchMode::online(page.from, page.limit),
                                               configuration);
      if (saveOffline) {
        // As the offline download does: the report service keeps the reply as the report's meta and
        // registers it; the page's records then go into the saved list report.
        ReportAPIService service(std::make_shared<const Component>(kindInfo.component()), request);
        // Has to be set before the service is loaded below, since the flag is what makes this load
        // keep the reply's meta. The façade call further down takes no such flag, which is why
        // this branch drives the service itself.
        service.shouldSaveOffline = true;
        auto fetched = session.await<Report>([&](ResultCompletion<Report> done) { loadAPI(service, std::move(done)); });
        if (auto error = fetched.error()) return fail(*error);
        const auto* list = fetched.value().getIf<Report::Case::list>();
        // The service answers a general `Report`, unlike `fetchListReport`, which can only give a
        // list. The kind is checked here because `saveReport` is handed the dereferenced list
        // next.
        if (!list || !isReportOfKind(fetched.value(), Report::Case::list)) return fail(ReportError::invalidReportType());
        // A second step after the load: the service registers the report, and this puts the page's
        // records into it. The page is returned only once the saving has succeeded, so a shown
        // page is one that was also saved.
        auto saved = awaitPromise<bool>(session, [&] { return saveReport(DBManager::shared(), *list); });
        if (auto error = saved.error()) {
          // Thrown directly and not through `fail`, so the message says that saving went wrong and
          // not the fetching of the page.
          throw ReportStepFailed{output.error(step + " (saving the list page offline)", *error)};
        }
        return fetched.value();
      }
      auto result = session.await<ListReport>([&](ResultCompletion<ListReport> done) {
        OMReportAPIService::fetchListReport(kindInfo, request, std::move(done), cache);
      });
      if (auto error = result.error()) return fail(*error);
      return Report::list(result.value());
    }
    case Report::Case::calendar: {
      // The caller must have filled in month and year, because `DemoReportPage` starts both at 0.
      // `reportCalendarMonth` supplies them.
      const CalendarReportAPIConfiguration request(page.month, page.year, configuration);
      auto result = session.await<CalendarReport>([&](ResultCompletion<CalendarReport> done) {
        OMReportAPIService::fetchCalendarReport(kindInfo, request, std::move(done));
      });
      if (auto error = result.error()) return fail(*error);
      return Report::calendar(result.value());
    }
    case Report::Case::map: {
      // Without a position the request carries none. `showReportPage` lets that happen only for a
      // map the view has already shown; `reportOfView` refuses before it gets here.
      const MapReportAPIConfiguration request =
          page.around ? MapReportAPIConfiguration(page.around->latitude, page.around->longitude, page.around->distance,
                                                  page.around->units, configuration)
                      : MapReportAPIConfiguration(configuration);
      auto result = session.await<MapReport>([&](ResultCompletion<MapReport> done) {
        OMReportAPIService::fetchMapReport(kindInfo, request, std::move(done));
      });
      if (auto error = result.error()) return fail(*error);
      return Report::map(result.value());
    }
    case Report::Case::kanban: {
      // `from` and `limit` count within each category and not over the whole board, so one page
      // can hold more than `limit` cards in total.
      const KanbanReportAPIConfiguration request(std::nullopt, page.from, page.limit, configuration);
      auto result = session.await<KanbanReport>([&](ResultCompletion<KanbanReport> done) {
        OMReportAPIService::fetchKanbanReport(kindInfo, request, std::move(done));
      });
      if (auto error = result.error()) return fail(*error);
      return Report::kanban(result.value());
    }
  }
  // Every case above returns or throws, so this is reached only for a value outside the
  // enumerators.
  throw ReportStepFailed{exitUnexpectedAnswer};
}

/// What the view shows as a report: its own, or (when the view's reply does not read as a report)
/// the first page of the kind its component names: the library then names what does not read.
/// Prints and throws `ReportStepFailed` on failure.
Report reportOfView(const DemoSession& session, const DemoOptions& options, const ComponentData& view,
                    const std::string& step, DemoOutput& output) {
  // A report that came with the view is used as it is, which saves a second request.
  if (auto report = view.report()) return *report;
  const Component& component = view.component();
  // Refused before `reportKindOf` is asked, which would take a pivot for a list and send a request
  // for records it does not have.
  if (view.kind() == ComponentData::Case::pivot || isPivotComponentType(component.type())) {
    throw ReportStepFailed{output.fail(exitUnexpectedAnswer, step + ": " + reportPath(options) +
                                                                 " is a pivot page, which holds no records")};
  }
  const Report::Case kind = reportKindOf(component.type());
  DemoReportPage page;
  // There is no viewed report to take a default date from, so page 1 of the calendar is the
  // current month.
  if (kind == Report::Case::calendar) std::tie(page.month, page.year) = reportCalendarMonth(std::nullopt, 1);
  if (kind == Report::Case::map) {
    // With no report to fall back on, the position can come only from --near or from the
    // component's own map information.
    page.around = reportMapPosition(options, component, std::nullopt);
    if (!page.around) {
      throw ReportStepFailed{output.fail(exitUnexpectedAnswer, step + ": the map " + reportPath(options) +
                                                                   " asks for a position but names none")};
    }
  }
  // Asks without a search and with caching and saving left at their defaults: this page serves to
  // learn the report's kind, columns or records, not to be kept.
  return fetchKindPage(session, demoReportInfo(options, component.type()), kind, demoReportConfiguration(std::nullopt),
                       page, step, output);
}

void printReportLines(const std::vector<std::string>& lines, DemoOutput& output) {
  for (const auto& line : lines) output.line(line);
}

/// The page of `report` whose view is `view` that the command line asks for, printed.
int showReportPage(const DemoSession& session, const DemoOptions& options, const ComponentData& view,
                   DemoOutput& output) {
  const Component& component = view.component();
  // Stays empty when the view holds no readable report. Other kinds get theirs from `reportOfView`
  // below, so from there on only a map can still be without one. The search and position checks
  // further down depend on this.
  std::optional<Report> viewed = view.report();
  output.heading("View of " + reportPath(options));
  if (options.trace) {
    output.line("  the server shows " + std::string(viewCaseName(view.kind())) + " of kind " +
                std::string(caseName(component.type())));
  } else if (view.kind() == ComponentData::Case::component && component.mapComponentInfo()) {
    output.line("  the server shows a map report, which asks for a position first");
  } else {
    output.line("  the server shows " + std::string(viewCaseText(view.kind())) + " of kind " +
                plainWords(caseName(component.type())));
  }
  // Made before the option checks because both ways out need it: the pivot branches pass it on to
  // `showPivotPage`, the others copy its "view" entry into the page's JSON.
  JSON result{{"view", JSON{{"case", viewCaseName(view.kind())}, {"componentType", std::string(caseName(component.type()))}}}};

  // What the view says decides which options make sense.
  const bool pivot = view.kind() == ComponentData::Case::pivot || isPivotComponentType(component.type());
  // Any one of three signs is enough: the component's type, the kind of the report that was shown,
  // or a bare component with map information. The last one covers a map that wants a position
  // before it shows anything, when there is no report to ask.
  const bool map = component.type() == ComponentType::map || (viewed && viewed->kind() == Report::Case::map) ||
                   (view.kind() == ComponentData::Case::component && component.mapComponentInfo());
  // The checks from here to the pivot branches need only the view's answer, so an option that does
  // not fit is refused before anything further is requested.
  if (options.near && !map) {
    return output.usageError("--near applies to map reports; " + options.reportLinkName + " is of kind " +
                             std::string(caseName(component.type())));
  }
  // An explicit page 1 passes, since it names the one page there is. Only a different number is a
  // usage error.
  if (options.page && (pivot || map) && *options.page != 1) {
    return output.usageError(std::string("--page: ") + (pivot ? "a pivot page" : "a map report") + " has one page only");
  }
  if (pivot && !options.searches.empty()) {
    return output.usageError("--search applies to reports with records; " + options.reportLinkName + " is a pivot page");
  }
  if (pivot && options.cacheReport) {
    return output.usageError("--cache keeps list pages; " + options.reportLinkName + " is a pivot page");
  }
  if (pivot && options.saveOffline) {
    return output.usageError("--save-offline keeps list reports; " + options.reportLinkName + " is a pivot page");
  }

  // A view of the pivot case brings its address with it, so no further request is needed. The
  // dereference relies on that case having one.
  if (view.kind() == ComponentData::Case::pivot) return showPivotPage(session, *view.urlString(), component, output, result);
  if (isPivotComponentType(component.type())) {
    // Here the component is a pivot but the view is of another case and so gives no address; it
    // has to be asked for separately.
    auto url = session.await<std::string>([&](ResultCompletion<std::string> done) {
      OMReportAPIService::fetchPivotUrl(demoReportInfo(options, component.type()), std::move(done));
    });
    if (auto error = url.error()) return output.error("report (pivot address)", *error);
    return showPivotPage(session, url.value(), component, output, result);
  }

  // A view whose reply does not read as a report: its kind's own first page names what does not
  // read (a map that asks for a position is fetched around one below).
  if (!viewed && !map) viewed = reportOfView(session, options, view, "report", output);
  // Only a map can have come through the line above without a report, so a missing report is known
  // to be a map.
  const Report::Case kind = viewed ? viewed->kind() : Report::Case::map;
  // This check and the next one wait until the report's kind is settled. The pivot checks above
  // could run earlier because the view alone tells a pivot.
  if (options.cacheReport && kind != Report::Case::list) {
    return output.usageError("--cache keeps list pages; " + options.reportLinkName + " is a " + reportKindText(kind) +
                             " report");
  }
  if (options.saveOffline && kind != Report::Case::list) {
    return output.usageError("--save-offline keeps list reports; " + options.reportLinkName + " is a " +
                             reportKindText(kind) + " report");
  }

  std::optional<ReportQueryItems> queryItems;
  if (!options.searches.empty()) {
    // Concerns maps that want a position first. The names in a search can be checked only against
    // known columns, and there are none before the first page.
    if (!viewed) {
      return output.usageError("--search: the columns of " + options.reportLinkName +
                               " are not known before its first page (the server asked for a position first)");
    }
    auto search = demoSearch(options, viewed->meta().columns);
    if (const auto* problem = std::get_if<std::string>(&search)) return output.fail(exitUnexpectedAnswer, *problem);
    // Safe to take out unconditionally, because the string alternative has returned on the line
    // before. The optional is filled here, since `searches` is not empty in this block.
    queryItems = std::get<std::optional<ReportQueryItems>>(std::move(search));
  }

  DemoReportPage page;
  page.page = options.page.value_or(1);
  // Turns the page number into the index of its first record, counted from 1. With 20 records a
  // page, page 1 starts at 1 and page 3 at 2 * 20 + 1 = 41.
  page.from = (page.page - 1) * kDemoReportPageSize + 1;
  // For a calendar the page number moves the month and not a record index; `from` is set all the
  // same but does not enter the calendar request.
  if (kind == Report::Case::calendar) std::tie(page.month, page.year) = reportCalendarMonth(viewed, page.page);
  if (kind == Report::Case::map) {
    page.around = reportMapPosition(options, component, viewed);
    // Only a map that has shown nothing yet is refused for want of a position. One that was
    // already viewed is requested without a position.
    if (!page.around && !viewed) {
      return output.usageError("report: the map asks for a position but names none; give one with --near LAT,LON");
    }
  }
  if (!options.searches.empty()) output.line("  search: " + reportSearchText(options));

  // Tied to page 1, because removing the saved report before a later page would throw away the
  // pages saved ahead of it.
  if (options.saveOffline && page.page == 1) {
    // A fresh download starts over: the records saved before go with the report's meta.
    auto removed = awaitPromise<bool>(session, [&] {
      return removeSavedReport(DBManager::shared(), std::make_shared<const Component>(
                                                        demoReportInfo(options, component.type()).component()));
    });
    // A failed removal ends the command before the new page is fetched, so new records are not put
    // on top of old ones that should have gone.
    if (auto error = removed.error()) return output.error("report (removing the saved list report)", *error);
  }
  // The page is fetched even when the view already came with a report. That report supplied kind,
  // columns and defaults; this request is the one that carries the page number, the search and the
  // wish to cache or save.
  const Report report = fetchKindPage(session, demoReportInfo(options, component.type()), kind,
                                      demoReportConfiguration(queryItems), page, "report", output, options.cacheReport,
                                      options.saveOffline);
  output.heading(report.meta().displayName.empty() ? options.reportLinkName : report.meta().displayName);
  printReportLines(reportPageLines(report, page), output);
  if (options.cacheReport) output.line("Kept in the library's cache: report --from-cache shows this page again");
  if (options.saveOffline) {
    output.line("Saved for offline use: report --offline reads this list report without the server");
  }
  // The page's JSON is the base object, and the command adds its own keys beside "report",
  // "columns" and "paging". The flags are added only when they apply, so a missing "cached" means
  // it was not asked for.
  JSON json = reportPageJSON(report, page);
  json["view"] = result["view"];
  if (!options.searches.empty()) json["search"] = reportSearchJSON(options);
  if (options.cacheReport) json["cached"] = true;
  if (options.saveOffline) json["savedOffline"] = true;
  output.value(json);
  return exitSuccess;
}

/// `report --from-cache`: the list page kept last by `report --cache`, read back through the
/// library's cache, with nothing sent.
int showCachedReportPage(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const ReportInfo info = demoReportInfo(options, ComponentType::report);
  auto cached = session.await<std::optional<ListReport>>([&](ResultCompletion<std::optional<ListReport>> done) {
    // The library's cache callback hands over an optional page and no error, so it is wrapped as a
    // success to fit `await`. A page that is not there is thus an empty value, which is tested
    // separately below.
    OMReportAPIService::fetchListReportFromCache(
        info, [done](std::optional<ListReport> page) { done(Result<std::optional<ListReport>>::success(std::move(page))); });
  });
  if (auto error = cached.error()) return output.error("report (from the cache)", *error);
  if (!cached.value()) {
    // An empty cache is reported as an unexpected answer, with a hint about the data directory,
    // since a page kept under another directory is not found here.
    return output.fail(exitUnexpectedAnswer, "report: the library's cache keeps no list page of " + reportPath(options) +
                                                 " (keep one with report --cache, with the same --data-dir)");
  }
  const Report report = Report::list(*cached.value());
  const DemoReportPage page;
  output.heading(report.meta().displayName.empty() ? options.reportLinkName : report.meta().displayName);
  output.line("  answered from the library's cache (nothing sent)");
  printReportLines(reportPageLines(report, page), output);
  JSON json = reportPageJSON(report, page);
  json["fromCache"] = true;
  output.value(json);
  return exitSuccess;
}

/// `report --offline`: one page of the list report saved by `report --save-offline`, read from the
/// library's database with its search, nothing sent.
int showOfflineReportPage(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const auto component =
      std::make_shared<const Component>(demoReportInfo(options, ComponentType::report).component());
  auto manager = DBManager::shared();
  // Offline reading takes two steps: first the saved report without regard to the page, which
  // supplies the columns, then the records. The order matters because the search has to be checked
  // against those columns before it can go into the second read.
  auto meta = awaitPromise<ListReport>(session, [&] { return fetchListReoprtMetaFromOffline(manager, component); });
  if (auto error = meta.error()) {
    // The one error that means nothing was saved gets its own words on how to save a report. Any
    // other error is passed on as the library reports it.
    if (*error == Error(OfflineError::noRecordFound)) {
      return output.fail(exitUnexpectedAnswer, "report: no list report " + reportPath(options) +
                                                   " is saved offline (save one with report --save-offline, with the "
                                                   "same --data-dir)");
    }
    return output.error("report (offline)", *error);
  }
  // The same check as online, but against the columns saved with the report, so a search is
  // refused here by what was saved and not by what the server has now.
  auto search = demoSearch(options, meta.value().meta().columns);
  if (const auto* problem = std::get_if<std::string>(&search)) return output.fail(exitUnexpectedAnswer, *problem);
  DemoReportPage page;
  page.page = options.page.value_or(1);
  page.from = (page.page - 1) * kDemoReportPageSize + 1;
  // Search, first record and page size travel together, so the search is applied in the library's
  // read and paging counts within its result. Page 2 starts at record 21.
  const OfflineReportQueryItem item{std::get<std::optional<ReportQueryItems>>(std::move(search)), page.from, page.limit};
  auto read = awaitPromise<ListReport>(session, [&] { return fetchReportWithRecords(manager, meta.value(), item); });
  if (auto error = read.error()) return output.error("report (offline)", *error);
  const Report report = Report::list(read.value());
  output.heading(report.meta().displayName.empty() ? options.reportLinkName : report.meta().displayName);
  output.line("  answered from the list report saved offline (nothing sent)");
  if (!options.searches.empty()) output.line("  search: " + reportSearchText(options));
  printReportLines(reportPageLines(report, page), output);
  JSON json = reportPageJSON(report, page);
  json["offline"] = true;
  if (!options.searches.empty()) json["search"] = reportSearchJSON(options);
  output.value(json);
  return exitSuccess;
}

/// Every record a report page holds, whatever its kind.
std::vector<Record> reportRecordsOf(const Report& report) {
  // Lists and maps return at once; calendars and boards are gathered into one vector. Nothing
  // removes duplicates, and nothing needs to, because `reportRecordWithID` takes the first match.
  if (const auto* list = report.getIf<Report::Case::list>()) return list->records;
  if (const auto* map = report.getIf<Report::Case::map>()) return map->mapRecordsDictionary.allRecords();
  std::vector<Record> records;
  if (const auto* calendar = report.getIf<Report::Case::calendar>()) {
    // A calendar can hold events directly and also inside groups, so both places are read. Leaving
    // one out would make records of such a calendar look as if they were not there.
    const auto& events = calendar->calendarConfiguration.eventConfiguration;
    // The list of events is optional, and a missing one is read as empty. `value_or` yields a
    // vector of its own, which the range loop keeps alive until it is done.
    for (const auto& event : events.eventsDictionary.allEvents().value_or(std::vector<Event>{})) records.push_back(event.record);
    for (const auto& group : events.groups) {
      for (const auto& event : group.eventsDictionary.allEvents().value_or(std::vector<Event>{})) {
        records.push_back(event.record);
      }
    }
  }
  if (const auto* board = report.getIf<Report::Case::kanban>()) {
    for (const auto& [key, data] : board->kanbanDataDictionary) records.insert(records.end(), data.records.begin(), data.records.end());
  }
  return records;
}

// Gives back a copy, so the result does not depend on the vector, which `lookUpReportRecords`
// builds anew for each page.
std::optional<Record> reportRecordWithID(const std::vector<Record>& records, const std::string& id) {
  for (const auto& record : records) {
    if (record.recordID == id) return record;
  }
  return std::nullopt;
}

/// The records of `ids`, in that order, each where the report holds it: from the report the view
/// shows, else (for a list) page after page. A failure to read the report is printed and thrown.
std::vector<std::optional<Record>> lookUpReportRecords(const DemoSession& session, const DemoOptions& options,
                                                       const ComponentData& view, const std::vector<std::string>& ids,
                                                       const std::string& step, DemoOutput& output) {
  const Report viewed = reportOfView(session, options, view, step, output);
  // One slot for each requested id, in the same order. An id given twice gets two slots that are
  // filled alike, and a slot still empty at the end means the record was not found.
  std::vector<std::optional<Record>> found(ids.size());
  // Fills the slots that are still empty from one page and tells whether all are filled now. Slots
  // filled by an earlier page are kept, so the results add up over the calls. With no ids it
  // answers true at once and no page is requested.
  auto take = [&](const Report& report) {
    const auto records = reportRecordsOf(report);
    bool all = true;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!found[i]) found[i] = reportRecordWithID(records, ids[i]);
      all = all && found[i].has_value();
    }
    return all;
  };
  bool complete = take(viewed);
  // Only lists are searched beyond what the view showed. For a calendar, map or board, a record
  // outside the viewed page counts as not found.
  if (!complete && viewed.kind() == Report::Case::list) {
    const ReportInfo kindInfo = demoReportInfo(options, view.component().type());
    // Starts again at record 1 in pages of 50, whatever number the view itself held, so the second
    // request starts at record 51. The limit of 40 pages bounds the search at 2000 records; a
    // record further down is treated as not found.
    for (int page = 1; page <= kRecordSearchPages && !complete; ++page) {
      DemoReportPage request;
      request.page = page;
      request.from = (page - 1) * kRelatedPageSize + 1;
      request.limit = kRelatedPageSize;
      const Report next = fetchKindPage(session, kindInfo, Report::Case::list, demoReportConfiguration(std::nullopt),
                                        request, step, output);
      complete = take(next);
      // The dereference holds because `fetchKindPage` wraps the answer to a list request as a
      // list. Stopping here spares requests for pages after the last one.
      if (!next.getIf<Report::Case::list>()->shouldLoadMore()) break;
    }
  }
  return found;
}

/// The records of `ids`, in that order (see `lookUpReportRecords`). An id the report does not hold
/// is "no record ID in REPORT" (exit 4), said before anything is asked about it.
std::vector<Record> findReportRecords(const DemoSession& session, const DemoOptions& options,
                                      const ComponentData& view, const std::vector<std::string>& ids,
                                      const std::string& step, DemoOutput& output) {
  std::vector<std::optional<Record>> found = lookUpReportRecords(session, options, view, ids, step, output);
  std::vector<Record> records;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The first missing id in the order asked for ends the step, and the records found for the
    // others are dropped. Callers can therefore count on one record for every id, which is what
    // makes `.front()` on the result valid when they passed one id.
    if (!found[i]) {
      throw ReportStepFailed{output.fail(exitUnexpectedAnswer, step + ": no record " + ids[i] + " in " + options.reportLinkName)};
    }
    records.push_back(std::move(*found[i]));
  }
  return records;
}

/// The origin a platform file's link is made absolute on. Links of the in-process sample platform
/// leave out its port, which changes with every run: the library keeps downloaded files under their
/// link, and the same file must have the same link in the next run (the download itself goes to
/// the configured platform through the report's download endpoint, whatever the link's port).
std::string fileLinkOrigin(const DemoSession& session) {
  std::string base = session.serverURL();
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!session.runsSamplePlatform()) return base;
  // Cuts a port but not the scheme's colon. With "http" the "://" stands at index 4; a host "demo"
  // and port 8080 put the last colon at 11, past 4 + 3, so it is cut with what follows. Without a
  // port the last colon is the scheme's own at 4, and the base stays whole.
  auto scheme = base.find("://");
  auto colon = base.rfind(':');
  if (scheme != std::string::npos && colon != std::string::npos && colon > scheme + 3) base.erase(colon);
  return base;
}

/// A file value whose link the library can fetch: a platform path ("/api/...") made absolute.
RecordValue downloadableValue(const DemoSession& session, const RecordValue& value) {
  const auto* file = value.value.getIf<RecordFile>();
  // Values that are no file, and files without download properties, go back unchanged: their links
  // are not the platform's to rewrite.
  if (!file || !file->apiServiceProperties) return value;
  std::string url = file->valueUrl;
  std::string base = session.serverURL();
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!url.empty() && url.front() == '/' && url.rfind("//", 0) != 0) {
    // Covers a path on the platform. On the sample platform the origin comes without its port, so
    // the link is the same from run to run.
    url = fileLinkOrigin(session) + url;
  } else if (session.runsSamplePlatform() && url.rfind(base + "/", 0) == 0) {
    // An absolute link to this run's sample platform gets the same origin without a port as a bare
    // path does, so both spellings end up as one link. The test compares with a slash after the
    // base; a port that merely begins with the same digits does not match.
    url = fileLinkOrigin(session) + url.substr(base.size());
  } else {
    return value;
  }
  // Only the link changes. Column, size and download properties are carried over, the last being
  // what sends the download to the report's endpoint.
  return RecordValue(value.sharedColumn(), RecordValueKind::file(RecordFile{file->size, url, file->apiServiceProperties}));
}

// Runs a command's body and turns a `ReportStepFailed` thrown by any helper inside it into the
// exit status it carries. Other exceptions pass through. The helpers that throw must be called
// within such a body, or the failure would leave the command as an exception.
template <class Run>
int reportStep(Run&& run) {
  try {
    return run();
  } catch (const ReportStepFailed& failed) {
    return failed.status;
  }
}

}  // namespace

std::optional<int> demoRecordsNotThere(const DemoSession& session, const DemoOptions& options,
                                       const std::string& report, const std::vector<std::string>& records,
                                       const std::string& step, DemoOutput& output) {
  // Works on a copy because the helpers read the report's name from the options, for the request
  // as well as for their messages. Replacing it here points all of them at `report`.
  DemoOptions asked = options;
  asked.reportLinkName = report;
  const int status = reportStep([&] {
    const ComponentData view = viewOrFail(session, asked, step, output);
    // The records themselves are not used: a missing one throws, with its message already printed,
    // and that becomes the status below.
    findReportRecords(session, asked, view, records, step, output);
    return static_cast<int>(exitSuccess);
  });
  if (status == exitSuccess) return std::nullopt;
  return status;
}

// Answers nothing both when the record is there and when the look-up itself failed, so the caller
// can go on to report its own failure. A status comes back only when the look-up went through and
// the record was not in it.
std::optional<int> demoRecordNotThereInstead(const DemoSession& session, const DemoOptions& options,
                                             const std::string& report, const std::string& record,
                                             const std::string& step, DemoOutput& output) {
  DemoOptions asked = options;
  asked.reportLinkName = report;
  // The look-up only tells "not there" apart: what it meets on its way is not the command's
  // failure, so it is printed nowhere.
  std::ostringstream unshown;
  // Both streams of the output are the same throwaway buffer, so neither results nor errors of the
  // look-up reach the user.
  DemoOutput quiet(unshown, unshown, output.isJSON());
  std::vector<std::optional<Record>> found;
  try {
    const ComponentData view = viewOrFail(session, asked, step, quiet);
    // Uses `lookUpReportRecords` and not `findReportRecords`, because the latter throws for a
    // missing record too. The catch below could then not tell a missing record from a look-up that
    // failed.
    found = lookUpReportRecords(session, asked, view, {record}, step, quiet);
  } catch (const ReportStepFailed&) {
    return std::nullopt;
  }
  // One id was asked for, so there is exactly one slot. The message for an empty slot goes to the
  // real output, not the quiet one.
  if (found.front()) return std::nullopt;
  return output.fail(exitUnexpectedAnswer, step + ": no record " + record + " in " + report);
}

int runReport(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] {
    // The cache and the saved report are tried before `viewOrFail` is reached, which keeps both
    // ways free of requests to the server. If both options are set, the cache wins.
    if (options.fromCache) return showCachedReportPage(session, options, output);
    if (options.offline) return showOfflineReportPage(session, options, output);
    return showReportPage(session, options, viewOrFail(session, options, "report", output), output);
  });
}

int runReportCount(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] {
    // The view tells the report's kind (a pivot page has no records to count) and, for a search,
    // its columns.
    const ComponentData view = viewOrFail(session, options, "report-count", output);
    if (view.kind() == ComponentData::Case::pivot || isPivotComponentType(view.component().type())) {
      return output.fail(exitUnexpectedAnswer, "report-count: " + options.reportLinkName +
                                                   " is a pivot page: a pivot has no record count");
    }
    const ComponentType type = view.component().type();
    std::optional<ReportQueryItems> queryItems;
    // The report behind the view is needed only for its columns. Without a search this is skipped,
    // and with it the page request that `reportOfView` may have to make.
    if (!options.searches.empty()) {
      const Report viewed = reportOfView(session, options, view, "report-count", output);
      auto search = demoSearch(options, viewed.meta().columns);
      if (const auto* problem = std::get_if<std::string>(&search)) return output.fail(exitUnexpectedAnswer, *problem);
      queryItems = std::get<std::optional<ReportQueryItems>>(std::move(search));
    }
    const ReportInfo info = demoReportInfo(options, type);
    const ReportAPIConfiguration configuration = demoReportConfiguration(queryItems);
    // The search goes along in the configuration, so the number is the count of matching records
    // and not that of the whole report.
    auto count = session.await<std::int64_t>([&](ResultCompletion<std::int64_t> done) {
      OMReportAPIService::fetchTotalRecordsCount(info, configuration, std::move(done));
    });
    if (auto error = count.error()) return output.error("report-count", *error);
    output.heading("Record count of " + reportPath(options));
    output.line("  " + std::to_string(count.value()) + (count.value() == 1 ? " record" : " records") +
                (options.searches.empty() ? "" : " where " + reportSearchText(options)));
    output.value(JSON{{"report", options.reportLinkName}, {"count", count.value()}, {"search", reportSearchJSON(options)}});
    return static_cast<int>(exitSuccess);
  });
}

int runRelated(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] {
    const ComponentData view = viewOrFail(session, options, "related", output);
    const Report viewed = reportOfView(session, options, view, "related", output);
    std::vector<DataBlock> blocks;
    // The blocks come from the layout of the record view, which belongs to the report and not to a
    // single record. Blocks of other types are passed over.
    for (const auto& block : viewed.baseReport().layout.detailView.dataBlocks) {
      if (block.blockType == DataBlock::BlockType::related) blocks.push_back(block);
    }
    if (blocks.empty()) {
      return output.fail(exitUnexpectedAnswer, "related: the record view of " + reportPath(options) + " has no related block");
    }
    // The platform answers a record it does not hold with an error the library cannot read as a
    // page; the demo says so in the user's terms first.
    findReportRecords(session, options, view, {options.recordID}, "related", output);
    const ReportInfo base = demoReportInfo(options, view.component().type());
    JSON json{{"report", options.reportLinkName}, {"record", options.recordID}, {"blocks", JSON::array()}};
    for (const auto& block : blocks) {
      auto page = session.await<ListReport>([&](ResultCompletion<ListReport> done) {
        // The record's id is given twice, as the parent of the related records and in the
        // configuration. `base` names the report the block belongs to; the block says which
        // related records are meant.
        OMReportAPIService::fetchRelatedReport(options.recordID, base, block,
                                               demoReportConfiguration(std::nullopt, options.recordID), std::move(done));
      });
      if (auto error = page.error()) {
        // The first block that fails ends the command. Blocks before it have been printed as
        // lines, but the JSON is written after the loop and so does not appear.
        return output.error("related (block " + block.identifier + ")", *error);
      }
      DemoReportPage shown;
      // Only describes the page for printing, as the request above is given no page size. It has
      // to match the size of the library's first related page, or the paging shown would be off.
      shown.limit = kRelatedPageSize;
      const Report related = Report::list(page.value());
      output.heading("Related block " + (block.title.empty() ? block.identifier : block.title) + " [" +
                     block.identifier + "] of record " + options.recordID + ": " + block.viewLinkName);
      printReportLines(reportPageLines(related, shown), output);
      json["blocks"].push_back(JSON{{"identifier", block.identifier},
                                    {"title", block.title},
                                    {"viewLinkName", block.viewLinkName},
                                    {"page", reportPageJSON(related, shown)}});
    }
    output.value(json);
    return static_cast<int>(exitSuccess);
  });
}

namespace {

int exportRecords(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // Tested before any request, so an export is not run, and no audit entry made, for a file that
  // could not be written anyway.
  if (options.outFile) {
    if (auto reason = unwritableReason(*options.outFile)) return output.fail(exitFileUnusable, "export: " + *reason);
  }
  // Selected records are looked up first, so an id the report does not hold is said as such.
  if (!options.exportRecordIDs.empty()) {
    // Called for its failure alone: a missing id throws here, and the records found are dropped
    // because the export takes the ids.
    findReportRecords(session, options, viewOrFail(session, options, "export", output), options.exportRecordIDs,
                      "export", output);
  }
  // Anything other than "pdf" is exported as CSV. The format must be set by now, since it is
  // dereferenced for the heading and the JSON.
  const bool pdf = options.exportFormat == "pdf";
  const ReportInfo info = demoReportInfo(options, ComponentType::report);
  const ReportAPIConfiguration configuration = demoReportConfiguration(std::nullopt);
  const auto action = options.exportRecordIDs.empty() ? ReportExportAPI::ActionType::allRecords()
                                                      : ReportExportAPI::ActionType::selectedRecords(options.exportRecordIDs);
  const ExportConfiguration exportConfiguration =
      ExportConfiguration::config(pdf ? ExportFileType::pdf : ExportFileType::csv, options.reportLinkName);
  auto exported = session.await<Data>([&](ResultCompletion<Data> done) {
    OMReportAPIService::exportReport(info, action, configuration, exportConfiguration, std::move(done));
  });
  if (auto error = exported.error()) {
    return output.error("export", *error);
  }
  const Data& bytes = exported.value();
  static constexpr std::string_view kPDFStart = "%PDF-";
  // A PDF starts with "%PDF-", so an answer without it, such as an error page, is refused and not
  // written to the file. The size is compared first, which keeps the view from reading past an
  // answer shorter than five bytes.
  if (pdf && (bytes.size() < kPDFStart.size() ||
              std::string_view(reinterpret_cast<const char*>(bytes.data()), kPDFStart.size()) != kPDFStart)) {
    return output.fail(exitUnexpectedAnswer, "export: " + reportPath(options) + " answered " + std::to_string(bytes.size()) +
                   " bytes that are no PDF");
  }
  const std::string scope = options.exportRecordIDs.empty()
                                ? std::string("all records")
                                : countedWords(options.exportRecordIDs.size(), "selected record", "selected records");
  output.heading("Export of " + reportPath(options) + " as " + *options.exportFormat);
  output.line("  " + scope + ": " + countedWords(bytes.size(), "byte", "bytes"));
  JSON json{{"report", options.reportLinkName},
            {"format", *options.exportFormat},
            {"records", options.exportRecordIDs},
            {"byteCount", bytes.size()}};
  if (options.outFile) {
    // A failed write returns here, ahead of the audit request, so no entry is made for an export
    // that did not reach its file.
    if (auto reason = writeOutputFile(*options.outFile, bytes)) return output.fail(exitFileUnusable, "export: " + *reason);
    output.line("  written to " + options.outFile->string());
    json["writtenTo"] = options.outFile->string();
  } else if (!pdf) {
    const std::string text(bytes.begin(), bytes.end());
    std::size_t start = 0;
    // Prints the CSV line by line. For "a\r\nb\n" the first newline is at 2, giving "a" once the
    // carriage return is dropped, and the next at 4, giving "b"; `start` is then 5, the size, so
    // the last newline adds no empty line. The JSON keeps the text unaltered.
    while (start < text.size()) {
      auto end = text.find('\n', start);
      std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      output.line("  | " + line);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    json["text"] = text;
  } else {
    output.line("  (give --out FILE to keep the PDF)");
  }

  // The audit log counts the exported records: the selected ones, or all the report holds.
  std::vector<Record> records;
  if (options.exportRecordIDs.empty()) {
    auto count = session.await<std::int64_t>([&](ResultCompletion<std::int64_t> done) {
      OMReportAPIService::fetchTotalRecordsCount(info, configuration, std::move(done));
    });
    if (auto error = count.error()) {
      return output.error("export (record count for the audit entry)", *error);
    }
    // For an export of everything only the number of records matters, so blank records stand in
    // for them: a count of 3 gives three. A negative count is raised to 0 first, because the cast
    // would turn it into an enormous size.
    records.resize(static_cast<std::size_t>(std::max<std::int64_t>(count.value(), 0)));
  } else {
    for (const auto& id : options.exportRecordIDs) {
      Record record;
      // The id is the only thing set; the records are built for the audit entry, and their values
      // are not looked up.
      record.recordID = id;
      records.push_back(std::move(record));
    }
  }
  auto audited = session.await<bool>([&](ResultCompletion<bool> done) {
    OMReportAPIService::auditLog(AuditActionType::export_, info, records, configuration, std::move(done));
  });
  // An error means the request failed, while a false answer means the platform declined the entry.
  // The second still prints the result before the command fails.
  if (auto error = audited.error()) {
    return output.error("export (audit entry)", *error);
  }
  output.line("  audit entry for the export of " + countedWords(records.size(), "record", "records") + ": " +
              (audited.value() ? "taken" : "refused"));
  json["audit"] = JSON{{"recordCount", records.size()}, {"taken", audited.value()}};
  output.value(json);
  // Checked after the JSON is written, so a refused entry shows up there as "taken": false along
  // with the export's details, and the exit status still reports the failure.
  if (!audited.value()) {
    return output.fail(exitUnexpectedAnswer, "export: the platform did not take the audit entry");
  }
  return exitSuccess;
}

/// Whether a column of `type` holds files.
bool isFileColumn(ColumnType type) {
  // Judges by the column and not by the value, because an empty file field may hold no
  // `RecordFile` and is a file field nonetheless. It is also what picks the fields named in the
  // message when another field was asked for.
  return type == ColumnType::fileupload || type == ColumnType::image || type == ColumnType::audio ||
         type == ColumnType::video || type == ColumnType::signature;
}

int downloadReportFile(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  {
    if (options.outFile) {
      if (auto reason = unwritableReason(*options.outFile)) return output.fail(exitFileUnusable, "report-file: " + *reason);
    }
    const ComponentData view = viewOrFail(session, options, "report-file", output);
    // `front()` is valid here because `findReportRecords` either returns one record for each id or
    // throws.
    const Record record = findReportRecords(session, options, view, {options.recordID}, "report-file", output).front();
    std::optional<RecordValue> found;
    for (const auto& value : record.recordValues) {
      if (!found && value.column().linkName == options.fieldLinkName) found = value;
    }
    if (!found) {
      std::string names;
      for (const auto& value : record.recordValues) names += (names.empty() ? "" : ", ") + value.column().linkName;
      return output.fail(exitUnexpectedAnswer, "report-file: record " + options.recordID + " has no field " + options.fieldLinkName +
                     " (its fields: " + names + ")");
    }
    // Either sign is enough to go on: the column's type or a file held in the value. A field is
    // refused only if neither speaks for a file.
    if (!isFileColumn(found->column().type) && !found->value.getIf<RecordFile>()) {
      std::string files;
      for (const auto& value : record.recordValues) {
        if (isFileColumn(value.column().type)) files += (files.empty() ? "" : ", ") + value.column().linkName;
      }
      return output.fail(exitUnexpectedAnswer, "report-file: " + options.fieldLinkName + " of " + options.reportLinkName +
                                                   " is no file field (its file fields: " +
                                                   (files.empty() ? std::string("none") : files) + ")");
    }
    const auto* held = found->value.getIf<RecordFile>();
    // Tells an empty field from one whose file cannot be loaded. All three must hold: a file
    // column, no file or one without a link, and no text to show. A value that has text goes on to
    // the download, which then reports what is wrong.
    if (isFileColumn(found->column().type) && (!held || held->valueUrl.empty()) &&
        found->value.string(found->column(), ReportViewType::detailView).empty()) {
      return output.fail(exitUnexpectedAnswer, "report-file: record " + options.recordID + " holds no file in " +
                                                   options.fieldLinkName + " (the field is empty)");
    }
    const RecordValue value = downloadableValue(session, *found);
    // A file in the library's cache is answered on this thread before the call returns, with
    // nothing sent; a download answers later on the library's queue.
    const auto caller = std::this_thread::get_id();
    // The flags are shared pointers copied into the callback, so they stay valid on whichever
    // thread and at whatever time it runs. They are atomic because a download may answer on
    // another thread while this one sets `returned`.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto atOnce = std::make_shared<std::atomic<bool>>(false);
    auto downloaded = session.await<Data>([&](ResultCompletion<Data> done) {
      OMReportAPIService::downloadMedia(value, [done, caller, returned, atOnce](Result<Data> result) {
        // Both conditions are needed. A quick download can answer on another thread before the
        // call has returned, and an answer might come on this thread after it has; only an answer
        // on this thread during the call is one from the cache.
        if (!returned->load() && std::this_thread::get_id() == caller) atOnce->store(true);
        done(std::move(result));
      });
      returned->store(true);
    });
    if (auto error = downloaded.error()) {
      return output.error("report-file", *error);
    }
    const Data& bytes = downloaded.value();
    // Read from `value`, the one that was downloaded, and not from `found`: the file cache is
    // looked up by the link that was really used.
    const auto* file = value.value.getIf<RecordFile>();
    const std::string link = file ? file->valueUrl : std::string();
    const bool fromCache = atOnce->load();
    std::optional<std::string> cachedName;
    if (!fromCache) {
      // The cache's own record of the file is written on the library's database queue; waiting for
      // a read queued after it keeps it for the next run.
      try {
        auto database = DBManager::shared();
        // Waits at most 30 seconds. Without a database, or without an answer in time, there are no
        // rows; `cachedName` then stays empty and the command goes on.
        auto rows = database ? database->getAllCachedFilepaths().wait(std::chrono::seconds(30)) : std::nullopt;
        if (rows) {
          // The rows are keyed by the form of the link that `environmentURL` gives, so the plain
          // link has to be converted the same way before the look-up.
          auto row = rows->find(Cacher::shared()->environmentURL(link));
          if (row != rows->end()) cachedName = row->second;
        }
      } catch (const Error& error) {
        // The error is shown, but its status is dropped on purpose of the flow: the bytes are
        // already here, and only the name in the cache stays unknown.
        output.error("report-file (file cache)", error);
      }
    }
    output.heading("File of " + reportPath(options) + ", record " + options.recordID + ", " + options.fieldLinkName);
    output.line("  " + (file ? file->fileName() : std::string("?")) + ": " + countedWords(bytes.size(), "byte", "bytes") + ", " +
                guessContentType(bytes).value_or("not an image"));
    output.line("  " + (file ? reportFileSourceText(*file, fromCache, cachedName) : std::string("?")));
    JSON json{{"report", options.reportLinkName},
              {"record", options.recordID},
              {"field", options.fieldLinkName},
              {"link", link},
              {"byteCount", bytes.size()},
              {"fromCache", fromCache}};
    // A status comes back only if the command has to end here, in which case the JSON is not
    // printed. `json` is passed in before it is printed, so what the call adds to it is shown too.
    if (auto status = writeOutFileIfAsked(options, bytes, "report-file", json, output)) return *status;
    output.value(json);
    return static_cast<int>(exitSuccess);
  }
}

}  // namespace

int runExport(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] { return exportRecords(session, options, output); });
}

int runReportFile(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] { return downloadReportFile(session, options, output); });
}

namespace {

// The "description" and "confirmation" keys are present even without a value, as null, so a reader
// of the JSON need not test whether they exist.
JSON transitionJSON(const Transition& transition) {
  JSON json{{"displayName", transition.displayName},
            {"description", transition.description ? JSON(*transition.description) : JSON()},
            {"isCompleted", transition.isCompleted},
            {"confirmation", JSON()}};
  if (transition.confirmation) {
    JSON buttons = JSON::array();
    for (const auto& button : transition.confirmation->buttons) {
      buttons.push_back(JSON{{"name", button.name}, {"style", caseName(button.style)}});
    }
    json["confirmation"] = JSON{{"confirmationText", transition.confirmation->confirmationText}, {"buttons", buttons}};
  }
  return json;
}

JSON blueprintJSON(const BlueprintInfo& blueprint) {
  JSON transitions = JSON::array();
  for (const auto& transition : blueprint.transitions) transitions.push_back(transitionJSON(transition));
  return JSON{{"name", blueprint.name}, {"stage", blueprint.stage}, {"transitions", transitions}};
}

// Gives the question in quotes and the buttons in brackets, for example "Close the job?" [Yes, No
// (cancel)]. The mark goes by the button's style and not by its name.
std::string confirmationText(const Transition::Confirmation& confirmation) {
  std::string buttons;
  for (const auto& button : confirmation.buttons) {
    buttons += (buttons.empty() ? "" : ", ") + button.name + (button.style == AlertStyle::cancel ? " (cancel)" : "");
  }
  return "\"" + confirmation.confirmationText + "\" [" + buttons + "]";
}

/// The record's report and the record itself, as a host holds them when it shows the blueprint;
/// a record the report does not hold, or one without a blueprint, is exit 4.
std::pair<BaseReport, Record> blueprintRecord(const DemoSession& session, const DemoOptions& options,
                                              const std::string& step, DemoOutput& output) {
  const ComponentData view = viewOrFail(session, options, step, output);
  const Report viewed = reportOfView(session, options, view, step, output);
  Record record = findReportRecords(session, options, view, {options.recordID}, step, output).front();
  // Checked before the blueprint is requested, so a record without one gets a message of its own
  // in place of whatever the request would answer.
  if (!record.hasBluePrint) {
    throw ReportStepFailed{output.fail(exitUnexpectedAnswer, step + ": the record " + options.recordID + " of " +
                                                                 options.reportLinkName + " runs no blueprint")};
  }
  return {viewed.baseReport(), std::move(record)};
}

// `step` ends up in the error message. `runTransition` passes a longer one, so a failure to read
// the blueprint can be told from a failure of the transition itself.
BlueprintInfo fetchBlueprint(const DemoSession& session, const BaseReport& report, const Record& record,
                             const std::string& step, DemoOutput& output) {
  auto blueprint = session.await<BlueprintInfo>([&](ResultCompletion<BlueprintInfo> done) {
    OMReportAPIService::fetchBlueprintInfo(report, record, std::move(done));
  });
  if (auto error = blueprint.error()) throw ReportStepFailed{output.error(step, *error)};
  return blueprint.value();
}

void printBlueprint(const BlueprintInfo& blueprint, const std::string& recordID, DemoOutput& output) {
  output.heading("Blueprint " + blueprint.name + " of record " + recordID);
  output.line("  Stage: " + blueprint.stage);
  if (blueprint.transitions.empty()) output.line("  No transition from here.");
  for (const auto& transition : blueprint.transitions) {
    output.line("  Transition: " + transition.displayName +
                (transition.description ? " - " + *transition.description : std::string()) +
                (transition.isCompleted ? " (completed)" : ""));
    if (transition.confirmation) output.line("    asks: " + confirmationText(*transition.confirmation));
  }
}

// Every entry has "task"; the other keys depend on its kind, and kinds not handled below have
// none. `runTransition` chooses its wording by which keys are present, so renaming one here
// changes what is printed there.
JSON customActionJSON(const CustomActionResponse& response) {
  JSON tasks = JSON::array();
  for (const auto& task : response.tasks) {
    using Case = CustomActionResponse::Task::TaskType::Case;
    JSON entry{{"task", caseName(task.type.kind())}};
    if (const auto* open = task.type.getIf<Case::openUrl>()) {
      entry["url"] = open->url;
      entry["windowType"] = open->windowType;
    } else if (const auto* message = task.type.getIf<Case::success_message>()) {
      entry["message"] = message->message;
    } else if (const auto* info = task.type.getIf<Case::info>()) {
      entry["infoValues"] = info->info_values;
      entry["headerMessage"] = info->header_message;
    }
    tasks.push_back(std::move(entry));
  }
  return tasks;
}

}  // namespace

int runBlueprint(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] {
    const auto [report, record] = blueprintRecord(session, options, "blueprint", output);
    const BlueprintInfo blueprint = fetchBlueprint(session, report, record, "blueprint", output);
    printBlueprint(blueprint, record.recordID, output);
    JSON json = blueprintJSON(blueprint);
    json["record"] = record.recordID;
    output.value(json);
    return static_cast<int>(exitSuccess);
  });
}

int runTransition(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] {
    const auto [report, record] = blueprintRecord(session, options, "transition", output);
    const BlueprintInfo blueprint = fetchBlueprint(session, report, record, "transition (blueprint)", output);
    // Points into `blueprint.transitions`, so `blueprint` must live until the transition has run.
    // If two transitions share a name, the later one is taken.
    const Transition* chosen = nullptr;
    std::string offered;
    for (const auto& transition : blueprint.transitions) {
      if (transition.displayName == options.transitionName) chosen = &transition;
      // Collected on the same pass as the search, for the message that lists the choices when the
      // name does not match.
      offered += (offered.empty() ? "" : ", ") + transition.displayName;
    }
    if (!chosen) {
      return output.fail(exitUnexpectedAnswer, "transition: the stage " + blueprint.stage + " of record " +
                                                   record.recordID + " offers no transition " + options.transitionName +
                                                   " (it offers: " + (offered.empty() ? std::string("none") : offered) +
                                                   ")");
    }
    output.heading("Transition " + chosen->displayName + " of record " + record.recordID + " from " + blueprint.stage);
    // A host shows the confirmation and runs the transition once the user confirms; the demo confirms.
    output.line(chosen->confirmation ? "  Confirmation: " + confirmationText(*chosen->confirmation)
                                     : std::string("  No confirmation asked."));
    auto done = session.await<CustomActionResponse>([&](ResultCompletion<CustomActionResponse> completion) {
      OMReportAPIService::executeTransition(*chosen, blueprint, record, report, std::move(completion));
    });
    if (auto error = done.error()) return output.error("transition", *error);
    // The lines below and the JSON at the end are made from this one array, so both show the same
    // tasks in the same order.
    const JSON tasks = customActionJSON(done.value());
    if (tasks.empty()) output.line("  The platform answered no task.");
    for (const auto& task : tasks) {
      // The message comes first, then the address, then the header message. A task with none of
      // them gives an empty text, since `value` falls back to its default when the key is missing.
      const std::string text = task.contains("message") ? task["message"].get<std::string>()
                               : task.contains("url")   ? task["url"].get<std::string>()
                                                        : task.value("headerMessage", std::string());
      if (options.trace) {
        output.line("  Task " + task["task"].get<std::string>() + ": " + text);
      } else if (task.contains("message")) {
        output.line("  The platform says: " + text);
      } else if (task.contains("url")) {
        output.line("  It opens " + text);
      } else {
        output.line("  " + plainWords(task["task"].get<std::string>()) + (text.empty() ? "" : ": " + text));
      }
    }
    // "from" is the stage read before the transition ran. The blueprint is not fetched again, so
    // the new stage does not appear.
    output.value(JSON{{"record", record.recordID},
                      {"transition", transitionJSON(*chosen)},
                      {"from", blueprint.stage},
                      {"tasks", tasks}});
    return static_cast<int>(exitSuccess);
  });
}

// Runs without `reportStep` because it uses none of the helpers that throw `ReportStepFailed`;
// each failure is returned directly.
int runReportPush(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const ReportInfo info = demoReportInfo(options, ComponentType::report);
  auto switched = session.await<bool>([&](ResultCompletion<bool> done) {
    OMReportAPIService::pushNotification(options.pushOn, info, std::move(done));
  });
  if (auto error = switched.error()) return output.error("report-push", *error);
  // A refusal says nothing more: the app's sections say whether the app, its environment or the
  // demo user is what is not there.
  if (!switched.value()) {
    // If a cause is found, its status ends the command here, ahead of the general refusal.
    // Otherwise the refusal is reported below as the platform's answer.
    if (auto status = demoAppNotThere(session, options, "report-push", output)) return *status;
  }
  const std::string state = options.pushOn ? "on" : "off";
  output.heading("Push notifications of " + reportPath(options));
  output.line(switched.value() ? "  Switched " + state + "." : "  The platform refused to switch them " + state + ".");
  // Written for a refusal too, with "switched": false, before the failing status is returned.
  output.value(JSON{{"report", options.reportLinkName}, {"push", state}, {"switched", switched.value()}});
  if (switched.value()) return exitSuccess;
  // A refusal is the platform's answer, not a failure of the library: the switch asked for is not
  // there.
  return output.fail(exitUnexpectedAnswer, "report-push: the platform refused to switch the push notifications of " +
                                               reportPath(options) + " " + state);
}

int runTourListPage(const DemoSession& session, const DemoOptions& options, const SectionList& sections,
                    DemoOutput& output, JSON& tour) {
  const Application& app = sections.application;
  // Used with the plain report type when no section holds a list component, so the tour still has
  // a report to ask for.
  std::string link = "All_Jobs";
  ComponentType type = ComponentType::report;
  bool chosen = false;
  for (const auto& section : sections.sections()) {
    for (const auto& component : section.components()) {
      // `chosen` keeps the first match in the order of the sections: neither loop breaks, so
      // without the flag a later list would replace it.
      if (!chosen && isListComponentType(component.type())) {
        link = component.componentLinkName();
        type = component.type();
        chosen = true;
      }
    }
  }
  // Workspace and app come from the application that was fetched and not from the options, so the
  // link is looked up in the app whose sections it was found in.
  const ReportInfo info = demoReportInfo(options, app.workSpaceName(), app.appLinkName(), link, type);
  DemoReportPage page;
  const ListReportAPIConfiguration request(ListReportAPIConfiguration::FetchMode::online(page.from, page.limit),
                                           demoReportConfiguration(std::nullopt));
  auto result = session.await<ListReport>([&](ResultCompletion<ListReport> done) {
    OMReportAPIService::fetchListReport(info, request, std::move(done));
  });
  if (auto error = result.error()) {
    return output.error("report " + link, *error);
  }
  const Report report = Report::list(result.value());
  output.heading("List page of " + link);
  printReportLines(reportPageLines(report, page), output);
  // Stored in the caller's object and not printed here, unlike the JSON of the other commands. On
  // failure the key is not set and the status tells the caller.
  tour["listPage"] = reportPageJSON(report, page);
  return exitSuccess;
}

}  // namespace omcore::demo
