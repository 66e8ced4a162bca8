#include "omcore/facade/Mintara.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "omcore/facade/internal/MintaraWiring.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLiteConnection.h"
#include "testing/TempDir.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;

/// Stands in for the storage layer: records when and in which state start-up reaches it.
struct RecordingStorage {
  int starts = 0;
  int flushes = 0;
  bool failing = false;
  std::shared_ptr<OMCoreFrameworkDelegate> delegateSeenAtStart;

  detail::StartUpSteps steps() {
    return detail::StartUpSteps{
        .installDelegate = [](std::shared_ptr<OMCoreFrameworkDelegate> delegate) { SDKManager::configure(std::move(delegate)); },
        .startStorage =
            [this] {
              ++starts;
              auto manager = SDKManager::shared();
              delegateSeenAtStart = manager ? manager->sdkDelegate() : nullptr;
              if (failing) throw std::runtime_error("cannot open the database");
            },
        .flushStorage =
            [this] {
              ++flushes;
              if (failing) throw std::runtime_error("cannot reopen the database");
            },
    };
  }
};

/// Each test gets its own Documents and Caches, and no shared database, image cache or delegate.
class MintaraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileLocations::setRoot(root.path());
    resetShared();
  }
  void TearDown() override {
    // The statements start-up queued must end before the folder goes away.
    settle();
    resetShared();
    FileLocations::resetToDefaults();
  }
  static void resetShared() {
    DBManager::setShared(nullptr);
    Cacher::setShared(nullptr);
    SDKManager::setShared(nullptr);
  }
  // Start-up answers nothing: follow its steps through the database's queue and the default queue,
  // twice, so the last table statement (made once another one has ended) is done as well.
  void settle() const {
    if (!std::filesystem::exists(databasePath())) return;
    for (int round = 0; round < 2; ++round) {
      auto manager = DBManager::shared();
      if (manager->isOpen()) manager->database().perform([](SQLiteConnection&) {}).wait(10s);
      Promise<void>(Promises::defaultQueue(), [](auto resolve, auto) { resolve(); }).wait(10s);
    }
  }
  std::filesystem::path databasePath() const {
    return root.path() / "Documents" / "OMCoreFramework" / "mintara_sdk_db.sqlite";
  }
  int tableCount() const {
    SQLiteConnection connection(databasePath());
    return static_cast<int>(connection.query("SELECT name FROM sqlite_master WHERE type = 'table'").size());
  }

  testing::TempDir root;
};

TEST_F(MintaraTest, ConfigureInstallsTheDelegateBeforeTheStorageStartsUp) {
  RecordingStorage storage;
  auto delegate = std::make_shared<testing::TestFrameworkDelegate>();
  detail::configure(storage.steps(), delegate);
  ASSERT_NE(SDKManager::shared(), nullptr);
  EXPECT_EQ(SDKManager::shared()->sdkDelegate(), delegate);
  EXPECT_EQ(SDKManager::shared()->networkRequestSent(), 0);
  EXPECT_EQ(storage.starts, 1);
  EXPECT_EQ(storage.delegateSeenAtStart, delegate);
  EXPECT_EQ(storage.flushes, 0);
}

TEST_F(MintaraTest, FlushReachesOnlyTheStorage) {
  RecordingStorage storage;
  detail::configure(storage.steps(), std::make_shared<testing::TestFrameworkDelegate>());
  auto manager = SDKManager::shared();
  detail::flush(storage.steps());
  EXPECT_EQ(storage.flushes, 1);
  EXPECT_EQ(storage.starts, 1);
  EXPECT_EQ(SDKManager::shared(), manager);
}

TEST_F(MintaraTest, StorageFailuresDoNotReachTheHost) {
  RecordingStorage storage;
  storage.failing = true;
  auto delegate = std::make_shared<testing::TestFrameworkDelegate>();
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(detail::configure(storage.steps(), delegate));
  EXPECT_NO_THROW(detail::flush(storage.steps()));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(SDKManager::shared()->sdkDelegate(), delegate);
  EXPECT_NE(printed.find("database start-up failed: cannot open the database"), std::string::npos) << printed;
  EXPECT_NE(printed.find("database flush failed: cannot reopen the database"), std::string::npos) << printed;
}

// The library's own wiring, with nothing registered beforehand: configure opens the database and
// creates its tables, flush opens a new instance on the same file.
TEST_F(MintaraTest, ConfigureStartsTheLibrarysOwnDatabaseAndFlushReopensIt) {
  ASSERT_FALSE(std::filesystem::exists(databasePath()));
  auto delegate = std::make_shared<testing::TestFrameworkDelegate>();
  Mintara::configure(delegate);
  settle();
  ASSERT_NE(SDKManager::shared(), nullptr);
  EXPECT_EQ(SDKManager::shared()->sdkDelegate(), delegate);
  const auto opened = DBManager::shared();
  EXPECT_TRUE(opened->isOpen());
  EXPECT_EQ(opened->path(), databasePath().string());
  EXPECT_EQ(tableCount(), 8);

  const auto manager = SDKManager::shared();
  EXPECT_NO_THROW(Mintara::flush());
  settle();
  EXPECT_NE(DBManager::shared(), opened);
  EXPECT_TRUE(DBManager::shared()->isOpen());
  EXPECT_EQ(SDKManager::shared(), manager);
  EXPECT_EQ(tableCount(), 8);
}

TEST_F(MintaraTest, ConfiguringTwiceServesLaterRequestsFromTheSecondDelegate) {
  auto first = std::make_shared<testing::TestFrameworkDelegate>();
  first->setConfiguration({"https://first.test", std::nullopt, std::nullopt});
  first->setTokenAnswer({"first-token", std::nullopt});
  auto second = std::make_shared<testing::TestFrameworkDelegate>();
  second->setConfiguration({"https://second.test", std::nullopt, std::nullopt});
  second->setTokenAnswer({"second-token", std::nullopt});

  Mintara::configure(first);
  Request before(Request::WithPath{.path = "/api/v2/apps"});
  Mintara::configure(second);
  Request after(Request::WithPath{.path = "/api/v2/apps"});

  auto early = before.urlRequest().wait(10s);
  auto late = after.urlRequest().wait(10s);
  ASSERT_TRUE(early && late);
  EXPECT_EQ(early->url.rfind("https://first.test/api/v2/apps", 0), 0u) << early->url;
  EXPECT_EQ(early->value("Authorization"), "Orvo-oauthtoken first-token");
  EXPECT_EQ(late->url.rfind("https://second.test/api/v2/apps", 0), 0u) << late->url;
  EXPECT_EQ(late->value("Authorization"), "Orvo-oauthtoken second-token");
  EXPECT_EQ(first->tokenRequests(), 1);
  EXPECT_EQ(second->tokenRequests(), 1);
}

}  // namespace
}  // namespace omcore
