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
#include "omcore/platform/Promise.h"
#include "omcore/storage/SQLExpression.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

/// The promise-based database: its own connection to the file, bound to a serial queue. Every
/// operation runs on that queue, one at a time, in the order the operations were called, and
/// answers with a promise that settles there (continuations run where the caller attaches them,
/// by default on the promise library's default queue). A failing statement rejects its promise
/// with `Error` holding a `SQLiteError`.
///
/// The transaction steps are separate operations, so a transaction spans the operations submitted
/// between `beginTransaction` and `commit`: the connection carries one transaction at a time, and
/// callers that use transactions submit them one after another.
///
/// A database whose file could not be opened still exists: every operation rejects with the
/// opening error (`SQLiteError::cannotOpen`).
class SQLiteDatabase {
 public:
  /// Opens the connection now, on the calling thread.
  SQLiteDatabase(const std::filesystem::path& path, DispatchQueue queue);
  /// A database that is not open: every operation rejects with `openError`.
  static SQLiteDatabase unopened(Error openError, DispatchQueue queue);

  bool isOpen() const noexcept { return connection_ != nullptr; }
  /// Why the file could not be opened.
  const std::optional<Error>& openError() const noexcept { return openError_; }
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

  Promise<void> beginTransaction(TransactionMode mode = TransactionMode::immediate) const;
  Promise<void> commit() const;
  Promise<void> rollback() const;

  /// Runs `work` on the queue with the connection, for what the operations above do not cover.
  template <class F>
  auto perform(F work) const -> Promise<std::invoke_result_t<F&, SQLiteConnection&>> {
    using T = std::invoke_result_t<F&, SQLiteConnection&>;
    if (!connection_) return Promise<T>::rejected(*openError_);
    using Resolve = typename Promise<T>::Resolve;
    using Reject = typename Promise<T>::Reject;
    return Promise<T>(queue_, [connection = connection_, work = std::move(work)](Resolve resolve, Reject) mutable {
      if constexpr (std::is_void_v<T>) {
        work(*connection);
        resolve();
      } else {
        resolve(work(*connection));
      }
    });
  }

 private:
  struct Unopened {};
  SQLiteDatabase(Unopened, Error openError, DispatchQueue queue);

  DispatchQueue queue_;
  std::shared_ptr<SQLiteConnection> connection_;
  std::optional<Error> openError_;
};

}  // namespace omcore
