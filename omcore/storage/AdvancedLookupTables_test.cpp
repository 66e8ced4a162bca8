#include "omcore/storage/AdvancedLookupTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/core/OfflineError.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"

namespace omcore {
namespace {

class AdvancedLookupTablesTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    manager = DBManager::shared();
    ASSERT_TRUE(manager->isOpen());
    testing::await(manager->createTables());
  }

  /// Creates a table under a name written as a quoted identifier (quotes doubled), unrecorded.
  void createTable(const std::string& name) {
    std::string quoted;
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    manager->db().execute("CREATE TABLE \"" + quoted + "\" (value TEXT)");
  }

  static TableDefinition lookupTable(const std::string& name) {
    return TableDefinition{name, {ColumnSpec{"om_id", SQLColumnType::textValue}, ColumnSpec{"name", SQLColumnType::textValue}}};
  }

  std::vector<std::string> recorded() {
    std::vector<std::string> names;
    for (const auto& row : manager->db().query("SELECT table_name FROM om_advanced_lookup_tables ORDER BY rowid")) {
      names.push_back(row.get<std::string>("table_name"));
    }
    return names;
  }

  std::shared_ptr<DBManager> manager;
};

TEST_F(AdvancedLookupTablesTest, StartUpMakesTheRecordTable) {
  EXPECT_TRUE(manager->db().tableExists("om_advanced_lookup_tables"));
  EXPECT_TRUE(recorded().empty());
}

TEST_F(AdvancedLookupTablesTest, CleanUpDropsOnlyTheRecordedTables) {
  // Entry tables of the workspaces "alpha" and "AL", look-alikes and a display-criteria table: none
  // of them made as an advanced-lookup table, so none may go, however their names begin.
  const std::vector<std::string> kept{"alpha_app_Order", "AL_app_Order", "AL_app_Order_report", "ALready",
                                      "AL_x",            "al_y",         "DC_AL_ws_app_Order_customer"};
  for (const auto& name : kept) createTable(name);
  const std::string hostile = R"(AL_"; DROP TABLE t; --)";
  createTable(hostile);
  createRecordedAdvancedLookupTable(manager->db(), lookupTable("AL_ws_app_Order_customer_u1"));
  createRecordedAdvancedLookupTable(manager->db(), lookupTable("AL_development_ws_app_Order_customer"));
  manager->db().execute(R"(INSERT INTO "AL_ws_app_Order_customer_u1" VALUES ('1', 'Ann'))");
  EXPECT_EQ(recorded(), (std::vector<std::string>{"AL_ws_app_Order_customer_u1", "AL_development_ws_app_Order_customer"}));

  const auto dropped = testing::await(dropAdvancedLookupTables(*manager));
  EXPECT_EQ(dropped, (std::vector<std::string>{"AL_ws_app_Order_customer_u1", "AL_development_ws_app_Order_customer"}));
  for (const auto& name : dropped) EXPECT_FALSE(manager->db().tableExists(name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(manager->db().tableExists(name)) << name;
  EXPECT_EQ(manager->db().query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {hostile}).size(), 1U);
  EXPECT_TRUE(recorded().empty());
  // Nothing is recorded any more: a second run drops nothing.
  EXPECT_TRUE(testing::await(dropAdvancedLookupTables(*manager)).empty());
}

TEST_F(AdvancedLookupTablesTest, ARecordedTableThatIsGoneIsForgotten) {
  createRecordedAdvancedLookupTable(manager->db(), lookupTable("AL_a"));
  manager->db().execute(R"(DROP TABLE "AL_a")");
  EXPECT_EQ(testing::await(dropAdvancedLookupTables(*manager)), std::vector<std::string>{"AL_a"});
  EXPECT_TRUE(recorded().empty());
}

TEST_F(AdvancedLookupTablesTest, MakingKeepsARecordedTableAndRefusesSomeoneElses) {
  createRecordedAdvancedLookupTable(manager->db(), lookupTable("AL_a"));
  manager->db().execute(R"(INSERT INTO "AL_a" VALUES ('1', 'Ann'))");
  createRecordedAdvancedLookupTable(manager->db(), lookupTable("AL_a"));
  EXPECT_EQ(manager->db().count("AL_a"), 1);
  EXPECT_EQ(recorded(), std::vector<std::string>{"AL_a"});

  // A table of the same name that this code did not make (SQLite names ignore case) is not taken.
  createTable("AL_b");
  try {
    createRecordedAdvancedLookupTable(manager->db(), lookupTable("al_B"));
    FAIL() << "someone else's table was taken";
  } catch (const Error& error) {
    ASSERT_NE(error.getIf<OfflineError>(), nullptr) << error.description();
    EXPECT_EQ(*error.getIf<OfflineError>(), OfflineError::createTableErrorForReport);
  }
  EXPECT_EQ(recorded(), std::vector<std::string>{"AL_a"});

  // A name that cannot be one is refused before anything runs.
  try {
    createRecordedAdvancedLookupTable(manager->db(), lookupTable("AL_x\"; DROP TABLE t; --"));
    FAIL() << "a hostile name was made";
  } catch (const Error& error) {
    EXPECT_NE(error.getIf<SQLiteError>(), nullptr) << error.description();
  }
  EXPECT_EQ(recorded(), std::vector<std::string>{"AL_a"});
}

TEST_F(AdvancedLookupTablesTest, DroppingOneTableForgetsIt) {
  createRecordedAdvancedLookupTable(manager->db(), lookupTable("AL_a"));
  createRecordedAdvancedLookupTable(manager->db(), lookupTable("AL_b"));
  dropRecordedAdvancedLookupTable(manager->db(), "AL_a");
  EXPECT_FALSE(manager->db().tableExists("AL_a"));
  EXPECT_EQ(recorded(), std::vector<std::string>{"AL_b"});
  // Dropping what is not there changes nothing and is no failure.
  dropRecordedAdvancedLookupTable(manager->db(), "AL_a");
  EXPECT_THROW(dropRecordedAdvancedLookupTable(manager->db(), "AL_a]; --"), Error);
  EXPECT_EQ(recorded(), std::vector<std::string>{"AL_b"});
  // A table of such a name that was not made here (another component's) stays with its rows.
  createTable("AL_c");
  manager->db().execute("INSERT INTO AL_c VALUES ('kept')");
  dropRecordedAdvancedLookupTable(manager->db(), "AL_c");
  EXPECT_EQ(manager->db().count("AL_c"), 1);
}

}  // namespace
}  // namespace omcore
