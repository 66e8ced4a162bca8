/*
 * Asks the server for chosen components of one app and turns the reply into `Component` values.
 * The constructor builds the complete request, and a null application becomes a failed path inside
 * it instead of an exception. `execute` passes that request on with a reader that gives
 * `ComponentsParser` the same link names that went into the query.
 */
#include "omcore/app/ComponentsAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/ComponentsParser.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace {

// Keeps the caller's order and repeats: {"a", "b", "a"} is sent as "a,b,a", and an empty list as
// an empty text.
Request componentsRequest(const ApplicationProtocol* application, const std::vector<std::string>& componentLinkNames,
                          const std::optional<EnvironmentInfo>& environmentInfo) {
  std::string joined;
  for (std::size_t index = 0; index < componentLinkNames.size(); ++index) {
    if (index > 0) joined += ',';
    joined += componentLinkNames[index];
  }
  Parameters parameters;
  parameters.set("id_required", "true");
  parameters.set("complete", "true");
  parameters.set("components", joined);
  // Without an app there is nothing to address.
  Request::Path path = application ? Request::Path(URLPathConstants::components(application->appLinkName(),
                                                                                application->workSpaceName()))
                                   : Request::Path(Result<EncodedPath>::failure(
                                         CommonError::requestError(RequestError::invalidRequest)));
  return Request(Request::WithPathAndBody{
      .path = std::move(path),
      .parameters = std::move(parameters),
      .environmentInfo = environmentInfo,
  });
}

}  // namespace

// The request has to be built before the arguments are moved from. Members are initialised in the
// order of their declaration, so `customUrlRequest` must stay declared ahead of the others.
ComponentsAPIService::ComponentsAPIService(std::shared_ptr<const ApplicationProtocol> application,
                                           std::vector<std::string> componentLinkNames,
                                           std::optional<EnvironmentInfo> environmentInfo)
    : customUrlRequest(componentsRequest(application.get(), componentLinkNames, environmentInfo)),
      componentLinkNames(std::move(componentLinkNames)),
      application(std::move(application)),
      environmentInfo(std::move(environmentInfo)) {}

Promise<std::vector<Component>> ComponentsAPIService::execute() const {
  using R = std::vector<Component>;
  // The reader captures its own copies of the app pointer and the names, so it does not refer back
  // to this object when the reply arrives.
  return detail::RequestService<R>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<R>::jsonObject([app = application, names = componentLinkNames](const JSON& reply) {
        return ComponentsParser{JSONDictionary(reply), app, names}.parse();
      }),
  }.execute();
}

}  // namespace omcore
