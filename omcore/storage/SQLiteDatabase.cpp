#include "omcore/storage/SQLiteDatabase.h"

namespace omcore {

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& path, DispatchQueue queue) : queue_(std::move(queue)) {
  try {
    connection_ = std::make_shared<SQLiteConnection>(path);
  } catch (const Error& error) {
    openError_ = error;
  }
}

SQLiteDatabase::SQLiteDatabase(Unopened, Error openError, DispatchQueue queue)
    : queue_(std::move(queue)), openError_(std::move(openError)) {}

SQLiteDatabase SQLiteDatabase::unopened(Error openError, DispatchQueue queue) {
  return SQLiteDatabase(Unopened{}, std::move(openError), std::move(queue));
}

Promise<bool> SQLiteDatabase::createTable(TableDefinition spec) const {
  return perform([spec = std::move(spec)](SQLiteConnection& connection) { return connection.createTable(spec); });
}

Promise<bool> SQLiteDatabase::dropTable(std::string table) const {
  return perform([table = std::move(table)](SQLiteConnection& connection) { return connection.dropTable(table); });
}

Promise<std::int64_t> SQLiteDatabase::execute(std::string sql, std::vector<SQLValue> bindings) const {
  return perform([sql = std::move(sql), bindings = std::move(bindings)](SQLiteConnection& connection) {
    return connection.execute(sql, bindings);
  });
}

Promise<std::vector<SQLRow>> SQLiteDatabase::executeQuery(std::string sql, std::vector<SQLValue> bindings) const {
  return perform([sql = std::move(sql), bindings = std::move(bindings)](SQLiteConnection& connection) {
    return connection.query(sql, bindings);
  });
}

Promise<std::int64_t> SQLiteDatabase::insert(std::string table, std::vector<SQLRow> rows) const {
  return perform([table = std::move(table), rows = std::move(rows)](SQLiteConnection& connection) {
    return connection.insert(table, rows, SQLConflict::abort);
  });
}

Promise<std::int64_t> SQLiteDatabase::insertOrReplace(std::string table, std::vector<SQLRow> rows) const {
  return perform([table = std::move(table), rows = std::move(rows)](SQLiteConnection& connection) {
    return connection.insert(table, rows, SQLConflict::replace);
  });
}

Promise<std::int64_t> SQLiteDatabase::update(std::string table, SQLRow values, SQLCondition where) const {
  return perform([table = std::move(table), values = std::move(values), where = std::move(where)](
                     SQLiteConnection& connection) { return connection.update(table, values, where); });
}

Promise<std::int64_t> SQLiteDatabase::remove(std::string table, SQLCondition where) const {
  return perform([table = std::move(table), where = std::move(where)](SQLiteConnection& connection) {
    return connection.remove(table, where);
  });
}

Promise<std::vector<SQLRow>> SQLiteDatabase::selectAll(std::string table, std::optional<SQLCondition> where) const {
  return perform([table = std::move(table), where = std::move(where)](SQLiteConnection& connection) {
    SQLSelect select;
    select.where = where;
    return connection.select(table, select);
  });
}

Promise<std::int64_t> SQLiteDatabase::totalCount(std::string table, std::optional<SQLCondition> where) const {
  return perform([table = std::move(table), where = std::move(where)](SQLiteConnection& connection) {
    return connection.count(table, where);
  });
}

Promise<void> SQLiteDatabase::beginTransaction(TransactionMode mode) const {
  return perform([mode](SQLiteConnection& connection) { connection.begin(mode); });
}

Promise<void> SQLiteDatabase::commit() const {
  return perform([](SQLiteConnection& connection) { connection.commit(); });
}

Promise<void> SQLiteDatabase::rollback() const {
  return perform([](SQLiteConnection& connection) { connection.rollback(); });
}

}  // namespace omcore
