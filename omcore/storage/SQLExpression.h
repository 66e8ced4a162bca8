#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/storage/SQLValue.h"

namespace omcore {

enum class SQLOperator { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, like };

/// A WHERE condition: comparisons of a column with a bound value, joined with and / or / not.
/// The SQL text holds only quoted column names and "?" placeholders; the values are bound.
///
///     auto where = (table.link_name == name && table.type == std::int64_t{1}) || table.id.isNull();
///
/// Comparing with NULL (an empty optional) is written "IS" / "IS NOT", so it matches as one means.
/// Cheap to copy: the tree is shared and never changes.
class OMCORE_API SQLCondition {
 public:
  /// `column` `op` `value`. Throws `Error` holding `SQLiteError::invalidIdentifier` for a column
  /// name that `isValidSQLIdentifier` refuses.
  SQLCondition(std::string_view column, SQLOperator op, SQLValue value);

  static SQLCondition isNull(std::string_view column);
  static SQLCondition isNotNull(std::string_view column);

  friend SQLCondition operator&&(const SQLCondition& a, const SQLCondition& b);
  friend SQLCondition operator||(const SQLCondition& a, const SQLCondition& b);
  friend SQLCondition operator!(const SQLCondition& a);

  /// Appends the condition's text to `sql` and its values, in placeholder order, to `bindings`.
  void render(std::string& sql, std::vector<SQLValue>& bindings) const;

  struct Node;

 private:
  explicit SQLCondition(std::shared_ptr<const Node> node);
  std::shared_ptr<const Node> node_;
};
// The friends above, exported (see omcore/platform/Export.h).
OMCORE_API SQLCondition operator&&(const SQLCondition& a, const SQLCondition& b);
OMCORE_API SQLCondition operator||(const SQLCondition& a, const SQLCondition& b);
OMCORE_API SQLCondition operator!(const SQLCondition& a);

/// A typed column expression: a validated column name that knows the C++ type of its values.
/// Comparisons build `SQLCondition`s; `set` builds an entry of a row to write; `SQLRow::get(column)`
/// reads the value back as a `T`.
template <class T>
class SQLColumn {
 public:
  using ValueType = T;

  /// Throws `Error` holding `SQLiteError::invalidIdentifier` for a name `isValidSQLIdentifier`
  /// refuses.
  explicit SQLColumn(std::string name) : name_(std::move(name)) { requireValidSQLIdentifier(name_); }

  const std::string& name() const noexcept { return name_; }

  SQLCondition operator==(const T& value) const { return compare(SQLOperator::equal, value); }
  SQLCondition operator!=(const T& value) const { return compare(SQLOperator::notEqual, value); }
  SQLCondition operator<(const T& value) const { return compare(SQLOperator::less, value); }
  SQLCondition operator<=(const T& value) const { return compare(SQLOperator::lessOrEqual, value); }
  SQLCondition operator>(const T& value) const { return compare(SQLOperator::greater, value); }
  SQLCondition operator>=(const T& value) const { return compare(SQLOperator::greaterOrEqual, value); }
  /// SQL LIKE with `pattern` bound as a text ("%" and "_" are its wildcards).
  SQLCondition like(std::string pattern) const { return SQLCondition(name_, SQLOperator::like, std::move(pattern)); }
  SQLCondition isNull() const { return SQLCondition::isNull(name_); }
  SQLCondition isNotNull() const { return SQLCondition::isNotNull(name_); }

  /// The entry "this column = value" of a row to insert or of the values of an update.
  SQLRow::Entry set(T value) const { return {name_, SQLValueTraits<T>::toValue(std::move(value))}; }

 private:
  SQLCondition compare(SQLOperator op, const T& value) const {
    return SQLCondition(name_, op, SQLValueTraits<T>::toValue(value));
  }

  std::string name_;
};

}  // namespace omcore
