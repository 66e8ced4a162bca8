#include "omcore/facade/OMFormAPIService.h"

#include <utility>

#include "omcore/core/APIRunner.h"
#include "omcore/reference/FormMapsAPIService.h"
#include "omcore/reference/FormMapsFindLocationAPIService.h"
#include "omcore/reference/FormMapsSearchAPIService.h"
#include "omcore/rules/RulesExecutor.h"

namespace omcore {

namespace {

/// Runs a maps service, or, when its request could not be built (the service never throws and
/// keeps the reason instead), answers that reason at once, nothing sent.
template <class Service>
void runMapsService(Service service, ResultCompletion<typename Service::ResultType> completionHandler) {
  if (const auto& problem = service.customUrlRequest.buildError()) {
    detail::deliverResult(completionHandler, Result<typename Service::ResultType>::failure(*problem));
    return;
  }
  loadAPI(std::move(service), std::move(completionHandler));
}

}  // namespace

void OMFormAPIService::executeFieldAction(const std::string& forFieldLinkName, const Form& form,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  detail::deliverOutcome(RulesExecutor::executeRules(forFieldLinkName, form), std::move(completionHandler));
}

void OMFormAPIService::fetchAddress(double forLatitude, double andLongitude, const std::string& apiKey,
                                    ResultCompletion<AddressMapInfo> completionHandler) {
  runMapsService(FormMapsAPIService(forLatitude, andLongitude, apiKey), std::move(completionHandler));
}

void OMFormAPIService::fetchAddress(const AddressElements& forAddressElements, const std::string& apiKey,
                                    ResultCompletion<AddressMapInfo> completionHandler) {
  runMapsService(FormMapsFindLocationAPIService(forAddressElements, apiKey), std::move(completionHandler));
}

void OMFormAPIService::fetchAddresses(const std::string& forSearchString, const std::string& limit,
                                      const std::optional<std::string>& countryCode,
                                      ResultCompletion<std::vector<AddressMapInfo>> completionHandler) {
  runMapsService(FormMapsSearchAPIService(limit, forSearchString, countryCode), std::move(completionHandler));
}

}  // namespace omcore
