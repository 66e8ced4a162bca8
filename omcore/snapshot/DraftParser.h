#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/reference/Choice.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormWorkFlowController.h"

// Putting a draft that the server kept back into a fresh copy of its form. The outcome is a change
// set, the same record of field changes a server script produces, so a host applies a reopened
// draft as it applies a script's outcome.

namespace omcore {

/// The draft restorer over one form definition, as freshly fetched. A value: it changes neither its
/// form nor anything else; the restored form exists only as the change set's altered form.
class OMCORE_API DraftParser {
 public:
  /// A map from text to text, as the draft content's small objects ({"id", "text"}) decode.
  using TextMap = std::map<std::string, std::string, std::less<>>;

  explicit DraftParser(Form form);

  /// The form the draft is restored onto; never changed by a restore.
  Form form;

  /// Restores the reply of a single-draft fetch: {"code": 3000, "draft": {link name: entry, ...}}.
  /// The entries are visited in the reply's member order; each names a top-level field of the form
  /// (other members, and members that are not objects, are skipped) and restores its value, its
  /// hidden and disabled states, and for a subform its rows. Every main-form field records, for
  /// its path, fieldSetValue, then fieldEnable or fieldDisable, then fieldShow or fieldHide; a value
  /// that does not decode records the two states alone. A subform records fieldDisable and
  /// fieldHide when the draft says so, a fieldMetaUpdate per listed column, and insertRow. No task
  /// carries a priority or a rule identifier.
  ///
  /// The promise is settled when the call returns. It is rejected, and nothing is restored, when
  /// the reply is no draft: a "code" that is an integer other than 3000 gives
  /// `FormError::errorMessage` with the reply's "message" text (else its "error" text); any other
  /// shape (no "code", a code that is no integer, a code without a message, a "draft" that is no
  /// object) gives `ResponseError::invalidJSON`. Texts that do not decode are reported to the
  /// diagnostics as warnings (origin "drafts"), never with the value they hold.
  Promise<WorkFlowChangeSet> parseFrom(const JSON& jsonDict) const;

  /// `parseFrom` without the promise: the change set, or the error thrown.
  WorkFlowChangeSet restore(const JSON& jsonDict) const;

  /// Writes a draft's pieces into a copy of `for_`, by its struct and then its kind, and tells
  /// whether the stored value changed:
  ///  - checkbox, multi-select: as the script runs' setter (the loaded listed keys, each once, in
  ///    order; a lookup or an empty list takes the list); users multi-select takes the list;
  ///  - drop-down, radio: a choice with a key is selected whether loaded or not (a users
  ///    single-select kind also appends it); without a key, the first listed choice or the text,
  ///    selected, and appended for a lookup or a CRM kind; an empty result selects nothing;
  ///  - integration, users single-select: the choice as given; CRM: the held record of the key,
  ///    else a new record, none without key or display text;
  ///  - name, address with a part name: the part's text, or its offered choice, as value and
  ///    previous value; an address name that is no part goes to the address's own setter;
  ///  - phone: a "+" text splits into country (value and previous value) and number; the effect is
  ///    whether country or number changed;
  ///  - URL: anchor or plain address (effect: the address text changed); image: the text with its
  ///    image tags replaced by their sources, as path and URL text; audio, video, file upload: the
  ///    text as path (effect: the path changed); AR: the set's first model, tags kept (effect: a
  ///    model came or went, or its name changed);
  ///  - by kind: the text kinds, date-times and times (rewritten into the display pattern; the
  ///    effect compares the text as given), formula, notes (value and previous value) and AI
  ///    fields take the text, with the effect whether the text changed; a decision box is true for
  ///    "true" in any case (effect: the flag changed). Other fields come back as given, with effect.
  static FieldSetValueAdapter setValue(const Field& for_, const std::vector<Choice>& choiceValues,
                                       const Choice& choiceValue, const std::string& value,
                                       const std::string& subFieldLinkName, const std::optional<ARSet>& arSet);

  /// Records a restored main-form field: writes it into `inForm` (at the position its link name
  /// has there; a name the form does not hold changes nothing) and records fieldSetValue, then its
  /// disabled state (fieldDisable or fieldEnable), then its hidden state (fieldHide or fieldShow),
  /// each for field(`forFieldWithLinkName`) with a copy of `inForm` as the altered form.
  static void modify(WorkFlowChangeSet& workFlowChangeSet, Form& inForm, Field& fieldWithNewRecordValue,
                     std::string_view forFieldWithLinkName, bool isDisabled, bool isHidden);

  /// The JSON object a text holds; nothing when the text is no JSON or no object (reported when it
  /// opens an object or a list and is broken; a plain text is not).
  static std::optional<JSON> convertToDictionary(std::string_view text);

  /// The choice of an {"id", "text"} pair: nothing unless the map has exactly two members and a
  /// non-empty "id"; the display text is "text" (empty when the other member has another name).
  /// Both texts have their character references decoded.
  static std::optional<Choice> getChoicesFrom(const TextMap& choiceDict);
};

}  // namespace omcore
