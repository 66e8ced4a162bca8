#pragma once

// A table as its bytes: what the tests compare, before and after, to show that an operation left a
// table of the library or of another component exactly as it was.

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "omcore/storage/SQLValue.h"
#include "omcore/storage/SQLiteConnection.h"

namespace omcore::testing {

/// One stored value with its storage class: "NULL", "i:5", "r:0x1.8p+0", "t:<text>", "b:<hex>".
inline std::string storedValueImage(const SQLValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return "NULL";
  if (const auto* number = std::get_if<std::int64_t>(&value)) return "i:" + std::to_string(*number);
  if (const auto* real = std::get_if<double>(&value)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "r:%a", *real);
    return buffer;
  }
  if (const auto* text = std::get_if<std::string>(&value)) return "t:" + *text;
  std::string hex = "b:";
  for (unsigned char byte : std::get<Data>(value)) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

/// Everything the schema holds under `name` (the table and its indexes, in any letter case), and
/// every row with every value and its storage class, in the table's order; "absent" when nothing
/// has that name.
inline std::string tableImage(SQLiteConnection& db, std::string_view name) {
  std::string image;
  for (const SQLRow& row : db.query("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ? COLLATE NOCASE "
                                    "ORDER BY type, name",
                                    {SQLValue(std::string(name))})) {
    for (const auto& [column, value] : row) image += column + "=" + storedValueImage(value) + ";";
    image += "\n";
  }
  if (image.empty()) return "absent";
  for (const SQLRow& row : db.query("SELECT * FROM " + quotedSQLIdentifier(name))) {
    for (const auto& [column, value] : row) image += column + "=" + storedValueImage(value) + ";";
    image += "\n";
  }
  return image;
}

}  // namespace omcore::testing
