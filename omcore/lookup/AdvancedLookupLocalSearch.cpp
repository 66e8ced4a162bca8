/*
 * Keeps the rows of advanced-lookup fields in SQLite tables and answers searches on them locally.
 * FormAdvanceLookUpDBUitil derives table names, statements and rows; the free functions run these
 * on the database's queue and turn result rows into Choices, and LocalAdvancedLookupStore calls
 * them for a form without waiting for the outcome. A stored table is found again by its name, so
 * storing, searching and dropping need the same component, field, identifier and selected
 * environment. Online tables are read by link name with om_id as key, offline ones by component id
 * with Key.
 */
#include "omcore/lookup/AdvancedLookupLocalSearch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/report/model/SearchOperator.h"
#include "omcore/storage/AdvancedLookupTables.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLLike.h"
#include "omcore/storage/SQLNumber.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteDatabase.h"
#include "omcore/storage/SQLiteError.h"
#include "omcore/storage/internal/GeneratedTables.h"

namespace omcore {

namespace {

// Throws at once instead of rejecting a promise, so a caller's catchError does not see a missing
// manager. The reference is valid only while the caller's shared_ptr lives, which is why the
// functions below use it to reach the database and do not capture it in their closures.
const DBManager& advancedLookupManager(const std::shared_ptr<const DBManager>& manager) {
  if (!manager) throw Error(UsageError{"No database manager was given to an advanced-lookup table operation"});
  return *manager;
}

// A condition's bound value for the number comparisons: the number, or NULL (matches nothing).
SQLValue advancedLookupNumber(const std::string& value) {
  if (const auto number = sqlNumberFromText(value)) return *number;
  return nullptr;
}

/// One criterion's condition on the quoted column `key`, its values appended to `bindings`;
/// nothing for a criterion without an operator or with one outside 0–11.
std::optional<std::string> advancedLookupCondition(const std::string& key, std::optional<std::int64_t> searchFilter,
                                                   const std::string& value, std::vector<SQLValue>& bindings) {
  // Both early returns come before anything is bound. Each branch below adds one value for its one
  // placeholder, or none for empty and not_empty, so the bindings stay in step with the question
  // marks in the final text.
  if (!searchFilter) return std::nullopt;
  const auto op = formSearchOperatorFromRawValue(*searchFilter);
  if (!op) return std::nullopt;
  // For the value "ab", contains binds "%ab%", starts_with "ab%" and ends_with "%ab". The ESCAPE
  // clause makes the backslash the escape character in that pattern. A NULL cell matches neither
  // LIKE nor NOT LIKE, so not_contains leaves out rows without a value.
  const auto like = [&](const char* keyword, bool leading, bool trailing) {
    bindings.emplace_back((leading ? "%" : "") + sqlLikeLiteral(value) + (trailing ? "%" : ""));
    return key + keyword + " ? ESCAPE '\\'";
  };
  // The cell goes through the SQL function so that both sides compare as numbers: as text, "10"
  // would sort before "9". That function must exist on the connection that runs the query.
  const auto numeric = [&](const char* comparison) {
    bindings.push_back(advancedLookupNumber(value));
    return std::string(sqlNumberFunctionName) + "(" + key + ") " + comparison + " ?";
  };
  switch (*op) {
    case FormSearchOperator::equal:
      bindings.emplace_back(value);
      return key + " IS ?";
    case FormSearchOperator::not_equal:
      bindings.emplace_back(value);
      // IS NOT treats NULL as an ordinary value: a NULL cell passes not_equal for "x", while !=
      // would give NULL and lose the row.
      return key + " IS NOT ?";
    case FormSearchOperator::greater_than:
      return numeric(">");
    case FormSearchOperator::less_than:
      return numeric("<");
    case FormSearchOperator::greater_equal:
      return numeric(">=");
    case FormSearchOperator::less_equal:
      return numeric("<=");
    case FormSearchOperator::empty:
      return key + " IS NULL OR " + key + " == ''";
    case FormSearchOperator::not_empty:
      return key + " IS NOT NULL AND " + key + " != ''";
    case FormSearchOperator::contains:
      return like(" LIKE", true, true);
    case FormSearchOperator::not_contains:
      return like(" NOT LIKE", true, true);
    case FormSearchOperator::starts_with:
      return like(" LIKE", false, true);
    case FormSearchOperator::ends_with:
      return like(" LIKE", true, false);
  }
  return std::nullopt;
}

/// "SELECT <columns> FROM <table>[ WHERE (c1) AND (c2)];"; nothing when a name is not an identifier.
/// `keyOf` gives a criterion's column name, or nothing when the criterion takes no part.
template <class KeyOf>
std::optional<LookupSQLStatement> advancedLookupSelect(const std::string& keyColumn,
                                                       const std::vector<std::string>& displayColumns,
                                                       const std::string& table,
                                                       const std::vector<IntegrationSearchCriteria>& criteria,
                                                       const KeyOf& keyOf) {
  // One bad name gives up the whole statement instead of skipping that part, since a search
  // without one of its filters would return too many rows. keyColumn is not checked, as both
  // callers pass a fixed name.
  if (!isValidSQLIdentifier(table)) return std::nullopt;
  LookupSQLStatement statement;
  std::string conditions;
  for (const auto& criterion : criteria) {
    const std::optional<std::string> name = keyOf(criterion);
    if (!name) continue;
    if (!isValidSQLIdentifier(*name)) return std::nullopt;
    const auto condition = advancedLookupCondition(quotedSQLIdentifier(*name), criterion.searchFilter,
                                                   criterion.searchValue, statement.bindings);
    if (!condition) continue;
    // Parenthesised: "a IS NULL OR a == ''" joined by AND would otherwise bind as a OR (b AND c).
    conditions += (conditions.empty() ? "(" : " AND (") + *condition + ")";
  }
  std::string columns = quotedSQLIdentifier(keyColumn) + ",";
  bool first = true;
  for (const auto& column : displayColumns) {
    if (!isValidSQLIdentifier(column)) return std::nullopt;
    columns += (first ? "" : ",") + quotedSQLIdentifier(column);
    first = false;
  }
  // With key om_id, columns a and b, table t and the criteria a equal and b not_equal, the text
  // before quoting is: SELECT om_id,a,b FROM t WHERE (a IS ?) AND (b IS NOT ?);
  statement.text = "SELECT " + columns + " FROM " + quotedSQLIdentifier(table) +
                   (conditions.empty() ? "" : " WHERE " + conditions) + ";";
  return statement;
}

/// A cell as display text: a text as it is, a number as its shortest text, nothing otherwise.
std::string advancedLookupCellText(const SQLValue* value) {
  if (value == nullptr) return {};
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(value)) return std::to_string(*number);
  if (const auto* real = std::get_if<double>(value)) {
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, so 2.50 becomes "2.5"
    // and 3.0 becomes "3". It adds no terminator, hence the end taken from result.ptr, and 64
    // bytes are enough for a double in this form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *real);
    return std::string(buffer, result.ptr);
  }
  return {};
}

/// The key of a result row: "om_id", else "Key", as text; nothing when neither holds a value.
std::optional<std::string> advancedLookupRowKey(const SQLRow& row) {
  // Online tables carry om_id and offline ones Key, so one loop serves both. A NULL or a blob
  // moves on to the next column, but an empty text counts as a key.
  for (const char* column : {FormAdvanceLookUpDBUitil::omId, "Key"}) {
    const SQLValue* value = row.find(column);
    if (value == nullptr || std::holds_alternative<std::nullptr_t>(*value) || std::holds_alternative<Data>(*value)) {
      continue;
    }
    return advancedLookupCellText(value);
  }
  return std::nullopt;
}

/// Runs a search on the database's queue: [] when it could not be built or fails.
Promise<std::vector<Choice>> runAdvancedLookupSearch(const DBManager& manager,
                                                     std::optional<LookupSQLStatement> statement,
                                                     std::vector<AdvancedLookupDisplayField> displayCriteria,
                                                     bool isOffline) {
  if (!statement) {
    return Promise<std::vector<Choice>>::fulfilled(std::vector<Choice>{}).map([](std::vector<Choice> none) { return none; });
  }
  // The statement and display fields are moved into the closures, which may run after this
  // function has returned. recover stands last so that it also covers an error thrown while the
  // rows are mapped; the caller cannot tell a failure from a search without matches.
  return manager.database()
      .perform([statement = std::move(*statement)](SQLiteConnection& connection) {
        return connection.query(statement.text, statement.bindings);
      })
      .map([displayCriteria = std::move(displayCriteria), isOffline](const std::vector<SQLRow>& rows) {
        return constructDisplayData(rows, displayCriteria, isOffline);
      })
      .recover([](const Error&) { return std::vector<Choice>{}; });
}

/// The environment the host's delegate selects, if any: part of the advanced-lookup tables' names.
std::optional<Environment> selectedEnvironment() {
  // Asked afresh for each table name, so rows stored under one environment are not found after the
  // host selects another. Without a manager or a delegate the names are built with no environment.
  if (const auto manager = SDKManager::shared()) {
    if (const auto delegate = manager->sdkDelegate()) return delegate->selectedEnvironment();
  }
  return std::nullopt;
}

/// The form the component names: the owner of its advanced-lookup and display-criteria tables.
detail::TableOwner advancedLookupOwner(const ComponentBase& component) {
  return detail::TableOwner::form(component.workSpaceName(), component.appLinkName(), component.linkName());
}

}  // namespace

FormAdvanceLookUpDBUitil::FormAdvanceLookUpDBUitil(const ComponentBase& component, FieldAccessPath fieldAccessPath,
                                                   std::string uuid)
    : workSpaceName_(component.workSpaceName()),
      appLinkName_(component.appLinkName()),
      linkName_(component.linkName()),
      fieldAccessPath_(std::move(fieldAccessPath)),
      uuid_(std::move(uuid)) {}

std::string FormAdvanceLookUpDBUitil::fieldLinkName() const { return FieldAccessPath::getLinkNameForV2(fieldAccessPath_); }

std::string FormAdvanceLookUpDBUitil::getTableName() const {
  return detail::GeneratedTableNames::advancedLookup(selectedEnvironment(), workSpaceName_, appLinkName_, linkName_,
                                                     fieldLinkName(), uuid_);
}

std::string FormAdvanceLookUpDBUitil::displayCriteriaTableName() const {
  return detail::GeneratedTableNames::displayCriteria(selectedEnvironment(), workSpaceName_, appLinkName_, linkName_,
                                                      fieldLinkName(), uuid_);
}

// Conditions use a criterion's labelName and the selected columns use fieldLinkName. Both have to
// be among the columns storeDataForOnline created for the search to read the stored values.
std::optional<LookupSQLStatement> FormAdvanceLookUpDBUitil::searchDataFormQueryString(
    const std::vector<IntegrationSearchCriteria>& criteria,
    const std::vector<AdvancedLookupDisplayField>& displayCriteria) const {
  std::vector<std::string> columns;
  for (const auto& field : displayCriteria) columns.push_back(field.fieldLinkName);
  return advancedLookupSelect(omId, columns, getTableName(), criteria,
                              [](const IntegrationSearchCriteria& criterion) -> std::optional<std::string> {
                                return criterion.labelName;
                              });
}

// Searches a table that the caller names, so neither the uuid nor the field of this object matters
// here.
std::optional<LookupSQLStatement> FormAdvanceLookUpDBUitil::searchDataOfflineFormQueryString(
    const std::string& tableName, const std::vector<IntegrationSearchCriteria>& criteria,
    const std::vector<AdvancedLookupDisplayField>& displayCriteria) const {
  std::vector<std::string> columns;
  for (const auto& field : displayCriteria) columns.push_back(field.formComponentID);
  return advancedLookupSelect("Key", columns, tableName, criteria,
                              [](const IntegrationSearchCriteria& criterion) { return criterion.formComponentID; });
}

TableDefinition FormAdvanceLookUpDBUitil::displayCriteriaTableSpec() const {
  return TableDefinition{displayCriteriaTableName(),
                         {ColumnSpec{uniqueKey, SQLColumnType::text, true, true, true, false},
                          ColumnSpec{dcDataColumnName, SQLColumnType::blob, false, false, false, false}}};
}

// REPLACE removes an earlier row only on a uniqueness conflict, so keeping one row per field
// relies on the constraints displayCriteriaTableSpec puts on uniqueKey. The field link name
// written here is the value getDisplayCriteriafromDBQurey looks for.
LookupSQLStatement FormAdvanceLookUpDBUitil::storeDisplayCriteriaJsonOffline(const Data& data) const {
  return LookupSQLStatement{"REPLACE INTO " + quotedSQLIdentifier(displayCriteriaTableName()) + " (" +
                                quotedSQLIdentifier(uniqueKey) + "," + quotedSQLIdentifier(dcDataColumnName) +
                                ") VALUES (?,?);",
                            {SQLValue(fieldLinkName()), SQLValue(data)}};
}

LookupSQLStatement FormAdvanceLookUpDBUitil::getDisplayCriteriafromDBQurey() const {
  return LookupSQLStatement{"SELECT " + quotedSQLIdentifier(dcDataColumnName) + " FROM " +
                                quotedSQLIdentifier(displayCriteriaTableName()) + " WHERE " +
                                quotedSQLIdentifier(uniqueKey) + " = ?;",
                            {SQLValue(fieldLinkName())}};
}

// Works in memory and throws an Error for a bad definition. Each row starts with the id and then
// follows lookupData.columns, the same order as spec.columns, so that values and column names line
// up in the insert: id "7", column Name and record {"Name":"Ann"} give the row "7", "Ann".
std::pair<TableDefinition, std::vector<std::vector<std::string>>> FormAdvanceLookUpDBUitil::storeDataForOnline(
    const DBAL& lookupData) const {
  TableDefinition spec{getTableName(), {ColumnSpec{omId, SQLColumnType::textValue}}};
  for (const auto& column : lookupData.columns) spec.columns.push_back(ColumnSpec{column, SQLColumnType::textValue});
  (void)createTableStatement(spec);  // names and repeated columns refused here, before any statement
  // The loop below reads records by the index of an id, so 3 ids with 2 records are refused.
  // Surplus records are ignored: 2 ids with 3 records give 2 rows.
  if (lookupData.records.size() < lookupData.ids.size()) {
    throw Error(SQLiteError::invalidDefinition("advanced-lookup data has " + std::to_string(lookupData.ids.size()) +
                                               " ids but " + std::to_string(lookupData.records.size()) +
                                               " records"));
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(lookupData.ids.size());
  for (std::size_t index = 0; index < lookupData.ids.size(); ++index) {
    const JSON& record = lookupData.records[index];
    std::vector<std::string> row{lookupData.ids[index]};
    for (const auto& column : lookupData.columns) {
      // For a non-object record end() only fills the variable, and the test below skips it. A
      // member that is missing or not a string is stored as empty text, so {"Qty":5} gives "" for
      // Qty.
      const auto member = record.is_object() ? record.find(column) : record.end();
      row.push_back(record.is_object() && member != record.end() && member->is_string() ? member->get<std::string>()
                                                                                        : std::string());
    }
    rows.push_back(std::move(row));
  }
  return {std::move(spec), std::move(rows)};
}

// Builds each choice's label by putting a field's separator before its text, the first field
// included. With separators "" and " - " and the cells "Ann" and "Paris" the label is "Ann -
// Paris"; an empty second cell leaves "Ann - ". isOffline must match the statement that produced
// the rows, since it decides by which names the cells are looked up.
std::vector<Choice> constructDisplayData(const std::vector<SQLRow>& rows,
                                         const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                         bool isOffline) {
  std::vector<Choice> choices;
  choices.reserve(rows.size());
  for (const auto& row : rows) {
    std::string line;
    for (const auto& field : displayCriteria) {
      line += field.separator;
      line += advancedLookupCellText(row.find(isOffline ? field.formComponentID : field.fieldLinkName));
    }
    const auto key = advancedLookupRowKey(row);
    // A choice needs a key to be identified, so such a row is left out and the result may be
    // shorter than rows.
    if (!key) continue;
    choices.emplace_back(*key, line);
  }
  return choices;
}

Promise<bool> storeAdvanceLookUpDataInDB(std::shared_ptr<const DBManager> manager, const ComponentBase& component,
                                         const FieldAccessPath& fieldAccessPath, DBAL lookUpDatas,
                                         const std::string& uuid) {
  const DBManager& database = advancedLookupManager(manager);
  std::optional<std::pair<TableDefinition, std::vector<std::vector<std::string>>>> table;
  // The rows are built before the database is involved, and an Error from storeDataForOnline
  // becomes a rejected promise, so callers handle it like a database error.
  try {
    table = FormAdvanceLookUpDBUitil(component, fieldAccessPath, uuid).storeDataForOnline(lookUpDatas);
  } catch (const Error& error) {
    return Promise<bool>::rejected(error);
  }
  return database.database()
      .perform([table = std::move(*table)](SQLiteConnection& connection) {
        std::vector<std::string> columns;
        for (const auto& column : table.first.columns) columns.push_back(column.name);
        // One transaction keeps the table and its rows together, so a failed insert does not leave
        // a table without its rows. Immediate mode takes SQLite's write lock at the start rather
        // than at the first write.
        connection.transaction(TransactionMode::immediate, [&] {
          createRecordedAdvancedLookupTable(connection, table.first);
          connection.insertTexts(table.first.name, columns, table.second);
        });
        return true;
      })
      .map([](bool stored) { return stored; });
}

Promise<void> deleteStoredAdvanceLookUptable(std::shared_ptr<const DBManager> manager, const ComponentBase& component,
                                             const FieldAccessPath& fieldAccessPath, const std::string& uuid) {
  const DBManager& database = advancedLookupManager(manager);
  const FormAdvanceLookUpDBUitil util(component, fieldAccessPath, uuid);
  // An empty uuid selects the display-criteria table and any other value the row table. The two
  // are dropped by different calls because they are recorded by different calls when they are
  // created.
  const bool displayCriteria = uuid.empty();
  std::string name = displayCriteria ? util.displayCriteriaTableName() : util.getTableName();
  return database.database()
      .perform([name = std::move(name), displayCriteria, owner = advancedLookupOwner(component)](
                   SQLiteConnection& connection) {
        // Only a table made for this form goes: a namesake of another component or of the
        // library stays.
        if (displayCriteria) {
          detail::GeneratedTableOwners::dropOwned(connection, name, owner);
        } else {
          dropRecordedAdvancedLookupTable(connection, name);
        }
      })
      .map([] {});
}

Promise<std::vector<Choice>> fetchChoicesFromSearchCriteria(
    std::shared_ptr<const DBManager> manager, const ComponentBase& component, const FieldAccessPath& fieldAccessPath,
    const std::vector<IntegrationSearchCriteria>& criteria,
    const std::vector<AdvancedLookupDisplayField>& displayCriteria, const std::string& uuid) {
  const DBManager& database = advancedLookupManager(manager);
  // displayCriteria goes in twice, once to choose the selected columns and once to label the rows;
  // the two have to be the same list. false makes the labels read cells by fieldLinkName, as this
  // query selects them.
  return runAdvancedLookupSearch(
      database, FormAdvanceLookUpDBUitil(component, fieldAccessPath, uuid).searchDataFormQueryString(criteria, displayCriteria),
      displayCriteria, false);
}

Promise<std::vector<Choice>> fetchChoicesFromSearchCriteriaOffline(
    std::shared_ptr<const DBManager> manager, const ComponentBase& component, const FieldAccessPath& fieldAccessPath,
    const std::vector<IntegrationSearchCriteria>& criteria,
    const std::vector<AdvancedLookupDisplayField>& displayCriteria, const std::string& tableName) {
  const DBManager& database = advancedLookupManager(manager);
  // The empty uuid has no effect, because the offline statement uses tableName; true switches the
  // labels to formComponentID.
  return runAdvancedLookupSearch(database,
                                 FormAdvanceLookUpDBUitil(component, fieldAccessPath, "")
                                     .searchDataOfflineFormQueryString(tableName, criteria, displayCriteria),
                                 displayCriteria, true);
}

Promise<bool> storeDisplayCriteriaJsonOffline(std::shared_ptr<const DBManager> manager, const ComponentBase& component,
                                              const FieldAccessPath& fieldAccessPath, Data data,
                                              const std::string& uuid) {
  const DBManager& database = advancedLookupManager(manager);
  const FormAdvanceLookUpDBUitil util(component, fieldAccessPath, uuid);
  std::optional<LookupSQLStatement> statement;
  try {
    statement = util.storeDisplayCriteriaJsonOffline(data);
  } catch (const Error& error) {
    return Promise<bool>::rejected(error);
  }
  return database.database()
      .perform([spec = util.displayCriteriaTableSpec(), statement = std::move(*statement),
                owner = advancedLookupOwner(component)](SQLiteConnection& connection) {
        // The ownership claim, the table and the row share one transaction, so a failure does not
        // leave a claim without its table. The claim comes first, before anything is created or
        // written under the name.
        connection.transaction(TransactionMode::immediate, [&] {
          detail::GeneratedTableOwners::claim(connection, spec.name, detail::GeneratedTableKind::displayCriteria, owner,
                                              detail::formTableTaken(spec.name));
          connection.createTable(spec);
          connection.execute(statement.text, statement.bindings);
        });
        return true;
      })
      .map([](bool stored) { return stored; });
}

Promise<Data> getDisplayCriteriafromDB(std::shared_ptr<const DBManager> manager, const ComponentBase& component,
                                       const FieldAccessPath& fieldAccessPath, const std::string& uuid) {
  const DBManager& database = advancedLookupManager(manager);
  const FormAdvanceLookUpDBUitil util(component, fieldAccessPath, uuid);
  // The one error for no table, no row and no readable bytes, so callers can tell missing criteria
  // from a failure of the query, which reaches them unchanged.
  const auto invalid = [] { return Error(FormError::parsingError("Invalid Data")); };
  std::optional<LookupSQLStatement> statement;
  std::string table = util.displayCriteriaTableName();
  try {
    statement = util.getDisplayCriteriafromDBQurey();
  } catch (const Error&) {
    return Promise<Data>::rejected(invalid());
  }
  return database.database()
      .perform([statement = std::move(*statement), table = std::move(table)](SQLiteConnection& connection) {
        std::optional<Data> bytes;
        // No table means nothing was kept; any other failure is the database's and stays one.
        if (!connection.tableExists(table)) return bytes;
        const auto rows = connection.query(statement.text, statement.bindings);
        if (!rows.empty()) bytes = rows.front().getIf<Data>(FormAdvanceLookUpDBUitil::dcDataColumnName);
        return bytes;
      })
      .map([invalid](const std::optional<Data>& bytes) {
        if (!bytes) throw invalid();
        return *bytes;
      });
}

// Does not wait for the rows to be written; a rejected store is only logged. The table is named by
// form.getUniqueID(), so drop and storeAddedRecord reach it only when given that same identifier.
void LocalAdvancedLookupStore::store(const Form& form, const FieldAccessPath& field,
                                     const std::vector<std::string>& choiceIds,
                                     const std::vector<std::string>& columnNames, const std::vector<JSON>& rows) {
  storeAdvanceLookUpDataInDB(DBManager::shared(), FormComponent(form), field, DBAL{choiceIds, columnNames, rows},
                             form.getUniqueID())
      .catchError([](const Error& error) { detail::warn("lookup", "advanced-lookup rows not kept: " + error.description()); })
      .discardResult();
}

void LocalAdvancedLookupStore::drop(const Form& form, const FieldAccessPath& field, const std::string& formUniqueID) {
  // An empty identifier would name the field's display criteria of the form kept offline.
  if (formUniqueID.empty()) return;
  deleteStoredAdvanceLookUptable(DBManager::shared(), FormComponent(form), field, formUniqueID)
      .catchError([](const Error& error) { detail::warn("lookup", "advanced-lookup rows not dropped: " + error.description()); })
      .discardResult();
}

// Passes the record as lists of one id and one row, which meets the length check in
// storeDataForOnline. openingForm and formUniqueID must be those of the form whose table is to
// take the row.
void LocalAdvancedLookupStore::storeAddedRecord(const FormInfo& openingForm, const std::string& formUniqueID,
                                                const FieldAccessPath& field, const std::string& recordId,
                                                const std::vector<std::string>& columnNames, const JSON& row) {
  storeAdvanceLookUpDataInDB(DBManager::shared(), openingForm, field, DBAL{{recordId}, columnNames, {row}},
                             formUniqueID)
      .catchError([](const Error& error) { detail::warn("lookup", "added record not kept: " + error.description()); })
      .discardResult();
}

// Can be called repeatedly: a LocalAdvancedLookupStore, or a type derived from it, that is already
// installed stays, and another store is replaced. The mutex makes the check and the installation
// one step among concurrent callers of this function; it does not cover direct calls to
// installAdvancedLookupStore.
void installAdvancedLookupTables() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (std::dynamic_pointer_cast<LocalAdvancedLookupStore>(installedAdvancedLookupStore())) return;
  installAdvancedLookupStore(std::make_shared<LocalAdvancedLookupStore>());
}

}  // namespace omcore
