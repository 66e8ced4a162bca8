#include "omcore/storage/MintaraMetaTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/core/OfflineError.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::await;
using testing::dataOf;

class MintaraMetaTableTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    manager = openSharedDatabase();
  }

  /// What the metadata cache answers for the key, read both ways (they must agree; a form key read
  /// through the manager asks the forms kept offline instead).
  std::optional<Data> cached(const MetaTableKeys& key) {
    const auto direct = MintaraMetaTable().fetchMeta(key);
    if (key.kind() == MetaTableKeys::Case::form) return direct;
    const auto settled = testing::settle(manager->fetchMeta(key));
    if (direct) {
      EXPECT_EQ(settled.resolve(), direct);
    } else {
      EXPECT_EQ(settled.error(), Error(OfflineError::noRecordFound));
    }
    return direct;
  }

  std::shared_ptr<DBManager> manager;
};

// Two owners whose key texts are one: each reads only what it stored itself, and the later write
// takes the row over.
TEST_F(MintaraMetaTableTest, AKeyTextStoredByOneOwnerIsAMissForAnotherWhoseNamesJoinToIt) {
  using K = MetaTableKeys;
  const struct {
    const char* name;
    MetaTableKeys first;
    MetaTableKeys second;
  } cases[] = {
      // The form case reads forms kept offline; the add-form reply is read back as the coder form model.
      {"forms", K::coderFormModel({"acme", "sales", "orders_2024"}), K::coderFormModel({"acme", "sales_orders", "2024"})},
      {"a form and the snapshot's model of its namesake", K::form({"acme_sales", "orders", "2024"}),
       K::coderFormModel({"acme", "sales_orders", "2024"})},
      {"reports", K::report({"acme", "sales", "orders_2024"}), K::report({"acme_sales", "orders", "2024"})},
      {"sections of a workspace and app split the other way", K::sectionList("acme_sales", "crm", std::nullopt),
       K::sectionList("acme", "sales_crm", std::nullopt)},
      {"sections of an app named like another's stage", K::sectionList("acme", "crm_stage", std::nullopt),
       K::sectionList("acme", "crm", EnvironmentInfo{Environment::stage, std::nullopt})},
      {"sections of an app named like another's demo user's", K::sectionList("acme", "crm_stage_u1", std::nullopt),
       K::sectionList("acme", "crm", EnvironmentInfo{Environment::stage, "u1"})},
      {"demo users", K::demouser("crm_stage", "development"), K::demouser("crm", "stage_development")},
      {"an image whose path is another key", K::downloadedImage("userinfo"), K::userInfo()},
      {"an image whose path is a form's key", K::downloadedImage("form_acme_sales_orders"),
       K::coderFormModel({"acme", "sales", "orders"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.first.uniqueKey(), c.second.uniqueKey());
    ASSERT_TRUE(manager->updateMeta(dataOf("first's reply"), c.first));
    EXPECT_EQ(cached(c.second), std::nullopt);
    EXPECT_EQ(cached(c.first), dataOf("first's reply"));

    ASSERT_TRUE(manager->updateMeta(dataOf("second's reply"), c.second));
    EXPECT_EQ(cached(c.second), dataOf("second's reply"));
    EXPECT_EQ(cached(c.first), std::nullopt);
    EXPECT_EQ(manager->db().count("om_mintara_meta", MintaraMetaTable().unique_key == c.first.uniqueKey()), 1);
    manager->db().execute("DELETE FROM om_mintara_meta");
  }
}

TEST_F(MintaraMetaTableTest, OneOwnerReadsItsRowUnderEveryKeyOfIt) {
  // The add-form fetch stores under the form's key; the snapshot reads the same row as its model.
  ASSERT_TRUE(manager->updateMeta(dataOf("definition"), MetaTableKeys::form({"acme", "sales", "orders_2024"})));
  EXPECT_EQ(cached(MetaTableKeys::coderFormModel({"acme", "sales", "orders_2024"})), dataOf("definition"));
  // Production and no environment are one row of the sections.
  ASSERT_TRUE(manager->updateMeta(dataOf("sections"), MetaTableKeys::sectionList("acme", "crm", std::nullopt)));
  EXPECT_EQ(cached(MetaTableKeys::sectionList("acme", "crm", EnvironmentInfo{Environment::production, "7"})),
            dataOf("sections"));
}

// A folder written before owners were kept: the table gains the column at start and keeps every
// row. A row under a key joined from names may be another's and is a miss until the key is stored
// again; a row under a key whose text tells its owner (a fixed word, an image's path) reads as it
// always did, so the crash history and the cached user and workspaces stay.
TEST_F(MintaraMetaTableTest, RowsStoredBeforeOwnersWereKeptAreReadOnlyWhereTheKeyTellsTheOwner) {
  manager->db().execute("DROP TABLE om_mintara_meta");
  manager->db().execute(R"(CREATE TABLE "om_mintara_meta" ("unique_key" TEXT PRIMARY KEY NOT NULL, "data" BLOB NOT NULL))");
  const struct {
    const char* name;
    MetaTableKeys key;
    bool read;
  } cases[] = {
      {"a form's definition", MetaTableKeys::coderFormModel({"acme", "sales", "orders_2024"}), false},
      {"a report", MetaTableKeys::report({"acme", "sales", "orders"}), false},
      {"sections", MetaTableKeys::sectionList("acme", "crm", std::nullopt), false},
      {"demo users", MetaTableKeys::demouser("crm", "stage"), false},
      {"crash traces", MetaTableKeys::crashTrace(), true},
      {"crash counts", MetaTableKeys::crashTrack(), true},
      {"the user", MetaTableKeys::userInfo(), true},
      {"workspaces", MetaTableKeys::workSpace(), true},
      {"an image", MetaTableKeys::downloadedImage("https://h.test/logo.png"), true},
  };
  for (const auto& c : cases) {
    manager->db().execute("INSERT INTO om_mintara_meta (unique_key, data) VALUES (?, ?)",
                          {SQLValue(c.key.uniqueKey()), SQLValue(dataOf(std::string("old ") + c.name))});
  }

  const auto readAsBefore = [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(cached(c.key), c.read ? std::optional<Data>(dataOf(std::string("old ") + c.name)) : std::nullopt);
    }
  };
  // Read and written before start-up has added the column (a host recording a crash before it
  // configures): the write adds the column itself.
  readAsBefore();
  ASSERT_TRUE(manager->updateMeta(dataOf("portal"), MetaTableKeys::portalInfo()));
  EXPECT_EQ(cached(MetaTableKeys::portalInfo()), dataOf("portal"));
  readAsBefore();

  await(manager->createTablesReportingFailure());
  EXPECT_EQ(manager->db().count("om_mintara_meta"), static_cast<std::int64_t>(std::size(cases)) + 1);
  readAsBefore();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(manager->updateMeta(dataOf(std::string("new ") + c.name), c.key));
    EXPECT_EQ(cached(c.key), dataOf(std::string("new ") + c.name));
  }
  // Opening again changes nothing.
  await(manager->createTablesReportingFailure());
  EXPECT_EQ(cached(MetaTableKeys::crashTrace()), dataOf("new crash traces"));
}

// Anything in the owner column that is not an owner this library wrote matches no key.
TEST_F(MintaraMetaTableTest, ARowWhoseOwnerCannotBeReadIsAMiss) {
  const auto key = MetaTableKeys::userInfo();
  for (const SQLValue& owner : {SQLValue(std::string("garbage")), SQLValue(std::string("")), SQLValue(std::int64_t{8}),
                                SQLValue(Data{'8', ':', 'u'})}) {
    manager->db().execute("INSERT OR REPLACE INTO om_mintara_meta (unique_key, data, owner) VALUES (?, ?, ?)",
                          {SQLValue(key.uniqueKey()), SQLValue(dataOf("user")), owner});
    EXPECT_EQ(cached(key), std::nullopt);
  }
}

}  // namespace
}  // namespace omcore
