#include "omcore/facade/OMFormAPIService.h"

#include <utility>

#include "omcore/ai/QuvaUtils.h"
#include "omcore/core/APIRunner.h"
#include "omcore/formservices/AddFormMetaAPIService.h"
#include "omcore/formservices/BulkEditFormMetaAPIService.h"
#include "omcore/formservices/EditFormMetaAPIService.h"
#include "omcore/formservices/ViewAddFormMetaAPIService.h"
#include "omcore/lookup/LookupAPIServiceV2.h"
#include "omcore/workflow/ButtonOnClickV2APIService.h"
#include "omcore/workflow/FormOnLoadAPIService.h"
#include "omcore/workflow/FormOnUserInputAPIServiceWrapper.h"
#include "omcore/workflow/SubFormAPIService.h"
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

// --- Script runs while the user edits ------------------------------------------------------------

namespace {

using ScriptContext = FormOnUserInputAPIServiceWrapper::Context;

void startUserInput(const FieldAccessPath& path, const Form& form, bool isFormula, ScriptContext context,
                    const std::shared_ptr<FormOnUserInputResponseProtocol>& delegate) {
  FormOnUserInputAPIServiceWrapper::start(path, form, isFormula, context, delegate);
}

ScriptContext scriptContext(std::string recordLinkID, std::string reportLinkName,
                            std::optional<LookUpAPIConfiguration> lookupAssistant, std::optional<std::string> tagId) {
  return ScriptContext{std::move(recordLinkID), std::move(reportLinkName), std::move(lookupAssistant), std::move(tagId)};
}

void runRowScript(SubFormAPIService service, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(std::move(service), std::move(completionHandler));
}

}  // namespace

void OMFormAPIService::executeOnUserInput(const FieldAccessPath& for_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form) {
  startUserInput(for_, form, false, scriptContext("", "", std::nullopt, std::nullopt), withDelegate);
}

void OMFormAPIService::executeOnUserInput(const FieldAccessPath& for_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form, const std::string& tagId) {
  startUserInput(for_, form, false, scriptContext("", "", std::nullopt, tagId), withDelegate);
}

void OMFormAPIService::executeOnUserInput(const std::string& forReportLinkName, const FieldAccessPath& and_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form) {
  startUserInput(and_, form, false, scriptContext("", forReportLinkName, std::nullopt, std::nullopt), withDelegate);
}

void OMFormAPIService::executeOnUserInput(const std::string& forReportLinkName, const FieldAccessPath& and_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form, const std::string& tagId) {
  startUserInput(and_, form, false, scriptContext("", forReportLinkName, std::nullopt, tagId), withDelegate);
}

void OMFormAPIService::executeOnUserInput(const std::string& forRecordID, const std::string& reportLinkName,
                                          const FieldAccessPath& and_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form) {
  startUserInput(and_, form, false, scriptContext(forRecordID, reportLinkName, std::nullopt, std::nullopt),
                 withDelegate);
}

void OMFormAPIService::executeOnUserInput(const std::string& forRecordID, const std::string& reportLinkName,
                                          const FieldAccessPath& and_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form, const std::string& tagId) {
  startUserInput(and_, form, false, scriptContext(forRecordID, reportLinkName, std::nullopt, tagId), withDelegate);
}

void OMFormAPIService::executeOnUserInput(const FieldAccessPath& for_,
                                          const LookUpAPIConfiguration& lookupConfiguration,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form) {
  startUserInput(for_, form, false, scriptContext("", "", lookupConfiguration, std::nullopt), withDelegate);
}

void OMFormAPIService::executeOnUserInput(const FieldAccessPath& for_,
                                          const LookUpAPIConfiguration& lookupConfiguration,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form, const std::string& tagId) {
  startUserInput(for_, form, false, scriptContext("", "", lookupConfiguration, tagId), withDelegate);
}

void OMFormAPIService::executeFormula(const FieldAccessPath& for_,
                                      std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                      const Form& form) {
  startUserInput(for_, form, true, scriptContext("", "", std::nullopt, std::nullopt), withDelegate);
}

void OMFormAPIService::executeFormula(const std::string& forReportLinkName, const FieldAccessPath& and_,
                                      std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                      const Form& form) {
  startUserInput(and_, form, true, scriptContext("", forReportLinkName, std::nullopt, std::nullopt), withDelegate);
}

void OMFormAPIService::executeFormula(const std::string& forRecordID, const std::string& reportLinkName,
                                      const FieldAccessPath& and_,
                                      std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                      const Form& form) {
  startUserInput(and_, form, true, scriptContext(forRecordID, reportLinkName, std::nullopt, std::nullopt),
                 withDelegate);
}

void OMFormAPIService::executeFormula(const FieldAccessPath& for_, const LookUpAPIConfiguration& lookupAssistant,
                                      std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                      const Form& form) {
  startUserInput(for_, form, true, scriptContext("", "", lookupAssistant, std::nullopt), withDelegate);
}

void OMFormAPIService::executeOnAddRow(const Field& forSubFormField, const Form& form,
                                       std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                       ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, forSubFormField->linkName(), std::nullopt, std::nullopt, std::nullopt, delegate),
               std::move(completionHandler));
}

void OMFormAPIService::executeOnAddRow(const Field& forSubFormField, const Form& form,
                                       const LookUpAPIConfiguration& lookupAssistant,
                                       std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                       ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(
      SubFormAPIService(form, forSubFormField->linkName(), std::nullopt, std::nullopt, lookupAssistant, delegate),
      std::move(completionHandler));
}

void OMFormAPIService::executeOnAddRow(const std::string& forReportLinkName, const Field& forSubFormField,
                                       const Form& form, std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                       ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(
      SubFormAPIService(form, forSubFormField->linkName(), std::nullopt, forReportLinkName, std::nullopt, delegate),
      std::move(completionHandler));
}

void OMFormAPIService::executeOnAddRow(const std::string& withRecordID, const std::string& forReportLinkName,
                                       const Field& forSubFormField, const Form& form,
                                       std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                       ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(
      SubFormAPIService(form, forSubFormField->linkName(), withRecordID, forReportLinkName, std::nullopt, delegate),
      std::move(completionHandler));
}

void OMFormAPIService::executeOnDeleteRow(std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, inSubFormField->linkName(), forRowNumber, std::nullopt, std::nullopt,
                                 std::nullopt, delegate),
               std::move(completionHandler));
}

void OMFormAPIService::executeOnDeleteRow(std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                          const LookUpAPIConfiguration& lookupAssistant,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, inSubFormField->linkName(), forRowNumber, std::nullopt, std::nullopt,
                                 lookupAssistant, delegate),
               std::move(completionHandler));
}

void OMFormAPIService::executeOnDeleteRow(const std::string& forReportLinkName, std::int64_t forRowNumber,
                                          const Field& inSubFormField, const Form& form,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, inSubFormField->linkName(), forRowNumber, std::nullopt, forReportLinkName,
                                 std::nullopt, delegate),
               std::move(completionHandler));
}

void OMFormAPIService::executeOnDeleteRow(const std::string& withRecordID, const std::string& forReportLinkName,
                                          std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, inSubFormField->linkName(), forRowNumber, withRecordID, forReportLinkName,
                                 std::nullopt, delegate),
               std::move(completionHandler));
}

void OMFormAPIService::executeOnClick(const Button& for_, const Form& form,
                                      ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(ButtonOnClickV2APIService(form, for_), std::move(completionHandler));
}

void OMFormAPIService::computeQuva(const Form& for_, const FieldAccessPath& with,
                                   std::shared_ptr<FormOnUserInputResponseProtocol> andDelegate) {
  (void)QuvaUtils::checkQuvaReturnChangeSet(for_, with, andDelegate);
}

void OMFormAPIService::computeQuvaWithOnUserInput(const SorlaProperties& sorlaProperties,
                                                  const FieldAccessPath& fieldAccessPath,
                                                  std::shared_ptr<FormOnUserInputResponseProtocol> delegate) {
  QuvaUtils::executeQuvaWithOnUserInput(sorlaProperties, fieldAccessPath, delegate);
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
