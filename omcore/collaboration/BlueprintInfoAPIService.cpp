/*
 * Two requests around a record's blueprint, one that fetches it and one that executes a transition
 * from it. Each constructor only builds `customUrlRequest`; sending happens in `execute`, which
 * pairs that request with a reader for the JSON object that comes back. The ids read by the first
 * service's parser are what the second one posts.
 */
#include "omcore/collaboration/BlueprintInfoAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {
namespace {

// Gives the constructors a path that already holds a failure, so a report without component is
// refused through the request itself and the constructor need not throw.
Request::Path withoutReport() {
  return Result<EncodedPath>::failure(CommonError::requestError(RequestError::invalidRequest));
}

}  // namespace

// The component is tested separately for the path and for the environment, since both initializers
// would otherwise dereference it when absent.
BlueprintInfoAPIService::BlueprintInfoAPIService(const BaseReport& report, const Record& record)
    : customUrlRequest(Request::WithPathAndBody{
          .path = report.component ? Request::Path(URLPathConstants::blueprintInfo(
                                         report.component->workSpaceName(), report.component->appLinkName(),
                                         report.component->linkName(), record.recordID))
                                   : withoutReport(),
          .environmentInfo = report.component ? report.component->environmentInfo() : std::nullopt,
      }) {}

Promise<BlueprintInfo> BlueprintInfoAPIService::execute() const {
  return detail::RequestService<BlueprintInfo>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<BlueprintInfo>::jsonObject(
          [](const JSON& reply) { return BlueprintInfoParser(JSONDictionary(reply)).parse(); }),
  }.execute();
}

// The path names just the report; the record travels in the body as "ID". The transition and
// blueprint ids come from private `id_` fields, which this class reads as a friend, so callers
// pass whole objects taken from one parsed reply.
TransitionExcecutionAPIService::TransitionExcecutionAPIService(const BaseReport& report, const Record& record,
                                                               const Transition& transition,
                                                               const BlueprintInfo& blueprint)
    : customUrlRequest(Request::WithPathAndBody{
          .path = report.component
                      ? Request::Path(URLPathConstants::executeTransition(report.component->workSpaceName(),
                                                                          report.component->appLinkName(),
                                                                          report.component->linkName()))
                      : withoutReport(),
          .bodyParams = HTTPBody::dictionary(JSON{{"data", JSON{{"ID", record.recordID},
                                                                {"transition_id", transition.id_},
                                                                {"blueprint_id", blueprint.id_}}}}),
          .httpMethod = HTTPMethod::post,
          .environmentInfo = report.component ? report.component->environmentInfo() : std::nullopt,
      }) {}

Promise<CustomActionResponse> TransitionExcecutionAPIService::execute() const {
  return detail::RequestService<CustomActionResponse>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<CustomActionResponse>::jsonObject(
          [](const JSON& reply) { return CustomActionResponse::fromJSON(reply); }),
  }.execute();
}

}  // namespace omcore
