/*
 * Sets up the GET request for one record's summary document in the constructor and keeps it in a
 * public field, from which execute sends a copy and lets exportReplyBody judge the reply before
 * its bytes are handed out.
 */
#include "omcore/report/services/CustomRecordSummaryExportAPI.h"

#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/URLSession.h"
#include "omcore/report/internal/FileReply.h"

namespace omcore {

CustomRecordSummaryExportAPI::CustomRecordSummaryExportAPI(const ComponentProtocol& report, const std::string& recordID,
                                                           std::optional<bool> hasPrintTemplate,
                                                           std::optional<AuditActionType> actionType)
    : customUrlRequest([&] {
        Parameters parameters;
        // Comparing the optional itself with true leaves the item out for an empty optional and
        // for a held false alike; a mere presence test would send "true" for false as well.
        if (hasPrintTemplate == true) parameters.set("isPrintTemplate", "true");
        if (actionType) parameters.set("actiontype", std::string(rawValue(*actionType)));
        parameters.set("isPDFDownload", "true");
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::recordSummary(report.workSpaceName(), report.appLinkName(), report.linkName(),
                                                    recordID),
            .parameters = std::move(parameters),
            .httpMethod = HTTPMethod::get,
            .environmentInfo = report.environmentInfo(),
        });
      }()) {}

Promise<Data> CustomRecordSummaryExportAPI::execute() const {
  Request request = customUrlRequest;
  // The file download limit is set on a copy, so customUrlRequest stays as built and execute can
  // remain const and be called again.
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  return detail::RequestService<Data>{
      .request = std::move(request),
      .reader = detail::ReplyReader<Data>::response(&detail::exportReplyBody),
  }.execute();
}

}  // namespace omcore
