/*
 * Turns the pending body of a script reply into a change set. Both chain entry points build a
 * `FormWorkFlowController`, with or without a screen, and pass it to one shared helper. That
 * helper parses the body into a JSON object and then lets the controller run on it. A failure at
 * any step rejects the resulting promise, and the later steps are skipped.
 */
#include "omcore/workflow/FormWorkFlowAdapter.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/FormWorkFlowController.h"

namespace omcore {

namespace {

DispatchQueue adapterQueue() { return DispatchQueue::global(DispatchQueue::QoS::background); }

// The controller is moved into the callback, which keeps it alive until the reply arrives. `depth`
// travels beside it as an argument of the operation, not as part of the controller.
Promise<WorkFlowChangeSet> runAdapterEnvelope(const Promise<Data>& body, FormWorkFlowController controller,
                                              WorkFlowType type, std::optional<std::string> recordLinkID, int depth) {
  return FormWorkFlowAdapter::executeSorlaWorkFlow(body).then(
      adapterQueue(), [controller = std::move(controller), type, recordLinkID = std::move(recordLinkID),
                       depth](const JSON& reply) {
        return controller.executeSorlaWorkFlowOperation(reply, recordLinkID, type, depth);
      });
}

}  // namespace

Promise<JSON> FormWorkFlowAdapter::executeSorlaWorkFlow(const Promise<Data>& for_) {
  return for_.map(adapterQueue(), [](const Data& body) -> JSON {
    JSON reply = detail::decodeJSON(body);
    // This check must precede the object check, because a discarded value is not an object either.
    // A body of "{" fails here as invalid JSON, while "[1,2]" parses and fails on the next line.
    if (reply.is_discarded()) throw Error(CommonError::responseError(ResponseError::invalidJSON));
    if (!reply.is_object()) throw Error(FormError::parsingError("Sorla Parsing Error"));
    return reply;
  });
}

Promise<WorkFlowChangeSet> FormWorkFlowAdapter::executeSorlaWorkFlowChain(
    const Promise<Data>& for_, const Form& with, WorkFlowType while_, std::optional<std::string> recordLinkID,
    std::optional<std::string> reportLinkName, std::optional<LookUpAPIConfiguration> lookupAssistant,
    std::shared_ptr<const ComponentProtocol> component, std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
    FieldAccessPath originFieldAccessPath, int depth) {
  // The controller is built before the reply is in, so it starts from the form given at the call.
  FormWorkFlowController controller(with, std::move(component), std::move(delegate), std::move(reportLinkName),
                                    std::move(lookupAssistant), std::move(originFieldAccessPath));
  return runAdapterEnvelope(for_, std::move(controller), while_, std::move(recordLinkID), depth);
}

Promise<WorkFlowChangeSet> FormWorkFlowAdapter::executeSorlaWorkFlowActions(
    const Promise<Data>& for_, const Form& with, WorkFlowType while_, std::optional<std::string> recordLinkID,
    std::optional<std::string> reportLinkName, std::optional<LookUpAPIConfiguration> lookupAssistant,
    std::shared_ptr<const ComponentProtocol> component, const FieldAccessPath& /*originFieldAccessPath*/, int depth) {
  // The empty delegate makes this the run without a screen, and the fixed origin replaces the
  // caller's path, whose parameter is left unnamed for that reason.
  FormWorkFlowController controller(with, std::move(component), {}, std::move(reportLinkName),
                                    std::move(lookupAssistant),
                                    FieldAccessPath::field(FormWorkFlowController::kNoDelegateOrigin));
  return runAdapterEnvelope(for_, std::move(controller), while_, std::move(recordLinkID), depth);
}

}  // namespace omcore
