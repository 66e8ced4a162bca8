#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// One on-user-input or formula event of the host: builds and starts the field's run
/// (`FormOnUserInputAPIService`) and, once the run has settled, success or failure, tells the
/// host's screen that the chain it asked for is complete (`sorlaCompleted`, on the main queue,
/// after the run's `sorlaFinished`). Nothing reaches the caller: the changes come to the screen
/// through `applyChangeSet`. The screen is held weakly and loaded afresh for each call.
class OMCORE_API FormOnUserInputAPIServiceWrapper {
 public:
  /// A field of the main form; building the wrapper sends the request.
  FormOnUserInputAPIServiceWrapper(const Form& form, std::shared_ptr<const ComponentProtocol> component,
                                   const std::string& executingFieldName, FormAccessType formAccessType,
                                   bool isFormula, const std::string& recordLinkID,
                                   const std::string& reportLinkName,
                                   const std::optional<LookUpAPIConfiguration>& lookupAssistant,
                                   std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                                   std::optional<std::string> tagId,
                                   std::optional<WorkFlowType> workFlowType = std::nullopt);
  /// A field of one subform row; building the wrapper sends the request.
  FormOnUserInputAPIServiceWrapper(const Form& form, std::shared_ptr<const ComponentProtocol> component,
                                   const std::string& subFormFieldName, const std::string& executingFieldName,
                                   const std::string& entryId, FormAccessType formAccessType, bool isFormula,
                                   const std::string& recordLinkID, const std::string& reportLinkName,
                                   const std::optional<LookUpAPIConfiguration>& lookupAssistant,
                                   std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                                   std::optional<std::string> tagId,
                                   std::optional<WorkFlowType> workFlowType = std::nullopt);

  /// Attaches the chain-complete call to the run; called once, right after building.
  void executeChain() const;

  /// The context of one event as the host names it: the record, the report and the lookup the
  /// form was opened with, and the host's tag.
  struct Context {
    std::string recordLinkID;
    std::string reportLinkName;
    std::optional<LookUpAPIConfiguration> lookupAssistant;
    std::optional<std::string> tagId;
  };

  /// The run for a field the host names by any path, as the form façade starts it: `field` and
  /// `compositeField` run the main-form field (a composite's part is not sent), `subFormField` the
  /// row's field, `subFormCompositeField` the row's composite field; the form is its own
  /// component and its own access type is sent. The reports carry the wrapper's path (`field` or
  /// `subFormField`), never the composite path given.
  static void start(const FieldAccessPath& fieldAccessPath, const Form& form, bool isFormula, const Context& context,
                    std::weak_ptr<FormOnUserInputResponseProtocol> delegate);

  Promise<WorkFlowChangeSet> promise;
  FieldAccessPath fieldAccessPath;
  std::optional<std::string> tagId;
  std::weak_ptr<FormOnUserInputResponseProtocol> interactorDelegate;
};

}  // namespace omcore
