/*
 * Fetches the definition of a form opened to add a record from a report, then parses and opens it.
 * The constructor fixes what execute() needs: the request, and the overrides read from the
 * component's open-URL query. execute() then chains the fetch, the parse and the opening, the last
 * two on the shared definition queue, and a failure in one step skips those after it.
 */
#include "omcore/formservices/ViewAddFormMetaAPIService.h"

#include <utility>

#include "omcore/core/URLPathConstants.h"
#include "omcore/formservices/FormDefinitionReply.h"
#include "omcore/formservices/FormOpenFlow.h"
#include "omcore/formservices/internal/FormDefinitionRequest.h"
#include "omcore/formservices/internal/FormOpenURLQuery.h"

namespace omcore {
namespace {

Request viewAddFormRequest(const ComponentProtocol* component, const std::string& viewLinkName) {
  Parameters parameters;
  parameters.set(std::string(FormAPIParameterKeys::idRequired), "true");
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), "2");
  parameters.set(std::string(FormAPIParameterKeys::viewLinkName), viewLinkName);
  return detail::formDefinitionRequest(component, component ? component->linkName() : std::string(),
                                       std::move(parameters), true);
}

}  // namespace

// customUrlRequest is declared first in the class, so it is built from component_ and
// viewLinkName_ before the later members move them away; moving its declaration down would build
// it from emptied values.
ViewAddFormMetaAPIService::ViewAddFormMetaAPIService(std::shared_ptr<const ComponentProtocol> component_,
                                                     std::string viewLinkName_, bool executeWorkFlow_,
                                                     std::weak_ptr<FormOnUserInputResponseProtocol> delegate_)
    : customUrlRequest(viewAddFormRequest(component_.get(), viewLinkName_)),
      component(std::move(component_)),
      executeWorkFlow(executeWorkFlow_),
      viewLinkName(std::move(viewLinkName_)),
      delegate(std::move(delegate_)) {
  if (component) {
    // The request already carries this query's parameters; this second read keeps only the parser
    // overrides and the focus flag.
    detail::FormOpenURLQuery query = detail::readFormOpenURLQuery(*component);
    formParserQueryAdapter = std::move(query.adapter);
    shouldFocusFirstField = query.shouldFocusFirstField;
  }
}

Promise<WorkFlowChangeSet> ViewAddFormMetaAPIService::execute() const {
  // The continuations hold a copy, so the service itself may be destroyed while the reply is
  // pending.
  const ViewAddFormMetaAPIService self = *this;
  return detail::fetchFormDefinition(customUrlRequest)
      .then(detail::formDefinitionQueue(),
            [self](const Data& body) {
              const JSONDictionary meta = FormDefinitionReply::meta(FormDefinitionReply::object(body));
              return FormParser("", self.viewLinkName, std::nullopt)
                  .parseFormJSON(std::nullopt, meta, FormAccessType::viewAddForm, *self.component,
                                 self.formParserQueryAdapter, self.shouldFocusFirstField);
            })
      .then(detail::formDefinitionQueue(), [self](const Form& form) {
        if (!self.executeWorkFlow) return Promise<WorkFlowChangeSet>::fulfilled(FormOpenFlow::emptyChangeSet(form));
        return FormOpenFlow::open(form, FormOnLoadContext{self.component, FormAccessType::viewAddForm, "",
                                                          self.viewLinkName, std::nullopt, self.delegate});
      });
}

}  // namespace omcore
