#pragma once

// The tables the library makes from the platform's names (internal: not installed, not in the
// umbrella header): the one place that makes their names, and the record of which component owns
// which of them.
//
// A name made from a workspace, an app and a component can be the name of another component's
// table or of one of the library's own tables ("om" + "offline" + "component" is the registry).
// So every made table is recorded with its owner when it is made, and only its owner may widen,
// write or drop it; a name that is the library's, another's, or that of a table nobody recorded is
// refused before anything is created, altered or dropped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Environment.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/storage/SQLiteConnection.h"

namespace omcore::detail {

/// What a made table holds.
enum class GeneratedTableKind {
  /// A form's stored entries, one row each.
  formEntries,
  /// The rows of one subform field of a form's stored entries.
  subFormRows,
  /// The records of a list report kept offline.
  reportRecords,
  /// The options of one lookup field of a form kept offline.
  lookupData,
  /// The rows of an advanced lookup field delivered while a form is open.
  advancedLookup,
  /// The display fields of an advanced lookup field of a form kept offline.
  displayCriteria,
};

/// "form_entries", "subform_rows", "report_records", "lookup_data", "advanced_lookup",
/// "display_criteria": the kind as the owner record stores it.
std::string_view rawValue(GeneratedTableKind kind) noexcept;
/// The kind of a stored text; nothing for any other text.
std::optional<GeneratedTableKind> generatedTableKind(std::string_view raw) noexcept;

/// The component a made table belongs to: a form or a report, by its names as the platform gives
/// them.
struct TableOwner {
  enum class Kind { form, report };
  Kind kind = Kind::form;
  std::string appOwner;
  std::string appLinkName;
  std::string linkName;

  static TableOwner form(std::string appOwner, std::string appLinkName, std::string linkName);
  static TableOwner report(std::string appOwner, std::string appLinkName, std::string linkName);
  /// "form acme/crm/lead", "report acme/crm/lead_4711".
  std::string description() const;

  friend bool operator==(const TableOwner&, const TableOwner&) = default;
};

/// Every table name the library makes from the platform's names, one function per kind of table.
/// Each reader and writer of such a table takes its name from here. The names are those the
/// library has always given, so a data folder written before opens and reads the same.
struct GeneratedTableNames {
  GeneratedTableNames() = delete;

  /// One name part with "-" written "--" and "_" written "-_", so that the single "_" between the
  /// parts of a name never occurs inside one; nothing for an empty part or one holding anything
  /// but ASCII letters, digits, "_" and "-".
  static std::optional<std::string> escapedPart(std::string_view part);

  /// A form's entry table: the escaped workspace, app and form link name joined by "_"
  /// ("acme", "crm", "lead" give "acme_crm_lead"; "field-service", "Site_Visit" give
  /// "field--service_Site-_Visit"). Nothing when a part cannot be escaped or the name is too long.
  static std::optional<std::string> formEntries(std::string_view workSpaceName, std::string_view appLinkName,
                                                std::string_view formLinkName);
  /// The rows table of a subform field: the entry table, "_", the subform's component id.
  static std::optional<std::string> subFormRows(std::string_view entryTable, std::int64_t subFormCompId);
  /// A list report's records table: workspace, app and report link name joined by "_", every "-"
  /// then written "_" (nothing escaped: "acme-ws", "sales-app", "all_orders" give
  /// "acme_ws_sales_app_all_orders"). Not checked: the caller refuses a name that is no identifier.
  static std::string reportRecords(std::string_view workSpaceName, std::string_view appLinkName,
                                   std::string_view reportLinkName);
  /// A lookup field of the main form: "om_main_" + the escaped workspace, app, field link name and
  /// field component id joined by "_"; nothing when a part cannot be escaped or it is too long.
  static std::optional<std::string> lookupDataOfMainForm(std::string_view workSpaceName, std::string_view appLinkName,
                                                         std::string_view fieldLinkName, std::int64_t fieldCompId);
  /// A lookup field of a subform's rows: "om_subform_" + the escaped workspace, app, form link
  /// name, subform component id and field component id joined by "_".
  static std::optional<std::string> lookupDataOfSubForm(std::string_view workSpaceName, std::string_view appLinkName,
                                                        std::string_view formLinkName, std::int64_t subFormCompId,
                                                        std::int64_t fieldCompId);
  /// An advanced lookup field's table: "AL", "_" + the environment when one is selected, then "_"
  /// + workspace + "_" + app + "_" + form link name + "_" + the field's link name (a subform
  /// field's "<subform>.<field>" written "<subform>-<field>", since "." is no identifier
  /// character), and "_" + `uuid` when it is not empty. Not escaped, not checked.
  static std::string advancedLookup(std::optional<Environment> environment, std::string_view workSpaceName,
                                    std::string_view appLinkName, std::string_view formLinkName,
                                    std::string_view fieldLinkName, std::string_view uuid);
  /// The display fields of an advanced lookup field: "DC_" + the advanced-lookup table name of the
  /// same names and `uuid` (a form kept offline has the empty `uuid`).
  static std::string displayCriteria(std::optional<Environment> environment, std::string_view workSpaceName,
                                     std::string_view appLinkName, std::string_view formLinkName,
                                     std::string_view fieldLinkName, std::string_view uuid);

  /// The library's own tables: "om_offline_component", "om_offline_component_meta",
  /// "om_offline_record_action", "om_mintara_meta", "om_application_tables",
  /// "om_advanced_lookup_tables", "offline_app_tables", "image_cache_table" and the owner record
  /// "om_table_owners".
  static const std::vector<std::string_view>& libraryTables();
  /// Whether `name` is one of them, in any letter case (SQLite names tables without regard to
  /// ASCII case).
  static bool isLibraryTable(std::string_view name) noexcept;
};

/// The advanced-lookup fields of a form kept offline, read from a definition the offline stores
/// keep for it (the platform's form reply, as "om_offline_component_meta" and the registry's
/// "meta_json" hold it), each by the link name its tables are named with ("Customer"; a subform's
/// field "Items.Site"). Throws `Error` when the definition does not read.
using StoredFormAdvancedLookupFields =
    std::function<std::vector<std::string>(const TableOwner& form, const Data& storedDefinition)>;

/// Installs the reader the first open takes a form's advanced-lookup fields from. Storage reads no
/// form: the layer that does installs it (`installOfflineFormsIntoStorage`, at configuring, before
/// the database starts). Null removes it; without one the first open records no display-criteria
/// table. Thread-safe.
void installStoredFormAdvancedLookupFields(StoredFormAdvancedLookupFields reader);

/// One made table as recorded.
struct OwnedTable {
  std::string name;
  GeneratedTableKind kind = GeneratedTableKind::formEntries;
  TableOwner owner;
};

/// The record of which component owns which made table: "om_table_owners", one row per table
/// ("table_name" text primary key compared without regard to ASCII case, "table_kind",
/// "owner_kind" "form" or "report", "app_owner", "app_link_name", "link_name"). A row is written
/// in the transaction that makes the table and deleted in the one that drops it. Every operation
/// runs on the connection given, inside the caller's transaction when there is one, and throws
/// `Error` on database failures.
///
/// The advanced-lookup tables have their own record ("om_advanced_lookup_tables", see
/// AdvancedLookupTables.h); they are not listed here, and a name listed there counts as a table
/// that exists without a row here.
struct GeneratedTableOwners {
  GeneratedTableOwners() = delete;

  static constexpr const char* table = "om_table_owners";

  /// Creates the record when it does not exist. Creating it is the first open of a data folder
  /// written before the record existed: in the same transaction, each existing made table is
  /// recorded as owned by the registered component (in "om_offline_component" or
  /// "om_offline_component_meta") whose names make it, the forms' tables first (entry and subform
  /// tables, lookup-data tables recorded for the form's registration or named after it, and the
  /// display-criteria tables of the advanced-lookup fields its stored definition gives, by their
  /// exact names, see `installStoredFormAdvancedLookupFields`), then the reports' records tables. A
  /// table none of them makes, or a display-criteria name that the definitions of two forms make,
  /// stays unrecorded, and so is never dropped or altered by any of them.
  static void createTable(SQLiteConnection& connection);

  /// The row of `name`, compared without regard to ASCII case; nothing when none.
  static std::optional<OwnedTable> find(SQLiteConnection& connection, std::string_view name);
  /// The rows of one kind, in the order recorded.
  static std::vector<OwnedTable> list(SQLiteConnection& connection, GeneratedTableKind kind);

  /// Throws `refusal`, touching nothing, unless `owner` may make, widen or write `name` as a table
  /// of `kind`: refused when the name is one of the library's tables, is recorded for another
  /// owner or kind, or names something that exists (a table, view, index or trigger) without being
  /// recorded. A name that is neither recorded nor there passes. Throws
  /// `SQLiteError::invalidIdentifier` for a name that cannot be a table name.
  static void check(SQLiteConnection& connection, const std::string& name, GeneratedTableKind kind,
                    const TableOwner& owner, const Error& refusal);
  /// `check`, then records `name` for `owner` when it is not recorded yet: call it in the
  /// transaction that creates the table, before creating it.
  static void claim(SQLiteConnection& connection, const std::string& name, GeneratedTableKind kind,
                    const TableOwner& owner, const Error& refusal);
  /// Whether `name` is recorded as `owner`'s table of `kind`: what a reader asks before it reads
  /// a table by a name made from the platform's names (a name another component's names make too,
  /// or a table nobody recorded, holds nothing of `owner`'s).
  static bool isOwnedBy(SQLiteConnection& connection, std::string_view name, GeneratedTableKind kind,
                        const TableOwner& owner);
  /// Drops `name` and forgets it when it is recorded for `owner`: true. Anything else (a table
  /// recorded for another, one nobody recorded, one of the library's, none at all) is left as it
  /// is: false.
  static bool dropOwned(SQLiteConnection& connection, const std::string& name, const TableOwner& owner);
  /// Drops every table of `kind` recorded for `owner` and forgets them, in one transaction: what a
  /// component's removal, or the end of a download that could not be completed, finds of its tables
  /// by the record alone (a table a crash left, or one named by an earlier definition, included).
  /// Answers their names, in the order recorded.
  static std::vector<std::string> dropAllOwned(SQLiteConnection& connection, GeneratedTableKind kind,
                                               const TableOwner& owner);
};

/// What refuses a form's table whose name is taken: `FormError::offlineError("<table> belongs to
/// another component")`.
Error formTableTaken(const std::string& table);
/// What refuses a report's table whose name is taken: `OfflineError::createTableErrorForReport`.
Error reportTableTaken();

}  // namespace omcore::detail
