#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/storage/SQLExpression.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

/// The meta of every component saved for offline use, "om_offline_component_meta", one row per
/// component, columns in order: "unique_key" (text, primary key: owner, app link name, link name
/// and the decimal component type joined with "_"), "app_link_name", "app_owner",
/// "app_display_name", "link_name", "display_name" (texts), "type" (integer), "meta_data" (blob);
/// all NOT NULL. A plain description, made afresh for each use; runs on the synchronous connection
/// given and throws `Error` (holding `SQLiteError`) on database failures.
///
/// Here rows are listed by names and the component type's raw value; the operations on component
/// values (`insert(meta:for:)`, `fetchMeta(for:)`, `fetchComponents`, ...) are in app
/// (OfflineComponentStore.h). A key joins names that hold "_" themselves, so it does not tell
/// whose row it is: the statements on one key are not public (storage/internal/
/// OfflineComponentMetaRows.h), and only those operations, which compare the stored names and
/// type with the component's, run them.
struct OMCORE_API OfflineComponentMetaTable {
  std::string table = "om_offline_component_meta";
  SQLColumn<std::string> unique_key{"unique_key"};
  SQLColumn<std::string> app_link_name{"app_link_name"};
  SQLColumn<std::string> app_owner{"app_owner"};
  SQLColumn<std::string> app_display_name{"app_display_name"};
  SQLColumn<std::string> link_name{"link_name"};
  SQLColumn<std::string> display_name{"display_name"};
  SQLColumn<std::int64_t> type{"type"};
  SQLColumn<Data> meta_data{"meta_data"};

  /// What a row says of its component besides the meta.
  struct Entry {
    std::string appOwner;
    std::string appLinkName;
    /// Stored as "app_display_name"; absent, the app link name is stored instead.
    std::optional<std::string> appDisplayName;
    std::string linkName;
    std::string displayName;
    /// The raw value of the component type.
    std::int64_t type = 0;
  };

  /// The five texts of a row, read in the column order of the listings.
  struct StoredNames {
    std::string appLinkName;
    std::string appOwner;
    std::string appDisplayName;
    std::string linkName;
    std::string displayName;
  };

  TableDefinition spec() const;
  /// Creates the table if it does not exist.
  void createTable(SQLiteConnection& db) const;

  /// owner + "_" + app link name + "_" + link name + "_" + the decimal raw type, as they are.
  static std::string uniqueKey(std::string_view appOwner, std::string_view appLinkName, std::string_view linkName,
                               std::int64_t type);

  /// "app_link_name", "app_owner", "app_display_name", "link_name", "display_name" and "type" of
  /// every row, in the database's order.
  std::vector<SQLRow> listedRows(SQLiteConnection& db) const;
  /// The same columns of the rows of one app whose type is `type`.
  std::vector<SQLRow> listedRows(SQLiteConnection& db, const std::string& appOwner, const std::string& appLinkName,
                                 std::int64_t type) const;
  /// The five texts of a listed row; throws `SQLiteError::typeMismatch` when one is missing or not
  /// a text.
  StoredNames readNames(const SQLRow& row) const;
};

}  // namespace omcore
