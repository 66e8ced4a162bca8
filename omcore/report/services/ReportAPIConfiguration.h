#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Parameters.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/model/MapAndKanban.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "omcore/report/model/ReportQueryItems.h"

namespace omcore {

/// The state of a report as the user sees it, carried by every report request: the record meant,
/// the related-report road it was opened from, the device kind, the columns, the query state
/// (search, filters, grouping, sorting) and the query text of an open-URL link. Its builders turn
/// that state into the query parameters the server reads.
struct OMCORE_API ReportAPIConfiguration {
  /// The device kind sent as "deviceType": `iPhone` "2", `iPad` "3".
  enum class DeviceType { iPhone, iPad };

  /// Stores the arguments; `setCriteria` is true exactly when `queryItems` is present, and
  /// `serverUrl` is absent.
  ReportAPIConfiguration(std::optional<std::string> recordID, std::optional<ReportHierarchy> reportHierarchy,
                         DeviceType deviceType, std::vector<Column> columns,
                         std::optional<ReportQueryItems> queryItems, std::optional<std::string> queryString,
                         std::shared_ptr<const BaseReport> prefetchedBaseReport);

  /// What a kind configuration made without one carries: no record, no road, the current device's
  /// kind, no columns, no query state, no query text, `setCriteria` false, no server address and no
  /// prefetched base report.
  static ReportAPIConfiguration defaultConfiguration();

  /// `iPhone` when the device's interface idiom is the phone's, `iPad` for every other idiom.
  /// (The instance field of the same meaning is `deviceType`.)
  static DeviceType currentDeviceType();

  /// In this order: "groupBy" and "sortBy" (`paramStringFor` of the grouped and sorted columns,
  /// when present); "filterVal" ("CustomFilter:" + criteria id + ";" for a selected custom filter,
  /// then the selected filters: label ":" ids joined by "@#orvo-comma#@" ";"), only when not empty;
  /// then the search parameters of the searched columns: per column its link name (a sub-column's
  /// is its parent's link name "." its own) with the query value when there is one, and always the
  /// name + "_op" with the operator's code. A column with searched sub-columns sends theirs only.
  static Parameters paramsForQueryItems(const ReportQueryItems& queryItems);

  /// The items of an open-URL query text ("?" + text read as a URL; when that fails, the text
  /// percent-encoded with the query-allowed characters). An item without a value is joined onto
  /// the previous item's value as "&" + its name (so "a=1&b&c=2" gives a = "1&b", c = "2"); the
  /// first item without a value is kept and then left out. Nothing for text that cannot be read.
  static Parameters paramsForQueryString(const std::string& queryString);

  /// "hideColumns": the link names of the hidden columns whose link name is not empty, joined by
  /// ";"; "showColumns": the link names of all others (an empty one too), joined by ";". Each only
  /// when its text is not empty, "hideColumns" first.
  static Parameters paramsForHiddenAndShowColumn(const std::vector<Column>& columns);

  /// For every column in order: link name ":" the order's text ("true", "false", "") ";".
  static std::string paramStringFor(const std::vector<SortableColumn>& columns);
  /// For every filter in order: label name ":" the value ids joined by "@#orvo-comma#@" ";".
  static std::string filtersString(const std::vector<Filter>& filters);

  std::optional<std::string> recordID;
  std::optional<ReportHierarchy> reportHierarchy;
  DeviceType deviceType;
  std::vector<Column> columns;
  std::optional<ReportQueryItems> queryItems;
  std::optional<std::string> queryString;
  /// Sends "setCriteria" = "true" with the report fetch.
  bool setCriteria = false;
  /// Replaces the configured server address of the report fetch. Only an https address with the
  /// configured platform URL's scheme, host and port, or a platform family host on port 443, and
  /// nothing after the host but "/", is used; any other makes the fetch fail with
  /// `RequestError::invalidURL` before anything is sent.
  std::optional<std::string> serverUrl;
  /// The report's metadata when the caller has it already (shared, never changed): the fetch then
  /// asks for no metadata. Null: none.
  std::shared_ptr<const BaseReport> prefetchedBaseReport;
};

/// "2" for `iPhone`, "3" for `iPad`.
OMCORE_API std::string_view rawValue(ReportAPIConfiguration::DeviceType type) noexcept;
/// Exactly "2" and "3"; anything else gives nothing.
OMCORE_API std::optional<ReportAPIConfiguration::DeviceType> deviceTypeFromRawValue(std::string_view text) noexcept;

/// A list page: by record index (`online`, `offlineFromTo`: `from` is the first record wanted,
/// counted from 1, `limit` the page size) or by the cursor the previous page's reply carried.
struct OMCORE_API ListReportAPIConfiguration {
  class OMCORE_API FetchMode {
   public:
    enum class Case { online, offlineFromTo, offlineRecordCursor };

    static FetchMode online(int from, int limit);
    static FetchMode offlineFromTo(int from, int limit);
    /// No cursor: the first page.
    static FetchMode offlineRecordCursor(std::optional<std::string> recordCursor);

    Case kind() const noexcept { return kind_; }
    /// The index cases' values (0 for the cursor case).
    int from() const noexcept { return from_; }
    int limit() const noexcept { return limit_; }
    /// The cursor case's cursor.
    const std::optional<std::string>& recordCursor() const noexcept { return recordCursor_; }

    friend bool operator==(const FetchMode&, const FetchMode&) = default;

   private:
    FetchMode(Case kind, int from, int limit, std::optional<std::string> recordCursor);
    Case kind_;
    int from_;
    int limit_;
    std::optional<std::string> recordCursor_;
  };

  ListReportAPIConfiguration(FetchMode fetchMode, ReportAPIConfiguration moreInfo);

  FetchMode fetchMode;
  ReportAPIConfiguration reportAPIInfo;
};

/// A calendar report's month (1-12) and year.
struct OMCORE_API CalendarReportAPIConfiguration {
  /// Without `moreInfo`: `ReportAPIConfiguration::defaultConfiguration()`.
  CalendarReportAPIConfiguration(int month, int year, std::optional<ReportAPIConfiguration> moreInfo = std::nullopt);

  ReportAPIConfiguration reportAPIInfo;
  int month;
  int year;
};

/// A map report's position and search radius, as the server's texts.
struct OMCORE_API MapReportAPIConfiguration {
  /// No position. Without `moreInfo`: `ReportAPIConfiguration::defaultConfiguration()`.
  explicit MapReportAPIConfiguration(std::optional<ReportAPIConfiguration> moreInfo = std::nullopt);
  MapReportAPIConfiguration(std::optional<std::string> latitude, std::optional<std::string> longitude,
                            std::optional<std::string> distance, std::optional<std::string> units,
                            std::optional<ReportAPIConfiguration> moreInfo = std::nullopt);

  ReportAPIConfiguration reportAPIInfo;
  std::optional<std::string> latitude;
  std::optional<std::string> longitude;
  std::optional<std::string> distance;
  std::optional<std::string> units;
};

/// A kanban board's categories and page.
struct OMCORE_API KanbanReportAPIConfiguration {
  /// Without `moreInfo`: `ReportAPIConfiguration::defaultConfiguration()`.
  KanbanReportAPIConfiguration(std::optional<std::vector<KanbanCategory>> categories, int fromIndex, int limit,
                               std::optional<ReportAPIConfiguration> moreInfo = std::nullopt);

  /// The "categoriesArray" text: "[" + the categories separated by "," + "]", each written
  /// {title:"<title>",key:"<key>",valType:<value type>} with unquoted field words (the server's
  /// script-style list). Title and key are written as JSON strings (quote, backslash and control
  /// characters escaped), so a title can never end its quotes early; plain texts keep their bytes.
  /// No categories give "[]".
  static std::string categoriesArray(const std::vector<KanbanCategory>& categories);

  ReportAPIConfiguration reportAPIInfo;
  std::optional<std::vector<KanbanCategory>> kanbanCategories;
  int fromIndex;
  int limit;
};

/// Values for the host's own map requests; the library does not read them.
struct OMCORE_API MapAPIParams {
  std::string latitude;
  std::string longitude;
  std::string distance;
  std::string units;
};

/// Values for the host's own calendar requests; the library does not read them.
struct OMCORE_API CalendarAPIParams {
  std::string month;
  std::string year;
};

}  // namespace omcore
