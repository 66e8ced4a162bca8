/*
 * Implements the query edits, menu filtering and page folding of reports, and the wrapper that
 * holds one of four report kinds in a variant. The query and menu code works on the base report
 * that every kind carries; the wrapper reaches that base by visiting its payload, so its callers
 * need not know the kind. Names and type are forwarded to the component stored in the base report,
 * which must be set before they are asked for. The closing functions map component types to report
 * kinds and build, compare and describe map errors.
 */
#include "omcore/report/model/Report.h"

#include <algorithm>

#include "omcore/platform/Error.h"
#include "omcore/report/model/ReportHierarchy.h"

namespace omcore {

// Replaces the whole query. This has to come before the finer setters, which edit an existing
// query and never create one; after clearAllQuery it is needed again.
void BaseReport::setQueryItems(ReportQueryItems queryItems) { this->queryItems = std::move(queryItems); }

void BaseReport::clearAllQuery() noexcept { queryItems.reset(); }

// An empty vector leaves a list that is present but empty, which is a different state from the
// absent list that clearSearch produces. The same holds for the filter, group and sort setters.
void BaseReport::setSearchedColumns(std::vector<SearchableColumn> searchedColumns) {
  if (queryItems) queryItems->searchedColumns = std::move(searchedColumns);
}

void BaseReport::setFilters(std::vector<Filter> filters) {
  if (queryItems) queryItems->selectedFilters = std::move(filters);
}

void BaseReport::setGroupedColumns(std::vector<SortableColumn> groupedColumns) {
  if (queryItems) queryItems->groupedColumns = std::move(groupedColumns);
}

void BaseReport::setSortedColumns(std::vector<SortableColumn> sortedColumns) {
  if (queryItems) queryItems->sortedColumns = std::move(sortedColumns);
}

void BaseReport::clearSearch() noexcept {
  if (queryItems) queryItems->searchedColumns.reset();
}

void BaseReport::clearFilters() noexcept {
  if (queryItems) queryItems->selectedFilters.reset();
}

void BaseReport::clearGroups() noexcept {
  if (queryItems) queryItems->groupedColumns.reset();
}

void BaseReport::clearSort() noexcept {
  if (queryItems) queryItems->sortedColumns.reset();
}

// Copies the permitted items in their original order. Each item starts as not allowed, so a kind
// the switch does not name is left out.
std::vector<MenuItem> BaseReport::filterAllowedAction(const std::vector<MenuItem>& from,
                                                      const std::optional<Record>& for_, bool accessedOffline) const {
  using C = MenuItemType::Case;
  const auto& permissions = meta.permissions;
  std::vector<MenuItem> allowed;
  for (const auto& item : from) {
    const auto kind = item.type.kind();
    bool isAllowed = false;
    // Offline, permissions and custom action definitions are not consulted at all.
    if (accessedOffline) {
      isAllowed = kind == C::viewRecord;
    } else {
      switch (kind) {
        case C::export_:
        case C::exportPdf:
        case C::print:
          isAllowed = permissions.export_;
          break;
        case C::add:
          isAllowed = permissions.add;
          break;
        case C::edit:
          isAllowed = permissions.edit;
          break;
        case C::delete_:
          isAllowed = permissions.delete_;
          break;
        case C::duplicate:
          isAllowed = permissions.duplicate;
          break;
        case C::bulkEdit:
          isAllowed = permissions.bulkEdit;
          break;
        case C::viewRecord:
          isAllowed = true;
          break;
        case C::import:
          isAllowed = false;
          break;
        case C::customAction: {
          // Each early break leaves only the switch with the item still not allowed; the loop then
          // goes on to the next item.
          if (!item.functionID) break;
          auto action = std::find_if(meta.customActions.begin(), meta.customActions.end(),
                                     [&](const CustomAction& a) { return a.functionId == *item.functionID; });
          if (action == meta.customActions.end()) break;
          // Criteria can be judged only against a record. Without one, as for a menu of the whole
          // report, an action bound to criteria is let through.
          if (!for_ || !action->isCriteria) {
            isAllowed = true;
            break;
          }
          // The criteria are not evaluated here. The record carries its own list of custom
          // actions, and the action is allowed when its function ID is in that list.
          isAllowed = std::any_of(for_->customActions.begin(), for_->customActions.end(),
                                  [&](const CustomAction& a) { return a.functionId == action->functionId; });
          break;
        }
      }
    }
    if (isAllowed) allowed.push_back(item);
  }
  return allowed;
}

// Finds the menu for the position and leaves the decision on each item to the overload above.
std::vector<MenuItem> BaseReport::filterAllowedAction(const DataBlock& in, MenuPosition at,
                                                      const std::optional<Record>& for_, bool accessedOffline) const {
  auto menu = in.menuDict.find(at);
  if (menu == in.menuDict.end()) return {};
  return filterAllowedAction(menu->second.actions, for_, accessedOffline);
}

ListReport::ListReport(BaseReport baseReport, std::vector<Group> groups, std::vector<Record> records)
    : baseReport(std::move(baseReport)), groups(std::move(groups)), records(std::move(records)) {}

// This report's own grouping flag decides the path; the other report's flag is not read. Example:
// groups A[1,2] folded with A[3], B[4] become A[1,2,3], B[4], and the records become 1,2,3,4.
void ListReport::fold(const ListReport& other, bool clearsGroupsWhenUngrouped) {
  if (baseReport.submeta.isGrouped) {
    for (const auto& group : other.groups) {
      // Groups are matched by identifier, so a group split across two pages continues in place
      // instead of appearing twice.
      auto same = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.identifier() == group.identifier(); });
      if (same != groups.end()) {
        same->appendRecords(group.records());
      } else {
        groups.push_back(group);
      }
    }
    // The flat list is rebuilt rather than extended, because a page may add records to an early
    // group and they must then stand before those of later groups.
    records.clear();
    for (const auto& group : groups) for (const auto& item : group.records()) records.push_back(item);
    return;
  }
  // Records are added as they come, with no check for ones already present.
  for (const auto& item : other.records) records.push_back(item);
  if (clearsGroupsWhenUngrouped) groups.clear();
}

// Only the paging flag and cursor are taken over; the metadata, counts and query stay those of
// this report.
void ListReport::merge(const ListReport& with) {
  fold(with, true);
  baseReport.shouldLoadMore = with.baseReport.shouldLoadMore;
  baseReport.recordCursor = with.baseReport.recordCursor;
}

void ListReport::append(const ListReport& dataOf) { fold(dataOf, false); }

// Touches only the flat list. In a grouped report these records belong to no group, so a later
// merge or append, which rebuilds the list from the groups, does not keep them.
void ListReport::appendRecords(const std::vector<Record>& newRecords) {
  for (const auto& item : newRecords) records.push_back(item);
}

CalendarReport::CalendarReport(BaseReport baseReport, CalendarConfiguration calendarConfiguration)
    : baseReport(std::move(baseReport)), calendarConfiguration(std::move(calendarConfiguration)) {}

MapReport::MapReport(BaseReport baseReport, MapRecordsDictionary mapRecordsDictionary)
    : baseReport(std::move(baseReport)), mapRecordsDictionary(std::move(mapRecordsDictionary)) {}

KanbanReport::KanbanReport(BaseReport baseReport, std::string kanbanGroupedField, bool isKanbanGroupCountEnabled,
                           bool isKanbanDefaultSorting, std::vector<KanbanCategory> kanbanCategories,
                           std::map<std::string, KanbanData> kanbanDataDictionary)
    : baseReport(std::move(baseReport)),
      kanbanGroupedField(std::move(kanbanGroupedField)),
      isKanbanGroupCountEnabled(isKanbanGroupCountEnabled),
      isKanbanDefaultSorting(isKanbanDefaultSorting),
      kanbanCategories(std::move(kanbanCategories)),
      kanbanDataDictionary(std::move(kanbanDataDictionary)) {}

// These four factories are the public way to make a report from a payload, since the constructor
// taking the variant is private. Each moves its argument in.
Report Report::list(ListReport report) { return Report(Payload(std::move(report))); }
Report Report::calendar(CalendarReport report) { return Report(Payload(std::move(report))); }
Report Report::map(MapReport report) { return Report(Payload(std::move(report))); }
Report Report::kanban(KanbanReport report) { return Report(Payload(std::move(report))); }

Report::Report(Payload payload) : payload_(std::move(payload)) {}

Report::~Report() = default;

// One generic lambda serves all alternatives because each has a member named baseReport. The
// explicit reference return type matters: without it the lambda would return a copy, and the
// caller would get a reference to a temporary.
const BaseReport& Report::baseReport() const noexcept {
  return std::visit([](const auto& report) -> const BaseReport& { return report.baseReport; }, payload_);
}

BaseReport& Report::baseReport() noexcept {
  return std::visit([](auto& report) -> BaseReport& { return report.baseReport; }, payload_);
}

// Throws a usage error when no component was set, so the forwarding accessors for names and type
// below throw as well.
const ComponentProtocol& Report::component() const {
  const auto& component = baseReport().component;
  if (!component) throw Error(UsageError{"Report: the report has no component"});
  return *component;
}

std::string Report::workSpaceName() const { return component().workSpaceName(); }
std::string Report::appLinkName() const { return component().appLinkName(); }
std::string Report::linkName() const { return component().linkName(); }
std::optional<std::string> Report::appDisplayname() const { return component().appDisplayname(); }
std::string Report::displayName() const { return component().displayName(); }
ComponentType Report::type() const { return component().type(); }
// Answers without looking at the component, so unlike the accessors above it works on a report
// that has none. The same goes for environmentInfo.
std::optional<ComponentOpenUrlInfo> Report::openUrlInfo() const { return std::nullopt; }
std::optional<EnvironmentInfo> Report::environmentInfo() const { return std::nullopt; }

// Several component types share one kind, so the mapping cannot be reversed to recover the type.
std::optional<Report::Case> reportCase(ComponentType type) noexcept {
  switch (type) {
    case ComponentType::report:
    case ComponentType::summary:
    case ComponentType::grid:
    case ComponentType::spreadSheet:
      return Report::Case::list;
    case ComponentType::calendar:
    case ComponentType::timeLine:
      return Report::Case::calendar;
    case ComponentType::map:
      return Report::Case::map;
    case ComponentType::kanban:
      return Report::Case::kanban;
    default:
      return std::nullopt;
  }
}

// The leading empty braces initialise the TaggedUnion base, which comes before the variant in
// aggregate initialisation.
MapReportError MapReportError::mapLatLongError(MapComponentInfo mapCompInfo) {
  return MapReportError{{}, MapLatLongErrorCase{std::move(mapCompInfo)}};
}

MapReportError MapReportError::mapInfoError(std::string message) {
  return MapReportError{{}, MapInfoErrorCase{std::move(message)}};
}

// Equality rests on the five fields listed here. The defaulted comparison of MapReportError
// reaches this function through its variant, so a field that should count has to be added by hand.
bool operator==(const MapReportError::MapLatLongErrorCase& a, const MapReportError::MapLatLongErrorCase& b) {
  return a.mapCompInfo.isCustomLocation == b.mapCompInfo.isCustomLocation &&
         a.mapCompInfo.radius == b.mapCompInfo.radius && a.mapCompInfo.latitude == b.mapCompInfo.latitude &&
         a.mapCompInfo.longitude == b.mapCompInfo.longitude && a.mapCompInfo.unit == b.mapCompInfo.unit;
}

std::string errorDescription(const MapReportError& error) {
  // There are just two cases, so once the first is ruled out getIf for the second cannot return
  // null and is dereferenced directly.
  return error.kind() == MapReportError::Case::mapLatLongError
             ? std::string("MapReportError.mapLatLongError")
             : "MapReportError.mapInfoError(" + error.getIf<MapReportError::Case::mapInfoError>()->message + ")";
}

bool isReportOfKind(const Report& report, Report::Case kind) noexcept {
  // An empty result from reportCase equals no kind, so a view type that is no report kind gives
  // false. A spreadsheet view read as a list gives true, because both sides come out as list.
  return report.kind() == kind && reportCase(componentType(report.viewType())) == kind;
}

}  // namespace omcore
