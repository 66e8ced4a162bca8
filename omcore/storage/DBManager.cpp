/*
 * Opens one SQLite file through two connections and runs table creation, metadata and image-name
 * storage on them. `db_` works at once on the calling thread; `database_` queues its work on a
 * serial queue and answers with promises. The constructor makes a missing file and leaves either
 * both connections usable or neither, with `openError_` saying why. `createTables()` has to run
 * before the tables are written. The process-wide instance sits behind the mutex in `Shared`.
 */
#include "omcore/storage/DBManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "omcore/core/OfflineError.h"
#include "omcore/storage/AdvancedLookupTables.h"
#include "omcore/storage/OfflineRecordActionTable.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "omcore/storage/internal/GeneratedTables.h"

namespace omcore {

namespace fs = std::filesystem;

AppTablesListSpec::AppTablesListSpec()
    : TableDefinition{"om_application_tables", {ColumnSpec{"table_name", SQLColumnType::text, false, true}}} {}

// Nothing here keeps a `source_url` to one row, so `saveFilename` deletes the older rows before it
// inserts, and `getAllCachedFilepaths` lets the latest win.
ImageCacheTable::ImageCacheTable()
    : TableDefinition{"image_cache_table",
                {
                    ColumnSpec{"source_url", SQLColumnType::text, false, true},
                    ColumnSpec{"stored_filename", SQLColumnType::text},
                }} {}

OfflineComponentTable::OfflineComponentTable()
    : TableDefinition{"om_offline_component",
                {
                    ColumnSpec{"id", SQLColumnType::integer, true, true, false, true},
                    ColumnSpec{"app_owner", SQLColumnType::text},
                    ColumnSpec{"app_link_name", SQLColumnType::text},
                    ColumnSpec{"app_display_name", SQLColumnType::text},
                    ColumnSpec{"link_name", SQLColumnType::text},
                    ColumnSpec{"display_name", SQLColumnType::text},
                    ColumnSpec{"component_type", SQLColumnType::integer},
                    ColumnSpec{"last_sync_time", SQLColumnType::text},
                    ColumnSpec{"is_offline_capable", SQLColumnType::integer},
                    ColumnSpec{"ui_json", SQLColumnType::blob},
                    ColumnSpec{"meta_json", SQLColumnType::blob},
                }} {}

namespace {

// `id` is no key of this table, so one component can have several rows, one for each of its
// tables. IF NOT EXISTS leaves an existing table alone: a column changed in this text would not
// reach a file that already has the table.
constexpr const char* offlineAppTablesStatement =
    "CREATE TABLE IF NOT EXISTS offline_app_tables (id INTEGER , table_name TEXT NOT NULL,type TEXT , FOREIGN KEY "
    "(id) REFERENCES om_offline_component (id))";

struct Shared {
  std::mutex mutex;  // guards `manager`; held while the first instance opens the file
  std::shared_ptr<DBManager> manager;
};

Shared& shared() {
  static Shared* state = new Shared();  // never destroyed: usable while the process exits
  return *state;
}

// A failure that nobody else hears of.
void reportFailure(const std::string& what, const Error& error) {
  detail::warn("database", what + ": " + error.description());
}

// The folder (0700, as the library's other folders) and an empty file (0600) for `path`.
void createEmptyDatabaseFile(const fs::path& path) {
  // Only folders made here get the mode; an existing one is left as its owner set it.
  createPrivateDirectories(path.parent_path());
  // With O_EXCL this can only make a new file; one that appeared since the caller's check makes
  // the open fail and stays as it is. The failure is passed over, because opening the connections
  // shows whether the file is usable.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace

std::shared_ptr<DBManager> DBManager::shared() {
  // Held through the constructor, so two first callers cannot both open the file. The mutex is not
  // recursive: nothing the constructor calls may come back to `shared()` or `setShared()`.
  std::lock_guard lock(omcore::shared().mutex);
  auto& manager = omcore::shared().manager;
  if (!manager) manager = std::make_shared<DBManager>(sharedBPath());
  return manager;
}

void DBManager::setShared(std::shared_ptr<DBManager> manager) {
  // Declared outside the locked block: if this is the last reference, the two connections close
  // after the mutex is released and do not hold up callers of `shared()`.
  std::shared_ptr<DBManager> previous;
  {
    std::lock_guard lock(omcore::shared().mutex);
    previous = std::exchange(omcore::shared().manager, std::move(manager));
  }
  // `previous` goes away here, outside the lock.
}

std::string DBManager::sharedBPath() {
  return (FileLocations::documentsDirectory() / "OMCoreFramework" / "mintara_sdk_db.sqlite").string();
}

void DBManager::createSQLiteFileAtDocumentDirectory() { createEmptyDatabaseFile(sharedBPath()); }

bool DBManager::isOpen() const noexcept { return db_ != nullptr && database_->isOpen(); }

DBManager::DBManager(const std::string& path) : path_(path) {
  std::error_code error;
  // The `error_code` form does not throw; a path that cannot be examined counts as missing, and
  // trying to create it leaves an existing file alone.
  if (!fs::exists(path, error)) {
    if (path == sharedBPath()) {
      createSQLiteFileAtDocumentDirectory();
    } else {
      createEmptyDatabaseFile(path);
    }
  }
  auto queue = DispatchQueue::serial("sdk_db_queue", DispatchQueue::QoS::background);
  database_ = std::make_shared<SQLiteDatabase>(path, queue);
  if (database_->isOpen()) {
    try {
      db_ = std::make_unique<SQLiteConnection>(path);
    } catch (const Error& failure) {
      openError_ = failure;
    }
  } else {
    openError_ = database_->openError();
  }
  if (openError_) {
    // No half-open instance: both connections or neither.
    database_ = std::make_shared<SQLiteDatabase>(SQLiteDatabase::unopened(*openError_, queue));
    db_.reset();
    reportFailure("cannot open the database at " + path, *openError_);
    return;
  }
  // Asks first whether debug output is wanted, so that the message is not built for each statement
  // when nobody reads it.
  db_->setTrace([](std::string_view sql) {
    if (detail::wantsDebugDiagnostics()) detail::trace("database", "[DBManager] query string ~> : " + std::string(sql));
  });
  DBLog("Mintara Core DBPath " + sharedBPath());
}

SQLiteConnection& DBManager::db() const {
  // The constructor leaves `db_` null only together with a set `openError_`, so the dereference
  // has a value; a change to one must keep the other in step.
  if (!db_) throw *openError_;
  return *db_;
}

Promise<void> DBManager::createTables() {
  // Every failure has been reported already; this form answers only that the steps have ended.
  return createTablesReportingFailure().recover(DispatchQueue::global(), [](const Error&) {});
}

// Works in two phases: the typed tables are made on `db_` before this returns, the others are
// queued on `database_`. A failure in the first phase does not stop the second: if the first table
// fails, the rest of the try block is skipped, the queued tables are still attempted, and the
// promise rejects with that first error. The instance must be owned by a `shared_ptr`, or
// `shared_from_this()` throws.
Promise<void> DBManager::createTablesReportingFailure() {
  if (!isOpen()) {
    reportFailure("cannot create the tables", *openError_);
    return Promise<void>::rejected(*openError_);
  }
  // The first failure of any step, kept for the answer once every step has ended.
  struct FirstFailure {
    std::mutex mutex;
    std::optional<Error> error;
    void keep(const Error& failure) {
      std::lock_guard lock(mutex);
      if (!error) error = failure;
    }
  };
  auto first = std::make_shared<FirstFailure>();
  try {
    MintaraMetaTable().createTable(*db_);
    OfflineComponentMetaTable().createTable(*db_);
    OfflineRecordActionTable().createTable(*db_);
    AdvancedLookupTableRecord::createTable(*db_);
    // After the tables it reads on a first open: the registry, when a folder written before has one.
    detail::GeneratedTableOwners::createTable(*db_);
  } catch (const Error& error) {
    reportFailure("table creation failed", error);
    first->keep(error);
  }

  // Copied into the callbacks, so the instance outlives the queued steps that log through it, even
  // if `setShared()` drops it meanwhile.
  auto self = shared_from_this();
  auto imageTable = createImageCacheTable().map([self](bool created) {
    self->DBLog(std::string("Image Cache table created = ") + (created ? "true" : "false"));
  });
  auto applicationTable = createApplicationTable().map([self](bool created) {
    self->DBLog(std::string("AppTable Creation ") + (created ? "true" : "false"));
  });
  // offline_app_tables refers to om_offline_component, so it waits for it; when that one fails,
  // it is not attempted in this run.
  auto componentTables = createOfflineComponentTable()
                             .then([self](bool) { return self->createOfflineAppTable(); })
                             .map([](bool) {});

  std::vector<Promise<void>> steps{
      imageTable.catchError([first](const Error& error) {
        reportFailure("creating image_cache_table failed", error);
        first->keep(error);
      }),
      applicationTable.catchError([first](const Error& error) {
        reportFailure("creating om_application_tables failed", error);
        first->keep(error);
      }),
      componentTables.catchError([first](const Error& error) {
        reportFailure("creating om_offline_component or offline_app_tables failed", error);
        first->keep(error);
      }),
  };
  // Done when every step has ended, whichever way. The answer does not wait for the host's main
  // queue, which a host may not be running yet while it starts up.
  std::vector<Promise<void>> settled;
  // `recover` hangs on the promise that `catchError` returned, so an error is kept before its step
  // counts as ended, and `all` waits for each step instead of stopping at the first rejection.
  for (auto& step : steps) settled.push_back(step.recover([](const Error&) {}));
  return all(std::move(settled)).then(DispatchQueue::global(), [first] {
    std::lock_guard lock(first->mutex);
    if (first->error) throw *first->error;
  });
}

Promise<bool> DBManager::createImageCacheTable() const { return database_->createTable(ImageCacheTable()); }

Promise<bool> DBManager::createApplicationTable() const { return database_->createTable(AppTablesListSpec()); }

Promise<bool> DBManager::createOfflineComponentTable() const {
  return database_->createTable(OfflineComponentTable());
}

Promise<bool> DBManager::createOfflineAppTable() const {
  return database_->execute(offlineAppTablesStatement).map([](std::int64_t) { return true; });
}

bool DBManager::updateMeta(const Data& meta, const MetaTableKeys& forKey) const {
  try {
    // `db()` is called inside the try, so a database that is not open ends as false here, like a
    // failed insert.
    MintaraMetaTable().insert(db(), meta, forKey);
  } catch (const Error& error) {
    reportFailure("metadata write for \"" + forKey.uniqueKey() + "\" failed", error);
    return false;
  }
  DBLog("Meta inserted for " + forKey.uniqueKey() + " done");
  return true;
}

// Takes one of two routes. A form key goes by its three names to `om_offline_component` on the
// serial queue, behind the writes queued there earlier; any other key is read through `db_` on the
// default queue and does not wait for them. The captured `self` keeps `db_` alive until the read
// has run.
Promise<Data> DBManager::fetchMeta(const MetaTableKeys& forKey) const {
  if (const auto* form = std::get_if<MetaTableKeys::FormCase>(&forKey.value)) {
    return getOfflineCompoentMetaJson(form->component.workSpaceName, form->component.appLinkName,
                                      form->component.linkName);
  }
  auto self = shared_from_this();
  return Promise<Data>(Promises::defaultQueue(), [self, forKey](auto resolve, auto reject) {
    auto data = MintaraMetaTable().fetchMeta(self->db(), forKey);
    if (data) {
      resolve(std::move(*data));
    } else {
      reject(OfflineError::noRecordFound);
    }
  });
}

Promise<Data> DBManager::getOfflineCompoentMetaJson(std::string appOwner, std::string appLinkName,
                                                    std::string linkName) const {
  return database_
      ->executeQuery("SELECT meta_json FROM om_offline_component WHERE app_owner = ? AND app_link_name = ? AND "
                     "link_name = ?",
                     {std::move(appOwner), std::move(appLinkName), std::move(linkName)})
      .map([](const std::vector<SQLRow>& rows) -> Data {
        // A throw inside `map` becomes the promise's rejection; a row without `meta_json` bytes is
        // answered like no row at all.
        if (rows.empty()) throw Error(OfflineError::noRecordFound);
        auto bytes = rows.front().getIf<Data>("meta_json");
        if (!bytes) throw Error(OfflineError::noRecordFound);
        return std::move(*bytes);
      });
}

Promise<std::unordered_map<std::string, std::string>> DBManager::getAllCachedFilepaths() const {
  return database_
      ->perform([](SQLiteConnection& connection) {
        const ImageCacheTable table;
        // The table may not exist yet when `createTables()` has not run; the query would then
        // fail, so the answer is an empty map instead.
        if (!connection.tableExists(table.name)) return std::vector<SQLRow>();
        return connection.query("SELECT source_url, stored_filename FROM image_cache_table ORDER BY rowid");
      })
      .map([](const std::vector<SQLRow>& rows) {
        std::unordered_map<std::string, std::string> paths;
        for (const auto& row : rows) {
          auto source = row.getIf<std::string>("source_url");
          auto name = row.getIf<std::string>("stored_filename");
          // Rows come in rowid order, so with (u, a.png) before (u, b.png) the map ends with u ->
          // b.png. A null file name, which the column allows, skips the row.
          if (source && name) paths.insert_or_assign(std::move(*source), std::move(*name));
        }
        return paths;
      });
}

Promise<bool> DBManager::saveFilename(std::string fileName, std::string forSourceUrl) const {
  // One row per key: the older rows of the key go with the same write, so the table does not grow
  // with every save of one URL.
  return database_->perform([fileName = std::move(fileName), sourceUrl = std::move(forSourceUrl)](
                                SQLiteConnection& connection) {
    const ImageCacheTable table;
    // IMMEDIATE takes the write lock before the delete, so no other connection can write between
    // the two statements, and a failed insert brings the old row back.
    connection.transaction(TransactionMode::immediate, [&] {
      connection.remove(table.name, SQLCondition("source_url", SQLOperator::equal, sourceUrl));
      connection.insert(table.name, SQLRow{{"source_url", sourceUrl}, {"stored_filename", fileName}},
                        SQLConflict::replace);
    });
    return true;
  });
}

Promise<bool> DBManager::removeFilename(std::string forSourceUrl) const {
  // The count of deleted rows is dropped: a URL without a row answers true as well.
  return database_->remove(ImageCacheTable().name, SQLCondition("source_url", SQLOperator::equal, std::move(forSourceUrl)))
      .map([](std::int64_t) { return true; });
}

Promise<bool> DBManager::deleteTable(std::string tableName) const { return database_->dropTable(std::move(tableName)); }

Promise<std::int64_t> DBManager::totalRecordCount(std::string of) const { return database_->totalCount(std::move(of)); }

Promise<SQLiteConnection::ReclaimedSpace> DBManager::reclaimSpace() const {
  return database_->perform([](SQLiteConnection& connection) { return connection.reclaimSpace(); });
}

// Reads no member, so the constructor and callbacks on other threads can use it alike.
void DBManager::DBLog(const std::string& message) const { detail::trace("database", "DB:   " + message); }

}  // namespace omcore
