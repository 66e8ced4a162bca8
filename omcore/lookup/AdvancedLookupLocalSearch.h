#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/request/IntegrationSearchCriteria.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/reference/Choice.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/TableDefinition.h"
#include "omcore/workflow/WorkFlowFollowUps.h"

namespace omcore {

class DBManager;

/// The lookup data to keep for an advanced-lookup field: one key per record in `ids`, the record
/// members to keep in `columns` (column order) and the records (JSON objects), in record order.
struct OMCORE_API DBAL {
  std::vector<std::string> ids;
  std::vector<std::string> columns;
  std::vector<JSON> records;
};

/// One statement with its bound values: names are quoted identifiers in `text`, every value one
/// "?" bound from `bindings`, never part of the text.
struct OMCORE_API LookupSQLStatement {
  std::string text;
  std::vector<SQLValue> bindings;

  friend bool operator==(const LookupSQLStatement&, const LookupSQLStatement&) = default;
};

/// The tables and statements of the advanced-lookup search over data kept on the device.
///
/// Two kinds of table: the advanced-lookup table of a field of one open form (`uuid`), or of a form
/// kept offline (`uuid` ""), named by `getTableName()`: "AL", then "_" + the environment the host
/// selected ("stage", "development", "production") when it names one, then "_" + workspace + "_" +
/// app + "_" + form + "_" + field link name, then "_" + `uuid` when there is one; it holds "om_id"
/// and the kept record members as TEXT. The display-criteria table, "DC_" + that name, holds one
/// row per field: "uniqueKey" (the field's link name) and "data" (the display-field JSON as a BLOB).
///
/// Every name put into a statement passes `isValidSQLIdentifier` and is quoted; every search value
/// is bound. Conditions are parenthesised and joined with " AND ": `searchFilter` is a
/// `FormSearchOperator` raw value (0 equal "IS ?", 1 "IS NOT ?", 2–5 numeric ">", "<", ">=", "<="
/// through `om_number`, 6 empty, 7 not empty, 8–11 LIKE with "%", "_" and "\" escaped); a criterion
/// without one, or with one outside 0–11, adds no condition. For 2–5 the value is bound as a number
/// when the whole text reads as one in the C locale (`sqlNumberFromText`), and as NULL otherwise,
/// which matches nothing.
class OMCORE_API FormAdvanceLookUpDBUitil {
 public:
  /// Takes the component's names, the field and the form instance's identifier ("" for the tables
  /// of a form kept offline).
  FormAdvanceLookUpDBUitil(const ComponentBase& component, FieldAccessPath fieldAccessPath, std::string uuid);

  static constexpr const char* uniqueKey = "uniqueKey";
  static constexpr const char* dcDataColumnName = "data";
  static constexpr const char* omId = "om_id";

  const FieldAccessPath& fieldAccessPath() const noexcept { return fieldAccessPath_; }
  const std::string& uuid() const noexcept { return uuid_; }
  /// The field's link name (`FieldAccessPath::getLinkNameForV2`).
  std::string fieldLinkName() const;

  /// The advanced-lookup table's name (asks the host's delegate for the environment).
  std::string getTableName() const;
  /// "DC_" + `getTableName()`.
  std::string displayCriteriaTableName() const;

  /// The search of the advanced-lookup table: "SELECT "om_id",<display fields' link names> FROM
  /// <table> [WHERE (<condition>) AND (...)];", conditions keyed by `labelName`. Nothing when a name
  /// is not a valid identifier (nothing is to be run then).
  std::optional<LookupSQLStatement> searchDataFormQueryString(
      const std::vector<IntegrationSearchCriteria>& criteria,
      const std::vector<AdvancedLookupDisplayField>& displayCriteria) const;
  /// The search of a lookup-data table of a form kept offline: columns "Key" and the display fields'
  /// form component ids, conditions only of the criteria that have a `formComponentID`, keyed by it.
  std::optional<LookupSQLStatement> searchDataOfflineFormQueryString(
      const std::string& tableName, const std::vector<IntegrationSearchCriteria>& criteria,
      const std::vector<AdvancedLookupDisplayField>& displayCriteria) const;

  /// The display-criteria table: "uniqueKey" (text, primary key, NOT NULL, UNIQUE), "data" (blob).
  TableDefinition displayCriteriaTableSpec() const;
  /// REPLACE of the field's display-criteria row, `data` bound as a BLOB. Throws `Error` holding
  /// `SQLiteError::invalidIdentifier` for a name that cannot be one.
  LookupSQLStatement storeDisplayCriteriaJsonOffline(const Data& data) const;
  /// The read of the field's display-criteria blob; throws as `storeDisplayCriteriaJsonOffline`.
  LookupSQLStatement getDisplayCriteriafromDBQurey() const;
  /// The advanced-lookup table ("om_id" and `lookupData.columns`, all TEXT) and its rows: per id
  /// the id, then per column the record's member when it is a text and "" otherwise. Throws `Error`
  /// holding `SQLiteError::invalidIdentifier` for a name that cannot be one and
  /// `SQLiteError::invalidDefinition` for fewer records than ids, or a repeated column.
  std::pair<TableDefinition, std::vector<std::vector<std::string>>> storeDataForOnline(const DBAL& lookupData) const;

 private:
  std::string workSpaceName_;
  std::string appLinkName_;
  std::string linkName_;
  FieldAccessPath fieldAccessPath_;
  std::string uuid_;
};

/// One display line per result row, in row order: per display field its `separator`, then the
/// row's value in the column named by the field's `formComponentID` (`isOffline`) or
/// `fieldLinkName`, as text (a number as its shortest text, NULL and a missing column as nothing).
/// The key is the row's "om_id", else its "Key"; a row with neither is skipped. Both texts have
/// their HTML character references decoded.
OMCORE_API std::vector<Choice> constructDisplayData(const std::vector<SQLRow>& rows,
                                                    const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                                    bool isOffline);

// The operations over the database. Each takes the manager (null is a `UsageError`), runs its
// statements in one job on the database's queue and settles on the promise library's default
// queue.

/// Keeps `lookUpDatas` in the field's advanced-lookup table, made (and recorded for the clean-up)
/// when missing; a table that exists keeps its rows and gains these. Fulfils with true once every
/// row is in; rejects with a typed error, nothing stored, for a name that cannot be one, fewer
/// records than ids, or an existing table of that name the library did not make
/// (`OfflineError::createTableErrorForReport`).
OMCORE_API Promise<bool> storeAdvanceLookUpDataInDB(std::shared_ptr<const DBManager> manager,
                                                    const ComponentBase& component,
                                                    const FieldAccessPath& fieldAccessPath, DBAL lookUpDatas,
                                                    const std::string& uuid);
/// Drops the field's advanced-lookup table of `uuid` (and forgets it); with an empty `uuid`, the
/// field's display-criteria table. Dropping what is not there fulfils too.
OMCORE_API Promise<void> deleteStoredAdvanceLookUptable(std::shared_ptr<const DBManager> manager,
                                                        const ComponentBase& component,
                                                        const FieldAccessPath& fieldAccessPath,
                                                        const std::string& uuid);
/// The search of the field's advanced-lookup table of `uuid`, as display lines. A search that
/// cannot be built, or fails (no such table, no display fields), fulfils with [].
OMCORE_API Promise<std::vector<Choice>> fetchChoicesFromSearchCriteria(
    std::shared_ptr<const DBManager> manager, const ComponentBase& component, const FieldAccessPath& fieldAccessPath,
    const std::vector<IntegrationSearchCriteria>& criteria,
    const std::vector<AdvancedLookupDisplayField>& displayCriteria, const std::string& uuid);
/// The search of the lookup-data table `tableName` of a form kept offline, as display lines; []
/// as `fetchChoicesFromSearchCriteria`.
OMCORE_API Promise<std::vector<Choice>> fetchChoicesFromSearchCriteriaOffline(
    std::shared_ptr<const DBManager> manager, const ComponentBase& component, const FieldAccessPath& fieldAccessPath,
    const std::vector<IntegrationSearchCriteria>& criteria,
    const std::vector<AdvancedLookupDisplayField>& displayCriteria, const std::string& tableName);
/// Keeps the field's display-field JSON, replacing what was kept for it; true when written.
/// Rejects with the typed failure (a name that cannot be one, a database failure).
OMCORE_API Promise<bool> storeDisplayCriteriaJsonOffline(std::shared_ptr<const DBManager> manager,
                                                         const ComponentBase& component,
                                                         const FieldAccessPath& fieldAccessPath, Data data,
                                                         const std::string& uuid);
/// The display-field JSON kept for the field; rejects with `FormError::parsingError("Invalid Data")`
/// when none is kept (no table, no row, no blob).
OMCORE_API Promise<Data> getDisplayCriteriafromDB(std::shared_ptr<const DBManager> manager,
                                                  const ComponentBase& component,
                                                  const FieldAccessPath& fieldAccessPath, const std::string& uuid);

/// The store of advanced-lookup rows the script runs and submit replies hand over, over the
/// shared database (`DBManager::shared()` at each call): rows go to the field's table under the
/// form instance's identifier (`Form::getUniqueID()`, or the one given). Nothing waits; failures
/// go to the diagnostics ("lookup").
class OMCORE_API LocalAdvancedLookupStore final : public AdvancedLookupStore {
 public:
  void store(const Form& form, const FieldAccessPath& field, const std::vector<std::string>& choiceIds,
             const std::vector<std::string>& columnNames, const std::vector<JSON>& rows) override;
  void drop(const Form& form, const FieldAccessPath& field, const std::string& formUniqueID) override;
  void storeAddedRecord(const FormInfo& openingForm, const std::string& formUniqueID, const FieldAccessPath& field,
                        const std::string& recordId, const std::vector<std::string>& columnNames,
                        const JSON& row) override;
};

/// Installs a `LocalAdvancedLookupStore` (`installAdvancedLookupStore`) unless one is installed.
OMCORE_API void installAdvancedLookupTables();

}  // namespace omcore
