/*
 * Reads the entries' status table without changing it. The two lookups of a single entry run
 * directly on the connection passed in, while the two counts go through the manager's database and
 * deliver their number as a promise.
 */
#include "omcore/offline/OfflineRecordActions.h"

#include "omcore/offline/OfflineFormErrorResponse.h"
#include "omcore/storage/DBManager.h"

namespace omcore {

std::optional<FailureResponse> fetchErrorMessage(const OfflineRecordActionTable& table, SQLiteConnection& db,
                                                 const std::string& forRecordID) {
  const auto row = db.selectFirst(table.table, SQLSelect{.where = table.record_id == forRecordID});
  if (!row) return std::nullopt;
  const auto message = row->get(table.om_error_message);
  if (!message) return std::nullopt;
  // The status column is not consulted: only a text that decodes yields a failure, so a failed
  // entry with an unreadable text looks the same as one without a row.
  auto stored = OfflineFormErrorResponse::decode(*message);
  if (!stored) return std::nullopt;
  return OfflineFormErrorResponse::failureResponse(*stored);
}

std::optional<OfflineRecordStatus> fetchStatus(const OfflineRecordActionTable& table, SQLiteConnection& db,
                                              const std::string& forRecordID) {
  const auto row = db.selectFirst(table.table, SQLSelect{.where = table.record_id == forRecordID});
  if (!row) return std::nullopt;
  return static_cast<OfflineRecordStatus>(row->get(table.status));
}

Promise<std::int64_t> fetchOfflineEntriesCount(const std::shared_ptr<DBManager>& manager,
                                               const ApplicationProtocol& for_) {
  const OfflineRecordActionTable table;
  // Both columns must match, since two workspaces can use the same app link name.
  return manager->database().totalCount(
      table.table, table.app_link_name == for_.appLinkName() && table.app_owner == for_.workSpaceName());
}

Promise<std::int64_t> fetchOfflineEntriesCount(const std::shared_ptr<DBManager>& manager, OfflineRecordStatus status) {
  const OfflineRecordActionTable table;
  return manager->database().totalCount(table.table, table.status == static_cast<std::int64_t>(status));
}

}  // namespace omcore
