#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/JSON.h"
#include "omcore/reference/Choice.h"

// What the task kinds of a script's task list do to one field, apart from the run that reads the
// tasks and records them: the choice tasks, clearing, and the rows of an insert-row task. Each
// takes the field as it is and gives back a changed copy; none reads or changes anything else.

namespace omcore::detail {

/// The AR set a task names: the first element of a non-empty list of objects, read as a set.
std::optional<ARSet> taskARSet(const JSON* fieldValue);

/// A select task: a drop-down or radio field loses its selection and takes the task's first
/// choice unchecked; a checkbox or multi-select appends the task's choices it may take; an AR
/// field takes the first model of the task's set, without tags. Other kinds come back as given.
Field selectChoices(const Field& field, const std::vector<Choice>& choices, const std::optional<ARSet>& arSet);
/// A deselect task: a multiple choice field drops the named keys, a single choice field loses its
/// selection whatever the task names, an AR field loses a model named as the set's first model.
Field deselectChoices(const Field& field, const std::vector<Choice>& choices, const std::optional<ARSet>& arSet);
/// Whether a select-all task on this field must wait for its choices: a lookup checkbox or
/// multi-select that has loaded none.
bool selectAllWaitsForChoices(const Field& field);
/// A select-all task on a checkbox or multi-select: the task's choices and the field's offered
/// ones are appended when their display text is not selected yet.
Field selectAllChoices(const Field& field, const std::vector<Choice>& choices);
/// A deselect-all task on a checkbox or multi-select: nothing stays selected.
Field deselectAllChoices(const Field& field);
/// An append task: the choices are added to a choice field's options and to its modified options
/// (the "other" marker stays last); an AR field's library becomes the sets of the list given.
Field appendChoices(const Field& field, const std::vector<Choice>& choices, const JSON* fieldValue,
                    std::string_view otherChoiceKey);

/// What a clear task does to one field.
struct ClearedField {
  Field field;
  /// Rows of a subform were removed.
  bool removedRows = false;
  /// The field searches an advanced lookup whose rows are kept on the device: they must go too.
  bool dropsAdvancedLookupRows = false;
};
/// A clear task: a subform loses its rows, a choice field its options and selection (and counts
/// as fully loaded), an AR field its model, tags and library. Other kinds come back as given.
ClearedField clearField(const Field& field);

/// The working choice values of an insert-row task; every cell starts from the task's own.
struct InsertRowValues {
  std::vector<Choice> choices;
  std::string choiceKey;
  std::string choiceText;
};

/// The member names of an insert-row object that name rows, in row order: names that read whole
/// as a decimal integer within 64 bits (one leading "+" or "-" allowed), by number, then by name.
std::vector<std::string> insertRowMemberNames(const JSON& rows);

/// Appends one row per usable member of `rows` to `subForm` (its cells from the member's list of
/// cell records), each under an entry id the subform does not hold yet.
void insertRows(SubFormField& subForm, const JSON& rows, const InsertRowValues& taskValues);

/// Writes one cell record into the row `entryId` of `subForm`.
void applyInsertRowCell(const JSON& cell, SubFormField& subForm, const std::string& entryId,
                        InsertRowValues values);

/// A new row id that no row of `subForm` holds.
std::string freshEntryId(const SubFormField& subForm);

/// A field alert's text for the host: "<strong>" and "</strong>" removed, all else kept.
std::string fieldAlertText(std::string_view message);

/// Whether a task's value is an object whose members are all texts (an empty object too): the
/// value of a name or address given part by part, or of an inserted row's composite cell.
bool isObjectOfTexts(const JSON& value);

}  // namespace omcore::detail
