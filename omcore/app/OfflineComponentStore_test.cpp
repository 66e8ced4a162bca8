/*
 * Tests the registry, the metadata table and the catalogue against a real database that the
 * fixture opens, with the clock frozen so that stored times can be compared exactly. A typical
 * test builds components with one helper, stores them through the functions under test, and then
 * checks both what those functions read back and the raw rows in SQL. Rows that the functions
 * would not write themselves are inserted directly. Promises are awaited in place, except in the
 * last test, which takes over the main queue and runs its tasks by hand. The clock and the main
 * executor are process-wide, so the fixture resets both after each test.
 */
#include "omcore/app/OfflineComponentStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/Date.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/ThemeColor.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/ManualExecutor.h"
#include "testing/TableImage.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;
using testing::dataOf;

// The fraction .5, and the .25 some tests add to it, are exact in binary, so times stored as text
// can be compared literally: kNow + 60.25 is written as "1700000060.75".
constexpr double kNow = 1700000000.5;

// Builds a component whose notification flag is true and whose theme is three. Neither survives
// storage, so tests that read false and ThemeColor::one know the values came from the rows and not
// from this object. Passing std::nullopt as the app display name exercises the fallback to the app
// link name.
Component offlineTestComponent(const std::string& owner, const std::string& app, const std::string& link,
                               ComponentType type = ComponentType::form,
                               std::optional<std::string> appDisplayName = std::string("Sales")) {
  // The display name is derived from the link name, so "orders" gives "Display orders", which
  // tests compare literally.
  return Component(std::make_shared<const Application>(owner, app, std::move(appDisplayName)), link, "Display " + link,
                   type, true, ThemeColor::three, std::nullopt, std::nullopt, std::nullopt);
}

// Holds one open manager for the test, used both by the promise functions and, through db(), for
// direct SQL on the same data.
class OfflineComponentStoreTest : public testing::StorageTest {
 protected:
  // The clock is frozen before the database is opened, so nothing done through this manager sees
  // the real time.
  void SetUp() override {
    StorageTest::SetUp();
    setNow(kNow);
    manager = openSharedDatabase();
  }
  // The executor must go first of all: the last test installs one that belongs to a local object,
  // which no longer exists once the test body has returned. Clearing the clock keeps a frozen time
  // from leaking into later tests.
  void TearDown() override {
    DispatchQueue::setMainExecutor({});
    Date::setClock(nullptr);
    StorageTest::TearDown();
  }

  // Replaces the process-wide clock with one that returns the same moment until the next call. The
  // seconds are captured by value because the function outlives this call.
  static void setNow(double seconds) {
    Date::setClock([seconds] { return Date::fromTimeIntervalSince1970(seconds); });
  }

  // Reads the raw columns instead of going through the listing functions, so a test can see the
  // stored text of the time and the flag as an integer. Rows come in order of id, the order of
  // insertion, whereas the full listing puts the most recent first.
  std::vector<SQLRow> registryRows() {
    return manager->db().query(
        "SELECT id, app_display_name, last_sync_time, is_offline_capable FROM om_offline_component ORDER BY id");
  }

  std::shared_ptr<DBManager> manager;
  OfflineComponentMetaTable metaTable;
};

// ---------------------------------------------------------------------------------------------
// The registry.

TEST_F(OfflineComponentStoreTest, AddingTwiceLeavesOneFreshRegistrationThatIsOfflineCapableAgain) {
  // The same component object is registered twice, so any difference between the two rows comes
  // from the second call and the moved clock.
  const auto orders = offlineTestComponent("owner1", "sales", "orders");
  await(addComponentForOffline(manager, orders, "{\"ui\":1}", "{\"meta\":1}"));
  // Clears the flag first, so that the 1 found after the second registration proves the flag was
  // set afresh and not carried over.
  await(updateComponentAsNotOfflineCapable(manager, orders));
  auto before = registryRows();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].get<std::string>("last_sync_time"), "1700000000.5");
  EXPECT_EQ(before[0].get<std::int64_t>("is_offline_capable"), 0);

  setNow(kNow + 60.25);
  await(addComponentForOffline(manager, orders, "{\"ui\":2}", "{\"meta\":2}"));
  auto after = registryRows();
  ASSERT_EQ(after.size(), 1u);
  // The table holds a single row, so an update in place would have kept its id. A greater id shows
  // that the row was replaced and that the earlier number was not taken again.
  EXPECT_GT(after[0].get<std::int64_t>("id"), before[0].get<std::int64_t>("id"));
  EXPECT_EQ(after[0].get<std::string>("last_sync_time"), "1700000060.75");
  EXPECT_EQ(after[0].get<std::int64_t>("is_offline_capable"), 1);
  // The meta text is fetched through the manager because the listing below leaves it out.
  EXPECT_EQ(await(manager->getOfflineCompoentMetaJson("owner1", "sales", "orders")), dataOf("{\"meta\":2}"));

  auto listed = await(getAllOfflineComponents(manager));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].uiJson(), "{\"ui\":2}");
  EXPECT_EQ(listed[0].lastSyncTime(), Date::fromTimeIntervalSince1970(kNow + 60.25));
  EXPECT_TRUE(listed[0].isOfflineCaptable());
}

TEST_F(OfflineComponentStoreTest, ARegistrationReadsBackAsTheComponentItWasWithoutMetaOrNotifications) {
  // Both registrations are made at the same frozen moment, so the indices used below rest on the
  // listing keeping their order of insertion: orders first, items second.
  await(addComponentForOffline(manager, offlineTestComponent("owner1", "sales", "orders", ComponentType::kanban), "",
                               "{\"meta\":1}"));
  await(addComponentForOffline(
      manager, offlineTestComponent("owner1", "sales", "items", ComponentType::form, std::nullopt), "ui", "{}"));
  auto listed = await(getOfflineComponents(manager, "owner1", "sales"));
  ASSERT_EQ(listed.size(), 2u);
  const auto& orders = listed[0];
  EXPECT_EQ(orders.workSpaceName(), "owner1");
  EXPECT_EQ(orders.appLinkName(), "sales");
  EXPECT_EQ(orders.appDisplayname(), "Sales");
  EXPECT_EQ(orders.linkName(), "orders");
  EXPECT_EQ(orders.displayName(), "Display orders");
  EXPECT_EQ(orders.type(), ComponentType::kanban);
  EXPECT_EQ(orders.uiJson(), "");
  EXPECT_EQ(orders.metaJson(), std::nullopt);  // listings never read the meta
  EXPECT_FALSE(orders.notificationEnabled());   // the component said true
  EXPECT_EQ(orders.openUrlInfo(), std::nullopt);
  EXPECT_EQ(orders.environmentInfo(), std::nullopt);
  // No app display name: the app link name is stored in its place.
  EXPECT_EQ(listed[1].appDisplayname(), "sales");
  EXPECT_EQ(registryRows().at(1).get<std::string>("app_display_name"), "sales");

  // Owner and app link name must both match: the first query differs only in the app, the second
  // only in the owner.
  EXPECT_TRUE(await(getOfflineComponents(manager, "owner1", "other")).empty());
  EXPECT_TRUE(await(getOfflineComponents(manager, "owner2", "sales")).empty());
}

// Checks how the registry reads raw column values, including ones that a component could not have
// produced. The registry is lenient about numbers outside 1 to 17, which it reads as form, while
// the metadata table refuses such rows as invalid.
TEST_F(OfflineComponentStoreTest, StoredKindsAndTimesReadAsTheRegistryReadsThem) {
  struct Case {
    const char* title;
    // Held as a generic SQL value so that one case can put text into a column that otherwise holds
    // integers.
    SQLValue componentType;
    const char* lastSyncTime;
    std::optional<ComponentType> readAs;  // nothing: the row is skipped
    // The expected time in milliseconds: "1700000000" seconds gives 1700000000000, and text that
    // is no number gives 0. It is not looked at for a case whose row is skipped.
    std::int64_t milliseconds;
  };
  const std::vector<Case> cases{
      {"form", std::int64_t{1}, "1700000000", ComponentType::form, 1700000000000},
      {"report", std::int64_t{2}, "1700000000", ComponentType::report, 1700000000000},
      {"unknown", std::int64_t{17}, "1700000000", ComponentType::unknown, 1700000000000},
      {"0 reads as form", std::int64_t{0}, "1700000000", ComponentType::form, 1700000000000},
      {"18 reads as form", std::int64_t{18}, "1700000000", ComponentType::form, 1700000000000},
      {"text kind is skipped", std::string("report"), "1700000000", std::nullopt, 0},
      {"time abc is 1970", std::int64_t{2}, "abc", ComponentType::report, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Empties the registry so that the listing holds the row of this case or nothing.
    manager->db().execute("DELETE FROM om_offline_component");
    manager->db().insert("om_offline_component",
                         SQLRow{{"app_owner", "owner1"},
                                {"app_link_name", "sales"},
                                {"app_display_name", "Sales"},
                                {"link_name", "orders"},
                                {"display_name", "Orders"},
                                {"component_type", c.componentType},
                                {"last_sync_time", std::string(c.lastSyncTime)},
                                {"is_offline_capable", std::int64_t{1}}});
    auto listed = await(getAllOfflineComponents(manager));
    if (!c.readAs) {
      // A row whose kind is text is left out without failing the listing, so the promise still
      // resolves, with an empty list.
      EXPECT_TRUE(listed.empty());
      continue;
    }
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].type(), *c.readAs);
    EXPECT_EQ(listed[0].lastSyncTime().millisecondsSince1970(), c.milliseconds);
  }
}

// The three are added in the order old, recent, middle, which is neither the expected order nor
// its reverse. Only sorting by the stored time can therefore give recent (23 hours), middle (24
// hours and 1 second), old (25 hours).
TEST_F(OfflineComponentStoreTest, TheFullListIsMostRecentFirstAndTheUnsyncedOnesAreOlderThanADay) {
  const double hour = 3600;
  setNow(kNow - 25 * hour);
  await(addComponentForOffline(manager, offlineTestComponent("owner1", "sales", "old"), "", ""));
  setNow(kNow - 23 * hour);
  await(addComponentForOffline(manager, offlineTestComponent("owner1", "sales", "recent"), "", ""));
  // One second past the 24-hour limit, so the unsynced query has to include it. Together with
  // "recent" at 23 hours it brackets the limit.
  setNow(kNow - 24 * hour - 1);
  await(addComponentForOffline(manager, offlineTestComponent("owner2", "hr", "middle"), "", ""));
  // Back to the present before querying, since the age of a registration is measured against the
  // clock at that moment.
  setNow(kNow);

  std::vector<std::string> order;
  for (const auto& component : await(getAllOfflineComponents(manager))) order.push_back(component.linkName());
  EXPECT_EQ(order, (std::vector<std::string>{"recent", "middle", "old"}));

  std::vector<std::string> unsynced;
  for (const auto& component : await(getUnsyncedComponents(manager))) unsynced.push_back(component.linkName());
  // Sorted because the test asks only which components are unsynced, not in what order they come.
  std::sort(unsynced.begin(), unsynced.end());
  EXPECT_EQ(unsynced, (std::vector<std::string>{"middle", "old"}));
}

TEST_F(OfflineComponentStoreTest, DeletingAndMarkingFindOnlyTheComponentsOwnRegistration) {
  // If these names were pasted into the SQL text, the condition '1'='1' would match all rows. As
  // bound values they match only the registration that has exactly this link name.
  const auto quoted = offlineTestComponent("o'x", "sales", "a' OR '1'='1");
  const auto plain = offlineTestComponent("owner1", "sales", "orders");
  await(addComponentForOffline(manager, plain, "", ""));
  await(addComponentForOffline(manager, quoted, "", ""));

  await(updateComponentAsNotOfflineCapable(manager, quoted));
  auto listed = await(getAllOfflineComponents(manager));
  ASSERT_EQ(listed.size(), 2u);
  for (const auto& component : listed) {
    // The flag should be true exactly for owner1, whose registration was not marked. Had the
    // quoted name widened the condition, both would read false.
    EXPECT_EQ(component.isOfflineCaptable(), component.workSpaceName() == "owner1") << component.workSpaceName();
  }

  await(deleteComponent(manager, quoted));
  listed = await(getAllOfflineComponents(manager));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].linkName(), "orders");

  // A second deletion finds nothing and must reject, unlike marking, which is silent when there is
  // no registration.
  auto error = awaitError(deleteComponent(manager, quoted));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, OfflineError::noRecordFound);
  // Not registered under this name, though a registration called "orders" exists. A condition
  // built by pasting text would find and delete that one.
  error = awaitError(deleteComponent(manager, offlineTestComponent("owner1", "sales", "orders' OR '1'='1")));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, OfflineError::noRecordFound);
  EXPECT_EQ(await(getAllOfflineComponents(manager)).size(), 1u);
  // Marking a component that is not registered changes nothing and is no error.
  await(updateComponentAsNotOfflineCapable(manager, offlineTestComponent("owner1", "sales", "nothing")));
  EXPECT_TRUE(await(getAllOfflineComponents(manager)).at(0).isOfflineCaptable());
}

TEST_F(OfflineComponentStoreTest, ANullManagerIsAUsageError) {
  // The error is caught as a thrown exception and not awaited, because a null manager fails at the
  // call, before there is a promise to reject.
  auto error = testing::thrownError([] { getAllOfflineComponents(nullptr).discardResult(); });
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is<UsageError>());
}

// ---------------------------------------------------------------------------------------------
// The metadata table.

TEST_F(OfflineComponentStoreTest, AFormAndAReportOfTheSameNamesHaveTheirOwnRows) {
  // The two components differ only in type, so their keys differ only in the last part: 1 for the
  // form and 2 for the report.
  const auto form = offlineTestComponent("owner1", "sales", "orders", ComponentType::form);
  const auto report = offlineTestComponent("owner1", "sales", "orders", ComponentType::report);
  auto& db = manager->db();
  EXPECT_FALSE(isComponentSavedInOffline(metaTable, db, form));
  insert(metaTable, db, dataOf("form meta"), form);
  EXPECT_TRUE(isComponentSavedInOffline(metaTable, db, form));
  // Saving the form must not make the report of the same names look saved.
  EXPECT_FALSE(isComponentSavedInOffline(metaTable, db, report));
  insert(metaTable, db, dataOf("report meta"), report);

  auto keys = db.query("SELECT unique_key FROM om_offline_component_meta ORDER BY unique_key");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].get<std::string>("unique_key"), "owner1_sales_orders_1");
  EXPECT_EQ(keys[1].get<std::string>("unique_key"), "owner1_sales_orders_2");

  insert(metaTable, db, dataOf("form meta 2"), form);  // replaces
  // Still two rows: the second save of the form took the place of its first and left the report's
  // alone.
  EXPECT_EQ(db.count("om_offline_component_meta"), 2);
  auto [meta, component] = fetchMeta(metaTable, db, form);
  EXPECT_EQ(meta, dataOf("form meta 2"));
  EXPECT_EQ(component.type(), ComponentType::form);
  EXPECT_EQ(component.workSpaceName(), "owner1");
  EXPECT_EQ(component.appDisplayname(), "Sales");
  EXPECT_EQ(component.displayName(), "Display orders");
  // The component was built with notifications on and theme three. The row keeps neither, so the
  // rebuilt component has false and theme one.
  EXPECT_FALSE(component.notificationEnabled());
  EXPECT_EQ(component.applicationThemeColor(), ThemeColor::one);
  EXPECT_EQ(fetchMeta(metaTable, db, report).first, dataOf("report meta"));

  removeMeta(metaTable, db, report);
  EXPECT_FALSE(isComponentSavedInOffline(metaTable, db, report));
  EXPECT_TRUE(isComponentSavedInOffline(metaTable, db, form));
  removeMeta(metaTable, db, report);  // never saved now: no error
  auto error = testing::thrownError([&] { fetchMeta(metaTable, db, report); });
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, OfflineError::noRecordFound);
}

/// Two components whose names make one key, and how a save of the second is refused.
struct SharedKeyCase {
  const char* name;
  // The component that saves first and so owns the row of the shared key.
  Component first;
  // The component with other names but the same joined key; it must neither replace, read nor
  // remove the first one's row.
  Component second;
  // The error expected when the second is saved. For forms the text names the holder of the key,
  // which is the first component, not the one refused.
  Error refusal;
};

// In each pair an underscore sits on a different side of a join. App "sales" with "orders_2024"
// and app "sales_orders" with "2024" both give "owner1_sales_orders_2024_1"; the two reports both
// give "owner1_a_b_c_2"; and the last pair, split between workspace and app, gives "a_b_c_d_1".
// The three keys differ from each other, so rows left by one case do not disturb the next.
std::vector<SharedKeyCase> sharedKeyCases() {
  return {
      {"two forms", offlineTestComponent("owner1", "sales", "orders_2024"),
       offlineTestComponent("owner1", "sales_orders", "2024"),
       Error(FormError::offlineError("owner1_sales_orders_2024_1 belongs to form owner1/sales/orders_2024"))},
      {"two reports", offlineTestComponent("owner1", "a_b", "c", ComponentType::report),
       offlineTestComponent("owner1", "a", "b_c", ComponentType::report), Error(OfflineError::createTableErrorForReport)},
      {"workspace and app", offlineTestComponent("a_b", "c", "d"), offlineTestComponent("a", "b_c", "d"),
       Error(FormError::offlineError("a_b_c_d_1 belongs to form a_b/c/d"))},
  };
}

TEST_F(OfflineComponentStoreTest, AKeyThatTwoComponentsShareStaysWithTheComponentThatWroteIt) {
  auto& db = manager->db();
  for (const auto& c : sharedKeyCases()) {
    SCOPED_TRACE(c.name);
    insert(metaTable, db, dataOf("first"), c.first);
    // An image of the table is taken before the refused saves, so the later comparison also
    // catches a changed column or an extra row, not just a changed meta.
    const std::string before = testing::tableImage(db, "om_offline_component_meta");
    const auto error = testing::thrownError([&] { insert(metaTable, db, dataOf("second"), c.second); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.refusal) << error->description();
    // The same refusal through the manager comes back as false, with no exception to catch.
    EXPECT_FALSE(updateComponentMeta(manager, dataOf("second"), c.second));
    EXPECT_EQ(testing::tableImage(db, "om_offline_component_meta"), before);
    EXPECT_EQ(fetchMeta(metaTable, db, c.first).first, dataOf("first"));
    // The component that wrote it saves again as before.
    insert(metaTable, db, dataOf("again"), c.first);
    EXPECT_EQ(fetchMeta(metaTable, db, c.first).first, dataOf("again"));
  }
}

TEST_F(OfflineComponentStoreTest, AKeyAnotherComponentHoldsIsNotSavedForThisOneToAnyReaderOrRemover) {
  auto& db = manager->db();
  for (const auto& c : sharedKeyCases()) {
    SCOPED_TRACE(c.name);
    insert(metaTable, db, dataOf("first"), c.first);
    const std::string before = testing::tableImage(db, "om_offline_component_meta");

    EXPECT_FALSE(isComponentSavedInOffline(metaTable, db, c.second));
    const auto fetched = testing::thrownError([&] { fetchMeta(metaTable, db, c.second); });
    EXPECT_EQ(fetched, Error(OfflineError::noRecordFound));
    EXPECT_EQ(awaitError(fetchComponentMeta(manager, c.second)), Error(OfflineError::noRecordFound));
    // Removing for the second component is silent, so only the comparison with the earlier image
    // shows that the first one's row stayed.
    removeMeta(metaTable, db, c.second);
    EXPECT_EQ(testing::tableImage(db, "om_offline_component_meta"), before);

    // The component that wrote it reads and removes it as before.
    EXPECT_TRUE(isComponentSavedInOffline(metaTable, db, c.first));
    EXPECT_EQ(fetchMeta(metaTable, db, c.first).first, dataOf("first"));
    EXPECT_EQ(await(fetchComponentMeta(manager, c.first)).second.linkName(), c.first.linkName());
    // The owner can still remove its row, and doing so leaves the table empty for the next case.
    removeMeta(metaTable, db, c.first);
    EXPECT_EQ(db.count("om_offline_component_meta"), 0);
  }
}

// Two forms share one metadata key but have different entry table names. A lookup by key alone
// would reach the first form's row from the second form's table as well, and so visit a form on
// the strength of a table that is not its own.
TEST_F(OfflineComponentStoreTest, ASynchronisationVisitsAFormOnlyThroughTheEntryTableItsOwnMetaRowGoesWith) {
  auto& db = manager->db();
  const auto first = offlineTestComponent("owner1", "sales", "orders_2024");
  const auto second = offlineTestComponent("owner1", "sales_orders", "2024");
  // Only the first form is saved. The second could not be, since the key is already taken.
  insert(metaTable, db, dataOf("first"), first);
  // Each form has an entry table of its own (their escaped names differ); only the first a meta row.
  for (const auto& form : {first, second}) {
    const auto table = detail::GeneratedTableNames::formEntries(form.workSpaceName(), form.appLinkName(), form.linkName());
    ASSERT_TRUE(table);
    // Records the table as belonging to this form, which is the record that the listing of forms
    // with entry tables starts from.
    detail::GeneratedTableOwners::claim(
        db, *table, detail::GeneratedTableKind::formEntries,
        detail::TableOwner::form(form.workSpaceName(), form.appLinkName(), form.linkName()),
        detail::formTableTaken(*table));
  }
  std::vector<std::string> visited;
  for (const auto& form : await(fetchFormsWithEntryTables(manager))) {
    visited.push_back(form.workSpaceName() + "/" + form.appLinkName() + "/" + form.linkName());
  }
  // One visit only: the second form's table is recorded, but no metadata row is its own, so it is
  // left out.
  EXPECT_EQ(visited, (std::vector<std::string>{"owner1/sales/orders_2024"}));
}

TEST_F(OfflineComponentStoreTest, AMetaRowWithoutAnAppDisplayNameGivesBackTheAppLinkName) {
  auto& db = manager->db();
  const auto form = offlineTestComponent("owner1", "sales", "orders", ComponentType::form, std::nullopt);
  // The empty meta is deliberate: an empty value is stored and returned as empty, and is not
  // mistaken for a component without a row.
  insert(metaTable, db, Data{}, form);
  auto [meta, component] = fetchMeta(metaTable, db, form);
  EXPECT_TRUE(meta.empty());
  EXPECT_EQ(component.appDisplayname(), "sales");
  auto components = fetchComponents(metaTable, db);
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0].appDisplayname(), "sales");
}

TEST_F(OfflineComponentStoreTest, ARowOfNoComponentTypeIsAnInvalidRowForComponents) {
  auto& db = manager->db();
  insert(metaTable, db, dataOf("a"), offlineTestComponent("owner1", "sales", "orders", ComponentType::report));
  // The report reads well on its own, so the failures below come from the bad row added beside it.
  EXPECT_EQ(fetchComponents(metaTable, db).size(), 1u);
  // The values just outside the valid range of 1 to 17, one on each side.
  for (std::int64_t type : {0, 18}) {
    SCOPED_TRACE(type);
    // Removes the bad row of the previous round, whose unique key would otherwise be in the way,
    // and keeps the valid report. In the first round it deletes nothing.
    db.execute("DELETE FROM om_offline_component_meta WHERE type NOT BETWEEN 1 AND 17");
    // Inserted directly because no component carries these types. The key ends in 1, the form's
    // ending, so that looking up the form "bad" finds this row despite its type.
    db.insert(metaTable.table, SQLRow{{"unique_key", "owner1_sales_bad_1"},
                                      {"app_link_name", "sales"},
                                      {"app_owner", "owner1"},
                                      {"app_display_name", "Sales"},
                                      {"link_name", "bad"},
                                      {"display_name", "Bad"},
                                      {"type", type},
                                      {"meta_data", dataOf("bad")}});
    // One unreadable row fails the whole list, even though the report beside it is valid.
    auto error = testing::thrownError([&] { fetchComponents(metaTable, db); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, OfflineError::invalidRow);
    // A type that is no component type counts as a damaged row, not as a row of another component,
    // so the answer is invalidRow and not noRecordFound.
    error = testing::thrownError([&] { fetchMeta(metaTable, db, offlineTestComponent("owner1", "sales", "bad")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, OfflineError::invalidRow);
  }
}

TEST_F(OfflineComponentStoreTest, FormListingsOfOneAppHoldOnlyItsFormsAndTheFullListingEverything) {
  auto& db = manager->db();
  // The rows vary one thing at a time around the form owner1/sales/orders: another kind, another
  // app, another owner. The last has quotes in its names, to show that they are matched as plain
  // values.
  insert(metaTable, db, dataOf("1"), offlineTestComponent("owner1", "sales", "orders", ComponentType::form));
  insert(metaTable, db, dataOf("2"), offlineTestComponent("owner1", "sales", "stock", ComponentType::report));
  insert(metaTable, db, dataOf("3"), offlineTestComponent("owner1", "sales", "home", ComponentType::page, std::nullopt));
  insert(metaTable, db, dataOf("4"), offlineTestComponent("owner1", "hr", "leave", ComponentType::form));
  insert(metaTable, db, dataOf("5"), offlineTestComponent("owner2", "sales", "orders", ComponentType::form));
  insert(metaTable, db, dataOf("6"), offlineTestComponent("o'x", "sales", "a' OR '1'='1", ComponentType::form));

  // Turns a listing into sorted "owner/app/link" texts, so that comparisons do not depend on the
  // database's row order.
  auto names = [](const std::vector<FormInfo>& forms) {
    std::vector<std::string> found;
    for (const auto& form : forms) found.push_back(form.workSpaceName() + "/" + form.appLinkName() + "/" + form.linkName());
    std::sort(found.begin(), found.end());
    return found;
  };
  // Built without a display name: the filter uses only the owner and the app link name, and the
  // "Sales" checked below comes from the row.
  const Application sales("owner1", "sales");
  auto forms = fetchFormComponents(metaTable, db, sales);
  EXPECT_EQ(names(forms), (std::vector<std::string>{"owner1/sales/orders"}));
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].appDisplayname(), "Sales");
  EXPECT_EQ(forms[0].displayName(), "Display orders");
  EXPECT_EQ(forms[0].type(), ComponentType::form);
  EXPECT_EQ(forms[0].environmentInfo(), std::nullopt);
  EXPECT_EQ(names(fetchFormComponents(metaTable, db, Application("o'x", "sales"))),
            (std::vector<std::string>{"o'x/sales/a' OR '1'='1"}));
  EXPECT_EQ(names(await(fetchAvailableFormsInOffline(manager, sales))), names(forms));

  auto everything = await(fetchAvailableFormsInOffline(manager));
  EXPECT_EQ(names(everything), (std::vector<std::string>{"o'x/sales/a' OR '1'='1", "owner1/hr/leave", "owner1/sales/home",
                                                         "owner1/sales/orders", "owner1/sales/stock",
                                                         "owner2/sales/orders"}));
  for (const auto& form : everything) {
    // The report "stock" and the page "home" are in this list too, yet they read as forms, because
    // the full listing ignores the stored kind.
    EXPECT_EQ(form.type(), ComponentType::form);
    if (form.linkName() == "home") {
      // Saved without an app display name, so the app link name stands in for it.
      EXPECT_EQ(form.appDisplayname(), "sales");
    }
  }
}

TEST_F(OfflineComponentStoreTest, AFormListingRefusesARowWithoutOwnerInsteadOfTakingTheHostsNames) {
  auto& db = manager->db();
  // Written directly so that the owner is empty; the key is what joining an empty owner with the
  // other names gives. Such a row must fail the listing instead of yielding a form with an owner
  // taken from elsewhere.
  db.insert(metaTable.table, SQLRow{{"unique_key", "_sales_orders_1"},
                                    {"app_link_name", "sales"},
                                    {"app_owner", ""},
                                    {"app_display_name", "Sales"},
                                    {"link_name", "orders"},
                                    {"display_name", "Orders"},
                                    {"type", std::int64_t{1}},
                                    {"meta_data", dataOf("m")}});
  auto error = awaitError(fetchAvailableFormsInOffline(manager));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, OfflineError::invalidRow);
}

TEST_F(OfflineComponentStoreTest, EachSavedFormIsPairedWithTheEntriesItsTableHolds) {
  auto& db = manager->db();
  // One form for each situation: "orders" gets a table with three entries, "empty" a table with
  // none, and "missing" no table at all. The last two both count 0.
  for (const char* link : {"orders", "empty", "missing"}) {
    insert(metaTable, db, dataOf(link), offlineTestComponent("owner1", "sales", link));
  }
  // A report of the same app, which must not turn up among the counted forms.
  insert(metaTable, db, dataOf("r"), offlineTestComponent("owner1", "sales", "stock", ComponentType::report));
  // Made by hand under the name that the entry store derives for owner1, sales and orders. One
  // column is enough, since only the rows are counted.
  db.execute("CREATE TABLE owner1_sales_orders (om_record_id TEXT)");
  for (const char* id : {"a", "b", "c"}) db.execute("INSERT INTO owner1_sales_orders VALUES (?)", {std::string(id)});
  db.execute("CREATE TABLE owner1_sales_empty (om_record_id TEXT)");

  auto counted = await(fetchAvailableFormsInOfflineWithRecordCount(manager, Application("owner1", "sales")));
  // Collected by link name so that the comparison does not depend on the order of the forms.
  std::map<std::string, std::int64_t> counts;
  for (const auto& [form, count] : counted) counts[form.linkName()] = count;
  EXPECT_EQ(counts, (std::map<std::string, std::int64_t>{{"empty", 0}, {"missing", 0}, {"orders", 3}}));

  // An app without saved forms answers an empty list and does not reject.
  EXPECT_TRUE(await(fetchAvailableFormsInOfflineWithRecordCount(manager, Application("owner1", "hr"))).empty());
}

TEST_F(OfflineComponentStoreTest, ACountThatFailsForAnotherReasonRejectsTheWholeList) {
  auto& db = manager->db();
  // This form has no entry table yet, which alone would count 0, so the rejection below is due to
  // the second form.
  insert(metaTable, db, dataOf("1"), offlineTestComponent("owner1", "sales", "orders"));
  // A name the database layer refuses as a table name.
  insert(metaTable, db, dataOf("2"), offlineTestComponent("owner1", "sales", "x\"; DROP TABLE om_offline_component; --"));
  auto error = awaitError(fetchAvailableFormsInOfflineWithRecordCount(manager, Application("owner1", "sales")));
  ASSERT_TRUE(error && error->is<SQLiteError>()) << testing::describe(error);
  EXPECT_EQ(error->as<SQLiteError>().kind, SQLiteError::Kind::invalidIdentifier);
  // The SQL inside the link name was never run: the table it names for dropping is still there.
  EXPECT_TRUE(db.tableExists("om_offline_component"));

  // A view of that name that cannot be read: it exists, so its failure is not a missing table.
  removeMeta(metaTable, db, offlineTestComponent("owner1", "sales", "x\"; DROP TABLE om_offline_component; --"));
  // SQLite accepts a view over a table that does not exist and fails only when the view is read.
  // The name therefore exists while its count fails, which must reject and not pass as 0.
  db.execute("CREATE VIEW owner1_sales_orders AS SELECT * FROM no_such_table_anymore");
  error = awaitError(fetchAvailableFormsInOfflineWithRecordCount(manager, Application("owner1", "sales")));
  ASSERT_TRUE(error && error->is<SQLiteError>()) << testing::describe(error);
  EXPECT_EQ(error->as<SQLiteError>().kind, SQLiteError::Kind::statementFailed);
}

TEST_F(OfflineComponentStoreTest, AnEmptyTableListsNothing) {
  // With nothing stored, the listings answer with empty lists; having no rows is not an error for
  // them, as it is when one component's meta is fetched.
  EXPECT_TRUE(fetchComponents(metaTable, manager->db()).empty());
  EXPECT_TRUE(fetchFormComponents(metaTable, manager->db()).empty());
  EXPECT_TRUE(await(fetchAvailableFormsInOffline(manager)).empty());
  EXPECT_TRUE(await(fetchComponentsAvailableInOffline(manager)).empty());
}

// ---------------------------------------------------------------------------------------------
// The catalogue.

TEST_F(OfflineComponentStoreTest, SavedMetaComesBackWithTheSameBytes) {
  const auto form = offlineTestComponent("owner1", "sales", "orders");
  auto error = awaitError(fetchComponentMeta(manager, form));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, OfflineError::noRecordFound);

  // The zero byte would cut short a value handled as a C string, and 0xff never occurs in valid
  // UTF-8. The bytes come back whole only if they are stored as binary data.
  const Data bytes{0x00, 0xff, 0x7b, 0x22};
  EXPECT_TRUE(updateComponentMeta(manager, bytes, form));
  auto [meta, component] = await(fetchComponentMeta(manager, form));
  EXPECT_EQ(meta, bytes);
  EXPECT_EQ(component.linkName(), "orders");
  EXPECT_TRUE(updateComponentMeta(manager, dataOf("second"), form));
  EXPECT_EQ(await(fetchComponentMeta(manager, form)).first, dataOf("second"));

  // Without its table, the save reports failure only as false, while the fetch rejects with the
  // database's own error and not with noRecordFound, which is kept for a readable table without
  // the row.
  manager->db().execute("DROP TABLE om_offline_component_meta");
  EXPECT_FALSE(updateComponentMeta(manager, bytes, form));
  error = awaitError(fetchComponentMeta(manager, form));
  ASSERT_TRUE(error && error->is<SQLiteError>()) << testing::describe(error);
}

TEST_F(OfflineComponentStoreTest, AvailableComponentsFollowTheRegistryOrderOfferingCapableOrNot) {
  await(addComponentForOffline(manager, offlineTestComponent("owner1", "sales", "orders", ComponentType::form), "", ""));
  // One second later, so that "stock" is the more recent and comes first in the list, though it
  // was added second.
  setNow(kNow + 1);
  await(addComponentForOffline(
      manager, offlineTestComponent("owner1", "sales", "stock", ComponentType::report, std::nullopt), "", ""));
  // A registration marked as not offline-capable must still appear in the list below.
  await(updateComponentAsNotOfflineCapable(manager, offlineTestComponent("owner1", "sales", "stock")));

  auto components = await(fetchComponentsAvailableInOffline(manager));
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[0].componentLinkName(), "stock");
  EXPECT_EQ(components[0].type(), ComponentType::report);
  EXPECT_EQ(components[0].appDisplayname(), "sales");
  EXPECT_EQ(components[1].componentLinkName(), "orders");
  EXPECT_EQ(components[1].componentName(), "Display orders");
  EXPECT_EQ(components[1].workSpaceName(), "owner1");
  EXPECT_EQ(components[1].appDisplayname(), "Sales");
  EXPECT_EQ(components[1].applicationThemeColor(), ThemeColor::one);
  EXPECT_FALSE(components[1].notificationFlag());
}

// Every answer goes through the default queue (here the main queue, run by the test) and arrives
// once.
TEST_F(OfflineComponentStoreTest, EveryPromiseSettlesOnceOnTheDefaultQueue) {
  const auto form = offlineTestComponent("owner1", "sales", "orders");
  // Saved before the executor is installed. The function works on the calling thread, so it needs
  // no queue, and the later "meta" operation then has a row to find.
  ASSERT_TRUE(updateComponentMeta(manager, dataOf("meta"), form));
  // Runs a task only when the test says so, which lets the test see that an answer waits for the
  // queue.
  testing::ManualExecutor mainLoop;
  DispatchQueue::setMainExecutor(mainLoop.executor());
  // A precondition of the whole test: if the default queue were another one, running the main
  // queue by hand would prove nothing.
  ASSERT_EQ(Promises::defaultQueue(), DispatchQueue::main());

  struct Operation {
    const char* title;
    // Promises of different results are mapped to void so that they share this one signature. The
    // operation begins only when this is called, not when the list is built.
    std::function<Promise<void>()> start;
  };
  // The order matters, because the operations act on the same registration: it is added first,
  // then read and marked, then deleted. The final deletion finds nothing and covers a rejected
  // promise.
  const std::vector<Operation> operations{
      {"add", [&] { return addComponentForOffline(manager, form, "", ""); }},
      {"all", [&] { return getAllOfflineComponents(manager).map([](const auto&) {}); }},
      {"of app", [&] { return getOfflineComponents(manager, "owner1", "sales").map([](const auto&) {}); }},
      {"unsynced", [&] { return getUnsyncedComponents(manager).map([](const auto&) {}); }},
      {"mark", [&] { return updateComponentAsNotOfflineCapable(manager, form); }},
      {"meta", [&] { return fetchComponentMeta(manager, form).map([](const auto&) {}); }},
      {"available", [&] { return fetchComponentsAvailableInOffline(manager).map([](const auto&) {}); }},
      {"forms", [&] { return fetchAvailableFormsInOffline(manager).map([](const auto&) {}); }},
      {"forms of app", [&] { return fetchAvailableFormsInOffline(manager, Application("owner1", "sales")).map([](const auto&) {}); }},
      {"counted", [&] {
         return fetchAvailableFormsInOfflineWithRecordCount(manager, Application("owner1", "sales")).map([](const auto&) {});
       }},
      {"delete", [&] { return deleteComponent(manager, form); }},
      {"delete again", [&] { return deleteComponent(manager, form); }},
  };
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.title);
    // Shared with the callback, so the counter stays alive for as long as the callback might still
    // run.
    auto settled = std::make_shared<std::atomic<int>>(0);
    auto promise = operation.start();
    // The one answer, observed where it settles: a callback on the settling thread.
    auto observed = promise.always(DispatchQueue::global(), [settled] { ++*settled; });
    // Nothing settles until the main queue runs.
    while (promise.isPending()) {
      // Waits for a task to reach the main queue before running it. The assertion ends the test if
      // none arrives, where the loop would otherwise spin forever.
      ASSERT_TRUE(mainLoop.waitForPending(1)) << "the answer never reached the default queue";
      // Runs one task at a time and then checks the promise again, since an answer may take more
      // than one task to arrive.
      mainLoop.runNext();
    }
    try {
      // Waits for the observing promise, not the original one, so that the callback has run before
      // the counter is read.
      observed.wait(testing::kSettleTimeout);
    } catch (const Error&) {  // "delete again" rejects: what counts is that it settled once
    }
    EXPECT_EQ(settled->load(), 1);
  }
}

}  // namespace
}  // namespace omcore
