/*
 * Builds the request of each draft service in its constructor and sends it from `execute()`. The
 * requests all pass through `draftRequest`, which fixes the common settings and leaves path,
 * method, body and retry to the caller. Most replies go straight to a `fromReply` function, but a
 * fetched draft is read as a JSON object and then restored by `DraftParser`. The constructors
 * compute `customUrlRequest` from the member `form`, so `form` must stay declared before it.
 */
#include "omcore/snapshot/DraftAPIServices.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/HTTPBody.h"
#include "omcore/core/HTTPMethod.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

/// A draft id as a path segment: the platform's ids are decimal numbers, and anything else ("",
/// "x", "7/../8") could not name a draft.
bool isDraftID(const std::string& text) {
  // The loop below finds nothing wrong with an empty text, so that case has to be turned away
  // first.
  if (text.empty()) return false;
  for (const char c : text) {
    // A plain range test does not depend on the locale and is well defined for negative `char`
    // values, unlike `std::isdigit`.
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// `path` may carry a failure in place of a path. It is stored as it is, so a service can be
// constructed even then and the error surfaces on `execute()`.
Request draftRequest(const Form& form, Request::Path path, HTTPMethod method, HTTPBody body, bool retry) {
  return Request(Request::WithPathAndBody{
      .path = std::move(path),
      .parameters = Parameters(),
      .bodyParams = std::move(body),
      .httpMethod = method,
      .isAuthenticationRequired = true,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = retry,
      .isLanguageRequired = false,
      .allowDeviceLocale = true,
      .environmentInfo = form.environmentInfo(),
  });
}

URLPathConstants draftsPath(const Form& form) {
  return URLPathConstants::formDrafts(form.workSpaceName, form.appLinkName, form.linkName());
}

URLPathConstants draftPath(const Form& form, std::string draftId) {
  return URLPathConstants::formDraft(form.workSpaceName, form.appLinkName, form.linkName(), std::move(draftId));
}

Request saveRequest(const Form& form) {
  HTTPBody body = HTTPBody::dictionary(ParameterBuilder{std::nullopt, {}, form, false}.constructNewDraftJSON());
  const auto& draftId = form.draftInfo.draftId();
  // Only a missing id means a new draft. An id that is present but empty goes on to the digit
  // check and fails there.
  if (!draftId) return draftRequest(form, draftsPath(form), HTTPMethod::post, std::move(body), false);
  // For example, "12" gives a PATCH to the path of draft 12, while "7/../8" stops at the slash and
  // yields the failed path.
  Request::Path path = isDraftID(*draftId) ? Request::Path(draftPath(form, *draftId))
                                           : Request::Path(Result<EncodedPath>::failure(
                                                 Error(CommonError::requestError(RequestError::invalidRequest))));
  return draftRequest(form, std::move(path), HTTPMethod::patch, std::move(body), false);
}

// Adapts a function that reads bytes to the reader type of `RequestService`. The HTTP response is
// dropped, so `read` judges by the body alone.
template <class T>
detail::ReplyReader<T> bytesReader(T (*read)(const Data&)) {
  return detail::ReplyReader<T>::response([read](const Data& body, const HTTPURLResponse&) { return read(body); });
}

}  // namespace

DraftPreviewAPIService::DraftPreviewAPIService(const Form& component)
    : form(component),
      customUrlRequest(draftRequest(form, draftsPath(form), HTTPMethod::get, HTTPBody::none(), true)) {}

Promise<DraftPreview> DraftPreviewAPIService::execute() const {
  return detail::RequestService<DraftPreview>{
      .request = customUrlRequest,
      .reader = bytesReader(&DraftPreview::fromReply),
  }.execute();
}

SaveFormInDraftAPIService::SaveFormInDraftAPIService(const Form& form_)
    : form(form_), customUrlRequest(saveRequest(form)) {}

Promise<SaveDraftResponse> SaveFormInDraftAPIService::execute() const {
  return detail::RequestService<SaveDraftResponse>{
      .request = customUrlRequest,
      .reader = bytesReader(&SaveDraftResponse::fromReply),
  }.execute();
}

FetchSavedDraftAPIService::FetchSavedDraftAPIService(const Form& form_, std::int64_t draftId)
    : form(form_),
      id(draftId),
      customUrlRequest(draftRequest(form, draftPath(form, std::to_string(draftId)), HTTPMethod::get,
                                    HTTPBody::none(), false)) {}

// The reader hands the JSON object on unchanged, and the parsing follows in `then`, on the
// background queue. The callback owns its parser and does not capture `this`.
Promise<WorkFlowChangeSet> FetchSavedDraftAPIService::execute() const {
  return detail::RequestService<JSON>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<JSON>::jsonObject([](const JSON& reply) { return reply; }),
  }
      .execute()
      .then(DispatchQueue::global(DispatchQueue::QoS::background),
            [parser = DraftParser(form)](const JSON& reply) { return parser.parseFrom(reply); });
}

// Uses the same path as fetching the draft; the method alone makes it a deletion.
DeleteSingleDraftAPIService::DeleteSingleDraftAPIService(const Form& form_, std::int64_t draftId)
    : form(form_),
      id(draftId),
      customUrlRequest(draftRequest(form, draftPath(form, std::to_string(draftId)), HTTPMethod::delete_,
                                    HTTPBody::none(), false)) {}

Promise<SingleDraftDeletionResponse> DeleteSingleDraftAPIService::execute() const {
  return detail::RequestService<SingleDraftDeletionResponse>{
      .request = customUrlRequest,
      .reader = bytesReader(&SingleDraftDeletionResponse::fromReply),
  }.execute();
}

}  // namespace omcore
