/*
 * Searches lists of fields, parts, choices and CRM records front to back, and builds changes to a
 * multiple-choice selection from those searches. Link names, keys, display texts and ids are
 * compared through taskTextsEqual; selectAll also compares whole choices. select, deselect and
 * selectAll first let a filter work out a separate list, then write it to selectedChoices, the one
 * member they change.
 */
#include "omcore/workflow/TaskMatching.h"

#include <algorithm>
#include <string>

#include "omcore/core/StringExtensions.h"

namespace omcore {
namespace {

// Compares by canonical equivalence and not byte by byte, so an é stored as one code point equals
// an e followed by a combining accent.
bool taskTextsEqual(std::string_view a, std::string_view b) { return String::canonicallyEqual(a, b); }

// An empty list gives false. The filters below rely on this: with nothing offered no candidate
// passes, and with nothing to exclude every choice is kept.
bool anyChoiceWithKey(const std::vector<Choice>& choices, std::string_view key) {
  return std::any_of(choices.begin(), choices.end(),
                     [&](const Choice& choice) { return taskTextsEqual(choice.key, key); });
}

bool anyChoiceWithDisplayText(const std::vector<Choice>& choices, std::string_view text) {
  return std::any_of(choices.begin(), choices.end(),
                     [&](const Choice& choice) { return taskTextsEqual(choice.value, text); });
}

}  // namespace

std::vector<Field> TaskMatching::fieldsWithLinkName(const std::vector<Field>& fields, std::string_view linkName) {
  std::vector<Field> found;
  for (const Field& field : fields) {
    if (taskTextsEqual(field->linkName(), linkName)) found.push_back(field);
  }
  return found;
}

std::optional<Field> TaskMatching::firstFieldWithLinkName(const std::vector<Field>& fields,
                                                          std::string_view linkName) {
  for (const Field& field : fields) {
    if (taskTextsEqual(field->linkName(), linkName)) return field;
  }
  return std::nullopt;
}

// The positions index the list as passed in, so they hold only while its order and length stay the
// same. No match gives an empty list.
std::vector<std::size_t> TaskMatching::subFieldPositionsWithLinkName(const std::vector<SubField>& subFields,
                                                                     std::string_view linkName) {
  std::vector<std::size_t> positions;
  for (std::size_t position = 0; position < subFields.size(); ++position) {
    if (taskTextsEqual(subFieldProtocol(subFields[position]).linkName, linkName)) positions.push_back(position);
  }
  return positions;
}

std::vector<Choice> TaskMatching::choicesWithDisplayTextIgnoringCase(const std::vector<Choice>& choices,
                                                                     std::string_view text) {
  // The searched text is lowered once, each choice's text inside the loop. Searching for red
  // returns both Red and RED if both are listed.
  const std::string lowered = String::unicodeLowercased(text);
  std::vector<Choice> found;
  for (const Choice& choice : choices) {
    if (taskTextsEqual(String::unicodeLowercased(choice.value), lowered)) found.push_back(choice);
  }
  return found;
}

std::vector<Choice> TaskMatching::choicesOfferedAndNotSelected(const std::vector<Choice>& candidates,
                                                               const std::vector<Choice>& offered,
                                                               const std::vector<Choice>& selected) {
  std::vector<Choice> kept;
  for (const Choice& candidate : candidates) {
    // Candidates are checked against the two lists but not against those already kept. With
    // candidates A, A, B, offered A, B and selected B, the result is A, A.
    if (anyChoiceWithKey(offered, candidate.key) && !anyChoiceWithKey(selected, candidate.key)) {
      kept.push_back(candidate);
    }
  }
  return kept;
}

// Serves both directions: select passes the task's choices to find what is new, deselect passes
// the current selection to find what remains.
std::vector<Choice> TaskMatching::choicesWithKeyNotIn(const std::vector<Choice>& choices,
                                                      const std::vector<Choice>& keysOf) {
  std::vector<Choice> kept;
  for (const Choice& choice : choices) {
    if (!anyChoiceWithKey(keysOf, choice.key)) kept.push_back(choice);
  }
  return kept;
}

std::vector<Choice> TaskMatching::choicesWithDisplayTextNotIn(const std::vector<Choice>& choices,
                                                              const std::vector<Choice>& textsOf) {
  std::vector<Choice> kept;
  for (const Choice& choice : choices) {
    // Keys play no part here, so a choice with a new key is still dropped when its display text is
    // already in textsOf.
    if (!anyChoiceWithDisplayText(textsOf, choice.value)) kept.push_back(choice);
  }
  return kept;
}

std::optional<Choice> TaskMatching::firstChoiceWithDisplayText(const std::vector<Choice>& choices,
                                                               std::string_view text) {
  for (const Choice& choice : choices) {
    if (taskTextsEqual(choice.value, text)) return choice;
  }
  return std::nullopt;
}

std::optional<Choice> TaskMatching::firstChoiceWithKey(const std::vector<Choice>& choices, std::string_view key) {
  for (const Choice& choice : choices) {
    if (taskTextsEqual(choice.key, key)) return choice;
  }
  return std::nullopt;
}

std::optional<CRMFieldValue> TaskMatching::firstCRMValueWithId(const std::vector<CRMFieldValue>& values,
                                                               std::string_view id) {
  for (const CRMFieldValue& value : values) {
    if (taskTextsEqual(value.id, id)) return value;
  }
  return std::nullopt;
}

void TaskMatching::select(MultiSelectChoiceFieldValue& value, const std::vector<Choice>& taskChoices,
                          bool isLookupField) {
  // A lookup field skips the check against value.choices. With A selected, a task naming B and C,
  // and only B among the options, a lookup field gains B and C, any other field only B.
  const std::vector<Choice> added = isLookupField
                                        ? choicesWithKeyNotIn(taskChoices, value.selectedChoices)
                                        : choicesOfferedAndNotSelected(taskChoices, value.choices, value.selectedChoices);
  value.selectedChoices.insert(value.selectedChoices.end(), added.begin(), added.end());
}

void TaskMatching::deselect(MultiSelectChoiceFieldValue& value, const std::vector<Choice>& taskChoices) {
  // The filter returns a new list before the assignment replaces the old one, so reading and
  // writing the same member is fine. Selected A, B, C with a task naming B leaves A, C; an empty
  // task list changes nothing.
  value.selectedChoices = choicesWithKeyNotIn(value.selectedChoices, taskChoices);
}

void TaskMatching::selectAll(MultiSelectChoiceFieldValue& value, const std::vector<Choice>& taskChoices) {
  // The task's choices, then the field's; a choice both offer is a candidate once (as the task's).
  // Any other repeat stays a candidate as often as it is listed.
  std::vector<Choice> candidates = taskChoices;
  for (const Choice& offered : value.choices) {
    // Uses the equality of Choice itself, not taskTextsEqual on key or text. A task naming X on a
    // field offering X and Y gives the candidates X, Y.
    if (std::find(taskChoices.begin(), taskChoices.end(), offered) == taskChoices.end()) candidates.push_back(offered);
  }
  // Unlike select, this filters by display text and not by key. If Y's text is already selected,
  // candidates X and Y add only X, placed after the current selection.
  const std::vector<Choice> added = choicesWithDisplayTextNotIn(candidates, value.selectedChoices);
  value.selectedChoices.insert(value.selectedChoices.end(), added.begin(), added.end());
}

}  // namespace omcore
