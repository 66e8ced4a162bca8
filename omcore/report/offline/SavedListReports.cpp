#include "omcore/report/offline/SavedListReports.h"

#include <tuple>
#include <utility>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/platform/Error.h"
#include "omcore/report/model/ReportParser.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "omcore/storage/internal/SpaceGivenBack.h"

namespace omcore {

namespace {

const std::shared_ptr<const DBManager>& savedReportsManager(const std::shared_ptr<const DBManager>& manager) {
  if (!manager) throw Error(UsageError{"the saved list reports need a database"});
  return manager;
}

/// The page a query item asks for when the caller gives none.
OfflineReportQueryItem firstSavedReportPage() { return OfflineReportQueryItem{std::nullopt, 1, 50}; }

/// The report that owns its records table.
detail::TableOwner savedReportOwner(const ComponentProtocol& component) {
  return detail::TableOwner::report(component.workSpaceName(), component.appLinkName(), component.linkName());
}

/// Runs a statement over the report's records table only when that table was made for this
/// report: the names of another report can make the same table name ("crm" + "lead_2330" and
/// "crm_lead" + "2330"), and its records are none of this report's. Anything else fails as a
/// missing table does, with `OfflineError::noRecordFound`.
Promise<std::vector<SQLRow>> queryOwnRecords(const std::shared_ptr<const DBManager>& manager, const ListReport& report,
                                             OfflineReportStatement statement) {
  const auto& component = report.baseReport.component;
  if (!component) return Promise<std::vector<SQLRow>>::rejected(Error(OfflineError::noRecordFound));
  return manager->database().perform([records = OfflineReportHandler::tableName(*component),
                                      owner = savedReportOwner(*component),
                                      statement = std::move(statement)](SQLiteConnection& db) {
    if (!detail::GeneratedTableOwners::isOwnedBy(db, records, detail::GeneratedTableKind::reportRecords, owner)) {
      throw Error(OfflineError::noRecordFound);
    }
    return db.query(statement.sql, statement.bindings);
  });
}

}  // namespace

Promise<bool> saveReport(const std::shared_ptr<const DBManager>& manager, ListReport listReport) {
  savedReportsManager(manager);
  TableDefinition spec;
  std::vector<SQLRow> rows;
  std::optional<detail::TableOwner> owner;
  try {
    const OfflineReportHandler handler(std::move(listReport));
    spec = handler.table();
    owner = savedReportOwner(*handler.listReport().baseReport.component);
    rows.reserve(handler.listReport().records.size());
    for (const auto& record : handler.listReport().records) rows.push_back(handler.sqlRecord(record));
  } catch (const Error& error) {
    return Promise<bool>::rejected(error);
  }
  return manager->database()
      .transaction(TransactionMode::immediate,
                   [spec = std::move(spec), rows = std::move(rows), owner = std::move(*owner)](SQLiteConnection& db) {
                     // The table is the report's own, or nothing is made or written: a table of
                     // the library or of another component keeps what it holds.
                     detail::GeneratedTableOwners::claim(db, spec.name, detail::GeneratedTableKind::reportRecords, owner,
                                                         detail::reportTableTaken());
                     try {
                       db.createTable(spec);
                     } catch (const Error&) {
                       throw Error(OfflineError::createTableErrorForReport);
                     }
                     if (!rows.empty()) db.insert(spec.name, rows);
                     return true;
                   })
      .map(Promises::defaultQueue(), [](bool stored) { return stored; });
}

Promise<ListReport> fetchListReoprtMetaFromOffline(const std::shared_ptr<const DBManager>& manager,
                                                   std::shared_ptr<const ComponentProtocol> component) {
  savedReportsManager(manager);
  if (!component) throw Error(UsageError{"fetchListReoprtMetaFromOffline needs the report's component"});
  return Promise<ListReport>(Promises::defaultQueue(), [manager, component](auto resolve, auto reject) {
    const auto stored = fetchMeta(OfflineComponentMetaTable(), manager->db(), *component);
    auto reply = JSONParserUtil::jsonDictionary(stored.first);
    if (!reply) {
      reject(Error(ResponseError::invalidJSON));
      return;
    }
    const ReportParser parser{.reportDictionary = std::move(*reply), .component = component, .limit = 50};
    Report report = parser.parse();
    auto* list = report.getIf<Report::Case::list>();
    if (!list || !isReportOfKind(report, Report::Case::list)) {
      reject(Error(OfflineError::reportNotFoundOffline));
      return;
    }
    resolve(std::move(*list));
  });
}

Promise<ListReport> fetchListReportFromOffline(const std::shared_ptr<const DBManager>& manager,
                                               std::shared_ptr<const ComponentProtocol> component,
                                               std::optional<OfflineReportQueryItem> queryItem) {
  auto page = queryItem ? std::move(*queryItem) : firstSavedReportPage();
  return fetchListReoprtMetaFromOffline(manager, std::move(component))
      .then(Promises::defaultQueue(), [manager, page = std::move(page)](const ListReport& report) {
        return fetchReportWithRecords(manager, report, page);
      });
}

Promise<ListReport> fetchReportWithRecords(const std::shared_ptr<const DBManager>& manager, ListReport for_,
                                           OfflineReportQueryItem with) {
  savedReportsManager(manager);
  OfflineReportStatement select;
  auto handler = std::make_shared<const OfflineReportHandler>(for_);
  try {
    select = handler->selectQuery(with);
  } catch (const Error& error) {
    return Promise<ListReport>::rejected(error);
  }
  // The page query goes first, then the count: the database runs them in that order.
  auto rows = queryOwnRecords(manager, for_, std::move(select))
                  .recover(Promises::defaultQueue(), [](const Error&) -> std::vector<SQLRow> {
                    throw Error(OfflineError::noRecordFound);
                  });
  auto count = fetchOfflineTotalRecordCount(manager, for_, with);
  return all(rows, count).map(Promises::defaultQueue(),
                              [handler, report = std::move(for_), queryItems = std::move(with.queryItems)](
                                  const std::tuple<std::vector<SQLRow>, std::int64_t>& results) {
                                ListReport page = report;
                                page.records = handler->records(std::get<0>(results));
                                page.groups.clear();
                                page.baseReport.queryItems = queryItems;
                                page.baseReport.meta.totalRecords = std::get<1>(results);
                                page.baseReport.submeta.recordCount = std::get<1>(results);
                                return page;
                              });
}

Promise<std::int64_t> fetchOfflineTotalRecordCount(const std::shared_ptr<const DBManager>& manager,
                                                   const ListReport& for_, const OfflineReportQueryItem& with) {
  savedReportsManager(manager);
  OfflineReportStatement count;
  try {
    count = OfflineReportHandler(for_).totalRecordCount(with);
  } catch (const Error&) {
    return Promise<std::int64_t>::fulfilled(0);
  }
  return queryOwnRecords(manager, for_, std::move(count))
      .map(Promises::defaultQueue(),
           [](const std::vector<SQLRow>& rows) -> std::int64_t {
             if (rows.empty()) return 0;
             return rows.front().getIf<std::int64_t>("rows_count").value_or(0);
           })
      .recover(Promises::defaultQueue(), [](const Error&) -> std::int64_t { return 0; });
}

Promise<bool> removeSavedReport(const std::shared_ptr<const DBManager>& manager,
                                std::shared_ptr<const ComponentProtocol> component) {
  savedReportsManager(manager);
  if (!component) throw Error(UsageError{"removeSavedReport needs the report's component"});
  return Promise<bool>(Promises::defaultQueue(), [manager, component](auto resolve, auto) {
    // The records table is the handler's (owner, app and link name), never one named by the link
    // name alone, which may be another table of the library's own.
    const std::string records = OfflineReportHandler::tableName(*component);
    manager->db().transaction(TransactionMode::exclusive, [&] {
      removeMeta(OfflineComponentMetaTable(), manager->db(), *component);
      // Only a records table made for this report goes; a namesake stays with what it holds.
      detail::GeneratedTableOwners::dropOwned(manager->db(), records, savedReportOwner(*component));
    });
    resolve(true);
  }).then(Promises::defaultQueue(), [manager](bool removed) {
    // The dropped records' pages go back to the file system and the log is emptied before the
    // removal is told, as at the end of a download.
    return detail::spaceGivenBack(manager, "report", "a saved report's records")
        .map(Promises::defaultQueue(), [removed] { return removed; });
  });
}

Promise<bool> dropReportRecords(const std::shared_ptr<const DBManager>& manager,
                                std::shared_ptr<const ComponentProtocol> component) {
  savedReportsManager(manager);
  if (!component) throw Error(UsageError{"dropReportRecords needs the report's component"});
  return manager->database()
      .perform([records = OfflineReportHandler::tableName(*component),
                owner = savedReportOwner(*component)](SQLiteConnection& db) {
        detail::GeneratedTableOwners::check(db, records, detail::GeneratedTableKind::reportRecords, owner,
                                            detail::reportTableTaken());
        return detail::GeneratedTableOwners::dropOwned(db, records, owner);
      })
      .map(Promises::defaultQueue(), [](bool dropped) { return dropped; });
}

}  // namespace omcore
