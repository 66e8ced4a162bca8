#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/storage/SQLiteError.h"

namespace omcore {

/// One value as SQLite stores it: NULL, a 64-bit integer, a real, a UTF-8 text or a blob.
using SQLValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Data>;

/// "NULL", "INTEGER", "REAL", "TEXT" or "BLOB": the storage class of a value, for messages.
OMCORE_API const char* sqlStorageClassName(const SQLValue& value) noexcept;

/// Whether `name` may be used as a table or column name: 1 to 255 bytes of ASCII letters, digits,
/// "_" and "-", and not one of SQLite's own names (those starting with "sqlite_", in any case).
/// Names are always written quoted as well, so a keyword or a leading digit is harmless; the check
/// keeps quotes, brackets, separators, comment markers and control characters out of SQL text.
OMCORE_API bool isValidSQLIdentifier(std::string_view name) noexcept;

/// `name` in double quotes, ready to be put into SQL. Throws `Error` holding
/// `SQLiteError::invalidIdentifier` when `isValidSQLIdentifier(name)` is false.
OMCORE_API std::string quotedSQLIdentifier(std::string_view name);

/// Throws `Error` holding `SQLiteError::invalidIdentifier` unless `name` is a valid identifier.
OMCORE_API void requireValidSQLIdentifier(std::string_view name);

/// How a C++ type maps to a stored value and back. Supported: `std::string` (text),
/// `std::int64_t` (integer), `double` (real; an integer reads as a real too), `Data` (blob) and
/// `std::optional` of each (NULL for nothing).
template <class T>
struct SQLValueTraits;

template <>
struct OMCORE_API SQLValueTraits<std::string> {
  static SQLValue toValue(std::string value);
  static std::optional<std::string> fromValue(const SQLValue& value);
  static constexpr const char* typeName = "TEXT";
};

template <>
struct OMCORE_API SQLValueTraits<std::int64_t> {
  static SQLValue toValue(std::int64_t value);
  static std::optional<std::int64_t> fromValue(const SQLValue& value);
  static constexpr const char* typeName = "INTEGER";
};

template <>
struct OMCORE_API SQLValueTraits<double> {
  static SQLValue toValue(double value);
  static std::optional<double> fromValue(const SQLValue& value);
  static constexpr const char* typeName = "REAL";
};

template <>
struct OMCORE_API SQLValueTraits<Data> {
  static SQLValue toValue(Data value);
  static std::optional<Data> fromValue(const SQLValue& value);
  static constexpr const char* typeName = "BLOB";
};

template <class T>
struct SQLValueTraits<std::optional<T>> {
  static SQLValue toValue(std::optional<T> value) {
    if (!value) return nullptr;
    return SQLValueTraits<T>::toValue(std::move(*value));
  }
  /// NULL reads as an empty optional; a value of another type as no result at all.
  static std::optional<std::optional<T>> fromValue(const SQLValue& value) {
    if (std::holds_alternative<std::nullptr_t>(value)) return std::optional<T>();
    auto inner = SQLValueTraits<T>::fromValue(value);
    if (!inner) return std::nullopt;
    return std::optional<T>(std::move(*inner));
  }
  static constexpr const char* typeName = SQLValueTraits<T>::typeName;
};

// Out of `detail` because inline code of the public headers calls it: exported, not for hosts.
namespace exported {
[[noreturn]] OMCORE_API void throwSQLTypeMismatch(std::string_view column, const char* wanted, const SQLValue* found);
}  // namespace exported

/// One row: column names with their values, in column order. Rows come back from queries in the
/// order of the result's columns; rows to write are built the same way:
///
///     SQLRow row{{"source_url", url}, {"stored_filename", name}};
///     std::string name = row.get<std::string>("stored_filename");
class OMCORE_API SQLRow {
 public:
  using Entry = std::pair<std::string, SQLValue>;

  SQLRow() = default;
  SQLRow(std::initializer_list<Entry> entries);

  /// Sets the value of `column`, replacing an earlier value of the same name.
  void set(std::string column, SQLValue value);

  /// The value of `column`, or nullptr when the row has no such column.
  const SQLValue* find(std::string_view column) const noexcept;
  bool contains(std::string_view column) const noexcept { return find(column) != nullptr; }

  /// The value of `column` as a `T`; throws `Error` holding `SQLiteError::typeMismatch` when the
  /// column is missing or holds another type.
  template <class T>
  T get(std::string_view column) const {
    const SQLValue* value = find(column);
    if (value != nullptr) {
      if (auto converted = SQLValueTraits<T>::fromValue(*value)) return std::move(*converted);
    }
    exported::throwSQLTypeMismatch(column, SQLValueTraits<T>::typeName, value);
  }
  /// The value of `column` as a `T`, or nothing when it is missing or holds another type.
  template <class T>
  std::optional<T> getIf(std::string_view column) const {
    const SQLValue* value = find(column);
    if (value == nullptr) return std::nullopt;
    return SQLValueTraits<T>::fromValue(*value);
  }
  /// Reads through a typed column expression (`SQLColumn<T>`).
  template <class ColumnExpression>
  auto get(const ColumnExpression& column) const -> typename ColumnExpression::ValueType {
    return get<typename ColumnExpression::ValueType>(column.name());
  }

  const std::vector<Entry>& entries() const noexcept { return entries_; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  /// Appends without replacing an earlier entry of the same name: a query that repeats a column
  /// name keeps both values, and `find` gives the first.
  void append(std::string column, SQLValue value);

  friend bool operator==(const SQLRow&, const SQLRow&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace omcore
