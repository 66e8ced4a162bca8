#include "omcore/storage/AdvancedLookupTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLiteConnection.h"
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

  /// Creates a table under a name written as a quoted identifier (quotes doubled).
  void createTable(const std::string& name) {
    std::string quoted;
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    manager->db().execute("CREATE TABLE \"" + quoted + "\" (value TEXT)");
  }

  std::shared_ptr<DBManager> manager;
};

TEST_F(AdvancedLookupTablesTest, DropsExactlyThePrefixedTablesAndSkipsNamesThatCannotBeIdentifiers) {
  const std::string hostile = R"(AL_"; DROP TABLE t; --)";
  for (const std::string name : {"AL_x", "t", "ALx", "al_z", "AL-y", "XAL_x", "AL_y-1"}) createTable(name);
  createTable(hostile);
  const auto dropped = testing::await(dropAdvancedLookupTables(*manager));
  EXPECT_EQ(dropped, (std::vector<std::string>{"AL_x", "AL_y-1"}));
  for (const std::string name : {"AL_x", "AL_y-1"}) EXPECT_FALSE(manager->db().tableExists(name)) << name;
  for (const std::string name : {"t", "ALx", "al_z", "AL-y", "XAL_x", "om_mintara_meta"}) {
    EXPECT_TRUE(manager->db().tableExists(name)) << name;
  }
  // The table whose name could be SQL is left as it is, and so is the table it names.
  EXPECT_EQ(manager->db().query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {hostile}).size(),
            1U);
  // Table names are compared without case by SQLite, so "al_x" can only be made once "AL_x" is
  // gone: the prefix test still tells them apart.
  createTable("al_x");
  EXPECT_TRUE(testing::await(dropAdvancedLookupTables(*manager)).empty());
  EXPECT_TRUE(manager->db().tableExists("al_x"));
}

}  // namespace
}  // namespace omcore
