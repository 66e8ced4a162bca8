/*
 * Prepares the request for a form's definition when constructed, and on execute turns the reply
 * into an opened form. The work is a promise chain: fetch the bytes, parse them, optionally cache
 * them, then open the form or wrap it unopened. The overrides read from the component in the
 * constructor are used later by the parsing step. executeData sends the same request but stops
 * after the fetch.
 */
#include "omcore/formservices/AddFormMetaAPIService.h"

#include <utility>

#include "omcore/core/URLPathConstants.h"
#include "omcore/formservices/FormDefinitionReply.h"
#include "omcore/formservices/FormOpenFlow.h"
#include "omcore/formservices/internal/FormDefinitionRequest.h"
#include "omcore/formservices/internal/FormOpenURLQuery.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/internal/MetaCache.h"

namespace omcore {
namespace {

// A null component gives an empty link name. "isOffline" is left out for an online fetch, not sent
// as "false".
Request addFormRequest(const ComponentProtocol* component, bool isOfflineFetch) {
  Parameters parameters;
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), "1");
  parameters.set(std::string(FormAPIParameterKeys::idRequired), "true");
  if (isOfflineFetch) parameters.set("isOffline", "true");
  return detail::formDefinitionRequest(component, component ? component->linkName() : std::string(),
                                       std::move(parameters), true);
}

}  // namespace

// The request is built from component_ before component_ is moved from. That holds because the
// class declares customUrlRequest ahead of component, and members are initialised in declaration
// order; swapping the two would build the request from a null pointer.
AddFormMetaAPIService::AddFormMetaAPIService(std::shared_ptr<const ComponentProtocol> component_,
                                             bool executeWorkFlow_, bool isOfflineFetch,
                                             std::weak_ptr<FormOnUserInputResponseProtocol> delegate_)
    : customUrlRequest(addFormRequest(component_.get(), isOfflineFetch)),
      component(std::move(component_)),
      executeWorkFlow(executeWorkFlow_),
      delegate(std::move(delegate_)) {
  // Without a component the adapter and the focus flag keep their defaults from the class.
  if (component) {
    detail::FormOpenURLQuery query = detail::readFormOpenURLQuery(*component);
    formParserQueryAdapter = std::move(query.adapter);
    shouldFocusFirstField = query.shouldFocusFirstField;
  }
}

Promise<Data> AddFormMetaAPIService::executeData() const { return detail::fetchFormDefinition(customUrlRequest); }

Promise<WorkFlowChangeSet> AddFormMetaAPIService::execute() const {
  // The later steps work on a copy, so they do not depend on this object still existing, and
  // changing its flags after the call does not affect a run already started.
  const AddFormMetaAPIService self = *this;
  return detail::fetchFormDefinition(customUrlRequest)
      .then(detail::formDefinitionQueue(),
            [self](const Data& body) {
              const JSONDictionary meta = FormDefinitionReply::meta(FormDefinitionReply::object(body));
              Promise<Form> parsed = FormParser().parseFormJSON(std::nullopt, meta, FormAccessType::liveForm,
                                                                *self.component, self.formParserQueryAdapter,
                                                                self.shouldFocusFirstField);
              if (!self.shouldCacheResponse) return parsed;
              // Stored as soon as the form reads, before it is opened: an on-load run that fails
              // later leaves the definition usable offline.
              return parsed.map(Promises::defaultQueue(), [body](const Form& form) {
                // The key uses the names in the parsed form, which is why storing waits for
                // parsing. The whole reply is stored, not just its "meta" part.
                detail::metaCache(MetaTableKeys::form({form.workSpaceName, form.appLinkName, form.linkName()}))
                    .store(body);
                return form;
              });
            })
      .then(detail::formDefinitionQueue(), [self](const Form& form) {
        // The form is still delivered, inside an empty change set, so callers get the same result
        // type either way.
        if (!self.executeWorkFlow) return Promise<WorkFlowChangeSet>::fulfilled(FormOpenFlow::emptyChangeSet(form));
        return FormOpenFlow::open(form, FormOnLoadContext{self.component, self.formAccessType, "", "", std::nullopt,
                                                          self.delegate});
      });
}

}  // namespace omcore
