/*
 * Tests the reading of stored registration rows into records, then the registry operations that
 * add, replace, mark, delete and deduplicate registrations. The record tests need no database:
 * they vary one complete row and look at what is read from it. The fixture tests await the
 * manager's asynchronous calls, then often read the two tables directly to check what was stored.
 * A row in offline_app_tables carries the id of the registration it belongs to, and the operations
 * must keep that tie. Triggers that abort a statement stand in for database failures.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/OfflineError.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineComponentRecord.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;
using testing::dataOf;

class OfflineComponentRegistryTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    manager = openSharedDatabase();
  }

  // Only the names and the meta text vary. The display name follows from the link name ("orders"
  // gives "Display orders"), and the fixed ui text "ui" is looked for again in a stored record by
  // a later test.
  static OfflineComponentRegistration registration(std::string owner, std::string app, std::string link,
                                                   std::string meta = "{}") {
    return OfflineComponentRegistration{owner, app, std::nullopt, link, "Display " + link, 1, "ui", std::move(meta)};
  }

  // Rows written as another writer would, for the reader's cases.
  void insertRaw(const std::vector<SQLRow>& rows) { await(manager->database().insert("om_offline_component", rows)); }

  // Sorted by id, so that a surviving row comes before one added later; the tests index into the
  // result on that basis.
  std::vector<SQLRow> registryRows() {
    return manager->db().query("SELECT id, app_owner, link_name, meta_json FROM om_offline_component ORDER BY id");
  }
  // Sorted by rowid and not by id, because several rows may share one registration id and a
  // replacement changes it. The tests expect the order of insertion.
  std::vector<SQLRow> sideRows() {
    return manager->db().query("SELECT id, table_name, type FROM offline_app_tables ORDER BY rowid");
  }

  std::shared_ptr<DBManager> manager;
};

// Holds each value in the kind the reader wants: integers for id, type and capability, text for
// names and sync time, blobs for the two JSON columns. Tests start from it and change single
// columns.
SQLRow completeRow() {
  return SQLRow{{"id", std::int64_t{7}},
                {"app_owner", "owner1"},
                {"app_link_name", "sales"},
                {"app_display_name", "Sales"},
                {"link_name", "orders"},
                {"display_name", "Orders"},
                {"component_type", std::int64_t{2}},
                {"last_sync_time", "1700000000.25"},
                {"is_offline_capable", std::int64_t{1}},
                {"ui_json", dataOf("{\"ui\":1}")},
                {"meta_json", dataOf("{\"meta\":1}")}};
}

// Each case alters at most one column of the complete row. Required values must be of the right
// kind, with no conversion: the text "7" is no id and the real 1700000000.25 is no sync time. The
// JSON columns may be missing, and a component type of 0 counts as present.
TEST(OfflineComponentRecordTest, ReadsARowOrNothingWhenARequiredValueIsMissingOrOfAnotherKind) {
  struct Case {
    const char* title;
    const char* column;
    std::optional<SQLValue> value;  // nothing: the column is left out
    bool readable;
  };
  const std::vector<Case> cases{
      {"complete", nullptr, std::nullopt, true},
      {"no id", "id", std::nullopt, false},
      {"id as text", "id", SQLValue("7"), false},
      {"owner NULL", "app_owner", SQLValue(nullptr), false},
      {"no app display name", "app_display_name", std::nullopt, false},
      {"display name as blob", "display_name", SQLValue(dataOf("Orders")), false},
      {"type as text", "component_type", SQLValue("2"), false},
      {"type 0", "component_type", SQLValue(std::int64_t{0}), true},
      {"sync time as real", "last_sync_time", SQLValue(1700000000.25), false},
      {"capable as text", "is_offline_capable", SQLValue("1"), false},
      {"no ui", "ui_json", std::nullopt, true},
      {"no meta", "meta_json", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    SQLRow row;
    const SQLRow complete = completeRow();
    for (const auto& [name, value] : complete.entries()) {
      // The null check must come first, since comparing a string with a null pointer is undefined.
      // A case without a value drops the column, while SQLValue(nullptr) keeps it and stores NULL.
      if (c.column != nullptr && name == c.column) {
        if (c.value) row.set(name, *c.value);
      } else {
        row.set(name, value);
      }
    }
    auto record = OfflineComponentRecord::fromRow(row);
    EXPECT_EQ(record.has_value(), c.readable);
  }

  auto record = OfflineComponentRecord::fromRow(completeRow());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->id, 7);
  EXPECT_EQ(record->appOwner, "owner1");
  EXPECT_EQ(record->appDisplayName, "Sales");
  EXPECT_EQ(record->componentType, 2);
  EXPECT_EQ(record->lastSyncTime, Date::fromMillisecondsSince1970(1700000000250));
  EXPECT_TRUE(record->isOfflineCapable);
  EXPECT_EQ(record->uiJson, "{\"ui\":1}");
  EXPECT_EQ(record->metaJson, "{\"meta\":1}");
}

// A bad sync time does not make the row unreadable; it becomes 0. The whole text must be a number,
// so "12abc" and " 12" give 0, while "1e3" is 1000 seconds, or 1000000 milliseconds. "1e300" is
// finite, but its milliseconds do not fit in 64 bits, and it reads as 0 too.
TEST(OfflineComponentRecordTest, SyncTimesThatAreNoFiniteNumberReadAs1970AndOddBytesAsNoText) {
  struct Case {
    const char* text;
    std::int64_t milliseconds;
  };
  const std::vector<Case> cases{
      {"1700000000.25", 1700000000250}, {"-86400", -86400000}, {"abc", 0}, {"", 0},     {"12abc", 0},
      {" 12", 0},                       {"inf", 0},             {"nan", 0}, {"1e300", 0}, {"1e3", 1000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto row = completeRow();
    row.set("last_sync_time", std::string(c.text));
    auto record = OfflineComponentRecord::fromRow(row);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->lastSyncTime.millisecondsSince1970(), c.milliseconds);
  }

  auto row = completeRow();
  // The bytes 0xff 0xfe are not valid UTF-8, and an integer is no text. The record is still read
  // and just lacks both values.
  row.set("ui_json", Data{0xff, 0xfe});
  row.set("meta_json", std::int64_t{3});
  auto record = OfflineComponentRecord::fromRow(row);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->uiJson, std::nullopt);
  EXPECT_EQ(record->metaJson, std::nullopt);
}

// Whole seconds are written without a decimal part and 1e16 without an exponent, while 0.1 does
// not gain the digits of its binary approximation.
TEST(OfflineComponentRecordTest, SyncTimeTextIsTheShortestThatReadsBack) {
  EXPECT_EQ(offlineSyncTimeText(1700000000.25), "1700000000.25");
  EXPECT_EQ(offlineSyncTimeText(1700000000.0), "1700000000");
  EXPECT_EQ(offlineSyncTimeText(0.1), "0.1");
  EXPECT_EQ(offlineSyncTimeText(1e16), "10000000000000000");
  EXPECT_EQ(rawValue(OfflineTableType::dynamicLookup), "dynamic_lookup");
}

TEST_F(OfflineComponentRegistryTest, AnAddThatFailsAfterItsDeleteLeavesTheEarlierRegistrationAndItsTables) {
  await(manager->replaceOfflineRegistration(registration("owner1", "sales", "orders", "first")));
  const auto id = await(manager->getOfflineCompoentId("owner1", "sales", "orders"));
  EXPECT_TRUE(await(manager->insertRecordForComponent("owner1", "sales", "orders", "om_main_x", OfflineTableType::dynamicLookup)));

  // The trigger fires at the insert, after the replacement has deleted the old row. RAISE(ABORT)
  // undoes only the statement that fired it, so the old row and its id come back only if the
  // operation rolls back its whole transaction.
  manager->db().execute(
      "CREATE TRIGGER refuse_new BEFORE INSERT ON om_offline_component BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto error = awaitError(manager->replaceOfflineRegistration(registration("owner1", "sales", "orders", "second")));
  ASSERT_TRUE(error && error->is<SQLiteError>()) << testing::describe(error);

  auto rows = registryRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].get<std::int64_t>("id"), id);
  EXPECT_EQ(rows[0].get<Data>("meta_json"), dataOf("first"));
  auto side = sideRows();
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(side[0].get<std::int64_t>("id"), id);
  EXPECT_EQ(side[0].get<std::string>("table_name"), "om_main_x");
  EXPECT_EQ(side[0].get<std::string>("type"), "dynamic_lookup");
}

// The raw rows get the ids 1, 2 and 3 in order, and the side rows are recorded under them. The
// replacement removes 1 and 2, adds a row with a higher id and moves t1 and t2 to it; the row
// named other keeps id 3 and its table t3.
TEST_F(OfflineComponentRegistryTest, AddingAgainReplacesEveryRowOfTheNamesAndMovesTheirTablesToTheNewId) {
  insertRaw({SQLRow{{"app_owner", "owner1"}, {"app_link_name", "sales"}, {"link_name", "orders"}},
             SQLRow{{"app_owner", "owner1"}, {"app_link_name", "sales"}, {"link_name", "orders"}},
             SQLRow{{"app_owner", "owner1"}, {"app_link_name", "sales"}, {"link_name", "other"}}});
  await(manager->insertToOfflineAppTable(1, "t1", "dynamic_lookup"));
  await(manager->insertToOfflineAppTable(2, "t2", "dynamic_lookup"));
  await(manager->insertToOfflineAppTable(3, "t3", "dynamic_lookup"));

  await(manager->replaceOfflineRegistration(registration("owner1", "sales", "orders")));
  auto rows = registryRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].get<std::string>("link_name"), "other");
  const auto newId = rows[1].get<std::int64_t>("id");
  EXPECT_GT(newId, 3);
  auto side = sideRows();
  ASSERT_EQ(side.size(), 3u);
  EXPECT_EQ(side[0].get<std::int64_t>("id"), newId);
  EXPECT_EQ(side[1].get<std::int64_t>("id"), newId);
  EXPECT_EQ(side[2].get<std::int64_t>("id"), 3);
}

// Names must reach the database as values. If the link name were pasted into the SQL, its quote
// would end the literal and OR '1'='1' would match rows of other registrations too.
TEST_F(OfflineComponentRegistryTest, NamesHoldingQuotesAreStoredAndFoundExactlyAndTouchNoOtherRow) {
  const std::string owner = "o'x";
  const std::string link = "a' OR '1'='1";
  await(manager->replaceOfflineRegistration(registration("owner1", "sales", "orders")));
  await(manager->replaceOfflineRegistration(registration(owner, "sales", link)));
  await(manager->replaceOfflineRegistration(registration(owner, "sales", link)));  // deletes only its own row

  auto records = await(manager->offlineRegistrations(owner, "sales"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].appOwner, owner);
  EXPECT_EQ(records[0].linkName, link);
  EXPECT_EQ(await(manager->offlineRegistrations()).size(), 2u);
  EXPECT_EQ(await(manager->getOfflineCompoentId(owner, "sales", link)), records[0].id);
  // This name is not registered. A lookup that took it as SQL would return the id of an existing
  // row in place of the error.
  auto error = awaitError(manager->getOfflineCompoentId("owner1", "sales", "x' OR '1'='1"));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, OfflineError::noRecordFound);

  EXPECT_TRUE(await(manager->insertRecordForComponent(owner, "sales", link, "t'); DROP TABLE om_offline_component; --",
                                                      OfflineTableType::dynamicLookup)));
  EXPECT_EQ(sideRows().at(0).get<std::string>("table_name"), "t'); DROP TABLE om_offline_component; --");

  await(manager->markOfflineRegistrationNotOfflineCapable(owner, "sales", link));
  auto all = await(manager->offlineRegistrations());
  for (const auto& record : all) EXPECT_EQ(record.isOfflineCapable, record.appOwner != owner) << record.appOwner;

  await(manager->deleteComponentFromOffline(records[0].id));
  all = await(manager->offlineRegistrations());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].appOwner, "owner1");
  EXPECT_TRUE(sideRows().empty());
}

// Ids run from 1 to 4 in insertion order. Three rows are named orders: id 1 with time 1700000100,
// id 2 with 1700000300 and id 4 with 1700000200. The lookup answers the lowest id, 1, whereas the
// removal goes by sync time and keeps id 2, neither the first nor the last.
TEST_F(OfflineComponentRegistryTest, TheFirstRowOfDuplicatesAnswersTheIdAndRemovingDuplicatesKeepsTheNewest) {
  auto row = [](const char* link, const char* time) {
    return SQLRow{{"app_owner", "owner1"},     {"app_link_name", "sales"},        {"app_display_name", "Sales"},
                  {"link_name", link},         {"display_name", link},            {"component_type", std::int64_t{1}},
                  {"last_sync_time", time},    {"is_offline_capable", std::int64_t{1}}};
  };
  insertRaw({row("orders", "1700000100"), row("orders", "1700000300"), row("items", "1700000200"),
             row("orders", "1700000200")});
  EXPECT_EQ(await(manager->getOfflineCompoentId("owner1", "sales", "orders")), 1);

  manager->removeDuplicatedComponents();
  // Queued behind the removal: it sees what the removal left.
  auto left = await(manager->offlineRegistrations());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].id, 2);
  EXPECT_EQ(left[0].linkName, "orders");
  EXPECT_EQ(left[1].linkName, "items");

  manager->removeDuplicatedComponents();  // nothing more to remove
  EXPECT_EQ(await(manager->offlineRegistrations()).size(), 2u);
}

TEST_F(OfflineComponentRegistryTest, DeletingARegistrationRemovesItsSideRowsAndKeepsTheTablesTheyName) {
  await(manager->replaceOfflineRegistration(registration("owner1", "sales", "orders")));
  await(manager->replaceOfflineRegistration(registration("owner1", "sales", "items")));
  const auto orders = await(manager->getOfflineCompoentId("owner1", "sales", "orders"));
  const auto items = await(manager->getOfflineCompoentId("owner1", "sales", "items"));
  // A real table is made for this name so that its survival can be checked; om_main_items below is
  // only a recorded name.
  manager->db().execute("CREATE TABLE om_main_lookup (value TEXT)");
  await(manager->insertRecordForComponent("owner1", "sales", "orders", "om_main_lookup", OfflineTableType::dynamicLookup));
  await(manager->insertToOfflineAppTable(items, "om_main_items", "dynamic_lookup"));

  await(manager->deleteComponentFromOffline(orders));
  auto side = sideRows();
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(side[0].get<std::int64_t>("id"), items);
  EXPECT_TRUE(manager->db().tableExists("om_main_lookup"));
  EXPECT_EQ(await(manager->offlineRegistrations()).size(), 1u);

  EXPECT_TRUE(await(manager->deleteOfflineAppTable(items)));
  EXPECT_TRUE(sideRows().empty());
}

// The trigger refuses the delete of the registration itself. Whichever of the two deletes runs
// first, both tables must keep their row, so the steps have to share one transaction.
TEST_F(OfflineComponentRegistryTest, AFailingStepOfADeleteLeavesTheRegistrationAndItsSideRows) {
  await(manager->replaceOfflineRegistration(registration("owner1", "sales", "orders")));
  const auto id = await(manager->getOfflineCompoentId("owner1", "sales", "orders"));
  await(manager->insertToOfflineAppTable(id, "om_main_x", "dynamic_lookup"));
  manager->db().execute(
      "CREATE TRIGGER keep_row BEFORE DELETE ON om_offline_component BEGIN SELECT RAISE(ABORT, 'kept'); END");

  auto error = awaitError(manager->deleteComponentFromOffline(id));
  ASSERT_TRUE(error && error->is<SQLiteError>()) << testing::describe(error);
  EXPECT_EQ(registryRows().size(), 1u);
  EXPECT_EQ(sideRows().size(), 1u);
}

// Unlike a replacement, this call leaves an existing registration alone. Of the three given,
// orders is already there and second repeats the names of first, so only first is written and the
// count is 1.
TEST_F(OfflineComponentRegistryTest, MissingRegistrationsAreAddedOnceInOneTransactionAndOthersKeptWhole) {
  await(manager->replaceOfflineRegistration(registration("owner1", "sales", "orders", "kept")));
  const auto before = manager->db().query("SELECT * FROM om_offline_component");
  auto second = registration("owner1", "sales", "items", "second");
  auto first = registration("owner1", "sales", "items", "first");
  EXPECT_EQ(await(manager->addMissingOfflineRegistrations(
                {registration("owner1", "sales", "orders", "other"), first, second})),
            1);
  EXPECT_EQ(manager->db().query("SELECT * FROM om_offline_component WHERE link_name = 'orders'"), before);
  auto rows = registryRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].get<Data>("meta_json"), dataOf("first"));

  // One transaction: a registration that cannot be written leaves out those before it too.
  manager->db().execute(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON om_offline_component WHEN NEW.link_name = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The registration named good is accepted before bad is refused, so the count below stays at 2
  // only if good is rolled back.
  auto error = awaitError(manager->addMissingOfflineRegistrations(
      {registration("owner1", "sales", "good"), registration("owner1", "sales", "bad")}));
  ASSERT_TRUE(error && error->is<SQLiteError>()) << testing::describe(error);
  EXPECT_EQ(registryRows().size(), 2u);
  EXPECT_EQ(await(manager->addMissingOfflineRegistrations({})), 0);
}

// The entry table decides the outcome. With a row waiting in it, the call returns true and the
// registration stays with a sync time of 1970, which lists it as unsynced. With an empty table or
// none, the registration and its side rows go and the call returns false.
TEST_F(OfflineComponentRegistryTest, ARegistrationStaysNotRefreshedWhileItsEntriesWaitAndGoesOtherwise) {
  struct Case {
    const char* name;
    const char* entryTable;  // made by the case; "" none
    bool withRow;
    bool kept;
  };
  for (const Case& c : {Case{"entries waiting", "owner1_sales_orders", true, true},
                        Case{"an empty entry table", "owner1_sales_orders", false, false},
                        Case{"no entry table", "", false, false}}) {
    SCOPED_TRACE(c.name);
    await(manager->replaceOfflineRegistration(registration("owner1", "sales", "orders")));
    const auto id = await(manager->getOfflineCompoentId("owner1", "sales", "orders"));
    await(manager->insertToOfflineAppTable(id, "om_main_x", "dynamic_lookup"));
    if (*c.entryTable != '\0') {
      manager->db().execute(std::string("CREATE TABLE ") + c.entryTable + " (om_record_id TEXT)");
      if (c.withRow) manager->db().execute(std::string("INSERT INTO ") + c.entryTable + " VALUES ('e1')");
    }
    EXPECT_EQ(await(manager->keepOfflineRegistrationWhileEntriesWait("owner1", "sales", "orders",
                                                                     "owner1_sales_orders")),
              c.kept);
    const auto unsynced = await(manager->unsyncedOfflineRegistrations());
    if (c.kept) {
      ASSERT_EQ(unsynced.size(), 1u);
      EXPECT_EQ(unsynced[0].id, id);
      EXPECT_EQ(unsynced[0].lastSyncTime, Date::fromTimeIntervalSince1970(0));
      EXPECT_TRUE(unsynced[0].isOfflineCapable);
      EXPECT_EQ(unsynced[0].uiJson, "ui");
      EXPECT_EQ(sideRows().size(), 1u);
    } else {
      EXPECT_TRUE(unsynced.empty());
      EXPECT_TRUE(registryRows().empty());
      EXPECT_TRUE(sideRows().empty());
    }
    // The rounds share one database. Without this clearing, the next CREATE TABLE could fail on an
    // existing name and leftover rows would spoil the counts. IF EXISTS covers the round that made
    // no table.
    manager->db().execute("DROP TABLE IF EXISTS owner1_sales_orders");
    manager->db().execute("DELETE FROM om_offline_component");
    manager->db().execute("DELETE FROM offline_app_tables");
  }
  // A registration that does not exist is an error and not a false result, since false means that
  // one was removed.
  auto error = awaitError(manager->keepOfflineRegistrationWhileEntriesWait("owner1", "sales", "none", "t"));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, OfflineError::noRecordFound);
}

// A side row needs the id of a registration, found by its names. When none is found, the call
// fails and writes nothing.
TEST_F(OfflineComponentRegistryTest, TablesRecordedForAnUnregisteredComponentAreRefused) {
  auto error = awaitError(
      manager->insertRecordForComponent("owner1", "sales", "nothing", "t", OfflineTableType::dynamicLookup));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, OfflineError::noRecordFound);
  EXPECT_TRUE(sideRows().empty());
  manager->removeDuplicatedComponents();  // an empty registry: nothing to do, nothing fails
  EXPECT_TRUE(await(manager->offlineRegistrations()).empty());
  EXPECT_TRUE(await(manager->unsyncedOfflineRegistrations()).empty());
}

}  // namespace
}  // namespace omcore
