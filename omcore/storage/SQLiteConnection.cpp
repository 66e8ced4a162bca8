#include "omcore/storage/SQLiteConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include "omcore/platform/Diagnostics.h"
#include "omcore/storage/SQLNumber.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <list>
#include <string>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace omcore {

namespace {

/// Leaves a cached statement reset and unbound however its use ends, so the next user starts clean.
struct SQLiteStatementReset {
  sqlite3_stmt* raw;
  ~SQLiteStatementReset() {
    sqlite3_reset(raw);
    sqlite3_clear_bindings(raw);
  }
};

constexpr std::size_t statementCacheCapacity = 64;

/// `om_number(x)`: a cell read as a number (`sqlNumberFromText` for a text), NULL when it is none.
void sqlNumberFunction(sqlite3_context* context, int /*count*/, sqlite3_value** values) {
  sqlite3_value* value = values[0];
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      sqlite3_result_int64(context, sqlite3_value_int64(value));
      return;
    case SQLITE_FLOAT:
      sqlite3_result_double(context, sqlite3_value_double(value));
      return;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      const int size = sqlite3_value_bytes(value);
      if (text != nullptr) {
        if (const auto number = sqlNumberFromText(std::string_view(text, static_cast<std::size_t>(size)))) {
          sqlite3_result_double(context, *number);
          return;
        }
      }
      sqlite3_result_null(context);
      return;
    }
    default:
      sqlite3_result_null(context);
  }
}

[[noreturn]] void throwStatementFailed(int code, const std::string& message) {
  throw Error(SQLiteError::statementFailed(code, message));
}

const char* beginStatement(TransactionMode mode) {
  switch (mode) {
    case TransactionMode::deferred: return "BEGIN DEFERRED TRANSACTION";
    case TransactionMode::immediate: return "BEGIN IMMEDIATE TRANSACTION";
    case TransactionMode::exclusive: return "BEGIN EXCLUSIVE TRANSACTION";
  }
  return "BEGIN IMMEDIATE TRANSACTION";
}

const char* insertVerb(SQLConflict conflict) {
  switch (conflict) {
    case SQLConflict::abort: return "INSERT INTO ";
    case SQLConflict::replace: return "INSERT OR REPLACE INTO ";
    case SQLConflict::ignore: return "INSERT OR IGNORE INTO ";
  }
  return "INSERT INTO ";
}

bool onlySeparatorsLeft(std::string_view rest) {
  for (char c : rest) {
    if (c != ';' && c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

/// Makes the file `name` owner only (0600) when it is a file of another mode; nothing when there is
/// no such file. A link is not followed (SQLite names the files it opened with links resolved).
/// Answers what went wrong, or nothing.
///
/// The file is never opened for reading or writing here: closing such a descriptor drops every
/// POSIX lock the process holds on the file, the very locks by which SQLite tells other processes
/// that the database, its log and its index are in use. `fchmodat` without following a link
/// reaches the file through a path-only descriptor, whose close drops no lock.
std::optional<std::string> restrictToOwner(const std::string& name) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return "stat " + name + ": " + std::strerror(errno);
  }
  if (!S_ISREG(status.st_mode) || (status.st_mode & 07777) == (S_IRUSR | S_IWUSR)) return std::nullopt;
  if (::fchmodat(AT_FDCWD, name.c_str(), S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0) {
    return "chmod " + name + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

/// The database file and its write-ahead log and shared-memory index hold the user's data: each is
/// made owner only when the connection opens, whatever mode it had (written by an earlier version,
/// copied in, or made under a umask that lets others read). A file that cannot be changed is
/// reported to the diagnostics; the connection works all the same.
void restrictDatabaseFilesToOwner(sqlite3* handle) {
  const char* main = sqlite3_db_filename(handle, "main");
  if (main == nullptr || *main == '\0') return;  // in memory, or a temporary database
  const std::string database(main);
  for (const std::string& name : {database, database + "-wal", database + "-shm"}) {
    if (auto failure = restrictToOwner(name)) detail::warn("database", "cannot make it owner only: " + *failure);
  }
}

// A placeholder for the blob pointer of an empty blob: a null pointer would bind NULL instead.
const unsigned char emptyBlob[1] = {0};

}  // namespace

// Named (not file-local) because the connection's Impl, a member of an exported class, holds them.
namespace detail {
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using PreparedStatement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;
}  // namespace detail

using detail::PreparedStatement;

struct SQLiteConnection::Impl {
  std::filesystem::path path;
  std::unique_ptr<SQLite::Database> database;
  std::recursive_mutex mutex;
  std::function<void(std::string_view)> trace;
  int savepointDepth = 0;

  // Prepared statements by their SQL text, most recently used first.
  std::list<std::pair<std::string, std::shared_ptr<PreparedStatement>>> cacheOrder;
  std::unordered_map<std::string_view, decltype(cacheOrder)::iterator> cache;

  sqlite3* handle() const { return database->getHandle(); }

  std::shared_ptr<PreparedStatement> prepare(std::string_view sql) {
    if (auto found = cache.find(sql); found != cache.end()) {
      cacheOrder.splice(cacheOrder.begin(), cacheOrder, found->second);
      return found->second->second;
    }
    std::string text(sql);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(handle(), text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &raw, &tail);
    auto statement = std::make_shared<PreparedStatement>(raw);
    if (rc != SQLITE_OK) throwStatementFailed(sqlite3_extended_errcode(handle()), sqlite3_errmsg(handle()));
    if (raw == nullptr) throw Error(SQLiteError::invalidDefinition("a statement text holds no statement"));
    if (tail != nullptr && !onlySeparatorsLeft(std::string_view(tail, text.data() + text.size() - tail))) {
      throw Error(SQLiteError::invalidDefinition("a statement text must hold one statement"));
    }
    cacheOrder.emplace_front(std::move(text), statement);
    cache.emplace(cacheOrder.front().first, cacheOrder.begin());
    if (cacheOrder.size() > statementCacheCapacity) {
      cache.erase(cacheOrder.back().first);
      cacheOrder.pop_back();
    }
    return statement;
  }

  void bind(sqlite3_stmt* statement, const std::vector<SQLValue>& bindings) {
    const int expected = sqlite3_bind_parameter_count(statement);
    if (static_cast<std::size_t>(expected) != bindings.size()) {
      throwStatementFailed(SQLITE_RANGE, "the statement takes " + std::to_string(expected) + " values, " +
                                             std::to_string(bindings.size()) + " given");
    }
    for (std::size_t index = 0; index < bindings.size(); ++index) {
      const int position = static_cast<int>(index) + 1;
      const SQLValue& value = bindings[index];
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(statement, position);
      } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(statement, position, *number);
      } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(statement, position, *real);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        // The bindings outlive the statement's run (they are cleared before the call returns).
        rc = sqlite3_bind_text64(statement, position, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
      } else {
        const auto& bytes = std::get<Data>(value);
        const void* pointer = bytes.empty() ? static_cast<const void*>(emptyBlob) : bytes.data();
        rc = sqlite3_bind_blob64(statement, position, pointer, bytes.size(), SQLITE_STATIC);
      }
      if (rc != SQLITE_OK) throwStatementFailed(sqlite3_extended_errcode(handle()), sqlite3_errmsg(handle()));
    }
  }

  static SQLValue column(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
      case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(statement, index));
      case SQLITE_FLOAT: return sqlite3_column_double(statement, index);
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        const int size = sqlite3_column_bytes(statement, index);
        return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(size));
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, index));
        const int size = sqlite3_column_bytes(statement, index);
        return bytes == nullptr ? Data() : Data(bytes, bytes + size);
      }
      default: return nullptr;
    }
  }

  // Runs a statement to its end; calls `onRow` for each result row. The statement is reset and its
  // bindings cleared whatever happens, so a cached statement never keeps a read open.
  template <class OnRow>
  void run(std::string_view sql, const std::vector<SQLValue>& bindings, OnRow&& onRow) {
    auto statement = prepare(sql);
    sqlite3_stmt* raw = statement->get();
    const SQLiteStatementReset reset{raw};
    bind(raw, bindings);
    while (true) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_ROW) {
        onRow(raw);
        continue;
      }
      if (rc == SQLITE_DONE) return;
      throwStatementFailed(sqlite3_extended_errcode(handle()), sqlite3_errmsg(handle()));
    }
  }

  std::int64_t execute(std::string_view sql, const std::vector<SQLValue>& bindings) {
    // Counted from the total, because the count of the last change stays put over statements
    // that change no rows (a CREATE after an INSERT would report the INSERT's rows).
    const auto before = sqlite3_total_changes64(handle());
    run(sql, bindings, [](sqlite3_stmt*) {});
    return sqlite3_total_changes64(handle()) - before;
  }

  std::vector<SQLRow> query(std::string_view sql, const std::vector<SQLValue>& bindings) {
    std::vector<SQLRow> rows;
    std::vector<std::string> names;
    run(sql, bindings, [&](sqlite3_stmt* raw) {
      const int count = sqlite3_column_count(raw);
      if (names.empty()) {
        for (int index = 0; index < count; ++index) {
          const char* name = sqlite3_column_name(raw, index);
          names.emplace_back(name == nullptr ? "" : name);
        }
      }
      SQLRow row;
      for (int index = 0; index < count; ++index) row.append(names[index], column(raw, index));
      rows.push_back(std::move(row));
    });
    return rows;
  }

  bool inTransaction() const { return sqlite3_get_autocommit(handle()) == 0; }

  static int traceCallback(unsigned type, void* context, void* /*statement*/, void* sqlText) {
    auto* impl = static_cast<Impl*>(context);
    if (type == SQLITE_TRACE_STMT && impl->trace && sqlText != nullptr) {
      impl->trace(static_cast<const char*>(sqlText));
    }
    return 0;
  }
};

SQLiteConnection::SQLiteConnection(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  try {
    impl_->database = std::make_unique<SQLite::Database>(
        path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
        static_cast<int>(defaultBusyTimeout.count()));
  } catch (const SQLite::Exception& exception) {
    int code = exception.getExtendedErrorCode();
    throw Error(SQLiteError::cannotOpen(code < 0 ? SQLITE_CANTOPEN : code, exception.what()));
  }
  try {
    const std::string numberFunction(sqlNumberFunctionName);
    const int rc = sqlite3_create_function_v2(impl_->handle(), numberFunction.c_str(), 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                              &sqlNumberFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throwStatementFailed(rc, sqlite3_errmsg(impl_->handle()));
    // Before the log mode: switching to WAL writes the header of a new file, and after that its
    // auto-vacuum mode is fixed until a VACUUM (`reclaimSpace` gives it to an earlier file).
    const auto pages = impl_->query("PRAGMA page_count", {});
    if (!pages.empty() && pages[0].get<std::int64_t>("page_count") == 0) {
      impl_->execute("PRAGMA auto_vacuum = INCREMENTAL", {});
    }
    impl_->query("PRAGMA journal_mode = WAL", {});
    impl_->execute("PRAGMA synchronous = NORMAL", {});
    impl_->query("SELECT count(*) FROM sqlite_master", {});
    // After the first read, which has made the log and the index beside the file.
    restrictDatabaseFilesToOwner(impl_->handle());
  } catch (const Error& error) {
    const auto* failure = error.getIf<SQLiteError>();
    impl_->cache.clear();
    impl_->cacheOrder.clear();
    throw Error(SQLiteError::cannotOpen(failure ? failure->code : SQLITE_ERROR,
                                        failure ? failure->message : error.description()));
  }
}

SQLiteConnection::~SQLiteConnection() {
  if (!impl_ || !impl_->database) return;
  // Statements first: a connection closes only once its statements are finalised.
  impl_->cache.clear();
  impl_->cacheOrder.clear();
  sqlite3_trace_v2(impl_->handle(), 0, nullptr, nullptr);
}

const std::filesystem::path& SQLiteConnection::path() const noexcept { return impl_->path; }

void SQLiteConnection::setBusyTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(impl_->mutex);
  const auto ms = timeout.count() < 0 ? 0 : (timeout.count() > INT_MAX ? INT_MAX : timeout.count());
  sqlite3_busy_timeout(impl_->handle(), static_cast<int>(ms));
}

void SQLiteConnection::setTrace(std::function<void(std::string_view)> trace) {
  std::lock_guard lock(impl_->mutex);
  impl_->trace = std::move(trace);
  if (impl_->trace) {
    sqlite3_trace_v2(impl_->handle(), SQLITE_TRACE_STMT, &Impl::traceCallback, impl_.get());
  } else {
    sqlite3_trace_v2(impl_->handle(), 0, nullptr, nullptr);
  }
}

std::int64_t SQLiteConnection::execute(std::string_view sql, const std::vector<SQLValue>& bindings) {
  std::lock_guard lock(impl_->mutex);
  return impl_->execute(sql, bindings);
}

std::vector<SQLRow> SQLiteConnection::query(std::string_view sql, const std::vector<SQLValue>& bindings) {
  std::lock_guard lock(impl_->mutex);
  return impl_->query(sql, bindings);
}

bool SQLiteConnection::tableExists(std::string_view table) {
  requireValidSQLIdentifier(table);
  std::lock_guard lock(impl_->mutex);
  return !impl_->query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)}).empty();
}

bool SQLiteConnection::createTable(const TableDefinition& spec) {
  const std::string sql = createTableStatement(spec);
  std::lock_guard lock(impl_->mutex);
  if (tableExists(spec.name)) return false;
  impl_->execute(sql, {});
  return true;
}

bool SQLiteConnection::dropTable(std::string_view table) {
  const std::string sql = "DROP TABLE IF EXISTS " + quotedSQLIdentifier(table);
  std::lock_guard lock(impl_->mutex);
  if (!tableExists(table)) return false;
  impl_->execute(sql, {});
  return true;
}

namespace {

// "INSERT INTO "t" ("a", "b") VALUES (?, ?)" for the columns of `row`, in its order.
std::string insertStatement(std::string_view table, const SQLRow& row, SQLConflict onConflict) {
  if (row.empty()) throw Error(SQLiteError::invalidDefinition("a row to insert has no columns"));
  std::string sql = insertVerb(onConflict) + quotedSQLIdentifier(table) + " (";
  std::string placeholders;
  bool first = true;
  for (const auto& [column, value] : row) {
    if (!first) {
      sql += ", ";
      placeholders += ", ";
    }
    first = false;
    sql += quotedSQLIdentifier(column);
    placeholders += '?';
  }
  return sql + ") VALUES (" + placeholders + ")";
}

std::vector<SQLValue> valuesOf(const SQLRow& row) {
  std::vector<SQLValue> values;
  values.reserve(row.size());
  for (const auto& entry : row) values.push_back(entry.second);
  return values;
}

bool sameColumns(const SQLRow& a, const SQLRow& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t index = 0; index < a.size(); ++index) {
    if (a.entries()[index].first != b.entries()[index].first) return false;
  }
  return true;
}

}  // namespace

std::int64_t SQLiteConnection::insert(std::string_view table, const SQLRow& row, SQLConflict onConflict) {
  const std::string sql = insertStatement(table, row, onConflict);
  std::lock_guard lock(impl_->mutex);
  impl_->execute(sql, valuesOf(row));
  return sqlite3_last_insert_rowid(impl_->handle());
}

std::int64_t SQLiteConnection::insert(std::string_view table, const std::vector<SQLRow>& rows, SQLConflict onConflict) {
  if (rows.empty()) return 0;
  std::lock_guard lock(impl_->mutex);
  transactionImpl(TransactionMode::immediate, [&] {
    std::string sql;
    const SQLRow* previous = nullptr;
    for (const auto& row : rows) {
      if (previous == nullptr || !sameColumns(*previous, row)) sql = insertStatement(table, row, onConflict);
      previous = &row;
      impl_->execute(sql, valuesOf(row));
    }
  });
  return static_cast<std::int64_t>(rows.size());
}

std::int64_t SQLiteConnection::insertTexts(std::string_view table, const std::vector<std::string>& columns,
                                          const std::vector<std::vector<std::string>>& rows) {
  if (columns.empty()) throw Error(SQLiteError::invalidDefinition("a row to insert has no columns"));
  std::string sql = "INSERT INTO " + quotedSQLIdentifier(table) + " (";
  std::string placeholders;
  for (std::size_t index = 0; index < columns.size(); ++index) {
    if (index > 0) {
      sql += ", ";
      placeholders += ", ";
    }
    sql += quotedSQLIdentifier(columns[index]);
    placeholders += '?';
  }
  sql += ") VALUES (" + placeholders + ")";
  if (rows.empty()) return 0;
  std::lock_guard lock(impl_->mutex);
  transactionImpl(TransactionMode::immediate, [&] {
    auto statement = impl_->prepare(sql);
    sqlite3_stmt* raw = statement->get();
    const SQLiteStatementReset reset{raw};
    static const std::string noText;
    for (const auto& row : rows) {
      for (std::size_t index = 0; index < columns.size(); ++index) {
        const std::string& text = index < row.size() ? row[index] : noText;
        // The row outlives the step; the bindings are cleared before the next one.
        const int rc = sqlite3_bind_text64(raw, static_cast<int>(index) + 1, text.data(), text.size(), SQLITE_STATIC,
                                           SQLITE_UTF8);
        if (rc != SQLITE_OK) throwStatementFailed(rc, sqlite3_errmsg(impl_->handle()));
      }
      if (sqlite3_step(raw) != SQLITE_DONE) {
        throwStatementFailed(sqlite3_extended_errcode(impl_->handle()), sqlite3_errmsg(impl_->handle()));
      }
      sqlite3_reset(raw);
    }
  });
  return static_cast<std::int64_t>(rows.size());
}

std::int64_t SQLiteConnection::update(std::string_view table, const SQLRow& values, const SQLCondition& where) {
  if (values.empty()) throw Error(SQLiteError::invalidDefinition("an update sets no column"));
  std::string sql = "UPDATE " + quotedSQLIdentifier(table) + " SET ";
  std::vector<SQLValue> bindings;
  bool first = true;
  for (const auto& [column, value] : values) {
    if (!first) sql += ", ";
    first = false;
    sql += quotedSQLIdentifier(column) + " = ?";
    bindings.push_back(value);
  }
  sql += " WHERE ";
  where.render(sql, bindings);
  std::lock_guard lock(impl_->mutex);
  return impl_->execute(sql, bindings);
}

std::int64_t SQLiteConnection::remove(std::string_view table, const SQLCondition& where) {
  std::string sql = "DELETE FROM " + quotedSQLIdentifier(table) + " WHERE ";
  std::vector<SQLValue> bindings;
  where.render(sql, bindings);
  std::lock_guard lock(impl_->mutex);
  return impl_->execute(sql, bindings);
}

std::vector<SQLRow> SQLiteConnection::select(std::string_view table, const SQLSelect& select) {
  std::string sql = "SELECT ";
  if (select.columns.empty()) {
    sql += '*';
  } else {
    for (std::size_t index = 0; index < select.columns.size(); ++index) {
      if (index > 0) sql += ", ";
      sql += quotedSQLIdentifier(select.columns[index]);
    }
  }
  sql += " FROM " + quotedSQLIdentifier(table);
  std::vector<SQLValue> bindings;
  if (select.where) {
    sql += " WHERE ";
    select.where->render(sql, bindings);
  }
  for (std::size_t index = 0; index < select.orderBy.size(); ++index) {
    sql += index == 0 ? " ORDER BY " : ", ";
    sql += quotedSQLIdentifier(select.orderBy[index].column);
    sql += select.orderBy[index].descending ? " DESC" : " ASC";
  }
  if (select.limit || select.offset) {
    sql += " LIMIT ?";
    bindings.emplace_back(select.limit.value_or(-1));
    if (select.offset) {
      sql += " OFFSET ?";
      bindings.emplace_back(*select.offset);
    }
  }
  std::lock_guard lock(impl_->mutex);
  return impl_->query(sql, bindings);
}

std::optional<SQLRow> SQLiteConnection::selectFirst(std::string_view table, SQLSelect select) {
  select.limit = 1;
  auto rows = this->select(table, select);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::int64_t SQLiteConnection::count(std::string_view table, const std::optional<SQLCondition>& where) {
  std::string sql = "SELECT COUNT(*) FROM " + quotedSQLIdentifier(table);
  std::vector<SQLValue> bindings;
  if (where) {
    sql += " WHERE ";
    where->render(sql, bindings);
  }
  std::lock_guard lock(impl_->mutex);
  auto rows = impl_->query(sql, bindings);
  const SQLValue& value = rows.front().entries().front().second;
  return std::get<std::int64_t>(value);
}

void SQLiteConnection::begin(TransactionMode mode) {
  std::lock_guard lock(impl_->mutex);
  impl_->execute(beginStatement(mode), {});
}

void SQLiteConnection::commit() {
  std::lock_guard lock(impl_->mutex);
  impl_->execute("COMMIT TRANSACTION", {});
}

void SQLiteConnection::rollback() {
  std::lock_guard lock(impl_->mutex);
  impl_->execute("ROLLBACK TRANSACTION", {});
}

bool SQLiteConnection::inTransaction() {
  std::lock_guard lock(impl_->mutex);
  return impl_->inTransaction();
}

std::int64_t SQLiteConnection::lastInsertRowId() {
  std::lock_guard lock(impl_->mutex);
  return sqlite3_last_insert_rowid(impl_->handle());
}

SQLiteConnection::ReclaimedSpace SQLiteConnection::reclaimSpace() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->inTransaction()) throwStatementFailed(SQLITE_MISUSE, "space is reclaimed outside a transaction only");
  const auto number = [this](std::string_view pragma) {
    const auto rows = impl_->query(pragma, {});
    if (rows.empty() || rows[0].empty()) return std::int64_t{0};
    const auto* value = std::get_if<std::int64_t>(&rows[0].entries()[0].second);
    return value == nullptr ? std::int64_t{0} : *value;
  };
  ReclaimedSpace reclaimed;
  const std::int64_t freePages = number("PRAGMA freelist_count");
  if (freePages > 0) {
    constexpr std::int64_t none = 0;
    constexpr std::int64_t incremental = 2;
    switch (number("PRAGMA auto_vacuum")) {
      case incremental:
        impl_->execute("PRAGMA incremental_vacuum", {});
        break;
      case none:
        // Set again here, so the rebuild takes the mode whatever this connection was told since.
        impl_->execute("PRAGMA auto_vacuum = INCREMENTAL", {});
        impl_->execute("VACUUM", {});
        reclaimed.rebuilt = true;
        break;
      default:
        break;  // full auto-vacuum gives pages back at each commit
    }
    reclaimed.freedPages = freePages - number("PRAGMA freelist_count");
  }
  // One row: whether it was kept from finishing, the log's frames, the frames checkpointed.
  const auto checkpoint = impl_->query("PRAGMA wal_checkpoint(TRUNCATE)", {});
  if (!checkpoint.empty() && !checkpoint[0].empty()) {
    const auto* busy = std::get_if<std::int64_t>(&checkpoint[0].entries()[0].second);
    reclaimed.logEmptied = busy != nullptr && *busy == 0;
  }
  return reclaimed;
}

void SQLiteConnection::transactionImpl(TransactionMode mode, const std::function<void()>& body) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->inTransaction()) {
    // Inside a transaction already: a savepoint, so a failing body undoes only its own work.
    const std::string name = "omcore_savepoint_" + std::to_string(++impl_->savepointDepth);
    struct Depth {
      int& depth;
      ~Depth() { --depth; }
    } depth{impl_->savepointDepth};
    impl_->execute("SAVEPOINT " + name, {});
    try {
      body();
    } catch (...) {
      try {
        impl_->execute("ROLLBACK TO SAVEPOINT " + name, {});
        impl_->execute("RELEASE SAVEPOINT " + name, {});
      } catch (const Error&) {
        // The body's failure is the one to report.
      }
      throw;
    }
    impl_->execute("RELEASE SAVEPOINT " + name, {});
    return;
  }
  impl_->execute(beginStatement(mode), {});
  try {
    body();
    impl_->execute("COMMIT TRANSACTION", {});
  } catch (...) {
    if (impl_->inTransaction()) {
      try {
        impl_->execute("ROLLBACK TRANSACTION", {});
      } catch (const Error&) {
        // The body's (or the commit's) failure is the one to report.
      }
    }
    throw;
  }
}

}  // namespace omcore
