#include "omcore/storage/SQLiteDatabase.h"

#include <sqlite3.h>

#include <deque>
#include <mutex>

#include "omcore/storage/SQLiteError.h"

namespace omcore {

namespace detail {

/// Puts the blocks of one database on its serial queue so that a transaction's blocks follow one
/// another with no other caller's block in between.
///
/// Callers line up in lanes: a plain operation is a lane of one block, a transaction a lane that
/// stays open until its end is submitted. The lane at the front hands its blocks to the queue as
/// they come; the lanes behind it keep theirs until every lane before them has closed. A block on
/// the queue is never made to wait for a caller, so no thread is held while a transaction is open.
class DatabaseGate {
 public:
  struct Lane {
    std::vector<std::function<void()>> held;
    bool closed = false;
  };

  explicit DatabaseGate(DispatchQueue queue) : queue_(std::move(queue)) {}

  /// A plain operation: runs after every lane already in line.
  void submit(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    if (lanes_.empty()) {
      queue_.async(std::move(block));
      return;
    }
    auto lane = std::make_shared<Lane>();
    lane->held.push_back(std::move(block));
    lane->closed = true;
    lanes_.push_back(std::move(lane));
  }

  /// A new lane at the back of the line, for a transaction.
  std::shared_ptr<Lane> open() {
    std::lock_guard lock(mutex_);
    auto lane = std::make_shared<Lane>();
    lanes_.push_back(lane);
    return lane;
  }

  /// The next block of `lane`; `closes` when it is the last one, letting the lanes behind go on.
  void submit(const std::shared_ptr<Lane>& lane, std::function<void()> block, bool closes) {
    std::lock_guard lock(mutex_);
    if (!lanes_.empty() && lanes_.front() == lane) {
      queue_.async(std::move(block));
    } else {
      lane->held.push_back(std::move(block));
    }
    if (closes) {
      lane->closed = true;
      release();
    }
  }

 private:
  // Hands over the blocks of the lanes that have reached the front, up to the first open one.
  void release() {
    while (!lanes_.empty()) {
      auto& front = lanes_.front();
      for (auto& block : front->held) queue_.async(std::move(block));
      front->held.clear();
      if (!front->closed) return;
      lanes_.pop_front();
    }
  }

  std::mutex mutex_;  // the queue gets the blocks in the order this lock hands them over
  DispatchQueue queue_;
  std::deque<std::shared_ptr<Lane>> lanes_;
};

/// How far a transaction got. Read and written only by its blocks, which run one at a time on the
/// database's serial queue.
struct TransactionProgress {
  bool begun = false;
  /// What ended the transaction's usefulness: a failed BEGIN or a failed operation.
  std::optional<Error> failure;
};

namespace {

Error endedError() {
  return Error(SQLiteError::statementFailed(SQLITE_MISUSE, "the transaction has already ended"));
}

Error endedBySQLiteError() {
  return Error(SQLiteError::statementFailed(SQLITE_ABORT_ROLLBACK, "the transaction is no longer open"));
}

Error leftOpenError() {
  return Error(SQLiteError::statementFailed(SQLITE_MISUSE, "an operation left a transaction open"));
}

// Rolls back whatever is open; the failure that led here is the one to report.
void rollBackQuietly(SQLiteConnection& connection) {
  try {
    if (connection.inTransaction()) connection.rollback();
  } catch (const Error&) {
  }
}

// An operation on its own. One that leaves a transaction open would take the operations after it
// into that transaction: it is rolled back and counts as failed.
void runAlone(SQLiteConnection& connection, const exported::DatabaseJob& job) {
  std::function<void()> fulfil;
  std::optional<Error> failure;
  try {
    fulfil = job.run(connection);
  } catch (...) {
    failure = exported::errorFromCurrentException();
  }
  if (connection.inTransaction()) {
    rollBackQuietly(connection);
    if (!failure) failure = leftOpenError();
  }
  if (failure) {
    job.refuse(std::move(*failure));
  } else {
    fulfil();
  }
}

// An operation of a transaction: runs only while the transaction is open and nothing of it failed.
void runInside(SQLiteConnection& connection, TransactionProgress& progress, const exported::DatabaseJob& job) {
  if (!progress.failure && !connection.inTransaction()) progress.failure = endedBySQLiteError();
  if (progress.failure) {
    job.refuse(*progress.failure);
    return;
  }
  std::function<void()> fulfil;
  try {
    fulfil = job.run(connection);
  } catch (...) {
    progress.failure = exported::errorFromCurrentException();
    job.refuse(*progress.failure);
    return;
  }
  fulfil();
}

// The end of a transaction that nobody waits for (its handles are gone).
void rollBackAbandoned(SQLiteConnection& connection, const TransactionProgress& progress) {
  if (progress.begun) rollBackQuietly(connection);
}

}  // namespace

struct TransactionState {
  std::shared_ptr<SQLiteConnection> connection;  // null when the database is not open
  std::optional<Error> openError;
  std::shared_ptr<DatabaseGate> gate;
  std::shared_ptr<DatabaseGate::Lane> lane;
  std::shared_ptr<TransactionProgress> progress = std::make_shared<TransactionProgress>();
  std::optional<Promise<void>> begun;

  std::mutex mutex;
  bool ended = false;  // commit or rollback submitted

  TransactionState() = default;
  TransactionState(const TransactionState&) = delete;
  TransactionState& operator=(const TransactionState&) = delete;

  // The last handle is gone without an end: roll back, and let the operations that wait go on.
  ~TransactionState() {
    if (ended || !connection) return;
    gate->submit(
        lane, [connection = connection, progress = progress] { rollBackAbandoned(*connection, *progress); }, true);
  }
};

}  // namespace detail

// --- the operations -------------------------------------------------------------------------------

SQLiteOperations::SQLiteOperations(DispatchQueue queue) : queue_(std::move(queue)) {}

Promise<bool> SQLiteOperations::createTable(TableDefinition spec) const {
  return perform([spec = std::move(spec)](SQLiteConnection& connection) { return connection.createTable(spec); });
}

Promise<bool> SQLiteOperations::dropTable(std::string table) const {
  return perform([table = std::move(table)](SQLiteConnection& connection) { return connection.dropTable(table); });
}

Promise<std::int64_t> SQLiteOperations::execute(std::string sql, std::vector<SQLValue> bindings) const {
  return perform([sql = std::move(sql), bindings = std::move(bindings)](SQLiteConnection& connection) {
    return connection.execute(sql, bindings);
  });
}

Promise<std::vector<SQLRow>> SQLiteOperations::executeQuery(std::string sql, std::vector<SQLValue> bindings) const {
  return perform([sql = std::move(sql), bindings = std::move(bindings)](SQLiteConnection& connection) {
    return connection.query(sql, bindings);
  });
}

Promise<std::int64_t> SQLiteOperations::insert(std::string table, std::vector<SQLRow> rows) const {
  return perform([table = std::move(table), rows = std::move(rows)](SQLiteConnection& connection) {
    return connection.insert(table, rows, SQLConflict::abort);
  });
}

Promise<std::int64_t> SQLiteOperations::insertOrReplace(std::string table, std::vector<SQLRow> rows) const {
  return perform([table = std::move(table), rows = std::move(rows)](SQLiteConnection& connection) {
    return connection.insert(table, rows, SQLConflict::replace);
  });
}

Promise<std::int64_t> SQLiteOperations::update(std::string table, SQLRow values, SQLCondition where) const {
  return perform([table = std::move(table), values = std::move(values), where = std::move(where)](
                     SQLiteConnection& connection) { return connection.update(table, values, where); });
}

Promise<std::int64_t> SQLiteOperations::remove(std::string table, SQLCondition where) const {
  return perform([table = std::move(table), where = std::move(where)](SQLiteConnection& connection) {
    return connection.remove(table, where);
  });
}

Promise<std::vector<SQLRow>> SQLiteOperations::selectAll(std::string table, std::optional<SQLCondition> where) const {
  return perform([table = std::move(table), where = std::move(where)](SQLiteConnection& connection) {
    SQLSelect select;
    select.where = where;
    return connection.select(table, select);
  });
}

Promise<std::int64_t> SQLiteOperations::totalCount(std::string table, std::optional<SQLCondition> where) const {
  return perform([table = std::move(table), where = std::move(where)](SQLiteConnection& connection) {
    return connection.count(table, where);
  });
}

// --- the database ---------------------------------------------------------------------------------

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& path, DispatchQueue queue)
    : SQLiteOperations(queue), gate_(std::make_shared<detail::DatabaseGate>(queue)) {
  try {
    connection_ = std::make_shared<SQLiteConnection>(path);
  } catch (const Error& error) {
    openError_ = error;
  }
}

SQLiteDatabase::SQLiteDatabase(Unopened, Error openError, DispatchQueue queue)
    : SQLiteOperations(queue), openError_(std::move(openError)), gate_(std::make_shared<detail::DatabaseGate>(queue)) {}

bool SQLiteDatabase::isOpen() const noexcept { return connection_ != nullptr; }

SQLiteDatabase SQLiteDatabase::unopened(Error openError, DispatchQueue queue) {
  return SQLiteDatabase(Unopened{}, std::move(openError), std::move(queue));
}

void SQLiteDatabase::submit(exported::DatabaseJob job) const {
  if (!connection_) {
    job.refuse(*openError_);
    return;
  }
  gate_->submit([connection = connection_, job = std::move(job)] { detail::runAlone(*connection, job); });
}

SQLiteTransaction SQLiteDatabase::beginTransaction(TransactionMode mode) const {
  auto state = std::make_shared<detail::TransactionState>();
  state->connection = connection_;
  state->openError = openError_;
  state->gate = gate_;
  auto pending = Promise<void>::pending();
  detail::PromiseAccess::state(pending.promise)->setBlocker(queue(), {});
  state->begun = pending.promise;
  if (!connection_) {
    pending.resolver.reject(*openError_);
    return SQLiteTransaction(queue(), std::move(state));
  }
  state->lane = gate_->open();
  gate_->submit(
      state->lane,
      [connection = connection_, progress = state->progress, mode, resolver = pending.resolver] {
        try {
          connection->begin(mode);
        } catch (...) {
          progress->failure = exported::errorFromCurrentException();
          // A BEGIN that failed opened nothing; should it have, the operations must not run in it.
          detail::rollBackQuietly(*connection);
          resolver.reject(*progress->failure);
          return;
        }
        progress->begun = true;
        resolver.fulfill();
      },
      false);
  return SQLiteTransaction(queue(), std::move(state));
}

// --- the transaction ------------------------------------------------------------------------------

SQLiteTransaction::SQLiteTransaction(DispatchQueue queue, std::shared_ptr<detail::TransactionState> state)
    : SQLiteOperations(std::move(queue)), state_(std::move(state)) {}

Promise<void> SQLiteTransaction::begun() const { return *state_->begun; }

void SQLiteTransaction::submit(exported::DatabaseJob job) const {
  std::optional<Error> refusal;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->connection) {
      refusal = *state_->openError;
    } else if (state_->ended) {
      refusal = detail::endedError();
    } else {
      state_->gate->submit(
          state_->lane,
          [connection = state_->connection, progress = state_->progress, job = std::move(job)] {
            detail::runInside(*connection, *progress, job);
          },
          false);
      return;
    }
  }
  job.refuse(std::move(*refusal));
}

namespace {

enum class End { commit, rollback };

void endTransaction(End end, SQLiteConnection& connection, detail::TransactionProgress& progress,
                    const Promise<void>::Resolver& resolver) {
  if (!progress.begun) {
    resolver.reject(*progress.failure);
    return;
  }
  if (end == End::rollback) {
    try {
      if (connection.inTransaction()) connection.rollback();
    } catch (...) {
      resolver.reject(exported::errorFromCurrentException());
      detail::rollBackQuietly(connection);
      return;
    }
    resolver.fulfill();
    return;
  }
  if (!progress.failure && !connection.inTransaction()) progress.failure = detail::endedBySQLiteError();
  if (progress.failure) {
    detail::rollBackQuietly(connection);
    resolver.reject(*progress.failure);
    return;
  }
  try {
    connection.commit();
  } catch (...) {
    Error failure = exported::errorFromCurrentException();
    detail::rollBackQuietly(connection);
    resolver.reject(std::move(failure));
    return;
  }
  resolver.fulfill();
}

Promise<void> submitEnd(End end, const std::shared_ptr<detail::TransactionState>& state, const DispatchQueue& queue) {
  auto pending = Promise<void>::pending();
  detail::PromiseAccess::state(pending.promise)->setBlocker(queue, {});
  std::optional<Error> refusal;
  {
    std::lock_guard lock(state->mutex);
    if (!state->connection) {
      refusal = *state->openError;
    } else if (state->ended) {
      refusal = detail::endedError();
    } else {
      state->ended = true;
      state->gate->submit(
          state->lane,
          [end, connection = state->connection, progress = state->progress, resolver = pending.resolver] {
            endTransaction(end, *connection, *progress, resolver);
          },
          true);
    }
  }
  if (refusal) pending.resolver.reject(std::move(*refusal));
  return pending.promise;
}

}  // namespace

Promise<void> SQLiteTransaction::commit() const { return submitEnd(End::commit, state_, queue()); }

Promise<void> SQLiteTransaction::rollback() const { return submitEnd(End::rollback, state_, queue()); }

}  // namespace omcore
