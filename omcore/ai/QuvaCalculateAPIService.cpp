/*
 * Builds one calculation request and turns its reply into a change set. The constructor puts the
 * whole request together, and a path that cannot be built is kept in it as a failure. execute()
 * sends that request, passes the pending reply to the script-reply adapter and tells the screen
 * about the start and the end. The callbacks capture copies of the path and the weak screen
 * pointer, not the service.
 */
#include "omcore/ai/QuvaCalculateAPIService.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "omcore/core/internal/RequestService.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/internal/WorkFlowDelegateCalls.h"

namespace omcore {
namespace {

// Row position 0 becomes rowNumber "1". The row number is set before the model, and the query
// keeps that order.
Parameters quvaCalculateParameters(const std::optional<std::int64_t>& rowNumber,
                                   const std::optional<std::string>& modelID) {
  Parameters parameters;
  if (rowNumber) parameters.set(std::string(FormAPIParameterKeys::rowNumber), std::to_string(*rowNumber + 1));
  if (modelID) parameters.set(std::string(FormAPIParameterKeys::modelID), *modelID);
  return parameters;
}

// A row position that cannot be a row (negative, or one past the last number) sends nothing.
Request::Path quvaCalculatePath(const ComponentProtocol* component, const Form& form, QuvaFieldName name,
                                const std::optional<std::int64_t>& rowNumber) {
  // The null test comes first because the path below reads the workspace and app names from the
  // component.
  if (component == nullptr || (rowNumber && (*rowNumber < 0 || *rowNumber == INT64_MAX))) {
    return Result<EncodedPath>::failure(Error(RequestError::invalidRequest));
  }
  return URLPathConstants::quvaCalculate(component->workSpaceName(), component->appLinkName(), form.linkName(),
                                         std::move(name.fieldLinkName), std::move(name.subFormLinkName));
}

}  // namespace

// Members are initialised in the order the header declares them, so customUrlRequest reads form_
// and component_ before the later members move them away. Declaring it after form or component
// would build the path from moved-from values.
QuvaCalculateAPIService::QuvaCalculateAPIService(Form form_, std::shared_ptr<const ComponentProtocol> component_,
                                                 FieldAccessPath fieldAccessPath_, std::optional<std::string> modelID,
                                                 QuvaFieldName quvaFieldName, std::optional<std::int64_t> rowNumber,
                                                 JSON bodyParams, FormAccessType /*formAccessType*/,
                                                 std::weak_ptr<FormOnUserInputResponseProtocol> delegate_, int depth_)
    : customUrlRequest(Request::WithPathAndBody{
          .path = quvaCalculatePath(component_.get(), form_, std::move(quvaFieldName), rowNumber),
          .parameters = quvaCalculateParameters(rowNumber, modelID),
          .bodyParams = HTTPBody::dictionary(std::move(bodyParams)),
          .httpMethod = HTTPMethod::post,
          .environmentInfo = component_ ? component_->environmentInfo() : std::nullopt,
      }),
      form(std::move(form_)),
      component(std::move(component_)),
      fieldAccessPath(std::move(fieldAccessPath_)),
      delegate(std::move(delegate_)),
      depth(depth_) {}

Promise<WorkFlowChangeSet> QuvaCalculateAPIService::execute() const {
  // The reader returns the body bytes untouched; the adapter does the interpreting.
  const Promise<Data> reply = detail::RequestService<Data>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<Data>::response([](const Data& body, const HTTPURLResponse&) { return body; }),
  }.execute();

  const FieldAccessPath path = fieldAccessPath;
  const std::weak_ptr<FormOnUserInputResponseProtocol> screen = delegate;
  // Posted before the adapter is attached to the reply, so the screen hears the start ahead of the
  // run's change set.
  detail::postToFormDelegate(screen, [path](FormOnUserInputResponseProtocol& host) {
    host.sorlaStarted(path, std::nullopt);
  });

  return FormWorkFlowAdapter::executeSorlaWorkFlowChain(
             reply, form, WorkFlowType::quva, std::nullopt, std::nullopt, std::nullopt, component, screen,
             FieldAccessPath::field(std::string(FormWorkFlowController::kQuvaOrigin)), depth)
      .map(DispatchQueue::global(DispatchQueue::QoS::background),
           [screen, path](const WorkFlowChangeSet& changeSet) {
             detail::postToFormDelegate(screen, [path](FormOnUserInputResponseProtocol& host) {
               host.sorlaFinished(path, std::nullopt, std::nullopt);
             });
             // The change set passes through unchanged; this step exists to post the finish.
             return changeSet;
           })
      .recover(Promises::defaultQueue(), [screen, path](const Error& error) {
        // A failed chain skips the map above and lands here, so the screen still hears a finish,
        // this time with the error.
        detail::postToFormDelegate(screen, [path, error](FormOnUserInputResponseProtocol& host) {
          host.sorlaFinished(path, std::nullopt, error);
        });
        // Rejecting again keeps the failure visible to the caller, which would otherwise see a
        // successful run.
        return Promise<WorkFlowChangeSet>::rejected(error);
      });
}

}  // namespace omcore
