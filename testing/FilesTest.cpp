/*
 * Puts the process-wide database, image cache and SDK manager back to none between storage tests,
 * and opens, drains or configures them on request.
 */
#include "testing/FilesTest.h"

#include "omcore/core/SDKManager.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"

namespace omcore::testing {

void StorageTest::resetShared() {
  DBManager::setShared(nullptr);
  Cacher::setShared(nullptr);
  SDKManager::setShared(nullptr);
}

std::shared_ptr<DBManager> StorageTest::openSharedDatabase() {
  auto manager = DBManager::shared();
  // A failed open is recorded without ending the test, so the manager returned may be null or
  // closed.
  EXPECT_TRUE(manager && manager->isOpen()) << "the shared database did not open";
  if (manager && manager->isOpen()) await(manager->createTablesReportingFailure());
  return manager;
}

void StorageTest::drainSharedDatabase() const {
  // No database file means nothing was queued, and asking for the shared manager could open one
  // during teardown.
  if (!std::filesystem::exists(databasePath())) return;
  auto manager = DBManager::shared();
  if (manager->isOpen()) {
    // The empty job queues behind earlier statements, so its end means they have run.
    manager->database().perform([](SQLiteConnection&) {}).wait(promiseDeadline);
  }
}

std::shared_ptr<EnvironmentSelectingDelegate> StorageTest::configureDelegate(std::optional<Environment> environment,
                                                                            std::optional<std::string> userID) {
  auto delegate = std::make_shared<EnvironmentSelectingDelegate>();
  delegate->environment = environment;
  delegate->userID = std::move(userID);
  // The manager and the caller share one delegate, so a test can change its fields later.
  SDKManager::setShared(std::make_shared<SDKManager>(delegate));
  return delegate;
}

std::filesystem::path StorageTest::databasePath() const {
  return root.path() / "Documents" / "OMCoreFramework" / "mintara_sdk_db.sqlite";
}

}  // namespace omcore::testing
