#include "omcore/facade/Mintara.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "omcore/facade/internal/MintaraWiring.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/SettingError.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/DiagnosticsCapture.h"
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
  // A start-up whose background part fails (a table that cannot be made).
  std::optional<Error> rejecting;
  std::shared_ptr<OMCoreFrameworkDelegate> delegateSeenAtStart;

  detail::StartUpSteps steps() {
    return detail::StartUpSteps{
        .installDelegate = [](std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
          return SDKManager::configure(std::move(delegate));
        },
        .startStorage =
            [this] {
              ++starts;
              auto manager = SDKManager::shared();
              delegateSeenAtStart = manager ? manager->sdkDelegate() : nullptr;
              if (failing) throw std::runtime_error("cannot open the database");
              if (rejecting) return Promise<void>::rejected(*rejecting);
              return Promise<void>::fulfilled();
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
  /// The start-up tables: metadata, offline component meta, record actions, made advanced-lookup
  /// tables, the owners of made tables, image cache, application tables, offline components, offline
  /// app tables (and SQLite's own sequence table).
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
  EXPECT_EQ(tableCount(), 10);

  const auto manager = SDKManager::shared();
  EXPECT_NO_THROW(Mintara::flush());
  settle();
  EXPECT_NE(DBManager::shared(), opened);
  EXPECT_TRUE(DBManager::shared()->isOpen());
  EXPECT_EQ(SDKManager::shared(), manager);
  EXPECT_EQ(tableCount(), 10);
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

// Start-up throws nothing at the host, but the host can ask how it went: the status and the promise
// name the storage's own error, whether the step threw or its background part failed.
TEST_F(MintaraTest, AFailedStartUpIsKeptForTheHostToAsk) {
  struct Case {
    const char* name;
    bool throws;
    std::optional<Error> rejects;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"the step throws", true, std::nullopt, "cannot open the database"},
      {"a table cannot be made", false, Error(GenericError{"no such table: om_offline_component"}),
       "no such table: om_offline_component"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStorage storage;
    storage.failing = c.throws;
    storage.rejecting = c.rejects;
    testing::DiagnosticsCapture diagnostics;
    EXPECT_NO_THROW(detail::configure(storage.steps(), std::make_shared<testing::TestFrameworkDelegate>()));
    try {
      detail::startedUp().wait(10s);
      ADD_FAILURE() << "start-up reported success";
    } catch (const Error& error) {
      EXPECT_NE(error.description().find(c.reason), std::string::npos) << error.description();
    }
    const auto status = detail::startUpStatus();
    EXPECT_EQ(status.state, Mintara::StartUpStatus::State::failed);
    ASSERT_TRUE(status.error.has_value());
    EXPECT_NE(status.error->description().find(c.reason), std::string::npos) << status.error->description();
    EXPECT_TRUE(diagnostics.waitFor("start-up", "database start-up failed: " + c.reason, 10s));
  }
}

TEST_F(MintaraTest, ALaterConfigureAnswersForItsOwnStartUp) {
  RecordingStorage failing;
  failing.failing = true;
  testing::DiagnosticsCapture diagnostics;
  detail::configure(failing.steps(), std::make_shared<testing::TestFrameworkDelegate>());
  RecordingStorage working;
  detail::configure(working.steps(), std::make_shared<testing::TestFrameworkDelegate>());
  EXPECT_NO_THROW(detail::startedUp().wait(10s));
  EXPECT_EQ(detail::startUpStatus().state, Mintara::StartUpStatus::State::succeeded);
  EXPECT_FALSE(detail::startUpStatus().error.has_value());
}

TEST_F(MintaraTest, TheLibrarysStartUpSucceedsOnAUsableFolder) {
  Mintara::configure(std::make_shared<testing::TestFrameworkDelegate>());
  ASSERT_TRUE(Mintara::startedUp().wait(10s));
  EXPECT_EQ(Mintara::startUpStatus().state, Mintara::StartUpStatus::State::succeeded);
  EXPECT_EQ(tableCount(), 10);
}

// A server address requests cannot go to is answered when the host configures it, and told to the
// diagnostics; the delegate is installed and the database starts up all the same.
TEST_F(MintaraTest, ConfigureAnswersAnUnusableServerAddressAndStartsUpAllTheSame) {
  testing::DiagnosticsCapture diagnostics;
  auto delegate = std::make_shared<testing::TestFrameworkDelegate>();
  delegate->setConfiguration({"https://platform.test:44a3/", std::nullopt, std::nullopt});
  const std::optional<Error> answered = Mintara::configure(delegate);
  ASSERT_TRUE(answered.has_value());
  ASSERT_TRUE(answered->is<SettingError>()) << answered->description();
  EXPECT_EQ(answered->as<SettingError>().kind, SettingError::Case::unusableServerAddress);
  EXPECT_TRUE(diagnostics.waitFor("settings", answered->description(), 10s));
  EXPECT_EQ(SDKManager::shared()->sdkDelegate(), delegate);
  ASSERT_TRUE(Mintara::startedUp().wait(10s));
  EXPECT_EQ(Mintara::startUpStatus().state, Mintara::StartUpStatus::State::succeeded);

  delegate->setConfiguration({"https://platform.test:4443/", std::nullopt, std::nullopt});
  EXPECT_EQ(Mintara::configure(delegate), std::nullopt);
  ASSERT_TRUE(Mintara::startedUp().wait(10s));
}

// The database file cannot be opened (a folder stands where it should be): start-up fails with
// SQLite's own error, and the host can tell.
TEST_F(MintaraTest, TheLibrarysStartUpFailsWhenTheDatabaseCannotBeOpened) {
  std::filesystem::create_directories(databasePath());
  testing::DiagnosticsCapture diagnostics;
  Mintara::configure(std::make_shared<testing::TestFrameworkDelegate>());
  try {
    Mintara::startedUp().wait(10s);
    ADD_FAILURE() << "start-up reported success";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is<SQLiteError>()) << error.description();
  }
  const auto status = Mintara::startUpStatus();
  EXPECT_EQ(status.state, Mintara::StartUpStatus::State::failed);
  ASSERT_TRUE(status.error.has_value());
  EXPECT_TRUE(status.error->is<SQLiteError>()) << status.error->description();
  EXPECT_TRUE(diagnostics.waitFor("start-up", "database start-up failed", 10s));
}

}  // namespace
}  // namespace omcore
