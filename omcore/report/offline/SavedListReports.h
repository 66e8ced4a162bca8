#pragma once

// List reports saved for offline use: the records of each page in the report's records table
// (OfflineReportHandler), the report's metadata in the component meta table, read back page by page
// with the count of matching records, and removed whole.
//
// They are the database owner's operations, written as free functions of the same names whose
// first argument is that owner (as in app/OfflineComponentStore.h). A null manager is a
// `UsageError`, thrown at the call. Every promise settles once, on the promise library's default
// queue.

#include <cstdint>
#include <memory>
#include <optional>

#include "omcore/app/Component.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/offline/OfflineReportHandler.h"
#include "omcore/storage/DBManager.h"

namespace omcore {

/// Adds the records of one page to the report's records table, creating the table when it is
/// missing (an existing one keeps its rows), in one transaction: true when stored. A page without
/// records creates the table and answers true. A report without a component, or whose names cannot
/// make the table, rejects with `SQLiteError::invalidIdentifier` (or `invalidDefinition` for a
/// repeated column) before anything is written; a table that cannot be created rejects with
/// `OfflineError::createTableErrorForReport`, and a failing insert with its storage error, nothing
/// of the page stored. The records table is recorded as the report's when it is made; a name that
/// is one of the library's tables, another component's, or a table the library did not make for
/// this report is refused with `OfflineError::createTableErrorForReport` before anything is
/// created or written.
OMCORE_API Promise<bool> saveReport(const std::shared_ptr<const DBManager>& manager, ListReport listReport);

/// The report described by its stored metadata, without records, read with `component` and a page
/// size of 50. Rejects with `OfflineError::noRecordFound` when nothing is stored for the component
/// (its meta key holding another component's row among them),
/// with `ResponseError::invalidJSON` when the stored bytes are no JSON object, with the report
/// parser's error when they do not read, and with `OfflineError::reportNotFoundOffline` when they
/// describe another kind of report (as read or as stated).
OMCORE_API Promise<ListReport> fetchListReoprtMetaFromOffline(const std::shared_ptr<const DBManager>& manager,
                                                              std::shared_ptr<const ComponentProtocol> component);

/// The metadata report, then one page of it (`fetchReportWithRecords`); without a query item the
/// first 50 records in stored order.
OMCORE_API Promise<ListReport> fetchListReportFromOffline(const std::shared_ptr<const DBManager>& manager,
                                                          std::shared_ptr<const ComponentProtocol> component,
                                                          std::optional<OfflineReportQueryItem> queryItem);

/// A copy of `for_` with the page's records, the query item's `queryItems`, and the number of
/// matching records (without paging) in both `baseReport.meta.totalRecords` and
/// `baseReport.submeta.recordCount`. Only a records table made for the report's own names is read:
/// a page query that fails, or a table that is not recorded as this report's (another report's
/// names can make the same table name), rejects with `OfflineError::noRecordFound`; a query item
/// whose columns cannot be named rejects with `SQLiteError::invalidIdentifier`.
OMCORE_API Promise<ListReport> fetchReportWithRecords(const std::shared_ptr<const DBManager>& manager, ListReport for_,
                                                      OfflineReportQueryItem with);

/// The number of stored records matching the query item's search and filters; 0 when the count
/// cannot be read (no table, a table not recorded as this report's, a failing statement).
OMCORE_API Promise<std::int64_t> fetchOfflineTotalRecordCount(const std::shared_ptr<const DBManager>& manager,
                                                              const ListReport& for_, const OfflineReportQueryItem& with);

/// Forgets a saved report in one exclusive transaction: its meta row (a row of its key that another
/// component wrote stays) and its records table (`OfflineReportHandler::tableName` of the
/// component) when that table was made for this report (a namesake of the library or of another
/// component stays). A report never saved answers true. Then, before it answers, the database gives
/// the dropped records' space back and empties its log (`DBManager::reclaimSpace`; a failure to
/// is a warning from "report"), so a removed report leaves the files no larger than before it was
/// saved. A failure of the removal rolls both back and rejects with the storage error.
OMCORE_API Promise<bool> removeSavedReport(const std::shared_ptr<const DBManager>& manager,
                                           std::shared_ptr<const ComponentProtocol> component);

/// Drops the report's records table before a fresh download: true when the report's own table was
/// dropped, false when there was none. A name that is one of the library's tables, another
/// component's, or a table the library did not make for this report rejects with
/// `OfflineError::createTableErrorForReport`, nothing dropped.
OMCORE_API Promise<bool> dropReportRecords(const std::shared_ptr<const DBManager>& manager,
                                           std::shared_ptr<const ComponentProtocol> component);

}  // namespace omcore
