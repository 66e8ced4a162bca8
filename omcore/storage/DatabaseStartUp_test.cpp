/*
 * Runs DatabaseStartUp::start and flush on database files on disk and checks what they leave
 * behind: the schema, the rows, the image map and the reported failures. A test may first prepare
 * the file, then calls configure(), which starts the database and waits for the queued work;
 * restart() drops the shared objects but leaves the files, as a new process would find them. The
 * schema is read back through a separate connection and compared with one expected list, from
 * which the failure tests subtract the tables that must be missing.
 */
#include "omcore/storage/DatabaseStartUp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

#include "omcore/core/SDKManager.h"
#include "omcore/storage/OfflineRecordActionTable.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/MetaTableKeyCases.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;
namespace fs = std::filesystem;

using testing::dataOf;

// The tables of a database, in the order they were created, with the statements that made them.
std::vector<std::pair<std::string, std::string>> tablesOf(const fs::path& path) {
  // A connection of its own, so the answer shows what is in the file and does not depend on the
  // state of the DBManager under test. Indexes are filtered out by the type condition.
  SQLiteConnection connection(path);
  std::vector<std::pair<std::string, std::string>> tables;
  for (const auto& row : connection.query("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid")) {
    tables.emplace_back(row.get<std::string>("name"), row.get<std::string>("sql"));
  }
  return tables;
}

// SQLite keeps the text of a CREATE TABLE nearly as it was written, so a change of column order,
// quoting or constraint in a table definition has to be repeated here. The order of the entries
// matters too. The first five belong together: when the first of them cannot be made, none of the
// five is.
const std::vector<std::pair<std::string, std::string>> allTables{
    {"om_mintara_meta",
     R"(CREATE TABLE "om_mintara_meta" ("unique_key" TEXT PRIMARY KEY NOT NULL, "data" BLOB NOT NULL, "owner" TEXT))"},
    {"om_offline_component_meta",
     R"(CREATE TABLE "om_offline_component_meta" ("unique_key" TEXT PRIMARY KEY NOT NULL, "app_link_name" TEXT NOT NULL, )"
     R"("app_owner" TEXT NOT NULL, "app_display_name" TEXT NOT NULL, "link_name" TEXT NOT NULL, "display_name" TEXT NOT NULL, )"
     R"("type" INTEGER NOT NULL, "meta_data" BLOB NOT NULL))"},
    {"om_offline_record_action",
     R"(CREATE TABLE "om_offline_record_action" ("app_owner" TEXT NOT NULL, "app_link_name" TEXT NOT NULL, )"
     R"("link_name" TEXT NOT NULL, "display_name" TEXT NOT NULL, "form_table_name" TEXT NOT NULL, )"
     R"("record_id" TEXT PRIMARY KEY NOT NULL, "status" INTEGER NOT NULL, "om_error_message" TEXT))"},
    {"om_advanced_lookup_tables", R"(CREATE TABLE "om_advanced_lookup_tables" ("table_name" TEXT PRIMARY KEY NOT NULL))"},
    {"om_table_owners",
     R"(CREATE TABLE "om_table_owners" ("table_name" TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, "table_kind" TEXT NOT NULL, )"
     R"("owner_kind" TEXT NOT NULL, "app_owner" TEXT NOT NULL, "app_link_name" TEXT NOT NULL, "link_name" TEXT NOT NULL))"},
    {"image_cache_table", R"(CREATE TABLE "image_cache_table" ("source_url" TEXT NOT NULL, "stored_filename" TEXT))"},
    {"om_application_tables", R"(CREATE TABLE "om_application_tables" ("table_name" TEXT NOT NULL))"},
    {"om_offline_component",
     R"(CREATE TABLE "om_offline_component" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "app_owner" TEXT, )"
     R"("app_link_name" TEXT, "app_display_name" TEXT, "link_name" TEXT, "display_name" TEXT, "component_type" INTEGER, )"
     R"("last_sync_time" TEXT, "is_offline_capable" INTEGER, "ui_json" BLOB, "meta_json" BLOB))"},
    // Made by SQLite for the AUTOINCREMENT column just above.
    {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
    {"offline_app_tables",
     "CREATE TABLE offline_app_tables (id INTEGER , table_name TEXT NOT NULL,type TEXT , FOREIGN KEY (id) REFERENCES "
     "om_offline_component (id))"},
};

// The expected list minus the given names, in the same order. A name that is not in the list is
// ignored, so a misspelt one shows up only as a failed comparison.
std::vector<std::pair<std::string, std::string>> without(std::vector<std::string> names) {
  std::vector<std::pair<std::string, std::string>> tables;
  for (const auto& table : allTables) {
    if (std::find(names.begin(), names.end(), table.first) == names.end()) tables.push_back(table);
  }
  return tables;
}

class DatabaseStartUpTest : public testing::StorageTest {
 protected:
  void configure() {
    // What `Mintara::configure` does: the delegate first, then the database's start-up.
    delegate = std::make_shared<testing::EnvironmentSelectingDelegate>();
    SDKManager::configure(delegate);
    // The start settles once every step has ended, a failed one after it is reported; a failure
    // rejects it, which the tests read from the tables and the diagnostics instead.
    try {
      // wait() throws when the promise rejects, and the tests with a blocked or unopenable
      // database count on configure() returning all the same.
      static_cast<void>(detail::DatabaseStartUp::start().wait(testing::kSettleTimeout));
    } catch (const Error&) {
    }
    // Still needed after the wait: start() discards the promise of the image-cache read, so its
    // own promise says nothing about whether the map is loaded.
    settle();
  }

  // Start-up answers nothing, so the test follows its steps through the two queues they use: the
  // table statements run on the database's serial queue, the steps between them on the default
  // queue; two rounds through both see the last statement (offline_app_tables) done.
  static void settle() {
    for (int round = 0; round < 2; ++round) {
      auto manager = DBManager::shared();
      // An empty task on the serial queue ends only after the work queued before it. A database
      // that did not open is passed over, so that configure() also returns in the test of an
      // unopenable one.
      if (manager->isOpen()) await(manager->database().perform([](SQLiteConnection&) {}));
      await(Promise<void>(Promises::defaultQueue(), [](auto resolve, auto) { resolve(); }));
    }
  }

  // What a process that starts again sees: no shared database, image cache or delegate.
  void restart() {
    // Draining comes first, while the shared database can still be reached; after the reset, work
    // left on its queue could run into the next start.
    drainSharedDatabase();
    resetShared();
  }

  std::shared_ptr<testing::EnvironmentSelectingDelegate> delegate;
};

TEST_F(DatabaseStartUpTest, AFirstStartCreatesTheFileAndEveryTableInOrder) {
  // The folder must be missing beforehand, or the test would not show that the start creates it,
  // with access for the owner alone.
  ASSERT_FALSE(fs::exists(databasePath().parent_path()));
  configure();
  EXPECT_TRUE(fs::is_regular_file(databasePath()));
  EXPECT_EQ(fs::status(databasePath().parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(tablesOf(databasePath()), allTables);
  // Asking for the cache's rows on a new file must leave the map empty and must not keep the
  // tables from being made.
  EXPECT_EQ(Cacher::shared()->entryCount(), 0u);
  EXPECT_EQ(await(DBManager::shared()->totalRecordCount("om_application_tables")), 0);
}

TEST_F(DatabaseStartUpTest, ALaterStartKeepsEveryRowAndLoadsTheImageMap) {
  configure();
  auto manager = DBManager::shared();
  ASSERT_TRUE(manager->updateMeta(dataOf("workspaces"), MetaTableKeys::workSpace()));
  // The returned path is kept to compare it after the restart, when the new cache can know it only
  // from the stored row.
  const fs::path image = Cacher::shared()->save(dataOf("logo"), "https://h.test/logo.png", std::nullopt);
  await(manager->database().insert("om_offline_component", {SQLRow{{"app_owner", "o"}, {"link_name", "f"}}}));
  // Lets the queued work finish before restart() takes the shared objects away.
  settle();

  restart();
  // The second start meets tables that already exist. It has to leave them as they are, and the
  // schema check below would also show a table made twice or in another order.
  configure();
  manager = DBManager::shared();
  EXPECT_EQ(tablesOf(databasePath()), allTables);
  EXPECT_EQ(await(manager->fetchMeta(MetaTableKeys::workSpace())), dataOf("workspaces"));
  EXPECT_EQ(await(manager->totalRecordCount("om_offline_component")), 1);
  // The cache that saved the image is gone, so this answer needs the map that the second start
  // loaded from the database.
  EXPECT_EQ(Cacher::shared()->readDataForSourceUrl("https://h.test/logo.png"), dataOf("logo"));
  EXPECT_EQ(Cacher::shared()->fileUrlForSourceUrl("https://h.test/logo.png"), image);
}

TEST_F(DatabaseStartUpTest, FlushOpensANewInstanceAndKeepsEveryRow) {
  configure();
  // Held to the end of the test, so the new instance cannot get the same address and the
  // inequality below is meaningful. It also means that the old connections are still open while
  // flush opens new ones on the same file.
  auto before = DBManager::shared();
  ASSERT_TRUE(before->updateMeta(dataOf("apps"), MetaTableKeys::application()));
  Cacher::shared()->save(dataOf("img"), "https://h.test/a.png", std::nullopt);
  OfflineRecordActionTable actions;
  // Goes through the synchronous connection, while the component row below goes through the queued
  // one, so rows from both have to survive the flush. The error message is left out because its
  // column allows NULL.
  before->db().insert(actions.table, SQLRow{actions.app_owner.set("o"), actions.app_link_name.set("a"),
                                            actions.link_name.set("l"), actions.display_name.set("d"),
                                            actions.form_table_name.set("o_a_l"), actions.record_id.set("r1"),
                                            actions.status.set(0)});
  await(before->database().insert("om_offline_component", {SQLRow{{"app_owner", "o"}}}));
  const auto cacher = Cacher::shared();

  detail::DatabaseStartUp::flush();
  // flush() returns nothing and discards the promise of its table creation, so this is the only
  // wait for the new instance.
  settle();
  auto after = DBManager::shared();
  EXPECT_NE(after, before);
  EXPECT_TRUE(after->isOpen());
  // The cache is the same object with its map still in memory; the one entry does not come from a
  // reload.
  EXPECT_EQ(Cacher::shared(), cacher);
  EXPECT_EQ(cacher->entryCount(), 1u);
  EXPECT_EQ(tablesOf(databasePath()), allTables);
  EXPECT_EQ(await(after->fetchMeta(MetaTableKeys::application())), dataOf("apps"));
  EXPECT_EQ(after->db().count(actions.table), 1);
  EXPECT_EQ(await(after->totalRecordCount("om_offline_component")), 1);
  EXPECT_EQ(await(after->getAllCachedFilepaths()).size(), 1u);
}

TEST_F(DatabaseStartUpTest, AFailingMetadataTableStopsTheTypedTablesButNotTheQueuedOnes) {
  {
    DBManager::createSQLiteFileAtDocumentDirectory();
    // The block closes this connection before the start opens its own on the same file.
    SQLiteConnection connection(databasePath());
    connection.execute("CREATE TABLE blocker (x)");
    // Tables and indexes share one set of names in SQLite, so creating a table of this name fails,
    // even with IF NOT EXISTS, which only passes over an existing table.
    connection.execute("CREATE INDEX om_mintara_meta ON blocker (x)");  // the name is taken
  }
  ::testing::internal::CaptureStderr();
  configure();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("table creation failed"), std::string::npos) << printed;
  auto tables = tablesOf(databasePath());
  ASSERT_FALSE(tables.empty());
  // The blocking table was made first, so it heads the list and is taken off before the
  // comparison.
  EXPECT_EQ(tables.front().first, "blocker");
  tables.erase(tables.begin());
  // The first table's failure also costs the four that follow it in the same sequence, while the
  // tables made on the queued connection are all there.
  EXPECT_EQ(tables, without({"om_mintara_meta", "om_offline_component_meta", "om_offline_record_action",
                             "om_advanced_lookup_tables", "om_table_owners"}));
}

TEST_F(DatabaseStartUpTest, AFailingComponentTableSkipsTheOfflineAppTables) {
  {
    DBManager::createSQLiteFileAtDocumentDirectory();
    SQLiteConnection connection(databasePath());
    connection.execute("CREATE TABLE blocker (x)");
    connection.execute("CREATE INDEX om_offline_component ON blocker (x)");
  }
  ::testing::internal::CaptureStderr();
  configure();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("om_offline_component"), std::string::npos) << printed;
  auto tables = tablesOf(databasePath());
  tables.erase(tables.begin());
  // offline_app_tables has a foreign key to the component table and is skipped along with it.
  // sqlite_sequence is missing because SQLite makes it only for an AUTOINCREMENT column. The image
  // cache and application tables come earlier and are not affected.
  EXPECT_EQ(tables, without({"om_offline_component", "sqlite_sequence", "offline_app_tables"}));
}

TEST_F(DatabaseStartUpTest, AnUnopenableDatabaseIsReportedAndEveryUseFails) {
  for (const bool garbage : {false, true}) {
    SCOPED_TRACE(garbage ? "a file that is no database" : "a folder in the file's place");
    // Drops the instance left from the previous pass, since a shared DBManager that is already
    // there would be used again and would not try to open the new file.
    restart();
    fs::remove_all(databasePath());
    fs::create_directories(databasePath().parent_path());
    if (garbage) {
      // SQLite does not look at a file's header until it first reads from it, so merely opening
      // this file would succeed. For isOpen() to be false, the manager has to read from it as part
      // of opening.
      std::ofstream(databasePath(), std::ios::binary) << std::string(8192, '\x7f');
    } else {
      fs::create_directory(databasePath());
    }
    ::testing::internal::CaptureStderr();
    configure();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("cannot open the database at " + databasePath().string()), std::string::npos) << printed;

    auto manager = DBManager::shared();
    ASSERT_FALSE(manager->isOpen());
    ASSERT_TRUE(manager->openError() && manager->openError()->is<SQLiteError>());
    // A copy of the first error, against which the failure of every later call is compared:
    // callers get the original cause and not a follow-up error.
    const Error opening = *manager->openError();
    EXPECT_EQ(opening.as<SQLiteError>().kind, SQLiteError::Kind::cannotOpen);

    // Generic because the promises carry different value types. A fatal assertion in here leaves
    // only the lambda, so the calls after it are still checked.
    const auto expectOpeningError = [&](auto promise) {
      auto error = awaitError(promise);
      ASSERT_TRUE(error.has_value());
      EXPECT_TRUE(*error == opening) << error->description();
    };
    ::testing::internal::CaptureStderr();
    // The synchronous write reports the failure as false and does not throw. Its message is
    // captured only to keep it out of the test's output.
    EXPECT_FALSE(manager->updateMeta(dataOf("x"), MetaTableKeys::workSpace()));
    ::testing::internal::GetCapturedStderr();
    expectOpeningError(manager->fetchMeta(MetaTableKeys::workSpace()));
    expectOpeningError(manager->fetchMeta(MetaTableKeys::form(testing::sampleComponent)));
    expectOpeningError(manager->getAllCachedFilepaths());
    expectOpeningError(manager->saveFilename("a", "b"));
    try {
      // db() returns a connection and has no other way to report, so it throws the opening error.
      // Reaching the next line means that it answered.
      manager->db();
      ADD_FAILURE() << "db() answered";
    } catch (const Error& error) {
      EXPECT_TRUE(error == opening) << error.description();
    }
  }
  // The host can try again once the file is fixed.
  fs::remove_all(databasePath());
  // flush() puts a new DBManager in the place of the one that remembers its failure, so the file
  // is opened afresh and the missing tables are made without another start().
  detail::DatabaseStartUp::flush();
  settle();
  EXPECT_TRUE(DBManager::shared()->isOpen());
  EXPECT_EQ(tablesOf(databasePath()), allTables);
}

}  // namespace
}  // namespace omcore
