#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// A failure of the local SQLite layer. The library throws it wrapped in `omcore::Error` (so a
/// promise that runs database work rejects with it unchanged) and rejects promises with it.
struct OMCORE_API SQLiteError {
  enum class Kind {
    /// The database file could not be opened or is not a database.
    cannotOpen,
    /// A table or column name that is not a plain identifier (see `isValidSQLIdentifier`).
    invalidIdentifier,
    /// A table description that cannot form a table (no columns, a repeated column, ...).
    invalidDefinition,
    /// SQLite refused or failed a statement; `code` holds its extended result code.
    statementFailed,
    /// A stored value that is missing or has another type than the reader asked for.
    typeMismatch,
  };

  Kind kind = Kind::statementFailed;
  /// SQLite's extended result code (SQLITE_BUSY is 5, SQLITE_CONSTRAINT_PRIMARYKEY 1555, ...); 0 when
  /// the failure did not come from SQLite.
  int code = 0;
  /// What went wrong, for logs: SQLite's message or the offending name. Never holds a bound value.
  std::string message;

  static SQLiteError cannotOpen(int code, std::string message);
  static SQLiteError invalidIdentifier(std::string message);
  static SQLiteError invalidDefinition(std::string message);
  static SQLiteError statementFailed(int code, std::string message);
  static SQLiteError typeMismatch(std::string message);

  /// SQLite's primary result code (the low byte of `code`).
  int primaryCode() const noexcept { return code & 0xff; }

  /// Compares kind and code; the message is only for reading.
  friend bool operator==(const SQLiteError& a, const SQLiteError& b) { return a.kind == b.kind && a.code == b.code; }
};

/// "SQLiteError.statementFailed(19): UNIQUE constraint failed: t.c" and the like, for logs.
OMCORE_API std::string errorDescription(const SQLiteError& error);

}  // namespace omcore
