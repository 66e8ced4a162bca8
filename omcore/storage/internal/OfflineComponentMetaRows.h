#pragma once

// The statements of "om_offline_component_meta" on one key (internal: not installed, not in the
// umbrella header).
//
// The key joins owner, app link name, link name and type with "_", which names hold too, so a key
// does not tell whose row it is. The offline store (app/OfflineComponentStore.cpp) runs these only
// after it has compared the row's stored names and type with the component's (see KeyOwner.h);
// nothing else runs them.

#include <optional>
#include <string>

#include "omcore/platform/Data.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "omcore/storage/SQLiteConnection.h"

namespace omcore::detail {

/// Inserts the entry's row, replacing an earlier row of the same key wholly.
void replaceOfflineMetaRow(const OfflineComponentMetaTable& table, SQLiteConnection& db, const Data& meta,
                           const OfflineComponentMetaTable::Entry& entry);
/// The first row of the key with the six listed columns and, unless `withMeta` is false,
/// "meta_data"; nothing when none.
std::optional<SQLRow> offlineMetaRow(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                     const std::string& uniqueKey, bool withMeta);
/// Deletes the rows of the key; a key without rows is no error.
void removeOfflineMetaRow(const OfflineComponentMetaTable& table, SQLiteConnection& db, const std::string& uniqueKey);

}  // namespace omcore::detail
