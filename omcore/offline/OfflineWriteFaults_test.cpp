// A write that cannot be made: a device whose disk fills up, or that fails a write, while the
// offline store holds the user's unsent work. SQLite's default VFS is wrapped (testing/DiskFaults.h)
// so that the Nth write or sync fails, and a store of an entry with media, and a synchronisation
// of three groups, run from the same starting point for every N in turn until one reaches its end
// before the Nth write. Whatever write fails:
//   - the run completes, or fails with the disk's error as a typed SQLite error;
//   - what was stored before stays whole and readable (the database passes its integrity check,
//     every entry still stored restores with its values and files, every entry has its status row);
//   - no entry leaves the store without the platform having received it;
//   - no file is left behind that no row names (files written before a failed store are removed);
//   - the next run, on a disk that works again, completes.
// Commits do not sync the log (synchronous = NORMAL in WAL mode): syncs come with checkpoints, so
// the sweep checkpoints after every commit to reach them and the writes into the database file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineRecord.h"
#include "omcore/offline/OfflineSync.h"
#include "omcore/offline/internal/OfflineEntryHooks.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/DiskFaults.h"
#include "testing/OfflineSyncFixture.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using testing::await;
using testing::CannedReply;
using testing::CannedRequest;
using testing::DiskFaults;
using testing::kChild;
using testing::kLeadSubmitPath;
using testing::kMain;

/// One way the disk fails.
struct DiskFailure {
  const char* name;
  DiskFaults::Error error;
  bool persists;
};

void PrintTo(const DiskFailure& failure, std::ostream* out) { *out << failure.name; }

constexpr DiskFailure kDiskFailures[] = {
    {"a full disk at one write or sync", DiskFaults::Error::full, false},
    {"a disk that stays full", DiskFaults::Error::full, true},
    {"an I/O error at one write or sync", DiskFaults::Error::ioError, false},
};

/// No run of the sweep makes this many writes and syncs: a sweep that gets here never completed.
constexpr std::uint64_t kMostWrites = 400;

/// What an entry holds: its title, and whether it was stored with the fixture's media (a photo,
/// a file and a subform row with a picture).
struct StoredEntry {
  std::string title;
  bool withMedia = false;
};

std::optional<Data> mediaBytes(const Form& form, const std::string& linkName) {
  const auto field = form.getField(linkName);
  if (!field) return std::nullopt;
  const InputValues value = getValue(*field);
  if (const auto* image = std::get_if<InputValues::ImageFieldValueCase>(&value.value)) return image->fieldValue.fileData;
  if (const auto* media = std::get_if<InputValues::MediaFieldValueCase>(&value.value)) return media->fieldValue.fileData;
  return std::nullopt;
}

class OfflineWriteFaults : public testing::KeptOfflineFormTest, public ::testing::WithParamInterface<DiskFailure> {
 protected:
  void SetUp() override {
    DiskFaults::install();  // before the database opens: its connections go through the wrapper
    KeptOfflineFormTest::SetUp();
    checkpointEveryCommit();
    server->on("POST", kLeadSubmitPath,
               [](const CannedRequest& request) -> CannedReply { return testing::bulkReplyFor(request.bodyString()); });
    for (const char* path : {testing::kPhotoUpload, testing::kFileUpload, testing::kCellUpload}) {
      server->on("POST", path, testing::uploaded("up/x.jpg"));
    }
  }
  void TearDown() override {
    DiskFaults::disarm();
    KeptOfflineFormTest::TearDown();
  }

  std::string store(const std::string& title, bool withMedia) {
    const std::string id = await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(form, title, withMedia)));
    baseline[id] = {title, withMedia};
    return id;
  }

  // --- the starting point of every run ---------------------------------------------------------
  // Each run gets a copy of the starting point under a root of its own: the connections of the run
  // before close on their queues' threads, after their last statement, and may not be gone yet.

  void closeDatabase() {
    if (manager && manager->isOpen()) await(manager->database().perform([](SQLiteConnection&) {}));
    manager.reset();
    DBManager::setShared(nullptr);
  }
  void openDatabase() {
    manager = DBManager::shared();
    ASSERT_TRUE(manager->isOpen());
    checkpointEveryCommit();
    detail::forgetCleanedOfflineMediaFolders();  // as in a new process
  }
  void checkpointEveryCommit() {
    manager->db().execute("PRAGMA wal_autocheckpoint = 1");
    await(manager->database().perform([](SQLiteConnection& db) { db.execute("PRAGMA wal_autocheckpoint = 1"); }));
  }

  /// Keeps the files as they are now as the starting point of every run: the database as SQLite
  /// copies it whole while it is open, the other files (the media, the settings) as they are.
  void keepStartingPoint() {
    const fs::path database = DBManager::sharedBPath();
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
      if (entry.path().filename().string().rfind(database.filename().string(), 0) == 0) continue;
      const fs::path copy = startingPoint.path() / fs::relative(entry.path(), root.path());
      if (entry.is_directory()) {
        fs::create_directories(copy);
      } else {
        fs::copy_file(entry.path(), copy);
      }
    }
    manager->db().execute("VACUUM INTO ?", {SQLValue((startingPoint.path() / fs::relative(database, root.path())).string())});
  }
  /// A new root holding the starting point, with the database open there; the root.
  fs::path backToStartingPoint() {
    closeDatabase();
    const fs::path runRoot = fs::canonical(runs.path()) / std::to_string(++runCount);
    fs::copy(startingPoint.path(), runRoot, fs::copy_options::recursive);
    EXPECT_FALSE(FileLocations::setRoot(runRoot));
    openDatabase();
    return runRoot;
  }

  // --- what must hold --------------------------------------------------------------------------

  std::set<std::string> storedIDs() {
    std::set<std::string> ids;
    for (const SQLRow& row : manager->db().select(kMain)) ids.insert(row.get<std::string>("om_record_id"));
    return ids;
  }

  /// The database is whole, holds exactly `expected` with their status rows and child rows, each
  /// restores with its title and media, and the media folder holds exactly the files rows name.
  void expectStoreHolds(const std::map<std::string, StoredEntry>& expected) {
    EXPECT_EQ(manager->db().query("PRAGMA integrity_check").at(0).get<std::string>("integrity_check"), "ok");
    std::set<std::string> ids;
    for (const auto& [id, entry] : expected) ids.insert(id);
    EXPECT_EQ(storedIDs(), ids);
    std::set<std::string> statusIDs;
    for (const SQLRow& row : manager->db().select("om_offline_record_action")) {
      statusIDs.insert(row.get<std::string>("record_id"));
    }
    EXPECT_EQ(statusIDs, ids) << "every entry has its status row, and only stored entries have one";
    for (const SQLRow& row : manager->db().select(kChild)) {
      EXPECT_EQ(ids.count(row.get<std::string>("om_main_record_id")), 1u) << "a subform row of no entry";
    }
    for (const auto& [id, entry] : expected) expectRestorable(id, entry);
    const auto files = testing::offlineEntryMediaFiles();
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), testing::offlineEntryNamedFiles(manager->db()))
        << "a file no row names, or a row naming a file that is gone";
  }

  void expectRestorable(const std::string& id, const StoredEntry& entry) {
    SCOPED_TRACE(entry.title);
    const Form restored = FormOfflineTable(manager).fillForm(form, OfflineRecord{id, {}, {}});
    EXPECT_EQ(getValue(*restored.getField("Title")), InputValues::textFieldValue(entry.title));
    const auto rows = restored.getField("Items")->typeCast<SubFormField>()->getEntries();
    if (!entry.withMedia) {
      EXPECT_TRUE(rows.empty());
      return;
    }
    EXPECT_EQ(mediaBytes(restored, "Photo"), testing::dataOf("photo-bytes"));
    EXPECT_EQ(mediaBytes(restored, "Upload"), testing::dataOf("pdf-bytes"));
    ASSERT_EQ(rows.size(), 1u);
    const auto cell = rows.front().entry.find(FieldAccessPath::subFormField("Items", rows.front().entryId, "Pic"));
    ASSERT_NE(cell, rows.front().entry.end());
    const auto* picture = std::get_if<ImageFieldValue>(&cell->second);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->fileData, testing::dataOf("row-bytes"));
  }

  /// The failure is the disk's, as a typed SQLite error.
  void expectDiskError(const Error& error) {
    const auto* failure = error.getIf<SQLiteError>();
    ASSERT_NE(failure, nullptr) << error.description();
    EXPECT_EQ(failure->kind, SQLiteError::Kind::statementFailed) << error.description();
    EXPECT_EQ(failure->primaryCode(), DiskFaults::primaryResultCode(GetParam().error)) << error.description();
  }

  /// Runs the sweep: for N = 1, 2, ... runs `run` from the starting point with the Nth write or sync
  /// failing, then `check` (told whether the fault came), until a run ends before its Nth write.
  /// Answers the last N.
  template <class Run, class Check>
  std::uint64_t sweep(Run run, Check check) {
    std::uint64_t at = 1;
    for (; at <= kMostWrites; ++at) {
      SCOPED_TRACE("write or sync " + std::to_string(at) + " fails");
      const fs::path runRoot = backToStartingPoint();
      DiskFaults::arm({.at = at, .error = GetParam().error, .persists = GetParam().persists, .folder = runRoot});
      auto outcome = run();
      const bool fired = DiskFaults::disarm();
      check(outcome, fired);
      if (!fired || HasFailure()) break;
    }
    return at;
  }

  std::map<std::string, StoredEntry> baseline;
  testing::TempDir startingPoint;
  testing::TempDir runs;
  int runCount = 0;
};

// ------------------------------------------------------------------------------------------------
// Storing an entry with media

TEST_P(OfflineWriteFaults, AStoreIsWholeOrAbsentWhicheverWriteFailsAndTheNextOneGoesIn) {
  store("earlier with media", true);
  store("earlier", false);
  keepStartingPoint();
  const std::uint64_t last = sweep(
      [&] { return testing::settle(FormOfflineTable(manager).insertRecord(testing::offlineEntry(form, "new", true))); },
      [&](const Result<std::string>& outcome, bool fired) {
        std::map<std::string, StoredEntry> expected = baseline;
        if (outcome.isSuccess()) {
          expected[outcome.value()] = {"new", true};
        } else {
          EXPECT_TRUE(fired) << "failed without a fault: " << outcome.error()->description();
          expectDiskError(*outcome.error());
        }
        expectStoreHolds(expected);
        // The disk works again: the next store goes in.
        const auto next = testing::settle(FormOfflineTable(manager).insertRecord(testing::offlineEntry(form, "next", true)));
        ASSERT_TRUE(next.isSuccess()) << next.error()->description();
        expected[next.value()] = {"next", true};
        expectStoreHolds(expected);
      });
  if (HasFailure()) return;
  EXPECT_GT(last, 3u) << "the store made fewer writes than its statements";
  EXPECT_LE(last, kMostWrites) << "the store never completed";
}

// ------------------------------------------------------------------------------------------------
// A synchronisation of three groups

TEST_P(OfflineWriteFaults, ASyncLosesNothingWhicheverWriteFailsAndTheNextRunSendsTheRest) {
  // 21 entries: groups of 10, 10 and 1, each with an entry with media; the platform refuses one.
  std::string refused;
  for (int i = 0; i < 21; ++i) {
    const bool withMedia = i % 10 == 0;
    const std::string id = store((i == 4 ? "bad " : "entry ") + std::to_string(i), withMedia);
    if (i == 4) refused = id;
  }
  keepStartingPoint();

  std::size_t requestsBefore = 0;
  /// How many times the platform received each title since `requestsBefore`.
  const auto received = [&] {
    std::map<std::string, int> counts;
    const auto requests = server->requests();
    for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
      if (requests[i].path != kLeadSubmitPath) continue;
      for (const auto& title : testing::bulkTitles(requests[i])) ++counts[title];
    }
    return counts;
  };
  const std::uint64_t last = sweep(
      [&] {
        requestsBefore = server->requests().size();
        auto diagnostics = std::make_shared<testing::DiagnosticsCapture>();
        testing::runSync(manager);
        return diagnostics;
      },
      [&](const std::shared_ptr<testing::DiagnosticsCapture>& diagnostics, bool fired) {
        const std::set<std::string> stored = storedIDs();
        const auto sent = received();
        std::map<std::string, StoredEntry> expected;
        bool unsentLeft = false;
        for (const auto& [id, entry] : baseline) {
          if (stored.count(id) != 0) {
            expected[id] = entry;
            if (id != refused) unsentLeft = true;
          } else {
            EXPECT_EQ(sent.count(entry.title), 1u) << entry.title << " left the store unsent";
          }
        }
        EXPECT_EQ(stored.count(refused), 1u) << "the refused entry left the store";
        expectStoreHolds(expected);
        if (unsentLeft) {
          // The run failed: it says so with the disk's error.
          EXPECT_TRUE(fired);
          bool typed = false;
          for (const auto& message : diagnostics->messages("offline")) {
            const auto at = message.find("SQLiteError.statementFailed(");
            if (at == std::string::npos) continue;
            const int code = std::atoi(message.c_str() + at + std::string("SQLiteError.statementFailed(").size());
            typed = typed || (code & 0xff) == DiskFaults::primaryResultCode(GetParam().error);
          }
          EXPECT_TRUE(typed) << "entries stay unsent without the disk's error reported";
        }
        // The disk works again: the next run sends the rest; the refused entry stays, failed.
        testing::runSync(manager);
        std::map<std::string, StoredEntry> left{{refused, baseline.at(refused)}};
        expectStoreHolds(left);
        EXPECT_EQ(status(refused), 2);
        const auto sentInAll = received();
        for (const auto& [id, entry] : baseline) {
          const auto found = sentInAll.find(entry.title);
          const int count = found == sentInAll.end() ? 0 : found->second;
          EXPECT_GE(count, 1) << entry.title << " never reached the platform";
          if (id != refused) {
            EXPECT_LE(count, 2) << entry.title << " was sent again after its group was applied";
          }
        }
      });
  if (HasFailure()) return;
  EXPECT_GT(last, 3u) << "the run made fewer writes than its three groups' transactions";
  EXPECT_LE(last, kMostWrites) << "the run never completed";
}

INSTANTIATE_TEST_SUITE_P(Disks, OfflineWriteFaults, ::testing::ValuesIn(kDiskFailures),
                         [](const ::testing::TestParamInfo<DiskFailure>& info) {
                           switch (info.index) {
                             case 0: return std::string("FullOnce");
                             case 1: return std::string("StaysFull");
                             default: return std::string("IOErrorOnce");
                           }
                         });

}  // namespace
}  // namespace omcore
