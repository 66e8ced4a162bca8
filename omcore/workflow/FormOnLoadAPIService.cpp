/*
 * Sends a form's on-load script request and runs the reply, either with a screen or without one.
 * The constructor fixes the request; execute takes the path without a screen, while asyncExecute
 * chooses once it is on the default queue, by whether the delegate is still alive. The two paths
 * end differently on failure: without a screen the promise fulfils with a change set that carries
 * an alert, with one it is rejected with a network error.
 */
#include "omcore/workflow/FormOnLoadAPIService.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/internal/ScriptRequests.h"

namespace omcore {
namespace {

Request::Path onLoadPath(const ComponentProtocol* component) {
  // A missing component becomes a failed path inside the request instead of a null dereference, so
  // the service can still be constructed.
  if (component == nullptr) return Result<EncodedPath>::failure(Error(RequestError::invalidRequest));
  return URLPathConstants::formOnLoad(component->workSpaceName(), component->appLinkName(), component->linkName());
}

}  // namespace

// The request reads the form, the component and the strings that the later initializers move from,
// so it has to be initialized before them. Members follow their declaration order in the class,
// not the order of this list.
FormOnLoadAPIService::FormOnLoadAPIService(Form form_, std::shared_ptr<const ComponentProtocol> component_,
                                           FormAccessType formAccessType, std::string recordLinkID_,
                                           std::string reportLinkName_,
                                           std::optional<LookUpAPIConfiguration> lookupAssistant_,
                                           std::weak_ptr<FormOnUserInputResponseProtocol> delegate_)
    : customUrlRequest(Request::WithPathAndBody{
          .path = onLoadPath(component_.get()),
          .parameters = detail::scriptAccessParameters(formAccessType, recordLinkID_, reportLinkName_, lookupAssistant_,
                                                    false),
          .bodyParams = HTTPBody::dictionary(detail::scriptBody(recordLinkID_, form_)),
          .httpMethod = HTTPMethod::post,
          .environmentInfo = component_ ? component_->environmentInfo() : std::nullopt,
      }),
      form(std::move(form_)),
      recordLinkID(std::move(recordLinkID_)),
      reportLinkName(std::move(reportLinkName_)),
      component(std::move(component_)),
      lookupAssistant(std::move(lookupAssistant_)),
      delegate(std::move(delegate_)) {}

WorkFlowChangeSet FormOnLoadAPIService::alertChangeSet(const Form& form) {
  // The alert goes on a copy and replaces the messages the form already had; the caller's form
  // stays as it was.
  Form altered = form;
  altered.alertMessages = {std::string(kFailureAlert)};
  return WorkFlowChangeSet({}, {}, {FieldTaskType::alert}, std::move(altered));
}

Promise<Data> FormOnLoadAPIService::send() const { return detail::sendScriptRequest(customUrlRequest); }

Promise<WorkFlowChangeSet> FormOnLoadAPIService::runWithoutScreen(const Promise<Data>& reply) const {
  // The failure handler may run after this service is gone, so it holds its own copy of the form
  // and does not reach through this.
  const Form failed = form;
  return FormWorkFlowAdapter::executeSorlaWorkFlowActions(
             reply, form, workFlowType, recordLinkID, reportLinkName, lookupAssistant, component,
             FieldAccessPath::field(std::string(FormWorkFlowController::kNoDelegateOrigin)))
      .recover(Promises::defaultQueue(), [failed](const Error&) {
        // The error itself is not the host's to see: the form says that its script failed.
        return Promise<WorkFlowChangeSet>::fulfilled(alertChangeSet(failed));
      });
}

Promise<WorkFlowChangeSet> FormOnLoadAPIService::execute() const { return runWithoutScreen(send()); }

Promise<WorkFlowChangeSet> FormOnLoadAPIService::asyncExecute() const {
  // Sending comes before the hop to the default queue, so the request does not wait for that queue
  // to be free.
  const Promise<Data> reply = send();
  // The continuation works on a copy of the service, which keeps the form and component alive
  // until the run. The delegate in it is weak, so a waiting run does not hold the screen.
  const FormOnLoadAPIService self = *this;
  // The run's work starts on the default queue once the request is under way; the screen is looked
  // up once there. A screen gone by then makes the run one without a screen, so the open settles.
  return Promise<bool>::fulfilled(true).then(Promises::defaultQueue(), [self, reply](bool) {
    if (self.delegate.expired()) return self.runWithoutScreen(reply);
    // Whatever went wrong, the caller sees the same invalidResponse error; the cause is dropped
    // here.
    return FormWorkFlowAdapter::executeSorlaWorkFlowChain(
               reply, self.form, self.workFlowType, self.recordLinkID, self.reportLinkName, self.lookupAssistant,
               self.component, self.delegate,
               FieldAccessPath::field(std::string(FormWorkFlowController::kOnLoadOrigin)))
        .recover(Promises::defaultQueue(), [](const Error&) {
          return Promise<WorkFlowChangeSet>::rejected(CommonError::networkError(NetworkError::invalidResponse));
        });
  });
}

}  // namespace omcore
