/*
 * Asks for CRM values in two ways: through the platform, as a page or a single record for a form
 * field, and directly from the CRM server, as one record's details. In both classes the
 * constructor builds the whole request, and `execute()` only sends it and names the reader for the
 * reply. The module type is kept from construction because the field parser needs it again when
 * the reply arrives. The direct way also depends on the SDK's configuration, which is read while
 * the request is being built.
 */
#include "omcore/lookup/CRMChoicesAPIService.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/NotConfigured.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/lookup/CoreConstants.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore {
namespace {

// Both platform constructors end here, so their requests share path, method, retry and environment
// and differ only in their parameters.
Request crmValuesRequest(const ComponentProtocol& component, Parameters parameters) {
  return Request(Request::WithPath{
      .path = URLPathConstants::crmValues(component.workSpaceName(), component.appLinkName(), component.linkName()),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::post,
      .retryForNetworkConnectionLost = true,
      .environmentInfo = component.environmentInfo(),
  });
}

// The CRM server's scheme, host and port, or why no request may go there.
Result<std::pair<std::string, std::shared_ptr<OMCoreFrameworkDelegate>>> crmServer() {
  // A missing manager and a missing delegate both count as not configured. The delegate is needed
  // twice: for the URL here and later as the request's `authService`.
  auto manager = SDKManager::shared();
  auto delegate = manager ? manager->sdkDelegate() : nullptr;
  if (!delegate) return Result<std::pair<std::string, std::shared_ptr<OMCoreFrameworkDelegate>>>::failure(
      detail::notConfigured());
  // Whatever is thrown while the configuration is read or the URL is checked becomes a failed
  // result, so the constructor that calls this gets an error to carry and not an exception.
  try {
    const auto crmURL = delegate->configuration().crmURL;
    // The same rule as for the maps server: https, or http on a loopback host.
    auto server = crmURL ? detail::mapsServerURL(*crmURL) : std::nullopt;
    // An absent URL and a refused one both end here, with the same error.
    if (!server) {
      return Result<std::pair<std::string, std::shared_ptr<OMCoreFrameworkDelegate>>>::failure(
          Error(CommonError::requestError(RequestError::invalidURL)));
    }
    // The delegate travels with the server, so the request is authorised by the same delegate that
    // named the address.
    return Result<std::pair<std::string, std::shared_ptr<OMCoreFrameworkDelegate>>>::success(
        std::make_pair(std::move(*server), std::move(delegate)));
  } catch (...) {
    return Result<std::pair<std::string, std::shared_ptr<OMCoreFrameworkDelegate>>>::failure(
        exported::errorFromCurrentException());
  }
}

}  // namespace

CRMChoicesAPIService::CRMChoicesAPIService(const ComponentProtocol& component, ModuleType crmModuleType,
                                           std::int64_t startIndex, std::string_view searchString,
                                           std::string_view formCompId)
    : customUrlRequest([&] {
        Parameters parameters;
        parameters.set(std::string(FormAPIParameterKeys::isParam), "true");
        parameters.set(std::string(FormAPIParameterKeys::perPage), std::to_string(CoreConstants::crmChoiceFetchLimit));
        // Pages count from 1 and the division drops the remainder: start index 0 gives page 1, 50
        // gives page 2, and 120 gives 120 / 50 + 1 = 3. An index inside a page asks for that whole
        // page, so a caller that does not advance in steps of 50 gets records it already has.
        parameters.set(std::string(FormAPIParameterKeys::page),
                       std::to_string(startIndex / CoreConstants::crmChoiceFetchLimit + 1));
        if (!searchString.empty()) parameters.set(std::string(FormAPIParameterKeys::word), std::string(searchString));
        if (crmModuleType == ModuleType::users) parameters.set(std::string(FormAPIParameterKeys::type), "ActiveUsers");
        parameters.set(std::string(FormAPIParameterKeys::id), std::string(formCompId));
        return crmValuesRequest(component, std::move(parameters));
      }()),
      moduleType(crmModuleType) {}

// The module type does not enter this request; it is only kept for reading the reply.
CRMChoicesAPIService::CRMChoicesAPIService(const ComponentProtocol& component, ModuleType crmModuleType,
                                           std::string_view formCompId, std::string_view crmID)
    : customUrlRequest([&] {
        Parameters parameters;
        parameters.set(std::string(FormAPIParameterKeys::crmRecordId), std::string(crmID));
        parameters.set(std::string(FormAPIParameterKeys::id), std::string(formCompId));
        return crmValuesRequest(component, std::move(parameters));
      }()),
      moduleType(crmModuleType) {}

Promise<std::vector<CRMFieldValue>> CRMChoicesAPIService::execute() const {
  // The reader holds a copy of the module type and not the service, so reading the reply does not
  // need the service to exist still.
  return detail::RequestService<std::vector<CRMFieldValue>>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::vector<CRMFieldValue>>::jsonObject(
          [module = moduleType](const JSON& reply) {
            return FieldParser::parseValuesForCRMField(JSONDictionary(reply), module);
          }),
  }.execute();
}

CRMSummaryAPIService::CRMSummaryAPIService(ModuleType crmModuleType, std::string_view crmID)
    : customUrlRequest([&] {
        // The server is looked up once, here; a configuration changed after construction does not
        // alter this request.
        auto server = crmServer();
        const bool usable = server.isSuccess();
        // A constructor has no result to return, so a failed lookup is stored as the path and
        // surfaces when the request is executed. `error()` is dereferenced only on failure and
        // `value()` is read only when `usable` is true; keep both behind that test.
        Request::Path path = usable ? Request::Path(URLPathConstants::crmSummary(std::string(rawValue(crmModuleType)),
                                                                                 std::string(crmID)))
                                    : Request::Path(Result<EncodedPath>::failure(*server.error()));
        return Request(Request::WithServerURL{
            .serverURL = usable ? server.value().first : std::string("https://invalid"),
            .path = std::move(path),
            .httpMethod = HTTPMethod::get,
            .authService = usable ? server.value().second : nullptr,
            .isAuthenticationRequired = true,
            .isLanguageRequired = false,
            .allowDeviceLocale = true,
            .retryForNetworkConnectionLost = true,
        });
      }()),
      moduleType(crmModuleType) {}

Promise<CRMFieldValue> CRMSummaryAPIService::execute() const {
  return detail::RequestService<CRMFieldValue>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<CRMFieldValue>::jsonObject([module = moduleType](const JSON& reply) {
        const auto records = JSONDictionary(reply).arrayValue<JSONDictionary>("data");
        // `front()` on an empty list is undefined behaviour, so this check has to stay ahead of
        // it. Records after the first are ignored.
        if (records.empty()) throw Error(CommonError::responseError(ResponseError::invalidJSON));
        return FieldParser::parseValueForCRMField(records.front(), module);
      }),
  }.execute();
}

}  // namespace omcore
