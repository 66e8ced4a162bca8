/*
 * Builds the button's script request once, at construction, and on execute sends it and passes the
 * pending reply with the saved form to the script adapter. The request body is made from the form
 * as it was given, so later changes to the form member do not reach it.
 */
#include "omcore/workflow/ButtonOnClickV2APIService.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

#include "omcore/core/URLPathConstants.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/internal/ScriptRequests.h"

namespace omcore {

// The request member is declared before the form and so is initialized first, while form_ is still
// whole; with the two swapped, it would be built from a moved-from form.
ButtonOnClickV2APIService::ButtonOnClickV2APIService(Form form_, const Button& button)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::formButtonScript(form_.workSpaceName, form_.appLinkName, form_.linkName(),
                                                     button.linkName()),
          .bodyParams = HTTPBody::dictionary(detail::scriptBody(std::nullopt, form_)),
          .httpMethod = HTTPMethod::post,
          .environmentInfo = form_.environmentInfo(),
      }),
      form(std::move(form_)) {}

Promise<WorkFlowChangeSet> ButtonOnClickV2APIService::execute() const {
  return FormWorkFlowAdapter::executeSorlaWorkFlowChain(
      detail::sendScriptRequest(customUrlRequest), form, WorkFlowType::onButtonClick, std::nullopt, std::nullopt,
      std::nullopt, std::make_shared<FormComponent>(form), {},
      FieldAccessPath::field(std::string(FormWorkFlowController::kButtonClickOrigin)));
}

}  // namespace omcore
