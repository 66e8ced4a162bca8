#include "omcore/app/ComponentsAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/ComponentsParser.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/URLPathConstants.h"

namespace omcore {

namespace {

detail::PreparedRequest componentsRequest(const ApplicationProtocol* application,
                                          const std::vector<std::string>& componentLinkNames,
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
  std::string link = application ? application->appLinkName() : std::string();
  std::string workSpace = application ? application->workSpaceName() : std::string();
  return detail::appRequest({
      .encodedPath = [link, workSpace] { return URLPathConstants::components(link, workSpace).getPath(); },
      .parameters = std::move(parameters),
      .isLanguageRequired = true,
      .allowDeviceLocale = true,
      .retryForNetworkConnectionLost = false,
      .environmentInfo = environmentInfo,
  });
}

}  // namespace

ComponentsAPIService::ComponentsAPIService(std::shared_ptr<const ApplicationProtocol> application,
                                           std::vector<std::string> componentLinkNames,
                                           std::optional<EnvironmentInfo> environmentInfo)
    : ComponentsAPIService(componentsRequest(application.get(), componentLinkNames, environmentInfo), application,
                           componentLinkNames, environmentInfo) {}

ComponentsAPIService::ComponentsAPIService(detail::PreparedRequest prepared,
                                           std::shared_ptr<const ApplicationProtocol> application,
                                           std::vector<std::string> componentLinkNames,
                                           std::optional<EnvironmentInfo> environmentInfo)
    : customUrlRequest(std::move(prepared.request)),
      componentLinkNames(std::move(componentLinkNames)),
      application(std::move(application)),
      environmentInfo(std::move(environmentInfo)),
      buildError_(std::move(prepared.pathError)) {
  if (!this->application) buildError_ = Error(CommonError::requestError(RequestError::invalidRequest));
}

Promise<std::vector<Component>> ComponentsAPIService::execute() const {
  using R = std::vector<Component>;
  if (buildError_) return Promise<R>::rejected(*buildError_);
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchDataWithHTTPResponse(customUrlRequest, customUrlRequest.retryForNetworkConnectionLost)
      .map([app = application, names = componentLinkNames](const HTTPDataResponse& reply) {
        return ComponentsParser{JSONDictionary(detail::replyObject(reply.data)), app, names}.parse();
      });
}

}  // namespace omcore
