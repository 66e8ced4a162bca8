/*
 * Builds the definition request and reads the open-URL overrides while the service is being
 * constructed, then leaves the network work to execute(). There the reply passes through two
 * continuations on the form definition queue: the first turns the body into a form, the second
 * opens that form or wraps it in an empty change set. Construction accepts a null component, but
 * parsing a reply dereferences it.
 */
#include "omcore/formservices/EditFormMetaAPIService.h"

#include <utility>

#include "omcore/core/URLPathConstants.h"
#include "omcore/formservices/FormDefinitionReply.h"
#include "omcore/formservices/FormOpenFlow.h"
#include "omcore/formservices/internal/FormDefinitionRequest.h"
#include "omcore/formservices/internal/FormOpenURLQuery.h"

namespace omcore {
namespace {

Request editFormRequest(const ComponentProtocol* component, const std::string& viewLinkName,
                        const std::string& recordLinkId) {
  Parameters parameters;
  // The mode is a literal because the service's own formAccessType goes only into the on-load
  // context, so a service made with liveForm still fetches with "3".
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), "3");
  parameters.set(std::string(FormAPIParameterKeys::idRequired), "true");
  parameters.set(std::string(FormAPIParameterKeys::viewLinkName), viewLinkName);
  parameters.set(std::string(FormAPIParameterKeys::ID), recordLinkId);
  return detail::formDefinitionRequest(component, component ? component->linkName() : std::string(),
                                       std::move(parameters), true);
}

}  // namespace

// The request member is declared first and so initialized first, while component_, viewLinkName
// and recordLinkId still hold their values. Declaring it after the members that take those by move
// would build the request from emptied arguments.
EditFormMetaAPIService::EditFormMetaAPIService(std::shared_ptr<const ComponentProtocol> component_,
                                               FormAccessType formAccessType_, std::string viewLinkName,
                                               std::string recordLinkId, bool executeWorkFlow_,
                                               std::weak_ptr<FormOnUserInputResponseProtocol> delegate_)
    : customUrlRequest(editFormRequest(component_.get(), viewLinkName, recordLinkId)),
      component(std::move(component_)),
      executeWorkFlow(executeWorkFlow_),
      formAccessType(formAccessType_),
      delegate(std::move(delegate_)),
      recordLinkId_(std::move(recordLinkId)),
      viewLinkName_(std::move(viewLinkName)) {
  if (component) {
    detail::FormOpenURLQuery query = detail::readFormOpenURLQuery(*component);
    formParserQueryAdapter = std::move(query.adapter);
    shouldFocusFirstField = query.shouldFocusFirstField;
  }
}

Promise<WorkFlowChangeSet> EditFormMetaAPIService::execute() const {
  // The continuations capture this copy, so they stay valid when the caller's service is destroyed
  // before the reply arrives.
  const EditFormMetaAPIService self = *this;
  return detail::fetchFormDefinition(customUrlRequest)
      .then(detail::formDefinitionQueue(),
            [self](const Data& body) {
              const FormDefinitionReply::Record reply =
                  FormDefinitionReply::recordAndMeta(FormDefinitionReply::object(body));
              return FormParser(self.recordLinkId_, self.viewLinkName_, std::nullopt)
                  .parseFormJSON(reply.data, reply.meta, FormAccessType::editForm, *self.component,
                                 self.formParserQueryAdapter, self.shouldFocusFirstField);
            })
      .then(detail::formDefinitionQueue(), [self](const Form& form) {
        if (!self.executeWorkFlow) return Promise<WorkFlowChangeSet>::fulfilled(FormOpenFlow::emptyChangeSet(form));
        return FormOpenFlow::open(form, FormOnLoadContext{self.component, self.formAccessType, self.recordLinkId_,
                                                          self.viewLinkName_, std::nullopt, self.delegate});
      });
}

}  // namespace omcore
