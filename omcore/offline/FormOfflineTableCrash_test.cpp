// A process storing entries is killed at each step of its stores in turn (each media file and
// each statement): what it reported stored must be whole, anything else wholly absent, the
// database intact, and the next process's first store must clear the files no row names.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/internal/OfflineEntryHooks.h"
#include "testing/ChildProcess.h"
#include "testing/OfflineEntryFixture.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using testing::await;
using testing::kChild;
using testing::kMain;

constexpr const char* kRootVariable = "OMCORE_OFFLINE_CRASH_ROOT";
constexpr const char* kKillAtVariable = "OMCORE_OFFLINE_CRASH_KILL_AT";
constexpr int kEntries = 2;

// The child's part: runs only when started by the test below.
TEST(FormOfflineTableCrashChild, StoresEntriesUntilKilled) {
  const char* root = std::getenv(kRootVariable);
  const char* killAt = std::getenv(kKillAtVariable);
  if (root == nullptr || killAt == nullptr) GTEST_SKIP() << "started by FormOfflineTableCrash only";
  ASSERT_FALSE(FileLocations::setRoot(root));
  const int stepToDie = std::atoi(killAt);
  std::atomic<int> steps{0};
  detail::setOfflineStoreStepHook([&steps, stepToDie](std::string_view) {
    if (++steps == stepToDie) testing::killThisProcess();
  });
  const Form base = testing::offlineEntryForm();
  std::ofstream log(fs::path(root) / "stored.log", std::ios::app);
  for (int i = 0; i < kEntries; ++i) {
    Form form = testing::offlineEntryWith(base, "Title", InputValues::textFieldValue("entry " + std::to_string(i)));
    form = testing::offlineEntryWith(form, "Photo", InputValues::imageFieldValue(testing::OfflineEntryStoreTest::image("p", "p.png")));
    form = testing::OfflineEntryStoreTest::withRows(form, {"a", "b"}, true);
    const std::string id = await(FormOfflineTable().insertRecord(form));
    log << id << std::endl;
  }
  std::ofstream(fs::path(root) / "round.done") << "done";
}

class FormOfflineTableCrash : public testing::OfflineEntryStoreTest {
 protected:
  /// Runs the child part in a new process; true when it was killed.
  bool runChild(int killAt) {
    return testing::runChildTest("FormOfflineTableCrashChild.StoresEntriesUntilKilled",
                                 {std::string(kRootVariable) + "=" + root.path().string(),
                                  std::string(kKillAtVariable) + "=" + std::to_string(killAt)});
  }

  std::set<std::string> reported() const {
    std::set<std::string> ids;
    std::ifstream log(root.path() / "stored.log");
    for (std::string line; std::getline(log, line);) {
      if (!line.empty()) ids.insert(line);
    }
    return ids;
  }

  std::set<std::string> namedFiles() { return testing::offlineEntryNamedFiles(manager->db()); }

  void checkWholeOrAbsent() {
    EXPECT_EQ(manager->db().query("PRAGMA integrity_check").at(0).get<std::string>("integrity_check"), "ok");
    const std::set<std::string> ids = reported();
    std::set<std::string> stored;
    for (const SQLRow& row : rows(kMain)) stored.insert(row.get<std::string>("om_record_id"));
    EXPECT_EQ(stored, ids);
    std::set<std::string> statusIDs;
    for (const SQLRow& row : statusRows()) statusIDs.insert(row.get<std::string>("record_id"));
    EXPECT_EQ(statusIDs, ids);
    EXPECT_EQ(rows(kChild).size(), 2 * ids.size());
    for (const SQLRow& row : rows(kChild)) EXPECT_EQ(ids.count(row.get<std::string>("om_main_record_id")), 1u);
    for (const auto& name : namedFiles()) EXPECT_TRUE(fs::exists(mediaFolder() / name)) << name;
    EXPECT_EQ(namedFiles().size(), 3 * ids.size());
  }
};

TEST_F(FormOfflineTableCrash, EveryStoreIsWholeOrAbsentWhereverTheProcessDies) {
  savedForm();
  manager.reset();
  DBManager::setShared(nullptr);  // the child writes; this process reads between rounds
  int round = 1;
  for (; round < 100; ++round) {
    SCOPED_TRACE(round);
    const bool killed = runChild(round);
    manager = DBManager::shared();
    checkWholeOrAbsent();
    manager.reset();
    DBManager::setShared(nullptr);
    if (!killed || HasFailure()) break;
  }
  // Each entry: three files, the main row, two child rows, the status row.
  EXPECT_EQ(round, kEntries * 7 + 1) << "the rounds did not reach every step once";
  EXPECT_TRUE(fs::exists(root.path() / "round.done"));

  // The next start: the first store removes what no row names.
  manager = DBManager::shared();
  detail::forgetCleanedOfflineMediaFolders();
  await(store().insertRecord(testing::offlineEntryForm()));
  std::set<std::string> files;
  for (const auto& name : mediaFiles()) files.insert(name);
  EXPECT_EQ(files, namedFiles());
}

}  // namespace
}  // namespace omcore
