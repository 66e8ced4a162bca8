/*
 * The constructor folds the audit entry and the report's current query into the parameters of one
 * stored POST request, and `execute()` sends it and reduces the reply to a yes or no through
 * `detail::auditAccepted`.
 */
#include "omcore/report/services/AuditAPIService.h"

#include <string>

#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/report/internal/ReportReplies.h"

namespace omcore {

AuditAPIService::AuditAPIService(const ComponentProtocol& report, AuditActionType action, std::int64_t recordCount,
                                 const ReportAPIConfiguration& apiConfig)
    : customUrlRequest([&] {
        // The parameters need several statements, hence the lambda called on the spot; its
        // references are used only during construction.
        Parameters parameters;
        parameters.set("actiontype", std::string(rawValue(action)));
        parameters.set("record_count", std::to_string(recordCount));
        // Both query parts are optional: with neither, a print of 3 records contributes just
        // "actiontype" = "print" and "record_count" = "3".
        if (apiConfig.queryItems) {
          parameters.appendParameters(ReportAPIConfiguration::paramsForQueryItems(*apiConfig.queryItems));
        }
        if (apiConfig.queryString) {
          parameters.appendParameters(ReportAPIConfiguration::paramsForQueryString(*apiConfig.queryString));
        }
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::reportAudit(report.workSpaceName(), report.appLinkName(), report.linkName()),
            .parameters = std::move(parameters),
            .httpMethod = HTTPMethod::post,
            .environmentInfo = report.environmentInfo(),
        });
      }()) {}

Promise<bool> AuditAPIService::execute() const {
  return detail::RequestService<bool>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<bool>::jsonObject(&detail::auditAccepted),
  }.execute();
}

}  // namespace omcore
