#pragma once

#include <memory>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// Fetches a form's definition to add a record from a report and opens it: GET
/// "api/v2/<workspace>/<app>/form/<form>/meta" with "id_required" "true", "formAccessType" "2",
/// "viewLinkName" (the report, sent even when empty), then the open-URL query's parameters as for
/// `AddFormMetaAPIService`. The reply's "meta" is read as a `viewAddForm` for the report (a
/// "data" member is not read) and opened through `FormOpenFlow` with the report's name. Nothing is
/// cached.
class OMCORE_API ViewAddFormMetaAPIService {
 public:
  using ResultType = WorkFlowChangeSet;

  ViewAddFormMetaAPIService(std::shared_ptr<const ComponentProtocol> component, std::string viewLinkName,
                            bool executeWorkFlow, std::weak_ptr<FormOnUserInputResponseProtocol> delegate = {});

  /// Fails as `AddFormMetaAPIService::execute()` does.
  Promise<WorkFlowChangeSet> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
  bool executeWorkFlow = true;
  FormParserQueryAdapter formParserQueryAdapter;
  std::string viewLinkName;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;
  bool shouldFocusFirstField = true;
};

}  // namespace omcore
