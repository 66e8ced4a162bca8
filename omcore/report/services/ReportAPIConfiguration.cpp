/*
 * Holds the settings of a report request and turns them into request parameters. The list,
 * calendar, map and kanban configurations each wrap a `ReportAPIConfiguration` and add their own
 * paging, date, place or category values. The static `params...` functions keep no state: each
 * takes one part of the settings, such as query items, a query text or columns, and returns a
 * fresh `Parameters` for the caller to combine. Their text formats are read by the server, so
 * separators and trailing semicolons are part of the contract.
 */
#include "omcore/report/services/ReportAPIConfiguration.h"

#include <utility>

#include "omcore/core/internal/JSONText.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

ListReportAPIConfiguration::FetchMode::FetchMode(Case kind, int from, int limit,
                                                 std::optional<std::string> recordCursor)
    : kind_(kind), from_(from), limit_(limit), recordCursor_(std::move(recordCursor)) {}

ListReportAPIConfiguration::FetchMode ListReportAPIConfiguration::FetchMode::online(int from, int limit) {
  return FetchMode(Case::online, from, limit, std::nullopt);
}
ListReportAPIConfiguration::FetchMode ListReportAPIConfiguration::FetchMode::offlineFromTo(int from, int limit) {
  return FetchMode(Case::offlineFromTo, from, limit, std::nullopt);
}
// Start and limit are 0 because this mode has no use for them; check `kind()` before reading them.
ListReportAPIConfiguration::FetchMode ListReportAPIConfiguration::FetchMode::offlineRecordCursor(
    std::optional<std::string> recordCursor) {
  return FetchMode(Case::offlineRecordCursor, 0, 0, std::move(recordCursor));
}

ListReportAPIConfiguration::ListReportAPIConfiguration(FetchMode fetchMode, ReportAPIConfiguration moreInfo)
    : fetchMode(std::move(fetchMode)), reportAPIInfo(std::move(moreInfo)) {}

namespace {

// Stands between the value ids of one filter, where ";" would already end the filter.
constexpr std::string_view kFilterValueSeparator = "@#orvo-comma#@";

// A column with searched sub-columns sends theirs (named after their immediate parent) instead of
// its own value and operator.
void appendSearchParameters(Parameters& parameters, const std::vector<SearchableColumn>& columns,
                            const SearchableColumn* superColumn) {
  for (const auto& column : columns) {
    // Only the direct parent is put in front: a sub-column "City" of "Address" becomes
    // "Address.City", and a column one level deeper starts with "City.".
    const std::string name = superColumn ? superColumn->linkName + "." + column.linkName : column.linkName;
    // The presence of the list decides, not its length. A column with an empty list of sub-columns
    // therefore sends nothing.
    if (column.searchedSubColumns) {
      appendSearchParameters(parameters, *column.searchedSubColumns, &column);
      continue;
    }
    // A column without a value still sends its operator, as "Stage_op" for "Stage", since the next
    // line does not depend on the value.
    if (auto value = column.valueForQuery(column.accessType)) parameters.set(name, std::move(value));
    parameters.set(name + "_op", std::to_string(rawValue(column.searchCondition.operator_())));
  }
}

std::string configurationJoined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

}  // namespace

// Must stay the inverse of `deviceTypeFromRawValue`, which gives nothing for a text other than
// these two.
std::string_view rawValue(ReportAPIConfiguration::DeviceType type) noexcept {
  return type == ReportAPIConfiguration::DeviceType::iPhone ? "2" : "3";
}

std::optional<ReportAPIConfiguration::DeviceType> deviceTypeFromRawValue(std::string_view text) noexcept {
  if (text == "2") return ReportAPIConfiguration::DeviceType::iPhone;
  if (text == "3") return ReportAPIConfiguration::DeviceType::iPad;
  return std::nullopt;
}

// `setCriteria` records whether query items were given here, even ones with no content; assigning
// `queryItems` later does not update it. It reads the member through `this->`, so `queryItems` has
// to be declared before it.
ReportAPIConfiguration::ReportAPIConfiguration(std::optional<std::string> recordID,
                                               std::optional<ReportHierarchy> reportHierarchy, DeviceType deviceType,
                                               std::vector<Column> columns, std::optional<ReportQueryItems> queryItems,
                                               std::optional<std::string> queryString,
                                               std::shared_ptr<const BaseReport> prefetchedBaseReport)
    : recordID(std::move(recordID)),
      reportHierarchy(std::move(reportHierarchy)),
      deviceType(deviceType),
      columns(std::move(columns)),
      queryItems(std::move(queryItems)),
      queryString(std::move(queryString)),
      setCriteria(this->queryItems.has_value()),
      prefetchedBaseReport(std::move(prefetchedBaseReport)) {}

ReportAPIConfiguration ReportAPIConfiguration::defaultConfiguration() {
  return ReportAPIConfiguration(std::nullopt, std::nullopt, currentDeviceType(), {}, std::nullopt, std::nullopt,
                                nullptr);
}

// Every idiom other than phone counts as iPad.
ReportAPIConfiguration::DeviceType ReportAPIConfiguration::currentDeviceType() {
  return DeviceInfo::userInterfaceIdiom() == UserInterfaceIdiom::phone ? DeviceType::iPhone : DeviceType::iPad;
}

// Each column ends with ";", the last one too, in the order of the list: two columns A and B give
// "A:<type>;B:<type>;". An empty list gives an empty text.
std::string ReportAPIConfiguration::paramStringFor(const std::vector<SortableColumn>& columns) {
  std::string text;
  for (const auto& column : columns) {
    text += column.linkName;
    text += ':';
    text += rawValue(column.sortType);
    text += ';';
  }
  return text;
}

// A filter "Stage" with the value ids 1 and 2 gives "Stage:1@#orvo-comma#@2;". A filter without
// values still appears, as "Stage:;".
std::string ReportAPIConfiguration::filtersString(const std::vector<Filter>& filters) {
  std::string text;
  for (const auto& filter : filters) {
    std::vector<std::string> ids;
    ids.reserve(filter.filterValues.size());
    for (const auto& value : filter.filterValues) ids.push_back(value.filterID);
    text += filter.labelName;
    text += ':';
    text += configurationJoined(ids, kFilterValueSeparator);
    text += ';';
  }
  return text;
}

// Grouping and sorting are set as soon as their lists exist, even if empty, whereas "filterVal"
// needs some text.
Parameters ReportAPIConfiguration::paramsForQueryItems(const ReportQueryItems& queryItems) {
  Parameters parameters;
  if (queryItems.groupedColumns) parameters.set("groupBy", paramStringFor(*queryItems.groupedColumns));
  if (queryItems.sortedColumns) parameters.set("sortBy", paramStringFor(*queryItems.sortedColumns));
  std::string filterValue;
  // The custom filter and the ordinary filters share one parameter, the custom one first:
  // "CustomFilter:7;Stage:1;". Setting them separately would use the same key twice.
  if (queryItems.selectedCustomFilter) filterValue += "CustomFilter:" + queryItems.selectedCustomFilter->criteriaID + ";";
  if (queryItems.selectedFilters) filterValue += filtersString(*queryItems.selectedFilters);
  if (!filterValue.empty()) parameters.set("filterVal", std::move(filterValue));
  if (queryItems.searchedColumns) appendSearchParameters(parameters, *queryItems.searchedColumns, nullptr);
  return parameters;
}

Parameters ReportAPIConfiguration::paramsForQueryString(const std::string& queryString) {
  // The leading "?" makes the text parse as the query of a URL rather than as a path.
  auto components = URLComponents::fromString("?" + queryString);
  if (!components) {
    // Encoding is tried only when the text does not parse as it stands, so that a text which is
    // already encoded is not encoded twice. If this fails too, the result is empty.
    if (auto encoded = addingPercentEncoding(queryString, CharacterSet::urlQueryAllowed())) {
      components = URLComponents::fromString("?" + *encoded);
    }
  }
  Parameters parameters;
  if (!components) return parameters;
  auto items = components->queryItems();
  if (!items || items->empty()) return parameters;
  // A value holding an unencoded "&" arrives as an item and the value-less items after it; they
  // are put back together.
  std::vector<URLQueryItem> merged;
  // "a=x&y&b=2" arrives as a=x, y without a value, and b=2. The "y" is added to the item before
  // it, which leaves a = "x&y" and b = "2".
  for (auto& item : *items) {
    // A value-less item at the very start has nothing to join. It is kept as a placeholder,
    // value-less items right after it are dropped, and the last loop skips it: "y&z&a=1" yields
    // only a = "1".
    if (item.value || merged.empty()) {
      merged.push_back(std::move(item));
    } else if (merged.back().value) {
      *merged.back().value += "&" + item.name;
    }
  }
  for (auto& item : merged) {
    if (item.value) parameters.set(item.name, std::move(item.value));
  }
  return parameters;
}

Parameters ReportAPIConfiguration::paramsForHiddenAndShowColumn(const std::vector<Column>& columns) {
  std::vector<std::string> hidden;
  std::vector<std::string> shown;
  for (const auto& column : columns) {
    // A hidden column without a link name cannot be named in "hideColumns" and falls into the
    // other list, where it adds an empty part between the separators.
    if (column.isHidden && !column.linkName.empty()) {
      hidden.push_back(column.linkName);
    } else {
      shown.push_back(column.linkName);
    }
  }
  Parameters parameters;
  // With A hidden and B and C visible, this sets "hideColumns" to "A" and "showColumns" to "B;C".
  // A list that joins to an empty text sets no parameter.
  if (auto text = configurationJoined(hidden, ";"); !text.empty()) parameters.set("hideColumns", std::move(text));
  if (auto text = configurationJoined(shown, ";"); !text.empty()) parameters.set("showColumns", std::move(text));
  return parameters;
}

// Without further settings the default configuration is used, which takes the device type of the
// running device. The month and year are stored as given, with no range check.
CalendarReportAPIConfiguration::CalendarReportAPIConfiguration(int month, int year,
                                                               std::optional<ReportAPIConfiguration> moreInfo)
    : reportAPIInfo(moreInfo ? std::move(*moreInfo) : ReportAPIConfiguration::defaultConfiguration()),
      month(month),
      year(year) {}

MapReportAPIConfiguration::MapReportAPIConfiguration(std::optional<ReportAPIConfiguration> moreInfo)
    : reportAPIInfo(moreInfo ? std::move(*moreInfo) : ReportAPIConfiguration::defaultConfiguration()) {}

// Each of the four place values is optional on its own; none is checked against the others here.
MapReportAPIConfiguration::MapReportAPIConfiguration(std::optional<std::string> latitude,
                                                     std::optional<std::string> longitude,
                                                     std::optional<std::string> distance,
                                                     std::optional<std::string> units,
                                                     std::optional<ReportAPIConfiguration> moreInfo)
    : reportAPIInfo(moreInfo ? std::move(*moreInfo) : ReportAPIConfiguration::defaultConfiguration()),
      latitude(std::move(latitude)),
      longitude(std::move(longitude)),
      distance(std::move(distance)),
      units(std::move(units)) {}

KanbanReportAPIConfiguration::KanbanReportAPIConfiguration(std::optional<std::vector<KanbanCategory>> categories,
                                                           int fromIndex, int limit,
                                                           std::optional<ReportAPIConfiguration> moreInfo)
    : reportAPIInfo(moreInfo ? std::move(*moreInfo) : ReportAPIConfiguration::defaultConfiguration()),
      kanbanCategories(std::move(categories)),
      fromIndex(fromIndex),
      limit(limit) {}

// The result looks like JSON but its keys have no quotes, for example
// [{title:"Open",key:"o",valType:1}], so a strict JSON parser would reject it. Title and key go
// through `jsonStringLiteral`, so that quotes inside them do not end the text early. No categories
// give "[]".
std::string KanbanReportAPIConfiguration::categoriesArray(const std::vector<KanbanCategory>& categories) {
  std::string text = "[";
  for (std::size_t i = 0; i < categories.size(); ++i) {
    if (i > 0) text += ',';
    text += "{title:" + detail::jsonStringLiteral(categories[i].title) +
            ",key:" + detail::jsonStringLiteral(categories[i].key) +
            ",valType:" + std::to_string(categories[i].valueType) + "}";
  }
  text += ']';
  return text;
}

}  // namespace omcore
