#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/report/model/AggregateSummary.h"
#include "omcore/report/model/CalendarConfiguration.h"
#include "omcore/report/model/Layout.h"
#include "omcore/report/model/MapAndKanban.h"
#include "omcore/report/model/Menu.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/ReportMeta.h"
#include "omcore/report/model/ReportQueryItems.h"

namespace omcore {

struct ReportHierarchy;

/// The counts and grouping of one fetched result.
struct OMCORE_API ReportSubmeta {
  /// The number of records the server counts for the current query.
  std::optional<std::int64_t> recordCount;
  /// The records of this result arrive in groups.
  bool isGrouped = false;

  friend bool operator==(const ReportSubmeta&, const ReportSubmeta&) = default;
};

/// What every kind of report holds: metadata, counts, layouts, the query in force, its place
/// under a parent record, the component it was opened for and the paging state. The query setters
/// and clears change only this value; they send nothing.
struct OMCORE_API BaseReport {
  ReportMeta meta;
  ReportSubmeta submeta;
  Layout layout;
  std::optional<ReportQueryItems> queryItems;
  /// The parent report and record when the report is opened as a related report.
  std::shared_ptr<const ReportHierarchy> hierarchy;
  /// Taken from `meta.notificationsActive` when the report is built.
  bool isNotificationEnabled = false;
  std::shared_ptr<const ComponentProtocol> component;
  /// A further page of records can be fetched.
  bool shouldLoadMore = false;
  /// The server's cursor for the next page of a cursor-paged report.
  std::optional<std::string> recordCursor;

  void setQueryItems(ReportQueryItems queryItems);
  /// The four setters and the four clears below change nothing when there are no query items.
  void setSearchedColumns(std::vector<SearchableColumn> searchedColumns);
  void setFilters(std::vector<Filter> filters);
  void setGroupedColumns(std::vector<SortableColumn> groupedColumns);
  void setSortedColumns(std::vector<SortableColumn> sortedColumns);
  /// Kept for hosts that call it; changes nothing.
  void setCriteria(bool) noexcept {}
  void clearAllQuery() noexcept;
  void clearSearch() noexcept;
  void clearFilters() noexcept;
  void clearGroups() noexcept;
  void clearSort() noexcept;

  /// The items the user may use, in their order. Offline only record views; otherwise by the
  /// report's permissions (export, PDF export and print by the export permission; import never;
  /// record views always); a custom action only when the report defines it, and, for an action
  /// bound to criteria, only when `record` (if given) meets them.
  std::vector<MenuItem> filterAllowedAction(const std::vector<MenuItem>& from, const std::optional<Record>& for_,
                                            bool accessedOffline) const;
  /// The same over the block's menu at `at`; none there gives no items.
  std::vector<MenuItem> filterAllowedAction(const DataBlock& in, MenuPosition at, const std::optional<Record>& for_,
                                            bool accessedOffline) const;
};

/// The conveniences every report kind offers over its base report.
template <class Self>
struct ChildReportProtocol {
  const std::string& displayName() const { return self().baseReport.meta.displayName; }
  const ReportMeta& meta() const { return self().baseReport.meta; }
  const std::optional<ReportQueryItems>& queryItems() const { return self().baseReport.queryItems; }
  std::optional<std::int64_t> totalRecords() const { return self().baseReport.submeta.recordCount; }
  bool shouldLoadMore() const { return self().baseReport.shouldLoadMore; }
  const std::shared_ptr<const ComponentProtocol>& component() const { return self().baseReport.component; }
  const ReportSubmeta& submeta() const { return self().baseReport.submeta; }

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }
};

/// A list report (also summary, grid and spreadsheet): its records, and its groups when grouped.
struct OMCORE_API ListReport : ChildReportProtocol<ListReport> {
  ListReport(BaseReport baseReport, std::vector<Group> groups, std::vector<Record> records);

  BaseReport baseReport;
  /// Empty unless the result is grouped.
  std::vector<Group> groups;
  /// In a grouped result, all groups' records in group order.
  std::vector<Record> records;

  /// Folds a further page in (groups by identifier, else records after records) and takes the
  /// page's paging state; an ungrouped fold empties `groups`.
  void merge(const ListReport& with);
  /// The same fold, keeping this report's paging state and groups.
  void append(const ListReport& dataOf);
  void appendRecords(const std::vector<Record>& records);

 private:
  void fold(const ListReport& other, bool clearsGroupsWhenUngrouped);
};

struct OMCORE_API CalendarReport : ChildReportProtocol<CalendarReport> {
  CalendarReport(BaseReport baseReport, CalendarConfiguration calendarConfiguration);
  BaseReport baseReport;
  CalendarConfiguration calendarConfiguration;
};

struct OMCORE_API MapReport : ChildReportProtocol<MapReport> {
  MapReport(BaseReport baseReport, MapRecordsDictionary mapRecordsDictionary);
  BaseReport baseReport;
  MapRecordsDictionary mapRecordsDictionary;
};

struct OMCORE_API KanbanReport : ChildReportProtocol<KanbanReport> {
  KanbanReport(BaseReport baseReport, std::string kanbanGroupedField, bool isKanbanGroupCountEnabled,
               bool isKanbanDefaultSorting, std::vector<KanbanCategory> kanbanCategories,
               std::map<std::string, KanbanData> kanbanDataDictionary);
  BaseReport baseReport;
  /// The field whose values make the board's columns.
  std::string kanbanGroupedField;
  bool isKanbanGroupCountEnabled;
  bool isKanbanDefaultSorting;
  /// In the server's order.
  std::vector<KanbanCategory> kanbanCategories;
  std::map<std::string, KanbanData> kanbanDataDictionary;
};

/// One fetched report of any kind. It is also a component descriptor: the names and type of the
/// component it was opened for (never notification-enabled, no open-URL or environment
/// information).
class OMCORE_API Report final : public ComponentProtocol {
 public:
  enum class Case { list, calendar, map, kanban };
  using Payload = std::variant<ListReport, CalendarReport, MapReport, KanbanReport>;

  static Report list(ListReport report);
  static Report calendar(CalendarReport report);
  static Report map(MapReport report);
  static Report kanban(KanbanReport report);

  Report(const Report&) = default;
  Report(Report&&) = default;
  Report& operator=(const Report&) = default;
  Report& operator=(Report&&) = default;
  /// Defined in the library: the payloads are destroyed there, not in every file that includes this.
  ~Report() override;

  Case kind() const noexcept { return static_cast<Case>(payload_.index()); }
  const Payload& payload() const noexcept { return payload_; }
  Payload& payload() noexcept { return payload_; }
  /// The payload when this is case `C`, else nullptr.
  template <Case C>
  const std::variant_alternative_t<static_cast<std::size_t>(C), Payload>* getIf() const noexcept {
    return std::get_if<static_cast<std::size_t>(C)>(&payload_);
  }
  template <Case C>
  std::variant_alternative_t<static_cast<std::size_t>(C), Payload>* getIf() noexcept {
    return std::get_if<static_cast<std::size_t>(C)>(&payload_);
  }

  const BaseReport& baseReport() const noexcept;
  BaseReport& baseReport() noexcept;
  ViewType viewType() const noexcept { return baseReport().meta.viewType; }
  const ReportMeta& meta() const noexcept { return baseReport().meta; }
  const ReportSubmeta& submeta() const noexcept { return baseReport().submeta; }
  const std::optional<ReportQueryItems>& queryItems() const noexcept { return baseReport().queryItems; }
  /// The server's count for the query (from "submeta"), not the metadata's total.
  std::optional<std::int64_t> totalRecords() const noexcept { return baseReport().submeta.recordCount; }
  /// Sets the paging flag of the payload's base report; everything else stays.
  void setShouldLoadMore(bool shouldLoadMore) noexcept { baseReport().shouldLoadMore = shouldLoadMore; }

  std::string workSpaceName() const override;
  std::string appLinkName() const override;
  std::string linkName() const override;
  std::optional<std::string> appDisplayname() const override;
  std::string displayName() const override;
  bool notificationEnabled() const override { return false; }
  ComponentType type() const override;
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override;
  std::optional<EnvironmentInfo> environmentInfo() const override;

 private:
  explicit Report(Payload payload);
  const ComponentProtocol& component() const;
  Payload payload_;
};

/// The kind a report of this component type is: `list` for report, summary, grid and spreadsheet,
/// `calendar` for calendar and timeline, `map`, `kanban`; nothing for a type that is no report kind
/// (pivots, forms, pages, ...). The report parser reads a reply as the kind of its component's
/// type, and the kind a reply states is this of its meta's view type.
OMCORE_API std::optional<Report::Case> reportCase(ComponentType type) noexcept;

/// Whether the report is of that kind both as it was read (its component's type chose how) and as
/// the reply states it (its meta's view type): a kanban board read as a list reads without
/// records, but it is no list.
OMCORE_API bool isReportOfKind(const Report& report, Report::Case kind) noexcept;

/// Raised by the report parser when a map report needs the user's location before it can list
/// records (`mapLatLongError`, carrying the map settings), and for map settings it cannot use.
struct OMCORE_API MapReportError : TaggedUnion<MapReportError> {
  enum class Case { mapLatLongError, mapInfoError };
  struct MapLatLongErrorCase {
    MapComponentInfo mapCompInfo;
    friend bool operator==(const MapLatLongErrorCase& a, const MapLatLongErrorCase& b);
  };
  struct MapInfoErrorCase {
    std::string message;
    friend bool operator==(const MapInfoErrorCase&, const MapInfoErrorCase&) = default;
  };

  std::variant<MapLatLongErrorCase, MapInfoErrorCase> value;

  static MapReportError mapLatLongError(MapComponentInfo mapCompInfo);
  static MapReportError mapInfoError(std::string message);

  friend bool operator==(const MapReportError&, const MapReportError&) = default;
};

OMCORE_API bool operator==(const MapReportError::MapLatLongErrorCase& a, const MapReportError::MapLatLongErrorCase& b);

/// "MapReportError.mapLatLongError" and the like, for logs.
OMCORE_API std::string errorDescription(const MapReportError& error);

}  // namespace omcore
