/*
 * The constructor turns a report and its query items into one stored request, and `execute()`
 * hands that request to the shared request service with a reader for the reply. Nothing is sent
 * before `execute()`, so a change made to the public request in between is what goes out.
 */
#include "omcore/report/services/AggregateSummaryAPIService.h"

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

// Without query items the request gets empty `Parameters`, so the optional is dereferenced only
// when set.
AggregateSummaryAPIService::AggregateSummaryAPIService(const ComponentProtocol& component,
                                                       const ReportAPIConfiguration& configuration)
    : aggregateSummaryRequest(Request(Request::WithPathAndBody{
          .path = URLPathConstants::aggregateSummary(component.workSpaceName(), component.appLinkName(),
                                                     component.linkName()),
          .parameters = configuration.queryItems ? ReportAPIConfiguration::paramsForQueryItems(*configuration.queryItems)
                                                 : Parameters(),
          .environmentInfo = component.environmentInfo(),
      })) {}

Promise<std::vector<AggregateSummaryInfo>> AggregateSummaryAPIService::execute() const {
  // The reader captures nothing, so parsing does not need this service object to be alive.
  return detail::RequestService<std::vector<AggregateSummaryInfo>>{
      .request = aggregateSummaryRequest,
      .reader = detail::ReplyReader<std::vector<AggregateSummaryInfo>>::jsonObject(
          [](const JSON& reply) { return AggregateSummaryParser(JSONDictionary(reply)).parse(); }),
  }.execute();
}

}  // namespace omcore
