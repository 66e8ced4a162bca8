#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/OfflineComponentRecord.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteDatabase.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

/// One page of a lookup field's options for its lookup-data table: the table (its name and one
/// column per option header, no flags set), the rows of texts, whether the page is the first of a
/// download (the table is dropped, created anew and recorded for the registration of the names) or
/// a later one (its rows are added), and the registration's names.
struct OMCORE_API LookupDataPage {
  TableDefinition table;
  /// Each row is cut or padded with "" to the number of columns.
  std::vector<std::vector<std::string>> rows;
  bool replacesTable = true;
  std::string appOwner;
  std::string appLinkName;
  std::string linkName;
};

/// The table of the tables an application created: "om_application_tables" with one text column
/// "table_name" (NOT NULL). Created at start; nothing writes it yet.
struct OMCORE_API AppTablesListSpec : TableDefinition {
  AppTablesListSpec();
};

/// The image and file cache's map from key URL to stored file name, "image_cache_table":
/// "source_url" (text, NOT NULL) and "stored_filename" (text).
struct OMCORE_API ImageCacheTable : TableDefinition {
  ImageCacheTable();
};

/// The registry of components kept offline, "om_offline_component", in column order: "id" (the
/// database assigns it), "app_owner", "app_link_name", "app_display_name", "link_name",
/// "display_name", "component_type", "last_sync_time", "is_offline_capable", "ui_json", "meta_json".
struct OMCORE_API OfflineComponentTable : TableDefinition {
  OfflineComponentTable();
};

/// The owner of the library's one SQLite database, "mintara_sdk_db.sqlite" in the folder
/// "OMCoreFramework" of Documents, and of its two connections:
///
/// - `db()`: the typed query layer, used synchronously on the caller's thread (metadata cache,
///   typed tables, entry writes in exclusive transactions);
/// - `database()`: the promise-based database on the serial queue "sdk_db_queue" (background QoS),
///   whose statements run one at a time in the order submitted.
///
/// Both connections run the file in WAL mode with a busy timeout, so the two do not fail each other
/// with SQLITE_BUSY: a reader never waits, and a writer waits for the other's write to end.
///
/// A file that cannot be opened is reported to the diagnostics and kept as the instance's `openError()`;
/// the instance exists but every operation fails with that error (`db()` throws it, the promises
/// reject with it). `Mintara::flush()` tries to open the file again.
///
/// Traces (table creation, metadata writes, the statement trace of `db()`) are debug diagnostics
/// from "database", which the default sink drops; failures whose caller is not told otherwise are
/// warnings, which it prints (see `Diagnostics`).
class OMCORE_API DBManager : public std::enable_shared_from_this<DBManager> {
 public:
  /// The process-wide instance, created on first use (thread-safely) on `sharedBPath()`.
  static std::shared_ptr<DBManager> shared();
  /// Replaces the process-wide instance; null makes the next `shared()` create a new one. The old
  /// instance closes its connections once its last user lets go of it.
  static void setShared(std::shared_ptr<DBManager> manager);
  /// Documents + "OMCoreFramework" + "mintara_sdk_db.sqlite", as a plain path.
  static std::string sharedBPath();

  /// Opens the database at `path`: creates the folder and an empty file when the file is missing,
  /// then opens the promise-based connection on a new serial queue "sdk_db_queue" and the
  /// synchronous one, and installs the statement trace on the latter. Never throws: a failure is
  /// kept as `openError()`.
  explicit DBManager(const std::string& path);
  DBManager(const DBManager&) = delete;
  DBManager& operator=(const DBManager&) = delete;

  /// Creates the folder "OMCoreFramework" in Documents and the empty file "mintara_sdk_db.sqlite"
  /// in it. Errors are ignored: opening the file decides.
  static void createSQLiteFileAtDocumentDirectory();

  const std::string& path() const noexcept { return path_; }
  bool isOpen() const noexcept;
  /// Why the database could not be opened.
  const std::optional<Error>& openError() const noexcept { return openError_; }

  /// The synchronous connection; throws `openError()` when the database is not open.
  SQLiteConnection& db() const;
  /// The promise-based connection; its operations reject with `openError()` when the database is
  /// not open.
  const SQLiteDatabase& database() const noexcept { return *database_; }

  /// Creates every table that does not exist yet, in this order: "om_mintara_meta",
  /// "om_offline_component_meta", "om_offline_record_action", "om_advanced_lookup_tables" and the
  /// record of made tables' owners "om_table_owners" (whose creation records the made tables of a
  /// folder written before it existed) on `db()`, synchronously (the first
  /// failure ends this step); then, through `database()`, "image_cache_table",
  /// "om_application_tables", "om_offline_component" and, once that one is there,
  /// "offline_app_tables". Existing tables and rows are kept. Throws nothing; failures are printed.
  /// The promise fulfils when every step has finished, however it ended.
  Promise<void> createTables();
  /// The same steps; the promise fulfils when every table exists and rejects with the first
  /// failure (the database's `openError()` when it is not open) once every step has ended. What
  /// start-up answers the host.
  Promise<void> createTablesReportingFailure();
  Promise<bool> createImageCacheTable() const;
  Promise<bool> createApplicationTable() const;
  Promise<bool> createOfflineComponentTable() const;
  /// Runs the statement that creates "offline_app_tables"; true when it ran.
  Promise<bool> createOfflineAppTable() const;

  /// Stores `meta` under the key's text in "om_mintara_meta" with the key's owner, replacing an
  /// earlier row of the same text (another owner's too); synchronous, on the caller's thread.
  /// Returns whether the row was written; a failure is also printed.
  bool updateMeta(const Data& meta, const MetaTableKeys& forKey) const;
  /// The bytes stored under the key, read on the promise library's default queue; rejects with
  /// `OfflineError::noRecordFound` when there are none or the row of the key's text is another
  /// owner's (see `MintaraMetaTable::fetchMeta`). A `form` key reads the meta stored with the
  /// form kept offline (`getOfflineCompoentMetaJson`, by its names), every other key
  /// (`coderFormModel` included) the row of "om_mintara_meta".
  Promise<Data> fetchMeta(const MetaTableKeys& forKey) const;
  /// The "meta_json" bytes of the registration of a component kept offline; rejects with
  /// `OfflineError::noRecordFound` when there is no registration or it holds no bytes.
  Promise<Data> getOfflineCompoentMetaJson(std::string appOwner, std::string appLinkName, std::string linkName) const;

  // The registry of components kept offline ("om_offline_component" and "offline_app_tables").
  // Rows are found by the names (owner, app link name, link name), every value bound. The
  // operations on component values (`addComponentForOffline`, `getAllOfflineComponents`, ...) are
  // in app (OfflineComponentStore.h) and come here with names. Every promise settles on the
  // promise library's default queue.

  /// Replaces the registrations of the registration's names with one new row (a new id, the present
  /// as "last_sync_time", "is_offline_capable" 1) and moves their "offline_app_tables" rows to the
  /// new id, in one transaction: when anything fails, the earlier registration stays as it was.
  Promise<void> replaceOfflineRegistration(OfflineComponentRegistration registration) const;
  /// Adds, in one transaction, a registration (as `replaceOfflineRegistration` makes one) for each
  /// of `registrations` whose names have none yet; a registration that exists keeps every value
  /// (id, texts, offline-capable flag, last sync time). Names given twice are registered once, as
  /// the first of them. Answers how many were added; when anything fails, nothing is added.
  Promise<std::int64_t> addMissingOfflineRegistrations(std::vector<OfflineComponentRegistration> registrations) const;
  /// Every readable registration, most recently added first ("last_sync_time" in descending text
  /// order), without "meta_json".
  Promise<std::vector<OfflineComponentRecord>> offlineRegistrations() const;
  /// The readable registrations of one app, in the database's order, without "meta_json".
  Promise<std::vector<OfflineComponentRecord>> offlineRegistrations(std::string appOwner, std::string appLinkName) const;
  /// The readable registrations last added more than 24 hours before `Date::now()`.
  Promise<std::vector<OfflineComponentRecord>> unsyncedOfflineRegistrations() const;
  /// Sets "is_offline_capable" to 0 in the registrations of the names.
  Promise<void> markOfflineRegistrationNotOfflineCapable(std::string appOwner, std::string appLinkName,
                                                         std::string linkName) const;

  /// Ends the registration of the names when what it was made for could not be completed: while
  /// `entryTable` holds rows (entries still waiting to be sent), the registration stays, with its
  /// "last_sync_time" set to 1970-01-01 so that it is listed as unsynced; otherwise it is deleted
  /// with its "offline_app_tables" rows. One transaction. Answers whether it stayed; rejects with
  /// `OfflineError::noRecordFound` when the names have no registration.
  Promise<bool> keepOfflineRegistrationWhileEntriesWait(std::string appOwner, std::string appLinkName,
                                                        std::string linkName, std::string entryTable) const;

  /// The id of the first registration of the names; rejects with `OfflineError::noRecordFound`
  /// when there is none.
  Promise<std::int64_t> getOfflineCompoentId(std::string appOwner, std::string appLinkName, std::string linkName) const;
  /// Deletes a registration and its "offline_app_tables" rows in one transaction (the tables those
  /// rows name are kept); a failure leaves both as they were.
  Promise<void> deleteComponentFromOffline(std::int64_t offlineComponentID) const;
  /// Deletes the "offline_app_tables" rows of a registration; true when the statement ran.
  Promise<bool> deleteOfflineAppTable(std::int64_t for_) const;
  /// Starts, in one transaction queued behind what is already queued, the removal of every
  /// registration whose names a more recently added one has; returns at once and reports nothing.
  /// The "offline_app_tables" rows of removed ids stay.
  void removeDuplicatedComponents() const;
  /// Records `tableName` as a table of the registration of the names, of kind `type`; rejects with
  /// `OfflineError::noRecordFound` when there is none.
  Promise<bool> insertRecordForComponent(std::string appOwner, std::string appLinkName, std::string linkName,
                                         std::string tableName, OfflineTableType type) const;
  /// `insertRecordForComponent` on `connection`, inside the caller's transaction: throws `Error`
  /// holding `OfflineError::noRecordFound` when the names have no registration.
  static void recordComponentTable(SQLiteConnection& connection, const std::string& appOwner,
                                   const std::string& appLinkName, const std::string& linkName,
                                   const std::string& tableName, OfflineTableType type);
  /// Stores one page of a lookup field's options as one IMMEDIATE transaction on `database()`:
  /// every table and column name is checked (`createTableStatement`'s rules) before any statement;
  /// a first page drops and creates the table, inserts its rows through one prepared statement and
  /// records the table for the registration; a later page only inserts. Every value is bound. Any
  /// failure rolls the whole page back (the table is as it was) and rejects with it, such as
  /// `SQLiteError::invalidIdentifier` for a bad name or `OfflineError::noRecordFound` for names
  /// without registration. A name that is the library's, another component's, or a table the
  /// library did not make for this form is refused before anything is dropped or written, with
  /// `FormError::offlineError("<table> belongs to another component")`.
  Promise<void> saveLookupDataPage(LookupDataPage page) const;
  /// Inserts one "offline_app_tables" row; true when the statement ran.
  Promise<bool> insertToOfflineAppTable(std::int64_t id, std::string tableName, std::string type) const;

  /// Every row of "image_cache_table" as a map from source URL text to stored file name; rows whose
  /// values are not texts are left out, and a later row of a key wins. Empty while the table does
  /// not exist.
  Promise<std::unordered_map<std::string, std::string>> getAllCachedFilepaths() const;
  /// Records `fileName` as the stored file of `sourceUrl`; true when written.
  Promise<bool> saveFilename(std::string fileName, std::string forSourceUrl) const;
  /// Deletes the rows of `sourceUrl`; true when the statement ran.
  Promise<bool> removeFilename(std::string forSourceUrl) const;

  /// Drops a table by name; true when there was one.
  Promise<bool> deleteTable(std::string tableName) const;
  /// The number of rows of a table.
  Promise<std::int64_t> totalRecordCount(std::string of) const;

  /// Gives the space of dropped tables and deleted rows back and empties the write-ahead log
  /// (`SQLiteConnection::reclaimSpace`), on `database()`'s queue after what is queued before it
  /// (an open transaction of that connection ends first). For the end of a download that wrote or
  /// dropped much (the lookup data of a form kept offline, a list report kept offline): without
  /// it a failed download's dropped table stays in the file as free pages, and the log keeps the
  /// size of the largest write. Rejects with the statement's failure (the files are then as they
  /// were, or smaller).
  Promise<SQLiteConnection::ReclaimedSpace> reclaimSpace() const;

  /// Hands "DB:   " + `message` to the diagnostics, as a debug trace from "database".
  void DBLog(const std::string& message) const;

 private:
  std::string path_;
  std::shared_ptr<SQLiteDatabase> database_;
  std::unique_ptr<SQLiteConnection> db_;
  std::optional<Error> openError_;
};

}  // namespace omcore
