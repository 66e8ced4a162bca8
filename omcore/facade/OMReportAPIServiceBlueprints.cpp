// The report façade's push switch and blueprint transitions.

#include "omcore/facade/OMReportAPIService.h"

#include <utility>

#include "omcore/collaboration/BlueprintInfoAPIService.h"
#include "omcore/collaboration/MobileNotificationAPI.h"
#include "omcore/core/APIRunner.h"

namespace omcore {

// The flag picks the action sent for the report: true asks for enable, false for disable. The
// handler is moved into loadAPI, which delivers the answer, so it must not be used after the call.
void OMReportAPIService::pushNotification(bool shouldEnable, const ReportInfo& for_,
                                          ResultCompletion<bool> completionHandler) {
  loadAPI(MobileNotificationAPI(for_, shouldEnable ? MobileNotificationAPI::Action::enable
                                                   : MobileNotificationAPI::Action::disable),
          std::move(completionHandler));
}

// The request is built from both the report and the record, since the blueprint is asked for one
// record of that report.
void OMReportAPIService::fetchBlueprintInfo(const BaseReport& report, const Record& record,
                                            ResultCompletion<BlueprintInfo> completionHandler) {
  loadAPI(BlueprintInfoAPIService(report, record), std::move(completionHandler));
}

void OMReportAPIService::executeTransition(const Transition& transition, const BlueprintInfo& of, const Record& in,
                                           const BaseReport& report,
                                           ResultCompletion<CustomActionResponse> completionHandler) {
  // The service takes its arguments in another order than this method: report, record, transition,
  // then blueprint. Keep the two orders in mind when changing either signature.
  loadAPI(TransitionExcecutionAPIService(report, in, transition, of), std::move(completionHandler));
}

}  // namespace omcore
