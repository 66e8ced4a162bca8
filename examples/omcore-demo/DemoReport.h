#pragma once

// The report pages the demo prints: what was asked for (the page of a list or kanban board, the
// month of a calendar, the position of a map) and the page as readable lines and as JSON.

#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/JSON.h"
#include "omcore/report/model/RecordValue.h"
#include "omcore/report/model/Report.h"

namespace omcore::demo {

/// The records of one page of a list report or of each category of a kanban board.
inline constexpr int kDemoReportPageSize = 20;

/// Where a map report is fetched around: texts as the server reads them; the distance and its
/// unit code ("1" miles, "2" kilometres) only together.
struct DemoMapPosition {
  std::string latitude;
  std::string longitude;
  std::optional<std::string> distance;
  std::optional<std::string> units;
  /// Where the position came from: "--near", "the server's request", "the report's default".
  std::string source;
};

/// The page the demo asked the library for.
struct DemoReportPage {
  /// From 1.
  int page = 1;
  /// A list's or kanban board's first record index (from 1) and page size.
  int from = 1;
  int limit = kDemoReportPageSize;
  /// A calendar's month (1-12) and year.
  int month = 0;
  int year = 0;
  /// A map's position.
  std::optional<DemoMapPosition> around;
};

/// "list", "calendar", "map", "kanban".
std::string reportKindText(Report::Case kind);
/// "singleline", "autonumber", ... (the library's case names).
std::string columnTypeText(ColumnType type);
/// Where the bytes of a downloaded record file came from: the library's file cache, the platform
/// (a file with download properties is asked for at the report's endpoint, whatever its link's
/// host), or the link's own server ("https://cdn.example:8443 (not the platform)"); then whether
/// the library kept it and under which name.
std::string reportFileSourceText(const RecordFile& file, bool fromCache, const std::optional<std::string>& cachedName);
/// The shortest text that reads back as `value` ("59.3293", "50", "-0.5").
std::string decimalText(double value);

/// The report's name and kind, its columns, the page (records; groups with their summaries; days
/// with their events; positions with their records; categories with their cards) and the paging
/// state, as readable lines.
std::vector<std::string> reportPageLines(const Report& report, const DemoReportPage& page);
/// The same as one JSON object: "report", "columns", the page's "records", "groups", "days",
/// "calendarGroups", "positions" or "categories", and "paging".
JSON reportPageJSON(const Report& report, const DemoReportPage& page);

/// One record: its id and the quick-view text of every value of a shown column that has one
/// ("Job No: J-101"), a file as its file name.
std::string recordText(const Record& record);
/// The record as JSON: its "id", its "values" by column link name, each `recordValueJSON`, and the
/// "files" of its file values by column link name.
JSON recordJSON(const Record& record);
/// One value: its display "text" (as the record list shows it), its "kind" and, beside them, every
/// member of that kind: a text's raw "value", a file's "size" ("2.00 KB"), "valueUrl", "fileName",
/// "fileType" and download properties, the parts of names and addresses, ...
JSON recordValueJSON(const RecordValue& value, const std::optional<std::string>& recordID);

}  // namespace omcore::demo
