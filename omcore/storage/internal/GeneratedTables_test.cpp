/*
 * Checks how table names are built from workspace, app and component names, and how the owner
 * record decides who may create or drop a table under such a name. The naming tests are plain
 * calls compared with literal strings, while the ownership tests run against a real database
 * opened by the fixture. There a claim comes before the CREATE TABLE it covers, and the record,
 * the tables and the registry are then read back to show what changed and what stayed untouched.
 * The last two tests drop the owner record and run table creation again, which makes the library
 * rebuild the record from the registered components and their stored definitions.
 */
#include "omcore/storage/internal/GeneratedTables.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "omcore/storage/internal/OfflineComponentMetaRows.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/TableImage.h"
#include "testing/TestData.h"

namespace omcore::detail {
namespace {

using testing::await;

// The expected names are written out as literals because tables in existing data folders are found
// by them: a changed separator or escape would leave stored rows under a name nobody asks for any
// more.
TEST(GeneratedTableNamesTest, EveryKindKeepsTheNameItHadAndBadPartsMakeNone) {
  struct Case {
    const char* name;
    std::optional<std::string> made;
    std::optional<std::string> expected;
  };
  // The "a_b + c" and "a + b_c" cases show why parts are escaped: joined plainly, both would give
  // "a_b_c_d", but escaping yields "a-_b_c_d" and "a_b-_c_d". The overlong case has parts that are
  // valid by themselves and fails on the total alone: 200 + 1 + 60 + 1 + 1 = 263 characters.
  // Report and advanced-lookup names are joined without escaping, so "sales-app" simply becomes
  // "sales_app" there.
  const std::vector<Case> cases{
      {"entry table", GeneratedTableNames::formEntries("acme", "crm", "lead"), "acme_crm_lead"},
      {"entry table of names holding - and _",
       GeneratedTableNames::formEntries("northwind", "field-service", "Site_Visit_Offline"),
       "northwind_field--service_Site-_Visit-_Offline"},
      {"a_b + c", GeneratedTableNames::formEntries("a_b", "c", "d"), "a-_b_c_d"},
      {"a + b_c", GeneratedTableNames::formEntries("a", "b_c", "d"), "a_b-_c_d"},
      {"a part with a blank", GeneratedTableNames::formEntries("acme", "crm", "le ad"), std::nullopt},
      {"a part with a quote", GeneratedTableNames::formEntries("acme", "crm\"", "lead"), std::nullopt},
      {"an empty part", GeneratedTableNames::formEntries("", "crm", "lead"), std::nullopt},
      {"a name too long", GeneratedTableNames::formEntries(std::string(200, 'a'), std::string(60, 'b'), "c"),
       std::nullopt},
      {"subform rows", GeneratedTableNames::subFormRows("acme_crm_lead", 4711), "acme_crm_lead_4711"},
      {"report records", GeneratedTableNames::reportRecords("acme-ws", "sales-app", "all_orders"),
       "acme_ws_sales_app_all_orders"},
      {"lookup data of the main form", GeneratedTableNames::lookupDataOfMainForm("acme", "crm", "Cust_omer", 12),
       "om_main_acme_crm_Cust-_omer_12"},
      {"lookup data of a subform", GeneratedTableNames::lookupDataOfSubForm("acme", "crm", "lead", 4711, 9),
       "om_subform_acme_crm_lead_4711_9"},
      {"lookup data of a bad field", GeneratedTableNames::lookupDataOfMainForm("acme", "crm", "a.b", 12), std::nullopt},
      {"advanced lookup", GeneratedTableNames::advancedLookup(std::nullopt, "ws", "app", "Order", "customer", "u1"),
       "AL_ws_app_Order_customer_u1"},
      {"advanced lookup with an environment",
       GeneratedTableNames::advancedLookup(Environment::development, "ws", "app", "Order", "customer", ""),
       "AL_development_ws_app_Order_customer"},
      {"advanced lookup of a subform field",
       GeneratedTableNames::advancedLookup(std::nullopt, "ws", "app", "Order", "Items.site", ""),
       "AL_ws_app_Order_Items-site"},
      {"display criteria", GeneratedTableNames::displayCriteria(Environment::stage, "ws", "app", "Order", "customer", ""),
       "DC_AL_stage_ws_app_Order_customer"},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the case name tells which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(c.made, c.expected) << c.name;
}

// Letter case matters here because SQLite would resolve "OM_Offline_Component" to the registry
// itself, so a case-sensitive comparison would let a component's name reach a library table.
TEST(GeneratedTableNamesTest, TheLibrarysOwnTablesAreKnownInAnyLetterCase) {
  for (const char* name : {"om_offline_component", "om_offline_component_meta", "om_offline_record_action",
                           "om_mintara_meta", "om_application_tables", "om_advanced_lookup_tables",
                           "offline_app_tables", "image_cache_table", "om_table_owners", "OM_Offline_Component",
                           "IMAGE_CACHE_TABLE"}) {
    EXPECT_TRUE(GeneratedTableNames::isLibraryTable(name)) << name;
  }
  // Near misses: one character more than a library name, a mere prefix of one, and the empty name.
  // They hold the match to the whole name, since matching by prefix would refuse legitimate
  // component tables.
  for (const char* name : {"acme_crm_lead", "om_offline_component_", "om_offline", ""}) {
    EXPECT_FALSE(GeneratedTableNames::isLibraryTable(name)) << name;
  }
}

/// Stands in for the form reader above storage: a stored definition {"advanced": [...]} lists the
/// form's advanced-lookup fields; anything else does not read.
StoredFormAdvancedLookupFields listedAdvancedFields() {
  // The owner is ignored because the field list comes from the stored text alone, so a test
  // controls the outcome entirely through the definition it registers.
  return [](const TableOwner&, const Data& stored) {
    const JSON definition = toJsonDict(stored);
    const auto listed = definition.find("advanced");
    // A definition without the list throws instead of returning no fields. That way "{}" stands
    // for a form whose definition cannot be read, and the first-open test can show that such a
    // form still gets its entry table recorded.
    if (listed == definition.end() || !listed->is_array()) throw Error(ParsingError::valueNotFound("advanced"));
    std::vector<std::string> fields;
    for (const auto& field : *listed) fields.push_back(field.get<std::string>());
    return fields;
  };
}

// Gives a test an open database whose library tables exist, plus a reader for the simplified
// definitions, and offers two views of the owner record: rows in recorded order and a map by table
// name.
class GeneratedTableOwnersTest : public testing::StorageTest {
 protected:
  // The base set-up runs first because the database is opened on top of it. The reader goes in
  // after that opening, which is early enough: the folder holds no forms yet, and the tests that
  // need the reader trigger another first open themselves.
  void SetUp() override {
    StorageTest::SetUp();
    manager = openSharedDatabase();
    installStoredFormAdvancedLookupFields(listedAdvancedFields());
  }
  void TearDown() override {
    // The installed reader is shared by the whole process, so leaving it in place would let it
    // influence tests that run later.
    installStoredFormAdvancedLookupFields(nullptr);
    StorageTest::TearDown();
  }
  /// Registers the component as kept offline with `definition` as its stored meta; its id.
  std::int64_t registered(const char* owner, const char* app, const char* link, std::int64_t type,
                          const std::string& definition = "") {
    // The link name is passed a second time where a display name goes. From the results expected
    // below, type 1 is handled as a form and type 2 as a report, while type 4 gets no table
    // recorded.
    await(manager->replaceOfflineRegistration(
        OfflineComponentRegistration{owner, app, std::nullopt, link, link, type, "", definition}));
    // The id is looked up by the same three names after the registration has been written, so it
    // is the id of the row just stored.
    return await(manager->getOfflineCompoentId(owner, app, link));
  }
  /// Each recorded table with its kind and owner.
  std::map<std::string, std::pair<std::string, std::string>> recorded() {
    // Keyed by table name, so the order of recording is lost. Use it where only the set of owned
    // tables matters, and `owners()` where order or repeated rows do.
    std::map<std::string, std::pair<std::string, std::string>> tables;
    for (const auto& [table, kind, owner] : owners()) tables[table] = {kind, owner};
    return tables;
  }

  SQLiteConnection& db() { return manager->db(); }
  // Ordering by rowid gives the rows in the order they were inserted. The SQL joins the owner
  // columns into the shape of `TableOwner::description()`, for example "form acme/crm/lead", so
  // that a whole row compares as three strings.
  std::vector<std::tuple<std::string, std::string, std::string>> owners() {
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (const auto& row : db().query("SELECT table_name, table_kind, owner_kind || ' ' || app_owner || '/' || "
                                      "app_link_name || '/' || link_name AS owner FROM om_table_owners ORDER BY rowid")) {
      rows.emplace_back(row.get<std::string>("table_name"), row.get<std::string>("table_kind"),
                        row.get<std::string>("owner"));
    }
    return rows;
  }

  // `lead` and `report` carry the same three names and differ only in their owner kind, so a
  // comparison that skipped the kind would take one for the other.
  const TableOwner lead = TableOwner::form("acme", "crm", "lead");
  const TableOwner report = TableOwner::report("acme", "crm", "lead");
  std::shared_ptr<DBManager> manager;
};

// Covers both sides of the gate: the rightful owner may repeat its claim without effect, while a
// name held by anything else is refused and leaves no trace.
TEST_F(GeneratedTableOwnersTest, AClaimRecordsANewTableAndRefusesEveryNameThatIsNotTheOwners) {
  const Error refusal(FormError::offlineError("taken"));
  // The claim has to precede the CREATE TABLE: once the table exists without a row in the record,
  // the name counts as one nobody recorded and the claim would be refused.
  GeneratedTableOwners::claim(db(), "acme_crm_lead", GeneratedTableKind::formEntries, lead, refusal);
  db().execute("CREATE TABLE acme_crm_lead (om_record_id TEXT PRIMARY KEY NOT NULL)");
  db().execute("INSERT INTO acme_crm_lead VALUES ('e1')");
  db().execute("CREATE TABLE stray (x TEXT)");
  db().execute("CREATE VIEW stray_view AS SELECT 1");
  // ASSERT, because the cases below depend on this one row being there.
  ASSERT_EQ(owners(), (std::vector<std::tuple<std::string, std::string, std::string>>{
                          {"acme_crm_lead", "form_entries", "form acme/crm/lead"}}));
  // The same owner and kind again: nothing to refuse, nothing recorded twice.
  GeneratedTableOwners::claim(db(), "acme_crm_lead", GeneratedTableKind::formEntries, lead, refusal);
  GeneratedTableOwners::check(db(), "acme_crm_lead", GeneratedTableKind::formEntries, lead, refusal);

  struct Case {
    const char* name;
    std::string table;
    GeneratedTableKind kind;
    TableOwner owner;
  };
  // The first case is the collision that the record guards against: the report "component" of app
  // "offline" in workspace "om" makes "om_offline_component", the registry's own name. The view is
  // listed because tables and views share one namespace in SQLite, so checking for tables alone
  // would miss it.
  const std::vector<Case> cases{
      {"the registry", "om_offline_component", GeneratedTableKind::reportRecords, TableOwner::report("om", "offline", "component")},
      {"the registry in other letters", "OM_Offline_Component", GeneratedTableKind::formEntries, lead},
      {"the image cache", "image_cache_table", GeneratedTableKind::reportRecords, TableOwner::report("image", "cache", "table")},
      {"the owner record", "om_table_owners", GeneratedTableKind::formEntries, lead},
      {"another owner's table", "acme_crm_lead", GeneratedTableKind::reportRecords, report},
      {"another owner's table in other letters", "ACME_CRM_LEAD", GeneratedTableKind::reportRecords, report},
      {"the owner's table as another kind", "acme_crm_lead", GeneratedTableKind::subFormRows, lead},
      {"a table nobody recorded", "stray", GeneratedTableKind::formEntries, lead},
      {"a view nobody recorded", "stray_view", GeneratedTableKind::reportRecords, report},
  };
  // Taken after the set-up and before the first refusal, so a difference found later can come only
  // from the refused calls.
  const auto before = std::make_tuple(testing::tableImage(db(), "om_offline_component"),
                                      testing::tableImage(db(), "acme_crm_lead"), testing::tableImage(db(), "stray"),
                                      owners());
  for (const auto& c : cases) {
    // Both entry points get the same case, since `claim` would also write a row if it did not
    // refuse first.
    for (const bool recording : {false, true}) {
      // Caught by hand instead of with EXPECT_THROW because the error must equal the `refusal`
      // passed in; a database error thrown for the same name would otherwise count as a refusal.
      try {
        if (recording) {
          GeneratedTableOwners::claim(db(), c.table, c.kind, c.owner, refusal);
        } else {
          GeneratedTableOwners::check(db(), c.table, c.kind, c.owner, refusal);
        }
        ADD_FAILURE() << c.name << " was not refused";
      } catch (const Error& error) {
        EXPECT_EQ(error, refusal) << c.name << ": " << error.description();
      }
    }
  }
  // The owner rows are part of the comparison, so a claim that threw only after writing its row
  // would show up here.
  EXPECT_EQ(std::make_tuple(testing::tableImage(db(), "om_offline_component"), testing::tableImage(db(), "acme_crm_lead"),
                            testing::tableImage(db(), "stray"), owners()),
            before);
  // A name that cannot be a table name is no table at all.
  EXPECT_THROW(GeneratedTableOwners::claim(db(), "x\"; DROP TABLE stray; --", GeneratedTableKind::formEntries, lead,
                                           refusal),
               Error);
  // The rejected name holds a DROP TABLE for "stray"; the table still being there shows that this
  // text was not run as SQL.
  EXPECT_TRUE(db().tableExists("stray"));
}

// Follows one name through its life: claimed by a form, kept through refused drops, dropped by its
// owner and then claimed by a report.
TEST_F(GeneratedTableOwnersTest, OnlyTheOwnerDropsAndThenTheNameIsFreeAgain) {
  const Error refusal(OfflineError::createTableErrorForReport);
  GeneratedTableOwners::claim(db(), "acme_crm_lead", GeneratedTableKind::formEntries, lead, refusal);
  db().execute("CREATE TABLE acme_crm_lead (x TEXT)");
  db().execute("CREATE TABLE stray (x TEXT)");
  const std::string registry = testing::tableImage(db(), "om_offline_component");

  // Four reasons for answering false without touching anything: the table belongs to a report of
  // the same names, nobody recorded it, it is the library's own, or it does not exist.
  EXPECT_FALSE(GeneratedTableOwners::dropOwned(db(), "acme_crm_lead", report));
  EXPECT_FALSE(GeneratedTableOwners::dropOwned(db(), "stray", lead));
  EXPECT_FALSE(GeneratedTableOwners::dropOwned(db(), "om_offline_component", lead));
  EXPECT_FALSE(GeneratedTableOwners::dropOwned(db(), "never_made", lead));
  EXPECT_TRUE(db().tableExists("acme_crm_lead"));
  EXPECT_TRUE(db().tableExists("stray"));
  EXPECT_EQ(testing::tableImage(db(), "om_offline_component"), registry);

  // The name is given in other letters than those it was claimed in, so the drop must find both
  // the row and the table without regard to case.
  EXPECT_TRUE(GeneratedTableOwners::dropOwned(db(), "ACME_crm_lead", lead));
  EXPECT_FALSE(db().tableExists("acme_crm_lead"));
  EXPECT_TRUE(owners().empty());
  // Repeating the drop is harmless: with the row gone, the name is no longer the form's and the
  // answer is false.
  EXPECT_FALSE(GeneratedTableOwners::dropOwned(db(), "acme_crm_lead", lead));
  // Gone and forgotten, the name can be the report's.
  GeneratedTableOwners::claim(db(), "acme_crm_lead", GeneratedTableKind::reportRecords, report, refusal);
  // The claim alone makes the row, as no table has been created for the report yet. Its success
  // also shows that the form's row is gone, because a row left behind would have refused another
  // owner.
  EXPECT_EQ(GeneratedTableOwners::find(db(), "acme_crm_lead")->owner, report);
  EXPECT_EQ(GeneratedTableOwners::list(db(), GeneratedTableKind::reportRecords).size(), 1u);
  EXPECT_TRUE(GeneratedTableOwners::list(db(), GeneratedTableKind::formEntries).empty());
}

// Sets apart the two conditions of a bulk drop: "om_main_c" has the right kind but another owner,
// and two tables have the right owner but another kind.
TEST_F(GeneratedTableOwnersTest, AllOfAKindRecordedForTheOwnerGoTogetherAndNothingElse) {
  const Error refusal(OfflineError::createTableErrorForReport);
  const TableOwner other = TableOwner::form("acme", "crm", "lead2");
  struct Made {
    const char* name;
    GeneratedTableKind kind;
    TableOwner owner;
  };
  for (const Made& made : {Made{"om_main_a", GeneratedTableKind::lookupData, lead},
                           Made{"om_main_b", GeneratedTableKind::lookupData, lead},
                           Made{"om_main_c", GeneratedTableKind::lookupData, other},
                           Made{"DC_AL_lead_Site", GeneratedTableKind::displayCriteria, lead},
                           Made{"acme_crm_lead", GeneratedTableKind::formEntries, lead}}) {
    GeneratedTableOwners::claim(db(), made.name, made.kind, made.owner, refusal);
    // The claim on the line above has to come first, as an existing unrecorded table would be
    // refused.
    db().execute(std::string("CREATE TABLE \"") + made.name + "\" (x TEXT)");
  }
  db().execute("CREATE TABLE om_main_stray (x TEXT)");  // nobody recorded it

  // The answer is compared as a vector, so the order matters too: "om_main_a" was claimed before
  // "om_main_b".
  EXPECT_EQ(GeneratedTableOwners::dropAllOwned(db(), GeneratedTableKind::lookupData, lead),
            (std::vector<std::string>{"om_main_a", "om_main_b"}));
  for (const char* gone : {"om_main_a", "om_main_b"}) {
    EXPECT_FALSE(db().tableExists(gone)) << gone;
    EXPECT_FALSE(GeneratedTableOwners::find(db(), gone)) << gone;
  }
  // "om_main_stray" shares its prefix with the dropped tables and still stays, since the selection
  // goes by the record and not by the look of a name.
  for (const char* kept : {"om_main_c", "DC_AL_lead_Site", "acme_crm_lead", "om_main_stray"}) {
    EXPECT_TRUE(db().tableExists(kept)) << kept;
  }
  // With the rows gone, a second run finds nothing and answers an empty list, so a repeated
  // clean-up does no harm.
  EXPECT_TRUE(GeneratedTableOwners::dropAllOwned(db(), GeneratedTableKind::lookupData, lead).empty());
}

// Builds a folder with registrations and tables but no owner record, then checks which component
// each adopted table is given to and which tables are left out.
TEST_F(GeneratedTableOwnersTest, TheFirstOpenOfAnOlderFolderRecordsEachTableForTheComponentWhoseNamesMakeIt) {
  // The folder as a version without the owner record left it.
  db().execute("DROP TABLE om_table_owners");
  // The id is kept because the lookup table below is tied to this form only through its
  // registration.
  const std::int64_t leadID = registered("acme", "crm", "lead", 1, R"({"advanced": ["Site"]})");
  registered("acme", "crm", "lead_4711", 2);  // its records table is the name of lead's subform table
  registered("acme", "crm", "stock", 2);
  registered("om", "offline", "component", 2);  // a report named like the registry
  // Neither a form nor a report by its type, so the existing table "acme_crm_page" must stay
  // unrecorded although its names would make that name.
  registered("acme", "crm", "page", 4);
  // A form with no table at all: only tables that exist are recorded, so it must add no row.
  registered("acme", "crm", "missing", 1);
  // A form saved with its meta alone.
  replaceOfflineMetaRow(OfflineComponentMetaTable(), db(), testing::dataOf("{}"),
                        OfflineComponentMetaTable::Entry{"acme", "field-service", std::nullopt, "Site_Visit",
                                                         "Site Visit", 1});
  // A main-form lookup name holds the workspace, app, field and field id but not the form, so
  // "om_main_acme_crm_Customer_12" cannot be traced to lead by its name. This row, stored under
  // lead's id, supplies the link.
  await(manager->insertToOfflineAppTable(leadID, "om_main_acme_crm_Customer_12", "dynamic_lookup"));
  // Some of these must find no owner: "acme_crm_lead_x" begins like a subform table of lead, but
  // "x" is no numeric component id, and "stray" matches nothing registered. The two "DC_" tables
  // differ only in the environment, and both belong to lead's field "Site".
  for (const char* table : {"acme_crm_lead", "acme_crm_lead_4711", "acme_crm_lead_x", "acme_crm_stock",
                            "acme_field--service_Site-_Visit", "om_subform_acme_crm_lead_4711_9",
                            "om_main_acme_crm_Customer_12", "DC_AL_acme_crm_lead_Site", "DC_AL_stage_acme_crm_lead_Site",
                            "acme_crm_page", "stray"}) {
    db().execute("CREATE TABLE \"" + std::string(table) + "\" (x TEXT)");
  }

  // With the record missing, creating the library's tables counts as a first open, so the adoption
  // runs here.
  await(manager->createTablesReportingFailure());
  using Row = std::tuple<std::string, std::string, std::string>;
  std::map<std::string, std::pair<std::string, std::string>> recorded;
  for (const auto& [table, kind, owner] : owners()) recorded[table] = {kind, owner};
  // "acme_crm_lead_4711" goes to the form although a report's names make it too, because forms are
  // handled before reports. The report named like the registry gets nothing, so the registry
  // cannot be dropped through it.
  EXPECT_EQ(recorded, (std::map<std::string, std::pair<std::string, std::string>>{
                          {"acme_crm_lead", {"form_entries", "form acme/crm/lead"}},
                          {"acme_crm_lead_4711", {"subform_rows", "form acme/crm/lead"}},
                          {"om_subform_acme_crm_lead_4711_9", {"lookup_data", "form acme/crm/lead"}},
                          {"om_main_acme_crm_Customer_12", {"lookup_data", "form acme/crm/lead"}},
                          {"DC_AL_acme_crm_lead_Site", {"display_criteria", "form acme/crm/lead"}},
                          {"DC_AL_stage_acme_crm_lead_Site", {"display_criteria", "form acme/crm/lead"}},
                          {"acme_field--service_Site-_Visit", {"form_entries", "form acme/field-service/Site_Visit"}},
                          {"acme_crm_stock", {"report_records", "report acme/crm/stock"}},
                      }));
  // Opening again records nothing more.
  const std::vector<Row> first = owners();
  // The record exists by now, so adoption does not run again. Comparing `owners()` instead of the
  // map would also reveal changed order or added rows.
  await(manager->createTablesReportingFailure());
  EXPECT_EQ(owners(), first);
}

// Display-criteria names are not escaped, so where the form's name ends and the field's begins
// cannot be read from them. The names are therefore made from the definitions and compared whole.
TEST_F(GeneratedTableOwnersTest, TheFirstOpenAdoptsADisplayCriteriaTableOnlyByAnExactNameOfOneFormsDefinition) {
  db().execute("DROP TABLE om_table_owners");
  registered("acme", "crm", "lead", 1, R"({"advanced": ["Customer"]})");
  // Saved with its meta alone: the definition in the metadata table counts as much.
  replaceOfflineMetaRow(OfflineComponentMetaTable(), db(), testing::dataOf(R"({"advanced": ["Customer"]})"),
                        OfflineComponentMetaTable::Entry{"acme", "crm", std::nullopt, "lead_2", "Lead 2", 1});
  // "deal" + "2_x" and "deal_2" + "x" make one name; whose table it is cannot be told.
  registered("acme", "crm", "deal", 1, R"({"advanced": ["2_x"]})");
  // Both forms lead to "DC_AL_acme_crm_deal_2_x". Giving it to either could let that form drop the
  // other's data, so the table is expected to stay unrecorded.
  registered("acme", "crm", "deal_2", 1, R"({"advanced": ["x"]})");
  // A definition that does not read must cost only this form its display-criteria tables; the
  // adoption of the others has to go on.
  registered("acme", "crm", "quote", 1, "not a definition");
  registered("acme", "crm", "stock", 2, R"({"advanced": ["Customer"]})");  // a report has none
  // "DC_AL_acme_crm_lead_2_Customer" also starts with "DC_AL_acme_crm_lead_", so matching by
  // prefix would wrongly hand it to lead. "DC_AL_acme_crm_lead_Other" has the right form but a
  // field its definition does not list.
  for (const char* table : {"DC_AL_acme_crm_lead_Customer", "DC_AL_development_acme_crm_lead_Customer",
                            "DC_AL_acme_crm_lead_2_Customer", "DC_AL_acme_crm_lead_Other", "DC_AL_acme_crm_deal_2_x",
                            "DC_AL_acme_crm_quote_Customer", "DC_AL_acme_crm_stock_Customer"}) {
    db().execute("CREATE TABLE \"" + std::string(table) + "\" (x TEXT)");
  }

  await(manager->createTablesReportingFailure());
  EXPECT_EQ(recorded(), (std::map<std::string, std::pair<std::string, std::string>>{
                            {"DC_AL_acme_crm_lead_Customer", {"display_criteria", "form acme/crm/lead"}},
                            {"DC_AL_development_acme_crm_lead_Customer", {"display_criteria", "form acme/crm/lead"}},
                            {"DC_AL_acme_crm_lead_2_Customer", {"display_criteria", "form acme/crm/lead_2"}},
                        }));

  // Without a reader of the stored definitions no display-criteria table is adopted.
  installStoredFormAdvancedLookupFields(nullptr);
  // Only the record is dropped. The registrations and the "DC_" tables are still there, so the
  // empty result below comes from the absent reader and not from a lack of candidates.
  db().execute("DROP TABLE om_table_owners");
  await(manager->createTablesReportingFailure());
  EXPECT_TRUE(owners().empty());
}

}  // namespace
}  // namespace omcore::detail
