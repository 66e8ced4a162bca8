#pragma once

#include <optional>
#include <string>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/SQLExpression.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

/// The metadata cache's table, "om_mintara_meta": one row per key, "unique_key" (text, primary key)
/// and "data" (blob), both NOT NULL, and "owner" (text): who stored the row, its key's kind and the
/// names the key joins. A plain description, made afresh for each use; the operations run
/// synchronously on the caller's thread, on the shared database's `db()` or on the connection
/// given, and throw `Error` (holding `SQLiteError`) on database failures.
///
/// A key joins names with "_" as stored files have always had it, and names hold "_" too: form
/// "acme/sales/orders_2024" and form "acme/sales_orders/2024" both have "form_acme_sales_orders_2024".
/// So a row is read only for the key that stored it: another owner's row of the same text is a
/// miss, which the next write of the key replaces.
struct OMCORE_API MintaraMetaTable {
  std::string table = "om_mintara_meta";
  SQLColumn<std::string> unique_key{"unique_key"};
  SQLColumn<Data> data{"data"};
  SQLColumn<std::string> owner{"owner"};

  TableDefinition spec() const;

  /// Creates the table if it does not exist, and gives a table made before owners were kept its
  /// "owner" column (its rows keep no owner: see `fetchMeta`).
  void createTable() const;
  void createTable(SQLiteConnection& db) const;

  /// Inserts or replaces the row of the key's text, with the key's owner.
  void insert(const Data& bytes, const MetaTableKeys& forKey) const;
  void insert(SQLiteConnection& db, const Data& bytes, const MetaTableKeys& forKey) const;

  /// The bytes of the key's row; nothing when there is none or it is another owner's. A row that
  /// keeps no owner (stored before owners were kept) is the key's only when the key's text alone
  /// tells its owner (a fixed word such as "userinfo", or an image's path); under a text joined
  /// from names it is a miss.
  std::optional<Data> fetchMeta(const MetaTableKeys& forKey) const;
  std::optional<Data> fetchMeta(SQLiteConnection& db, const MetaTableKeys& forKey) const;
};

}  // namespace omcore
