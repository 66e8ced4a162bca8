#pragma once

#include <memory>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// Fetches a form's definition with one record's values to edit it, and opens it: GET
/// "api/v2/<workspace>/<app>/form/<form>/meta" with "formAccessType" "3" (whatever mode was
/// given), "id_required" "true", "viewLinkName" (the report) and "ID" (the record; empty texts are
/// sent as they are), then the open-URL query's parameters as for `AddFormMetaAPIService` (a link
/// cannot add a second "ID"). The reply must hold both "data" (the record) and "meta"; it is read
/// as an `editForm` holding the record's values and opened through `FormOpenFlow` with the record,
/// the report and `formAccessType`. Nothing is cached.
class OMCORE_API EditFormMetaAPIService {
 public:
  using ResultType = WorkFlowChangeSet;

  EditFormMetaAPIService(std::shared_ptr<const ComponentProtocol> component, FormAccessType formAccessType,
                         std::string viewLinkName, std::string recordLinkId, bool executeWorkFlow,
                         std::weak_ptr<FormOnUserInputResponseProtocol> delegate = {});

  /// Fails as `AddFormMetaAPIService::execute()` does; a reply without both objects fails with
  /// `FormDefinitionReply::replyError`.
  Promise<WorkFlowChangeSet> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
  bool executeWorkFlow = true;
  /// The mode the on-load request names.
  FormAccessType formAccessType = FormAccessType::editForm;
  FormParserQueryAdapter formParserQueryAdapter;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;
  bool shouldFocusFirstField = true;

  const std::string& recordLinkId() const noexcept { return recordLinkId_; }
  const std::string& viewLinkName() const noexcept { return viewLinkName_; }

 private:
  std::string recordLinkId_;
  std::string viewLinkName_;
};

}  // namespace omcore
