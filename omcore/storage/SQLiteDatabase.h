#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/SQLExpression.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

namespace detail {
class DatabaseGate;
struct TransactionState;
}  // namespace detail

// Out of `detail` because inline code of the public headers calls it: exported, not for hosts.
namespace exported {

/// One operation on the database's queue. `run` does the work and answers the step that fulfils
/// the operation's promise (run by the caller once it has checked what the work left behind); what
/// it throws is the operation's failure. `refuse` rejects the promise instead, when the operation
/// must not run or must not count.
struct DatabaseJob {
  std::function<std::function<void()>(SQLiteConnection&)> run;
  std::function<void(Error)> refuse;
};

}  // namespace exported

/// The operations of the promise-based database, shared by the database itself (each operation on
/// its own) and by an open transaction (each operation inside it). Every operation runs on the
/// database's serial queue and answers with a promise that settles there (continuations run where
/// the caller attaches them, by default on the promise library's default queue). A failing statement
/// rejects its promise with `Error` holding a `SQLiteError`.
class OMCORE_API SQLiteOperations {
 public:
  const DispatchQueue& queue() const noexcept { return queue_; }

  /// Creates the table unless it exists: true when it was created now, false when it existed (it
  /// is left untouched).
  Promise<bool> createTable(TableDefinition spec) const;
  /// Drops the table: true when there was one, false when there was none.
  Promise<bool> dropTable(std::string table) const;
  /// Runs one statement written in code, with bound values; answers the number of rows changed.
  Promise<std::int64_t> execute(std::string sql, std::vector<SQLValue> bindings = {}) const;
  /// Runs one query written in code; answers its rows (empty when it gives none).
  Promise<std::vector<SQLRow>> executeQuery(std::string sql, std::vector<SQLValue> bindings = {}) const;
  /// Inserts all rows in one operation (all or none); answers how many.
  Promise<std::int64_t> insert(std::string table, std::vector<SQLRow> rows) const;
  /// Inserts all rows in one operation, replacing rows with the same primary key or unique value.
  Promise<std::int64_t> insertOrReplace(std::string table, std::vector<SQLRow> rows) const;
  /// Sets `values` in the rows where `where` holds; answers how many rows changed.
  Promise<std::int64_t> update(std::string table, SQLRow values, SQLCondition where) const;
  /// Deletes the rows where `where` holds; answers how many.
  Promise<std::int64_t> remove(std::string table, SQLCondition where) const;
  /// Every row of the table (where `where` holds, when given), in the order SQLite returns them.
  Promise<std::vector<SQLRow>> selectAll(std::string table, std::optional<SQLCondition> where = std::nullopt) const;
  /// The number of rows of the table (where `where` holds, when given).
  Promise<std::int64_t> totalCount(std::string table, std::optional<SQLCondition> where = std::nullopt) const;

  /// Runs `work` on the queue with the connection, for what the operations above do not cover.
  /// `work` must not wait for another operation of this database: it runs on the queue that
  /// operation needs.
  template <class F>
  auto perform(F work) const -> Promise<std::invoke_result_t<F&, SQLiteConnection&>> {
    using T = std::invoke_result_t<F&, SQLiteConnection&>;
    auto pending = Promise<T>::pending();
    auto resolver = pending.resolver;
    // Settled by a block of the queue: a wait on the queue's own thread is refused, not hung.
    detail::PromiseAccess::state(pending.promise)->setBlocker(queue_, {});
    submit(exported::DatabaseJob{
        [resolver, work = std::move(work)](SQLiteConnection& connection) mutable -> std::function<void()> {
          if constexpr (std::is_void_v<T>) {
            work(connection);
            return [resolver] { resolver.fulfill(); };
          } else {
            return [resolver, value = work(connection)]() mutable { resolver.fulfill(std::move(value)); };
          }
        },
        [resolver](Error error) { resolver.reject(std::move(error)); }});
    return pending.promise;
  }

 protected:
  explicit SQLiteOperations(DispatchQueue queue);
  ~SQLiteOperations() = default;
  SQLiteOperations(const SQLiteOperations&) = default;
  SQLiteOperations& operator=(const SQLiteOperations&) = default;

  /// Hands the job to the queue (or refuses it at once).
  virtual void submit(exported::DatabaseJob job) const = 0;

 private:
  DispatchQueue queue_;
};

class SQLiteTransaction;

/// The promise-based database: its own connection to the file, bound to a serial queue. Every
/// operation runs on that queue, one at a time, in the order the operations were called.
///
/// Transactions are whole: no other caller's operation runs inside one.
/// - `transaction(mode, work)` runs `work` in a transaction as one block on the queue.
/// - `beginTransaction(mode)` answers a `SQLiteTransaction` whose operations run inside the
///   transaction, until its `commit()` or `rollback()`. While it is open the database is held for
///   it: operations called on the database itself (and other transactions) wait, in the order they
///   were called, and run after its end. Nothing blocks meanwhile (no thread waits for the owner),
///   so the owner may go on from any queue. A transaction whose last handle goes away without an
///   end is rolled back.
///
/// A database whose file could not be opened still exists: every operation rejects with the
/// opening error (`SQLiteError::cannotOpen`).
class OMCORE_API SQLiteDatabase : public SQLiteOperations {
 public:
  /// Opens the connection now, on the calling thread.
  SQLiteDatabase(const std::filesystem::path& path, DispatchQueue queue);
  /// A database that is not open: every operation rejects with `openError`.
  static SQLiteDatabase unopened(Error openError, DispatchQueue queue);

  bool isOpen() const noexcept;
  /// Why the file could not be opened.
  const std::optional<Error>& openError() const noexcept { return openError_; }

  /// Runs `work` with the connection inside one transaction, as one block on the queue, and answers
  /// what it returns: commits when it returns, rolls back and rejects with its failure when it
  /// throws (nested transactions of `work` become savepoints).
  template <class F>
  auto transaction(TransactionMode mode, F work) const -> Promise<std::invoke_result_t<F&, SQLiteConnection&>> {
    return perform([mode, work = std::move(work)](SQLiteConnection& connection) mutable {
      return connection.transaction(mode, [&work, &connection] { return work(connection); });
    });
  }

  /// Opens a transaction held for the returned handle (see `SQLiteTransaction`). The BEGIN step is
  /// queued like any operation; `begun()` tells how it went.
  SQLiteTransaction beginTransaction(TransactionMode mode = TransactionMode::immediate) const;

 protected:
  void submit(exported::DatabaseJob job) const override;

 private:
  friend class SQLiteTransaction;
  struct Unopened {};
  SQLiteDatabase(Unopened, Error openError, DispatchQueue queue);

  std::shared_ptr<SQLiteConnection> connection_;
  std::optional<Error> openError_;
  std::shared_ptr<detail::DatabaseGate> gate_;
};

/// An open transaction of a `SQLiteDatabase`, from `beginTransaction`: its operations (those of
/// `SQLiteOperations`) run inside it, in the order they are called, and no operation of another
/// caller runs until it ends. Copies share the transaction.
///
/// - The transaction is whole: once one of its operations fails, the operations after it are not
///   run and reject with that failure, and `commit()` rolls back and rejects with it.
/// - `commit()` and `rollback()` end it; operations called after that reject with
///   `SQLiteError::statementFailed` (SQLITE_MISUSE), and the database goes on with the operations
///   that waited.
/// - When the last handle goes away before an end, the transaction is rolled back.
/// - When SQLite itself ends the transaction (it rolls back on some failures), the operations after
///   that reject with `SQLiteError::statementFailed` (SQLITE_ABORT_ROLLBACK) rather than run outside
///   it.
///
/// Never wait, inside an open transaction, for an operation called on the database itself: that
/// operation runs only after the transaction's end.
class OMCORE_API SQLiteTransaction : public SQLiteOperations {
 public:
  /// Settles when the BEGIN step has run: rejects when the transaction could not be opened (the
  /// database's opening error, or SQLite's failure, such as SQLITE_BUSY after the busy timeout); its
  /// operations then reject with the same error.
  Promise<void> begun() const;
  /// Commits what the operations did; rejects (after rolling back) when one of them failed or the
  /// commit fails.
  Promise<void> commit() const;
  /// Undoes what the operations did.
  Promise<void> rollback() const;

 protected:
  void submit(exported::DatabaseJob job) const override;

 private:
  friend class SQLiteDatabase;
  OMCORE_HIDDEN SQLiteTransaction(DispatchQueue queue, std::shared_ptr<detail::TransactionState> state);

  std::shared_ptr<detail::TransactionState> state_;
};

}  // namespace omcore
