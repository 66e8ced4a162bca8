#pragma once

// What the offline store reads of the entries' status table ("om_offline_record_action",
// storage's `OfflineRecordActionTable`): an entry's status, a refused entry's failure and the
// counts of entries.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Application.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/OfflineRecordActionTable.h"
#include "omcore/storage/SQLiteConnection.h"

namespace omcore {

class DBManager;

/// The failure kept for the entry: nothing for no row, a pending entry (the empty text) or a text
/// that is no failure record. Throws the database's errors.
OMCORE_API std::optional<FailureResponse> fetchErrorMessage(const OfflineRecordActionTable& table, SQLiteConnection& db,
                                                            const std::string& forRecordID);

/// The entry's status as stored: nothing when it has no row (never stored, or deleted since).
/// Throws the database's errors.
OMCORE_API std::optional<OfflineRecordStatus> fetchStatus(const OfflineRecordActionTable& table, SQLiteConnection& db,
                                                          const std::string& forRecordID);

/// The number of entries of the application (its `appLinkName` and `workSpaceName`, bound),
/// pending and failed alike, counted on the manager's promise-based database.
OMCORE_API Promise<std::int64_t> fetchOfflineEntriesCount(const std::shared_ptr<DBManager>& manager,
                                                          const ApplicationProtocol& for_);
/// The number of entries in one state, over all applications.
OMCORE_API Promise<std::int64_t> fetchOfflineEntriesCount(const std::shared_ptr<DBManager>& manager,
                                                          OfflineRecordStatus status);

}  // namespace omcore
