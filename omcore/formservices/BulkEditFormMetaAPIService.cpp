/*
 * Fetches a form's definition for editing records in bulk from a report and parses it into a Form.
 * Execution ends with the parsed form; nothing is cached or opened here.
 */
#include "omcore/formservices/BulkEditFormMetaAPIService.h"

#include <utility>

#include "omcore/core/URLPathConstants.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/formservices/FormDefinitionReply.h"
#include "omcore/formservices/internal/FormDefinitionRequest.h"

namespace omcore {
namespace {

// Two link names are involved: the form's own goes to the request builder, while the report's is
// sent as the view parameter, empty when there is no report.
Request bulkEditFormRequest(const ComponentProtocol* report, const std::string& formLinkName) {
  Parameters parameters;
  parameters.set(std::string(FormAPIParameterKeys::idRequired), "true");
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), "4");
  parameters.set(std::string(FormAPIParameterKeys::viewLinkName), report ? report->linkName() : std::string());
  return detail::formDefinitionRequest(report, formLinkName, std::move(parameters), false);
}

}  // namespace

// The request must be built before component_ is moved from, so this relies on customUrlRequest
// being declared ahead of component.
BulkEditFormMetaAPIService::BulkEditFormMetaAPIService(std::shared_ptr<const ComponentProtocol> component_,
                                                       std::string formLinkName)
    : customUrlRequest(bulkEditFormRequest(component_.get(), formLinkName)), component(std::move(component_)) {}

Promise<Form> BulkEditFormMetaAPIService::execute() const {
  // The parsing step holds its own shared pointer, keeping the report alive until the reply
  // arrives even if this service is gone by then.
  const std::shared_ptr<const ComponentProtocol> report = component;
  return detail::fetchFormDefinition(customUrlRequest).then(detail::formDefinitionQueue(), [report](const Data& body) {
    const JSONDictionary meta = FormDefinitionReply::meta(FormDefinitionReply::object(body));
    return FormParser("", report->linkName(), std::nullopt)
        .parseFormJSON(std::nullopt, meta, FormAccessType::bulkEditForm, *report, std::nullopt, true);
  });
}

}  // namespace omcore
