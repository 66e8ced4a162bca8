#pragma once

// The records table of a list report kept for offline use: its name and columns, how a `Record`
// becomes a row and a row a `Record` again, and the page and count statements with their search,
// filter and sort parts. The handler runs nothing itself; the saved-report operations
// (SavedListReports.h) create the table, insert the rows and run the statements.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/model/ReportQueryItems.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

/// One page request against a list report kept offline.
struct OMCORE_API OfflineReportQueryItem {
  /// The search, filters and sorting to apply; none reads every record in stored order. Grouping
  /// and the selected custom filter play no part offline.
  std::optional<ReportQueryItems> queryItems;
  /// The position of the first record wanted, counted from 1.
  std::int64_t fromIndex = 1;
  /// The most records wanted.
  std::int64_t limit = 50;
};

/// A statement with its values: every search value and filter id is bound at a "?".
struct OMCORE_API OfflineReportStatement {
  std::string sql;
  std::vector<SQLValue> bindings;
};

/// The table of one report's records and the SQL over it. Identifiers (table, columns, "parent-sub"
/// columns, filter and sort columns) must pass `isValidSQLIdentifier` and are written quoted; the
/// operations that build SQL or the table spec throw `Error` holding
/// `SQLiteError::invalidIdentifier` for one that does not.
///
/// Every cell is a text and reads back exactly as written. Numeric columns (number, currency,
/// percentage, autonumber) are declared TEXT as well, so "10.50" stays "10.50"; their searches
/// (equal, not equal, the four comparisons, between) compare cell and value as numbers through
/// `om_number`, so "10.5" equals "10.50", "10.5" and "1.05e1", and not equal is its complement;
/// an empty cell, a cell that is no number and a value that is no number match neither.
class OMCORE_API OfflineReportHandler {
 public:
  explicit OfflineReportHandler(ListReport listReport);

  /// The report's owner, app link name and link name joined with "_", every "-" replaced by "_":
  /// "acme-ws", "sales-app", "all_orders" give "acme_ws_sales_app_all_orders". The table is
  /// recorded as the report's when it is made (see `saveReport`).
  static std::string tableName(const ComponentProtocol& component);
  /// `tableName` of the report's component; the empty text when the report has none.
  std::string tableName() const;

  /// "om_recordID" (NOT NULL), "om_conditionalFormattings", "om_customActions", "om_groupID".
  std::vector<ColumnSpec> defaultColumns() const;
  /// One column per report column (hidden ones included), in the report's order.
  std::vector<ColumnSpec> simpleColumns() const;
  /// "parent-sub" for each sub-column of each address or name column, in report order.
  std::vector<ColumnSpec> addressColumns() const;
  /// The table spec; throws `SQLiteError::invalidIdentifier` for a name that cannot be a column or
  /// table and `SQLiteError::invalidDefinition` for a repeated column name (compared as SQLite
  /// compares them, without ASCII case).
  TableDefinition table() const;

  /// The row of a record, every value a text, in the table's column order. A column the record
  /// has no value for stores the empty text.
  SQLRow sqlRecord(const Record& from) const;
  /// The bytes of text the report's records take as rows (`sqlRecord`): every cell's text, column
  /// names not counted. What a download adds to the disk with the page, give or take SQLite's own
  /// overhead.
  std::int64_t storedBytes() const;
  /// The record of a row: its id and one value per report column the row holds (a file value for
  /// a file, image, audio, video or signature column whose text reads as a URL, a text value
  /// otherwise). Sub-columns are not read back.
  Record record(const SQLRow& from) const;
  std::vector<Record> records(const std::vector<SQLRow>& from) const;

  /// TEXT for every column: `textValue` for the numeric kinds, `text` for the others.
  static SQLColumnType expectedType(const Column& column);
  /// Whether the column's values are compared as numbers in a search.
  static bool isNumeric(ColumnType type) noexcept;

  /// SELECT COUNT(*) AS rows_count over the query's search and filters.
  OfflineReportStatement totalRecordCount(const OfflineReportQueryItem& for_) const;
  /// SELECT * over the query's search, filters and sort, LIMIT limit OFFSET fromIndex − 1.
  OfflineReportStatement selectQuery(const OfflineReportQueryItem& for_) const;

  /// One condition per filter: the filter's column IN one "?" per selected value id.
  std::vector<OfflineReportStatement> getFilterConditions(const std::vector<Filter>& from) const;
  /// The quoted column name.
  static std::string getColumnName(const std::string& column);
  /// The quoted "parent-sub" column name.
  static std::string getSubColumnName(const std::string& column, const std::string& parentColumn);
  /// One column's condition, "( clause OR clause ... )", or nothing when it gives no clause.
  std::optional<OfflineReportStatement> getQueryFromSearchColumn(const SearchableColumn& column,
                                                                 const SearchableColumn* parentColumn) const;
  /// The conditions of every searched column and then of its searched sub-columns.
  std::vector<OfflineReportStatement> getSearchQuery(const std::vector<SearchableColumn>& from) const;
  /// "ORDER BY "a" ASC,"c" DESC", or the empty text when no column is sorted.
  std::string getSortQuery(const std::vector<SortableColumn>& from) const;

  const ListReport& listReport() const noexcept { return listReport_; }

 private:
  /// " WHERE ... ORDER BY ..." (or less) for the query items.
  OfflineReportStatement queryString(const std::optional<ReportQueryItems>& from, bool withSort) const;

  ListReport listReport_;
  /// The report's columns, shared by every value read back.
  std::vector<std::shared_ptr<const Column>> columns_;
};

}  // namespace omcore
