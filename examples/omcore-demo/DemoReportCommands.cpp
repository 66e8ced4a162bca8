// The report subcommands: each calls the library's report façade, waits for its answers and
// prints them.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoReport.h"
#include "examples/omcore-demo/DemoValues.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/app/Section.h"
#include "omcore/facade/OMReportAPIService.h"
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
  int status;
};

/// "northwind/field-service/All_Jobs".
std::string reportPath(const DemoOptions& options) {
  return options.appWorkspace + "/" + options.appLinkName + "/" + options.reportLinkName;
}

ReportInfo demoReportInfo(const DemoOptions& options, const std::string& workspace, const std::string& app,
                          const std::string& link, ComponentType type) {
  return ReportInfo(std::nullopt, workspace, app, link, type, std::nullopt, std::nullopt, false,
                    options.environmentInfo());
}

ReportInfo demoReportInfo(const DemoOptions& options, ComponentType type) {
  return demoReportInfo(options, options.appWorkspace, options.appLinkName, options.reportLinkName, type);
}

/// The report state the demo sends: this device's kind and, when given, the search.
ReportAPIConfiguration demoReportConfiguration(std::optional<ReportQueryItems> queryItems,
                                               std::optional<std::string> recordID = std::nullopt) {
  return ReportAPIConfiguration(std::move(recordID), std::nullopt, ReportAPIConfiguration::currentDeviceType(), {},
                                std::move(queryItems), std::nullopt, nullptr);
}

/// The search of the command line over the report's columns: each column contains (or equals)
/// its text. Nothing without a search; a column the report does not have is refused.
std::variant<std::optional<ReportQueryItems>, std::string> demoSearch(const DemoOptions& options,
                                                                      const std::vector<Column>& columns) {
  if (options.searches.empty()) return std::optional<ReportQueryItems>();
  std::vector<SearchableColumn> searched;
  int counter = 0;
  for (const auto& search : options.searches) {
    const Column* found = nullptr;
    for (const auto& column : columns) {
      if (column.linkName == search.column) found = &column;
    }
    if (!found) {
      std::string names;
      for (const auto& column : columns) names += (names.empty() ? "" : ", ") + column.linkName;
      return "--search: " + options.reportLinkName + " has no column " + search.column + " (its columns: " +
             (names.empty() ? "none known" : names) + ")";
    }
    SearchCondition condition(search.exact ? SearchOperator::equal : SearchOperator::contains,
                              {ConditionValue("demo-search-" + std::to_string(++counter), search.text)},
                              SearchCondition::ValueType::userApplied);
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

JSON reportSearchJSON(const DemoOptions& options) {
  JSON list = JSON::array();
  for (const auto& search : options.searches) {
    list.push_back(JSON{{"column", search.column}, {"text", search.text}, {"exact", search.exact}});
  }
  return list;
}

const char* viewCaseText(ComponentData::Case kind) {
  switch (kind) {
    case ComponentData::Case::component: return "a component to complete";
    case ComponentData::Case::report: return "a report";
    case ComponentData::Case::pivot: return "a pivot page";
    case ComponentData::Case::page: return "a page";
  }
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

bool isPivotComponentType(ComponentType type) { return type == ComponentType::pivotChart || type == ComponentType::pivotTable; }

bool isListComponentType(ComponentType type) {
  return type == ComponentType::report || type == ComponentType::summary || type == ComponentType::grid ||
         type == ComponentType::spreadSheet;
}

Result<ComponentData> fetchReportView(const DemoSession& session, const ReportInfo& info) {
  return session.await<ComponentData>(
      [&](ResultCompletion<ComponentData> done) { OMReportAPIService::fetchView(info, std::move(done)); });
}

/// The view of the command line's report; prints and throws `ReportStepFailed` on failure.
ComponentData viewOrFail(const DemoSession& session, const DemoOptions& options, const std::string& what,
                         DemoOutput& output) {
  auto view = fetchReportView(session, demoReportInfo(options, ComponentType::report));
  if (auto error = view.error()) {
    output.error(what + " (view)", *error);
    throw ReportStepFailed{exitRequestFailed};
  }
  return view.value();
}

/// The pivot page's address: as the server gave it, and made absolute on the platform when it is
/// a path there.
int showPivotPage(const DemoSession& session, const std::string& url, const Component& component, DemoOutput& output,
              JSON result) {
  std::string absolute = url;
  if (!url.empty() && url.front() == '/' && url.rfind("//", 0) != 0) {
    std::string base = session.serverURL();
    while (!base.empty() && base.back() == '/') base.pop_back();
    absolute = base + url;
  }
  output.heading("Pivot " + component.displayName() + " [" + component.linkName() + "]");
  output.line("  " + std::string(caseName(component.type())) + ", shown as a web page: " + absolute);
  result["pivot"] = JSON{{"componentType", std::string(caseName(component.type()))}, {"url", url}, {"absoluteURL", absolute}};
  output.value(result);
  return exitSuccess;
}

/// Where a map report is fetched around: --near, else the position the server asks for (the
/// view's component), else the report's own default.
std::optional<DemoMapPosition> reportMapPosition(const DemoOptions& options, const Component& component,
                                           const std::optional<Report>& viewed) {
  std::optional<MapComponentInfo> info = component.mapComponentInfo();
  if (!info && viewed) info = viewed->meta().mapCompInfo;
  DemoMapPosition position;
  if (info && info->unit != MapUnit::UnKnown && info->radius > 0) {
    position.distance = decimalText(info->radius);
    position.units = info->unit == MapUnit::Mile ? "1" : "2";
  }
  if (options.near) {
    position.latitude = options.near->first;
    position.longitude = options.near->second;
    position.source = "--near";
    return position;
  }
  if (info && info->latitude && info->longitude) {
    position.latitude = decimalText(*info->latitude);
    position.longitude = decimalText(*info->longitude);
    position.source = component.mapComponentInfo() ? "the position the server asks for" : "the report's default";
    return position;
  }
  return std::nullopt;
}

/// The calendar page's month: `page` - 1 months after the calendar's default date (its first
/// view), or after this month without one.
std::pair<int, int> reportCalendarMonth(const std::optional<Report>& viewed, int page) {
  Date start = Date::now();
  if (viewed) {
    if (const auto* calendar = viewed->getIf<Report::Case::calendar>()) {
      if (calendar->calendarConfiguration.defaultDate) start = *calendar->calendarConfiguration.defaultDate;
    }
  }
  int months = start.yearInt() * 12 + (start.monthInt() - 1) + (page - 1);
  return {months % 12 + 1, months / 12};
}

/// Fetches the page of the kind `kindInfo` names; prints and throws on failure.
Report fetchKindPage(const DemoSession& session, const ReportInfo& kindInfo, Report::Case kind,
                     const ReportAPIConfiguration& configuration, const DemoReportPage& page, DemoOutput& output) {
  auto fail = [&](const Error& error) -> Report {
    output.error("report (" + reportKindText(kind) + " page)", error);
    throw ReportStepFailed{exitRequestFailed};
  };
  switch (kind) {
    case Report::Case::list: {
      const ListReportAPIConfiguration request(ListReportAPIConfiguration::FetchMode::online(page.from, page.limit),
                                               configuration);
      auto result = session.await<ListReport>([&](ResultCompletion<ListReport> done) {
        OMReportAPIService::fetchListReport(kindInfo, request, std::move(done));
      });
      if (auto error = result.error()) return fail(*error);
      return Report::list(result.value());
    }
    case Report::Case::calendar: {
      const CalendarReportAPIConfiguration request(page.month, page.year, configuration);
      auto result = session.await<CalendarReport>([&](ResultCompletion<CalendarReport> done) {
        OMReportAPIService::fetchCalendarReport(kindInfo, request, std::move(done));
      });
      if (auto error = result.error()) return fail(*error);
      return Report::calendar(result.value());
    }
    case Report::Case::map: {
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
      const KanbanReportAPIConfiguration request(std::nullopt, page.from, page.limit, configuration);
      auto result = session.await<KanbanReport>([&](ResultCompletion<KanbanReport> done) {
        OMReportAPIService::fetchKanbanReport(kindInfo, request, std::move(done));
      });
      if (auto error = result.error()) return fail(*error);
      return Report::kanban(result.value());
    }
  }
  throw ReportStepFailed{exitUnexpectedAnswer};
}

void printReportLines(const std::vector<std::string>& lines, DemoOutput& output) {
  for (const auto& line : lines) output.line(line);
}

int reportWithView(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const ComponentData view = viewOrFail(session, options, "report", output);
  const Component& component = view.component();
  const std::optional<Report> viewed = view.report();
  output.heading("View of " + reportPath(options));
  output.line("  the server shows " + std::string(viewCaseText(view.kind())) + " of kind " +
              std::string(caseName(component.type())));
  JSON result{{"view", JSON{{"case", viewCaseName(view.kind())}, {"componentType", std::string(caseName(component.type()))}}}};

  // What the view says decides which options make sense.
  const bool pivot = view.kind() == ComponentData::Case::pivot || isPivotComponentType(component.type());
  const bool map = component.type() == ComponentType::map || (viewed && viewed->kind() == Report::Case::map) ||
                   (view.kind() == ComponentData::Case::component && component.mapComponentInfo());
  if (options.near && !map) {
    output.problem("--near applies to map reports; " + options.reportLinkName + " is of kind " +
                   std::string(caseName(component.type())));
    return exitUsage;
  }
  if (options.page && (pivot || map) && *options.page != 1) {
    output.problem(std::string("--page: ") + (pivot ? "a pivot page" : "a map report") + " has one page only");
    return exitUsage;
  }
  if (pivot && !options.searches.empty()) {
    output.problem("--search applies to reports with records; " + options.reportLinkName + " is a pivot page");
    return exitUsage;
  }

  if (view.kind() == ComponentData::Case::pivot) return showPivotPage(session, *view.urlString(), component, output, result);
  if (isPivotComponentType(component.type())) {
    auto url = session.await<std::string>([&](ResultCompletion<std::string> done) {
      OMReportAPIService::fetchPivotUrl(demoReportInfo(options, component.type()), std::move(done));
    });
    if (auto error = url.error()) {
      output.error("report (pivot address)", *error);
      return exitRequestFailed;
    }
    return showPivotPage(session, url.value(), component, output, result);
  }

  Report::Case kind = Report::Case::list;
  if (viewed) {
    kind = viewed->kind();
  } else if (map) {
    kind = Report::Case::map;
  } else {
    output.problem("report: the server shows no report for " + reportPath(options) + " (" +
                   std::string(viewCaseText(view.kind())) + " of kind " + std::string(caseName(component.type())) + ")");
    return exitUnexpectedAnswer;
  }

  std::optional<ReportQueryItems> queryItems;
  if (!options.searches.empty()) {
    if (!viewed) {
      output.problem("--search: the columns of " + options.reportLinkName +
                     " are not known before its first page (the server asked for a position first)");
      return exitUsage;
    }
    auto search = demoSearch(options, viewed->meta().columns);
    if (const auto* problem = std::get_if<std::string>(&search)) {
      output.problem(*problem);
      return exitUsage;
    }
    queryItems = std::get<std::optional<ReportQueryItems>>(std::move(search));
  }

  DemoReportPage page;
  page.page = options.page.value_or(1);
  page.from = (page.page - 1) * kDemoReportPageSize + 1;
  if (kind == Report::Case::calendar) std::tie(page.month, page.year) = reportCalendarMonth(viewed, page.page);
  if (kind == Report::Case::map) {
    page.around = reportMapPosition(options, component, viewed);
    if (!page.around && !viewed) {
      output.problem("report: the map asks for a position but names none; give one with --near LAT,LON");
      return exitUsage;
    }
  }
  if (!options.searches.empty()) output.line("  search: " + reportSearchText(options));

  const Report report = fetchKindPage(session, demoReportInfo(options, component.type()), kind,
                                      demoReportConfiguration(queryItems), page, output);
  output.heading(report.meta().displayName.empty() ? options.reportLinkName : report.meta().displayName);
  printReportLines(reportPageLines(report, page), output);
  JSON json = reportPageJSON(report, page);
  json["view"] = result["view"];
  if (!options.searches.empty()) json["search"] = reportSearchJSON(options);
  output.value(json);
  return exitSuccess;
}

/// Every record a report page holds, whatever its kind.
std::vector<Record> reportRecordsOf(const Report& report) {
  if (const auto* list = report.getIf<Report::Case::list>()) return list->records;
  if (const auto* map = report.getIf<Report::Case::map>()) return map->mapRecordsDictionary.allRecords();
  std::vector<Record> records;
  if (const auto* calendar = report.getIf<Report::Case::calendar>()) {
    const auto& events = calendar->calendarConfiguration.eventConfiguration;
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

std::optional<Record> reportRecordWithID(const std::vector<Record>& records, const std::string& id) {
  for (const auto& record : records) {
    if (record.recordID == id) return record;
  }
  return std::nullopt;
}

/// The record of the command line: in the view's page, else (for a list) page after page.
Record findReportRecord(const DemoSession& session, const DemoOptions& options, const ComponentData& view, DemoOutput& output) {
  const auto viewed = view.report();
  if (!viewed) {
    output.problem("report-file: the server shows no records for " + reportPath(options) + " (" +
                   std::string(viewCaseText(view.kind())) + ")");
    throw ReportStepFailed{exitUnexpectedAnswer};
  }
  if (auto record = reportRecordWithID(reportRecordsOf(*viewed), options.recordID)) return *record;
  if (viewed->kind() == Report::Case::list) {
    const ReportInfo kindInfo = demoReportInfo(options, view.component().type());
    for (int page = 1; page <= kRecordSearchPages; ++page) {
      DemoReportPage request;
      request.page = page;
      request.from = (page - 1) * kRelatedPageSize + 1;
      request.limit = kRelatedPageSize;
      const Report found = fetchKindPage(session, kindInfo, Report::Case::list, demoReportConfiguration(std::nullopt),
                                         request, output);
      if (auto record = reportRecordWithID(reportRecordsOf(found), options.recordID)) return *record;
      if (!found.getIf<Report::Case::list>()->shouldLoadMore()) break;
    }
  }
  output.problem("report-file: " + reportPath(options) + " has no record " + options.recordID);
  throw ReportStepFailed{exitUnexpectedAnswer};
}

/// The origin a platform file's link is made absolute on. Links of the in-process sample platform
/// leave out its port, which changes with every run: the library keeps downloaded files under their
/// link, and the same file must have the same link in the next run (the download itself goes to
/// the configured platform through the report's download endpoint, whatever the link's port).
std::string fileLinkOrigin(const DemoSession& session) {
  std::string base = session.serverURL();
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!session.runsSamplePlatform()) return base;
  auto scheme = base.find("://");
  auto colon = base.rfind(':');
  if (scheme != std::string::npos && colon != std::string::npos && colon > scheme + 3) base.erase(colon);
  return base;
}

/// A file value whose link the library can fetch: a platform path ("/api/...") made absolute.
RecordValue downloadableValue(const DemoSession& session, const RecordValue& value) {
  const auto* file = value.value.getIf<RecordFile>();
  if (!file || !file->apiServiceProperties) return value;
  std::string url = file->valueUrl;
  std::string base = session.serverURL();
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!url.empty() && url.front() == '/' && url.rfind("//", 0) != 0) {
    url = fileLinkOrigin(session) + url;
  } else if (session.runsSamplePlatform() && url.rfind(base + "/", 0) == 0) {
    url = fileLinkOrigin(session) + url.substr(base.size());
  } else {
    return value;
  }
  return RecordValue(value.sharedColumn(), RecordValueKind::file(RecordFile{file->size, url, file->apiServiceProperties}));
}

bool writeReportBytes(const std::filesystem::path& path, const Data& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return static_cast<bool>(file);
}

template <class Run>
int reportStep(Run&& run) {
  try {
    return run();
  } catch (const ReportStepFailed& failed) {
    return failed.status;
  }
}

}  // namespace

int runReport(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] { return reportWithView(session, options, output); });
}

int runReportCount(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] {
    ComponentType type = ComponentType::report;
    std::optional<ReportQueryItems> queryItems;
    if (!options.searches.empty()) {
      // The search names columns: the view tells what they are.
      const ComponentData view = viewOrFail(session, options, "report-count", output);
      const auto viewed = view.report();
      if (!viewed) {
        output.problem("report-count: " + reportPath(options) + " shows no records to search (" +
                       std::string(viewCaseText(view.kind())) + ")");
        return static_cast<int>(exitUnexpectedAnswer);
      }
      type = view.component().type();
      auto search = demoSearch(options, viewed->meta().columns);
      if (const auto* problem = std::get_if<std::string>(&search)) {
        output.problem(*problem);
        return static_cast<int>(exitUsage);
      }
      queryItems = std::get<std::optional<ReportQueryItems>>(std::move(search));
    }
    const ReportInfo info = demoReportInfo(options, type);
    const ReportAPIConfiguration configuration = demoReportConfiguration(queryItems);
    auto count = session.await<std::int64_t>([&](ResultCompletion<std::int64_t> done) {
      OMReportAPIService::fetchTotalRecordsCount(info, configuration, std::move(done));
    });
    if (auto error = count.error()) {
      output.error("report-count", *error);
      return static_cast<int>(exitRequestFailed);
    }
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
    const auto viewed = view.report();
    if (!viewed) {
      output.problem("related: the server shows no report for " + reportPath(options) + " (" +
                     std::string(viewCaseText(view.kind())) + ")");
      return static_cast<int>(exitUnexpectedAnswer);
    }
    std::vector<DataBlock> blocks;
    for (const auto& block : viewed->baseReport().layout.detailView.dataBlocks) {
      if (block.blockType == DataBlock::BlockType::related) blocks.push_back(block);
    }
    if (blocks.empty()) {
      output.problem("related: the record view of " + reportPath(options) + " has no related block");
      return static_cast<int>(exitUnexpectedAnswer);
    }
    const ReportInfo base = demoReportInfo(options, view.component().type());
    JSON json{{"report", options.reportLinkName}, {"record", options.recordID}, {"blocks", JSON::array()}};
    for (const auto& block : blocks) {
      auto page = session.await<ListReport>([&](ResultCompletion<ListReport> done) {
        OMReportAPIService::fetchRelatedReport(options.recordID, base, block,
                                               demoReportConfiguration(std::nullopt, options.recordID), std::move(done));
      });
      if (auto error = page.error()) {
        output.error("related (block " + block.identifier + ")", *error);
        return static_cast<int>(exitRequestFailed);
      }
      DemoReportPage shown;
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

int runExport(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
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
    output.error("export", *error);
    return exitRequestFailed;
  }
  const Data& bytes = exported.value();
  static constexpr std::string_view kPDFStart = "%PDF-";
  if (pdf && (bytes.size() < kPDFStart.size() ||
              std::string_view(reinterpret_cast<const char*>(bytes.data()), kPDFStart.size()) != kPDFStart)) {
    output.problem("export: " + reportPath(options) + " answered " + std::to_string(bytes.size()) +
                   " bytes that are no PDF");
    return exitUnexpectedAnswer;
  }
  const std::string scope = options.exportRecordIDs.empty()
                                ? std::string("all records")
                                : std::to_string(options.exportRecordIDs.size()) + " selected records";
  output.heading("Export of " + reportPath(options) + " as " + *options.exportFormat);
  output.line("  " + scope + ": " + std::to_string(bytes.size()) + " bytes");
  JSON json{{"report", options.reportLinkName},
            {"format", *options.exportFormat},
            {"records", options.exportRecordIDs},
            {"byteCount", bytes.size()}};
  if (options.outFile) {
    if (!writeReportBytes(*options.outFile, bytes)) {
      output.problem("cannot write " + options.outFile->string());
      return exitRequestFailed;
    }
    output.line("  written to " + options.outFile->string());
    json["writtenTo"] = options.outFile->string();
  } else if (!pdf) {
    const std::string text(bytes.begin(), bytes.end());
    std::size_t start = 0;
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
      output.error("export (record count for the audit entry)", *error);
      return exitRequestFailed;
    }
    records.resize(static_cast<std::size_t>(std::max<std::int64_t>(count.value(), 0)));
  } else {
    for (const auto& id : options.exportRecordIDs) {
      Record record;
      record.recordID = id;
      records.push_back(std::move(record));
    }
  }
  auto audited = session.await<bool>([&](ResultCompletion<bool> done) {
    OMReportAPIService::auditLog(AuditActionType::export_, info, records, configuration, std::move(done));
  });
  if (auto error = audited.error()) {
    output.error("export (audit entry)", *error);
    return exitRequestFailed;
  }
  output.line("  audit entry for the export of " + std::to_string(records.size()) + " records: " +
              (audited.value() ? "taken" : "refused"));
  json["audit"] = JSON{{"recordCount", records.size()}, {"taken", audited.value()}};
  output.value(json);
  if (!audited.value()) {
    output.problem("export: the platform did not take the audit entry");
    return exitUnexpectedAnswer;
  }
  return exitSuccess;
}

int runReportFile(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return reportStep([&] {
    const ComponentData view = viewOrFail(session, options, "report-file", output);
    const Record record = findReportRecord(session, options, view, output);
    std::optional<RecordValue> found;
    for (const auto& value : record.recordValues) {
      if (!found && value.column().linkName == options.fieldLinkName) found = value;
    }
    if (!found) {
      std::string names;
      for (const auto& value : record.recordValues) names += (names.empty() ? "" : ", ") + value.column().linkName;
      output.problem("report-file: record " + options.recordID + " has no field " + options.fieldLinkName +
                     " (its fields: " + names + ")");
      return static_cast<int>(exitUnexpectedAnswer);
    }
    const RecordValue value = downloadableValue(session, *found);
    // A file in the library's cache is answered on this thread before the call returns, with
    // nothing sent; a download answers later on the library's queue.
    const auto caller = std::this_thread::get_id();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto atOnce = std::make_shared<std::atomic<bool>>(false);
    auto downloaded = session.await<Data>([&](ResultCompletion<Data> done) {
      OMReportAPIService::downloadMedia(value, [done, caller, returned, atOnce](Result<Data> result) {
        if (!returned->load() && std::this_thread::get_id() == caller) atOnce->store(true);
        done(std::move(result));
      });
      returned->store(true);
    });
    if (auto error = downloaded.error()) {
      output.error("report-file", *error);
      return static_cast<int>(exitRequestFailed);
    }
    const Data& bytes = downloaded.value();
    const auto* file = value.value.getIf<RecordFile>();
    const std::string link = file ? file->valueUrl : std::string();
    const bool fromCache = atOnce->load();
    std::optional<std::string> cachedName;
    if (!fromCache) {
      // The cache's own record of the file is written on the library's database queue; waiting for
      // a read queued after it keeps it for the next run.
      try {
        auto database = DBManager::shared();
        auto rows = database ? database->getAllCachedFilepaths().wait(std::chrono::seconds(30)) : std::nullopt;
        if (rows) {
          auto row = rows->find(Cacher::shared()->environmentURL(link));
          if (row != rows->end()) cachedName = row->second;
        }
      } catch (const Error& error) {
        output.error("report-file (file cache)", error);
      }
    }
    output.heading("File of " + reportPath(options) + ", record " + options.recordID + ", " + options.fieldLinkName);
    output.line("  " + (file ? file->fileName() : std::string("?")) + ": " + std::to_string(bytes.size()) + " bytes, " +
                guessContentType(bytes).value_or("not an image"));
    output.line("  " + (file ? reportFileSourceText(*file, fromCache, cachedName) : std::string("?")));
    JSON json{{"report", options.reportLinkName},
              {"record", options.recordID},
              {"field", options.fieldLinkName},
              {"link", link},
              {"byteCount", bytes.size()},
              {"fromCache", fromCache}};
    if (options.outFile) {
      if (!writeReportBytes(*options.outFile, bytes)) {
        output.problem("cannot write " + options.outFile->string());
        return static_cast<int>(exitRequestFailed);
      }
      output.line("  written to " + options.outFile->string());
      json["writtenTo"] = options.outFile->string();
    }
    output.value(json);
    return static_cast<int>(exitSuccess);
  });
}

int runTourListPage(const DemoSession& session, const DemoOptions& options, const SectionList& sections,
                    DemoOutput& output, JSON& tour) {
  const Application& app = sections.application;
  std::string link = "All_Jobs";
  ComponentType type = ComponentType::report;
  bool chosen = false;
  for (const auto& section : sections.sections()) {
    for (const auto& component : section.components()) {
      if (!chosen && isListComponentType(component.type())) {
        link = component.componentLinkName();
        type = component.type();
        chosen = true;
      }
    }
  }
  const ReportInfo info = demoReportInfo(options, app.workSpaceName(), app.appLinkName(), link, type);
  DemoReportPage page;
  const ListReportAPIConfiguration request(ListReportAPIConfiguration::FetchMode::online(page.from, page.limit),
                                           demoReportConfiguration(std::nullopt));
  auto result = session.await<ListReport>([&](ResultCompletion<ListReport> done) {
    OMReportAPIService::fetchListReport(info, request, std::move(done));
  });
  if (auto error = result.error()) {
    output.error("report " + link, *error);
    return exitRequestFailed;
  }
  const Report report = Report::list(result.value());
  output.heading("List page of " + link);
  printReportLines(reportPageLines(report, page), output);
  tour["listPage"] = reportPageJSON(report, page);
  return exitSuccess;
}

}  // namespace omcore::demo
