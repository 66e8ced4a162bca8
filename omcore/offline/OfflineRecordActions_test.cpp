/*
 * Checks writes to the status table and the reads built on it. Each test works on the manager
 * opened in SetUp: `add` writes an entry's row, `updateStatus` or `remove` changes it, and the
 * result is read back through selects, counts or the fetch functions.
 */
#include "omcore/offline/OfflineRecordActions.h"

#include <gtest/gtest.h>

#include <string>

#include "omcore/offline/OfflineFormErrorResponse.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"

namespace omcore {
namespace {

using testing::await;

class OfflineRecordActionsTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    manager = openSharedDatabase();
  }
  void add(const std::string& id, const std::string& owner, const std::string& app) {
    table.insert(manager->db(), id, owner, app, "lead", "Lead", owner + "_" + app + "_lead");
  }
  std::shared_ptr<DBManager> manager;
  OfflineRecordActionTable table;
};

TEST_F(OfflineRecordActionsTest, AnEntryHasOneRowWhateverHowOftenItIsWritten) {
  add("R1", "acme", "crm");
  table.updateStatus(manager->db(), OfflineRecordStatus::failed, "{}", "R1");
  // Adding R1 again replaces its failed row instead of adding a second one, which puts the status
  // back to 0 and empties the message.
  add("R1", "acme", "crm");
  const auto rows = manager->db().select(table.table);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].get(table.status), 0);
  EXPECT_EQ(rows[0].get(table.om_error_message), std::optional<std::string>(""));
  table.remove(manager->db(), "R1");
  // Removing an entry that is already gone must pass without an error.
  table.remove(manager->db(), "R1");
  EXPECT_EQ(manager->db().count(table.table), 0);
}

TEST_F(OfflineRecordActionsTest, CountsByStatusAndByApplication) {
  // The apostrophe would end a quoted SQL literal early, so these rows also check that the name
  // reaches the query as a bound value.
  add("R1", "acme", "o'brien");
  add("R2", "acme", "o'brien");
  add("R3", "other", "o'brien");  // the same app link name in another workspace
  add("R4", "acme", "crm");
  // Of the four entries R2 is now failed, which leaves R1, R3 and R4 pending.
  table.updateStatus(manager->db(), OfflineRecordStatus::failed, "", "R2");
  EXPECT_EQ(await(fetchOfflineEntriesCount(manager, OfflineRecordStatus::pending)), 3);
  EXPECT_EQ(await(fetchOfflineEntriesCount(manager, OfflineRecordStatus::failed)), 1);
  // R1 and R2 both count although R2 failed; R3 differs in workspace and R4 in app.
  EXPECT_EQ(await(fetchOfflineEntriesCount(manager, Application("acme", "o'brien"))), 2);
  EXPECT_EQ(await(fetchOfflineEntriesCount(manager, Application("nobody", "crm"))), 0);
}

TEST_F(OfflineRecordActionsTest, OnlyAFailedEntryHasAFailure) {
  add("pending", "acme", "crm");
  add("garbled", "acme", "crm");
  add("failed", "acme", "crm");
  // This entry has the failed status as well, so only its undecodable text can make the fetch
  // return nothing.
  table.updateStatus(manager->db(), OfflineRecordStatus::failed, "not json", "garbled");
  const FailureResponse failure("An Error Occurred", {}, {});
  table.updateStatus(manager->db(), OfflineRecordStatus::failed,
                     *OfflineFormErrorResponse::jsonStringFrom(failure), "failed");
  EXPECT_FALSE(fetchErrorMessage(table, manager->db(), "pending"));
  EXPECT_FALSE(fetchErrorMessage(table, manager->db(), "garbled"));
  EXPECT_FALSE(fetchErrorMessage(table, manager->db(), "missing"));
  const auto read = fetchErrorMessage(table, manager->db(), "failed");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->message(), std::optional<std::string>("An Error Occurred"));
  EXPECT_TRUE(read->fieldErrors().empty());
}

}  // namespace
}  // namespace omcore
