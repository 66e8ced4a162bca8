#pragma once

// Feedback to the platform operator and opening an app to it for editing: the feedback form's
// submit and file uploads (on the operator's public server, without the user's token), the
// per-app feedback (on the configured platform) and the edit-access request, with the host's
// static entry points `OMFeedbackAPIService`.

#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/media/FileUploadResponse.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Submits a filled-in feedback form as a new record on the host's `feedbackURL`, without the
/// user's token (`FormSubmitV2APIService(feedbackForm, form)`), and reads the reply as a submit's.
class OMCORE_API FeedbackAPIService {
 public:
  using ResultType = SubmitResponse;
  explicit FeedbackAPIService(const Form& feedbackForm);
  Promise<SubmitResponse> execute() const;
  /// The submit request that `execute()` sends.
  Request customUrlRequest;

 private:
  Form form_;
};

/// Uploads a file for a field of a feedback form: POST "mfileupload.do" on the host's
/// `feedbackURL` (https only), without the user's token, with the query items, in order:
/// "fieldname" (a plain main-form field only), "sharedBy" (the workspace), "appLinkName",
/// "isNativeMobileApp" = "true", "formAccessType" (decimal), "formLinkName", "annotatejson" (with
/// annotations that write as JSON), "viewLinkName" (when given); then the language items.
///
/// The body is one multipart part of type "application/octet-stream" named after the field: the
/// field's link name, "row_1." + the field's for a subform cell, the subform's for a composite
/// field in a subform row. Names and the file name are escaped (`detail::singleFileMultipartNamed`).
///
/// The reply must be a JSON object without an "error" object and with a text among its "values"
/// (the first in document order becomes `fileName`; "status" an integer, else 0); anything else,
/// an error page included, fails with `FormError::mediaError("", "An error occurred")`: a file the
/// server did not keep is never reported as uploaded.
class OMCORE_API FeedbackFileUploadAPIService {
 public:
  using ResultType = FileUploadResponse;
  static constexpr std::string_view boundary = "---------------------------14737809831466499882746641449";

  /// `recordId` is not sent: a feedback form always adds a record.
  FeedbackFileUploadAPIService(const ComponentProtocol& component, FormAccessType formType,
                               FieldAccessPath fieldAccessPath, Data data, std::string fileName,
                               std::optional<JSONDictionary> annotationInfo, std::optional<std::string> viewLinkName,
                               std::optional<std::string> recordId);
  Promise<FileUploadResponse> execute() const;

  std::string uploadPath = "mfileupload.do";
  FieldAccessPath fieldAccessPath;
  std::string fileName;
  Request customUrlRequest;
  Data data;
};

/// Feedback about the app the user is in: POST "/api/v2/temp/mobile/sendfeedbackmail" on the
/// configured platform with "title" and "message" (in that order, empty ones sent) and the token.
/// The reply body as text; a status outside 200-299 fails with `HTTPStatusError` (an error page is
/// no confirmation), a body that is not UTF-8 with `ResponseError::invalidString`.
class OMCORE_API IndividualAppFeedbackAPIService {
 public:
  using ResultType = std::string;
  IndividualAppFeedbackAPIService(const std::string& title, const std::string& message);
  Promise<std::string> execute() const;
  Request customUrlRequest;
};

/// Asks the platform to add the host's `editAccessMailbox` as a developer of `application`: POST
/// "/api/<workspace>/xml/<app>/developer/add?emailid=<mailbox>" on the host's `feedbackURL`, with
/// the token (so the server must be https on the platform's host or a sibling, see
/// `MintaraConfiguration::translationURL`). Without a mailbox it fails with
/// `CommonError::requestError(RequestError::invalidRequest)`, without a usable server with
/// `invalidURL`; nothing is sent then. The reply object as it stands.
class OMCORE_API EditAccessAPIService {
 public:
  using ResultType = JSON;
  explicit EditAccessAPIService(const ApplicationProtocol& application);
  Promise<JSON> execute() const;
  Request customUrlRequest;
};

/// The host's feedback entry points. Each runs one service; the completion is called once, on the
/// promise library's default queue.
struct OMCORE_API OMFeedbackAPIService {
  OMFeedbackAPIService() = delete;

  /// A file for the field `for_` of the feedback form `form`, in the form's own access mode.
  static void upload(const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                     const Form& form, ResultCompletion<FileUploadResponse> completionHandler);
  static void submitFeedback(const Form& form, ResultCompletion<SubmitResponse> completionHandler);
  static void submitIndividualAppFeedback(const std::string& title, const std::string& message,
                                          ResultCompletion<std::string> completionHandler);
  static void enableEditAccess(const ApplicationProtocol& forApplication, ResultCompletion<JSON> completionHandler);
};

}  // namespace omcore
