#pragma once

#include <functional>
#include <optional>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/services/ReportAPIConfiguration.h"
// The operations of OMReportAPIServiceActions.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "omcore/collaboration/BlueprintInfo.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/media/ARCacher.h"
#include "omcore/media/ARReportServices.h"
#include "omcore/platform/Data.h"
#include "omcore/report/model/AggregateSummary.h"
#include "omcore/report/model/Layout.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/RecordValue.h"
#include "omcore/report/services/AuditActionType.h"
#include "omcore/report/services/CustomActionResponse.h"
#include "omcore/report/services/ExportConfiguration.h"
#include "omcore/report/services/FileDownloadAPIServiceProperties.h"
#include "omcore/report/services/RecordDeletionAPIService.h"
#include "omcore/report/services/ReportExportAPI.h"
#include "omcore/report/services/ReportMapsAPIService.h"
#include "omcore/report/services/ViewAPIService.h"

namespace omcore {

/// The host's entry to reports. Every operation creates one request service for the call, runs it
/// through the runner and hands the outcome to the completion handler exactly once, on the promise
/// library's default queue, never inside the call: `success` with the value, or `failure` with the
/// service's or transport's error unchanged. The façade keeps no state.
class OMCORE_API OMReportAPIService {
 public:
  OMReportAPIService() = delete;

  /// A completion of the cache reads: the value, or nothing.
  template <class T>
  using CacheCompletion = std::function<void(std::optional<T>)>;

  /// One page of a list report (also summary, grid and spreadsheet) through `ReportAPIService`
  /// with the descriptor's full component (`reportInfo.component()`). With `shouldCacheResponse`
  /// the page's reply is stored under the report's metadata key once it has been read, replacing
  /// the earlier one. A reply of another kind fails with `ReportError::invalidReportType`: one the
  /// descriptor's type reads as another kind, and one whose meta states another kind (a kanban
  /// board or a map asked for as a list). A summary, grid or spreadsheet is a list.
  static void fetchListReport(const ReportInfo& reportInfo, const ListReportAPIConfiguration& configuration,
                              ResultCompletion<ListReport> completionHandler, bool shouldCacheResponse = false);
  /// One month of a calendar (or timeline) report, with the descriptor itself as the component.
  /// Another kind (as read, or as the reply's meta states it) fails with
  /// `ReportError::invalidReportType`.
  static void fetchCalendarReport(const ReportInfo& reportInfo, const CalendarReportAPIConfiguration& configuration,
                                  ResultCompletion<CalendarReport> completionHandler);
  /// A map report around a position, with the descriptor itself as the component. Another kind
  /// (as read, or as the reply's meta states it) fails with `ReportError::invalidReportType`.
  static void fetchMapReport(const ReportInfo& reportInfo, const MapReportAPIConfiguration& configuration,
                             ResultCompletion<MapReport> completionHandler);
  /// One page of a kanban board, with the descriptor itself as the component. Another kind (as
  /// read, or as the reply's meta states it) fails with `ReportError::invalidReportType`.
  static void fetchKanbanReport(const ReportInfo& reportInfo, const KanbanReportAPIConfiguration& configuration,
                                ResultCompletion<KanbanReport> completionHandler);

  /// The list report stored by `fetchListReport(..., shouldCacheResponse: true)` for the same
  /// owner, app and link name (whatever the environment of either descriptor), read again with the
  /// descriptor's full component. Answers once on the default queue, with nothing when there is
  /// no row, the bytes are no JSON object, they do not read, or the report is another kind (as
  /// read, or as its meta states it).
  static void fetchListReportFromCache(const ReportInfo& reportInfo, CacheCompletion<ListReport> completionHandler);

  // --- Views, pivot pages, counts, related records, summaries (OMReportAPIServiceActions.cpp) --

  /// `ViewAPIService`: whether the server shows a report (with its first page), a pivot page or a
  /// component that needs more (a map asking for a position).
  static void fetchView(const ReportInfo& for_, ResultCompletion<ComponentData> completionHandler);
  /// `PivotComponentAPIService`: the address of the pivot page.
  static void fetchPivotUrl(const ReportInfo& for_, ResultCompletion<std::string> completionHandler);
  /// `RecordCountAPIService`: the records of the report under the configuration's query state.
  static void fetchTotalRecordsCount(const ReportInfo& for_, const ReportAPIConfiguration& with,
                                     ResultCompletion<std::int64_t> completionHandler);
  /// `RelatedRecordsAPI`: the first page (from 1, 50 records) of the records a data block shows
  /// for a record of the base report.
  static void fetchRelatedReport(const std::string& forRecordID, const ReportInfo& withBase, const DataBlock& and_,
                                 const ReportAPIConfiguration& apiConfig,
                                 ResultCompletion<ListReport> completionHandler);
  /// The next page of those related records: from the number of records `shown` holds plus one,
  /// 50 records. The handler gets the new page alone; merging it is the host's business.
  static void loadMoreRecordsInRelatedReport(const ListReport& shown, const std::string& forRecordID,
                                             const ReportInfo& withBase, const DataBlock& and_,
                                             const ReportAPIConfiguration& apiConfig,
                                             ResultCompletion<ListReport> completionHandler);
  /// `AggregateSummaryAPIService`: the column summaries of the report's records.
  static void fetchAggregateSummaryInfo(std::shared_ptr<const ComponentProtocol> component,
                                        const ReportAPIConfiguration& configuration,
                                        ResultCompletion<std::vector<AggregateSummaryInfo>> completionHandler);

  // --- Record actions, exports and audit, decryption, file downloads, location search ---------
  // (OMReportAPIServiceActions.cpp). Each runs one service with the runner and answers once on
  // the promise library's default queue, except where said: a download that is answered from the
  // image and file cache, and a call refused before anything is sent, answer on the caller's
  // thread before returning.

  /// `ReportMapsAPIService` with the limit as decimal text and the host's geocoding key
  /// (`MintaraConfiguration::mapsAPIKey`); without a key, or without a usable maps URL, it fails
  /// at once with `CommonError::requestError(invalidURL)`, nothing sent.
  static void fetchLocations(const std::string& forSearchText, std::int64_t limit,
                             ResultCompletion<std::vector<LocationInfo>> completionHandler);
  /// The file of a record value (a value that is no file fails at once with
  /// `ReportError::invalidRecordValue`), as `downloadMedia(url, properties)` with its URL and
  /// download properties.
  static void downloadMedia(const RecordValue& from, ResultCompletion<Data> completionHandler);
  /// The same; the record id is not needed.
  static void downloadImage(const RecordValue& from, const std::string& recordId,
                            ResultCompletion<Data> completionHandler);
  /// From the image and file cache when it holds the URL's bytes, else downloaded (with
  /// properties through the report's download endpoint with the token; without, the link itself
  /// without the token) and kept there. A status outside 200-299 fails with `HTTPStatusError` and
  /// nothing is cached. With properties a link without host (a path on the platform) is taken too,
  /// since only its file name is sent; without, only http and https links with a host are fetched.
  static void downloadMedia(const std::string& from, const std::optional<FileDownloadAPIServiceProperties>& using_,
                            ResultCompletion<Data> completionHandler);
  /// A subform image: as `downloadMedia`, the URL's path and query going to the configured
  /// platform server with the token (a path without host is taken too).
  static void downloadSubFormImage(const std::string& from, ResultCompletion<Data> completionHandler);

  // --- AR values of records (OMReportAPIServiceAR.cpp) -------------------------------------------

  /// The model's scene of a record's AR value (`ARDownloadAPIService` in model mode): from the AR
  /// cache without a request when it holds it, else downloaded and stored through `using_` (held
  /// weakly), which unpacks the archive.
  static void downloadARModel(const RecordARData& for_, std::shared_ptr<ARCacherDelegate> using_,
                              ResultCompletion<Data> completionHandler);
  /// The thumbnail of a record's AR value. A kept one answers `success` at once, inside this call,
  /// nothing sent; otherwise it is downloaded (`ARDownloadAPIService` in thumbnail mode) and kept
  /// under the SHA-256 of its key, never the key as a path. A status outside 200-299 fails with
  /// `HTTPStatusError` and keeps nothing; bytes that cannot be kept still answer `success`.
  static void downloadARThumbnail(const RecordARData& for_, ResultCompletion<Data> completionHandler);
  /// The tags placed on the model of a record's AR value and its render details
  /// (`ARDetailsAPIService`).
  static void fetchARDetails(const RecordARData& arData, ResultCompletion<ARModelAnnotations> completionHandler);
  /// `RecordCustomActionAPIService` for the report, the records and the action's workflow.
  static void performCustomAction(const std::string& workFlowLinkName, const std::vector<std::string>& onRecordIDs,
                                  const ReportInfo& in, ResultCompletion<CustomActionResponse> completionHandler);
  /// `RecordDeletionAPIService`; ids that are not plain fail with `RequestError::invalidRequest`.
  static void deleteRecords(const std::vector<std::string>& withRecordIDs, const ReportInfo& in,
                            ResultCompletion<DeleteResponse> completionHandler);
  /// `RecordDuplicationAPIService`.
  static void duplicateRecords(const std::vector<std::string>& withRecordIDs, const ReportInfo& in,
                               ResultCompletion<bool> completionHandler);
  /// `ReportExportAPI` with the four values: the exported file's bytes.
  static void exportReport(const ReportInfo& for_, ReportExportAPI::ActionType withOption,
                           ReportAPIConfiguration reportConfig, ExportConfiguration exportConfig,
                           ResultCompletion<Data> completionHandler);
  /// `CustomRecordSummaryExportAPI`: the record's summary page or print template as a PDF.
  static void exportCustomRecordSummary(const std::string& forRecordID, const ReportInfo& ofReport,
                                        std::optional<bool> hasPrintTemplate, std::optional<AuditActionType> actionType,
                                        ResultCompletion<Data> completionHandler);
  /// `AuditAPIService` for the report's full component, the action and the number of records.
  static void auditLog(AuditActionType action, const ReportInfo& in, const std::vector<Record>& for_,
                       const ReportAPIConfiguration& apiConfig, ResultCompletion<bool> completionHandler);
  /// `DecryptionAPIService`: the field's plain value, to put in place of the one the host has.
  static void decryptValue(const RecordValue& for_, const Record& in, std::shared_ptr<const ComponentProtocol> ofReport,
                           ResultCompletion<RecordValue> completionHandler);

  // --- Push switch and blueprints (OMReportAPIServiceBlueprints.cpp) -----------------------------

  /// `MobileNotificationAPI`: switches the report's push notifications on (`shouldEnable`) or off;
  /// `true` when the server did, `false` when it refused.
  static void pushNotification(bool shouldEnable, const ReportInfo& for_, ResultCompletion<bool> completionHandler);
  /// `BlueprintInfoAPIService`: the record's current stage and the transitions it offers now.
  static void fetchBlueprintInfo(const BaseReport& report, const Record& record,
                                 ResultCompletion<BlueprintInfo> completionHandler);
  /// `TransitionExcecutionAPIService`: runs the transition (from `of`, as fetched) on the record;
  /// the reply's follow-up tasks.
  static void executeTransition(const Transition& transition, const BlueprintInfo& of, const Record& in,
                                const BaseReport& report, ResultCompletion<CustomActionResponse> completionHandler);
};

}  // namespace omcore
