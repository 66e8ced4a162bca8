// The registry of components kept offline: "om_offline_component" and its side table
// "offline_app_tables". Every statement is written here with "?" for each value, so no owner, app,
// link or table name can change what a statement does.

#include <charconv>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include "omcore/core/OfflineError.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineComponentRecord.h"

namespace omcore {

namespace {

// Used by the insert, update and remove helpers only. The statements below spell the table name
// out, so a rename has to change both.
constexpr const char* offlineRegistryTable = "om_offline_component";

// A registration is identified by owner, app link name and link name; the component type is not
// part of it, so two components that differ only in type count as one.
constexpr const char* deleteRegistrationsOfNames =
    "DELETE FROM om_offline_component where app_owner=? AND app_link_name=? AND link_name=?";
// Columns are read by name afterwards, so their order here is free, but each one that fromRow
// requires must be selected or every row would be dropped.
constexpr const char* selectRegistrationsOfApp =
    "SELECT id , app_owner, app_link_name, app_display_name, link_name, display_name,component_type, last_sync_time, "
    "is_offline_capable, ui_json from om_offline_component where app_owner=? AND app_link_name=?;";
// Newest first. removeDuplicatedComponents relies on this order to decide which row of a name
// stays.
constexpr const char* selectAllRegistrations =
    "    SELECT id, app_owner, app_link_name, app_display_name,link_name,display_name,component_type,last_sync_time,"
    "is_offline_capable,ui_json from om_offline_component order by last_sync_time desc";
// The limit is bound as text, in the form offlineSyncTimeText writes, so it compares with the
// stored texts in the same format.
constexpr const char* selectUnsyncedRegistrations =
    "    SELECT id, app_owner, app_link_name, app_display_name,link_name,display_name,component_type,last_sync_time,"
    "is_offline_capable,ui_json from om_offline_component where last_sync_time < ?";
// May answer several rows, since duplicates of one name can exist; callers either handle them all
// or take the first.
constexpr const char* selectIdOfNames =
    "SELECT id from om_offline_component where app_owner = ? AND app_link_name = ? AND link_name = ?";
constexpr const char* deleteRegistrationOfId = "DELETE FROM om_offline_component WHERE id = ?";
// The id in offline_app_tables is that of the registration, so one statement removes all tables
// recorded for it.
constexpr const char* deleteSideRowsOfId = "DELETE FROM offline_app_tables WHERE id = ?";
constexpr const char* insertSideRow = "INSERT INTO offline_app_tables(id,table_name,type) VALUES(?,?,?)";
// The new id is bound first and the old one second.
constexpr const char* moveSideRows = "UPDATE offline_app_tables SET id = ? WHERE id = ?";
constexpr const char* markRegistrationsNotRefreshed =
    "UPDATE om_offline_component SET last_sync_time = ? WHERE app_owner = ? AND app_link_name = ? AND link_name = ?";

// Seconds of a day: a registration last added longer ago than this is unsynced.
constexpr double offlineUnsyncedAfterSeconds = 86400.0;

// The date of "last_sync_time": a finite decimal number of seconds, read whole; anything else is
// the reference date. Numbers beyond what a date holds count as no number.
Date offlineSyncTimeFromText(const std::string& text) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  // Parsing does not depend on the locale and accepts no leading space or plus sign.
  auto [stop, error] = std::from_chars(text.data(), end, seconds);
  // "1700000000.5" is read whole and kept, while "1700000000x" stops before the end and gives the
  // reference date. The finite check is needed because from_chars also accepts "inf" and "nan".
  if (error != std::errc() || stop != end || !std::isfinite(seconds) || std::fabs(seconds) > 9.0e15) return Date();
  return Date::fromTimeIntervalSince1970(seconds);
}

// The UTF-8 text of a stored "ui_json" or "meta_json": bytes, or a text written by another writer.
std::optional<std::string> storedUtf8Text(const SQLRow& row, std::string_view column) {
  // A null pointer means that the select did not ask for the column, as with "meta_json" in the
  // listings.
  const SQLValue* value = row.find(column);
  if (value == nullptr) return std::nullopt;
  std::string text;
  if (const auto* bytes = std::get_if<Data>(value)) {
    text.assign(bytes->begin(), bytes->end());
  } else if (const auto* stored = std::get_if<std::string>(value)) {
    text = *stored;
  } else {
    return std::nullopt;
  }
  // One invalid sequence discards the whole text; nothing is repaired or cut short.
  if (!detail::isValidUTF8(text)) return std::nullopt;
  return text;
}

// Rows that fromRow cannot read are skipped, so the result may be shorter than the query's answer;
// the order of the others is kept.
std::vector<OfflineComponentRecord> readableOfflineRecords(const std::vector<SQLRow>& rows) {
  std::vector<OfflineComponentRecord> records;
  records.reserve(rows.size());
  for (const auto& row : rows) {
    if (auto record = OfflineComponentRecord::fromRow(row)) records.push_back(std::move(*record));
  }
  return records;
}

// The order must match the "?" order of the statements that select or delete by names.
// keepOfflineRegistrationWhileEntriesWait also picks the values out by index.
std::vector<SQLValue> offlineRegistryNames(std::string appOwner, std::string appLinkName, std::string linkName) {
  return {std::move(appOwner), std::move(appLinkName), std::move(linkName)};
}

// Inserts a fresh registration row (the database gives the id) and answers its id.
std::int64_t insertOfflineRegistration(SQLiteConnection& connection, const OfflineComponentRegistration& registration,
                                       const std::string& lastSyncTime) {
  // Both JSON texts are stored as bytes, which is the first form that storedUtf8Text looks for
  // when reading them back.
  const Data ui(registration.uiJson.begin(), registration.uiJson.end());
  const Data meta(registration.metaJson.begin(), registration.metaJson.end());
  // The row names no id, which leaves the choice to the database, and marks every new registration
  // as offline capable.
  const SQLRow row{
      {"app_owner", registration.appOwner},
      {"app_link_name", registration.appLinkName},
      {"app_display_name", registration.appDisplayName.value_or(registration.appLinkName)},
      {"link_name", registration.linkName},
      {"display_name", registration.displayName},
      {"component_type", registration.componentType},
      {"last_sync_time", lastSyncTime},
      {"is_offline_capable", std::int64_t{1}},
      {"ui_json", ui},
      {"meta_json", meta},
  };
  // The answered id is what replaceOfflineRegistration needs to move the side rows to the new
  // registration.
  return connection.insert(offlineRegistryTable, row, SQLConflict::replace);
}

}  // namespace

std::string_view rawValue(OfflineTableType type) noexcept {
  switch (type) {
    case OfflineTableType::dynamicLookup:
      return "dynamic_lookup";
  }
  // Reached only by a value outside the enumeration, so that the function still returns something
  // then.
  return "dynamic_lookup";
}

std::string offlineSyncTimeText(double secondsSince1970) {
  char buffer[400];  // a fixed-notation double needs up to 309 digits before the point
  // Without a precision to_chars writes the shortest digits that read back as the same double: 0.0
  // gives "0" and 1700000000.25 gives "1700000000.25".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970, std::chars_format::fixed);
  // A text that did not fit would become "0", which reads as 1970 and so counts as long unsynced.
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::optional<OfflineComponentRecord> OfflineComponentRecord::fromRow(const SQLRow& row) {
  auto id = row.getIf<std::int64_t>("id");
  auto appOwner = row.getIf<std::string>("app_owner");
  auto appLinkName = row.getIf<std::string>("app_link_name");
  auto appDisplayName = row.getIf<std::string>("app_display_name");
  auto linkName = row.getIf<std::string>("link_name");
  auto displayName = row.getIf<std::string>("display_name");
  auto componentType = row.getIf<std::int64_t>("component_type");
  auto lastSyncTime = row.getIf<std::string>("last_sync_time");
  auto isOfflineCapable = row.getIf<std::int64_t>("is_offline_capable");
  // All required columns are checked before anything is moved, so a record is either complete or
  // not made at all.
  if (!id || !appOwner || !appLinkName || !appDisplayName || !linkName || !displayName || !componentType ||
      !lastSyncTime || !isOfflineCapable) {
    return std::nullopt;
  }
  OfflineComponentRecord record;
  record.id = *id;
  record.appOwner = std::move(*appOwner);
  record.appLinkName = std::move(*appLinkName);
  record.appDisplayName = std::move(*appDisplayName);
  record.linkName = std::move(*linkName);
  record.displayName = std::move(*displayName);
  record.componentType = *componentType;
  record.lastSyncTime = offlineSyncTimeFromText(*lastSyncTime);
  // Only 1 means capable; any other integer reads as false and does not reject the row.
  record.isOfflineCapable = *isOfflineCapable == 1;
  // These two columns may be missing or unreadable without costing the row; the field is then
  // simply left empty.
  record.uiJson = storedUtf8Text(row, "ui_json");
  record.metaJson = storedUtf8Text(row, "meta_json");
  return record;
}

// Replaces all registrations of the same three names by one fresh row, in a single transaction so
// that no reader finds the names unregistered in between. The time is taken when the call is made
// and not when the transaction gets its turn.
Promise<void> DBManager::replaceOfflineRegistration(OfflineComponentRegistration registration) const {
  const std::string lastSyncTime = offlineSyncTimeText(Date::now().timeIntervalSince1970());
  return database_
      ->transaction(TransactionMode::immediate,
                    [registration = std::move(registration), lastSyncTime](SQLiteConnection& connection) {
                      const auto names =
                          offlineRegistryNames(registration.appOwner, registration.appLinkName, registration.linkName);
                      // The old ids must be read before the delete, because afterwards nothing
                      // would tell which side rows belonged to these names.
                      const auto earlier = connection.query(selectIdOfNames, names);
                      connection.execute(deleteRegistrationsOfNames, names);
                      const std::int64_t id = insertOfflineRegistration(connection, registration, lastSyncTime);
                      // The tables recorded for the earlier registration belong to this one now.
                      for (const auto& previous : earlier) {
                        if (auto previousId = previous.getIf<std::int64_t>("id")) {
                          // With earlier ids 3 and 5 and a new id 8, the side rows of both 3 and 5
                          // end up under 8.
                          connection.execute(moveSideRows, {id, *previousId});
                        }
                      }
                    })
      .map([] {});
}

Promise<std::int64_t> DBManager::addMissingOfflineRegistrations(
    std::vector<OfflineComponentRegistration> registrations) const {
  // One time is taken for the whole list, so all rows added by this call share the same
  // "last_sync_time".
  const std::string lastSyncTime = offlineSyncTimeText(Date::now().timeIntervalSince1970());
  return database_
      ->transaction(TransactionMode::immediate,
      [registrations = std::move(registrations), lastSyncTime](SQLiteConnection& connection) {
        std::int64_t added = 0;
        for (const auto& registration : registrations) {
          // Looked up inside the transaction, so a name registered earlier in the list counts too.
          const auto names =
              offlineRegistryNames(registration.appOwner, registration.appLinkName, registration.linkName);
          // An existing registration is left as it is, its time included, and is not counted. For
          // the list A, A, B with B already registered, the first A is inserted, the second A and
          // B are skipped, and the answer is 1.
          if (!connection.query(selectIdOfNames, names).empty()) continue;
          insertOfflineRegistration(connection, registration, lastSyncTime);
          ++added;
        }
        return added;
      })
      .map([](std::int64_t added) { return added; });
}

Promise<std::vector<OfflineComponentRecord>> DBManager::offlineRegistrations() const {
  return database_->executeQuery(selectAllRegistrations).map(readableOfflineRecords);
}

// Unlike the listing of all registrations this one asks for no order, so callers must not expect
// the newest first.
Promise<std::vector<OfflineComponentRecord>> DBManager::offlineRegistrations(std::string appOwner,
                                                                             std::string appLinkName) const {
  return database_->executeQuery(selectRegistrationsOfApp, {std::move(appOwner), std::move(appLinkName)})
      .map(readableOfflineRecords);
}

Promise<std::vector<OfflineComponentRecord>> DBManager::unsyncedOfflineRegistrations() const {
  // At 1700086400 the limit is "1700000000": a row of "1699999999.5" is listed, and one of exactly
  // "1700000000" is not, since the comparison is strict.
  const std::string cutOff = offlineSyncTimeText(Date::now().timeIntervalSince1970() - offlineUnsyncedAfterSeconds);
  return database_->executeQuery(selectUnsyncedRegistrations, {cutOff}).map(readableOfflineRecords);
}

Promise<void> DBManager::markOfflineRegistrationNotOfflineCapable(std::string appOwner, std::string appLinkName,
                                                                  std::string linkName) const {
  // All three names must match, and values are passed as conditions rather than written into the
  // statement.
  const SQLCondition where = SQLCondition("app_owner", SQLOperator::equal, std::move(appOwner)) &&
                             SQLCondition("app_link_name", SQLOperator::equal, std::move(appLinkName)) &&
                             SQLCondition("link_name", SQLOperator::equal, std::move(linkName));
  // The row stays and only its flag changes. The count of changed rows is dropped, so names
  // without a registration also end in success.
  return database_->update(offlineRegistryTable, SQLRow{{"is_offline_capable", std::int64_t{0}}}, where)
      .map([](std::int64_t) {});
}

// Answers true when the registration is kept because its entry table still holds rows, and false
// when it was removed. Checking and deleting share one immediate transaction, so no other
// connection can add an entry between the count and the delete.
Promise<bool> DBManager::keepOfflineRegistrationWhileEntriesWait(std::string appOwner, std::string appLinkName,
                                                                 std::string linkName, std::string entryTable) const {
  return database_
      ->transaction(TransactionMode::immediate,
                    [names = offlineRegistryNames(std::move(appOwner), std::move(appLinkName), std::move(linkName)),
                     entryTable = std::move(entryTable)](SQLiteConnection& connection) {
                      const auto ids = connection.query(selectIdOfNames, names);
                      // Thrown inside the transaction, this rejects the promise, so unknown names
                      // are distinct from the answer false.
                      if (ids.empty()) throw Error(OfflineError::noRecordFound);
                      // The existence check comes first because counting a missing table would
                      // fail; a missing table and an empty one both mean that nothing waits.
                      if (connection.tableExists(entryTable) && connection.count(entryTable) > 0) {
                        // The time becomes "0", which sorts before any present-day limit, so
                        // unsyncedOfflineRegistrations lists the component from now on. The time
                        // is bound first, ahead of the three names, as the statement demands.
                        connection.execute(markRegistrationsNotRefreshed, {offlineSyncTimeText(0.0), names[0],
                                                                           names[1], names[2]});
                        return true;
                      }
                      // Goes over every row of these names, so duplicates are removed together
                      // with the tables recorded for them.
                      for (const auto& row : ids) {
                        if (auto id = row.getIf<std::int64_t>("id")) {
                          connection.execute(deleteSideRowsOfId, {*id});
                          connection.execute(deleteRegistrationOfId, {*id});
                        }
                      }
                      return false;
                    })
      .map([](bool kept) { return kept; });
}

Promise<std::int64_t> DBManager::getOfflineCompoentId(std::string appOwner, std::string appLinkName,
                                                      std::string linkName) const {
  return database_->executeQuery(selectIdOfNames, offlineRegistryNames(std::move(appOwner), std::move(appLinkName), std::move(linkName)))
      .map([](const std::vector<SQLRow>& rows) -> std::int64_t {
        if (rows.empty()) throw Error(OfflineError::noRecordFound);
        // With several registrations of the same names this is the first row the database returns.
        // An id that is not an integer counts as no record.
        auto id = rows.front().getIf<std::int64_t>("id");
        if (!id) throw Error(OfflineError::noRecordFound);
        return *id;
      });
}

Promise<void> DBManager::deleteComponentFromOffline(std::int64_t offlineComponentID) const {
  return database_
      ->transaction(TransactionMode::immediate,
                    [offlineComponentID](SQLiteConnection& connection) {
                      // Side rows and registration go in one transaction, so a failure cannot
                      // leave recorded tables without their registration. An unknown id deletes
                      // nothing and is no error.
                      connection.execute(deleteSideRowsOfId, {offlineComponentID});
                      connection.remove(offlineRegistryTable, SQLCondition("id", SQLOperator::equal, offlineComponentID));
                    })
      .map([] {});
}

Promise<bool> DBManager::deleteOfflineAppTable(std::int64_t for_) const {
  // The registration itself stays. The answer true means that the statement ran, even if it found
  // no rows to delete.
  return database_->execute(deleteSideRowsOfId, {for_}).map([](std::int64_t) { return true; });
}

void DBManager::removeDuplicatedComponents() const {
  // Holds no reference to this manager: the block needs only the database's connection.
  database_
      ->transaction(TransactionMode::immediate,
                    [](SQLiteConnection& connection) {
                      std::set<std::tuple<std::string, std::string, std::string>> seen;
                      // The query's rows are collected before the loop starts, so deleting does
                      // not disturb the reading. Rows that cannot be read as records take no part
                      // and are left in place.
                      for (const auto& record : readableOfflineRecords(connection.query(selectAllRegistrations))) {
                        // The first row met for a name is the newest and stays: with id 7 newer
                        // than id 4 under the same names, 7 is kept and 4 is deleted.
                        if (!seen.emplace(record.appOwner, record.appLinkName, record.linkName).second) {
                          connection.execute(deleteRegistrationOfId, {record.id});
                        }
                      }
                    })
      .discardResult();
}

// When no registration has these names, the Error from recordComponentTable rejects the promise,
// so the answer is never false.
Promise<bool> DBManager::insertRecordForComponent(std::string appOwner, std::string appLinkName, std::string linkName,
                                                  std::string tableName, OfflineTableType type) const {
  return database_
      ->perform([appOwner = std::move(appOwner), appLinkName = std::move(appLinkName), linkName = std::move(linkName),
                 tableName = std::move(tableName), type](SQLiteConnection& connection) {
        recordComponentTable(connection, appOwner, appLinkName, linkName, tableName, type);
      })
      .map([] { return true; });
}

// Works on a connection handed in, so it can be one step within a block that already holds one.
// Errors are thrown to that block and not returned as a promise.
void DBManager::recordComponentTable(SQLiteConnection& connection, const std::string& appOwner,
                                     const std::string& appLinkName, const std::string& linkName,
                                     const std::string& tableName, OfflineTableType type) {
  const auto rows = connection.query(selectIdOfNames, offlineRegistryNames(appOwner, appLinkName, linkName));
  const auto id = rows.empty() ? std::nullopt : rows.front().getIf<std::int64_t>("id");
  // Nothing is inserted unless a registration with an integer id was found, so each row written
  // here belongs to an existing one.
  if (!id) throw Error(OfflineError::noRecordFound);
  // rawValue answers a view, which is copied into a string because a bound value owns its text.
  connection.execute(insertSideRow, {*id, tableName, std::string(rawValue(type))});
}

Promise<bool> DBManager::insertToOfflineAppTable(std::int64_t id, std::string tableName, std::string type) const {
  // The id and the type text are stored as given; unlike recordComponentTable, this looks up no
  // registration first.
  return database_->execute(insertSideRow, {id, std::move(tableName), std::move(type)})
      .map([](std::int64_t) { return true; });
}

}  // namespace omcore
