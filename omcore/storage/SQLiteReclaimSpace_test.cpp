#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/DiskFaults.h"
#include "testing/TempDir.h"

namespace omcore {
namespace {

using testing::DiskFaults;

std::uintmax_t reclaimFileSize(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

std::uintmax_t reclaimLogSize(const std::filesystem::path& database) {
  return reclaimFileSize(database.string() + "-wal");
}

std::int64_t reclaimPragma(SQLiteConnection& connection, const std::string& pragma) {
  return std::get<std::int64_t>(connection.query("PRAGMA " + pragma).at(0).entries().at(0).second);
}

// The names of "kept" in rowid order: what readers that list rows in the order written see.
std::vector<std::string> reclaimKeptNames(SQLiteConnection& connection) {
  std::vector<std::string> names;
  for (const auto& row : connection.query("SELECT name FROM kept ORDER BY rowid")) {
    names.push_back(row.get<std::string>("name"));
  }
  return names;
}

std::string reclaimIntegrity(SQLiteConnection& connection) {
  return connection.query("PRAGMA integrity_check").at(0).get<std::string>("integrity_check");
}

// A wide table, dropped: several megabytes of free pages in the file and in its log.
void reclaimFillAndDrop(SQLiteConnection& connection, const std::string& table) {
  connection.execute("CREATE TABLE " + table + " (x TEXT)");
  connection.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO " +
                     table + " SELECT hex(randomblob(1500)) FROM n");
  connection.execute("DROP TABLE " + table);
}

// A database file as a version of the library that set no auto-vacuum mode left it: WAL mode set
// first, a table "kept" of 200 rows with gaps in its rowids, and (`withFreePages`) the pages of a
// dropped table left free.
void reclaimMakeEarlierFile(const std::filesystem::path& path, bool withFreePages) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
  std::string sql =
      "PRAGMA journal_mode = WAL;"
      "CREATE TABLE kept (name TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
      "INSERT INTO kept SELECT 'row ' || i FROM n;"
      "DELETE FROM kept WHERE rowid % 7 = 0;";
  if (withFreePages) {
    sql +=
        "CREATE TABLE gone (x TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO gone SELECT hex(randomblob(1500)) FROM n;"
        "DROP TABLE gone;";
  }
  char* message = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(handle);
}

TEST(SQLiteReclaimSpace, ANewFileGivesADroppedTablesSpaceBackAndEmptiesItsLog) {
  testing::TempDir dir;
  const auto path = dir / "new.sqlite";
  SQLiteConnection connection(path);
  EXPECT_EQ(reclaimPragma(connection, "auto_vacuum"), 2) << "a new file is made in incremental auto-vacuum mode";
  connection.execute("CREATE TABLE kept (name TEXT)");
  connection.execute("INSERT INTO kept VALUES ('a'), ('b')");
  connection.reclaimSpace();
  const auto databaseBefore = reclaimFileSize(path);
  ASSERT_EQ(reclaimLogSize(path), 0u);

  reclaimFillAndDrop(connection, "wide");
  const std::int64_t freePages = reclaimPragma(connection, "freelist_count");
  ASSERT_GT(freePages, 1000);
  ASSERT_GT(reclaimLogSize(path), 1'000'000u);

  const auto reclaimed = connection.reclaimSpace();
  EXPECT_EQ(reclaimed,
            (SQLiteConnection::ReclaimedSpace{.freedPages = freePages, .rebuilt = false, .logEmptied = true}));
  EXPECT_EQ(reclaimPragma(connection, "freelist_count"), 0);
  EXPECT_LE(reclaimFileSize(path), databaseBefore);
  EXPECT_EQ(reclaimLogSize(path), 0u);
  EXPECT_EQ(reclaimKeptNames(connection), (std::vector<std::string>{"a", "b"}));

  // Nothing to give back: nothing freed, the log emptied all the same.
  connection.execute("INSERT INTO kept VALUES ('c')");
  EXPECT_EQ(connection.reclaimSpace(), (SQLiteConnection::ReclaimedSpace{.freedPages = 0, .logEmptied = true}));
  EXPECT_EQ(reclaimLogSize(path), 0u);
}

// A file of an earlier version has no auto-vacuum mode, which only a VACUUM can give it. It is
// rebuilt the first time it has space to give back, which a VACUUM gives back too; never merely on
// opening, so a file with nothing to give back is not rewritten for nothing.
TEST(SQLiteReclaimSpace, AFileOfAnEarlierVersionIsRebuiltOnceWhenItHasSpaceToGiveBack) {
  testing::TempDir dir;
  const auto path = dir / "earlier.sqlite";
  reclaimMakeEarlierFile(path, false);
  SQLiteConnection connection(path);
  const auto names = reclaimKeptNames(connection);
  ASSERT_EQ(names.size(), 172u);
  EXPECT_EQ(reclaimPragma(connection, "auto_vacuum"), 0) << "opening rewrites nothing";
  EXPECT_EQ(connection.reclaimSpace(), (SQLiteConnection::ReclaimedSpace{.freedPages = 0, .logEmptied = true}));
  EXPECT_EQ(reclaimPragma(connection, "auto_vacuum"), 0);

  reclaimFillAndDrop(connection, "wide");
  const std::int64_t freePages = reclaimPragma(connection, "freelist_count");
  const auto reclaimed = connection.reclaimSpace();
  EXPECT_EQ(reclaimed,
            (SQLiteConnection::ReclaimedSpace{.freedPages = freePages, .rebuilt = true, .logEmptied = true}));
  EXPECT_EQ(reclaimPragma(connection, "auto_vacuum"), 2);
  EXPECT_EQ(reclaimPragma(connection, "freelist_count"), 0);
  EXPECT_LT(reclaimFileSize(path), 100'000u);
  EXPECT_EQ(reclaimLogSize(path), 0u);
  EXPECT_EQ(reclaimKeptNames(connection), names);
  EXPECT_EQ(reclaimIntegrity(connection), "ok");

  // From then on an incremental vacuum suffices.
  reclaimFillAndDrop(connection, "wide");
  const auto again = connection.reclaimSpace();
  EXPECT_FALSE(again.rebuilt);
  EXPECT_GT(again.freedPages, 1000);
  EXPECT_LT(reclaimFileSize(path), 100'000u);
}

// The rebuild is all or nothing: a disk that fails at any write or sync of it leaves the file whole
// with every row, and the next call on a disk that works gives the space back.
TEST(SQLiteReclaimSpace, ARebuildThatTheDiskFailsLosesNothingAndIsDoneNextTime) {
  DiskFaults::install();  // before the connections open: they go through the wrapper
  bool fired = true;
  std::uint64_t at = 1;
  for (; fired && at < 2000; ++at) {
    SCOPED_TRACE("failing write or sync " + std::to_string(at));
    testing::TempDir dir;
    const auto path = dir / "earlier.sqlite";
    reclaimMakeEarlierFile(path, true);
    SQLiteConnection connection(path);
    const auto names = reclaimKeptNames(connection);
    DiskFaults::arm({.at = at, .error = DiskFaults::Error::full, .folder = dir.path().string()});
    bool failed = false;
    try {
      connection.reclaimSpace();
    } catch (const Error& error) {
      failed = true;
      const auto* failure = error.getIf<SQLiteError>();
      ASSERT_NE(failure, nullptr) << error.description();
    }
    fired = DiskFaults::disarm();
    EXPECT_EQ(failed, fired);
    EXPECT_EQ(reclaimIntegrity(connection), "ok");
    EXPECT_EQ(reclaimKeptNames(connection), names);

    connection.reclaimSpace();
    EXPECT_EQ(reclaimPragma(connection, "auto_vacuum"), 2);
    EXPECT_EQ(reclaimPragma(connection, "freelist_count"), 0);
    EXPECT_EQ(reclaimLogSize(path), 0u);
    EXPECT_EQ(reclaimKeptNames(connection), names);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(at, 3u) << "the rebuild met too few writes to be tried at each";
  EXPECT_FALSE(fired) << "the sweep ended before the rebuild did";
}

TEST(SQLiteReclaimSpace, AReaderOfAnotherConnectionKeepsTheLogUntilItIsDone) {
  testing::TempDir dir;
  const auto path = dir / "read.sqlite";
  SQLiteConnection connection(path);
  SQLiteConnection reader(path);
  connection.setBusyTimeout(std::chrono::milliseconds(0));
  connection.execute("CREATE TABLE kept (name TEXT)");
  connection.execute("INSERT INTO kept VALUES ('a')");
  reader.begin(TransactionMode::deferred);
  EXPECT_EQ(reader.count("kept"), 1);  // the read holds its snapshot in the log
  reclaimFillAndDrop(connection, "wide");
  const auto logBefore = reclaimLogSize(path);

  const auto reclaimed = connection.reclaimSpace();
  EXPECT_FALSE(reclaimed.logEmptied);
  EXPECT_GE(reclaimLogSize(path), logBefore);
  reader.commit();
  EXPECT_TRUE(connection.reclaimSpace().logEmptied);
  EXPECT_EQ(reclaimLogSize(path), 0u);
}

TEST(SQLiteReclaimSpace, InsideATransactionNothingIsDone) {
  testing::TempDir dir;
  const auto path = dir / "open.sqlite";
  SQLiteConnection connection(path);
  reclaimFillAndDrop(connection, "wide");
  const std::int64_t freePages = reclaimPragma(connection, "freelist_count");
  connection.transaction(TransactionMode::immediate, [&] {
    try {
      connection.reclaimSpace();
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.as<SQLiteError>().code, SQLITE_MISUSE);
    }
  });
  EXPECT_EQ(reclaimPragma(connection, "freelist_count"), freePages);
  EXPECT_GT(reclaimLogSize(path), 0u);
}

}  // namespace
}  // namespace omcore
