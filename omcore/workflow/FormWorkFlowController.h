#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/reference/Choice.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

// The workflow operations over forms through which every server script, AI-field run and initial
// formula run applies its changes: writing one task's value into a field, clearing a choice
// field's options, and carrying a run's change set into the form the caller holds. They are pure
// functions of their arguments: they read and change nothing else, throw nothing, and may run on
// any thread at the same time.

namespace omcore {

/// The outcome of writing one value into a field.
struct OMCORE_API FieldSetValueAdapter {
  /// The field with the value written (the field as given when nothing applied).
  Field taskField;
  /// False only when a formula field received the text it already held: the field's follow-up
  /// scripts then need not run.
  bool taskHasEffect = true;
};

/// The outcome of clearing a choice field's options.
struct OMCORE_API ClearChoicesResult {
  /// The field cleared, or as given when it is no drop-down, radio, checkbox or multi-select
  /// field; nothing when none was given.
  std::optional<Field> field;
  /// True when the field was such a choice field with nothing selected, so that the clearing
  /// changed no selection and starts no follow-up script.
  bool shouldBlockOnUserInput = false;
};

/// The context of one script run over a form, and the workflow operations over forms. A value:
/// each run works on its own copy; nothing changes a controller after it is built.
///
/// A run (`executeSorlaWorkFlowOperation`, `parseSorlaWorkFlowActions`) never calls the host's
/// delegate on the thread that started it: every call, `currentForm()` included, is a work item
/// on the main queue that loads the weak reference afresh, and the run continues from its answer
/// without any thread waiting for the host.
class OMCORE_API FormWorkFlowController {
 public:
  /// Origin paths of runs that did not start at a field (case `field` with these link names).
  static constexpr std::string_view kNoDelegateOrigin = "ORVO-NO-DELEGATE";
  static constexpr std::string_view kOnLoadOrigin = "ORVO-ONLOAD";
  static constexpr std::string_view kButtonClickOrigin = "ORVO-BUTTON-ONCLICK";
  static constexpr std::string_view kQuvaOrigin = "ORVO-QUVA";
  static constexpr std::string_view kSubFormRowActionOrigin = "ORVO-SUBFORM-ROW-ACTION";
  static constexpr std::string_view kDynamicLookupOrigin = "ORVO-DYNAMIC-LOOKUP";

  FormWorkFlowController(Form form, std::shared_ptr<const ComponentProtocol> component,
                         std::weak_ptr<FormOnUserInputResponseProtocol> delegate = {},
                         std::optional<std::string> viewLinkName = std::nullopt,
                         std::optional<LookUpAPIConfiguration> lookupAssistant = std::nullopt,
                         FieldAccessPath originFieldAccessPath = FieldAccessPath::field(kNoDelegateOrigin));

  /// The form with its values when the run starts; every change set the run builds starts from it
  /// unless the host's screen holds a newer one.
  Form form;
  /// The component whose form runs (for button-click and subform-row runs, the form itself).
  std::shared_ptr<const ComponentProtocol> component;
  /// The host's form screen, held weakly.
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;
  /// The report the form was opened from.
  std::optional<std::string> viewLinkName;
  /// The context of a form opened from another form's lookup field.
  std::optional<LookUpAPIConfiguration> lookupAssistant;
  /// The field whose script produced the reply, or one of the origin paths above.
  FieldAccessPath originFieldAccessPath;

  /// Reads one script reply (a JSON object), in this order:
  ///  - "tasks" a list of objects (an empty one too): the task list's run, whatever "code" says;
  ///  - "code" (any number with a whole value; text and Booleans are no code) 3000: an empty change
  ///    set over `form`, nobody told;
  ///  - any other code with a message ("description" text, else "message" text, else the texts of
  ///    an "error" list joined with ","): a change set with `form` carrying the message as its
  ///    error text and the form-level task `error`; the delegate gets it on the main queue unless
  ///    the run is of type onLoad, onAddRow or onDeleteRow;
  ///  - code 3580 with a complete "pricing_error_info": rejected with
  ///    `FormError::quvaAPIUsageLimitError`;
  ///  - anything else: rejected with `FormError::parsingError("Tasks not found")`.
  /// `depth` counts the follow-up levels above this run (0 for the host's event).
  Promise<WorkFlowChangeSet> executeSorlaWorkFlowOperation(const JSON& reply, std::optional<std::string> recordLinkID,
                                                           WorkFlowType workFlowType, int depth = 0) const;

  /// Applies a task list to the form (the screen's current form when the delegate answers one,
  /// else `form`; onDeleteRow runs do not ask) and answers the change set. Runs of type onLoad,
  /// onAddRow and onDeleteRow answer their own change set as soon as the tasks are applied; the
  /// others post it to the delegate's `applyChangeSet` first, then wait for every follow-up run
  /// they started, merge the successes in list order and list the failures, in list order, in
  /// `followUpErrors`. Never rejected.
  Promise<WorkFlowChangeSet> parseSorlaWorkFlowActions(const std::vector<JSON>& tasks,
                                                       std::optional<std::string> recordLinkID,
                                                       WorkFlowType workFlowType, int depth = 0) const;

  /// The start of a composite field's chained run: an already fulfilled copy of `workFlowChangeSet`
  /// without field entries (paths and task kinds); everything else, the form included, is kept.
  /// The path and the delegate change nothing.
  static Promise<WorkFlowChangeSet> fetchLocationIfNeeded(const FieldAccessPath& fieldAccessPath,
                                                          const WorkFlowChangeSet& workFlowChangeSet,
                                                          const std::weak_ptr<FormOnUserInputResponseProtocol>& delegate);

  /// A follow-up on-user-input (`isFormula` false) or formula run of the main-form field
  /// `fieldLinkName`, sent with `form` (the run that asks for it has altered it): the form's own
  /// access type; the record id only for an edit or bulk-edit form; the report link name
  /// `viewLinkName` (empty when none); this controller's lookup context and screen (as it is now);
  /// no tag. `depth` is the level of the run to start.
  Promise<WorkFlowChangeSet> userInputChain(const Form& form, const std::optional<std::string>& recordLinkID,
                                            std::shared_ptr<const ComponentProtocol> component,
                                            const std::string& fieldLinkName, bool isFormula, int depth) const;
  /// The same for the field `fieldLinkName` of the row `entryId` of the subform `subFormLinkName`;
  /// the record id is sent whatever the form's access type.
  Promise<WorkFlowChangeSet> userInputSubFormChain(const Form& form, const std::optional<std::string>& recordLinkID,
                                                   std::shared_ptr<const ComponentProtocol> component,
                                                   const std::string& subFormLinkName,
                                                   const std::string& fieldLinkName, const std::string& entryId,
                                                   bool isFormula, int depth) const;
  /// The follow-up run of `fieldAccessPath` (`field`: this controller's component; `subFormField`:
  /// `component`), with `newAccessPath` folded into its change set: each path the follow-up does
  /// not list yet is appended once, as a set value, after the follow-up's own entries. A composite
  /// path fails with `RequestError::invalidRequest`, nothing sent; a failed follow-up keeps its
  /// error.
  Promise<WorkFlowChangeSet> constructNewWorkFlowChangeSetfrom(const std::vector<FieldAccessPath>& newAccessPath,
                                                               const Form& alteredForm,
                                                               const std::optional<std::string>& recordLinkID,
                                                               std::shared_ptr<const ComponentProtocol> component,
                                                               const FieldAccessPath& fieldAccessPath,
                                                               bool isFormula, int depth) const;

  /// Whether a task of this kind may address a subform column: clear, hide, show, set value,
  /// enable, disable, the four choice selections, append and lookup-choice clearing.
  static bool shouldExecuteForSubForm(FieldTaskType taskType) noexcept;

  /// Writes one task's value into a copy of `for_`, by the field's kind:
  ///  - checkbox and multi-select: an empty list or a lookup field takes `choiceValues` as the
  ///    selection; any other field selects those of them whose keys it has loaded, in order, each
  ///    key once (its selection stays when none is loaded);
  ///  - drop-down and radio: `choiceValue` when its key is loaded (or the field is a lookup), with
  ///    the given display text; with an empty key, the first of `choiceValues` or the decoded
  ///    `value`, under the rules for lookups, CRM-typed fields and "other" choices;
  ///  - integration and users single-select: `choiceValue` unchecked; users multi-select:
  ///    `choiceValues` unchanged;
  ///  - CRM: the known record whose id is the choice's key, else a new record of the choice; none
  ///    when the key or the display text is empty;
  ///  - name and address, with a `subFieldLinkName`: the text of a text part, or the choice of a
  ///    choice part found by display text ignoring case; for an address, a name that is no part
  ///    (its latitude, its longitude) takes the text;
  ///  - phone: a text starting with "+" splits into country and number;
  ///  - URL: an anchor's address, title and link text, or the text as the address;
  ///  - image: the text with every image tag replaced by its source, as the image's path and the
  ///    address (the image's data and file descriptor go); audio, video, file upload: the text as
  ///    the file's path;
  ///  - AR: the first model of `arSet`, without tags;
  ///  - by `fieldType`: the text kinds take `value` (date-times and times rewritten into the
  ///    field's display pattern), a decision box is true for "true" in any letter case, a notes
  ///    field takes it as its HTML, an AI field as its result (a custom one its inner field's, the
  ///    empty text standing for "-NA-", and is disabled).
  /// Every other field comes back as given. Texts are not checked against the kind.
  static FieldSetValueAdapter setValue(const Field& for_, const std::vector<Choice>& choiceValues,
                                       const Choice& choiceValue, const std::string& value,
                                       const std::string& subFieldLinkName, const std::optional<ARSet>& arSet);

  /// Empties a drop-down's or radio's options and selection, or a checkbox's or multi-select's,
  /// marks the options cleared and forgets the modified options; every other member stays. Other
  /// fields come back as given. A selection with empty texts counts as a selection.
  static ClearChoicesResult clearChoices(const std::optional<Field>& for_);

  /// `form` with the changes of `changeSet` carried over from its altered form. For each entry, in
  /// order, the part of the altered field that the entry's task names is copied onto the same
  /// field of the result (hidden or disabled flag, error text, value, selection, new options,
  /// subform rows, a column, a cell of a row), never recomputed from the task; then the form-level
  /// tasks carry the reload flag, the error text, and the alerts and open-URL tasks the altered
  /// form gained. The altered field is the one at the same position when its link name agrees,
  /// else the one of that link name; a plain path naming no field but a button carries the
  /// button's flags. Entries that name nothing, lack a task, or meet a field of the wrong kind
  /// change nothing, and the walk goes on.
  static Form combineForm(const WorkFlowChangeSet& changeSet, const Form& form);
};

}  // namespace omcore
