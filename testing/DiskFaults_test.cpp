/*
 * Checks that an armed fault hits the chosen write in the chosen folder, using real inserts into a
 * database. Each case arms its fault, compares the codes of two inserts, then disarms and inserts
 * again.
 */
#include "testing/DiskFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/TempDir.h"

namespace omcore::testing {
namespace {

/// The primary code each insert failed with (0: it went in).
std::vector<int> insertTwice(SQLiteConnection& db) {
  std::vector<int> codes;
  for (const char* value : {"a", "b"}) {
    try {
      db.execute("INSERT INTO t VALUES (?)", {SQLValue(std::string(value))});
      // An error thrown here reaches the same catch, so it becomes this value's code as well.
      db.execute("PRAGMA wal_checkpoint(FULL)");  // a write into the file and its syncs
      codes.push_back(0);
    } catch (const Error& error) {
      const auto* failure = error.getIf<SQLiteError>();
      // An error of another type gives -1, which matches no expected code.
      codes.push_back(failure != nullptr ? failure->primaryCode() : -1);
    }
  }
  return codes;
}

TEST(DiskFaults, TheArmedWriteOrSyncFailsWithItsErrorInTheFolderChosen) {
  DiskFaults::install();
  TempDir dir;
  TempDir elsewhere;
  // The folder is compared as a text prefix of the file name SQLite opens, so symbolic links are
  // resolved first.
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  // 13 is SQLITE_FULL, 10 is SQLITE_IOERR. In the first case only write 1 fails: the first insert
  // gives 13, and the second, with higher write numbers, gives 0.
  const struct {
    const char* name;
    DiskFaults::Fault fault;
    std::vector<int> codes;
    bool fired;
  } cases[] = {
      {"the first write, once", {.at = 1, .error = DiskFaults::Error::full, .persists = false, .folder = folder},
       {13, 0}, true},
      {"the first write, and every one after", {.at = 1, .error = DiskFaults::Error::ioError, .persists = true,
       .folder = folder}, {10, 10}, true},
      {"a write of another folder", {.at = 1, .error = DiskFaults::Error::full, .persists = true,
       .folder = std::filesystem::canonical(elsewhere.path()).string()}, {0, 0}, false},
      {"a write the run never reaches", {.at = 1000, .error = DiskFaults::Error::full, .persists = false,
       .folder = folder}, {0, 0}, false},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file for each case keeps a faulted database out of the next one.
    SQLiteConnection db(dir.path() / ("faults" + std::to_string(++file) + ".sqlite"));
    db.execute("CREATE TABLE t (x TEXT)");
    // Armed after the table exists, so number 1 is the first write of the inserts.
    DiskFaults::arm(c.fault);
    EXPECT_EQ(insertTwice(db), c.codes);
    EXPECT_EQ(DiskFaults::counted() > 0, c.fault.folder == folder) << "writes of the folder are counted, others not";
    EXPECT_EQ(DiskFaults::disarm(), c.fired);
    EXPECT_EQ(insertTwice(db), (std::vector<int>{0, 0}));  // disarmed: the disk works again
  }
}

}  // namespace
}  // namespace omcore::testing
