#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/storage/SQLExpression.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

/// BEGIN DEFERRED, IMMEDIATE or EXCLUSIVE. In WAL mode IMMEDIATE and EXCLUSIVE both take the write
/// lock at once (readers go on); a deferred transaction that later writes can fail with SQLITE_BUSY
/// without waiting, so writers use IMMEDIATE or EXCLUSIVE.
enum class TransactionMode { deferred, immediate, exclusive };

/// What an insert does when a row with the same primary key or unique value exists.
enum class SQLConflict { abort, replace, ignore };

struct OMCORE_API SQLOrder {
  std::string column;
  bool descending = false;
};

/// What a select reads: some columns (all when empty), a condition, an order, a window.
struct OMCORE_API SQLSelect {
  std::vector<std::string> columns{};
  std::optional<SQLCondition> where{};
  std::vector<SQLOrder> orderBy{};
  std::optional<std::int64_t> limit{};
  std::optional<std::int64_t> offset{};
};

/// A connection to one SQLite file, used synchronously on the caller's thread: the typed query
/// layer.
///
/// Every value goes into SQL as a bound parameter; table and column names are checked with
/// `isValidSQLIdentifier` and written quoted. Statements given as text (`execute`, `query`) are
/// for SQL written in the library's code, never for text taken from data; such a text must hold one
/// statement.
///
/// Thread-safe: each call holds the connection's lock, and `transaction` holds it for the whole
/// body, so a transaction sees no statement of another thread in between. Other connections to the
/// same file (the library's promise-based one) are coordinated by SQLite itself: the file runs in
/// WAL mode (readers never wait for the writer), and a connection that finds the write lock taken
/// waits for it up to the busy timeout before it fails with SQLITE_BUSY.
///
/// Failures throw `omcore::Error` holding a `SQLiteError`.
class OMCORE_API SQLiteConnection {
 public:
  static constexpr std::chrono::milliseconds defaultBusyTimeout{10000};

  /// Opens the file read-write, creating an empty database when it does not exist (in incremental
  /// auto-vacuum mode, so that `reclaimSpace` can give space back without rewriting the file);
  /// switches it to WAL mode with synchronous = NORMAL and sets the busy timeout; reads the schema
  /// once so that a file that is not a database fails here. Throws `SQLiteError::cannotOpen`.
  explicit SQLiteConnection(const std::filesystem::path& path);
  ~SQLiteConnection();
  SQLiteConnection(const SQLiteConnection&) = delete;
  SQLiteConnection& operator=(const SQLiteConnection&) = delete;

  const std::filesystem::path& path() const noexcept;

  void setBusyTimeout(std::chrono::milliseconds timeout);
  /// Calls `trace` with the SQL text of every statement as it starts, with "?" where values are
  /// bound (so no value reaches the trace). An empty function removes the trace.
  void setTrace(std::function<void(std::string_view sql)> trace);

  /// Runs one statement written in code, with `bindings` for its "?" placeholders; returns the
  /// number of rows it changed (0 for statements that change none).
  std::int64_t execute(std::string_view sql, const std::vector<SQLValue>& bindings = {});
  /// Runs one query written in code; returns all its rows.
  std::vector<SQLRow> query(std::string_view sql, const std::vector<SQLValue>& bindings = {});

  bool tableExists(std::string_view table);
  /// Creates the table unless a table of that name exists; returns whether it created it. An
  /// existing table is left as it is, whatever its columns.
  bool createTable(const TableDefinition& spec);
  /// Drops the table if it exists; returns whether there was one.
  bool dropTable(std::string_view table);

  /// Inserts one row; returns its rowid.
  std::int64_t insert(std::string_view table, const SQLRow& row, SQLConflict onConflict = SQLConflict::abort);
  /// Inserts all rows as one unit (all or none); returns how many were written.
  std::int64_t insert(std::string_view table, const std::vector<SQLRow>& rows, SQLConflict onConflict = SQLConflict::abort);
  /// Inserts rows of texts into `columns`, in order, through one prepared statement, as one unit
  /// (all or none): value k of a row goes to column k, a shorter row is padded with "" and values
  /// beyond the columns are left out. Returns how many rows were written. For pages of many rows,
  /// where building an `SQLRow` per row would cost more than the insert.
  std::int64_t insertTexts(std::string_view table, const std::vector<std::string>& columns,
                           const std::vector<std::vector<std::string>>& rows);
  /// Sets the columns of `values` in the rows where `where` holds; returns how many rows changed.
  std::int64_t update(std::string_view table, const SQLRow& values, const SQLCondition& where);
  /// Deletes the rows where `where` holds; returns how many.
  std::int64_t remove(std::string_view table, const SQLCondition& where);
  std::vector<SQLRow> select(std::string_view table, const SQLSelect& select = {});
  /// The first row of the select, if any (the select's limit becomes 1).
  std::optional<SQLRow> selectFirst(std::string_view table, SQLSelect select = {});
  std::int64_t count(std::string_view table, const std::optional<SQLCondition>& where = std::nullopt);

  /// Runs `body` in a transaction and returns what it returns: commits when it returns, rolls back
  /// and rethrows when it throws. Nested inside another transaction of this connection it becomes a
  /// savepoint of it. No other thread's statement runs on this connection meanwhile.
  template <class F>
  std::invoke_result_t<F&> transaction(TransactionMode mode, F&& body) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      transactionImpl(mode, [&body] { body(); });
    } else {
      std::optional<R> result;
      transactionImpl(mode, [&body, &result] { result.emplace(body()); });
      return std::move(*result);
    }
  }

  /// The separate steps of a transaction, for a caller that owns the connection alone (the
  /// promise-based database runs them for a `SQLiteTransaction`, whose operations come between
  /// with nothing of another caller's). Prefer `transaction`.
  void begin(TransactionMode mode = TransactionMode::immediate);
  void commit();
  void rollback();
  /// Whether a transaction is open.
  bool inTransaction();

  std::int64_t lastInsertRowId();

  /// What `reclaimSpace` did.
  struct ReclaimedSpace {
    /// Free pages of the file given back to the file system.
    std::int64_t freedPages = 0;
    /// Whether the file was rebuilt (VACUUM) to take the incremental auto-vacuum mode: a file made
    /// without it (by an earlier version) gets it the first time it has free pages to give back.
    bool rebuilt = false;
    /// Whether the write-ahead log was checkpointed whole and truncated to nothing; false when a
    /// reader of another connection kept it past the busy timeout (it is left as it was, to be
    /// emptied at the next call or checkpoint).
    bool logEmptied = false;
    friend bool operator==(const ReclaimedSpace&, const ReclaimedSpace&) = default;
  };
  /// Gives the free pages of the file (left by dropped tables and deleted rows) back to the file
  /// system and empties the write-ahead log, so that the files are no larger than what they hold:
  /// an incremental vacuum in incremental auto-vacuum mode; in a file without auto-vacuum that has
  /// free pages, a one-time VACUUM that also switches it to incremental mode (all or nothing: a
  /// VACUUM that fails, on a full disk say, leaves the file as it was); then a checkpoint that
  /// truncates the log. Waits for other connections' writers and readers up to the busy timeout.
  /// Outside a transaction only: inside one it throws `SQLiteError::statementFailed`
  /// (SQLITE_MISUSE) and does nothing; a failing statement throws its error.
  ReclaimedSpace reclaimSpace();

 private:
  struct Impl;
  void transactionImpl(TransactionMode mode, const std::function<void()>& body);
  std::unique_ptr<Impl> impl_;
};

}  // namespace omcore
