/*
 * Builds the complete request for a form submit in the constructor and sends it when asked. Each
 * constructor picks a plan function that gathers path, method, parameters and body in a
 * SubmitPlan, and submitRequest or feedbackRequest turns the plan into the stored request. A plan
 * that must not be sent carries a refusal, which takes the place of the path in that request.
 * execute and executeBulkSubmit both use the stored request and differ in how
 * FormSubmitResponseParser reads the reply: as one answer, or as one per entry.
 */
#include "omcore/formservices/FormSubmitV2APIService.h"

#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/NotConfigured.h"
#include "omcore/core/internal/RecordIDText.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "omcore/formservices/FormSubmitResponseParser.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore {

namespace {

using SubmitCommonError = MintaraError::CommonError;
using SubmitRequestError = MintaraError::RequestError;

Error refusedSubmit() { return Error(SubmitCommonError::requestError(SubmitRequestError::invalidRequest)); }

/// What a submit sends: where, how, and with which body; or why it cannot be sent.
struct SubmitPlan {
  // When set, the request is built with this error in place of a path, whatever the other members
  // hold.
  std::optional<Error> refusal;
  // submitRequest dereferences this without a check when there is no refusal, so a new plan
  // function has to fill it.
  std::optional<URLPathConstants> path;
  // Adds keep this default; the plans that update records switch to patch.
  HTTPMethod method = HTTPMethod::post;
  Parameters parameters;
  JSON body;
};

Parameters accessTypeParameters(const Form& form) {
  Parameters parameters;
  parameters.set(std::string(FormAPIParameterKeys::formAccessType),
                 std::to_string(rawValue(form.formType)));
  return parameters;
}

/// Runs `build` for the body; an id the body builder refuses becomes the plan's refusal.
template <class Build>
void submitPlanWithBody(SubmitPlan& plan, Build build) {
  try {
    plan.body = build();
  } catch (const Error& error) {
    // The body stays a null JSON value in this case. Exceptions of other types are not caught and
    // leave the constructor.
    plan.refusal = error;
  }
}

// An add passes neither kind of id, the update of one record passes recordLinkId, and the update
// of several passes the list.
ParameterBuilder bodyBuilder(const Form& form, std::optional<std::string> recordLinkId,
                             std::vector<std::string> recordIds) {
  return ParameterBuilder{std::move(recordLinkId), std::move(recordIds), form, false};
}

// Also the base of the view, lookup and feedback submits. They change its parameters but not its
// body, so a refusal set here stays in force.
SubmitPlan addPlan(const Form& form) {
  SubmitPlan plan;
  plan.path = URLPathConstants::formSubmit(form.workSpaceName, form.appLinkName, form.linkName());
  plan.parameters = accessTypeParameters(form);
  submitPlanWithBody(plan, [&] { return bodyBuilder(form, std::nullopt, {}).constructSubmitJSON(); });
  return plan;
}

/// The update of one record; the id becomes a path segment, so it must be one the platform issues.
SubmitPlan recordPlan(const Form& form, const std::string& recordLinkId, const std::string& reportLinkName,
                      const std::optional<std::string>& fieldLinkName) {
  SubmitPlan plan;
  plan.method = HTTPMethod::patch;
  plan.path = URLPathConstants::recordUpdate(form.workSpaceName, form.appLinkName, reportLinkName, recordLinkId);
  plan.parameters = accessTypeParameters(form);
  // The form type goes out under a second key here, in addition to the access type; recordListPlan
  // sends only the access type.
  plan.parameters.set(std::string(FormAPIParameterKeys::recType),
                      std::to_string(rawValue(form.formType)));
  // The path above already contains the id, but with a refusal submitRequest does not use that
  // path, so an id that is not plain never becomes part of the request's path.
  if (!detail::isPlainRecordID(recordLinkId)) {
    plan.refusal = refusedSubmit();
    return plan;
  }
  submitPlanWithBody(plan, [&] {
    const ParameterBuilder builder = bodyBuilder(form, recordLinkId, {});
    // With a field link name the body comes from the kanban builder for that field, otherwise from
    // the builder that addPlan uses.
    return fieldLinkName ? builder.constructKanbanSubmitJson(*fieldLinkName) : builder.constructSubmitJSON();
  });
  return plan;
}

Request submitRequest(SubmitPlan plan, const std::optional<EnvironmentInfo>& environment) {
  // The refusal is tested before the path is dereferenced. It travels inside the request as a
  // failed path, so constructing the service does not throw for it.
  Request::Path path = plan.refusal ? Request::Path(Result<EncodedPath>::failure(*plan.refusal))
                                    : Request::Path(*plan.path);
  // No retry after a lost connection: the client cannot know whether the server already took the
  // entry, and sending it again could add it twice.
  return Request(Request::WithPathAndBody{
      .path = std::move(path),
      .parameters = std::move(plan.parameters),
      .bodyParams = HTTPBody::dictionary(std::move(plan.body)),
      .httpMethod = plan.method,
      .isAuthenticationRequired = true,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = false,
      .isLanguageRequired = true,
      .allowDeviceLocale = true,
      .environmentInfo = environment,
  });
}

/// The feedback server of the host's configuration, or why there is none to send to.
std::variant<std::string, Error> feedbackServer() { return detail::configuredServer(&MintaraConfiguration::feedbackURL); }

SubmitPlan viewAddPlan(const Form& form, const std::string& reportLinkName) {
  SubmitPlan plan = addPlan(form);
  plan.parameters.set(std::string(FormAPIParameterKeys::viewLinkName), reportLinkName);
  return plan;
}

SubmitPlan recordListPlan(const Form& form, const std::vector<std::string>& recordIds,
                          const std::string& reportLinkName) {
  SubmitPlan plan;
  plan.method = HTTPMethod::patch;
  // Unlike in recordPlan, the path names only the report and carries no record id.
  plan.path = URLPathConstants::recordUpdate(form.workSpaceName, form.appLinkName, reportLinkName);
  plan.parameters = accessTypeParameters(form);
  // The ids travel only in the body's criteria, which the server evaluates: none, or one that is
  // not plain, sends nothing.
  if (recordIds.empty() || !detail::arePlainRecordIDs(recordIds)) {
    plan.refusal = refusedSubmit();
  } else {
    submitPlanWithBody(plan, [&] { return bodyBuilder(form, std::nullopt, recordIds).constructSubmitJSON(); });
  }
  return plan;
}

SubmitPlan lookupPlan(const Form& form, const LookUpAPIConfiguration& assistant) {
  SubmitPlan plan = addPlan(form);
  Parameters parameters = LookupParameterBuilder::getParameters(assistant, false);
  // The add plan's parameters are merged into the lookup's, and the view name is set after the
  // merge so that it is the last one written. Only the parameters are exchanged; path, body and
  // any refusal remain those of addPlan.
  parameters.appendParameters(plan.parameters);
  if (assistant.viewLinkName) parameters.set(std::string(FormAPIParameterKeys::viewLinkName), *assistant.viewLinkName);
  plan.parameters = std::move(parameters);
  return plan;
}

// The body is built from the whole kept model and without submitPlanWithBody, so this plan never
// carries a refusal.
SubmitPlan offlinePlan(const OfflineSubmitModel& model) {
  SubmitPlan plan;
  plan.path = URLPathConstants::formSubmit(model.form.workSpaceName, model.form.appLinkName, model.form.linkName());
  plan.parameters = accessTypeParameters(model.form);
  plan.body = ParameterBuilder::constructOfflineSubmitJSON(model);
  return plan;
}

Request feedbackRequest(const Form& form) {
  SubmitPlan plan = addPlan(form);
  auto server = feedbackServer();
  // A missing server replaces a refusal that the body may have caused, so the configuration error
  // is the one reported.
  if (const Error* reason = std::get_if<Error>(&server)) plan.refusal = *reason;
  // Fixed before the moves below, since both the address and the path depend on it. When it is
  // false, server holds the text and std::get cannot throw; when it is true, server is not read
  // again.
  const bool refused = plan.refusal.has_value();
  Request::Path path = refused ? Request::Path(Result<EncodedPath>::failure(*plan.refusal)) : Request::Path(*plan.path);
  // The public feedback server gets neither the user's token nor the host delegate to ask for one.
  return Request(Request::WithServerURL{
      .serverURL = refused ? std::string("https://invalid") : std::get<std::string>(std::move(server)),
      .path = std::move(path),
      .parameters = std::move(plan.parameters),
      .bodyParams = HTTPBody::dictionary(std::move(plan.body)),
      .httpMethod = HTTPMethod::post,
      .httpHeaders = {},
      .authService = nullptr,
      .isAuthenticationRequired = false,
      .isLanguageRequired = true,
      .allowDeviceLocale = true,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = false,
      .environmentInfo = std::nullopt,
  });
}

}  // namespace

// The initializers here and below read the argument form_ and not the member form, so they do not
// depend on the order in which the members are declared.
FormSubmitV2APIService::FormSubmitV2APIService(const Form& form_)
    : customUrlRequest(submitRequest(addPlan(form_), form_.environmentInfo())), form(form_) {}

FormSubmitV2APIService::FormSubmitV2APIService(const Form& form_, const std::string& reportLinkName)
    : customUrlRequest(submitRequest(viewAddPlan(form_, reportLinkName), form_.environmentInfo())), form(form_) {}

FormSubmitV2APIService::FormSubmitV2APIService(const Form& form_, const std::string& recordLinkId,
                                               const std::string& reportLinkName)
    : customUrlRequest(submitRequest(recordPlan(form_, recordLinkId, reportLinkName, std::nullopt),
                                     form_.environmentInfo())),
      form(form_) {}

// The additional field link name is what selects the kanban body in recordPlan; path, method and
// parameters are the same as for the overload above.
FormSubmitV2APIService::FormSubmitV2APIService(const Form& form_, const std::string& recordLinkId,
                                               const std::string& reportLinkName, const std::string& fieldLinkName)
    : customUrlRequest(submitRequest(recordPlan(form_, recordLinkId, reportLinkName, fieldLinkName),
                                     form_.environmentInfo())),
      form(form_) {}

FormSubmitV2APIService::FormSubmitV2APIService(const Form& form_, const std::vector<std::string>& recordIds,
                                               const std::string& reportLinkName)
    : customUrlRequest(submitRequest(recordListPlan(form_, recordIds, reportLinkName), form_.environmentInfo())),
      form(form_) {}

// The one constructor here that keeps the assistant. execute hands it to the parser, which needs
// it to pass a saved row to the lookup store.
FormSubmitV2APIService::FormSubmitV2APIService(const Form& form_, const LookUpAPIConfiguration& assistant)
    : customUrlRequest(submitRequest(lookupPlan(form_, assistant), form_.environmentInfo())),
      form(form_),
      lookupAssistant(assistant) {}

// Entries go to the environment the form was kept from: a stage app's entries are no production
// data.
FormSubmitV2APIService::FormSubmitV2APIService(const OfflineSubmitModel& offlineForm)
    : customUrlRequest(submitRequest(offlinePlan(offlineForm), offlineForm.form.environmentInfo())),
      form(offlineForm.form) {}

// The unnamed first argument only selects this overload, since a form alone means a plain add.
FormSubmitV2APIService::FormSubmitV2APIService(FeedbackForm, const Form& form_)
    : customUrlRequest(feedbackRequest(form_)), form(form_) {}

Promise<SubmitResponse> FormSubmitV2APIService::execute() const {
  // The parser gets its own copies of the form and the assistant and moves into the reader, so
  // reading the reply does not depend on this service still existing.
  FormSubmitResponseParser parser(form, lookupAssistant);
  return detail::RequestService<SubmitResponse>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<SubmitResponse>::response(
          [parser = std::move(parser)](const Data& body, const HTTPURLResponse&) {
            // Only the body decides the outcome; the HTTP response is not looked at here. A submit
            // the server refuses comes back as a failure value holding its message and field
            // errors.
            return parser.getSubmitResponse(body);
          }),
  }.execute();
}

Promise<std::vector<SubmitResponse>> FormSubmitV2APIService::executeBulkSubmit() const {
  // No assistant is passed, so a bulk reply never writes rows to the lookup store, even if this
  // service holds one.
  FormSubmitResponseParser parser(form, std::nullopt);
  return detail::RequestService<std::vector<SubmitResponse>>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::vector<SubmitResponse>>::response(
          [parser = std::move(parser)](const Data& body, const HTTPURLResponse&) {
            // The list may be empty, which means that no entry was confirmed, not that all were
            // saved.
            return parser.parseBulkSubmit(body);
          }),
  }.execute();
}

}  // namespace omcore
