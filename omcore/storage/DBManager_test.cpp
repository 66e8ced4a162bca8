/*
 * Runs DBManager against a database file on disk, through both of its connections: the synchronous
 * one behind db(), and the queued one behind database(), whose answers arrive as promises. The
 * fixture opens the shared instance and waits for the tables, so a test body can query at once.
 * Many tests write through one connection or key form and read through another, which shows that
 * both see the same rows. Failures are checked in the form the caller meets them: a false result,
 * a rejected promise or a line on stderr.
 */
#include "omcore/storage/DBManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "omcore/core/OfflineError.h"
#include "omcore/storage/OfflineRecordActionTable.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/MetaTableKeyCases.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;

using testing::dataOf;

class DBManagerTest : public testing::StorageTest {
 protected:
  // A fatal assertion in SetUp makes gtest skip the test body, so no test runs on a database that
  // did not open. createTables() answers with a promise; without the await a test could query a
  // table that is not there yet.
  void SetUp() override {
    StorageTest::SetUp();
    manager = DBManager::shared();
    ASSERT_TRUE(manager->isOpen());
    await(manager->createTables());
  }

  // Looks the row up by its literal key text and not by a MetaTableKeys value, so a change in how
  // a key is spelled shows up as a missing row. An empty optional means that no row has the key.
  std::optional<Data> storedRow(const std::string& keyText) {
    auto rows = manager->db().query("SELECT data FROM om_mintara_meta WHERE unique_key = ?", {keyText});
    if (rows.empty()) return std::nullopt;
    return rows[0].get<Data>("data");
  }

  // An owning pointer: while it is set, the instance and its connections outlive a reset of the
  // shared slot. A test that needs the database closed has to reset this too.
  std::shared_ptr<DBManager> manager;
};

TEST_F(DBManagerTest, TheSharedDatabaseLivesInDocumentsAndIsCreatedOnce) {
  EXPECT_EQ(DBManager::sharedBPath(), databasePath().string());
  EXPECT_EQ(manager->path(), databasePath().string());
  EXPECT_TRUE(std::filesystem::is_regular_file(databasePath()));

  // `manager` still owns the old instance here, so its address cannot be reused and the final
  // inequality really proves that a new object was made.
  DBManager::setShared(nullptr);
  // The vector has its full size before the threads start, so each thread writes an element of its
  // own and nothing moves them. The joins come before the first read.
  std::vector<std::shared_ptr<DBManager>> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = DBManager::shared(); });
  for (auto& thread : threads) thread.join();
  for (const auto& instance : seen) EXPECT_EQ(instance, seen.front());
  EXPECT_NE(seen.front(), manager);
}

// The database holds the user's data, and so do its write-ahead log and shared-memory index: when
// the database opens, all three are owner only, whatever modes an earlier version, a copy or a
// crash left them with.
TEST_F(DBManagerTest, TheDatabaseItsLogAndItsIndexAreOwnerOnlyOnceOpened) {
  const std::string database = databasePath().string();
  const std::vector<std::string> files{database, database + "-wal", database + "-shm"};
  // Each case alters the files between the closing and the reopening, which is the only moment
  // when no connection holds them.
  const struct {
    const char* name;
    std::function<void()> before;  // with the database closed
  } cases[] = {
      {"as the library made them", [] {}},
      {"a database readable by all", [&] { ASSERT_EQ(::chmod(database.c_str(), 0644), 0); }},
      {"a database open to its group", [&] { ASSERT_EQ(::chmod(database.c_str(), 0660), 0); }},
      {"a log and an index left readable by all",
       [&] {
         // SQLite normally deletes both side files when the last connection closes, so the case
         // makes empty ones to stand for leftovers. The stream is a temporary that closes at the
         // end of its statement, and chmod sets the mode whatever the umask was.
         for (const char* suffix : {"-wal", "-shm"}) {
           const std::string name = database + suffix;
           std::ofstream{name};
           ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is carried from case to case, so the table exists from the second pass on and the
    // count grows by one each time. Comparing with rowsBefore shows that correcting the modes did
    // not cost any rows.
    manager->db().execute("CREATE TABLE IF NOT EXISTS kept (x TEXT)");
    manager->db().execute("INSERT INTO kept VALUES ('row')");
    const auto rowsBefore = manager->db().count("kept");
    // Both owners have to let go, the fixture's pointer and the shared slot; otherwise the old
    // connections would still be open while the case changes the files.
    manager.reset();
    DBManager::setShared(nullptr);
    c.before();
    manager = DBManager::shared();
    ASSERT_TRUE(manager->isOpen());
    EXPECT_EQ(manager->db().count("kept"), rowsBefore);
    for (const auto& name : files) {
      struct stat status {};
      // lstat looks at the entry itself and not at the target of a link. A missing file ends the
      // test, so the log and the index must exist by now. The mask 07777 keeps the set-id and
      // sticky bits in the comparison, so exactly 0600 passes.
      ASSERT_EQ(::lstat(name.c_str(), &status), 0) << name;
      EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
    }
  }
}

// The expected key text comes from the case table and is compared through storedRow, so a write
// and a read that misspell a key in the same way would still fail.
TEST_F(DBManagerTest, EveryKeyWritesAndReadsBackUnderItsExactText) {
  for (const auto& [title, key, kind, text] : testing::metaTableKeyCases()) {
    SCOPED_TRACE(title);
    // The quotes would break or change a statement that had the value pasted into its text; a
    // bound value comes back byte for byte.
    const Data bytes = dataOf(std::string("reply of ") + title + " with 'quotes' and \"more\"");
    ASSERT_TRUE(manager->updateMeta(bytes, key));
    EXPECT_EQ(storedRow(text), bytes);
    if (kind == MetaTableKeys::Case::form) {
      // A form key reads the meta of the form kept offline, which this one is not.
      auto error = awaitError(manager->fetchMeta(key));
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(*error, OfflineError::noRecordFound);
      // The same text read through the coder form model finds the row.
      EXPECT_EQ(await(manager->fetchMeta(MetaTableKeys::coderFormModel(testing::sampleComponent))), bytes);
    } else {
      EXPECT_EQ(await(manager->fetchMeta(key)), bytes);
      EXPECT_EQ(MintaraMetaTable().fetchMeta(key), bytes);
    }
  }
}

// unique_key is the primary key and the write is an INSERT OR REPLACE, so a later write under the
// same text takes the place of the row instead of failing on the constraint.
TEST_F(DBManagerTest, WritingTwiceUnderOneKeyKeepsOneRowWithTheSecondBlob) {
  const auto key = MetaTableKeys::sectionList("owner1", "sales", std::nullopt);
  ASSERT_TRUE(manager->updateMeta(dataOf("first"), key));
  // Production and no environment share the row.
  ASSERT_TRUE(manager->updateMeta(
      dataOf("second"), MetaTableKeys::sectionList("owner1", "sales", EnvironmentInfo{Environment::production, {}})));
  EXPECT_EQ(manager->db().count("om_mintara_meta"), 1);
  EXPECT_EQ(await(manager->fetchMeta(key)), dataOf("second"));
  ASSERT_TRUE(manager->updateMeta(Data{}, key));
  EXPECT_EQ(await(manager->fetchMeta(key)), Data{});  // an empty blob is stored, not nothing
}

TEST_F(DBManagerTest, AKeyNeverWrittenRejectsWithNoRecordFound) {
  auto error = awaitError(manager->fetchMeta(MetaTableKeys::userInfo()));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, OfflineError::noRecordFound);
  // The two readers report absence differently: the promise rejects with noRecordFound, while the
  // table's own fetchMeta returns an empty optional.
  EXPECT_EQ(MintaraMetaTable().fetchMeta(MetaTableKeys::userInfo()), std::nullopt);
}

TEST_F(DBManagerTest, AFormKeyReadsTheMetaStoredWithTheFormKeptOffline) {
  const auto key = MetaTableKeys::form(testing::sampleComponent);
  const Data meta = dataOf(R"({"form":"meta"})");
  // The first row must carry the names that testing::sampleComponent has, or the form key would
  // find nothing. The second row exists but has NULL in meta_json.
  await(manager->database().insert(
      "om_offline_component", {SQLRow{{"app_owner", "owner1"}, {"app_link_name", "sales"}, {"link_name", "orders"},
                                      {"meta_json", meta}},
                               SQLRow{{"app_owner", "owner1"}, {"app_link_name", "sales"}, {"link_name", "no_meta"},
                                      {"meta_json", nullptr}}}));
  EXPECT_EQ(await(manager->fetchMeta(key)), meta);
  EXPECT_EQ(await(manager->getOfflineCompoentMetaJson("owner1", "sales", "orders")), meta);

  // A row whose meta_json is NULL counts as no record, the same answer as for a row that does not
  // exist.
  auto error = awaitError(manager->getOfflineCompoentMetaJson("owner1", "sales", "no_meta"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, OfflineError::noRecordFound);
  // Pasted into the SQL text, this name would turn the condition into one that holds for other
  // rows. As a bound value it is just an app name that no row has.
  error = awaitError(manager->getOfflineCompoentMetaJson("owner1", "sales' OR '1'='1", "orders"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, OfflineError::noRecordFound);
}

TEST_F(DBManagerTest, AFailedMetadataWriteIsReportedToTheCallerAndOnStderr) {
  // With the table gone, the next write fails inside SQLite itself, which gives the message
  // expected below.
  manager->db().execute("DROP TABLE om_mintara_meta");
  ::testing::internal::CaptureStderr();
  const bool written = manager->updateMeta(dataOf("x"), MetaTableKeys::workSpace());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(written);
  EXPECT_NE(printed.find("metadata write for \"workspace\" failed"), std::string::npos) << printed;
  EXPECT_NE(printed.find("no such table"), std::string::npos) << printed;

  // The read rejects with the SQLite error and not with noRecordFound, so a caller can tell a
  // broken table from a key that was never written.
  auto error = awaitError(manager->fetchMeta(MetaTableKeys::workSpace()));
  ASSERT_TRUE(error && error->is<SQLiteError>());
  EXPECT_EQ(error->as<SQLiteError>().kind, SQLiteError::Kind::statementFailed);
}

TEST_F(DBManagerTest, DiagnosticsGoToTheSinkWithoutValues) {
  // Guards `lines`, as the sink may be called from a thread other than the test's.
  std::mutex mutex;
  std::vector<std::string> lines;
  Diagnostics::setSink([&](const Diagnostic& diagnostic) {
    if (diagnostic.origin != "database") return;
    EXPECT_EQ(diagnostic.level, Diagnostic::Level::debug) << diagnostic.message;
    std::lock_guard lock(mutex);
    lines.push_back(diagnostic.message);
  });
  // Made after the sink is set, because the expected output begins with the line that names the
  // path, and the fixture's instance was opened too early for it to be caught.
  auto fresh = std::make_shared<DBManager>(DBManager::sharedBPath());
  fresh->updateMeta(dataOf("secret-bytes"), MetaTableKeys::demouser("sales", "secret-user"));
  // The sink refers to locals of this test, so it has to be removed before they go out of scope.
  // The write that follows must add no line to the list.
  Diagnostics::setSink({});
  fresh->updateMeta(dataOf("x"), MetaTableKeys::workSpace());

  std::lock_guard lock(mutex);
  // The statement appears with placeholders and the last line names only the key, so the stored
  // bytes appear nowhere. The exact comparison also fixes the order and rules out further lines.
  const std::vector<std::string> expected{
      "DB:   Mintara Core DBPath " + DBManager::sharedBPath(),
      R"([DBManager] query string ~> : INSERT OR REPLACE INTO "om_mintara_meta" ("unique_key", "data", "owner") VALUES (?, ?, ?))",
      "DB:   Meta inserted for sales_secret-user done",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(DBManagerTest, ImageRowsMapSourceToFileWithTheLastRowOfAKeyWinning) {
  EXPECT_TRUE(await(manager->getAllCachedFilepaths()).empty());
  // Four rows for three URLs. The first URL appears twice, with A1 and then A2; the second has no
  // file name and the third has a blob where text is expected. Only the first URL therefore
  // reaches the map, with A2.
  await(manager->database().insert("image_cache_table", {
                                                             SQLRow{{"source_url", "https://h/a"}, {"stored_filename", "A1"}},
                                                             SQLRow{{"source_url", "https://h/b"}, {"stored_filename", nullptr}},
                                                             SQLRow{{"source_url", "https://h/c"}, {"stored_filename", Data{0x33}}},  // a blob stays a blob
                                                             SQLRow{{"source_url", "https://h/a"}, {"stored_filename", "A2"}},
                                                         }));
  auto paths = await(manager->getAllCachedFilepaths());
  EXPECT_EQ(paths, (std::unordered_map<std::string, std::string>{{"https://h/a", "A2"}}));

  EXPECT_TRUE(await(manager->saveFilename("A3", "https://h/a")));
  // Saving removed both rows of the URL and added one: 4 - 2 + 1 = 3.
  EXPECT_EQ(await(manager->totalRecordCount("image_cache_table")), 3);  // the older rows of the key went
  EXPECT_EQ(await(manager->getAllCachedFilepaths()).at("https://h/a"), "A3");
  EXPECT_TRUE(await(manager->removeFilename("https://h/a")));
  EXPECT_EQ(await(manager->getAllCachedFilepaths()).count("https://h/a"), 0u);
}

TEST_F(DBManagerTest, UnusedTablesCanBeCountedAndDropped) {
  EXPECT_EQ(await(manager->totalRecordCount("om_application_tables")), 0);
  EXPECT_TRUE(await(manager->deleteTable("om_application_tables")));
  // Dropping a table that is already gone fulfils with false; it does not reject.
  EXPECT_FALSE(await(manager->deleteTable("om_application_tables")));
  // A name that is not a plain identifier is refused as a whole, and the table named in its second
  // half is still there afterwards.
  auto error = awaitError(manager->deleteTable("om_mintara_meta; DROP TABLE om_offline_component"));
  ASSERT_TRUE(error && error->is<SQLiteError>());
  EXPECT_EQ(error->as<SQLiteError>().kind, SQLiteError::Kind::invalidIdentifier);
  EXPECT_TRUE(manager->db().tableExists("om_offline_component"));
}

// The synchronous connection writes in exclusive transactions on several threads while the queued
// connection writes too: nothing fails with SQLITE_BUSY.
TEST_F(DBManagerTest, BothConnectionsWorkAtTheSameTimeWithoutBusyFailures) {
  constexpr int rounds = 100;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 3; ++thread) {
    threads.emplace_back([&, thread] {
      for (int round = 0; round < rounds; ++round) {
        // Unique for each thread and round, such as 2_57. A repeated key would replace a row, and
        // the exact counts at the end would no longer hold.
        const std::string suffix = std::to_string(thread) + "_" + std::to_string(round);
        if (!manager->updateMeta(dataOf(suffix), MetaTableKeys::downloadedImage("meta_" + suffix))) ++failures;
        try {
          manager->db().transaction(TransactionMode::exclusive, [&] {
            OfflineRecordActionTable table;
            manager->db().insert(table.table, SQLRow{table.app_owner.set("o"), table.app_link_name.set("a"),
                                                     table.link_name.set("l"), table.display_name.set("d"),
                                                     table.form_table_name.set("o_a_l"),
                                                     table.record_id.set("record_" + suffix), table.status.set(0)});
          });
        } catch (const Error&) {
          // Caught within the thread, since an exception that leaves a thread's function ends the
          // process. The atomic counter carries the result to the main thread.
          ++failures;
        }
      }
    });
  }
  // Queued from the main thread while the three threads are writing, so both connections compete
  // for the file. The promises are kept and awaited only after the joins.
  std::vector<Promise<bool>> saved;
  for (int round = 0; round < 3 * rounds; ++round) {
    saved.push_back(manager->saveFilename("F" + std::to_string(round), "https://h/" + std::to_string(round)));
  }
  for (auto& thread : threads) thread.join();
  for (auto& promise : saved) EXPECT_TRUE(await(promise));
  EXPECT_EQ(failures.load(), 0);
  // Three threads of 100 rounds give 300 rows in each of the two tables, and the loop above queued
  // 300 distinct URLs.
  EXPECT_EQ(manager->db().count("om_mintara_meta"), 3 * rounds);
  EXPECT_EQ(manager->db().count("om_offline_record_action"), 3 * rounds);
  EXPECT_EQ(await(manager->getAllCachedFilepaths()).size(), static_cast<std::size_t>(3 * rounds));
}

}  // namespace
}  // namespace omcore
