#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "omcore/form/model/CRMFieldValue.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/Choice.h"

// How the tasks of a script's task list find what they act on: a field by link name, a part of a
// name or address field, choices by key or display text, a CRM record by id; and how the choice
// tasks change a multiple-choice selection with what they find.
//
// Link names, keys, display texts and ids compare as the form model compares texts: canonically
// equivalent texts are equal, letter case counts, nothing is trimmed. The one exception is
// `choicesWithDisplayTextIgnoringCase`, which lower-cases both sides by Unicode's
// language-independent rules (never the device's language). Every operation keeps the order of
// what it keeps and never reorders the lists it is given.

namespace omcore {

/// Never instantiated.
struct OMCORE_API TaskMatching {
  TaskMatching() = delete;

  /// Every field whose link name equals `linkName`, in list order.
  static std::vector<Field> fieldsWithLinkName(const std::vector<Field>& fields, std::string_view linkName);
  /// The first of them.
  static std::optional<Field> firstFieldWithLinkName(const std::vector<Field>& fields, std::string_view linkName);

  /// The positions of every part whose link name equals `linkName`, in order.
  static std::vector<std::size_t> subFieldPositionsWithLinkName(const std::vector<SubField>& subFields,
                                                                std::string_view linkName);

  /// Every choice whose display text equals `text` once both are lower-cased, in list order.
  static std::vector<Choice> choicesWithDisplayTextIgnoringCase(const std::vector<Choice>& choices,
                                                                std::string_view text);
  /// Every choice of `candidates` whose key is the key of a choice of `offered` and of no choice of
  /// `selected`, in order; a key named twice survives twice.
  static std::vector<Choice> choicesOfferedAndNotSelected(const std::vector<Choice>& candidates,
                                                          const std::vector<Choice>& offered,
                                                          const std::vector<Choice>& selected);
  /// Every choice of `choices` whose key is the key of no choice of `keysOf`, in order.
  static std::vector<Choice> choicesWithKeyNotIn(const std::vector<Choice>& choices,
                                                 const std::vector<Choice>& keysOf);
  /// Every choice of `choices` whose display text is the display text of no choice of `textsOf`.
  static std::vector<Choice> choicesWithDisplayTextNotIn(const std::vector<Choice>& choices,
                                                         const std::vector<Choice>& textsOf);
  /// The first choice whose display text equals `text`.
  static std::optional<Choice> firstChoiceWithDisplayText(const std::vector<Choice>& choices, std::string_view text);
  /// The first choice whose key equals `key`.
  static std::optional<Choice> firstChoiceWithKey(const std::vector<Choice>& choices, std::string_view key);
  /// The first CRM record whose id equals `id`.
  static std::optional<CRMFieldValue> firstCRMValueWithId(const std::vector<CRMFieldValue>& values,
                                                          std::string_view id);

  /// A select task on a multiple-choice value: a lookup field appends the task's choices whose
  /// keys are not selected yet (its options need not be loaded); any other field appends only
  /// those of them it offers and has not selected. Appended after the current selection.
  static void select(MultiSelectChoiceFieldValue& value, const std::vector<Choice>& taskChoices, bool isLookupField);
  /// A deselect task: the selection keeps the choices whose keys the task does not name.
  static void deselect(MultiSelectChoiceFieldValue& value, const std::vector<Choice>& taskChoices);
  /// A select-all task: the candidates are the task's choices followed by every option the field
  /// offers; those whose display text is not selected yet are appended, each choice once (a choice
  /// that the task names and the field offers too is one choice).
  static void selectAll(MultiSelectChoiceFieldValue& value, const std::vector<Choice>& taskChoices);
};

}  // namespace omcore
