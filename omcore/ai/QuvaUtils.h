#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/form/model/CustomisedQUVAInfo.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"
#include "omcore/workflow/SorlaProperties.h"
#include "omcore/workflow/WorkFlowFollowUps.h"

// The AI-assisted fields' runs: which AI computations a field change triggers, the values they
// send, the clearing of AI fields whose inputs became empty, and the merge of their results into
// the form.

namespace omcore {

/// One dependent field's contribution to a calculation request.
struct OMCORE_API ValueAttributes {
  /// The text to send; none when the field gives nothing to send.
  std::optional<std::string> value;
  /// The field holds nothing at all (an empty text, no selection, no file).
  bool isEmpty = false;

  friend bool operator==(const ValueAttributes&, const ValueAttributes&) = default;
};

/// One AI computation a field change triggers.
struct OMCORE_API QuvaAttributes {
  /// The AI field to compute; for a model run, the AI input field itself.
  FieldAccessPath quvaFieldAccessPath;
  /// The fields whose values are sent, in order.
  std::vector<FieldAccessPath> dependentFieldAccessPaths;
  /// The model of a model run; none for an ordinary AI field.
  std::optional<std::string> modelID;

  friend bool operator==(const QuvaAttributes&, const QuvaAttributes&) = default;
};

/// What one run for a changed field gives: the clearing change set first (when an AI field was
/// cleared), then one outcome per request in the order the requests were started: its change set,
/// or the error it failed with. Every request has settled.
using QuvaRunOutcomes = std::vector<FollowUpOutcome>;

/// The AI runs as static operations; nothing is kept between calls.
///
/// Every call the host's screen receives from them comes on the main queue from a work item of its
/// own that loads the (weakly held) screen afresh; a screen that is gone is not called.
struct OMCORE_API QuvaUtils {
  QuvaUtils() = delete;

  /// The contribution of one field value: a text when it has characters (empty: nothing, empty);
  /// a single choice's selected key (none selected: nothing, empty); a file or an image by its
  /// source path (see `getMediaFieldValue`; no path, or one made of "/" only: nothing, empty); any
  /// other value (decision, multiple choice, composite, URL, phone, CRM, AR, none found): nothing,
  /// not empty.
  static ValueAttributes getvalue(const InputValues& from);

  /// The text sent for a file or image whose source path ends in `from`: nothing for an address
  /// with a host (a file the server holds already), else `from`.
  static std::optional<std::string> getMediaFieldValue(std::string_view from, std::string_view sourcePath);

  /// The body {"data": {key: value, ...}} pairing `keys` and `values` by position up to the shorter
  /// list (a repeated key keeps the later value); with a subform, {"data": {subform: [{...}]}}.
  static JSON createParametes(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                              const std::optional<std::string>& subFormLinkName);

  /// The computations a change of `fieldAccessPath` triggers (a subform path with an empty row id,
  /// as the form keeps them): every AI field one of whose dependents it is, ordered by the AI
  /// field's path, then one model run per model of `customQuvaInformation`, in its `modelsID` order.
  static std::vector<QuvaAttributes> checkForQuvaField(const Form::QuvaFieldDictionary& quvaFieldDictionary,
                                                       const CustomisedQUVAInfo* customQuvaInformation,
                                                       const FieldAccessPath& fieldAccessPath);

  /// The run for one changed field of `form`, started on the default queue: sends one request per
  /// computation whose dependents all have a value, and clears, on a copy of the form, every
  /// ordinary AI field one of whose dependents is empty. The clearing is the first change set of
  /// the outcomes (its altered form holds the cleared values) and also reaches the screen, through
  /// `applyChangeSet`, after the run's own work. A cell of a subform row is found through the
  /// subform's row index; a row id the subform does not hold sends and clears nothing. Composite
  /// paths trigger nothing. Never rejected. `depth` counts the follow-up levels above the run.
  static Promise<QuvaRunOutcomes> checkQuvaReturnChangeSet(const Form& form, const FieldAccessPath& fieldAccessPath,
                                                           std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                                                           int depth = 0);

  /// The run for one changed field, merged: `sorlaProperties.form` with the clearing and every
  /// request that succeeded carried in, in start order (paths and task kinds appended, a field two
  /// of them change ending with the later one's value); the failures, in start order, in
  /// `followUpErrors`. Nothing else of the requests' change sets is taken. Never rejected.
  static Promise<WorkFlowChangeSet> executeAllQuvaAPI(const SorlaProperties& sorlaProperties,
                                                      const FieldAccessPath& fieldAccessPath,
                                                      std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                                                      int depth = 0);

  /// The AI fields that depend on the changed field, then the field's own on-user-input script on
  /// the form that holds their values, in the context `sorlaProperties` names
  /// (`OnUserInputUtils::proceedForUserInputChanges`). A failed AI run does not stop the script
  /// (it runs on the form with what succeeded; the failure reached the screen through the
  /// request's `sorlaFinished`). When the context lacks what the form's mode needs, nothing is
  /// sent and the screen gets, on the main queue, a change set with the form-level task `error`
  /// and the form as handed in with the error text "An error occurred.", then `sorlaCompleted`
  /// with the path and the tag. Returns at once; everything reaches the screen alone.
  static void executeQuvaWithOnUserInput(const SorlaProperties& sorlaProperties, const FieldAccessPath& fieldAccessPath,
                                         std::weak_ptr<FormOnUserInputResponseProtocol> delegate);

  /// The error text of the change set a run without its context hands the screen.
  static constexpr std::string_view kContextErrorText = "An error occurred.";
};

}  // namespace omcore
