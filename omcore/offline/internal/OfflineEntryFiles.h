#pragma once

// The entry store's file bookkeeping, shared with the synchronisation: which stored files an
// entry's rows name, removing files once no committed row names them, and the once-per-process
// clean of a table's media folder. Internal: not installed.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/storage/SQLiteConnection.h"

namespace omcore {
class DBManager;
}

namespace omcore::detail {

/// The file names (in the table's media folder) that the entry's main row and child rows name.
std::set<std::string> offlineEntryFiles(SQLiteConnection& db, const std::string& tableName,
                                        const std::vector<std::string>& childTables, const std::string& recordID);

/// Removes the named files of the table's media folder; a file already gone is no error.
void removeOfflineMediaFiles(const std::string& tableName, const std::vector<std::string>& names);

/// Before the first write of a table's entries in this process: removes the files of its folder
/// that no row names (a crash between a file and its transaction, or between a commit and the
/// removal of the files it left unnamed).
void cleanOfflineMediaFolderOnce(DBManager& manager, const std::string& tableName,
                                 const std::vector<std::string>& childTables);

/// Calls the store's step hook (`setOfflineStoreStepHook`) with `name`.
void offlineStoreStep(std::string_view name);

}  // namespace omcore::detail
