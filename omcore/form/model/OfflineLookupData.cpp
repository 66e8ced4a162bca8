/*
 * Turns one page of downloaded lookup options into a table definition and rows ready to store,
 * then hands both to the database manager in a single request. The definition is built first from
 * the headers, because its column count sets the width that the rows are fitted to. Date cells are
 * rewritten as text after that fitting, and the table is moved into the page last.
 */
#include "omcore/form/model/OfflineLookupData.h"

#include <charconv>
#include <set>
#include <utility>
#include <vector>

#include "omcore/core/DateFormatter.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/form/model/Form.h"

namespace omcore {

namespace {

// Date kinds fall to the default and get a text column, so a stored date such as "86400.0" keeps
// its exact spelling; a REAL column would turn it into a number.
SQLColumnType lookupDataColumnType(const LookupFieldDetails& fieldDetails, const std::string& header) {
  const auto found = fieldDetails.find(header);
  if (found == fieldDetails.end()) return SQLColumnType::textValue;
  switch (found->second.fieldType) {
    case FieldType::number:
    case FieldType::autoNumber:
      return SQLColumnType::integer;
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
      return SQLColumnType::decimalValue;
    default:
      return SQLColumnType::textValue;
  }
}

bool isLookupDateHeader(const LookupFieldDetails& fieldDetails, const std::string& header) {
  const auto found = fieldDetails.find(header);
  return found != fieldDetails.end() &&
         (found->second.fieldType == FieldType::date || found->second.fieldType == FieldType::dateTime);
}

}  // namespace

std::string lookupDataDateText(double secondsSince1970) {
  char buffer[400];  // a fixed-notation double needs up to 309 digits before the point
  // Without a precision argument `to_chars` writes the fewest digits that read back equal, so
  // 86400 gives "86400" with no point and the suffix is added below.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970, std::chars_format::fixed);
  if (error != std::errc()) return "0.0";
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::optional<TableDefinition> lookupDataTable(const Form& form, const FieldAccessPath& fieldAccessPath,
                                               const CSVModel& csvModel, const LookupFieldDetails& fieldDetails) {
  auto name = DynamicLookupTableName::forField(form, fieldAccessPath);
  if (!name) return std::nullopt;
  TableDefinition table{std::move(*name), {}};
  table.columns.reserve(csvModel.headers.size());
  for (const auto& header : csvModel.headers) {
    table.columns.push_back(ColumnSpec{header, lookupDataColumnType(fieldDetails, header)});
  }
  return table;
}

Promise<void> save(const std::shared_ptr<const DBManager>& manager, const Form& form,
                   const FieldAccessPath& fieldAccessPath, CSVModel csvModel,
                   const LookupFieldDetails& fieldDetails, std::int64_t index) {
  // A null manager throws straight from the call, while a field without a table name gives a
  // rejected promise, so a caller has to handle both ways of failing.
  if (!manager) throw Error(UsageError{"No database manager was given to an offline store operation"});
  auto table = lookupDataTable(form, fieldAccessPath, csvModel, fieldDetails);
  if (!table) return Promise<void>::rejected(Error(ResponseError::invalidString));

  // Positions are worked out once per page, so the header lookup is not repeated for each row.
  std::vector<std::size_t> dateColumns;
  for (std::size_t column = 0; column < csvModel.headers.size(); ++column) {
    if (isLookupDateHeader(fieldDetails, csvModel.headers[column])) dateColumns.push_back(column);
  }
  LookupDataPage page;
  page.rows = std::move(csvModel.values);
  const std::size_t width = table->columns.size();
  std::optional<DateFormatter> formatter;
  if (!dateColumns.empty()) {
    formatter.emplace();
    formatter->setDateFormat(form.dateFormat());
  }
  for (auto& row : page.rows) {
    // Cut and padded here already, so that every date column has a value to read.
    if (row.size() != width) row.resize(width);
    for (const std::size_t column : dateColumns) {
      // Text that does not parse as a date yields nothing and stays as it came, which includes the
      // "" that padding puts into short rows.
      if (auto date = formatter->date(row[column])) row[column] = lookupDataDateText(date->timeIntervalSince1970());
    }
  }
  page.table = std::move(*table);
  page.replacesTable = index < 1;
  page.appOwner = form.workSpaceName;
  page.appLinkName = form.appLinkName;
  page.linkName = form.linkName();
  return manager->saveLookupDataPage(std::move(page)).recover([](const Error& error) {
    // A table name taken by another component is told as such (nothing was touched); otherwise
    // the caller learns that the page was not stored, and what failed underneath stays here.
    if (error.is<FormError>()) throw error;
    throw Error(ResponseError::invalidString);
  });
}

}  // namespace omcore
