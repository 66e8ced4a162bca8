/*
 * Names the tables made for forms and reports, and records in om_table_owners which component owns
 * each one and of what kind it is. Some name builders escape their parts and some do not, so a
 * name alone does not always tell its owner; the record decides. claim records a name once check
 * accepts it, and the drop methods remove a table and its row only for the recorded owner.
 * createTable has to run on a database before the other record methods, and when it makes the
 * record it also fills it from the tables already there.
 */
#include "omcore/storage/internal/GeneratedTables.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/platform/internal/GuardedSetting.h"
#include "omcore/storage/SQLValue.h"

namespace omcore::detail {

namespace {

// Stored in the owner_kind column and compared exactly on reading, so a changed text would make
// the rows already recorded unreadable.
constexpr std::string_view kFormOwner = "form";
constexpr std::string_view kReportOwner = "report";

// The component types, by their stored raw values, that the first open takes into account.
constexpr std::int64_t kFormType = 1;
constexpr std::int64_t kPageType = 4;
constexpr std::int64_t kHtmlPageType = 5;

std::string lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool sameName(std::string_view a, std::string_view b) { return lowered(a) == lowered(b); }

bool startsWithNoCase(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && sameName(name.substr(0, prefix.size()), prefix);
}

/// A decimal integer as `std::to_string` writes one: an optional "-", then digits.
bool isDecimalInteger(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Gives the prefix and the escaped parts with "_" between the parts, or nothing if one part cannot
// be escaped. The prefix brings its own "_": "om_main_" with owner1, sales, Customer and 12 gives
// om_main_owner1_sales_Customer_12.
std::optional<std::string> joinedEscaped(std::string prefix, std::initializer_list<std::string_view> parts) {
  std::string name = std::move(prefix);
  bool first = true;
  for (std::string_view part : parts) {
    const auto escaped = GeneratedTableNames::escapedPart(part);
    if (!escaped) return std::nullopt;
    if (!first) name.push_back('_');
    name += *escaped;
    first = false;
  }
  // A name longer than the database takes would only fail later, where the table is made.
  if (!isValidSQLIdentifier(name)) return std::nullopt;
  return name;
}

std::string_view ownerKindText(TableOwner::Kind kind) { return kind == TableOwner::Kind::form ? kFormOwner : kReportOwner; }

// Gives nothing when a column does not read as text or when the table kind or owner kind is
// unknown. Callers treat such a row differently: list skips it, check refuses the name and
// dropOwned leaves the table alone.
std::optional<OwnedTable> ownedTableFromRow(const SQLRow& row) {
  const auto name = row.getIf<std::string>("table_name");
  const auto kindText = row.getIf<std::string>("table_kind");
  const auto ownerKind = row.getIf<std::string>("owner_kind");
  const auto appOwner = row.getIf<std::string>("app_owner");
  const auto appLinkName = row.getIf<std::string>("app_link_name");
  const auto linkName = row.getIf<std::string>("link_name");
  if (!name || !kindText || !ownerKind || !appOwner || !appLinkName || !linkName) return std::nullopt;
  const auto kind = generatedTableKind(*kindText);
  if (!kind || (*ownerKind != kFormOwner && *ownerKind != kReportOwner)) return std::nullopt;
  TableOwner owner{*ownerKind == kFormOwner ? TableOwner::Kind::form : TableOwner::Kind::report, *appOwner,
                   *appLinkName, *linkName};
  return OwnedTable{*name, *kind, std::move(owner)};
}

// recordOwner binds its six values in this order and ownedTableFromRow reads the columns by these
// names, so a change here has to be matched in both.
constexpr const char* kOwnerColumns = "table_name, table_kind, owner_kind, app_owner, app_link_name, link_name";

/// The row recorded for `name`, whether it reads or not.
std::optional<SQLRow> ownerRow(SQLiteConnection& connection, std::string_view name) {
  // table_name is declared COLLATE NOCASE, so asking for orders also finds Orders, and as it is
  // the primary key there is at most one row.
  auto rows = connection.query(std::string("SELECT ") + kOwnerColumns + " FROM \"om_table_owners\" WHERE table_name = ?",
                               {SQLValue(std::string(name))});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

/// Whether anything of that name is in the schema (a table, view, index or trigger).
bool existsInSchema(SQLiteConnection& connection, std::string_view name) {
  // The names in sqlite_master compare by exact bytes unless told otherwise. Without NOCASE, a
  // table differing only in case would look free, though SQLite treats both names as the same
  // table.
  return !connection.query("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE", {SQLValue(std::string(name))})
              .empty();
}

// A plain INSERT, so a name already recorded violates the primary key instead of changing owner.
// claim looks for the row first, and FirstOpen keeps track of its names in recorded_.
void recordOwner(SQLiteConnection& connection, const std::string& name, GeneratedTableKind kind,
                 const TableOwner& owner) {
  connection.execute(std::string("INSERT INTO \"om_table_owners\" (") + kOwnerColumns + ") VALUES (?,?,?,?,?,?)",
                     {SQLValue(name), SQLValue(std::string(rawValue(kind))),
                      SQLValue(std::string(ownerKindText(owner.kind))), SQLValue(owner.appOwner),
                      SQLValue(owner.appLinkName), SQLValue(owner.linkName)});
}

// ---- The first open of a data folder written before the record existed.

detail::GuardedSetting<StoredFormAdvancedLookupFields>& installedAdvancedLookupFieldsReader() {
  static detail::GuardedSetting<StoredFormAdvancedLookupFields> reader;
  return reader;
}

/// A component named in the registry or the metadata table, with its registration ids and, for a
/// form, the definitions stored for it.
struct KnownComponent {
  std::string appOwner;
  std::string appLinkName;
  std::string linkName;
  std::int64_t type = 0;
  std::vector<std::int64_t> registrationIds;
  std::vector<Data> definitions;
};

/// A stored definition's bytes, whether a writer stored them as a blob or as text.
std::optional<Data> storedDefinition(const SQLRow& row, const char* column) {
  if (auto bytes = row.getIf<Data>(column)) return bytes;
  if (auto text = row.getIf<std::string>(column)) return Data(text->begin(), text->end());
  return std::nullopt;
}

/// The components of the registry (first) and of the metadata table, each once per names and type.
std::vector<KnownComponent> knownComponents(SQLiteConnection& connection) {
  std::vector<KnownComponent> components;
  // Maps names and type to an index in components, not to a pointer, because the vector may move
  // its elements as it grows.
  std::map<std::tuple<std::string, std::string, std::string, std::int64_t>, std::size_t> seen;
  // Merges one row into the list. A form registered under id 7 that also has a metadata row ends
  // as one component with registration id 7 and up to two definitions; metadata rows pass no id.
  const auto add = [&](const SQLRow& row, const char* typeColumn, std::optional<std::int64_t> id,
                       const char* definitionColumn) {
    const auto appOwner = row.getIf<std::string>("app_owner");
    const auto appLinkName = row.getIf<std::string>("app_link_name");
    const auto linkName = row.getIf<std::string>("link_name");
    const auto type = row.getIf<std::int64_t>(typeColumn);
    if (!appOwner || !appLinkName || !linkName || !type) return;
    const auto key = std::make_tuple(*appOwner, *appLinkName, *linkName, *type);
    auto found = seen.find(key);
    if (found == seen.end()) {
      found = seen.emplace(key, components.size()).first;
      components.push_back(KnownComponent{*appOwner, *appLinkName, *linkName, *type, {}, {}});
    }
    KnownComponent& component = components[found->second];
    if (id) component.registrationIds.push_back(*id);
    if (component.type != kFormType) return;
    if (auto definition = storedDefinition(row, definitionColumn); definition && !definition->empty()) {
      component.definitions.push_back(std::move(*definition));
    }
  };
  if (connection.tableExists("om_offline_component")) {
    for (const auto& row : connection.query("SELECT id, app_owner, app_link_name, link_name, component_type, meta_json "
                                            "FROM om_offline_component ORDER BY id")) {
      add(row, "component_type", row.getIf<std::int64_t>("id"), "meta_json");
    }
  }
  if (connection.tableExists("om_offline_component_meta")) {
    for (const auto& row : connection.query(
             "SELECT app_owner, app_link_name, link_name, type, meta_data FROM om_offline_component_meta ORDER BY rowid")) {
      add(row, "type", std::nullopt, "meta_data");
    }
  }
  return components;
}

/// The display-criteria tables of each form's advanced-lookup fields, by the exact names the
/// form's stored definitions give (without and with each environment), lowered, each with the one
/// form that makes it. A name that two forms make names neither: whose table it is cannot be told.
/// Nothing without an installed reader; a definition that does not read gives nothing.
std::map<std::string, std::optional<TableOwner>> displayCriteriaOwners(const std::vector<KnownComponent>& components) {
  std::map<std::string, std::optional<TableOwner>> owners;
  const auto reader = installedAdvancedLookupFieldsReader().get();
  if (!reader) return owners;
  for (const auto& component : components) {
    if (component.type != kFormType) continue;
    const TableOwner owner = TableOwner::form(component.appOwner, component.appLinkName, component.linkName);
    std::set<std::string> fields;
    for (const auto& definition : component.definitions) {
      try {
        for (auto& field : reader(owner, definition)) fields.insert(std::move(field));
      } catch (const Error&) {
        // A definition that does not read names no table of the form.
      }
    }
    for (const auto& field : fields) {
      std::vector<std::string> names{GeneratedTableNames::displayCriteria(std::nullopt, owner.appOwner,
                                                                          owner.appLinkName, owner.linkName, field, "")};
      for (Environment environment : {Environment::stage, Environment::development, Environment::production}) {
        names.push_back(GeneratedTableNames::displayCriteria(environment, owner.appOwner, owner.appLinkName,
                                                             owner.linkName, field, ""));
      }
      for (const auto& name : names) {
        const auto [found, added] = owners.emplace(lowered(name), owner);
        // Names are not escaped: in workspace w and app crm, form lead with field 2_Customer and
        // form lead_2 with field Customer both give DC_AL_w_crm_lead_2_Customer. The empty value
        // then stays, because it differs from every owner, so a third form cannot take the name. A
        // form that gives the same name twice keeps it.
        if (!added && found->second != owner) found->second = std::nullopt;
      }
    }
  }
  return owners;
}

/// Records the existing tables of a data folder written before, for the components that make them.
class FirstOpen {
 public:
  // Takes the table list once; nothing in run creates or drops a table, so it stays right.
  // createTable has already made om_table_owners by now, and record leaves that one out as a
  // library table.
  explicit FirstOpen(SQLiteConnection& connection) : connection_(connection) {
    for (const auto& row : connection_.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
      if (auto name = row.getIf<std::string>("name")) tables_.push_back(std::move(*name));
    }
    if (connection_.tableExists("offline_app_tables")) {
      for (const auto& row : connection_.query("SELECT id, table_name FROM offline_app_tables ORDER BY rowid")) {
        const auto id = row.getIf<std::int64_t>("id");
        const auto name = row.getIf<std::string>("table_name");
        if (id && name) recordedForRegistration_.emplace_back(*id, *name);
      }
    }
  }

  // displayCriteria_ has to be filled before the first recordForm, which reads it. Forms go before
  // reports and the first record of a name wins: a form and a report both named orders in
  // owner1/sales give owner1_sales_orders, and the table is recorded for the form.
  void run() {
    const auto components = knownComponents(connection_);
    displayCriteria_ = displayCriteriaOwners(components);
    for (const auto& component : components) {
      if (component.type == kFormType) recordForm(component);
    }
    for (const auto& component : components) {
      if (component.type != kFormType && component.type != kPageType && component.type != kHtmlPageType) {
        recordReport(component);
      }
    }
  }

 private:
  void recordForm(const KnownComponent& form) {
    const TableOwner owner = TableOwner::form(form.appOwner, form.appLinkName, form.linkName);
    const auto entries = GeneratedTableNames::formEntries(form.appOwner, form.appLinkName, form.linkName);
    if (!entries) return;
    record(*entries, GeneratedTableKind::formEntries, owner);
    const auto subFormLookups = joinedEscaped("om_subform_", {form.appOwner, form.appLinkName, form.linkName});
    // Escaping keeps other forms out of both prefix tests. For owner1_sales_orders the table
    // owner1_sales_orders_42 matches as subform 42, while a form named orders_42 has the entry
    // table owner1_sales_orders-_42, which does not match.
    for (const auto& table : tables_) {
      // "<entry table>_<subform component id>"
      if (startsWithNoCase(table, *entries + "_") && isDecimalInteger(std::string_view(table).substr(entries->size() + 1))) {
        record(table, GeneratedTableKind::subFormRows, owner);
      }
      // "om_subform_<workspace>_<app>_<form>_<subform component id>_<field component id>"
      if (subFormLookups && startsWithNoCase(table, *subFormLookups + "_")) {
        const std::string_view ids = std::string_view(table).substr(subFormLookups->size() + 1);
        // Splits the rest at the first "_": 12_34 gives subform 12 and field 34, while 12_34_5 is
        // passed over because 34_5 is not an integer.
        const auto cut = ids.find('_', ids.empty() || ids.front() != '-' ? 0 : 1);
        if (cut != std::string_view::npos && isDecimalInteger(ids.substr(0, cut)) && isDecimalInteger(ids.substr(cut + 1))) {
          record(table, GeneratedTableKind::lookupData, owner);
        }
      }
    }
    // "DC_AL[_<environment>]_<workspace>_<app>_<form>_<field>", by the exact names of the form's
    // advanced-lookup fields: the names are not escaped, so a prefix of this form's names begins
    // another form's tables too ("…_lead_" begins "…_lead_2_Customer").
    for (const auto& [name, displayOwner] : displayCriteria_) {
      // An ambiguous name has an empty owner here, which equals no form. The names are lowered,
      // and record finds the table's real spelling.
      if (displayOwner == owner) record(name, GeneratedTableKind::displayCriteria, owner);
    }
    // The lookup-data tables recorded for the form's registration.
    for (const auto& [id, table] : recordedForRegistration_) {
      if (std::find(form.registrationIds.begin(), form.registrationIds.end(), id) != form.registrationIds.end()) {
        record(table, GeneratedTableKind::lookupData, owner);
      }
    }
  }

  void recordReport(const KnownComponent& report) {
    record(GeneratedTableNames::reportRecords(report.appOwner, report.appLinkName, report.linkName),
           GeneratedTableKind::reportRecords, TableOwner::report(report.appOwner, report.appLinkName, report.linkName));
  }

  /// Records an existing table that is not the library's and not recorded yet.
  void record(const std::string& name, GeneratedTableKind kind, const TableOwner& owner) {
    if (!isValidSQLIdentifier(name) || GeneratedTableNames::isLibraryTable(name)) return;
    const auto table = std::find_if(tables_.begin(), tables_.end(), [&](const std::string& t) { return sameName(t, name); });
    // The order of the two tests matters: recorded_ takes a name only once its table is known to
    // exist. It holds lowered names to agree with the NOCASE primary key, where a second insert
    // would fail.
    if (table == tables_.end() || !recorded_.insert(lowered(name)).second) return;
    recordOwner(connection_, *table, kind, owner);
  }

  SQLiteConnection& connection_;
  std::vector<std::string> tables_;
  std::vector<std::pair<std::int64_t, std::string>> recordedForRegistration_;
  std::map<std::string, std::optional<TableOwner>> displayCriteria_;
  std::set<std::string> recorded_;
};

}  // namespace

// Has to be called before createTable makes the record. The reader is used only in that first
// fill, so a later install adds no display-criteria tables to it.
void installStoredFormAdvancedLookupFields(StoredFormAdvancedLookupFields reader) {
  installedAdvancedLookupFieldsReader().set(std::move(reader));
}

// These texts are stored in table_kind. generatedTableKind reads them back by comparing with the
// results of this function, so the texts are spelled only here.
std::string_view rawValue(GeneratedTableKind kind) noexcept {
  switch (kind) {
    case GeneratedTableKind::formEntries:
      return "form_entries";
    case GeneratedTableKind::subFormRows:
      return "subform_rows";
    case GeneratedTableKind::reportRecords:
      return "report_records";
    case GeneratedTableKind::lookupData:
      return "lookup_data";
    case GeneratedTableKind::advancedLookup:
      return "advanced_lookup";
    case GeneratedTableKind::displayCriteria:
      return "display_criteria";
  }
  return "form_entries";
}

std::optional<GeneratedTableKind> generatedTableKind(std::string_view raw) noexcept {
  for (GeneratedTableKind kind :
       {GeneratedTableKind::formEntries, GeneratedTableKind::subFormRows, GeneratedTableKind::reportRecords,
        GeneratedTableKind::lookupData, GeneratedTableKind::advancedLookup, GeneratedTableKind::displayCriteria}) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

TableOwner TableOwner::form(std::string appOwner, std::string appLinkName, std::string linkName) {
  return TableOwner{Kind::form, std::move(appOwner), std::move(appLinkName), std::move(linkName)};
}

TableOwner TableOwner::report(std::string appOwner, std::string appLinkName, std::string linkName) {
  return TableOwner{Kind::report, std::move(appOwner), std::move(appLinkName), std::move(linkName)};
}

std::string TableOwner::description() const {
  return std::string(ownerKindText(kind)) + " " + appOwner + "/" + appLinkName + "/" + linkName;
}

// ---- Names

std::optional<std::string> GeneratedTableNames::escapedPart(std::string_view part) {
  if (part.empty()) return std::nullopt;
  std::string escaped;
  escaped.reserve(part.size() + 4);
  // Puts "-" before each "-" and "_", so an unescaped "_" can only be a separator. Parts a_b and c
  // join to a-_b_c, and parts a and b_c to a_b-_c, where plain joining would give a_b_c for both.
  for (char c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      escaped.push_back(c);
    } else if (c == '-' || c == '_') {
      escaped.push_back('-');
      escaped.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  return escaped;
}

std::optional<std::string> GeneratedTableNames::formEntries(std::string_view workSpaceName,
                                                            std::string_view appLinkName,
                                                            std::string_view formLinkName) {
  return joinedEscaped("", {workSpaceName, appLinkName, formLinkName});
}

std::optional<std::string> GeneratedTableNames::subFormRows(std::string_view entryTable, std::int64_t subFormCompId) {
  // entryTable is taken as already escaped, so only the id is added, a negative one with its sign.
  // recordForm looks for this same shape when it fills the record.
  std::string name = std::string(entryTable) + "_" + std::to_string(subFormCompId);
  if (!isValidSQLIdentifier(name)) return std::nullopt;
  return name;
}

std::string GeneratedTableNames::reportRecords(std::string_view workSpaceName, std::string_view appLinkName,
                                               std::string_view reportLinkName) {
  // Different reports can share a name: apps a-b and a_b both become a_b. The result is not
  // checked as an identifier either, so callers have to do that; the owner record tells the
  // reports apart.
  std::string name = std::string(workSpaceName) + "_" + std::string(appLinkName) + "_" + std::string(reportLinkName);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

std::optional<std::string> GeneratedTableNames::lookupDataOfMainForm(std::string_view workSpaceName,
                                                                     std::string_view appLinkName,
                                                                     std::string_view fieldLinkName,
                                                                     std::int64_t fieldCompId) {
  const std::string compId = std::to_string(fieldCompId);
  return joinedEscaped("om_main_", {workSpaceName, appLinkName, fieldLinkName, compId});
}

std::optional<std::string> GeneratedTableNames::lookupDataOfSubForm(std::string_view workSpaceName,
                                                                    std::string_view appLinkName,
                                                                    std::string_view formLinkName,
                                                                    std::int64_t subFormCompId,
                                                                    std::int64_t fieldCompId) {
  const std::string subFormId = std::to_string(subFormCompId);
  const std::string fieldId = std::to_string(fieldCompId);
  return joinedEscaped("om_subform_", {workSpaceName, appLinkName, formLinkName, subFormId, fieldId});
}

std::string GeneratedTableNames::advancedLookup(std::optional<Environment> environment, std::string_view workSpaceName,
                                                std::string_view appLinkName, std::string_view formLinkName,
                                                std::string_view fieldLinkName, std::string_view uuid) {
  std::string name = "AL";
  if (environment) name += "_" + std::string(rawValue(*environment));
  // Only the field has its dots replaced: Customer.Name of owner1/sales/orders gives
  // AL_owner1_sales_orders_Customer-Name when neither environment nor uuid is given. Nothing is
  // escaped, so the parts cannot be read back from the name, and displayCriteriaOwners builds
  // whole names to compare instead.
  std::string field(fieldLinkName);
  std::replace(field.begin(), field.end(), '.', '-');
  name += "_" + std::string(workSpaceName) + "_" + std::string(appLinkName) + "_" + std::string(formLinkName) + "_" + field;
  if (!uuid.empty()) name += "_" + std::string(uuid);
  return name;
}

std::string GeneratedTableNames::displayCriteria(std::optional<Environment> environment,
                                                 std::string_view workSpaceName, std::string_view appLinkName,
                                                 std::string_view formLinkName, std::string_view fieldLinkName,
                                                 std::string_view uuid) {
  return "DC_" + advancedLookup(environment, workSpaceName, appLinkName, formLinkName, fieldLinkName, uuid);
}

const std::vector<std::string_view>& GeneratedTableNames::libraryTables() {
  // check refuses these names, and record and dropOwned pass them over. A new library table has to
  // be added here, or claim would accept its name for a component while the table does not exist
  // yet.
  static const std::vector<std::string_view> tables{
      "om_offline_component",    "om_offline_component_meta", "om_offline_record_action", "om_mintara_meta",
      "om_application_tables",   "om_advanced_lookup_tables", "offline_app_tables",       "image_cache_table",
      GeneratedTableOwners::table,
  };
  return tables;
}

bool GeneratedTableNames::isLibraryTable(std::string_view name) noexcept {
  const auto& tables = libraryTables();
  return std::any_of(tables.begin(), tables.end(), [name](std::string_view table) {
    // std::equal is given no end for name, so the sizes have to be compared first, or it would
    // read past the end of a shorter name.
    return table.size() == name.size() &&
           std::equal(table.begin(), table.end(), name.begin(), [](unsigned char a, unsigned char b) {
             return std::tolower(a) == std::tolower(b);
           });
  });
}

// ---- The owner record

void GeneratedTableOwners::createTable(SQLiteConnection& connection) {
  // The write lock is taken before the test, so two connections cannot both find the record
  // missing and fill it. Creating and filling belong in one transaction, since a later call
  // returns as soon as the table exists and would not fill it.
  connection.transaction(TransactionMode::immediate, [&] {
    if (connection.tableExists(table)) return;
    connection.execute(
        "CREATE TABLE \"om_table_owners\" (\"table_name\" TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, \"table_kind\" TEXT "
        "NOT NULL, \"owner_kind\" TEXT NOT NULL, \"app_owner\" TEXT NOT NULL, \"app_link_name\" TEXT NOT NULL, "
        "\"link_name\" TEXT NOT NULL)");
    FirstOpen(connection).run();
  });
}

std::optional<OwnedTable> GeneratedTableOwners::find(SQLiteConnection& connection, std::string_view name) {
  const auto row = ownerRow(connection, name);
  if (!row) return std::nullopt;
  return ownedTableFromRow(*row);
}

std::vector<OwnedTable> GeneratedTableOwners::list(SQLiteConnection& connection, GeneratedTableKind kind) {
  std::vector<OwnedTable> tables;
  // Ordering by rowid gives the tables in the order in which they were recorded.
  for (const auto& row : connection.query(std::string("SELECT ") + kOwnerColumns +
                                              " FROM \"om_table_owners\" WHERE table_kind = ? ORDER BY rowid",
                                          {SQLValue(std::string(rawValue(kind)))})) {
    if (auto owned = ownedTableFromRow(row)) tables.push_back(std::move(*owned));
  }
  return tables;
}

// Returns quietly in two cases: the name is recorded for this very kind and owner, or it is
// neither recorded nor in the schema. A bad identifier throws its own error, and the other cases
// throw refusal. A recorded name passes even when its table does not exist yet.
void GeneratedTableOwners::check(SQLiteConnection& connection, const std::string& name, GeneratedTableKind kind,
                                 const TableOwner& owner, const Error& refusal) {
  requireValidSQLIdentifier(name);
  if (GeneratedTableNames::isLibraryTable(name)) throw refusal;
  if (const auto row = ownerRow(connection, name)) {
    // An unreadable row still means that the name is taken. Calling find here would hide the
    // difference, since it gives nothing both for such a row and for no row.
    const auto owned = ownedTableFromRow(*row);
    if (!owned || owned->kind != kind || owned->owner != owner) throw refusal;
    return;
  }
  // Something with this name exists but has no recorded owner. Accepting it would let dropOwned
  // later delete a table that the component did not make.
  if (existsInSchema(connection, name)) throw refusal;
}

void GeneratedTableOwners::claim(SQLiteConnection& connection, const std::string& name, GeneratedTableKind kind,
                                 const TableOwner& owner, const Error& refusal) {
  // Check and insert share one immediate transaction, so no other connection can take the name in
  // between. Claiming again with the same kind and owner keeps the existing row. Only the record
  // is written; making the table is left to the caller.
  connection.transaction(TransactionMode::immediate, [&] {
    check(connection, name, kind, owner, refusal);
    if (!ownerRow(connection, name)) recordOwner(connection, name, kind, owner);
  });
}

bool GeneratedTableOwners::isOwnedBy(SQLiteConnection& connection, std::string_view name, GeneratedTableKind kind,
                                     const TableOwner& owner) {
  const auto owned = find(connection, name);
  return owned && owned->kind == kind && owned->owner == owner;
}

bool GeneratedTableOwners::dropOwned(SQLiteConnection& connection, const std::string& name, const TableOwner& owner) {
  if (!isValidSQLIdentifier(name) || GeneratedTableNames::isLibraryTable(name)) return false;
  return connection.transaction(TransactionMode::immediate, [&] {
    const auto row = ownerRow(connection, name);
    const auto owned = row ? ownedTableFromRow(*row) : std::nullopt;
    // Only the owner is compared, not the kind. A name with no row or an unreadable one is left as
    // it is.
    if (!owned || owned->owner != owner) return false;
    // IF EXISTS covers a name that was claimed but whose table was never made; its row is still
    // deleted below.
    connection.execute("DROP TABLE IF EXISTS " + quotedSQLIdentifier(owned->name));
    connection.execute("DELETE FROM \"om_table_owners\" WHERE table_name = ?", {SQLValue(name)});
    return true;
  });
}

std::vector<std::string> GeneratedTableOwners::dropAllOwned(SQLiteConnection& connection, GeneratedTableKind kind,
                                                            const TableOwner& owner) {
  return connection.transaction(TransactionMode::immediate, [&] {
    std::vector<std::string> dropped;
    // list returns a finished vector, so the deletes in the loop do not disturb a running query.
    // dropOwned opens its own transaction inside this one, so transaction has to allow nesting.
    for (const OwnedTable& owned : list(connection, kind)) {
      if (owned.owner != owner || !dropOwned(connection, owned.name, owner)) continue;
      dropped.push_back(owned.name);
    }
    return dropped;
  });
}

// Builds the error without throwing it, in the type that check and claim take as their refusal.
Error formTableTaken(const std::string& table) {
  return Error(FormError::offlineError(table + " belongs to another component"));
}

Error reportTableTaken() { return Error(OfflineError::createTableErrorForReport); }

}  // namespace omcore::detail
