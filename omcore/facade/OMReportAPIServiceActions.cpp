// The report façade's views, pivot pages, counts, related records and summaries; its record
// actions, exports and audit, decryption, file downloads and location search.

#include "omcore/facade/OMReportAPIService.h"

#include <memory>
#include <utility>

#include "omcore/core/APIRunner.h"
#include "omcore/report/internal/ReportFileDownloads.h"
#include "omcore/report/services/AggregateSummaryAPIService.h"
#include "omcore/report/services/PivotComponentAPIService.h"
#include "omcore/report/services/RecordCountAPIService.h"
#include "omcore/report/services/RelatedRecordsAPI.h"
#include "omcore/report/services/AuditAPIService.h"
#include "omcore/report/services/CustomRecordSummaryExportAPI.h"
#include "omcore/report/services/DecryptionAPIService.h"
#include "omcore/report/services/RecordCustomActionAPIService.h"
#include "omcore/report/services/RecordDeletionAPIService.h"

namespace omcore {

// The pattern of the plain operations here: build a temporary service from the arguments, then let
// loadAPI run it and own the handler. The service's result type has to fit the handler's.
void OMReportAPIService::fetchView(const ReportInfo& for_, ResultCompletion<ComponentData> completionHandler) {
  loadAPI(ViewAPIService(for_), std::move(completionHandler));
}

void OMReportAPIService::fetchPivotUrl(const ReportInfo& for_, ResultCompletion<std::string> completionHandler) {
  loadAPI(PivotComponentAPIService(for_), std::move(completionHandler));
}

void OMReportAPIService::fetchTotalRecordsCount(const ReportInfo& for_, const ReportAPIConfiguration& with,
                                                ResultCompletion<std::int64_t> completionHandler) {
  loadAPI(RecordCountAPIService(for_, with), std::move(completionHandler));
}

void OMReportAPIService::fetchRelatedReport(const std::string& forRecordID, const ReportInfo& withBase,
                                            const DataBlock& and_, const ReportAPIConfiguration& apiConfig,
                                            ResultCompletion<ListReport> completionHandler) {
  // Starts at record 1 and asks for 50; apiConfig supplies the rest of the query.
  // loadMoreRecordsInRelatedReport relies on this numbering from 1.
  const ListReportAPIConfiguration page(ListReportAPIConfiguration::FetchMode::online(1, 50), apiConfig);
  loadAPI(RelatedRecordsAPI(std::make_shared<const ReportInfo>(withBase), forRecordID, and_, page),
          std::move(completionHandler));
}

// Keeps no cursor: the position comes from shown alone, so the host must pass all the records
// merged so far. Given just the second page of 50, it would compute 51 and fetch that page again.
// The record, data block and configuration should be those of the first fetch, or the position
// counts into a different result.
void OMReportAPIService::loadMoreRecordsInRelatedReport(const ListReport& shown, const std::string& forRecordID,
                                                        const ReportInfo& withBase, const DataBlock& and_,
                                                        const ReportAPIConfiguration& apiConfig,
                                                        ResultCompletion<ListReport> completionHandler) {
  // With 50 records shown, from is 51 and the page covers 51 to 100; with 30 it is 31; with none
  // it is 1, the same as the first page. The count has to fit an int.
  const int from = static_cast<int>(shown.records.size()) + 1;
  const ListReportAPIConfiguration page(ListReportAPIConfiguration::FetchMode::online(from, 50), apiConfig);
  loadAPI(RelatedRecordsAPI(std::make_shared<const ReportInfo>(withBase), forRecordID, and_, page),
          std::move(completionHandler));
}

void OMReportAPIService::fetchAggregateSummaryInfo(
    std::shared_ptr<const ComponentProtocol> component, const ReportAPIConfiguration& configuration,
    ResultCompletion<std::vector<AggregateSummaryInfo>> completionHandler) {
  // The service is built from a reference, so a null component cannot reach its constructor. An
  // empty pointer of the same service type goes to loadAPI instead, which leaves the answer to the
  // runner and gives this case no second way of calling the handler.
  if (!component) {
    loadAPI(std::shared_ptr<AggregateSummaryAPIService>(), std::move(completionHandler));
    // Without this return the null component would be dereferenced below.
    return;
  }
  loadAPI(AggregateSummaryAPIService(*component, configuration), std::move(completionHandler));
}

// Leaves the loadAPI call to the helper, because a search without a geocoding key or a usable URL
// must be refused before any service runs.
void OMReportAPIService::fetchLocations(const std::string& forSearchText, std::int64_t limit,
                                        ResultCompletion<std::vector<LocationInfo>> completionHandler) {
  detail::searchLocations(forSearchText, limit, std::move(completionHandler));
}

// Chosen over the other downloadMedia by the type of the first argument: a RecordValue carries its
// own URL and properties, while the text overload needs them from the caller.
void OMReportAPIService::downloadMedia(const RecordValue& from, ResultCompletion<Data> completionHandler) {
  detail::downloadRecordValueFile(from, std::move(completionHandler));
}

// The record id is left unnamed because nothing reads it; two calls with the same value and
// different ids do the same work.
void OMReportAPIService::downloadImage(const RecordValue& from, const std::string& /*recordId*/,
                                       ResultCompletion<Data> completionHandler) {
  detail::downloadRecordValueFile(from, std::move(completionHandler));
}

// Passes the optional on untouched, so the helper decides between the download endpoint and the
// plain link. An empty optional is therefore a real choice and not a missing argument.
void OMReportAPIService::downloadMedia(const std::string& from,
                                       const std::optional<FileDownloadAPIServiceProperties>& using_,
                                       ResultCompletion<Data> completionHandler) {
  detail::downloadReportFile(from, using_, std::move(completionHandler));
}

void OMReportAPIService::downloadSubFormImage(const std::string& from, ResultCompletion<Data> completionHandler) {
  detail::downloadSubFormFile(from, std::move(completionHandler));
}

// The service takes report, records, workflow, while this method takes the workflow first; keep
// the order in mind when changing either signature.
void OMReportAPIService::performCustomAction(const std::string& workFlowLinkName,
                                             const std::vector<std::string>& onRecordIDs, const ReportInfo& in,
                                             ResultCompletion<CustomActionResponse> completionHandler) {
  loadAPI(RecordCustomActionAPIService(in, onRecordIDs, workFlowLinkName), std::move(completionHandler));
}

void OMReportAPIService::deleteRecords(const std::vector<std::string>& withRecordIDs, const ReportInfo& in,
                                       ResultCompletion<DeleteResponse> completionHandler) {
  // The service wants shared ownership of the descriptor, so the caller's object is copied and
  // need not outlive the call.
  loadAPI(RecordDeletionAPIService(std::make_shared<const ReportInfo>(in), withRecordIDs),
          std::move(completionHandler));
}

void OMReportAPIService::duplicateRecords(const std::vector<std::string>& withRecordIDs, const ReportInfo& in,
                                          ResultCompletion<bool> completionHandler) {
  loadAPI(RecordDuplicationAPIService(in, withRecordIDs), std::move(completionHandler));
}

// The option and both configurations arrive by value and are moved on, so a caller's later changes
// to its own objects do not reach the export. The descriptor comes by reference and is copied
// instead.
void OMReportAPIService::exportReport(const ReportInfo& for_, ReportExportAPI::ActionType withOption,
                                      ReportAPIConfiguration reportConfig, ExportConfiguration exportConfig,
                                      ResultCompletion<Data> completionHandler) {
  loadAPI(ReportExportAPI(std::make_shared<const ReportInfo>(for_), std::move(withOption), std::move(reportConfig),
                          std::move(exportConfig)),
          std::move(completionHandler));
}

// Both optionals go through as they are, so an unset hasPrintTemplate stays distinct from false
// and the service can tell them apart.
void OMReportAPIService::exportCustomRecordSummary(const std::string& forRecordID, const ReportInfo& ofReport,
                                                   std::optional<bool> hasPrintTemplate,
                                                   std::optional<AuditActionType> actionType,
                                                   ResultCompletion<Data> completionHandler) {
  loadAPI(CustomRecordSummaryExportAPI(ofReport, forRecordID, hasPrintTemplate, actionType),
          std::move(completionHandler));
}

// Just the number of records is passed on, not their contents or ids: three records give 3, and an
// empty vector gives 0 and still starts the call. Unlike the operations that pass the descriptor
// itself, this one uses its full component.
void OMReportAPIService::auditLog(AuditActionType action, const ReportInfo& in, const std::vector<Record>& for_,
                                  const ReportAPIConfiguration& apiConfig, ResultCompletion<bool> completionHandler) {
  loadAPI(AuditAPIService(in.component(), action, static_cast<std::int64_t>(for_.size()), apiConfig),
          std::move(completionHandler));
}

// Both the value and its record are needed to build the request. The component pointer is moved
// into the service without being dereferenced here.
void OMReportAPIService::decryptValue(const RecordValue& for_, const Record& in,
                                      std::shared_ptr<const ComponentProtocol> ofReport,
                                      ResultCompletion<RecordValue> completionHandler) {
  loadAPI(DecryptionAPIService(for_, in, std::move(ofReport)), std::move(completionHandler));
}

}  // namespace omcore
