/*
 * Checks the device-side advanced-lookup search against a real SQLite database, from table names
 * and statement text down to the display lines a user would pick from. Most tests store the same
 * seven customer rows through `storeAdvanceLookUpDataInDB`, run a search and compare the record
 * keys that come back, so storing and searching are exercised together. Others call the statement
 * builders or `constructDisplayData` directly, where the exact text, bindings or line layout
 * matters. The fixture's manager is shared between the operations under test and direct SQL on
 * `manager->db()`, which sets up or inspects what the operations leave behind. Rows must be stored
 * before a search, because a missing table gives an empty answer and not an error.
 */
#include "omcore/lookup/AdvancedLookupLocalSearch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/storage/AdvancedLookupTables.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"

namespace omcore {
namespace {

// Stands in for a form component with fixed names. The three names become parts of the table name
// in this order, so "ws", "app" and "Order" give "AL_ws_app_Order_..." when no environment is set.
class LookupTestComponent final : public ComponentBase {
 public:
  LookupTestComponent(std::string ws, std::string app, std::string link)
      : ws_(std::move(ws)), app_(std::move(app)), link_(std::move(link)) {}
  std::string workSpaceName() const override { return ws_; }
  std::string appLinkName() const override { return app_; }
  std::string linkName() const override { return link_; }

 private:
  std::string ws_, app_, link_;
};

// Leaving `filter` as nullopt makes a criterion that adds no condition. Leaving `componentId` out
// makes one that the offline search skips, while the online search still uses it through its
// label.
IntegrationSearchCriteria criterion(std::string label, std::optional<std::int64_t> filter, std::string value,
                                    std::optional<std::string> componentId = std::nullopt) {
  IntegrationSearchCriteria result(std::move(label), std::move(value));
  result.searchFilter = filter;
  result.formComponentID = std::move(componentId);
  return result;
}

// The separator comes before the component id in the arguments, so a test of the offline search,
// which reads columns by component id, has to pass a separator too, even an empty one.
AdvancedLookupDisplayField display(std::string linkName, std::string separator = "", std::string componentId = "") {
  AdvancedLookupDisplayField field;
  field.fieldLinkName = std::move(linkName);
  field.formComponentID = std::move(componentId);
  field.separator = std::move(separator);
  return field;
}

// Keeps the order of the choices, so comparisons with an expected list check the row order as well
// as which rows matched.
std::vector<std::string> keysOf(const std::vector<Choice>& choices) {
  std::vector<std::string> keys;
  for (const auto& choice : choices) keys.push_back(choice.key);
  return keys;
}

const LookupTestComponent order("ws", "app", "Order");
const FieldAccessPath customer = FieldAccessPath::field("customer");

// Gives the tests a database opened through the storage fixture, the seven stored rows and a short
// way to search them. Rows are stored only by tests that call `storeFixture()`, so the others
// start without the customer table.
class AdvancedLookupLocalSearchTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    manager = openSharedDatabase();
  }

  /// The fixture rows of the order's customer field under u1: ids 1–7.
  void storeFixture() {
    DBAL data;
    // SQLite names ignore case: the criteria's "Name" and the display fields' "name" are one column.
    data.columns = {"Name", "Age"};
    // The ages are texts because a member that is not a text is stored as "". The values are
    // chosen for edge cases: "4" sorts after "30" as text but not as a number, "x" and "" are no
    // numbers, "50%ab_" holds both LIKE wildcards, and "O'Brien" holds the SQL quote.
    const std::vector<std::pair<std::string, std::string>> people{
        {"Abby", "30"}, {"Cab", "4"}, {"Dora", "45"}, {"Grab", "29"}, {"", "x"}, {"50%ab_", "100"}, {"O'Brien", ""}};
    int id = 1;
    // Ids and records are added in pairs, which keeps the two lists equally long; a store with
    // fewer records than ids is refused. The ids run from "1" to "7" in the order of `people`.
    for (const auto& [name, age] : people) {
      data.ids.push_back(std::to_string(id++));
      data.records.push_back(JSON{{"Name", name}, {"Age", age}});
    }
    EXPECT_TRUE(testing::await(storeAdvanceLookUpDataInDB(manager, order, customer, data, "u1")));
  }

  // Searches the table of u1 only, so rows stored under another identifier are not seen. The
  // displayed fields do not affect the returned keys, which come from "om_id", but at least one is
  // needed for a search to return rows.
  std::vector<std::string> search(const std::vector<IntegrationSearchCriteria>& criteria) {
    return keysOf(testing::await(
        fetchChoicesFromSearchCriteria(manager, order, customer, criteria, {display("name"), display("age")}, "u1")));
  }

  std::shared_ptr<DBManager> manager;
};

TEST_F(AdvancedLookupLocalSearchTest, TableNames) {
  // This has to come before the delegate is configured: with no environment named, the part after
  // "AL" is left out.
  EXPECT_EQ(FormAdvanceLookUpDBUitil(order, customer, "u1").getTableName(), "AL_ws_app_Order_customer_u1");
  configureDelegate(Environment::development);
  const FormAdvanceLookUpDBUitil offline(order, customer, "");
  EXPECT_EQ(offline.getTableName(), "AL_development_ws_app_Order_customer");
  EXPECT_EQ(offline.displayCriteriaTableName(), "DC_AL_development_ws_app_Order_customer");
  // A field of a subform's rows: "." is no table-name character.
  const FormAdvanceLookUpDBUitil row(order, FieldAccessPath::subFormField("Lines", "r1", "customer"), "");
  // The row id "r1" does not appear in the name, so the rows of the subform share one table for
  // this field.
  EXPECT_EQ(row.getTableName(), "AL_development_ws_app_Order_Lines-customer");
  EXPECT_TRUE(isValidSQLIdentifier(row.displayCriteriaTableName()));
}

TEST_F(AdvancedLookupLocalSearchTest, TheSearchStatementBindsItsValues) {
  const auto statement = FormAdvanceLookUpDBUitil(order, customer, "u1")
                             .searchDataFormQueryString({criterion("Name", 8, "ab"), criterion("Age", 4, "30")},
                                                        {display("name"), display("age")});
  ASSERT_TRUE(statement);
  EXPECT_EQ(statement->text,
            R"(SELECT "om_id","name","age" FROM "AL_ws_app_Order_customer_u1" WHERE ("Name" LIKE ? ESCAPE '\') AND )"
            R"((om_number("Age") >= ?);)");
  // The value for operator 8 carries its "%" signs inside the binding, and "30" is bound as the
  // number 30.0. A text "30" here would fail the comparison, since the variant's type counts too.
  EXPECT_EQ(statement->bindings, (std::vector<SQLValue>{std::string("%ab%"), 30.0}));

  storeFixture();
  // "Cab" is 4, which as text would sort after "30"; "Grab" is 29.
  EXPECT_EQ(search({criterion("Name", 8, "ab"), criterion("Age", 4, "30")}), (std::vector<std::string>{"1", "6"}));
}

// One operator's raw value with the search text and the keys expected, in row order.
struct OperatorCase {
  std::int64_t filter;
  std::string value;
  std::vector<std::string> keys;
};

TEST_F(AdvancedLookupLocalSearchTest, EveryOperator) {
  storeFixture();
  // Rows: 1 Abby/30, 2 Cab/4, 3 Dora/45, 4 Grab/29, 5 ""/x, 6 "50%ab_"/100, 7 O'Brien/"".
  const std::vector<OperatorCase> nameCases{
      {0, "Dora", {"3"}},
      {1, "Dora", {"1", "2", "4", "5", "6", "7"}},
      {6, "", {"5"}},
      {7, "", {"1", "2", "3", "4", "6", "7"}},
      {8, "AB", {"1", "2", "4", "6"}},  // LIKE ignores ASCII case
      {9, "ab", {"3", "5", "7"}},
      {10, "ca", {"2"}},
      {11, "ab", {"2", "4"}},
      {0, "O'Brien", {"7"}},
  };
  // Row 5, with an empty name, counts as different from "Dora" and as not containing "ab".
  // "50%ab_" contains "ab" but does not end with it because of the last underscore, so operator 11
  // finds only "Cab" and "Grab".
  for (const auto& row : nameCases) {
    EXPECT_EQ(search({criterion("Name", row.filter, row.value)}), row.keys) << row.filter << " " << row.value;
  }
  // Rows 5 and 7 have ages "x" and "" and appear in no expected list. Were they read as 0, they
  // would turn up under "less than 30". The search text may take any C number form: "1e1" is 10,
  // so row 2 with age 4 is the only numeric row left out.
  const std::vector<OperatorCase> ageCases{
      {2, "29", {"1", "3", "6"}},
      {3, "30", {"2", "4"}},
      {4, "30", {"1", "3", "6"}},
      {5, "29", {"2", "4"}},
      {5, "4.0", {"2"}},
      {2, "1e1", {"1", "3", "4", "6"}},
      {4, "thirty", {}},  // a value that is no number matches nothing
      {3, "", {}},
  };
  for (const auto& row : ageCases) {
    EXPECT_EQ(search({criterion("Age", row.filter, row.value)}), row.keys) << row.filter << " " << row.value;
  }
}

TEST_F(AdvancedLookupLocalSearchTest, EmptyAndNotEmptyJoinWithAnotherCondition) {
  storeFixture();
  // Inserted by direct SQL because the store writes "" for a missing member, so it cannot produce
  // a NULL name. Operator 6 has to accept both NULL and "".
  manager->db().execute(R"(INSERT INTO "AL_ws_app_Order_customer_u1" ("om_id", "Name", "Age") VALUES ('8', NULL, '7'))");
  // Unbracketed, "Name IS NULL OR Name == '' AND Age >= 50" selected row 8 whatever its age.
  EXPECT_EQ(search({criterion("Name", 6, ""), criterion("Age", 4, "50")}), std::vector<std::string>{});
  // Row 5 also has an empty name, but its age "x" is no number and so fails the second condition;
  // row 8 passes with 7 < 10.
  EXPECT_EQ(search({criterion("Name", 6, ""), criterion("Age", 3, "10")}), std::vector<std::string>{"8"});
  // The NULL name of row 8 must not count as "not empty". Of the named rows, only 45 and 100 reach
  // the limit.
  EXPECT_EQ(search({criterion("Name", 7, ""), criterion("Age", 4, "45")}), (std::vector<std::string>{"3", "6"}));
}

TEST_F(AdvancedLookupLocalSearchTest, CriteriaWithoutAnOperatorAddNothing) {
  storeFixture();
  const std::vector<std::string> all{"1", "2", "3", "4", "5", "6", "7"};
  EXPECT_EQ(search({}), all);
  // 12 and -1 lie just outside the operator range 0–11. If any of the three criteria added a
  // condition on "Dora" or "x", the list would be shorter than seven.
  EXPECT_EQ(search({criterion("Name", std::nullopt, "Dora"), criterion("Name", 12, "Dora"), criterion("Name", -1, "x")}),
            all);
  const auto statement =
      FormAdvanceLookUpDBUitil(order, customer, "u1").searchDataFormQueryString({}, {display("name")});
  ASSERT_TRUE(statement);
  // With no conditions the WHERE keyword goes too, as an empty WHERE clause would be a syntax
  // error.
  EXPECT_EQ(statement->text, R"(SELECT "om_id","name" FROM "AL_ws_app_Order_customer_u1";)");
  EXPECT_TRUE(statement->bindings.empty());
}

TEST_F(AdvancedLookupLocalSearchTest, NoDisplayFieldsAnswerNothing) {
  storeFixture();
  // The table exists and holds seven rows, so the empty answer comes from the missing display
  // fields alone.
  EXPECT_TRUE(testing::await(fetchChoicesFromSearchCriteria(manager, order, customer, {}, {}, "u1")).empty());
  // No table at all: nothing either, not a failure.
  EXPECT_TRUE(
      testing::await(fetchChoicesFromSearchCriteria(manager, order, customer, {}, {display("name")}, "u2")).empty());
}

TEST_F(AdvancedLookupLocalSearchTest, HostileValuesFindOnlyLiteralMatches) {
  storeFixture();
  // Taken after the fixture is stored, so the comparison at the end covers both the customer table
  // and the library's own tables.
  const auto tablesBefore = manager->db().query("SELECT name FROM sqlite_master ORDER BY name");
  EXPECT_EQ(search({criterion("Name", 0, "x' OR '1'='1")}), std::vector<std::string>{});
  EXPECT_EQ(search({criterion("Name", 8, "x' OR '1'='1")}), std::vector<std::string>{});
  // Unescaped, "%" would match all seven names and "_" the six that are not empty. Escaped, they
  // match only row 6, which contains both characters literally.
  EXPECT_EQ(search({criterion("Name", 8, "%")}), std::vector<std::string>{"6"});
  EXPECT_EQ(search({criterion("Name", 8, "_")}), std::vector<std::string>{"6"});
  // The search text is a single backslash. It is the ESCAPE character of the LIKE condition, so it
  // needs escaping itself to be looked for as a plain character.
  EXPECT_EQ(search({criterion("Name", 8, "\\")}), std::vector<std::string>{});
  EXPECT_EQ(search({criterion("Name", 8, "]")}), std::vector<std::string>{});
  EXPECT_EQ(search({criterion("Name", 0, "ab'; DROP TABLE om_offline_component; --")}), std::vector<std::string>{});
  // The whole text must read as a number. Taking just the leading 0 would bind 0 and return every
  // row with a numeric age.
  EXPECT_EQ(search({criterion("Age", 4, "0; DROP TABLE om_offline_component")}), std::vector<std::string>{});
  // A name that is no identifier answers nothing, and runs nothing.
  EXPECT_EQ(search({criterion("Name] = 1; DROP TABLE om_offline_component; --", 0, "x")}), std::vector<std::string>{});
  // Display names are checked like criterion names, and the next case shows the same for the table
  // name: the space in "w s" makes it invalid. In both cases the builder returns nothing, so there
  // is no statement to run.
  EXPECT_FALSE(FormAdvanceLookUpDBUitil(order, customer, "u1")
                   .searchDataFormQueryString({criterion("Name", 8, "a")}, {display("name\"; --")}));
  EXPECT_FALSE(FormAdvanceLookUpDBUitil(LookupTestComponent("w s", "app", "Order"), customer, "u1")
                   .searchDataFormQueryString({}, {display("name")}));
  EXPECT_EQ(manager->db().query("SELECT name FROM sqlite_master ORDER BY name"), tablesBefore);
  // Compares rows as well as names, since a table that was emptied would still be listed.
  EXPECT_EQ(manager->db().count("AL_ws_app_Order_customer_u1"), 7);
}

TEST_F(AdvancedLookupLocalSearchTest, OfflineSearchTakesOnlyCriteriaWithAComponentId) {
  const auto statement = FormAdvanceLookUpDBUitil(order, customer, "")
                             .searchDataOfflineFormQueryString(
                                 "om_main_ws_app_customer_12",
                                 {criterion("Name", 8, "a"), criterion("Age", 4, "30", "C2"), criterion("City", 0, "x")},
                                 {display("name", "", "C1"), display("age", " - ", "C2")});
  ASSERT_TRUE(statement);
  // Only the "Age" criterion has a component id, so it alone becomes a condition, and on "C2"
  // rather than on its label. The binding list then has one value to match the single "?".
  EXPECT_EQ(statement->text, R"(SELECT "Key","C1","C2" FROM "om_main_ws_app_customer_12" WHERE (om_number("C2") >= ?);)");
  EXPECT_EQ(statement->bindings, std::vector<SQLValue>{30.0});

  // Over a lookup-data table as the offline download makes it (an INTEGER column among them).
  manager->db().execute(R"(CREATE TABLE "om_main_ws_app_customer_12" ("Key" TEXT, "C1" TEXT, "C2" INTEGER))");
  // k1 passes with 31 >= 30 and k2 fails with 4. The "&amp;" is stored as it stands and decoded
  // only when the display line is built.
  manager->db().execute(R"(INSERT INTO "om_main_ws_app_customer_12" VALUES ('k1', 'Ann &amp; Co', 31), ('k2', 'Lee', 4))");
  const auto choices = testing::await(fetchChoicesFromSearchCriteriaOffline(
      manager, order, customer, {criterion("Name", 8, "a"), criterion("Age", 4, "30", "C2"), criterion("City", 0, "x")},
      {display("name", "", "C1"), display("age", " - ", "C2")}, "om_main_ws_app_customer_12"));
  ASSERT_EQ(choices.size(), 1U);
  EXPECT_EQ(choices[0].key, "k1");
  // Each separator stands before its own field: "" and "Ann & Co", then " - " and the integer 31
  // written as text.
  EXPECT_EQ(choices[0].value, "Ann & Co - 31");
  EXPECT_TRUE(testing::await(fetchChoicesFromSearchCriteriaOffline(manager, order, customer, {},
                                                                   {display("name", "", "C1")}, "bad name"))
                  .empty());
}

// Calls the formatter on hand-made rows, without a database, to cover value types and missing
// columns that the stored TEXT tables do not give.
TEST_F(AdvancedLookupLocalSearchTest, DisplayLines) {
  const std::vector<AdvancedLookupDisplayField> fields{display("first", ""), display("last", " - ")};
  const std::vector<SQLRow> rows{
      SQLRow{{"om_id", std::string("1")}, {"first", std::string("Ann")}, {"last", std::string("Lee")}},
      SQLRow{{"om_id", std::string("2&amp;3")}, {"first", std::string("Tom &amp; Jo")}, {"last", nullptr}},
      SQLRow{{"Key", std::string("k")}, {"first", std::string("Key only")}},
      SQLRow{{"first", std::string("no key")}, {"last", std::string("skipped")}},
      SQLRow{{"om_id", std::int64_t{5}}, {"first", 2.5}, {"last", std::int64_t{7}}},
  };
  const auto choices = constructDisplayData(rows, fields, false);
  // Five rows give four choices because the fourth row has neither "om_id" nor "Key". The last
  // choice therefore comes from the fifth row.
  ASSERT_EQ(choices.size(), 4U);
  EXPECT_EQ(choices[0].key, "1");
  EXPECT_EQ(choices[0].value, "Ann - Lee");
  EXPECT_EQ(choices[1].key, "2&3");
  // A NULL value still leaves its separator in the line, and the third row shows the same for a
  // column that is absent.
  EXPECT_EQ(choices[1].value, "Tom & Jo - ");
  EXPECT_EQ(choices[2].key, "k");
  EXPECT_EQ(choices[2].value, "Key only - ");
  EXPECT_EQ(choices[3].key, "5");
  EXPECT_EQ(choices[3].value, "2.5 - 7");
}

TEST_F(AdvancedLookupLocalSearchTest, StoringKeepsTextsAndRefusesShortData) {
  // The number 30, the boolean true and the missing age are three ways for a member not to be a
  // text; all are stored as "", not converted and not NULL.
  DBAL data{{"1", "2"}, {"name", "age"}, {JSON{{"name", "Ann"}, {"age", 30}}, JSON{{"name", true}}}};
  EXPECT_TRUE(testing::await(storeAdvanceLookUpDataInDB(manager, order, customer, data, "u1")));
  const auto rows = manager->db().query(R"(SELECT * FROM "AL_ws_app_Order_customer_u1" ORDER BY om_id)");
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0], (SQLRow{{"om_id", std::string("1")}, {"name", std::string("Ann")}, {"age", std::string("")}}));
  EXPECT_EQ(rows[1], (SQLRow{{"om_id", std::string("2")}, {"name", std::string("")}, {"age", std::string("")}}));
  // Stored again: the rows are added to the table as it is.
  EXPECT_TRUE(testing::await(storeAdvanceLookUpDataInDB(manager, order, customer, data, "u1")));
  // Two rows plus the same two again: "om_id" is not unique in this table, so storing a second
  // time adds duplicates instead of replacing.
  EXPECT_EQ(manager->db().count("AL_ws_app_Order_customer_u1"), 4);

  // Fewer records than ids: refused whole, nothing made.
  const auto shortData = DBAL{{"1", "2"}, {"name"}, {JSON{{"name", "Ann"}}}};
  const auto refused = testing::awaitError(storeAdvanceLookUpDataInDB(manager, order, customer, shortData, "u2"));
  ASSERT_TRUE(refused);
  ASSERT_NE(refused->getIf<SQLiteError>(), nullptr) << refused->description();
  EXPECT_EQ(refused->getIf<SQLiteError>()->kind, SQLiteError::Kind::invalidDefinition);
  // Uses an identifier not stored before, so a table of that name could only have come from the
  // refused call. Checking the lengths has to come before the table is made for this to hold.
  EXPECT_FALSE(manager->db().tableExists("AL_ws_app_Order_customer_u2"));

  // Names that cannot be identifiers: refused with a typed error, nothing made.
  const auto hostileColumn = DBAL{{"1"}, {"name\"; DROP TABLE om_offline_component; --"}, {JSON::object()}};
  const auto badColumn = testing::awaitError(storeAdvanceLookUpDataInDB(manager, order, customer, hostileColumn, "u3"));
  ASSERT_TRUE(badColumn);
  EXPECT_NE(badColumn->getIf<SQLiteError>(), nullptr);
  // The quote is in the form instance's identifier, which is part of the table name and so has to
  // pass the same check as a column name.
  const auto badUuid = testing::awaitError(storeAdvanceLookUpDataInDB(manager, order, customer, data, "u'1"));
  ASSERT_TRUE(badUuid);
  EXPECT_NE(badUuid->getIf<SQLiteError>(), nullptr);
  EXPECT_TRUE(manager->db().tableExists("om_offline_component"));
}

TEST_F(AdvancedLookupLocalSearchTest, StoredTablesAreRecordedAndDroppedByField) {
  storeFixture();
  // The record is what lets the library tell its own tables from others with the same name; later
  // deletion and clean-up depend on it.
  EXPECT_TRUE(AdvancedLookupTableRecord::contains(manager->db(), "AL_ws_app_Order_customer_u1"));
  testing::await(deleteStoredAdvanceLookUptable(manager, order, customer, "u1"));
  EXPECT_FALSE(manager->db().tableExists("AL_ws_app_Order_customer_u1"));
  // Table and record go together. A record left behind would claim a later table of that name as
  // the library's own.
  EXPECT_FALSE(AdvancedLookupTableRecord::contains(manager->db(), "AL_ws_app_Order_customer_u1"));
  // Again, with nothing there: fulfils.
  testing::await(deleteStoredAdvanceLookUptable(manager, order, customer, "u1"));
}

TEST_F(AdvancedLookupLocalSearchTest, DisplayCriteria) {
  const Data first = dataFromString(R"([{"display_order":1}])");
  // The length is given because a plain C string would end at the zero byte. With the 0xff byte,
  // which is not valid UTF-8, it shows that the data is kept as raw bytes and not checked as JSON
  // or text.
  const Data second = dataFromString(std::string("[\0\xff]", 4));
  // Read before anything is stored, so the table itself is missing. The caller gets the parsing
  // error, not a database error.
  const auto missing = testing::awaitError(getDisplayCriteriafromDB(manager, order, customer, ""));
  ASSERT_TRUE(missing);
  ASSERT_NE(missing->getIf<FormError>(), nullptr) << missing->description();
  EXPECT_EQ(*missing->getIf<FormError>(), FormError::parsingError("Invalid Data"));

  EXPECT_TRUE(testing::await(storeDisplayCriteriaJsonOffline(manager, order, customer, first, "")));
  EXPECT_TRUE(testing::await(storeDisplayCriteriaJsonOffline(manager, order, customer, second, "")));
  // The second store replaces the first because "uniqueKey", the field's link name, is the primary
  // key.
  EXPECT_EQ(manager->db().count("DC_AL_ws_app_Order_customer"), 1);
  EXPECT_EQ(testing::await(getDisplayCriteriafromDB(manager, order, customer, "")), second);
  // Another field of the same form was never stored.
  const auto other = testing::awaitError(getDisplayCriteriafromDB(manager, order, FieldAccessPath::field("site"), ""));
  ASSERT_TRUE(other);
  // The field's link name is part of the table name, so this read goes to a table for "site" that
  // was never made.
  EXPECT_NE(other->getIf<FormError>(), nullptr);

  // The display-criteria table is not an advanced-lookup table: the clean-up leaves it, and only
  // the deletion with an empty identifier drops it.
  storeFixture();
  // Drops the customer table made by `storeFixture()` just above; without it the check on that
  // table would prove nothing.
  testing::await(dropAdvancedLookupTables(*manager));
  EXPECT_TRUE(manager->db().tableExists("DC_AL_ws_app_Order_customer"));
  EXPECT_FALSE(manager->db().tableExists("AL_ws_app_Order_customer_u1"));
  testing::await(deleteStoredAdvanceLookUptable(manager, order, customer, ""));
  EXPECT_FALSE(manager->db().tableExists("DC_AL_ws_app_Order_customer"));
}

TEST_F(AdvancedLookupLocalSearchTest, TablesOfTheseNamesThatWereNotMadeForTheFormStayAsTheyAre) {
  // Another component's tables that happen to bear the names (a report's records table, say).
  for (const char* table : {"DC_AL_ws_app_Order_customer", "AL_ws_app_Order_customer_u1"}) {
    // The columns are named like those of the display-criteria table on purpose: matching columns
    // are not enough for the library to treat a table as its own.
    manager->db().execute(std::string("CREATE TABLE ") + table + " (uniqueKey TEXT, data BLOB)");
    manager->db().execute(std::string("INSERT INTO ") + table + " VALUES ('customer', x'01')");
  }
  const auto refused =
      testing::awaitError(storeDisplayCriteriaJsonOffline(manager, order, customer, dataFromString("[]"), ""));
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, Error(FormError::offlineError("DC_AL_ws_app_Order_customer belongs to another component")));
  // Both deletions fulfil although they drop nothing, so a caller cannot tell from the result that
  // a table was left in place.
  testing::await(deleteStoredAdvanceLookUptable(manager, order, customer, ""));
  testing::await(deleteStoredAdvanceLookUptable(manager, order, customer, "u1"));
  for (const char* table : {"DC_AL_ws_app_Order_customer", "AL_ws_app_Order_customer_u1"}) {
    const auto rows = manager->db().query(std::string("SELECT * FROM ") + table);
    ASSERT_EQ(rows.size(), 1u) << table;
    // These tables have no unique key, so a REPLACE that had run would have added a second row.
    // The row count and the unchanged byte together show that nothing was written.
    EXPECT_EQ(rows[0].get<Data>("data"), dataFromString(std::string("\x01", 1))) << table;
  }
}

}  // namespace
}  // namespace omcore
