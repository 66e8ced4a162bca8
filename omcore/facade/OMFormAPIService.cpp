#include "omcore/facade/OMFormAPIService.h"

#include <utility>

#include "omcore/core/APIRunner.h"
#include "omcore/formservices/AddFormMetaAPIService.h"
#include "omcore/formservices/BulkEditFormMetaAPIService.h"
#include "omcore/formservices/EditFormMetaAPIService.h"
#include "omcore/formservices/FormSubmitV2APIService.h"
#include "omcore/formservices/ViewAddFormMetaAPIService.h"
#include "omcore/lookup/LookupAPIServiceV2.h"
#include "omcore/workflow/FormOnLoadAPIService.h"
#include "omcore/reference/FormMapsAPIService.h"
#include "omcore/reference/FormMapsFindLocationAPIService.h"
#include "omcore/reference/FormMapsSearchAPIService.h"
#include "omcore/rules/RulesExecutor.h"
#include "omcore/storage/AdvancedLookupTables.h"
#include "omcore/storage/DBManager.h"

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

void OMFormAPIService::fetch(const FormInfo& for_, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(AddFormMetaAPIService(std::make_shared<FormInfo>(for_), true, false), std::move(completionHandler));
}

void OMFormAPIService::fetch(const FormInfo& for_, std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(AddFormMetaAPIService(std::make_shared<FormInfo>(for_), true, false, delegate), std::move(completionHandler));
}

void OMFormAPIService::fetch(const std::string& forReportLinkName, const FormInfo& formInfo,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(ViewAddFormMetaAPIService(std::make_shared<FormInfo>(formInfo), forReportLinkName, true),
          std::move(completionHandler));
}

void OMFormAPIService::fetch(const std::string& forReportLinkName, const FormInfo& formInfo,
                             std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(ViewAddFormMetaAPIService(std::make_shared<FormInfo>(formInfo), forReportLinkName, true, delegate),
          std::move(completionHandler));
}

void OMFormAPIService::fetch(const std::string& forRecordID, const std::string& reportLinkName,
                             const FormInfo& formInfo, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(EditFormMetaAPIService(std::make_shared<FormInfo>(formInfo), FormAccessType::editForm, reportLinkName,
                                 forRecordID, true),
          std::move(completionHandler));
}

void OMFormAPIService::fetch(const std::string& forRecordID, const std::string& reportLinkName,
                             const FormInfo& formInfo, std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(EditFormMetaAPIService(std::make_shared<FormInfo>(formInfo), FormAccessType::editForm, reportLinkName,
                                 forRecordID, true, delegate),
          std::move(completionHandler));
}

void OMFormAPIService::fetch(const LookUpAPIConfiguration& for_, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(LookupAPIServiceV2(for_), std::move(completionHandler));
}

void OMFormAPIService::fetch(const LookUpAPIConfiguration& for_,
                             std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(LookupAPIServiceV2(for_, delegate), std::move(completionHandler));
}

void OMFormAPIService::fetch(const ReportInfo& forBulkEditingRecordsIn, const std::string& formLinkName,
                             ResultCompletion<Form> completionHandler) {
  loadAPI(BulkEditFormMetaAPIService(std::make_shared<ReportInfo>(forBulkEditingRecordsIn), formLinkName),
          std::move(completionHandler));
}

void OMFormAPIService::fetch(const ReportInfo& forBulkEditingRecordsIn,
                             const std::shared_ptr<FormOnUserInputResponseProtocol>& /*delegate*/,
                             const std::string& formLinkName, ResultCompletion<Form> completionHandler) {
  fetch(forBulkEditingRecordsIn, formLinkName, std::move(completionHandler));
}

void OMFormAPIService::executeOnLoad(const Form& for_, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(FormOnLoadAPIService(for_, std::make_shared<FormComponent>(for_), FormAccessType::liveForm, "", "",
                               std::nullopt),
          std::move(completionHandler));
}

void OMFormAPIService::executeOnLoad(const std::string& forRecordID, const std::string& reportLinkName,
                                     const Form& form, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(FormOnLoadAPIService(form, std::make_shared<FormComponent>(form), FormAccessType::editForm, forRecordID,
                               reportLinkName, std::nullopt),
          std::move(completionHandler));
}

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

// --- Submitting and updating records

void OMFormAPIService::submit(const Form& form, ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form), std::move(completionHandler));
}

void OMFormAPIService::submit(const std::string& forReportLinkName, const Form& form,
                              ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, forReportLinkName), std::move(completionHandler));
}

void OMFormAPIService::submit(const LookUpAPIConfiguration& for_, const Form& form,
                              ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, for_), std::move(completionHandler));
}

void OMFormAPIService::updateRecord(const std::string& withRecordID, const std::string& inReportLinkName,
                                    const Form& form, ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, withRecordID, inReportLinkName), std::move(completionHandler));
}

void OMFormAPIService::updateRecords(const std::vector<std::string>& withRecordIDs,
                                     const std::string& inReportLinkName, const Form& form,
                                     ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, withRecordIDs, inReportLinkName), std::move(completionHandler));
}

void OMFormAPIService::updateRecord(const std::string& withFieldLinkName, const std::string& forRecordID,
                                    const std::string& inReportLinkName, const Form& form,
                                    ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, forRecordID, inReportLinkName, withFieldLinkName),
          std::move(completionHandler));
}

void OMFormAPIService::deleteAdvancedLookupLocalSearchDanglingTables() {
  dropAdvancedLookupTables(*DBManager::shared()).discardResult();
}

}  // namespace omcore
