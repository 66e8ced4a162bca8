#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/Choice.h"
#include "omcore/rules/WorkFlowChangeSet.h"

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

/// The form-level operations of a workflow run (the rule runs are `WorkFlowController`'s, in the
/// rules layer). The operations here need no run state; the controller of a script run is built
/// on this class.
class OMCORE_API FormWorkFlowController {
 public:
  FormWorkFlowController() = delete;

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
