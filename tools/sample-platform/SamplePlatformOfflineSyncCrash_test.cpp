// A process synchronising stored entries against the sample platform (served by this test) is
// killed at each step of its run in turn: each upload try, each request about to go out, each
// reply read, each statement applying a reply. Whatever the step, no entry leaves the store
// without the platform holding it, the database stays intact, runs repeated afterwards send
// everything, the platform gets an entry twice only when the kill lost its group's reply, and no
// file is left behind.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/core/SDKManager.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineSync.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLSession.h"
#include "omcore/platform/UserDefaults.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/ChildProcess.h"
#include "testing/Latch.h"
#include "testing/OfflineSyncFixture.h"
#include "testing/TestFrameworkDelegate.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

namespace fs = std::filesystem;
using ::omcore::testing::await;

constexpr const char* kRootVariable = "OMCORE_SYNC_CRASH_ROOT";
constexpr const char* kKillAtVariable = "OMCORE_SYNC_CRASH_KILL_AT";
constexpr const char* kURLVariable = "OMCORE_SYNC_CRASH_URL";
constexpr const char* kCAVariable = "OMCORE_SYNC_CRASH_CA";
constexpr const char* kTable = "northwind_field--service_Site-_Visit-_Offline";
constexpr const char* kChildTable = "northwind_field--service_Site-_Visit-_Offline_2330";
constexpr int kEntries = 11;  // two groups: 10 and 1

// The child's part: runs only when started by the test below.
TEST(SamplePlatformOfflineSyncCrashChild, SynchronisesUntilKilled) {
  const char* root = std::getenv(kRootVariable);
  const char* killAt = std::getenv(kKillAtVariable);
  const char* url = std::getenv(kURLVariable);
  const char* ca = std::getenv(kCAVariable);
  if (root == nullptr || killAt == nullptr || url == nullptr || ca == nullptr) {
    GTEST_SKIP() << "started by SamplePlatformOfflineSyncCrash only";
  }
  ASSERT_FALSE(FileLocations::setRoot(root));
  Reachability::setOverride(true);
  auto host = std::make_shared<::omcore::testing::TestFrameworkDelegate>();
  host->setConfiguration(MintaraConfiguration{url, std::nullopt, std::nullopt});
  SDKManager::setShared(std::make_shared<SDKManager>(host));
  ASSERT_FALSE(URLSession::setAdditionalTrustedCAFile(fs::path(ca)));
  UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey("field-service", "northwind"), PropertyValue(true));
  auto manager = DBManager::shared();
  await(manager->createTablesReportingFailure());
  const int stepToDie = std::atoi(killAt);
  // The sync calls the hook from the database queue and the default queue alike.
  std::atomic<int> steps{0};
  const fs::path killedAt = fs::path(root) / "killed.step";
  detail::setOfflineStoreStepHook([&steps, stepToDie, killedAt](std::string_view step) {
    if (++steps != stepToDie) return;
    std::ofstream(killedAt) << step << std::flush;
    ::omcore::testing::killThisProcess();
  });
  ::omcore::testing::runSync(manager);
  std::ofstream(fs::path(root) / "round.done") << "done";
}

class SamplePlatformOfflineSyncCrash : public SamplePlatformFormTest {
 protected:
  void SetUp() override {
    SamplePlatformFormTest::SetUp();
    UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey("field-service", "northwind"), PropertyValue(true));
    const FormInfo info("Site_Visit_Offline", "Site Visit (offline)", "field-service", "northwind", std::nullopt,
                        std::nullopt);
    form = delivered<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetch(info, std::move(done)); }).alteredForm;
    std::ifstream in(SamplePlatformServer::defaultDataDirectory() /
                         "apps/northwind/field-service/forms/Site_Visit_Offline/meta.json",
                     std::ios::binary);
    const std::string meta((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(await(FormOfflineTable(DBManager::shared()).saveFormMetaForOffline(Data(meta.begin(), meta.end()), form)));
  }

  /// Stores this round's entries (the first with a photo, a report and a checked row with its
  /// picture); their ids to titles.
  std::map<std::string, std::string> storeRound(int round) {
    std::map<std::string, std::string> titles;
    for (int i = 0; i < kEntries; ++i) {
      const std::string title = "r" + std::to_string(round) + "-" + std::to_string(i);
      Form entry = ::omcore::testing::offlineEntryWith(form, "Title", InputValues::textFieldValue(title));
      entry = ::omcore::testing::offlineEntryWith(entry, "Technician", InputValues::textFieldValue("Sam"));
      if (i == 0) entry = ::omcore::testing::siteVisitWithMedia(entry, "jpeg", "s.jpg", "pdf", "r.pdf");
      titles[await(FormOfflineTable(DBManager::shared()).insertRecord(entry))] = title;
    }
    return titles;
  }

  /// The child that syncs and kills itself at step `killAt` (0: never); the database is handed
  /// over to it first.
  pid_t startChild(int killAt) {
    {
      auto manager = DBManager::shared();
      if (manager->isOpen()) manager->database().perform([](SQLiteConnection&) {}).wait(::omcore::testing::kSettleTimeout);
    }
    DBManager::setShared(nullptr);
    return ::omcore::testing::startChildTest(
        "SamplePlatformOfflineSyncCrashChild.SynchronisesUntilKilled",
        {std::string(kRootVariable) + "=" + root.path().string(),
         std::string(kKillAtVariable) + "=" + std::to_string(killAt),
         std::string(kURLVariable) + "=" + server->baseURL(),
         std::string(kCAVariable) + "=" + server->caCertificatePath().string()});
  }
  bool runChild(int killAt) {
    const pid_t child = startChild(killAt);
    return child != 0 && ::omcore::testing::waitForChildTest(child);
  }

  /// After a kill: the database intact, every entry gone from the store held by the platform; then
  /// runs until nothing is stored, no row or file left; each entry saved once or twice. Answers how
  /// many were saved twice.
  std::size_t checkAfterKill(const std::map<std::string, std::string>& titles) {
    auto manager = DBManager::shared();
    EXPECT_EQ(manager->db().query("PRAGMA integrity_check").at(0).get<std::string>("integrity_check"), "ok");
    const auto saved = savedTitles();
    const auto stored = storedIDs(*manager);
    for (const auto& [id, title] : titles) {
      if (stored.count(id) == 0) {
        EXPECT_GE(saved.count(title), 1u) << title << " left the store unsent";
      }
    }
    // The next runs (a new process each time, as far as the media folder's clean goes) send the rest.
    for (int run = 0; run < 5 && !storedIDs(*manager).empty(); ++run) {
      detail::forgetCleanedOfflineMediaFolders();
      ::omcore::testing::runSync(manager);
    }
    EXPECT_TRUE(storedIDs(*manager).empty());
    EXPECT_EQ(manager->db().count(kChildTable), 0);
    EXPECT_EQ(manager->db().count("om_offline_record_action"), 0);
    EXPECT_EQ(mediaFiles(), 0u) << "a file outlived its entry";
    const auto after = savedTitles();
    std::size_t twice = 0;
    for (const auto& [id, title] : titles) {
      const auto found = after.find(title);
      EXPECT_NE(found, after.end()) << title << " never reached the platform";
      if (found == after.end()) continue;
      EXPECT_LE(found->second, 2) << title;
      if (found->second == 2) ++twice;
    }
    return twice;
  }

  /// How many times the platform saved each title.
  std::map<std::string, int> savedTitles() {
    std::map<std::string, int> counts;
    for (const auto& record : server->savedRecords("northwind", "field-service", "Site_Visit_Offline")) {
      ++counts[record.value("Title", "")];
    }
    return counts;
  }

  std::set<std::string> storedIDs(DBManager& manager) {
    std::set<std::string> ids;
    for (const SQLRow& row : manager.db().select(kTable)) ids.insert(row.get<std::string>("om_record_id"));
    return ids;
  }

  std::size_t mediaFiles() {
    std::size_t count = 0;
    std::error_code ignored;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(FileLocations::documentsDirectory() / "OMCoreFramework" / kTable, ignored)) {
      ++count;
    }
    return count;
  }

  Form form;
};

TEST_F(SamplePlatformOfflineSyncCrash, NoEntryIsLostOrHalfAppliedWhereverTheSyncDies) {
  int round = 1;
  bool killed = true;
  for (; round < 120 && killed; ++round) {
    SCOPED_TRACE(round);
    const auto titles = storeRound(round);
    fs::remove(root.path() / "killed.step");
    killed = runChild(round);
    const std::size_t twice = checkAfterKill(titles);
    std::ifstream killedStep(root.path() / "killed.step");
    const std::string step((std::istreambuf_iterator<char>(killedStep)), {});
    if (!killed) {
      EXPECT_EQ(twice, 0u) << "a run without a kill sent an entry twice";
    } else if (twice > 0) {
      // Only groups whose request had gone out can come again: the kill lost their replies.
      EXPECT_NE(step, "upload") << twice << " entries came twice though the kill came before any request";
    }
    if (HasFailure()) break;
  }
  EXPECT_FALSE(killed) << "the rounds never reached a run without a kill";
  // A whole run: three stored files read, three upload tries, two requests, two replies, three
  // deleting statements per entry; the round after the last of them ends unkilled.
  EXPECT_EQ(round - 1, 3 + 3 + 2 + 2 + 3 * kEntries + 1) << "the rounds did not reach every step once";
  EXPECT_TRUE(fs::exists(root.path() / "round.done"));
}

TEST_F(SamplePlatformOfflineSyncCrash, AKillWhileThePlatformHoldsAReplySendsThatGroupAgain) {
  const auto titles = storeRound(0);
  ::omcore::testing::Latch held, release;
  auto holds = std::make_shared<std::atomic<int>>(0);
  onBulkSubmitSaved([&held, &release, holds](const std::string&) {
    if ((*holds)++ != 0) return;
    held.countDown();
    release.waitFor(::omcore::testing::kSettleTimeout);
  });
  const pid_t child = startChild(0);
  ASSERT_NE(child, 0);
  EXPECT_TRUE(held.waitFor(::omcore::testing::kSettleTimeout));
  ::kill(child, SIGKILL);
  EXPECT_TRUE(::omcore::testing::waitForChildTest(child));
  release.countDown();
  onBulkSubmitSaved(nullptr);
  const std::size_t twice = checkAfterKill(titles);
  // The held group was saved and its reply lost: it came again, and only a group came twice.
  EXPECT_GE(twice, 1u);
  EXPECT_LE(twice, static_cast<std::size_t>(kEntries));
}

}  // namespace
}  // namespace omcore::tools
