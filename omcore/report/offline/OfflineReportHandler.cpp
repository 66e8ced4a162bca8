/*
 * Maps a list report to a SQLite table: its column layout, the rows written to it, the statements
 * that read it and the records built from what comes back. `table` and `sqlRecord` walk the
 * report's columns in the same order and use the same test for sub-columns, so a row has a cell
 * for each declared column. For reading, filters and searches become separate conditions,
 * `queryString` joins them into one tail, and `selectQuery` and `totalRecordCount` put their own
 * SELECT in front of it. Values travel beside the SQL as bindings in the order of their "?" marks,
 * while names go into the text through `quotedSQLIdentifier`. The report and its columns are set
 * in the constructor, and the other methods leave them unchanged.
 */
#include "omcore/report/offline/OfflineReportHandler.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "omcore/platform/URLComponents.h"
#include "omcore/report/model/RecordValue.h"
#include "omcore/storage/SQLLike.h"
#include "omcore/storage/SQLiteError.h"
#include "omcore/storage/internal/GeneratedTables.h"

namespace omcore {

namespace {

// These four names share one namespace with the report's own columns, so a report column called
// `om_recordID` makes `table` throw for a repeated name. `record` finds the id by the first of
// them, so writing and reading have to use the same constant.
constexpr const char* kOfflineRecordIDColumn = "om_recordID";
constexpr const char* kOfflineFormattingsColumn = "om_conditionalFormattings";
constexpr const char* kOfflineActionsColumn = "om_customActions";
constexpr const char* kOfflineGroupIDColumn = "om_groupID";

ColumnSpec offlineTextColumn(std::string name, SQLColumnType type = SQLColumnType::text) {
  return ColumnSpec{.name = std::move(name), .type = type};
}

// Decides both which "parent-sub" columns exist and which sub-cells are written. `addressColumns`
// and `sqlRecord` must go on sharing it, or rows and table would disagree.
bool hasOfflineSubColumns(const Column& column) {
  return (column.type == ColumnType::address || column.type == ColumnType::name) && !column.subColumns.empty();
}

/// The operators that take no value: the date ranges, `empty`, `not_empty`, `true_op`, `false_op`
/// and `none` (not `between`).
bool offlineOperatorTakesNoValue(SearchOperator op) {
  // Compares the enum's integers, so it depends on the declaration order. The first range runs
  // from 31 to 57 and takes in `true_op` and `false_op`; the second runs from 59 to 63. They
  // cannot be merged, because `between` is 58 and does need values.
  const auto in = [op](SearchOperator first, SearchOperator last) {
    return static_cast<int>(op) >= static_cast<int>(first) && static_cast<int>(op) <= static_cast<int>(last);
  };
  return op == SearchOperator::empty || op == SearchOperator::not_empty || op == SearchOperator::none ||
         in(SearchOperator::yesterday, SearchOperator::current_next_year) ||
         in(SearchOperator::this_week, SearchOperator::current_next_week);
}

/// A numeric comparison: the cell and the value both read as numbers through `om_number`, so
/// "10.50", "10.5" and "1.05e1" are one number, while an empty cell, a cell that is no number and a
/// value that is no number match nothing (CAST would read them as 0, or "10abc" as 10).
std::optional<const char*> offlineNumericComparison(SearchOperator op) {
  // The operators carry their own spaces because they are placed directly between two
  // `om_number(...)` calls. An empty result tells the caller to use the text rendering of
  // `offlineDefaultCondition` instead.
  switch (op) {
    case SearchOperator::less_than: return " < ";
    case SearchOperator::greater_than: return " > ";
    case SearchOperator::less_equal: return " <= ";
    case SearchOperator::greater_equal: return " >= ";
    case SearchOperator::equal: return " = ";
    case SearchOperator::not_equal: return " <> ";
    default: return std::nullopt;
  }
}

// `key` is either an already quoted column name or the placeholder "?", so the cell and the bound
// value pass through the same conversion.
std::string offlineNumber(const std::string& key) { return "om_number(" + key + ")"; }

/// One clause of the default rendering, its value bound.
OfflineReportStatement offlineDefaultCondition(const std::string& key, SearchOperator op, const std::string& value) {
  switch (op) {
    case SearchOperator::equal: return {key + " IS ?", {value}};
    case SearchOperator::not_equal: return {key + " IS NOT ?", {value}};
    case SearchOperator::not_contains: return {key + " NOT LIKE ? ESCAPE '\\'", {"%" + sqlLikeLiteral(value) + "%"}};
    // Holds an OR without parentheses of its own; `getQueryFromSearchColumn` wraps the clauses,
    // which keeps this OR from mixing with the ANDs between conditions.
    case SearchOperator::empty: return {key + " IS NULL OR " + key + " == ''", {}};
    case SearchOperator::not_empty: return {key + " IS NOT NULL", {}};
    default: return {key + " LIKE ? ESCAPE '\\'", {"%" + sqlLikeLiteral(value) + "%"}};
  }
}

/// The ids of the record's rules or actions as a JSON array: a record of what was stored, read by
/// nobody.
template <class Items, class Id>
std::string offlineDump(const Items& items, Id id) {
  // Starting from an explicit array makes an empty list dump as "[]"; a default JSON value would
  // dump as "null".
  auto list = nlohmann::json::array();
  for (const auto& item : items) list.push_back(id(item));
  return list.dump();
}

/// The text a cell of a report column holds.
std::string offlineCellText(const Column& column, const RecordValue::Value& value) {
  // A numeric cell given as text is stored untouched, so "10.50" keeps its last zero. Other kinds
  // of value in a numeric column go through the detail view's rendering.
  if (OfflineReportHandler::isNumeric(column.type)) {
    if (const auto* text = value.getIf<RecordText>()) return text->value;
    return value.string(column, ReportViewType::detailView);
  }
  // Choices are joined by their values with the delimiter the value carries, or a comma when it
  // has none: Red and Blue become "Red,Blue", or "Red; Blue" with the delimiter "; ".
  if (const auto* choices = value.getIf<RecordValueKind::Choices>()) {
    const std::string delimiter = choices->delimiter.value_or(",");
    std::string joined;
    for (std::size_t i = 0; i < choices->choices.size(); ++i) {
      if (i > 0) joined += delimiter;
      joined += choices->choices[i].value;
    }
    return joined;
  }
  return value.string(column, ReportViewType::detailView);
}

// The first value with the link name wins, and null means the record has none. The pointer leads
// into the record's own list, so it is valid only while that list stays unchanged.
const RecordValue* offlineValueOf(const Record& record, const std::string& linkName) {
  for (const auto& value : record.recordValues) {
    if (value.column().linkName == linkName) return &value;
  }
  return nullptr;
}

std::optional<std::string> offlineCellAsText(const SQLValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  // Seventeen significant digits are enough for a double to read back as the same number, and the
  // longest such text fits well within the buffer.
  if (const auto* real = std::get_if<double>(&value)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", *real);
    return std::string(buffer);
  }
  // NULL becomes the empty text, which still yields a value in `record`. A kind not handled here
  // gives nothing, and `record` then leaves the column out.
  if (std::holds_alternative<std::nullptr_t>(value)) return std::string();
  return std::nullopt;
}

bool isOfflineFileColumn(ColumnType type) {
  return type == ColumnType::fileupload || type == ColumnType::image || type == ColumnType::audio ||
         type == ColumnType::video || type == ColumnType::signature;
}

void appendOfflineConditions(std::vector<OfflineReportStatement>& into, std::vector<OfflineReportStatement> more) {
  for (auto& condition : more) into.push_back(std::move(condition));
}

}  // namespace

// The loop reads `listReport_` and not the parameter, which has already been moved from. Each
// column is copied once into a shared object here, so reading many rows does not copy the column
// for each value, and a value can keep its column alive after the handler is gone.
OfflineReportHandler::OfflineReportHandler(ListReport listReport) : listReport_(std::move(listReport)) {
  columns_.reserve(listReport_.baseReport.meta.columns.size());
  for (const auto& column : listReport_.baseReport.meta.columns) columns_.push_back(std::make_shared<const Column>(column));
}

std::string OfflineReportHandler::tableName(const ComponentProtocol& component) {
  return detail::GeneratedTableNames::reportRecords(component.workSpaceName(), component.appLinkName(),
                                                   component.linkName());
}

std::string OfflineReportHandler::tableName() const {
  const auto& component = listReport_.baseReport.component;
  return component ? tableName(*component) : std::string();
}

bool OfflineReportHandler::isNumeric(ColumnType type) noexcept {
  return type == ColumnType::number || type == ColumnType::currency || type == ColumnType::percentage ||
         type == ColumnType::autonumber;
}

SQLColumnType OfflineReportHandler::expectedType(const Column& column) {
  return isNumeric(column.type) ? SQLColumnType::textValue : SQLColumnType::text;
}

std::vector<ColumnSpec> OfflineReportHandler::defaultColumns() const {
  // The local copy is made so that NOT NULL can be set on the id alone; the other three columns
  // may hold NULL.
  auto recordID = offlineTextColumn(kOfflineRecordIDColumn);
  recordID.notNull = true;
  return {recordID, offlineTextColumn(kOfflineFormattingsColumn), offlineTextColumn(kOfflineActionsColumn),
          offlineTextColumn(kOfflineGroupIDColumn)};
}

std::vector<ColumnSpec> OfflineReportHandler::simpleColumns() const {
  std::vector<ColumnSpec> columns;
  for (const auto& column : listReport_.baseReport.meta.columns) {
    columns.push_back(offlineTextColumn(column.linkName, expectedType(column)));
  }
  return columns;
}

// Runs as its own pass, so sub-columns come after all the plain columns and not next to their
// parent. An address column "home" with "city" and "zip" adds "home-city" and "home-zip" here,
// while "home" itself comes from `simpleColumns`.
std::vector<ColumnSpec> OfflineReportHandler::addressColumns() const {
  std::vector<ColumnSpec> columns;
  for (const auto& column : listReport_.baseReport.meta.columns) {
    if (!hasOfflineSubColumns(column)) continue;
    for (const auto& sub : column.subColumns) {
      columns.push_back(offlineTextColumn(column.linkName + "-" + sub.linkName, expectedType(sub)));
    }
  }
  return columns;
}

TableDefinition OfflineReportHandler::table() const {
  // The order is default columns, report columns, then sub-columns. `sqlRecord` sets its cells in
  // the same order, so a change to one needs the same change to the other.
  TableDefinition spec{.name = tableName(), .columns = defaultColumns()};
  for (auto& column : simpleColumns()) spec.columns.push_back(std::move(column));
  for (auto& column : addressColumns()) spec.columns.push_back(std::move(column));
  // Checked here, before anything is written: the statement builder checks the same again.
  requireValidSQLIdentifier(spec.name);
  for (const auto& column : spec.columns) requireValidSQLIdentifier(column.name);
  (void)createTableStatement(spec);  // repeated names
  return spec;
}

// Writes a cell for each column even where the record has nothing, so rows of one report have the
// same shape whatever their records contain. Values that match no column of the report are not
// stored.
SQLRow OfflineReportHandler::sqlRecord(const Record& from) const {
  SQLRow row;
  row.set(kOfflineRecordIDColumn, from.recordID);
  row.set(kOfflineFormattingsColumn,
          offlineDump(from.conditionalFormattings, [](const ConditionalFormatting& rule) { return rule.ruleID; }));
  row.set(kOfflineActionsColumn, offlineDump(from.customActions, [](const CustomAction& action) { return action.functionId; }));
  row.set(kOfflineGroupIDColumn, std::string());
  for (const auto& column : listReport_.baseReport.meta.columns) {
    const RecordValue* value = offlineValueOf(from, column.linkName);
    row.set(column.linkName, value ? offlineCellText(column, value->value) : std::string());
  }
  for (const auto& column : listReport_.baseReport.meta.columns) {
    if (!hasOfflineSubColumns(column)) continue;
    const RecordValue* parent = offlineValueOf(from, column.linkName);
    // Borrowed from the parent value inside `from`. It stays null when the record has no such
    // value, or when the value is neither an address nor a name, and the sub-cells are then stored
    // as empty texts.
    const std::vector<RecordValue>* parts = nullptr;
    if (parent) {
      if (const auto* address = parent->value.getIf<RecordAddress>()) parts = &address->subValues;
      if (const auto* name = parent->value.getIf<RecordName>()) parts = &name->subValues;
    }
    for (const auto& sub : column.subColumns) {
      std::string text;
      if (parts) {
        for (const auto& part : *parts) {
          if (part.column().linkName == sub.linkName) {
            // Uses the definition of the sub-column from the report, not the one the value
            // carries, and stops at the first part with a matching link name.
            text = part.value.string(sub, ReportViewType::detailView);
            break;
          }
        }
      }
      row.set(column.linkName + "-" + sub.linkName, std::move(text));
    }
  }
  return row;
}

// Builds each row afresh through `sqlRecord`, so the count follows the rows as they would be
// written, and the cost grows with the records and their columns. Sizes are in bytes, not
// characters: "Zoë" counts as 4.
std::int64_t OfflineReportHandler::storedBytes() const {
  std::int64_t bytes = 0;
  for (const auto& record : listReport_.records) {
    for (const auto& [column, value] : sqlRecord(record)) {
      if (const auto* text = std::get_if<std::string>(&value)) bytes += static_cast<std::int64_t>(text->size());
    }
  }
  return bytes;
}

Record OfflineReportHandler::record(const SQLRow& from) const {
  Record record;
  // An id cell that is absent or not a text leaves the record's id as it was constructed, with no
  // error raised.
  if (auto id = from.getIf<std::string>(kOfflineRecordIDColumn)) record.recordID = std::move(*id);
  for (const auto& column : columns_) {
    // Looks cells up by name, so the order of columns in the row does not matter. A column without
    // a cell is skipped, which means `recordValues` can be shorter than the report's columns and
    // must not be indexed by column position.
    const SQLValue* cell = from.find(column->linkName);
    if (!cell) continue;
    auto text = offlineCellAsText(*cell);
    if (!text) continue;
    // The text is inspected here and moved from only inside the branches. A file column holding an
    // empty text or something that does not parse as a URL falls through to a text value, so its
    // content is kept.
    if (isOfflineFileColumn(column->type) && !text->empty() && URLComponents::fromString(*text)) {
      record.recordValues.emplace_back(column, RecordValue::Value::file(RecordFile{.size = std::nullopt,
                                                                                   .valueUrl = std::move(*text),
                                                                                   .apiServiceProperties = std::nullopt}));
    } else {
      record.recordValues.emplace_back(column, RecordValue::Value::text(std::move(*text)));
    }
  }
  return record;
}

std::vector<Record> OfflineReportHandler::records(const std::vector<SQLRow>& from) const {
  std::vector<Record> result;
  result.reserve(from.size());
  for (const auto& row : from) result.push_back(record(row));
  return result;
}

std::string OfflineReportHandler::getColumnName(const std::string& column) { return quotedSQLIdentifier(column); }

// The sub-column comes first in the arguments but second in the name: "city" with the parent
// "home" gives "home-city". This must match the names made in `addressColumns` and `sqlRecord`.
std::string OfflineReportHandler::getSubColumnName(const std::string& column, const std::string& parentColumn) {
  return quotedSQLIdentifier(parentColumn + "-" + column);
}

std::vector<OfflineReportStatement> OfflineReportHandler::getFilterConditions(const std::vector<Filter>& from) const {
  std::vector<OfflineReportStatement> conditions;
  for (const auto& filter : from) {
    // One "?" is added for each value, so two values give IN (?,?). A filter without values gives
    // IN (), which SQLite accepts and which matches no row.
    OfflineReportStatement condition{getColumnName(filter.labelName) + " IN (", {}};
    for (std::size_t i = 0; i < filter.filterValues.size(); ++i) {
      condition.sql += i == 0 ? "?" : ",?";
      condition.bindings.emplace_back(filter.filterValues[i].filterID);
    }
    condition.sql += ")";
    conditions.push_back(std::move(condition));
  }
  return conditions;
}

std::optional<OfflineReportStatement> OfflineReportHandler::getQueryFromSearchColumn(
    const SearchableColumn& column, const SearchableColumn* parentColumn) const {
  // Worked out before looking at the operator or the values, so a name that is no valid identifier
  // throws even when the column would give no clause.
  const std::string key =
      parentColumn ? getSubColumnName(column.linkName, parentColumn->linkName) : getColumnName(column.linkName);
  const SearchOperator op = column.searchCondition.operator_();
  const auto values = column.searchCondition.valueStrings();
  std::vector<OfflineReportStatement> clauses;
  if (isNumeric(column.type)) {
    // The range form needs exactly two values, which are bound in the order given: the first is
    // the lower bound and the second the upper.
    if (op == SearchOperator::between && values.size() == 2) {
      clauses.push_back({offlineNumber(key) + " BETWEEN " + offlineNumber("?") + " AND " + offlineNumber("?"),
                         {values[0], values[1]}});
    } else {
      // One clause per value, joined by OR further down. Without values the loop adds nothing and
      // the column puts no condition on the query.
      for (const auto& value : values) {
        if (auto comparison = offlineNumericComparison(op)) {
          clauses.push_back({offlineNumber(key) + *comparison + offlineNumber("?"), {value}});
        } else {
          clauses.push_back(offlineDefaultCondition(key, op, value));
        }
      }
    }
  } else if (column.type == ColumnType::decisionbox) {
    clauses.push_back({key + (op == SearchOperator::true_op ? " IS 'true'" : " IS 'false'"), {}});
  } else if (offlineOperatorTakesNoValue(op)) {
    // Gives one clause whatever values the search holds. The empty text matters only to operators
    // that reach the LIKE fallback, where it makes the pattern "%%", which any text matches.
    clauses.push_back(offlineDefaultCondition(key, op, std::string()));
  } else {
    for (const auto& value : values) clauses.push_back(offlineDefaultCondition(key, op, value));
  }
  // Without this, a column that gave no clause would add an empty pair of parentheses, which is
  // not valid SQL.
  if (clauses.empty()) return std::nullopt;
  OfflineReportStatement condition{"( ", {}};
  // Text and bindings are appended in the same pass, which keeps the n-th "?" in step with the
  // n-th value.
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (i > 0) condition.sql += " OR ";
    condition.sql += clauses[i].sql;
    for (auto& value : clauses[i].bindings) condition.bindings.push_back(std::move(value));
  }
  // The parentheses keep the ORs inside one column's condition, since `queryString` joins
  // conditions with AND, which binds tighter than OR.
  condition.sql += " )";
  return condition;
}

std::vector<OfflineReportStatement> OfflineReportHandler::getSearchQuery(const std::vector<SearchableColumn>& from) const {
  std::vector<OfflineReportStatement> conditions;
  for (const auto& column : from) {
    // The parent and its sub-columns give separate conditions, so a search on "home" and on its
    // "city" must both match. Sub-columns are visited even when the parent gives no condition of
    // its own.
    if (auto condition = getQueryFromSearchColumn(column, nullptr)) conditions.push_back(std::move(*condition));
    if (!column.searchedSubColumns) continue;
    for (const auto& sub : *column.searchedSubColumns) {
      if (auto condition = getQueryFromSearchColumn(sub, &column)) conditions.push_back(std::move(*condition));
    }
  }
  return conditions;
}

std::string OfflineReportHandler::getSortQuery(const std::vector<SortableColumn>& from) const {
  std::string items;
  for (const auto& column : from) {
    if (column.sortType == SortOrderType::none) continue;
    // The comma depends on what has been written, not on the index, because skipped columns would
    // otherwise leave a stray comma at the start.
    if (!items.empty()) items += ",";
    items += getColumnName(column.linkName) + (column.sortType == SortOrderType::ascending ? " ASC" : " DESC");
  }
  return items.empty() ? std::string() : "ORDER BY " + items;
}

// The returned tail begins with a space or is empty, so callers can attach it straight after the
// table name. Without query items it is empty, and the statement covers the whole table.
OfflineReportStatement OfflineReportHandler::queryString(const std::optional<ReportQueryItems>& from,
                                                         bool withSort) const {
  OfflineReportStatement tail;
  if (!from) return tail;
  std::vector<OfflineReportStatement> conditions;
  if (from->selectedFilters) appendOfflineConditions(conditions, getFilterConditions(*from->selectedFilters));
  if (from->searchedColumns) appendOfflineConditions(conditions, getSearchQuery(*from->searchedColumns));
  // Filters were collected before searches, and their values are bound in that same order. The
  // first condition opens with WHERE and the later ones with AND, so no WHERE appears when nothing
  // gave a condition.
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    tail.sql += i == 0 ? " WHERE " : " AND ";
    tail.sql += conditions[i].sql;
    for (auto& value : conditions[i].bindings) tail.bindings.push_back(std::move(value));
  }
  if (withSort && from->sortedColumns) {
    const std::string sort = getSortQuery(*from->sortedColumns);
    if (!sort.empty()) tail.sql += " " + sort;
  }
  return tail;
}

OfflineReportStatement OfflineReportHandler::totalRecordCount(const OfflineReportQueryItem& for_) const {
  // Shares `queryString` with `selectQuery`, so the count covers the same rows that the pages run
  // through. Sorting is left out because it cannot change a count, and the limit and starting
  // position are ignored.
  auto tail = queryString(for_.queryItems, false);
  return {"SELECT COUNT(*) AS rows_count FROM " + quotedSQLIdentifier(tableName()) + tail.sql, std::move(tail.bindings)};
}

OfflineReportStatement OfflineReportHandler::selectQuery(const OfflineReportQueryItem& for_) const {
  auto tail = queryString(for_.queryItems, true);
  // SQLite reads a negative LIMIT as no limit, so a negative request is raised to 0 and returns no
  // rows instead of the whole table.
  const std::int64_t limit = std::max<std::int64_t>(for_.limit, 0);
  // Turns a position counted from 1 into a number of rows to skip: 51 gives OFFSET 50, and both 1
  // and 0 give OFFSET 0.
  const std::int64_t offset = std::max<std::int64_t>(for_.fromIndex - 1, 0);
  return {"SELECT * FROM " + quotedSQLIdentifier(tableName()) + tail.sql + " LIMIT " + std::to_string(limit) +
              " OFFSET " + std::to_string(offset),
          std::move(tail.bindings)};
}

}  // namespace omcore
