#pragma once

#include <memory>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// Fetches a form's definition to add a record and opens it: GET
/// "api/v2/<workspace>/<app>/form/<form>/meta" with "formAccessType" "1", "id_required" "true",
/// "isOffline" "true" for an offline fetch, then the parameters of the component's open-URL query
/// (less the names the request sets itself). The reply's "meta" is read as a `liveForm` with the
/// query's overrides, stored in the metadata cache under `MetaTableKeys::form` when
/// `shouldCacheResponse` (before the form is opened, and kept whatever the opening gives), and,
/// with `executeWorkFlow`, opened through `FormOpenFlow` (rules, then the on-load script).
class OMCORE_API AddFormMetaAPIService {
 public:
  using ResultType = WorkFlowChangeSet;

  /// Builds the request and reads the open-URL overrides; sends nothing.
  AddFormMetaAPIService(std::shared_ptr<const ComponentProtocol> component, bool executeWorkFlow, bool isOfflineFetch,
                        std::weak_ptr<FormOnUserInputResponseProtocol> delegate = {});

  /// The opened form's change set, or the first error: the transport's unchanged, a reply that is
  /// no JSON object `ResponseError::invalidJSON`, a reply without "meta" the
  /// `FormDefinitionReply::replyError`, the form reader's, the on-load run's with a screen.
  Promise<WorkFlowChangeSet> execute() const;
  /// The reply's bytes as they came: nothing parsed, cached or opened.
  Promise<Data> executeData() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
  bool executeWorkFlow = true;
  /// Always `liveForm`; the mode the on-load request names.
  FormAccessType formAccessType = FormAccessType::liveForm;
  bool shouldCacheResponse = false;
  FormParserQueryAdapter formParserQueryAdapter;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;
  bool shouldFocusFirstField = true;
};

}  // namespace omcore
