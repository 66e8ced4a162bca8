/*
 * Builds the feedback and edit-access requests and turns their replies into results. A service
 * composes its request in the constructor and keeps it in `customUrlRequest`; `execute` then pairs
 * that request with a reply reader, and for uploads with a multipart body. The form submit
 * differs, as it hands the work to `FormSubmitV2APIService`. The static entry points at the end
 * create a service and pass it to `loadAPI` with the caller's completion. A missing server or
 * mailbox is carried into the request as an error value, so it reaches the caller through the
 * completion.
 */
#include "omcore/collaboration/Feedback.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/internal/FeedbackReplies.h"
#include "omcore/collaboration/internal/OperatorServer.h"
#include "omcore/core/internal/HostConfiguration.h"
#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/MultipartFormData.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/formservices/FormSubmitV2APIService.h"
#include "omcore/media/internal/UploadAnnotations.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore {

namespace detail {

// Throws the same error for each kind of unusable reply, so the caller learns that the file was
// not kept but not why.
FileUploadResponse feedbackUploadReply(const Data& body) {
  const Error failed(FormError::mediaError("", "An error occurred"));
  auto reply = JSONParserUtil::jsonDictionary(body);
  // An "error" object refuses the reply even when "values" also holds a file name.
  if (!reply || reply->object("error")) throw failed;
  const JSON* values = nullptr;
  if (auto object = reply->object("values")) values = &object->jsonDict();
  FileUploadResponse response;
  // Kept apart from the name because an empty text also counts as found.
  bool named = false;
  if (values) {
    for (const auto& [key, value] : values->items()) {
      // Values that are not text are skipped and do not end the search:
      // {"a":7,"b":"/x/2.png","c":"/x/3.png"} gives "/x/2.png".
      if (!value.is_string()) continue;
      response.fileName = value.get<std::string>();
      named = true;
      break;
    }
  }
  if (!named) throw failed;
  // The status is informative only: a missing one, or the text "1", becomes 0 and the upload still
  // succeeds.
  response.status = reply->integer("status").value_or(0);
  return response;
}

std::string individualAppFeedbackReply(const Data& body, long statusCode) {
  // Comes before the text check, so a failed request reports its status even if its body is
  // unreadable.
  requireSuccessfulStatus(statusCode);
  std::string text(body.begin(), body.end());
  // A `std::string` accepts any bytes, so the encoding has to be checked here before the text is
  // handed out.
  if (!isValidUTF8(text)) throw Error(ResponseError::invalidString);
  return text;
}

}  // namespace detail

namespace {

/// The multipart part's name for the field the file belongs to.
std::string partName(const FieldAccessPath& path) {
  switch (path.kind()) {
    // The row number is fixed and the path's own row is not used: cell "f" in row "row9" of a
    // subform gives "row_1.f".
    case FieldAccessPath::Case::subFormField: return "row_1." + path.fieldLinkName();
    case FieldAccessPath::Case::subFormCompositeField: return path.subFormLinkName();
    // Both main-form kinds use the link name returned below. Listing them in place of a default
    // lets the compiler warn when a new kind is added.
    case FieldAccessPath::Case::field:
    case FieldAccessPath::Case::compositeField: break;
  }
  return path.linkName();
}

Request uploadRequest(const ComponentProtocol& component, FormAccessType formType, const FieldAccessPath& path,
                      const std::optional<JSONDictionary>& annotationInfo,
                      const std::optional<std::string>& viewLinkName) {
  // The items are sent in the order they are set here, so moving a line changes the query.
  Parameters parameters;
  // For the other kinds the field is identified by the multipart part's name alone, see
  // `partName`.
  if (path.kind() == FieldAccessPath::Case::field) parameters.set("fieldname", path.linkName());
  parameters.set("sharedBy", component.workSpaceName());
  parameters.set("appLinkName", component.appLinkName());
  parameters.set("isNativeMobileApp", "true");
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), std::to_string(rawValue(formType)));
  parameters.set("formLinkName", component.linkName());
  if (auto text = detail::annotationText(annotationInfo)) parameters.set("annotatejson", *text);
  if (viewLinkName) parameters.set(std::string(FormAPIParameterKeys::viewLinkName), *viewLinkName);
  // The request has no body of its own, as `execute` supplies the multipart body. The choice of
  // `configuredServer` belongs with `withToken=false`; a request with the token has to go through
  // `tokenBearingServer`, as in `editAccessRequest`.
  return detail::operatorRequest(detail::configuredServer(&MintaraConfiguration::feedbackURL),
                                 std::string("mfileupload.do"), std::move(parameters), HTTPBody::none(), {},
                                 /*withToken=*/false, /*allowDeviceLocale=*/true);
}

// Failures have a fixed precedence: an error from the host's configuration, then an unusable
// server, then a missing mailbox.
Request editAccessRequest(const ApplicationProtocol& application) {
  std::optional<std::string> mailbox;
  std::optional<Error> refusal;
  if (const auto answer = detail::hostConfiguration()) {
    if (const auto* failure = std::get_if<Error>(&*answer)) {
      refusal = *failure;
    } else {
      mailbox = std::get<MintaraConfiguration>(*answer).editAccessMailbox;
    }
  }
  auto server = detail::tokenBearingServer(&MintaraConfiguration::feedbackURL);
  // A missing or empty mailbox counts only when the server itself is usable; otherwise the
  // server's own error is kept.
  if (!refusal && std::holds_alternative<std::string>(server) && (!mailbox || mailbox->empty())) {
    refusal = Error(CommonError::requestError(RequestError::invalidRequest));
  }
  // Putting the refusal in the server's place makes `operatorRequest` carry the error, so nothing
  // is sent.
  if (refusal) server = *refusal;
  Parameters parameters;
  // The empty fallback occurs only when `server` already holds an error; a request that is sent
  // has a non-empty mailbox.
  parameters.set("emailid", mailbox.value_or(""));
  return detail::operatorRequest(server,
                                 URLPathConstants::feedbackEditAccess(application.workSpaceName(),
                                                                      application.appLinkName()),
                                 std::move(parameters), HTTPBody::none(), {}, /*withToken=*/true,
                                 /*allowDeviceLocale=*/false);
}

}  // namespace

// Creates a submit service only to take over its request, so that `customUrlRequest` matches what
// the submit would send.
FeedbackAPIService::FeedbackAPIService(const Form& feedbackForm)
    : customUrlRequest(FormSubmitV2APIService(FormSubmitV2APIService::feedbackForm, feedbackForm).customUrlRequest),
      form_(feedbackForm) {}

Promise<SubmitResponse> FeedbackAPIService::execute() const {
  // Builds the submit service anew from the stored form, so changing `customUrlRequest` after
  // construction has no effect on what is sent.
  return FormSubmitV2APIService(FormSubmitV2APIService::feedbackForm, form_).execute();
}

// Members are initialised in declaration order, so `fieldAccessPath` must stay declared before
// `customUrlRequest`: the request is built from the member, because the parameter has been moved
// from by then.
FeedbackFileUploadAPIService::FeedbackFileUploadAPIService(const ComponentProtocol& component, FormAccessType formType,
                                                           FieldAccessPath fieldAccessPath_, Data data_,
                                                           std::string fileName_,
                                                           std::optional<JSONDictionary> annotationInfo,
                                                           std::optional<std::string> viewLinkName,
                                                           std::optional<std::string> /*recordId*/)
    : fieldAccessPath(std::move(fieldAccessPath_)),
      fileName(std::move(fileName_)),
      customUrlRequest(uploadRequest(component, formType, fieldAccessPath, annotationInfo, viewLinkName)),
      data(std::move(data_)) {}

Promise<FileUploadResponse> FeedbackFileUploadAPIService::execute() const {
  auto body =
      detail::singleFileMultipartNamed(boundary, partName(fieldAccessPath), fileName, "application/octet-stream", data);
  // Read while `body` is still whole, as its bytes are moved into the upload below.
  const std::string contentType = body.contentType();
  // The reader ignores the response object and judges the body alone; an HTML error page fails
  // because it is no JSON object.
  return detail::RequestService<FileUploadResponse>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<FileUploadResponse>::response(
          [](const Data& reply, const HTTPURLResponse&) { return detail::feedbackUploadReply(reply); }),
      .sending = detail::Sending::upload,
      .upload = detail::UploadBody{HTTPBodySource(std::move(body.body)), contentType},
  }.execute();
}

IndividualAppFeedbackAPIService::IndividualAppFeedbackAPIService(const std::string& title, const std::string& message)
    : customUrlRequest([&] {
        Parameters parameters;
        parameters.set("title", title);
        parameters.set("message", message);
        // Not retried after a lost connection: the server may already have taken the feedback, and
        // a second POST could deliver it twice.
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::individualAppFeedbackSubmit(),
            .parameters = std::move(parameters),
            .httpMethod = HTTPMethod::post,
            .retryForNetworkConnectionLost = false,
        });
      }()) {}

Promise<std::string> IndividualAppFeedbackAPIService::execute() const {
  return detail::RequestService<std::string>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::string>::response([](const Data& body, const HTTPURLResponse& response) {
        // The status is passed along because the body is free text, and an error page could not be
        // told from a confirmation otherwise.
        return detail::individualAppFeedbackReply(body, response.statusCode);
      }),
  }.execute();
}

EditAccessAPIService::EditAccessAPIService(const ApplicationProtocol& application)
    : customUrlRequest(editAccessRequest(application)) {}

Promise<JSON> EditAccessAPIService::execute() const {
  // The reply is returned unchanged whatever its "code" says, so a refusal such as code 2900
  // arrives as a success and the caller has to look into the object.
  return detail::RequestService<JSON>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<JSON>::jsonObject([](const JSON& reply) { return reply; }),
  }.execute();
}

void OMFeedbackAPIService::upload(const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                                  const Form& form, ResultCompletion<FileUploadResponse> completionHandler) {
  // The empty arguments are the annotations, the view and the record id, so uploads started here
  // send neither "annotatejson" nor "viewLinkName".
  loadAPI(FeedbackFileUploadAPIService(form.component(), form.formType, for_, media, withFileName, std::nullopt, std::nullopt,
                                       std::nullopt),
          std::move(completionHandler));
}

void OMFeedbackAPIService::submitFeedback(const Form& form, ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FeedbackAPIService(form), std::move(completionHandler));
}

void OMFeedbackAPIService::submitIndividualAppFeedback(const std::string& title, const std::string& message,
                                                       ResultCompletion<std::string> completionHandler) {
  loadAPI(IndividualAppFeedbackAPIService(title, message), std::move(completionHandler));
}

void OMFeedbackAPIService::enableEditAccess(const ApplicationProtocol& forApplication,
                                            ResultCompletion<JSON> completionHandler) {
  loadAPI(EditAccessAPIService(forApplication), std::move(completionHandler));
}

}  // namespace omcore
