/*
 * Checks and quotes SQL names, converts between C++ types and stored values, and keeps the columns
 * of a row in order. Every quoted name passes the identifier check first, and as that admits no
 * quote character, quoting needs no escaping. Reading a value does not throw: the conversions
 * answer nothing for a type they do not take, and the typed read of a row turns that into a
 * mismatch error.
 */
#include "omcore/storage/SQLValue.h"

#include <algorithm>

namespace omcore {

// The numbers follow the order of the alternatives in SQLValue, so a change to that order must be
// made here too.
const char* sqlStorageClassName(const SQLValue& value) noexcept {
  switch (value.index()) {
    case 0: return "NULL";
    case 1: return "INTEGER";
    case 2: return "REAL";
    case 3: return "TEXT";
    default: return "BLOB";
  }
}

bool isValidSQLIdentifier(std::string_view name) noexcept {
  if (name.empty() || name.size() > 255) return false;
  for (char c : name) {
    // Written as ASCII ranges so that the locale has no say; bytes of a multi-byte UTF-8 character
    // fall outside them.
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  constexpr std::string_view reserved = "sqlite_";
  if (name.size() >= reserved.size()) {
    // Only the name's letters are lowered, as the prefix is lower case already. "SQLite_Temp" is
    // refused, while "my_sqlite_table" passes because only the start is compared.
    bool same = std::equal(reserved.begin(), reserved.end(), name.begin(), [](char a, char b) {
      return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
    });
    if (same) return false;
  }
  return true;
}

namespace {

// A refused name goes into the message only as far as it is printable, so a log line cannot be
// broken up by it.
std::string printable(std::string_view name) {
  std::string text;
  for (unsigned char c : name.substr(0, 80)) text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  if (name.size() > 80) text += "...";
  return text;
}

}  // namespace

void requireValidSQLIdentifier(std::string_view name) {
  if (!isValidSQLIdentifier(name)) {
    throw Error(SQLiteError::invalidIdentifier("not a valid table or column name: \"" + printable(name) + "\""));
  }
}

std::string quotedSQLIdentifier(std::string_view name) {
  requireValidSQLIdentifier(name);
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '"';
  quoted += name;
  quoted += '"';
  return quoted;
}

namespace exported {

// A null `found` stands for a column the row does not have; `wanted` is then left out of the
// message.
void throwSQLTypeMismatch(std::string_view column, const char* wanted, const SQLValue* found) {
  std::string message = "column \"" + printable(column) + "\": ";
  if (found == nullptr) {
    message += "missing";
  } else {
    message += std::string("expected ") + wanted + ", found " + sqlStorageClassName(*found);
  }
  throw Error(SQLiteError::typeMismatch(std::move(message)));
}

}  // namespace exported

SQLValue SQLValueTraits<std::string>::toValue(std::string value) { return value; }

std::optional<std::string> SQLValueTraits<std::string>::fromValue(const SQLValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::nullopt;
}

SQLValue SQLValueTraits<std::int64_t>::toValue(std::int64_t value) { return value; }

std::optional<std::int64_t> SQLValueTraits<std::int64_t>::fromValue(const SQLValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  return std::nullopt;
}

SQLValue SQLValueTraits<double>::toValue(double value) { return value; }

std::optional<double> SQLValueTraits<double>::fromValue(const SQLValue& value) {
  if (const auto* real = std::get_if<double>(&value)) return *real;
  // Integers beyond 2^53 in size may be rounded here, as a double cannot hold them all.
  if (const auto* number = std::get_if<std::int64_t>(&value)) return static_cast<double>(*number);
  return std::nullopt;
}

SQLValue SQLValueTraits<Data>::toValue(Data value) { return value; }

std::optional<Data> SQLValueTraits<Data>::fromValue(const SQLValue& value) {
  if (const auto* bytes = std::get_if<Data>(&value)) return *bytes;
  return std::nullopt;
}

// Goes through `set`, so a repeated name keeps its first place and takes its last value: a=1, b=2,
// a=3 gives a=3, b=2.
SQLRow::SQLRow(std::initializer_list<Entry> entries) {
  for (const auto& entry : entries) set(entry.first, entry.second);
}

void SQLRow::set(std::string column, SQLValue value) {
  for (auto& entry : entries_) {
    if (entry.first == column) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(column), std::move(value));
}

void SQLRow::append(std::string column, SQLValue value) { entries_.emplace_back(std::move(column), std::move(value)); }

// The pointer leads into the row's own storage, so a later `set` or `append` that adds a column
// may leave it dangling.
const SQLValue* SQLRow::find(std::string_view column) const noexcept {
  for (const auto& entry : entries_) {
    if (entry.first == column) return &entry.second;
  }
  return nullptr;
}

}  // namespace omcore
