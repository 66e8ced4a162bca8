#pragma once

#include <string>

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
/// all NOT NULL. A plain description, made afresh for each use; runs on the synchronous connection.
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

  TableDefinition spec() const;
  /// Creates the table if it does not exist; throws `Error` on database failures.
  void createTable(SQLiteConnection& db) const;
};

}  // namespace omcore
