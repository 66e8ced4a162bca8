#pragma once

#include <cstdint>

#include "omcore/core/Request.h"
#include "omcore/form/model/Form.h"
#include "omcore/snapshot/DraftReplies.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"

// The request services of a form's server drafts: list them, save the form as a draft, fetch one
// back onto the form, delete one. Each is a value built whole from a copy of the form (later
// changes to the caller's form reach neither its request nor its body); `execute()` sends the
// request once on a transport of its own and reads the reply on the default queue.
//
// Requests go to "api/v2/W/A/form/F/drafts" and ".../drafts/ID" on the configured platform, every
// name one encoded path segment, with the form's environment, authenticated, without language
// items. Only the list is sent again after a lost connection: a save, fetch or delete that may
// have arrived is not repeated.

namespace omcore {

/// Lists the form's saved drafts (GET).
class OMCORE_API DraftPreviewAPIService {
 public:
  using ResultType = DraftPreview;

  explicit DraftPreviewAPIService(const Form& component);

  /// The drafts (`DraftPreview::fromReply`).
  Promise<DraftPreview> execute() const;

  Form form;
  Request customUrlRequest;
};

/// Saves the form as a new draft (POST), or over the draft whose id its `draftInfo` carries (PATCH
/// to that draft). The body is `ParameterBuilder::constructNewDraftJSON()`. A draft id that is not
/// wholly decimal digits ("", "x", "7/../8") fails with `RequestError::invalidRequest`, nothing
/// sent: it could not name a draft.
class OMCORE_API SaveFormInDraftAPIService {
 public:
  using ResultType = SaveDraftResponse;

  explicit SaveFormInDraftAPIService(const Form& form);

  /// The save's outcome (`SaveDraftResponse::fromReply`).
  Promise<SaveDraftResponse> execute() const;

  Form form;
  Request customUrlRequest;
};

/// Fetches one draft (GET) and restores it onto a copy of the form (`DraftParser::parseFrom`, on a
/// background queue). A reply that is no JSON object fails with `ResponseError::invalidJSON`
/// before the restorer runs.
class OMCORE_API FetchSavedDraftAPIService {
 public:
  using ResultType = WorkFlowChangeSet;

  FetchSavedDraftAPIService(const Form& form, std::int64_t draftId);

  Promise<WorkFlowChangeSet> execute() const;

  Form form;
  std::int64_t id = 0;
  Request customUrlRequest;
};

/// Deletes one draft (DELETE).
class OMCORE_API DeleteSingleDraftAPIService {
 public:
  using ResultType = SingleDraftDeletionResponse;

  DeleteSingleDraftAPIService(const Form& form, std::int64_t draftId);

  /// The server's code and status (`SingleDraftDeletionResponse::fromReply`); the code is not
  /// judged.
  Promise<SingleDraftDeletionResponse> execute() const;

  Form form;
  std::int64_t id = 0;
  Request customUrlRequest;
};

}  // namespace omcore
